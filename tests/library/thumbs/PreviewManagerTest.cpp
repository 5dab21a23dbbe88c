// The preview manager over the root database's preview queue: how rows
// become items of its queue and refill it, the cycles of its counts, the
// grouped deletion of finished rows, a busy manager retrying on its own
// thread, pausing, callers on several threads, and a real version's item
// taken, written and handed back as the batch engine's preview pass does.
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "library/output/BatchItem.h"
#include "library/output/OutputFormat.h"
#include "library/thumbs/PreviewManager.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace writertest;

namespace {

class PreviewManagerTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        openRootDatabase();
    }
    ImportPreviewTable& table() { return CatalogTables::instance().importPreviewTable(); }
    // Rows for versions that need not exist: the manager only queues them.
    QList<DbID> addRows(int n, int first = 1000)
    {
        QList<DbID> ids;
        for (int i = 0; i < n; ++i)
            ids.append(DbID(m_catalog, quint64(first + i)));
        EXPECT_TRUE(table().addVersions(ids, false));
        return ids;
    }
    // Takes the next item as the batch engine does and hands it back.
    static DbID finishNext(PreviewManager& manager)
    {
        BatchItem* item = nullptr;
        {
            std::lock_guard<std::recursive_mutex> locker(manager.itemLock());
            item = manager.getNextRunable();
            if (item)
                manager.makeActiveItem(item);
        }
        if (!item)
            return DbID();
        const DbID version = item->versionID;
        manager.removeItem(item);
        return version;
    }
};

} // namespace

TEST_F(PreviewManagerTest, AnEmptyQueueQueuesNothing)
{
    PreviewManager manager;
    manager.init();
    EXPECT_EQ(manager.totalCount(), 0);
    EXPECT_EQ(manager.remaining(), 0);
    EXPECT_TRUE(manager.isIdle());
    EXPECT_EQ(manager.name(), QStringLiteral("Previews"));
    EXPECT_EQ(manager.description(), QStringLiteral("Creating previews"));
    EXPECT_TRUE(manager.isPausable());
    EXPECT_FALSE(manager.isCancelable());
    EXPECT_FALSE(manager.isOnHeap());
    ASSERT_EQ(manager.outputs.size(), 1);
    const auto* output = dynamic_cast<const FileOutputFormat*>(manager.outputs.first());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->fileFormat, OutputFormat::ePreview);
    EXPECT_EQ(output->renameTemplate.toQString(), QStringLiteral("preview"));
    EXPECT_FALSE(output->outputSharpOn);
    EXPECT_EQ(output->outputSharpenAmt, 100);
    EXPECT_EQ(output->outputSharpThresh, 0);
    EXPECT_FLOAT_EQ(output->outputSharpRad, 0.5f);
}

TEST_F(PreviewManagerTest, RowsBecomeItemsTwentyAtATimeRefilledAtFiveAndCyclesRestart)
{
    PreviewManager manager(60000);
    const QList<DbID> rows = addRows(50);
    manager.doPreviewAdded();
    EXPECT_EQ(manager.totalCount(), 20);
    EXPECT_EQ(manager.remaining(), 50);
    QList<int> waiting;
    QSet<DbID> finished;
    for (int i = 0; i < 50; ++i) {
        const DbID done = finishNext(manager);
        ASSERT_TRUE(done.isComplete()) << i;
        finished.insert(done);
        waiting.append(manager.totalCount());
    }
    // 19 ... 5, then 5 + 20, down to 5 again, then the last 10.
    EXPECT_EQ(waiting.mid(0, 15), (QList<int>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 25}));
    EXPECT_EQ(waiting.at(33), 6);
    EXPECT_EQ(waiting.at(34), 15) << "five left, and the last ten rows came";
    EXPECT_EQ(waiting.last(), 0);
    EXPECT_EQ(finished.size(), 50);
    EXPECT_EQ(finished, QSet<DbID>(rows.cbegin(), rows.cend()));
    EXPECT_TRUE(manager.isIdle());
    EXPECT_EQ(manager.completed(), 50);
    EXPECT_EQ(manager.totalJobs(), 50);
    EXPECT_EQ(table().count(), 50) << "finished rows wait for the group deletion";

    addRows(1, 5000);
    manager.doPreviewAdded();
    EXPECT_EQ(manager.completed(), 0) << "a new cycle";
    EXPECT_EQ(manager.remaining(), 1);
    EXPECT_FALSE(manager.isIdle());
}

