// Recorded master moves replayed on real masters in a real catalog: the
// files (master and buddies) on disk, the MasterFile rows read with the
// SQLite C API, the masters' keys and readers; renames failed through the
// file-operations seam, the question answered by a fake prompt.
#include "../FileMoveFakes.h"
#include "CatalogFixture.h"
#include "VersionFixture.h"

#include "cameras/base/CameraReader.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BUndoData.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MasterFileTable.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "library/versions/CameraReaderAsset.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class MasterMoveReplayTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_other = m_dir.path() + QStringLiteral("/moved");
        ASSERT_TRUE(QDir().mkpath(m_other));
        m_otherFolder = folderOf(m_other, m_catalog);
        ASSERT_TRUE(m_otherFolder.isComplete());
        CopyMoveDBCommand::Environment environment;
        environment.files = &m_files;
        environment.sleep = [](int) {};
        CopyMoveDBCommand::setEnvironment(environment);
        m_record.m_catalog = m_catalog;
        m_record.m_firstRedo = false;
    }
    void TearDown() override
    {
        CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment());
        VersionFixture::TearDown();
    }

    QString base() const { return DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base"); }

    // A master over a JPEG in the image folder with buddy files beside it.
    Master addMaster(const QString& name, const QStringList& buddies = {})
    {
        const Version version = jpegVersion(name);
        EXPECT_TRUE(version);
        if (!version)
            return Master();
        const Master m(version->imageMaster());
        EXPECT_EQ(wait(m), 0);
        for (const QString& buddy : buddies)
            writeFile(buddy, buddy.toUtf8());
        m_keep.append(version);
        return m;
    }
    // Records the move of the master from the image folder to the other one.
    void recordMove(const Master& m)
    {
        const QString name = m->fileName().toQString();
        m_record.m_mastersMoved.insert(m->id(), qMakePair(qMakePair(m_folder, BString(imagePath(name))),
                                                          qMakePair(m_otherFolder, BString(m_other + QLatin1Char('/') + name))));
    }
    static QSet<QString> files(const QString& folder)
    {
        const QStringList names = QDir(folder).entryList(QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }
    // "pathId:filename" of the master's row.
    QString row(const Master& m) const
    {
        return catalogtest::rawValue(base(), QStringLiteral("select pathId || ':' || filename from MasterFile where id = %1")
                                                 .arg(m->id().row()))
            .toString();
    }
    static QString where(const DbID& folder, const QString& name)
    {
        return QStringLiteral("%1:%2").arg(folder.row()).arg(name);
    }
    // The master's key, its file path and its row agree, and name `name` in `folder`.
    void expectMasterAt(const Master& m, const DbID& folder, const QString& name, const QString& folderPath)
    {
        EXPECT_EQ(row(m), where(folder, name));
        EXPECT_EQ(m->fileName().toQString(), name);
        EXPECT_EQ(m->pathId(), folder);
        EXPECT_EQ(m->filePathName().toQString(), folderPath + QLatin1Char('/') + name);
        EXPECT_TRUE(QFile::exists(folderPath + QLatin1Char('/') + name));
    }

    QString m_other;
    DbID m_otherFolder;
    FailingRenames m_files;
    AnsweringPrompt m_prompt;
    BUndoData m_record;
    QList<Version> m_keep;
};

using Names = QSet<QString>;

// Forward and back twice: master, buddies, row, key and reader follow.
TEST_F(MasterMoveReplayTest, MovesThereAndBackWithBuddiesRowKeyAndReader)
{
    const Master m = addMaster(QStringLiteral("a.jpg"), {QStringLiteral("a.xmp"), QStringLiteral("a.jpg.wav")});
    ASSERT_TRUE(m);
    const AssetPtr<CameraReaderAsset> reader = m->cameraReaderAsset();
    ASSERT_EQ(wait(reader), 0);
    ASSERT_TRUE(reader->reader);
    recordMove(m);
    const Names images = files(m_images);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(m_record.redo()) << round;
        EXPECT_EQ(files(m_other), (Names{"a.jpg", "a.xmp", "a.jpg.wav"}));
        expectMasterAt(m, m_otherFolder, QStringLiteral("a.jpg"), m_other);
        EXPECT_EQ(reader->reader->path.toQString(), m_other + QStringLiteral("/a.jpg"));
        ASSERT_TRUE(m_record.undo()) << round;
        EXPECT_EQ(files(m_images), images);
        EXPECT_TRUE(files(m_other).isEmpty());
        expectMasterAt(m, m_folder, QStringLiteral("a.jpg"), m_images);
        EXPECT_EQ(reader->reader->path.toQString(), imagePath(QStringLiteral("a.jpg")));
    }
    EXPECT_TRUE(m_prompt.questions.isEmpty());
}

