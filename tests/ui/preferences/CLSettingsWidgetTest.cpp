#include "../UiTestSupport.h"

#include "ui/preferences/CLSettingsWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>

namespace {

// Platforms and their devices as a test sets them up.
class FakeClQuery : public CLSettingsWidget::Query
{
public:
    struct Entry
    {
        QString vendor, version;
        QStringList devices;
    };
    explicit FakeClQuery(QList<Entry> entries) : m_entries(std::move(entries)) {}
    QList<Platform> platforms() override
    {
        QList<Platform> out;
        for (Entry& each : m_entries)
            out.append({each.vendor, each.version, &each});
        return out;
    }
    QStringList deviceNames(void* platform) override
    {
        return platform ? static_cast<Entry*>(platform)->devices : QStringList();
    }

private:
    QList<Entry> m_entries;
};

class CLSettingsWidgetTest : public uitest::UiFixture
{
protected:
    std::unique_ptr<CLSettingsWidget> loaded(QList<FakeClQuery::Entry> entries)
    {
        auto page = std::make_unique<CLSettingsWidget>(nullptr, std::make_unique<FakeClQuery>(std::move(entries)));
        page->loadSettings();
        return page;
    }
    QVariant stored(const char* key) { return prefs().value(QStringLiteral("/Preferences/OpenCL/") + key); }
};

TEST_F(CLSettingsWidgetTest, WithoutUsablePlatformsEverythingStaysOff)
{
    const QList<QList<FakeClQuery::Entry>> cases = {
        {},
        {{QStringLiteral("Old Vendor"), QStringLiteral("OpenCL 1.0 legacy"), {QStringLiteral("Card")}}},
    };
    for (const auto& entries : cases) {
        SCOPED_TRACE(entries.size());
        prefs().setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
        auto page = loaded(entries);
        EXPECT_EQ(page->m_platformCombo->count(), 0);
        EXPECT_FALSE(page->m_enableCheck->isEnabled());
        EXPECT_TRUE(page->m_enableCheck->isChecked()) << "keeps the stored state";
        EXPECT_FALSE(page->m_CLUtilizationSlider->isEnabled());
        EXPECT_TRUE(page->m_enableCheck->toolTip().startsWith(QLatin1String("OpenCL is disabled")));
        page->saveSettings();
        EXPECT_TRUE(stored("Enabled").toBool());
        EXPECT_EQ(stored("PreferredPlatform").toString(), QString());
        EXPECT_EQ(stored("DeviceEnabled").toString(), QString());
    }
}

TEST_F(CLSettingsWidgetTest, DevicesFollowThePlatformAndTheStoredChoice)
{
    prefs().setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
    prefs().setValue(QStringLiteral("/Preferences/OpenCL/DeviceEnabled"), QStringLiteral("Y card"));
    auto page = loaded({{QStringLiteral("Beta"), QStringLiteral("OpenCL 3.0"),
                         {QStringLiteral("Y card"), QStringLiteral("X card"), QStringLiteral("Y card")}},
                        {QStringLiteral("Alpha"), QStringLiteral("OpenCL 1.2"), {QStringLiteral("Z card")}},
                        {QStringLiteral("Empty"), QStringLiteral("OpenCL 2.0"), {}}});
    // Platforms by vendor name; without a stored one, the first.
    EXPECT_EQ(page->m_platformCombo->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(page->m_platformCombo->count(), 3);
    EXPECT_EQ(page->deviceButtons(), QStringList{"Z card"});
    EXPECT_EQ(page->checkedDevice(), QStringLiteral("Z card")) << "a stale choice takes the first";
    EXPECT_TRUE(page->m_enableCheck->isEnabled());
    EXPECT_TRUE(page->m_enableCheck->isChecked());
    EXPECT_TRUE(page->m_enableCheck->toolTip().isEmpty());

    page->m_platformCombo->setCurrentText(QStringLiteral("Beta"));
    EXPECT_EQ(page->deviceButtons(), (QStringList{"X card", "Y card"})) << "identical cards show once";
    EXPECT_EQ(page->checkedDevice(), QStringLiteral("Y card"));
    page->m_CLUtilizationSlider->setValue(3);
    EXPECT_EQ(page->m_utilLabel->text(), QStringLiteral("High - for high-performance systems"));
    page->saveSettings();
    EXPECT_EQ(stored("PreferredPlatform").toString(), QStringLiteral("Beta"));
    EXPECT_EQ(stored("DeviceEnabled").toString(), QStringLiteral("Y card"));
    EXPECT_EQ(stored("CLUtilization").toInt(), 3);

    page->resize(609, 640);
    page->show();
    QApplication::processEvents();
    uitest::saveScreenshot(*page, QStringLiteral("preferences-opencl-devices"));

    // A platform without devices turns OpenCL off.
    page->m_platformCombo->setCurrentText(QStringLiteral("Empty"));
    EXPECT_TRUE(page->deviceButtons().isEmpty());
    EXPECT_FALSE(page->m_enableCheck->isEnabled());
    EXPECT_FALSE(page->m_enableCheck->isChecked());
    EXPECT_EQ(page->m_enableCheck->toolTip(),
              QStringLiteral("OpenCL is unavailable because no compatible graphics cards were detected."));
    page->saveSettings();
    EXPECT_FALSE(stored("Enabled").toBool());
    EXPECT_EQ(stored("DeviceEnabled").toString(), QString());
}

TEST_F(CLSettingsWidgetTest, AMissingLevelShowsAsStandard)
{
    auto page = loaded({});
    EXPECT_EQ(page->m_CLUtilizationSlider->value(), 2);
    EXPECT_EQ(page->m_utilLabel->text(), QStringLiteral("Standard - for average systems"));
    const char* const texts[] = {"Minimum - for fast CPUs with low-end GPUs",
                                 "Low - for systems with lower processing capabilities",
                                 "Standard - for average systems", "High - for high-performance systems"};
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(CLSettingsWidget::levelText(level), QLatin1String(texts[level]));
}

// The OpenCL library itself: PoCL offers processor devices only, which the
// page lists only with ZANDREL_OPENCL_CPU=1, as the OpenCL manager does.
TEST_F(CLSettingsWidgetTest, TheOpenClLibraryListsProcessorsOnlyWithTheSwitch)
{
    const QByteArray before = qgetenv("ZANDREL_OPENCL_CPU");
    const bool had = qEnvironmentVariableIsSet("ZANDREL_OPENCL_CPU");
    auto query = CLSettingsWidget::openClQuery();
    const auto platforms = query->platforms();
    if (platforms.isEmpty())
        GTEST_SKIP() << "no OpenCL platform on this machine";
    qunsetenv("ZANDREL_OPENCL_CPU");
    QStringList gpus;
    for (const auto& platform : platforms)
        gpus << query->deviceNames(platform.handle);
    qputenv("ZANDREL_OPENCL_CPU", "1");
    CLSettingsWidget page(nullptr);
    page.loadSettings();
    if (had)
        qputenv("ZANDREL_OPENCL_CPU", before);
    else
        qunsetenv("ZANDREL_OPENCL_CPU");
    EXPECT_TRUE(page.m_platformCombo->count() > 0);
    EXPECT_FALSE(page.m_platformCombo->currentText().isEmpty());
    EXPECT_FALSE(page.deviceButtons().isEmpty()) << "the processor device is listed with the switch";
    EXPECT_FALSE(page.checkedDevice().isEmpty());
    if (gpus.isEmpty()) {
        CLSettingsWidget plain(nullptr);
        plain.loadSettings();
        EXPECT_TRUE(plain.deviceButtons().isEmpty());
        EXPECT_FALSE(plain.m_enableCheck->isEnabled());
        plain.resize(609, 640);
        plain.show();
        QApplication::processEvents();
        uitest::saveScreenshot(plain, QStringLiteral("preferences-opencl-none"));
    }
}

} // namespace
