// Batch queues: the outputs each queued item gets, the item lists and counts
// through pausing, cancelling and fresh starts, what the job-status hub and
// the batch controller hear, and the counts when worker threads queue,
// activate and finish items while the GUI thread pauses and cancels.
#include "library/output/BatchQueue.h"

#include "core/state/Queue.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/WorkieHub.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

std::atomic<int> s_itemsDeleted{0};

// An output placed in an item before it is queued: it goes when the item
// goes, so the test sees exactly which items were deleted.
class Tracer : public OutputFormat
{
public:
    ~Tracer() override { s_itemsDeleted.fetch_add(1); }
};

// An output of kind 4, which no class answers and the queue does not copy.
class RenderedOnly : public OutputFormat
{
public:
    int getType() const override { return eRendered; }
};

BatchItem* tracedItem()
{
    auto* item = new BatchItem;
    item->outputs.append(new Tracer);
    return item;
}

// The statuses that reach the progress panel, per job id.
class Panel : public WorkProgressPanel
{
public:
    Panel() { s_instance = this; }
    ~Panel() override { s_instance = nullptr; }
    void updateJob(WorkStatus status) override { statuses.push_back(status); }
    void removeJob(int) override {}

    std::vector<WorkStatus> statuses;
};

void deliverNotifications()
{
    QCoreApplication::sendPostedEvents(AssetHub::instance(), 0);
}

class PreviewLikeQueue : public BatchQueue
{
public:
    PreviewLikeQueue() : BatchQueue(BString("Previews")) { reportsQueuedItems = false; }
};

class BatchQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        deliverNotifications();
        s_itemsDeleted.store(0);
        WorkieHub::setBatchControllerWake([this] { wakes.fetch_add(1); });
    }
    void TearDown() override { WorkieHub::setBatchControllerWake(nullptr); }

    // Queues `count` traced items; returns them in queueing order.
    std::vector<BatchItem*> queueItems(BatchQueue& queue, int count)
    {
        std::vector<BatchItem*> items;
        for (int i = 0; i < count; ++i) {
            items.push_back(tracedItem());
            queue.queueItem(items.back());
        }
        return items;
    }
    // Hands out the next runnable item and makes it active, as the batch
    // controller does.
    static BatchItem* activateNext(BatchQueue& queue)
    {
        std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
        BatchItem* item = queue.getNextRunable();
        if (item)
            queue.makeActiveItem(item);
        return item;
    }

    std::atomic<int> wakes{0};
};

TEST_F(BatchQueueTest, ItemsGetCopiesOfTheOutputsWithRenderedExtensions)
{
    struct Case
    {
        int kind;
        const char* queueTemplate;
        const char* itemTemplate; // null: the output is not copied
    };
    const Case cases[] = {
        {OutputFormat::eFile, "[vname][oext]", "[vname][ext]"},
        {OutputFormat::eFile, "[vname][OEXT]", "[vname][ext]"},
        {OutputFormat::eGallery, "web_[>oext]", "web_[>ext]"},
        {OutputFormat::eGallery, "web_[<OExt]", "web_[<ext]"},
        {OutputFormat::eFile, "[oext]_[vname]", "[oext]_[vname]"},
        {OutputFormat::eFile, "[vname][ext]", "[vname][ext]"},
        // Copies keep the extension of the master; EXIF exports are copied
        // as they are.
        {OutputFormat::eCopy, "[oname][oext]", "[oname][oext]"},
        {OutputFormat::eExif, "[oname][oext]", "[oname][oext]"},
        {OutputFormat::eNull, "[oname]", nullptr},
        {OutputFormat::eRendered, "[oname]", nullptr},
    };
    BatchQueue queue(BString("Web"));
    for (const Case& c : cases) {
        OutputFormat* output = nullptr;
        switch (c.kind) {
        case OutputFormat::eFile: output = new FileOutputFormat; break;
        case OutputFormat::eGallery: output = new GalleryOutputFormat; break;
        case OutputFormat::eCopy: output = new CopyOutputFormat; break;
        case OutputFormat::eExif: output = new ExifOutputFormat; break;
        case OutputFormat::eRendered: output = new RenderedOnly; break;
        default: output = new OutputFormat; break;
        }
        output->renameTemplate = BString(c.queueTemplate);
        output->quality = 60 + queue.outputs.size();
        queue.outputs.append(output);
    }

    for (int round = 0; round < 2; ++round) {
        auto* item = new BatchItem;
        queue.queueItem(item);
        int at = 0;
        for (int i = 0; i < queue.outputs.size(); ++i) {
            const Case& c = cases[i];
            const OutputFormat* original = queue.outputs.at(i);
            // The queue's own outputs never change.
            EXPECT_EQ(original->renameTemplate.toQString(), QString(c.queueTemplate));
            if (!c.itemTemplate)
                continue;
            ASSERT_LT(at, item->outputs.size());
            const OutputFormat* copy = item->outputs.at(at++);
            EXPECT_NE(copy, original);
            EXPECT_EQ(copy->getType(), c.kind) << c.queueTemplate;
            EXPECT_EQ(copy->quality, original->quality) << c.queueTemplate;
            EXPECT_EQ(copy->renameTemplate.toQString(), QString(c.itemTemplate)) << c.queueTemplate;
        }
        EXPECT_EQ(item->outputs.size(), at);
    }
    EXPECT_EQ(queue.totalCount(), 2);
}

