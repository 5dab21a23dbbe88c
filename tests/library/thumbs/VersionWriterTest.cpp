// The version writer and the settings writer on catalogued versions: the
// levels the renderings are made at, the Thumb and Version rows, the cached
// preview file beside the images, changes that arrive while the encoders
// render, unwritable cache folders, and the settings writer's runs as the
// settings requestor schedules them (on a test clock).
#include "WriterFixture.h"

#include "CameraTestSupport.h"
#include "common/TestSupport.h"
#include "TaskTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VSettingsWriterAsset.h"
#include "library/thumbs/VersionPreviewJpegAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "options/OptionList.h"
#include "tasks/store/AssetManager.h"
#include "tasks/requests/PreviewRequestor.h"
#include "tasks/requests/SettingsRequestor.h"

#include <QFile>
#include <QWriteLocker>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace writertest;

namespace {

class VersionWriterTest : public WriterFixture
{
};

} // namespace

TEST(VersionWriterLevels, ThumbnailAndPreviewLevels)
{
    const struct {
        int side;
        int level;
    } thumbs[] = {{100, 0}, {512, 0}, {513, 1}, {1024, 1}, {1025, 1}, {1026, 2}, {4103, 3}, {4104, 4}, {60000, 4}};
    for (const auto& c : thumbs)
        EXPECT_EQ(VersionWriterAsset::thumbMipLevel(c.side), c.level) << c.side;
    const struct {
        int at2, at1, level;
    } previews[] = {{511, 1022, 1}, {255, 511, 0}, {512, 1024, 2}, {600, 1200, 2}, {10, 20, 0}};
    for (const auto& c : previews)
        EXPECT_EQ(VersionWriterAsset::previewMipLevel(c.at2, c.at1), c.level) << c.at2 << " " << c.at1;
}

TEST_F(VersionWriterTest, NewThumbRowThenTheSameRowOverwritten)
{
    const Version v = catalogued(QStringLiteral("a.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    exec(QStringLiteral("CREATE TABLE VersionWrites (n INTEGER)"));
    exec(QStringLiteral("CREATE TRIGGER countVersionWrites AFTER UPDATE ON Version BEGIN "
                        "INSERT INTO VersionWrites VALUES (1); END"));
    EXPECT_FALSE(v->versionRow().thumbID.isComplete());

    ASSERT_EQ(write(v), 0);
    EXPECT_FALSE(v->isModified());
    const DbID thumb = v->versionRow().thumbID;
    ASSERT_TRUE(thumb.isComplete());
    EXPECT_EQ(scalar(QStringLiteral("SELECT thumbID FROM Version WHERE id = %1").arg(v->id().row())),
              qint64(thumb.row()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VersionWrites")), 1);
    const DecodedJpeg first = decodeJpeg(storedThumb(v));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.warnings, 0);
    EXPECT_EQ(QSize(first.width, first.height), QSize(96, 64)) << "level 0";
    QFile preview(previewFile(v));
    ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
    const DecodedJpeg previewJpeg = decodeJpeg(preview.readAll());
    ASSERT_TRUE(previewJpeg.ok);
    EXPECT_EQ(previewJpeg.warnings, 0);
    EXPECT_EQ(QSize(previewJpeg.width, previewJpeg.height), QSize(96, 64));
    // The preview restarts at every MCU row, so that the viewer decodes its
    // rows in parallel; the thumbnail does not.
    EXPECT_GT(previewJpeg.mcusPerRow, 0);
    EXPECT_EQ(previewJpeg.restartInterval, previewJpeg.mcusPerRow);
    EXPECT_EQ(first.restartInterval, 0);

    // A clean version is rendered again when its writer is run.
    const qint64 rows = scalar(QStringLiteral("SELECT count(*) FROM thumbDb.Thumb"));
    ASSERT_EQ(write(v), 0);
    EXPECT_EQ(v->versionRow().thumbID, thumb);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM thumbDb.Thumb")), rows);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VersionWrites")), 1) << "the Version row is not written";
    EXPECT_TRUE(decodeJpeg(storedThumb(v)).ok);
}

