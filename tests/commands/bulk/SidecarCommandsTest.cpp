// The sidecar code with the command layer: the write failure on the hub's
// large overlay, the undoable metadata reload, and the two sidecar queues
// over the root database.

#include "BulkFixture.h"
#include "OwnSidecarSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/XmpExportTable.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/SidecarHooks.h"
#include "library/base/FileWatcher.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/versions/SettingsAsset.h"
#include "library/sidecars/XmpManager.h"
#include "library/sidecars/XmpWriterAsset.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <functional>
#include <mutex>

using namespace commandstest;
using namespace sidecartest;

namespace {

class RecordingOverlay : public StatusOverlay
{
public:
    explicit RecordingOverlay(QStringList* log) : m_log(log) {}
    void showMessage(const QString& text, double seconds) override
    {
        *m_log << QStringLiteral("%1 @%2").arg(text).arg(seconds);
    }
    void placeOver(QWidget*, Qt::WindowFlags) override {}

private:
    QStringList* m_log;
};

class SidecarCommandsTest : public BulkFixture
{
protected:
    void SetUp() override
    {
        BulkFixture::SetUp();
        TXMPMeta<XQString> registry;
        registerXMP(registry);
        Commander::Hooks hooks;
        // The large overlay is made first, the small one second.
        hooks.makeOverlay = [this](const QFont&, int position) -> StatusOverlay* {
            return new RecordingOverlay(position == 6 ? &large : &small);
        };
        hub = std::make_unique<Commander>(nullptr, hooks);
        SidecarHooks::install(hub.get());
    }
    void TearDown() override
    {
        // Settings commands queue their masters for the own queue, which a
        // timer wakes: those writes end before the catalogs go.
        EXPECT_TRUE(pumpUntil(
            [] {
                return CatalogTables::instance().bxmpExportTable().count() == 0
                       && !XmpManager::instanceTarvel()->currentWriter();
            },
            20000));
        ImageMasterAsset::installJustWrite({});
        ImageMasterAsset::installMetadataReload({});
        OwnSidecar::installMessage({});
        FileWatcher::instance()->clear();
        hub.reset();
        BulkFixture::TearDown();
    }
    Master masterOf(const Version& v) { return Master(v->imageMaster()); }
    static QString baseText(const Version& v, const QString& option)
    {
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        SettingsDataLocker locker(settings.get());
        SettingsLayer* base = settings->settings.layerByID(0);
        return base && base->options ? base->options->getString(option).toQString() : QString();
    }
    static int baseInt(const Version& v, const QString& option)
    {
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        SettingsDataLocker locker(settings.get());
        SettingsLayer* base = settings->settings.layerByID(0);
        bool ok = false;
        return base && base->options ? base->options->getInt(option, 0, ok) : -1;
    }

    QStringList large;
    QStringList small;
    std::unique_ptr<Commander> hub;
};

TEST_F(SidecarCommandsTest, AFolderThatTakesNoFileIsToldOnTheLargeOverlay)
{
    const Version v = liveVersion(QStringLiteral("photo.jpg"));
    const Master m = masterOf(v);
    ASSERT_TRUE(m->justWrite());
    EXPECT_TRUE(large.isEmpty());
    const QString moved = m_images + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(m_images, moved));
    writeFileAt(m_images, QByteArray("a file where the folder was"));
    EXPECT_FALSE(m->justWrite());
    ASSERT_EQ(large.size(), 1);
    EXPECT_TRUE(large.first().startsWith(QStringLiteral("Unable to write XMP photo.jpg.xmp: "))) << large.first().toStdString();
    EXPECT_TRUE(large.first().endsWith(QStringLiteral(" @5"))) << large.first().toStdString();
    EXPECT_TRUE(small.isEmpty());
    QFile::remove(m_images);
    ASSERT_TRUE(QDir().rename(moved, m_images));
}