TEST_F(BatchQueueTest, CountsThroughPauseCancelAndFreshStart)
{
    BatchQueue queue(BString("Export"));
    const std::vector<BatchItem*> items = queueItems(queue, 6);
    EXPECT_EQ(wakes.load(), 6);
    EXPECT_FALSE(items[0]->isPaused());

    // 2 done, 3 waiting, 1 active.
    for (int i = 0; i < 2; ++i)
        queue.removeItem(activateNext(queue));
    BatchItem* active = activateNext(queue);
    EXPECT_EQ(active, items[2]);
    EXPECT_EQ(queue.completedCount(), 2);
    EXPECT_EQ(queue.totalJobs(), 6);
    EXPECT_EQ(queue.remaining(), 3);
    EXPECT_EQ(queue.totalCount(), 3);
    EXPECT_EQ(queue.activeCount(), 1);

    // Paused: nothing is handed out; idle means nothing runnable or active,
    // complete means nothing waiting or active.
    queue.setPaused(true);
    EXPECT_TRUE(items[3]->isPaused());
    EXPECT_FALSE(active->isPaused());
    EXPECT_EQ(queue.remaining(), 0);
    EXPECT_EQ(queue.getNextRunable(), nullptr);
    EXPECT_FALSE(queue.isIdle()) << "an item is active";
    // Queuing into a paused queue adds an unpaused item, handed out only
    // once the queue is resumed.
    BatchItem* late = tracedItem();
    queue.queueItem(late);
    EXPECT_FALSE(late->isPaused());
    EXPECT_EQ(queue.runableCount(), 0);
    EXPECT_EQ(queue.getNextRunable(), nullptr);
    queue.setPaused(false);
    EXPECT_EQ(queue.runableCount(), 4);
    EXPECT_EQ(queue.getNextRunable(), items[3]);

    // Cancel: the four waiting items go uncounted, the active one keeps
    // running and is not counted when it ends.
    queue.cancel();
    EXPECT_EQ(s_itemsDeleted.load(), 2 + 4);
    EXPECT_EQ(queue.totalCount(), 0);
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_TRUE(active->isCancelled());
    EXPECT_TRUE(queue.isCancelled());
    EXPECT_FALSE(queue.isPaused());
    queue.removeItem(active);
    EXPECT_EQ(queue.completedCount(), 2);
    EXPECT_TRUE(queue.isComplete());
    EXPECT_TRUE(queue.isIdle());

    // The next item starts a fresh batch.
    queueItems(queue, 1);
    EXPECT_EQ(queue.completedCount(), 0);
    EXPECT_FALSE(queue.isCancelled());
    EXPECT_EQ(queue.totalJobs(), 1);

    // A paused queue holding items is idle but not safe to delete.
    queue.setPaused(true);
    EXPECT_TRUE(queue.isIdle());
    EXPECT_FALSE(queue.isComplete());
}