TEST_F(VersionWriterTest, AFolderWithoutPathWritesIntoItsParentsFolder)
{
    const AssetPtr<ContainerAsset> folder = imageFolder();
    ASSERT_TRUE(folder);
    ContainerItem row;
    row.parentID = folder->id();
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().addItem(row, IDTable::ContainerType, m_catalog));
    ContainerChildItem child;
    child.childID = row.id;
    child.type = 4;
    child.isStack = true;
    QList<ContainerChildItem> children{child};
    ASSERT_TRUE(folder->addChildren(children, false, false));
    const AssetPtr<ContainerAsset> stack(AssetManager::instance()->getAsset(row.id, nullptr));
    ASSERT_TRUE(stack);
    ASSERT_EQ(wait(stack), 0);

    const Version v = catalogued(QStringLiteral("s.dng"), pictureDng(64, 48), stack);
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    EXPECT_TRUE(QFile::exists(previewFile(v)));
}

TEST_F(VersionWriterTest, AChangeWhileTheEncodersRenderKeepsTheVersionDirtyAndItIsWrittenAgain)
{
    const Version v = catalogued(QStringLiteral("c.dng"), pictureDng(80, 60));
    ASSERT_TRUE(v);
    std::atomic<int> made{0};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    VersionWriterAsset::s_encodersMade = [&](VersionWriterAsset*) {
        if (made.fetch_add(1) == 0) {
            entered.set_value();
            released.wait();
        }
    };
    PreviewRequestor requestor;
    v->setModified(true);
    requestor.addVersion(BaseAssetPtr(v.get()));
    const bool inRun = entered.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(inRun) << "the writer never made its encoders";
    // The change reaches the version on the GUI thread while the first run
    // holds its encoders.
    Settings change(true);
    change.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.75);
    EXPECT_TRUE(v->settingsChanged(&change));
    release.set_value();
    EXPECT_TRUE(tasktest::waitUntil([&] { return requestor.inFlight().isEmpty(); }, 30000));
    VersionWriterAsset::s_encodersMade = nullptr;
    EXPECT_EQ(made.load(), 2) << "rendered again after the change";
    EXPECT_FALSE(v->isModified());
}