// The command made the move itself: the first redo moves nothing.
TEST_F(MasterMoveReplayTest, FirstRedoMovesNothing)
{
    const Master m = addMaster(QStringLiteral("b.jpg"));
    ASSERT_TRUE(m);
    recordMove(m);
    m_record.m_firstRedo = true;
    ASSERT_TRUE(m_record.redo());
    EXPECT_TRUE(files(m_other).isEmpty());
    expectMasterAt(m, m_folder, QStringLiteral("b.jpg"), m_images);
    EXPECT_FALSE(m_record.m_firstRedo);
}

// A clash in the destination numbers the group; the row takes the numbered
// name, the record's path follows it, and the way back finds the file.
TEST_F(MasterMoveReplayTest, NumberedArrivalThereAndBack)
{
    const Master m = addMaster(QStringLiteral("c.jpg"), {QStringLiteral("c.xmp")});
    ASSERT_TRUE(m);
    recordMove(m);
    QFile clash(m_other + QStringLiteral("/c.xmp"));
    ASSERT_TRUE(clash.open(QIODevice::WriteOnly));
    clash.close();
    ASSERT_TRUE(m_record.redo());
    EXPECT_EQ(files(m_other), (Names{"c.xmp", "c(1).jpg", "c(1).xmp"}));
    expectMasterAt(m, m_otherFolder, QStringLiteral("c(1).jpg"), m_other);
    EXPECT_EQ(m_record.m_mastersMoved.value(m->id()).second.second.toQString(), m_other + QStringLiteral("/c(1).jpg"));
    // Back under the names they had: the undo restores the state before.
    ASSERT_TRUE(m_record.undo());
    EXPECT_EQ(files(m_other), (Names{"c.xmp"}));
    EXPECT_EQ(files(m_images), (Names{"c.jpg", "c.xmp"}));
    expectMasterAt(m, m_folder, QStringLiteral("c.jpg"), m_images);
    ASSERT_TRUE(m_record.redo());
    expectMasterAt(m, m_otherFolder, QStringLiteral("c(1).jpg"), m_other);
}

// What the user answers for a file that will not move decides the row: it
// follows the master file, whatever happened to the buddies.
TEST_F(MasterMoveReplayTest, AnswersForFilesThatWillNotMove)
{
    const Master keep = addMaster(QStringLiteral("d.jpg"), {QStringLiteral("d.xmp")});
    const Master follow = addMaster(QStringLiteral("e.jpg"), {QStringLiteral("e.xmp")});
    ASSERT_TRUE(keep && follow);
    recordMove(keep);
    recordMove(follow);
    // Ignore on one master, Abort on the other's buddy: the redo still
    // commits; only the moved master's row changes.
    m_files.remaining[QStringLiteral("d.jpg")] = 10;
    m_files.remaining[QStringLiteral("e.xmp")] = 10;
    m_prompt.answers = {UserPrompt::Ignore, UserPrompt::Abort};
    ASSERT_TRUE(m_record.redo());
    EXPECT_EQ(m_prompt.questions.size(), 2);
    EXPECT_EQ(files(m_other), (Names{"d.xmp", "e.jpg"}));
    expectMasterAt(keep, m_folder, QStringLiteral("d.jpg"), m_images);
    expectMasterAt(follow, m_otherFolder, QStringLiteral("e.jpg"), m_other);

    // Abort on the way back fails the undo: what moved in it goes back,
    // the rows stay as they are.
    m_files.remaining.clear();
    m_files.remaining[QStringLiteral("e.jpg")] = 10;
    m_prompt.answers = {UserPrompt::Abort};
    m_prompt.questions.clear();
    EXPECT_FALSE(m_record.undo());
    EXPECT_EQ(m_prompt.questions.size(), 1);
    EXPECT_EQ(files(m_other), (Names{"d.xmp", "e.jpg"}));
    expectMasterAt(keep, m_folder, QStringLiteral("d.jpg"), m_images);
    expectMasterAt(follow, m_otherFolder, QStringLiteral("e.jpg"), m_other);
    m_files.remaining.clear();
    ASSERT_TRUE(m_record.undo());
    EXPECT_EQ(files(m_other), Names{});
    expectMasterAt(follow, m_folder, QStringLiteral("e.jpg"), m_images);
}