TEST_F(BatchQueueTest, ItemsOutsideTheListsAreLeftAlone)
{
    BatchQueue queue(BString("A"));
    BatchQueue other(BString("B"));
    other.outputs.append(new FileOutputFormat);
    BatchItem* mine = queueItems(queue, 1).front();
    BatchItem* theirs = queueItems(other, 1).front();
    auto stray = std::make_unique<BatchItem>();

    // Neither list: nothing is deleted, nothing counted.
    queue.removeItem(stray.get());
    queue.removeItem(theirs);
    queue.makeActiveItem(theirs);
    EXPECT_EQ(s_itemsDeleted.load(), 0);
    EXPECT_EQ(other.totalCount(), 1);
    EXPECT_EQ(queue.activeCount(), 0);

    // An item already held is refused, not linked twice.
    queue.queueItem(mine);
    other.queueItem(mine);
    EXPECT_EQ(queue.totalCount(), 1);
    EXPECT_EQ(other.totalCount(), 1);
    EXPECT_EQ(mine->outputs.size(), 1) << "no outputs added to a refused item";

    // Activating an active item again changes nothing.
    EXPECT_EQ(activateNext(queue), mine);
    queue.makeActiveItem(mine);
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_EQ(queue.totalCount(), 0);
    queue.removeItem(mine);
    EXPECT_EQ(queue.completedCount(), 1);
    EXPECT_EQ(s_itemsDeleted.load(), 1);
}

TEST_F(BatchQueueTest, TheHubHearsOfQueuedAndRemovedItems)
{
    Panel panel;
    BatchQueue queue(BString("Export"));
    PreviewLikeQueue previews;
    queueItems(queue, 2);
    queueItems(previews, 2);
    deliverNotifications();
    ASSERT_EQ(panel.statuses.size(), 2u) << "the preview queue reports no queued items";
    EXPECT_EQ(panel.statuses.back().id, queue.jobId());
    EXPECT_EQ(panel.statuses.back().remaining, 2);
    EXPECT_EQ(panel.statuses.back().totalJobs, 2);
    EXPECT_EQ(wakes.load(), 4) << "every queued item wakes the controller";

    // Removing, even an item the queue does not hold, reports.
    panel.statuses.clear();
    BatchItem stray;
    queue.removeItem(&stray);
    queue.removeItem(activateNext(queue));
    deliverNotifications();
    ASSERT_EQ(panel.statuses.size(), 2u);
    EXPECT_EQ(panel.statuses.back().completed, 1);
    EXPECT_EQ(panel.statuses.back().remaining, 1);

    // Pause and cancel from the progress line.
    WorkieHub::instance()->doPauseJob(queue.jobId(), true);
    EXPECT_TRUE(queue.isPaused());
    EXPECT_EQ(wakes.load(), 5);
    panel.statuses.clear();
    WorkieHub::instance()->doCancelJob(queue.jobId());
    deliverNotifications();
    ASSERT_FALSE(panel.statuses.empty());
    const WorkStatus& last = panel.statuses.back();
    EXPECT_TRUE(last.cancelled);
    EXPECT_FALSE(last.paused);
    EXPECT_TRUE(last.complete);
    EXPECT_EQ(last.totalJobs, 1);
}

TEST_F(BatchQueueTest, RenamingNamesEveryLanguageAndTellsTheLists)
{
    QStringList updated;
    Queue::installListHooks({{}, {}, [&updated](Queue* q) { updated << q->name(); }});
    BatchQueue queue(BString("Web"));
    EXPECT_EQ(queue.name(), QStringLiteral("Web"));
    EXPECT_EQ(queue.names.size(), 6);
    EXPECT_TRUE(queue.firstName().isEmpty()) << "the per-language names come from the queue file";
    queue.setName(QStringLiteral("Proofs"));
    const Queue& asQueue = queue;
    EXPECT_EQ(asQueue.name(), QStringLiteral("Proofs"));
    EXPECT_EQ(queue.firstName(), QStringLiteral("Proofs"));
    EXPECT_EQ(queue.names, QVector<QString>(6, QStringLiteral("Proofs")).toList());
    EXPECT_EQ(updated, QStringList{QStringLiteral("Proofs")});
    Queue::installListHooks({});
}