TEST_F(VersionWriterTest, AnUnwritableCacheFolderIsLoggedAndLeavesTheVersionDirty)
{
    const Version v = catalogued(QStringLiteral("u.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    // The cache folder's place is taken by a file.
    QFile blocker(m_images + QStringLiteral("/.cache.noindex"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testsupport::LogCapture log;
    EXPECT_EQ(write(v), 1);
    EXPECT_TRUE(v->isModified());
    EXPECT_GE(log.count(QStringLiteral("cannot write the preview")), 1);
    EXPECT_FALSE(QFile::exists(previewFile(v)));
}

// ---- the settings writer, scheduled on a test clock ----

class SettingsWriterTest : public WriterFixture
{
protected:
    // Changes the version's settings in memory, as a command does, without
    // the program's own requestor.
    void changeInMemory(const Version& v, double exposure)
    {
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        {
            SettingsDataLocker locker(settings.get());
            settings->settings.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, exposure);
            settings->setModified(true);
        }
        v->setModified(true);
    }
    double storedExposure(const Version& v)
    {
        BSqlQuery query(m_catalog, false);
        query.prepare(QStringLiteral("SELECT value FROM settingsDb.NewSettings WHERE settingsID = ? AND "
                                     "layer = 0 AND name = 'exposureval'"));
        query.addBindValue(qint64(v->versionRow().settingID.row()));
        if (!query.exec() || !query.next())
            return -1.0;
        return query.value(0).toDouble();
    }
    qint64 now = 0;
};

TEST_F(SettingsWriterTest, RunsTwoSecondsAfterTheLastOfSeveralChangesAndHandsADirtyVersionOn)
{
    const Version v = catalogued(QStringLiteral("w.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    PreviewRequestor previews;
    SettingsRequestor requestor([this] { return now; }, &previews);
    for (const qint64 at : {0, 500, 1000}) {
        now = at;
        changeInMemory(v, 0.25 * double(at + 1));
        requestor.addVersion(BaseAssetPtr(v.get()));
    }
    now = 2999;
    requestor.timeUp();
    EXPECT_TRUE(requestor.writersInFlight().isEmpty());
    EXPECT_EQ(requestor.pending(), QList<DbID>{v->id()});
    now = 3000;
    requestor.timeUp();
    EXPECT_EQ(requestor.writersInFlight(), QList<DbID>{v->id()});
    EXPECT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return requestor.writersInFlight().isEmpty();
    }, 20000));
    EXPECT_DOUBLE_EQ(storedExposure(v), 0.25 * 1001);
    EXPECT_FALSE(v->settingsAsset()->isModified());
    // Still dirty (nothing rendered yet): the preview requestor has it.
    EXPECT_TRUE(tasktest::waitUntil([&] { return previews.inFlight().isEmpty(); }, 30000));
    EXPECT_FALSE(v->isModified());
    EXPECT_TRUE(decodeJpeg(storedThumb(v)).ok);
}

TEST_F(SettingsWriterTest, AChangeDuringTheRunMakesItRunAgainBeforeTheVersionIsHandedOn)
{
    const Version v = catalogued(QStringLiteral("x.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    PreviewRequestor previews;
    SettingsRequestor requestor([this] { return now; }, &previews);
    changeInMemory(v, 0.5);
    requestor.addVersion(BaseAssetPtr(v.get()));
    now = 2000;
    {
        // The writer blocks on the settings tables' lock meanwhile.
        QWriteLocker tables(&NewSettingsTable::s_rwLock);
        requestor.timeUp();
        changeInMemory(v, 0.9);
        requestor.addVersion(BaseAssetPtr(v.get()));
        EXPECT_TRUE(previews.inFlight().isEmpty());
    }
    EXPECT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return requestor.writersInFlight().isEmpty();
    }, 20000));
    EXPECT_DOUBLE_EQ(storedExposure(v), 0.9) << "the second run wrote the later change";
    EXPECT_TRUE(requestor.pending().isEmpty());
    EXPECT_TRUE(tasktest::waitUntil([&] { return previews.inFlight().isEmpty(); }, 30000));
}

TEST_F(SettingsWriterTest, CleanSettingsStillWriteADirtyMasterAndACleanVersionIsNotHandedOn)
{
    const Version v = catalogued(QStringLiteral("m.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    const Master m(v->imageMaster());
    exec(QStringLiteral("CREATE TABLE MasterWrites (n INTEGER)"));
    exec(QStringLiteral("CREATE TRIGGER countMasterWrites AFTER UPDATE ON Master BEGIN "
                        "INSERT INTO MasterWrites VALUES (1); END"));
    m->setModified(true);
    v->setModified(false);
    PreviewRequestor previews;
    SettingsRequestor requestor([this] { return now; }, &previews);
    requestor.addVersion(BaseAssetPtr(v.get()));
    now = 2000;
    requestor.timeUp();
    EXPECT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return requestor.writersInFlight().isEmpty();
    }, 20000));
    EXPECT_FALSE(m->isModified());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM MasterWrites")), 1);
    EXPECT_TRUE(previews.inFlight().isEmpty());
    EXPECT_TRUE(previews.pending().isEmpty());
    EXPECT_FALSE(v->versionRow().thumbID.isComplete()) << "nothing rendered";
}