TEST_F(PreviewManagerTest, FinishedRowsLeaveTheTableInOneGroupAfterTheDelay)
{
    PreviewManager manager(300);
    addRows(6);
    manager.doPreviewAdded();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(finishNext(manager).isComplete());
    EXPECT_EQ(manager.completedVersions().size(), 3);
    tasktest::drainNotifications();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.removeTimerActive());
    EXPECT_EQ(table().count(), 6);
    QList<int> counts;
    ASSERT_TRUE(tasktest::waitUntil([&] {
        counts.append(table().count());
        return counts.last() != 6;
    }, 5000));
    EXPECT_EQ(counts.last(), 3) << "all three at once";
    EXPECT_TRUE(manager.completedVersions().isEmpty());
    EXPECT_FALSE(manager.removeTimerActive());
}

TEST_F(PreviewManagerTest, ABusyManagerIsAskedAgainOnItsOwnThread)
{
    PreviewManager manager(60000, 50);
    addRows(3);
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::mutex> locker(manager.managerLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    manager.doPreviewAdded();
    EXPECT_EQ(manager.retries(), 1);
    EXPECT_EQ(manager.totalCount(), 0) << "returned at once";
    release.set_value();
    holder.join();
    EXPECT_TRUE(tasktest::waitUntil([&] { return manager.totalCount() == 3; }, 5000));
}

// The program's manager is made on first use, which can be a worker's (the
// batch controller asking for its preview queue). Its timers must still run
// where the event loop is, or finished rows would never leave the table.
TEST_F(PreviewManagerTest, AManagerMadeOnAWorkerThreadStillRemovesFinishedRows)
{
    std::unique_ptr<PreviewManager> manager;
    std::thread([&] { manager = std::make_unique<PreviewManager>(100); }).join();
    addRows(2);
    manager->doPreviewAdded();
    ASSERT_TRUE(finishNext(*manager).isComplete());
    EXPECT_TRUE(tasktest::waitUntil([&] { return table().count() == 1; }, 5000));
}

TEST_F(PreviewManagerTest, PausingKeepsItemsWithoutStartingThem)
{
    PreviewManager manager(60000);
    addRows(4);
    manager.doPreviewAdded();
    manager.setPaused(true);
    EXPECT_TRUE(manager.isPaused());
    EXPECT_FALSE(finishNext(manager).isComplete());
    EXPECT_EQ(manager.totalCount(), 4);
    manager.setPaused(false);
    EXPECT_TRUE(finishNext(manager).isComplete());
    EXPECT_EQ(manager.totalCount(), 3);
}

TEST_F(PreviewManagerTest, CallersOnFourThreadsQueueEachRowOnce)
{
    PreviewManager manager(60000, 5);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 5; ++i) {
                addRows(2, 10000 + t * 100 + i * 2);
                manager.doPreviewAdded();
            }
        });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    // The retries run on this thread; the queue refills only up to its
    // limits, so items are finished until every row went through.
    QSet<DbID> seen;
    ASSERT_TRUE(tasktest::waitUntil([&] {
        const DbID done = finishNext(manager);
        if (done.isComplete()) {
            EXPECT_FALSE(seen.contains(done)) << "queued twice";
            seen.insert(done);
        }
        return seen.size() == 40;
    }, 20000));
    EXPECT_EQ(manager.totalCount(), 0);
}

TEST_F(PreviewManagerTest, ARealVersionsItemIsWrittenAndHandedBack)
{
    const Version v = catalogued(QStringLiteral("q.dng"), pictureDng(200, 150));
    ASSERT_TRUE(v);
    QList<DbID> ids{v->id()};
    ASSERT_TRUE(table().addVersions(ids, true));
    PreviewManager manager(100);
    manager.doPreviewAdded();
    BatchItem* item = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locker(manager.itemLock());
        item = manager.getNextRunable();
        ASSERT_TRUE(item);
        manager.makeActiveItem(item);
    }
    EXPECT_EQ(item->versionID, v->id());
    ASSERT_EQ(item->outputs.size(), 1);
    EXPECT_EQ(item->outputs.first()->fileFormat, OutputFormat::ePreview);
    // The preview pass: the item's version written, then handed back.
    EXPECT_EQ(write(v), 0);
    manager.removeItem(item);
    EXPECT_TRUE(decodeJpeg(storedThumb(v)).ok);
    EXPECT_TRUE(tasktest::waitUntil([&] { return table().count() == 0; }, 5000));
    EXPECT_TRUE(manager.isIdle());
}