TEST_F(SidecarCommandsTest, ReloadReplacesListsAndKeepsWhatOnlyTheCatalogHas)
{
    QList<Version> versions;
    QList<DbID> ids;
    const Version first = liveVersion(QStringLiteral("reload.jpg"));
    versions << first;
    const Master m = masterOf(first);
    for (int n = 0; n < 2; ++n) {
        SettingsTableItem settingsRow;
        const DbID settingsId = CatalogTables::instance().settingsTable().addSettings(settingsRow, m_catalog);
        Settings empty(true);
        const DbID id = m->addVersion(settingsId, DbID(), QString(), empty, QString());
        CatalogTables::instance().settingsTable().addSettings(id, m_catalog);
        const Version v = find(id);
        ASSERT_EQ(wait(v), 0);
        ASSERT_EQ(wait(v->settingsAsset()), 0);
        versions << v;
    }
    for (const Version& v : versions)
        ids << v->id();
    // What the catalog has: a rating, a title and keywords.
    std::unique_ptr<Settings> stored = baseChange({{QStringLiteral("rating"), 3},
                                                   {QStringLiteral("title"), QStringLiteral("x-default|Kept")},
                                                   {QStringLiteral("keywordlist"), QStringLiteral("old1,old2")}});
    ASSERT_TRUE(hub->push(new BulkSettingsChangedCmd(ids, stored.get(), QStringLiteral("Set"), QString())));
    pumpUntil([&] { return baseInt(first, QStringLiteral("rating")) == 3; }, 5000);
    ASSERT_EQ(baseInt(first, QStringLiteral("rating")), 3);
    const int before = hub->count();

    // Another program's sidecar has other keywords and a city, no title.
    const ToolRun made = runExiftool({QStringLiteral("-o"), imagePath(QStringLiteral("reload.xmp")),
                                      QStringLiteral("-XMP-dc:Subject=new1"), QStringLiteral("-XMP-dc:Subject=new2"),
                                      QStringLiteral("-XMP-photoshop:City=Lyon"), imagePath(QStringLiteral("reload.jpg"))});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_EQ(m->syncMetaData(false), 0);
    ASSERT_EQ(hub->count(), before + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hub->text(before + i), QStringLiteral("Reload Metadata"));
    for (const Version& v : versions) {
        pumpUntil([&] { return baseText(v, QStringLiteral("City")) == QLatin1String("Lyon"); }, 5000);
        EXPECT_EQ(baseText(v, QStringLiteral("City")), QStringLiteral("Lyon"));
        QStringList keywords = baseText(v, QStringLiteral("keywordlist")).split(QLatin1Char(','));
        keywords.sort();
        EXPECT_EQ(keywords, (QStringList{"new1", "new2"}));
        EXPECT_EQ(baseText(v, QStringLiteral("title")), QStringLiteral("x-default|Kept"));
        EXPECT_EQ(baseInt(v, QStringLiteral("rating")), 3);
    }
}

// ---- the queues ----

class SidecarQueueTest : public SidecarCommandsTest
{
protected:
    void SetUp() override
    {
        SidecarCommandsTest::SetUp();
        // Every write is seen by the test, then done by the real writer.
        ImageMasterAsset::installJustWrite([this](ImageMasterAsset* master) {
            std::function<void(ImageMasterAsset*)> during;
            {
                std::lock_guard<std::mutex> locker(lock);
                writes.append(master->id());
                if (manager)
                    progress.append(QStringLiteral("%1/%2").arg(manager->remaining()).arg(manager->completed()));
                during = afterWrite;
                afterWrite = nullptr;
            }
            const bool written = OwnSidecar::write(master);
            if (during)
                during(master);
            return written;
        });
    }
    void TearDown() override
    {
        if (manager) {
            EXPECT_TRUE(idle());
        }
        SidecarCommandsTest::TearDown();
    }
    void start(bool own)
    {
        manager = own ? XmpManager::instanceTarvel() : XmpManager::instanceStandard();
        // The queues are the program's two: whatever an earlier test left,
        // a look at this test's empty table ends that cycle.
        manager->itemAdded();
        ASSERT_TRUE(idle());
        writes.clear();
        progress.clear();
    }
    bool idle()
    {
        return pumpUntil([this] { return manager->isComplete() && !manager->currentWriter(); }, 20000);
    }
    QList<Master> masters(int count, const QString& prefix)
    {
        QList<Master> list;
        for (int n = 0; n < count; ++n)
            list << masterOf(liveVersion(QStringLiteral("%1%2.jpg").arg(prefix).arg(n)));
        return list;
    }
    static QList<DbID> idsOf(const QList<Master>& list)
    {
        QList<DbID> ids;
        for (const Master& m : list)
            ids << m->id();
        return ids;
    }

    std::mutex lock;
    QList<DbID> writes;
    QStringList progress;
    std::function<void(ImageMasterAsset*)> afterWrite;
    XmpManager* manager = nullptr;
};

