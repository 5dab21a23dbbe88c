// Versions and the "Version" allocator on a real catalog: identity, the row
// and validity, children and their release, flushing settings before a
// direct rewrite, and the services that never create a version.
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "catalog/BSqlQuery.h"
#include "catalog/CatalogTables.h"
#include "catalog/VersionTable.h"
#include "library/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/AutoUser.h"
#include "tasks/ResourceManager.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct ProbeCounts
{
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
};

class VersionTest : public VersionFixture
{
protected:
    void TearDown() override
    {
        for (int slot = 0; slot < VersionAsset::ChildSlotCount; ++slot)
            VersionAsset::installChild(VersionAsset::ChildSlot(slot), {});
        VersionFixture::TearDown();
    }
    static void probe(VersionAsset::ChildSlot slot, Allocator* allocator, ProbeCounts* counts)
    {
        VersionAsset::installChild(slot, [allocator, counts](const AssetPtr<VersionAsset>& version) -> Asset* {
            return new ReadyChild(version, allocator, &counts->made, &counts->destroyed);
        });
    }
};

TEST_F(VersionTest, OneVersionPerRowAndRemovedRowsOnlyWhileAlive)
{
    const Version v = jpegVersion();
    ASSERT_TRUE(v);
    const DbID id = v->id();
    EXPECT_EQ(find(id), v);
    EXPECT_FALSE(find(DbID(m_catalog, 999999)));
    EXPECT_FALSE(find(DbID()));
    EXPECT_EQ(versions()->create(BString("anything")), nullptr);
    EXPECT_EQ(v->versionItem.id, id);

    // Eight threads asking for a version not alive yet get one.
    const Master m = master(QStringLiteral("photo.jpg"));
    const DbID other = addVersionRow(m);
    std::vector<Version> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { got[i] = find(other); });
    for (std::thread& t : threads)
        t.join();
    for (const Version& g : got)
        EXPECT_EQ(g, got[0]);
    ASSERT_TRUE(got[0]);

    ASSERT_TRUE(CatalogTables::instance().versionTable().removeID(id));
    EXPECT_FALSE(find(id));
    EXPECT_EQ(Version(versions()->findDeadAsset(id)), v);
}

TEST_F(VersionTest, RunReadsTheRowAndValidityFollowsIt)
{
    const Version v = jpegVersion();
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->valid());
    EXPECT_EQ(wait(v), 0);
    EXPECT_TRUE(v->valid());
    EXPECT_TRUE(v->imageMaster());

    v->setValid(false);
    EXPECT_FALSE(v->valid());
    exec(QStringLiteral("UPDATE Version SET rating = 4 WHERE id = %1").arg(v->id().row()));
    EXPECT_EQ(wait(v), 0);
    EXPECT_TRUE(v->valid());
    EXPECT_EQ(v->versionItem.rating, 4);

    // A removed row keeps the values the version had.
    ASSERT_TRUE(CatalogTables::instance().versionTable().removeID(v->id()));
    v->setValid(false);
    EXPECT_EQ(wait(v), 0);
    EXPECT_EQ(v->versionItem.rating, 4);

    // A row without a settings id can never be valid: its wait fails
    // instead of reporting success.
    const Version broken = jpegVersion(QStringLiteral("other.jpg"));
    ASSERT_TRUE(broken);
    exec(QStringLiteral("UPDATE Version SET settingID = 0 WHERE id = %1").arg(broken->id().row()));
    EXPECT_EQ(wait(broken), 1);
    EXPECT_FALSE(broken->valid());
}