TEST_F(BatchQueueTest, TheRenameEngineReadsTheItemsOutputs)
{
    BatchQueue queue(BString("Web"));
    auto* tiff = new FileOutputFormat;
    tiff->fileFormat = OutputFormat::eTif16;
    tiff->renameTemplate = BString("[jobseq]_[vname][oext]");
    tiff->subfolder = BString("[queuename]/tiff");
    auto* copy = new CopyOutputFormat;
    copy->renameTemplate = BString("[ofullname]");
    queue.outputs.append(tiff);
    queue.outputs.append(copy);
    auto* item = new BatchItem;
    item->jobName = BString(QStringLiteral("M\u00fcller: Tag 1"));
    item->queueName = BString("Web");
    queue.queueItem(item);

    struct Case
    {
        int index;
        bool found;
        const char* nameTemplate;
        const char* folderTemplate;
        int fileFormat;
    };
    const Case cases[] = {
        {0, true, "[jobseq]_[vname][ext]", "[queuename]/tiff", OutputFormat::eTif16},
        {1, true, "[ofullname]", "", -1},
        {2, false, "", "", -1},
        {-1, false, "", "", -1},
    };
    for (const Case& c : cases) {
        Rename::ItemFields fields;
        ASSERT_EQ(BatchItem::readForRename(item, c.index, fields), c.found) << c.index;
        if (!c.found)
            continue;
        EXPECT_EQ(fields.jobName, QStringLiteral("M\u00fcller: Tag 1"));
        EXPECT_EQ(fields.queueName, QStringLiteral("Web"));
        EXPECT_EQ(fields.nameTemplate, QString(c.nameTemplate));
        EXPECT_EQ(fields.folderTemplate, QString(c.folderTemplate));
        EXPECT_EQ(fields.fileFormat, c.fileFormat);
    }

    // Through the engine: the item's first output names a TIFF file, and
    // its job counter is kept in UTF-8 even where the locale's 8-bit
    // encoding is not (as under LANG=C).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTextCodec* locale = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    Rename engine(dir.filePath(QStringLiteral("sequences.txt")));
    Rename::installItemReader(&BatchItem::readForRename);
    Rename::Subject subject;
    subject.filePath = QStringLiteral("/photos/IMG_0042.CR2");
    ASSERT_TRUE(engine.sessionStart(false, false));
    const QString name = engine.expand(subject, false, item, 0, nullptr, nullptr, nullptr);
    const QString folder = engine.expand(subject, true, item, 0, nullptr, nullptr, nullptr);
    engine.sessionEnd();
    engine.saveHash();
    Rename::installItemReader(nullptr);
    QTextCodec::setCodecForLocale(locale);
    EXPECT_EQ(name, QStringLiteral("1_IMG_0042.tif"));
    EXPECT_EQ(folder, QStringLiteral("Web/tiff"));
    QFile counters(engine.counterFile());
    ASSERT_TRUE(counters.open(QIODevice::ReadOnly));
    EXPECT_TRUE(counters.readAll().contains("job:M\xc3\xbcller: Tag 1|||2\n"));
}