// The JPEG twin of a RAW matches the master's name but is a master of its
// own: it stays, and so does its row.
TEST_F(MasterMoveReplayTest, ATwinMasterIsNoBuddy)
{
    const Master raw = addMaster(QStringLiteral("IMG_0001.tif"), {QStringLiteral("IMG_0001.xmp")});
    const Master twin = addMaster(QStringLiteral("IMG_0001.jpg"));
    ASSERT_TRUE(raw && twin);
    recordMove(raw);
    ASSERT_TRUE(m_record.redo());
    EXPECT_EQ(files(m_other), (Names{"IMG_0001.tif", "IMG_0001.xmp"}));
    expectMasterAt(twin, m_folder, QStringLiteral("IMG_0001.jpg"), m_images);
    ASSERT_TRUE(m_record.undo());
    EXPECT_EQ(files(m_other), Names{});
}

// A refused row write rolls the writing pass back: every file goes back,
// and a master re-keyed before the failure answers to its row again.
TEST_F(MasterMoveReplayTest, FailedWritingPassPutsFilesAndKeysBack)
{
    const Master first = addMaster(QStringLiteral("f.jpg"), {QStringLiteral("f.xmp")});
    const Master second = addMaster(QStringLiteral("g.jpg"));
    ASSERT_TRUE(first && second);
    ASSERT_LT(first->id(), second->id());
    recordMove(first);
    recordMove(second);
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON MasterFile WHEN old.id = %1 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(second->id().row()));
    const Names images = files(m_images);
    EXPECT_FALSE(m_record.redo());
    EXPECT_EQ(files(m_images), images);
    EXPECT_EQ(files(m_other), Names{});
    expectMasterAt(first, m_folder, QStringLiteral("f.jpg"), m_images);
    expectMasterAt(second, m_folder, QStringLiteral("g.jpg"), m_images);
    catalogtest::rawExec(base(), QStringLiteral("DROP TRIGGER refuse"));
    ASSERT_TRUE(m_record.redo());
    expectMasterAt(second, m_otherFolder, QStringLiteral("g.jpg"), m_other);
}

// A master that cannot be had fails the preparing pass: no file moves.
TEST_F(MasterMoveReplayTest, MissingMasterMovesNothing)
{
    const Master m = addMaster(QStringLiteral("h.jpg"));
    ASSERT_TRUE(m);
    recordMove(m);
    m_record.m_mastersMoved.insert(DbID(m_catalog, 987654), m_record.m_mastersMoved.value(m->id()));
    EXPECT_FALSE(m_record.redo());
    EXPECT_EQ(files(m_other), Names{});
    expectMasterAt(m, m_folder, QStringLiteral("h.jpg"), m_images);
}

// A worker that updates a master the way the library does (its data mutex,
// then a write transaction on the catalog) while the GUI thread replays the
// master's move: with one lock order neither waits for the other for ever.
TEST_F(MasterMoveReplayTest, WorkerUpdatingTheMasterDuringReplaysDoesNotDeadlock)
{
    const Master m = addMaster(QStringLiteral("w.jpg"), {QStringLiteral("w.xmp")});
    ASSERT_TRUE(m);
    recordMove(m);
    std::atomic<bool> stop{false};
    std::atomic<int> updates{0};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        while (!stop.load()) {
            std::unique_lock<std::recursive_mutex> locker(m->dataLock);
            // The work a worker does on the master before it files the result.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            BSqlTransaction transaction(DbIndex(m_catalog), true);
            MasterFileTable& table = CatalogTables::instance().masterFileTable();
            bool ok = transaction.transaction();
            MasterFileTableItem item = table.getItem(m->id());
            if (ok && item.id.isComplete()) {
                item.xmpDate = BString(QStringLiteral("2026-12-19 10:00:%1.000").arg(updates.load() % 60, 2, 10, QLatin1Char('0')));
                ok = table.updateItem(item) && transaction.commit();
            }
            (ok ? updates : failures).fetch_add(1);
            locker.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // A deadlock would hang the run: the watchdog ends it with a message.
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> locker(watchLock);
        if (!watchWake.wait_for(locker, std::chrono::seconds(60), [&] { return finished; })) {
            std::fprintf(stderr, "master move replay and worker deadlocked\n");
            std::abort();
        }
    });
    int replays = 0;
    for (int round = 0; round < 20; ++round) {
        replays += m_record.redo() ? 1 : 0;
        replays += m_record.undo() ? 1 : 0;
    }
    stop.store(true);
    worker.join();
    {
        std::lock_guard<std::mutex> locker(watchLock);
        finished = true;
    }
    watchWake.notify_one();
    watchdog.join();
    EXPECT_EQ(replays, 40);
    EXPECT_GT(updates.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    expectMasterAt(m, m_folder, QStringLiteral("w.jpg"), m_images);
    EXPECT_EQ(files(m_other), Names{});
}

} // namespace
