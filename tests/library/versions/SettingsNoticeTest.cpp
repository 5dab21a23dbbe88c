// Who hears of a settings change, in which order, and what they see.
#include "SettingsAssetFixture.h"

#include "core/base/ChangeHub.h"
#include "library/versions/NotifySettingsChanged.h"

#include <memory>

using namespace librarytest;
using namespace settingstest;

namespace {

class Snooper : public SettingsSnooper
{
public:
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&,
                                Settings* settings) override
    {
        seen.append(describe(*settings));
        if (order)
            order->append(QStringLiteral("snooper"));
    }
    QStringList seen;
    QStringList* order = nullptr;
};

class SettingsNotice : public SettingsAssetTest
{
protected:
    void post(Settings* change, bool before)
    {
        NotifySettingsChanged notice(m_asset, m_asset->version(), change, before);
    }

    void SetUp() override
    {
        SettingsAssetTest::SetUp();
        m_asset = newAsset();
        m_change = std::make_unique<Settings>(true);
        optionsOf(m_change->layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 1.0);
    }

    AssetPtr<SettingsAsset> m_asset;
    std::unique_ptr<Settings> m_change;
};

TEST_F(SettingsNotice, BeforeReachesRequestorsAfterReachesSnoopersToo)
{
    QStringList order;
    NoticeRecorder first;
    NoticeRecorder second;
    first.name = "first";
    second.name = "second";
    first.order = second.order = &order;
    first.addAsset(m_asset, 0);
    second.addAsset(m_asset, 0);
    Snooper snooper;
    snooper.order = &order;
    post(m_change.get(), true);
    tasktest::drainNotifications();
    order.sort();
    EXPECT_EQ(order, (QStringList{"first", "second"}));
    order.clear();
    post(m_change.get(), false);
    tasktest::drainNotifications();
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.last(), "snooper");
    EXPECT_EQ(snooper.seen, QStringList{describe(*m_change)});
    first.removeAsset(m_asset);
    second.removeAsset(m_asset);
}

// Requestors that leave during a delivery are skipped; requestors that
// join during it wait for the next notice. The notice holds its own copy.
TEST_F(SettingsNotice, DeliveryWorksOnASnapshot)
{
    // Whichever of the two comes first sends the other away.
    NoticeRecorder one;
    NoticeRecorder other;
    NoticeRecorder joining;
    one.during = [&](bool) {
        other.removeAsset(m_asset);
        joining.addAsset(m_asset, 0);
    };
    other.during = [&](bool) {
        one.removeAsset(m_asset);
        joining.addAsset(m_asset, 0);
    };
    one.addAsset(m_asset, 0);
    other.addAsset(m_asset, 0);
    const QString sent = describe(*m_change);
    post(m_change.get(), false);
    m_change.reset();
    tasktest::drainNotifications();
    const QStringList seen = one.seen + other.seen;
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.at(0).startsWith("after: " + sent));
    EXPECT_TRUE(joining.seen.isEmpty());
    one.during = other.during = nullptr;
    Settings next(true);
    post(&next, false);
    tasktest::drainNotifications();
    EXPECT_EQ(joining.seen.size(), 1);
    for (NoticeRecorder* recorder : {&one, &other, &joining})
        recorder->removeAsset(m_asset);
}

TEST_F(SettingsNotice, SnoopersHearWithoutRequestors)
{
    Snooper snooper;
    post(m_change.get(), true);
    post(m_change.get(), false);
    tasktest::drainNotifications();
    EXPECT_EQ(snooper.seen.size(), 1);
}

} // namespace