// Four worker threads queue, activate and finish items as senders and the
// batch controller do, while the GUI thread pauses, resumes and cancels
// through the job-status hub. Whatever the interleaving, every item is
// deleted exactly once, the completed count follows fresh starts and
// counted removals, and the counts agree with each other.
TEST_F(BatchQueueTest, ConcurrentQueueingActivatingAndCancellingKeepsTheCounts)
{
    constexpr int kWorkers = 4;
    constexpr int kSteps = 3000;
    const unsigned seed = 20261217u;
    BatchQueue queue(BString("Stress"));
    queue.outputs.append(new FileOutputFormat);
    // Changed only under the queue's lock.
    int expectedCompleted = 0;
    std::atomic<int> created{0};
    std::atomic<int> pauses{0};
    std::atomic<bool> failed{false};
    std::atomic<int> running{kWorkers};

    auto worker = [&](unsigned workerSeed) {
        std::mt19937 random(workerSeed);
        std::vector<BatchItem*> held;
        for (int step = 0; step < kSteps && !failed.load(); ++step) {
            const int choice = int(random() % 10);
            if (choice < 4) {
                std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
                if (queue.totalCount() + queue.activeCount() == 0)
                    expectedCompleted = 0;
                queue.queueItem(tracedItem());
                created.fetch_add(1);
            } else if (choice < 7) {
                if (BatchItem* item = activateNext(queue))
                    held.push_back(item);
            } else if (!held.empty()) {
                const size_t at = random() % held.size();
                BatchItem* item = held[at];
                held.erase(held.begin() + long(at));
                std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
                if (!item->isCancelled())
                    ++expectedCompleted;
                queue.removeItem(item);
            }
            // Unlocked readers, as the progress line and the queue tables.
            if (queue.runableCount() < 0 || queue.totalJobs() < 0)
                failed.store(true);
        }
        for (BatchItem* item : held) {
            std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
            if (!item->isCancelled())
                ++expectedCompleted;
            queue.removeItem(item);
        }
        running.fetch_sub(1);
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kWorkers; ++i)
        threads.emplace_back(worker, seed + unsigned(i));

    std::mt19937 random(seed);
    WorkieHub* hub = WorkieHub::instance();
    while (running.load() > 0) {
        switch (random() % 4) {
        case 0:
            hub->doPauseJob(queue.jobId(), true);
            pauses.fetch_add(1);
            break;
        case 1:
            hub->doPauseJob(queue.jobId(), false);
            pauses.fetch_add(1);
            break;
        case 2:
            if (random() % 8 == 0)
                hub->doCancelJob(queue.jobId());
            break;
        default: {
            std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
            const int total = queue.totalCount();
            const int active = queue.activeCount();
            const int runable = queue.runableCount();
            EXPECT_EQ(queue.completedCount(), expectedCompleted);
            EXPECT_EQ(queue.totalJobs(), expectedCompleted + total + active);
            EXPECT_LE(runable, total);
            if (queue.isPaused()) {
                EXPECT_EQ(runable, 0);
            }
            EXPECT_EQ(queue.isComplete(), total + active == 0);
            if (::testing::Test::HasFailure())
                failed.store(true);
            break;
        }
        }
        deliverNotifications();
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_FALSE(failed.load());

    // What is left waits; the queue hands it out once resumed.
    EXPECT_EQ(queue.activeCount(), 0);
    EXPECT_EQ(queue.completedCount(), expectedCompleted);
    queue.setPaused(false);
    EXPECT_EQ(queue.runableCount(), queue.totalCount());
    EXPECT_EQ(s_itemsDeleted.load() + queue.totalCount(), created.load());
    while (BatchItem* item = activateNext(queue))
        queue.removeItem(item);
    EXPECT_EQ(s_itemsDeleted.load(), created.load());
    EXPECT_TRUE(queue.isComplete());
    EXPECT_EQ(wakes.load(), created.load() + pauses.load());
}

} // namespace

// The export modes and the output types map onto each other both ways;
// a type no export has counts as files.
TEST(BatchQueueExportModes, ModesAndOutputTypesMapBothWays)
{
    const struct
    {
        BatchQueue::exportModes mode;
        OutputFormat::types type;
    } pairs[] = {
        {BatchQueue::eExportFiles, OutputFormat::eFile},
        {BatchQueue::eExportCopy, OutputFormat::eCopy},
        {BatchQueue::eExportGallery, OutputFormat::eGallery},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(BatchQueue::outputTypeOf(pair.mode), pair.type) << pair.mode;
        EXPECT_EQ(BatchQueue::exportModeOf(pair.type), pair.mode) << pair.type;
    }
    for (int other : {int(OutputFormat::eNull), int(OutputFormat::eRendered), int(OutputFormat::eExif), 99})
        EXPECT_EQ(BatchQueue::exportModeOf(other), BatchQueue::eExportFiles) << other;
}