TEST_F(SidecarQueueTest, WritesOneMasterAfterAnotherAndCountsTheCycle)
{
    start(true);
    const QList<Master> list = masters(3, QStringLiteral("queued"));
    EXPECT_EQ(manager->name(), QStringLiteral("Save Settings"));
    EXPECT_FALSE(manager->isCancelable());
    CatalogTables::instance().bxmpExportTable().addMasters(idsOf(list), false);
    manager->init();
    ASSERT_TRUE(idle());
    EXPECT_EQ(writes, idsOf(list));
    EXPECT_EQ(progress, (QStringList{"3/0", "2/1", "1/2"}));
    EXPECT_EQ(manager->remaining(), 0);
    EXPECT_EQ(manager->completed(), 3);
    EXPECT_EQ(manager->totalJobs(), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("queued%1.jpg.xmp").arg(n))));
    // Cancelling the own queue does nothing.
    manager->cancel();
    EXPECT_FALSE(manager->isCancelled());

    // A master added after the queue went idle starts a new cycle.
    const QList<Master> later = masters(1, QStringLiteral("later"));
    CatalogTables::instance().bxmpExportTable().addMasters(idsOf(later), false);
    manager->itemAdded();
    ASSERT_TRUE(idle());
    EXPECT_EQ(manager->completed(), 1);
    EXPECT_EQ(progress.last(), QStringLiteral("1/0"));
}

TEST_F(SidecarQueueTest, AMasterQueuedDuringItsWriteIsWrittenAgainWithTheChange)
{
    start(true);
    const Version v = liveVersion(QStringLiteral("again.jpg"));
    const Master m = masterOf(v);
    afterWrite = [&](ImageMasterAsset*) {
        // The change arrives while the first write is still in flight.
        setExposure(v->settingsAsset(), 2.5);
        CatalogTables::instance().bxmpExportTable().addMasters({m->id()}, false);
        QMetaObject::invokeMethod(manager, "itemAdded", Qt::QueuedConnection);
    };
    setExposure(v->settingsAsset(), 1.0);
    CatalogTables::instance().bxmpExportTable().addMasters({m->id()}, false);
    manager->itemAdded();
    ASSERT_TRUE(idle());
    EXPECT_EQ(writes, (QList<DbID>{m->id(), m->id()}));
    EXPECT_DOUBLE_EQ(exposureIn(parseFile(imagePath(QStringLiteral("again.jpg.xmp"))), 1), 2.5);
    EXPECT_EQ(CatalogTables::instance().bxmpExportTable().count(), 0);
}

TEST_F(SidecarQueueTest, RowsInFlightAtACrashAreWrittenAfterTheRestart)
{
    start(true);
    const QList<Master> list = masters(3, QStringLiteral("crash"));
    XmpExportTable& table = CatalogTables::instance().bxmpExportTable();
    table.addMasters(idsOf(list), false);
    // Two rows were claimed when the program stopped, one of them wanted again.
    const DbID first = table.grabNextMaster();
    const DbID second = table.grabNextMaster();
    table.addMasters({second}, false);
    EXPECT_EQ(rootCount(QStringLiteral("select count(*) from BXmpExport where inflight = 2")), 1);
    table.cleanUp(true);
    manager->init();
    ASSERT_TRUE(idle());
    EXPECT_EQ(writes.size(), 3);
    EXPECT_TRUE(writes.contains(first));
    EXPECT_TRUE(writes.contains(second));
    EXPECT_EQ(table.count(), 0);
}

TEST_F(SidecarQueueTest, CancellingTheStandardQueueFinishesTheWriteInFlight)
{
    start(false);
    EXPECT_EQ(manager->name(), QStringLiteral("Export XMP"));
    EXPECT_TRUE(manager->isCancelable());
    const QList<Master> list = masters(4, QStringLiteral("export"));
    CatalogTables::instance().xmpExportTable().addMasters(idsOf(list), false);
    manager->itemAdded();
    ASSERT_TRUE(manager->currentWriter());
    manager->cancel();
    EXPECT_TRUE(manager->isCancelled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(manager->completed(), 1);
    EXPECT_EQ(CatalogTables::instance().xmpExportTable().count(), 0);
    EXPECT_TRUE(manager->isCancelled());
    // The next cycle is not cancelled.
    CatalogTables::instance().xmpExportTable().addMasters({list.first()->id()}, false);
    manager->itemAdded();
    EXPECT_FALSE(manager->isCancelled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(manager->completed(), 1);
}

} // namespace