TEST_F(SettingsWriterTest, AFailedWriteCompletesWithAnErrorAndIsRetriedUntilWritten)
{
    const Version v = catalogued(QStringLiteral("f.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    PreviewRequestor previews;
    SettingsRequestor requestor([this] { return now; }, &previews);
    for (const char* event : {"INSERT", "UPDATE"})
        exec(QStringLiteral("CREATE TRIGGER settingsDb.fail%1 BEFORE %1 ON NewSettings "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .arg(QLatin1String(event)));
    changeInMemory(v, 0.4);
    requestor.addVersion(BaseAssetPtr(v.get()));
    now = 2000;
    requestor.timeUp();
    EXPECT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return requestor.writersInFlight().isEmpty();
    }, 20000));
    EXPECT_EQ(requestor.pending(), QList<DbID>{v->id()}) << "kept for a retry";
    EXPECT_TRUE(v->settingsAsset()->isModified());
    EXPECT_TRUE(previews.inFlight().isEmpty()) << "not handed on after a failure";
    EXPECT_EQ(requestor.dueIn(v->id()), SettingsRequestor::retryDelayMs(1));

    exec(QStringLiteral("DROP TRIGGER settingsDb.failINSERT"));
    exec(QStringLiteral("DROP TRIGGER settingsDb.failUPDATE"));
    now += SettingsRequestor::retryDelayMs(1);
    requestor.timeUp();
    EXPECT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return requestor.writersInFlight().isEmpty();
    }, 20000));
    EXPECT_TRUE(requestor.pending().isEmpty());
    EXPECT_DOUBLE_EQ(storedExposure(v), 0.4);
    EXPECT_TRUE(tasktest::waitUntil([&] { return previews.inFlight().isEmpty(); }, 30000));
}

TEST_F(SettingsWriterTest, AWriterWhoseVersionFailsEndsWithThatError)
{
    const Version v = catalogued(QStringLiteral("gone.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    // The version's table cannot be read: its next run fails, and so must
    // the runs that wait for it, rather than waiting for it again and again.
    exec(QStringLiteral("ALTER TABLE Version RENAME TO VersionGone"));
    v->setValid(false);
    const BaseAssetPtr settingsWriter = v->vSettingsWriterAsset();
    EXPECT_NE(wait(settingsWriter), 0);
    const AssetPtr<VersionPreviewJpegAsset> reader(new VersionPreviewJpegAsset(v));
    EXPECT_NE(wait(BaseAssetPtr(reader.get())), 0);
    EXPECT_NE(wait(v->thumbJpeg()), 0);
    exec(QStringLiteral("ALTER TABLE VersionGone RENAME TO Version"));
}

// A disk error parks the writer's worker for good. What that worker had
// locked must not stay locked with it: the close writes every pending edit
// and later writes take the same locks, so both would wait forever.
TEST_F(SettingsWriterTest, ADiskErrorFailsTheWriteAndLeavesTheCloseAndLaterWritesFree)
{
    const Version v = catalogued(QStringLiteral("d.dng"), pictureDng(64, 48));
    ASSERT_TRUE(v);
    // Shared with the thread that closes: if the close hangs, the test ends
    // without pulling them from under it.
    auto previews = std::make_shared<PreviewRequestor>();
    auto requestor = std::make_shared<SettingsRequestor>([this] { return now; }, previews.get());
    const AssetPtr<SettingsAsset> settings = v->settingsAsset();
    const DbID stored = settings->settingsRow.id;
    auto pointSettingsAt = [&settings](const DbID& id) {
        SettingsDataLocker locker(settings.get());
        settings->settingsRow.id = id;
    };
    // A catalog without a connection: the write's first query is a disk error.
    pointSettingsAt(DbID(DbManager::instance()->catalogCount() + 5, stored.row()));
    changeInMemory(v, 0.6);
    requestor->addVersion(BaseAssetPtr(v.get()));
    now = 2000;
    requestor->timeUp();
    auto keptForRetry = [&] {
        return tasktest::waitUntil([&] {
            tasktest::drainNotifications();
            return requestor->writersInFlight().isEmpty() && requestor->pending() == QList<DbID>{v->id()};
        }, 20000);
    };
    ASSERT_TRUE(keptForRetry()) << "the writer never ended";
    EXPECT_TRUE(settings->isModified()) << "the edit is kept";

    // The close writes what is pending, meets the same error and ends.
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([requestor, previews, closed] {
        requestor->flush();
        closed->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the close hung";
    ASSERT_TRUE(keptForRetry());

    // With its catalog back, the same edit is written.
    pointSettingsAt(stored);
    EXPECT_TRUE(requestor->flushVersion(v->id()));
    EXPECT_DOUBLE_EQ(storedExposure(v), 0.6);
    EXPECT_FALSE(settings->isModified());
    EXPECT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return requestor->pending().isEmpty() && previews->inFlight().isEmpty();
    }, 30000));
}
