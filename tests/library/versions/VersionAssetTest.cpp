// Versions and the "Version" allocator on a real catalog: identity, the row
// and validity, children and their release, flushing settings before a
// direct rewrite, and the services that never create a version.
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "CameraTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/VersionTable.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/store/AssetCatalog.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/ResourceManager.h"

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

// The batched look-up answers each id as findAsset() would: the live
// version, a new one made from the row it read (every column where the
// single read puts it), nothing for removed, unknown or incomplete ids.
TEST_F(VersionTest, FindAssetsAnswersEachIdAsFindAssetDoes)
{
    const Version alive = jpegVersion();
    ASSERT_TRUE(alive);
    const Master m = master(QStringLiteral("photo.jpg"));
    const DbID fresh = addVersionRow(m);
    const DbID removed = addVersionRow(m);
    VersionTable& table = CatalogTables::instance().versionTable();
    VersionTableItem row;
    row.id = fresh;
    ASSERT_TRUE(table.getItem(row));
    row.thumbID = DbID(m_catalog, 77);
    row.importSettingID = DbID(m_catalog, 78);
    row.name = QStringLiteral("Frühling 2");
    row.rating = 4;
    row.label = 3;
    row.tag = 9;
    row.sortdate = QStringLiteral("2026-05-01T10:00:00");
    row.uuid = QStringLiteral("b7c4");
    ASSERT_TRUE(table.updateItem(row));
    ASSERT_TRUE(table.removeID(removed));
    ASSERT_FALSE(versions()->isRegistered(fresh));

    const QVector<DbID> ids{removed, fresh, DbID(m_catalog, 999999), alive->id(), DbID(), fresh};
    const QVector<BaseAssetPtr> found = versions()->findAssets(ids);
    ASSERT_EQ(found.size(), ids.size());
    EXPECT_FALSE(found[0]);
    EXPECT_FALSE(found[2]);
    EXPECT_FALSE(found[4]);
    EXPECT_EQ(Version(found[3]), alive);
    const Version made(found[1]);
    ASSERT_TRUE(made);
    EXPECT_EQ(Version(found[5]), made);
    EXPECT_EQ(find(fresh), made);
    const VersionTableItem& got = made->versionItem;
    EXPECT_EQ(got.id, row.id);
    EXPECT_EQ(got.masterID, row.masterID);
    EXPECT_EQ(got.thumbID, row.thumbID);
    EXPECT_EQ(got.settingID, row.settingID);
    EXPECT_EQ(got.importSettingID, row.importSettingID);
    EXPECT_EQ(got.name.toQString(), row.name.toQString());
    EXPECT_EQ(got.rating, row.rating);
    EXPECT_EQ(got.label, row.label);
    EXPECT_EQ(got.tag, row.tag);
    EXPECT_EQ(got.sortdate.toQString(), row.sortdate.toQString());
    EXPECT_EQ(got.uuid.toQString(), row.uuid.toQString());

    // More ids than one read takes: every one still answered, in order.
    QVector<DbID> many;
    for (int i = 0; i < 450; ++i)
        many.append(addVersionRow(m));
    many.insert(300, removed);
    const QVector<BaseAssetPtr> all = versions()->findAssets(many);
    ASSERT_EQ(all.size(), many.size());
    for (int i = 0; i < many.size(); ++i) {
        if (many[i] == removed) {
            EXPECT_FALSE(all[i]);
        } else {
            EXPECT_EQ(Version(all[i]), find(many[i])) << i;
        }
    }
    EXPECT_TRUE(Version(all[420]) && Version(all[420])->id() == many[420]);

    // Asked again while they live: a live version whose row was removed
    // meanwhile is no longer found, the others are the same assets.
    ASSERT_TRUE(table.removeID(many[10]));
    ASSERT_TRUE(table.removeID(many[440]));
    const QVector<BaseAssetPtr> again = versions()->findAssets(many);
    ASSERT_EQ(again.size(), many.size());
    for (int i = 0; i < many.size(); ++i) {
        if (many[i] == removed || i == 10 || i == 440) {
            EXPECT_FALSE(again[i]) << i;
        } else {
            EXPECT_EQ(again[i].get(), all[i].get()) << i;
        }
    }
}

// The masters of new versions are found together: the batched look-up
// answers each id as the kind, file and folder look-ups one by one do, for
// more ids than one read takes.
TEST_F(VersionTest, MasterFilesAnswersEachIdAsTheSingleLookUpsDo)
{
    QVector<quint64> masters;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("m%1.jpg").arg(i);
        writeFile(name, cameratest::makeJpeg(64, 48));
        const Master m = master(name);
        ASSERT_TRUE(m);
        masters.append(m->id().row());
    }
    const Master first = master(QStringLiteral("m0.jpg"));
    const quint64 version = addVersionRow(first).row();
    // A master whose file row is gone, one whose id is removed.
    exec(QStringLiteral("UPDATE MasterFile SET remove = 1 WHERE id = %1").arg(masters[1]));
    writeFile(QStringLiteral("m3.jpg"), cameratest::makeJpeg(64, 48));
    const quint64 removed = master(QStringLiteral("m3.jpg"))->id().row();
    exec(QStringLiteral("UPDATE ID SET remove = 1 WHERE id = %1").arg(removed));

    const QVector<quint64> kinds{masters[0], masters[1], masters[2], version, removed, 999999, 0};
    QVector<quint64> rows;
    for (int i = 0; i < 450; ++i)
        rows.append(kinds[i % kinds.size()]);
    AssetCatalog* catalog = AssetCatalog::instance();
    const QHash<quint64, QPair<BString, DbID>> batched = catalog->masterFiles(m_catalog, rows);
    for (quint64 row : kinds) {
        const DbID id(m_catalog, row);
        BString fileName;
        DbID pathId;
        const bool single =
            catalog->idType(id) == AssetCatalog::ImageMasterId && catalog->masterFile(id, &fileName, &pathId);
        ASSERT_EQ(batched.contains(row), single) << row;
        if (single) {
            EXPECT_EQ(batched.value(row).first.toQString(), fileName.toQString()) << row;
            EXPECT_EQ(batched.value(row).second, pathId) << row;
        }
    }
    // Of the seven kinds, only the masters with their file rows.
    EXPECT_EQ(batched.size(), 2);
    EXPECT_TRUE(batched.contains(masters[0]) && batched.contains(masters[2]));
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