TEST_F(VersionTest, ChildrenAreMadeOnceAndLetGoByTheirAllocatorsRules)
{
    Version v = jpegVersion();
    ASSERT_TRUE(v);
    ProbeCounts light, heavy;
    probe(VersionAsset::ThumbSlot, Asset::s_allocator, &light);
    probe(VersionAsset::PreviewSlot, Asset::s_heavyAllocator, &heavy);

    const int before = v->childRefs();
    BaseAssetPtr thumb = v->childAsset(VersionAsset::ThumbSlot);
    EXPECT_EQ(v->childAsset(VersionAsset::ThumbSlot), thumb);
    EXPECT_EQ(v->childRefs(), before + 1);
    EXPECT_FALSE(v->childAsset(VersionAsset::HistogramSlot)) << "no maker installed";
    EXPECT_EQ(v->settingsAsset(), v->settingsAsset());
    EXPECT_TRUE(v->hasSettingsAsset());

    // A heavy child goes as soon as only the version holds it.
    BaseAssetPtr preview = v->childAsset(VersionAsset::PreviewSlot);
    preview.reset();
    EXPECT_EQ(heavy.destroyed.load(), 1);
    EXPECT_FALSE(v->existingChild(VersionAsset::PreviewSlot));
    // A light child stays while the version is held from outside.
    thumb.reset();
    EXPECT_EQ(light.destroyed.load(), 0);
    EXPECT_TRUE(v->existingChild(VersionAsset::ThumbSlot));

    v->curveTables.insert(1, new unsigned short[262144]);
    v->staleCurveTables.insert(1, false);
    v->purge();
    EXPECT_EQ(v->childRefs(), 0);
    EXPECT_EQ(light.destroyed.load(), 1);
    EXPECT_TRUE(v->curveTables.isEmpty());
    EXPECT_EQ(v->staleCurveTables.size(), 1);
    EXPECT_FALSE(v->hasSettingsAsset());
}

class VersionSettingsTest : public VersionTest
{
protected:
    // The version, run, with its settings loaded and changed (dirty).
    Version changedVersion(const QString& name)
    {
        const Version v = jpegVersion(name);
        EXPECT_EQ(wait(v), 0);
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        EXPECT_EQ(wait(settings), 0);
        Settings change(true);
        change.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        settings->changeSettings(&change);
        tasktest::drainNotifications();
        EXPECT_TRUE(settings->isModified());
        return v;
    }
    // While on, every new or changed settings row fails to be stored.
    void rawSettingsTrigger(bool on)
    {
        if (on) {
            for (const char* event : {"INSERT", "UPDATE"})
                exec(QStringLiteral("CREATE TRIGGER settingsDb.fail%1 BEFORE %1 ON NewSettings "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(QLatin1String(event)));
        } else {
            exec(QStringLiteral("DROP TRIGGER settingsDb.failINSERT"));
            exec(QStringLiteral("DROP TRIGGER settingsDb.failUPDATE"));
        }
    }
};

TEST_F(VersionSettingsTest, WriteSettingsFlushesAndReloadsOnlyLiveListedVersions)
{
    const Version dirty = changedVersion(QStringLiteral("a.jpg"));
    const Version clean = jpegVersion(QStringLiteral("b.jpg"));
    ASSERT_EQ(wait(clean), 0);
    const DbID notAlive(m_catalog, 777777);

    EXPECT_TRUE(versions()->writeSettings(true, {dirty->id(), clean->id(), notAlive}));
    const AssetPtr<SettingsAsset> settings = versions()->liveSettings(dirty->id());
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isModified());
    EXPECT_FALSE(settings->valid());
    EXPECT_FALSE(dirty->valid());
    EXPECT_FALSE(clean->valid()) << "never-loaded settings: the version is still invalidated";
    EXPECT_FALSE(clean->hasSettingsAsset());
    EXPECT_FALSE(versions()->liveSettings(clean->id()));
    EXPECT_FALSE(versions()->liveSettings(notAlive));
    EXPECT_FALSE(versions()->isRegistered(notAlive));
    // The next wait reads the stored change back.
    EXPECT_EQ(wait(settings), 0);
    EXPECT_EQ(settings->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 0.5);
}

TEST_F(VersionSettingsTest, AFailedWriteKeepsTheSettingsAndReportsIt)
{
    const Version v = changedVersion(QStringLiteral("a.jpg"));
    rawSettingsTrigger(true);
    EXPECT_FALSE(versions()->writeSettings(true, {v->id()}));
    const AssetPtr<SettingsAsset> settings = versions()->liveSettings(v->id());
    EXPECT_TRUE(settings->isModified());
    EXPECT_TRUE(settings->valid());
    EXPECT_TRUE(v->valid());
    rawSettingsTrigger(false);
    EXPECT_TRUE(versions()->writeSettings(true, {v->id()}));
    EXPECT_FALSE(settings->isModified());
}

} // namespace
