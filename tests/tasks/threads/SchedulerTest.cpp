#include "TaskTestSupport.h"

#include "core/base/BError.h"
#include "tasks/threads/TMMonitor.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using tasktest::FunctionTask;
using tasktest::Gate;
using tasktest::Latch;

namespace {

// Records names in the order the tasks ran.
class Journal
{
public:
    void add(const QString& name)
    {
        QMutexLocker locker(&m_mutex);
        m_names.append(name);
    }
    QStringList names()
    {
        QMutexLocker locker(&m_mutex);
        return m_names;
    }

private:
    QMutex m_mutex;
    QStringList m_names;
};

std::unique_ptr<FunctionTask> recordingTask(TMResource* resource, Journal& journal, const QString& name,
                                            Latch& finished, int floor = 0)
{
    auto task = std::make_unique<FunctionTask>(
        resource,
        [&journal, name](FunctionTask& t) {
            journal.add(name);
            return t.done();
        },
        floor);
    task->onDequeued = [&finished] { finished.countDown(); };
    return task;
}

class RecordingMonitor : public TMMonitor
{
public:
    void taskComplete(TmTask*, int error) override { completions.append(error); }
    void taskHeapExhausted(TmTask*) override { ++heapExhausted; }

    QList<int> completions;
    int heapExhausted = 0;
};

// Swaps the scheduler's monitor for the duration of a test.
class MonitorScope
{
public:
    explicit MonitorScope(TMMonitor* monitor) : m_previous(TMMangler::instance()->monitor())
    {
        TMMangler::instance()->setMonitor(monitor);
    }
    ~MonitorScope() { TMMangler::instance()->setMonitor(m_previous); }

private:
    TMMonitor* m_previous;
};

} // namespace

TEST(SchedulerTest, RunsHighestPriorityFirstAndQueueingOrderAmongEquals)
{
    TMResource& resource = *tasktest::newResource(1);
    TMRequestor requestor; // base priority 0: offsets are the priorities
    requestor.setBasePriority(0);
    Journal journal;
    Gate started, release;
    Latch finished(8);

    // Occupy the only run slot while the others are queued.
    FunctionTask blocker(&resource, [&](FunctionTask& t) {
        started.open();
        release.wait();
        return t.done();
    });
    blocker.onDequeued = [&] { finished.countDown(); };
    TMMangler::instance()->run(&blocker);
    ASSERT_TRUE(started.wait());

    bool ranOnce = false;
    FunctionTask again(&resource, [&](FunctionTask& t) {
        journal.add(ranOnce ? "again-2" : "again-1");
        if (!ranOnce) {
            ranOnce = true;
            return TMReturnStatus(TMReturnStatus::Again);
        }
        return t.done();
    });
    again.onDequeued = [&] { finished.countDown(); };
    auto a = recordingTask(&resource, journal, "a", finished);
    auto b = recordingTask(&resource, journal, "b", finished);
    auto urgent = recordingTask(&resource, journal, "urgent", finished);
    auto negative = recordingTask(&resource, journal, "negative", finished, -1);
    auto e = recordingTask(&resource, journal, "e", finished);
    auto moved = recordingTask(&resource, journal, "moved", finished);

    requestor.addTask(urgent.get(), 5);
    requestor.addTask(moved.get(), 7);
    for (TmTask* t : std::initializer_list<TmTask*>{&again, a.get(), b.get(), urgent.get(), negative.get(),
                                                    e.get(), moved.get()})
        TMMangler::instance()->run(t);
    // Re-prioritised to an equal value, it goes behind the tasks filed there.
    requestor.setPriority(moved.get(), 0);

    release.open();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(journal.names(),
              (QStringList{"urgent", "again-1", "a", "b", "e", "moved", "again-2", "negative"}));
}

TEST(SchedulerTest, WaitingTaskResumesWithTheErrorItsListCompletedWith)
{
    TMResource& resource = *tasktest::newResource(2);
    Latch finished(3);
    std::atomic<TMWaitList*> consumerReleasedBy{nullptr};
    std::atomic<int> consumerSaw{-1}, watcherSaw{-1}, freshStarts{0};

    FunctionTask producer(&resource, [](FunctionTask& t) { return t.done(42); });
    FunctionTask consumer(&resource, [&](FunctionTask& t) {
        if (!t.blockedOn()) {
            freshStarts.fetch_add(1);
            TMWaitList* list = producer.list();
            list->lock();
            TMMangler::instance()->run(&producer);
            return TMReturnStatus(TMReturnStatus::Wait, list);
        }
        consumerReleasedBy = t.blockedOn();
        consumerSaw = t.lastWaitError();
        // A failure caused by what it waited for is passed on.
        return t.done(t.lastWaitError());
    });
    // Waits on the consumer's list, which is incomplete from its queueing on.
    FunctionTask watcher(&resource, [&](FunctionTask& t) {
        if (t.blockedOn()) {
            watcherSaw = t.lastWaitError();
            return t.done();
        }
        consumer.list()->lock();
        return TMReturnStatus(TMReturnStatus::Wait, consumer.list());
    });
    for (FunctionTask* t : {&producer, &consumer, &watcher})
        t->onDequeued = [&] { finished.countDown(); };

    TMMangler::instance()->run(&consumer);
    TMMangler::instance()->run(&watcher);
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(consumerReleasedBy.load(), producer.list());
    EXPECT_EQ(consumerSaw.load(), 42);
    EXPECT_EQ(watcherSaw.load(), 42);
    EXPECT_FALSE(consumer.isQueued());

    // Queueing afresh resets what the last wait left behind: the next run
    // starts from the beginning.
    Latch again(2);
    consumer.onDequeued = [&] { again.countDown(); };
    producer.onDequeued = [&] { again.countDown(); };
    TMMangler::instance()->run(&consumer);
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(freshStarts.load(), 2);
}

TEST(SchedulerTest, BlockedWorkerLendsItsSlotAndItsPriority)
{
    // One run slot: the blocked task's slot is the only way its dependency
    // can run, and it must take the slot back without exceeding one runner.
    TMResource& resource = *tasktest::newResource(1);
    TMRequestor requestor;
    requestor.setBasePriority(0);
    Journal journal;
    std::atomic<int> running{0}, maxRunning{0};
    const int extras = 20;
    Latch finished(extras + 2);
    Gate extrasQueued;
    std::atomic<bool> blockReturned{false};
    std::atomic<bool> dependencyCompleteAfterBlock{false};

    auto enter = [&] {
        const int now = running.fetch_add(1) + 1;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
    };

    FunctionTask dependency(&resource, [&](FunctionTask& t) {
        enter();
        journal.add("dependency");
        running.fetch_sub(1);
        return t.done();
    });
    FunctionTask waiter(&resource, [&](FunctionTask& t) {
        enter();
        extrasQueued.wait();
        TMWaitList* list = dependency.list();
        list->lock();
        TMMangler::instance()->run(&dependency);
        running.fetch_sub(1);
        blockReturned = TMMangler::instance()->block(list);
        enter();
        dependencyCompleteAfterBlock = list->isComplete();
        list->unlock();
        journal.add("waiter");
        running.fetch_sub(1);
        return t.done();
    });
    std::vector<std::unique_ptr<FunctionTask>> others;
    for (int i = 0; i < extras; ++i) {
        others.push_back(std::make_unique<FunctionTask>(&resource, [&](FunctionTask& t) {
            enter();
            journal.add("extra");
            running.fetch_sub(1);
            return t.done();
        }));
        requestor.addTask(others.back().get(), 50);
    }
    for (auto& t : others)
        t->onDequeued = [&] { finished.countDown(); };
    dependency.onDequeued = [&] { finished.countDown(); };
    waiter.onDequeued = [&] { finished.countDown(); };

    requestor.addTask(&waiter, 100);
    TMMangler::instance()->run(&waiter);
    for (auto& t : others)
        TMMangler::instance()->run(t.get());
    extrasQueued.open();

    ASSERT_TRUE(finished.wait());
    EXPECT_TRUE(blockReturned.load());
    EXPECT_TRUE(dependencyCompleteAfterBlock.load());
    EXPECT_EQ(maxRunning.load(), 1);
    // The waiter's priority (100) reached the dependency ahead of the extras (50).
    ASSERT_FALSE(journal.names().isEmpty());
    EXPECT_EQ(journal.names().first(), "dependency");
    EXPECT_EQ(journal.names().size(), extras + 2);
}

TEST(SchedulerTest, BlockingIsRefusedWhereNoBlockPermitExists)
{
    // Like the gui resource: served by processTasks, no block permits.
    static struct NullDispatcher : TMResourceDispatcher
    {
        void aboutToDispatch(TMResource*) override {}
    } dispatcher;
    TMResource& resource = *tasktest::newResource(1, 0, &dispatcher);
    FunctionTask other(nullptr, [](FunctionTask& t) { return t.done(); });
    other.list()->lock();
    other.list()->setComplete(false);
    other.list()->unlock();

    bool blocked = true;
    bool wasGui = true;
    FunctionTask task(&resource, [&](FunctionTask& t) {
        wasGui = TMMangler::instance()->isGui();
        other.list()->lock();
        blocked = TMMangler::instance()->block(other.list());
        other.list()->unlock();
        return t.done();
    });
    TMMangler::instance()->run(&task);
    EXPECT_TRUE(TMMangler::instance()->isGui());
    TMMangler::instance()->processTasks(&resource, 1000);
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(wasGui);
    EXPECT_TRUE(TMMangler::instance()->isGui());
    EXPECT_FALSE(task.isQueued());
}

TEST(SchedulerTest, RunThatThrowsCompletesItsListsWithAnError)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        int expected;
        int heapExhausted;
    };
    const Case cases[] = {
        {"heap exhausted", [] { throw std::bad_alloc(); }, TMWaitList::kHeapExhausted, 1},
        {"BError", [] { THROW_BERROR("broken", BError::eReadError); }, BError::eReadError, 0},
        {"anything else", [] { throw 7; }, 1, 0},
    };
    for (const Case& c : cases) {
        TMResource& resource = *tasktest::newResource(1);
        RecordingMonitor monitor;
        MonitorScope scope(&monitor);
        Latch finished(2);
        std::atomic<int> waiterSaw{-1};

        FunctionTask failing(&resource, [&](FunctionTask&) -> TMReturnStatus {
            c.fail();
            return TMReturnStatus();
        });
        FunctionTask waiter(&resource, [&](FunctionTask& t) {
            if (t.blockedOn()) {
                waiterSaw = t.lastWaitError();
                return t.done();
            }
            failing.list()->lock();
            TMMangler::instance()->run(&failing);
            return TMReturnStatus(TMReturnStatus::Wait, failing.list());
        });
        failing.onDequeued = [&] { finished.countDown(); };
        waiter.onDequeued = [&] { finished.countDown(); };
        TMMangler::instance()->run(&waiter);
        ASSERT_TRUE(finished.wait()) << c.name;
        EXPECT_EQ(waiterSaw.load(), c.expected) << c.name;
        EXPECT_EQ(failing.list()->error(), c.expected) << c.name;
        EXPECT_EQ(monitor.completions, (QList<int>{c.expected, 0})) << c.name;
        EXPECT_EQ(monitor.heapExhausted, c.heapExhausted) << c.name;
    }
}

TEST(SchedulerTest, AWorkerHeldForGoodLeavesItsSlotToTheNextTask)
{
    // One slot: held with the worker, nothing else of the resource would run.
    TMResource& resource = *tasktest::newResource(1);
    Gate holding;
    // Never destroyed: the held worker keeps its task for good.
    auto* held = new FunctionTask(&resource, [&holding](FunctionTask&) -> TMReturnStatus {
        holding.open();
        TMMangler::instance()->holdForever();
    });
    Latch finished(1);
    std::atomic<bool> ran{false};
    FunctionTask next(&resource, [&ran](FunctionTask& t) {
        ran = true;
        return t.done();
    });
    next.onDequeued = [&finished] { finished.countDown(); };
    TMMangler::instance()->run(held);
    ASSERT_TRUE(holding.wait());
    TMMangler::instance()->run(&next);
    ASSERT_TRUE(finished.wait()) << "the task behind the held worker never ran";
    EXPECT_TRUE(ran.load());
    // Once the worker that ran it parks, the slot is free again.
    EXPECT_TRUE(tasktest::waitUntil([&resource] { return resource.runSlots().available() == 1; }));
}

TEST(SchedulerTest, EveryTaskRunsExactlyOnceUnderContention)
{
    TMResource& resource = *tasktest::newResource(4);
    TMRequestor requestor;
    const int perThread = 500, submitters = 4;
    std::vector<std::unique_ptr<FunctionTask>> tasks;
    std::vector<std::atomic<int>> runs(perThread * submitters);
    Latch finished(perThread * submitters);
    for (int i = 0; i < perThread * submitters; ++i) {
        tasks.push_back(std::make_unique<FunctionTask>(&resource, [&runs, i](FunctionTask& t) {
            runs[i].fetch_add(1);
            return t.done();
        }));
        tasks.back()->onDequeued = [&] { finished.countDown(); };
    }
    std::vector<std::thread> threads;
    for (int s = 0; s < submitters; ++s) {
        threads.emplace_back([&, s] {
            for (int i = s * perThread; i < (s + 1) * perThread; ++i) {
                requestor.addTask(tasks[i].get(), i % 7);
                TMMangler::instance()->run(tasks[i].get());
                // Re-prioritise some while they may be queued or running.
                if (i % 3 == 0)
                    requestor.setPriority(tasks[i].get(), -(i % 5));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(finished.wait(60000));
    for (int i = 0; i < perThread * submitters; ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(resource.queuedCount(), 0);
}

namespace {
// `count` tasks, each of which starts a follower of its own from its worker
// (inside a deferred scope with `deferFollower`). runs[i] counts the runs
// of task i, runs[count + i] those of its follower; `finished` opens once
// every task and follower has left the queue.
struct FollowedTasks
{
    FollowedTasks(TMResource& resource, int count, bool deferFollower)
        : runs(size_t(2 * count)), finished(2 * count)
    {
        for (int i = 0; i < count; ++i) {
            followers.push_back(std::make_unique<FunctionTask>(&resource, [this, i, count](FunctionTask& t) {
                runs[size_t(count + i)].fetch_add(1);
                return t.done();
            }));
            followers.back()->onDequeued = [this] { finished.countDown(); };
            tasks.push_back(std::make_unique<FunctionTask>(&resource, [this, i, deferFollower](FunctionTask& t) {
                runs[size_t(i)].fetch_add(1);
                std::optional<TMMangler::DeferredWakeUps> deferred;
                if (deferFollower)
                    deferred.emplace();
                TMMangler::instance()->run(followers[size_t(i)].get());
                return t.done();
            }));
            tasks.back()->onDequeued = [this] { finished.countDown(); };
        }
    }
    std::vector<std::atomic<int>> runs;
    Latch finished;
    std::vector<std::unique_ptr<FunctionTask>> tasks, followers;
};
} // namespace

// Submitters and tasks queue work inside randomly nested scopes of
// deferred wake-ups, as the thumbnail task does, and submitters sometimes
// wait inside a scope for what they just queued: every task must run once
// and every wait end, whatever the nesting and the timing.
TEST(SchedulerTest, WorkQueuedInDeferredScopesAllRunsOnceSeeded)
{
    TMResource& resource = *tasktest::newResource(3);
    const int perThread = 300, submitters = 3;
    const int total = perThread * submitters;
    // Each task starts its follower inside a scope of its own, as a
    // finishing thumbnail job starts the next.
    FollowedTasks followed(resource, total, true);
    std::vector<std::unique_ptr<FunctionTask>>& tasks = followed.tasks;
    std::vector<std::atomic<int>>& runs = followed.runs;
    Latch& finished = followed.finished;
    std::atomic<int> waits{0};
    Latch submitted(submitters);
    std::vector<std::thread> threads;
    for (int s = 0; s < submitters; ++s) {
        threads.emplace_back([&, s] {
            std::mt19937 random(unsigned(1234 + s));
            int i = s * perThread;
            const int end = (s + 1) * perThread;
            while (i < end) {
                const int depth = 1 + int(random() % 3);
                std::vector<std::unique_ptr<TMMangler::DeferredWakeUps>> scopes;
                for (int d = 0; d < depth; ++d)
                    scopes.push_back(std::make_unique<TMMangler::DeferredWakeUps>());
                // Now and then the workers run dry and park first: only the
                // scope's end can wake them for what comes now.
                if (random() % 8 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                for (int n = 1 + int(random() % 4); n > 0 && i < end; --n, ++i) {
                    FunctionTask& task = *tasks[size_t(i)];
                    if (random() % 5 == 0) {
                        TMWaitList* list = task.list();
                        list->lock();
                        TMMangler::instance()->run(&task);
                        while (!list->isComplete())
                            TMMangler::instance()->block(list);
                        list->unlock();
                        waits.fetch_add(1);
                    } else {
                        TMMangler::instance()->run(&task);
                    }
                    // Close some scopes early, never the last one here.
                    if (scopes.size() > 1 && random() % 3 == 0)
                        scopes.pop_back();
                }
            }
            submitted.countDown();
        });
    }
    // A submitter stuck in its wait cannot be joined: report and end here.
    if (!submitted.wait(60000)) {
        ADD_FAILURE() << "a wait inside a deferred scope never ended";
        std::abort();
    }
    for (std::thread& t : threads)
        t.join();
    if (!finished.wait(60000)) {
        ADD_FAILURE() << "work queued in deferred scopes was left unwoken";
        std::abort();
    }
    for (int i = 0; i < 2 * total; ++i)
        ASSERT_EQ(runs[size_t(i)].load(), 1) << i;
    EXPECT_GT(waits.load(), 0);
    EXPECT_EQ(resource.queuedCount(), 0);
}

namespace {
// Tasks that each wait until all of them have begun (3 s at most), so the
// group can only finish when a worker runs every one of them at once.
class TogetherGroup
{
public:
    TogetherGroup(TMResource& resource, int size) : m_size(size), m_finished(size)
    {
        for (int i = 0; i < size; ++i) {
            m_tasks.push_back(std::make_unique<FunctionTask>(&resource, [this](FunctionTask& t) {
                m_arrived.fetch_add(1);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                while (m_arrived.load() < m_size && !m_gaveUp.load()) {
                    if (std::chrono::steady_clock::now() > until)
                        m_gaveUp.store(true);
                    std::this_thread::yield();
                }
                return t.done();
            }));
            m_tasks.back()->onDequeued = [this] { m_finished.countDown(); };
        }
    }
    // Queues the tasks back to back.
    void queue()
    {
        for (auto& task : m_tasks)
            TMMangler::instance()->run(task.get());
    }
    bool finished(int timeoutMs = 20000) { return m_finished.wait(timeoutMs); }
    bool ranTogether() const { return !m_gaveUp.load(); }

private:
    const int m_size;
    std::atomic<int> m_arrived{0};
    std::atomic<bool> m_gaveUp{false};
    Latch m_finished;
    std::vector<std::unique_ptr<FunctionTask>> m_tasks;
};
} // namespace

// Groups of tasks that can only finish together, queued right after the
// last group ended (its workers are spinning then) from the test thread or
// from a task of that group, after random short pauses: a worker that
// spins takes one task without a wake-up, and every other task of a group
// must still find a worker of its own, or the group waits for ever.
TEST(SchedulerTest, TasksQueuedWhileAWorkerSpinsAllRunTogetherSeeded)
{
    constexpr int kSlots = 4;
    TMResource& resource = *tasktest::newResource(kSlots);
    std::mt19937 random(20261220);
    int stuck = 0;
    for (int round = 0; round < 300 && stuck == 0; ++round) {
        const int size = std::uniform_int_distribution<int>(2, kSlots)(random);
        const bool fromTask = random() % 2 == 0;
        const int pauseUs = std::uniform_int_distribution<int>(0, 40)(random);
        TogetherGroup group(resource, size);
        auto queueAfterPause = [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
            group.queue();
        };
        if (fromTask) {
            // A task queues the group from its worker.
            auto starter = std::make_unique<FunctionTask>(&resource, [&](FunctionTask& t) {
                queueAfterPause();
                return t.done();
            });
            Latch started(1);
            starter->onDequeued = [&] { started.countDown(); };
            TMMangler::instance()->run(starter.get());
            ASSERT_TRUE(started.wait());
        } else {
            queueAfterPause();
        }
        ASSERT_TRUE(group.finished()) << "round " << round;
        stuck += !group.ranTogether();
        EXPECT_TRUE(group.ranTogether()) << "round " << round << ": a group of " << size
                                         << " tasks did not all run at once";
    }
    EXPECT_EQ(resource.queuedCount(), 0);
}

// Tiny tasks queued back to back go to one worker while another watches
// it; a group queued right behind them, or once they ended (the first
// worker still looking for more), must still find a worker for each of its
// tasks, or the group waits for ever.
TEST(SchedulerTest, GroupsQueuedBehindTinyTasksAllRunTogetherSeeded)
{
    constexpr int kSlots = 3;
    TMResource& resource = *tasktest::newResource(kSlots);
    std::vector<std::unique_ptr<FunctionTask>> tiny;
    for (int i = 0; i < 3000; ++i)
        tiny.push_back(std::make_unique<FunctionTask>(&resource, [](FunctionTask& t) { return t.done(); }));
    std::mt19937 random(20270101);
    for (int round = 0; round < 100; ++round) {
        const int count = std::uniform_int_distribution<int>(0, int(tiny.size()))(random);
        const int size = std::uniform_int_distribution<int>(2, kSlots)(random);
        const bool afterThem = random() % 2 == 0;
        Latch ran(count);
        for (int i = 0; i < count; ++i) {
            tiny[size_t(i)]->onDequeued = [&ran] { ran.countDown(); };
            TMMangler::instance()->run(tiny[size_t(i)].get());
        }
        if (afterThem) {
            ASSERT_TRUE(ran.wait());
        }
        TogetherGroup group(resource, size);
        group.queue();
        ASSERT_TRUE(group.finished()) << "round " << round;
        EXPECT_TRUE(group.ranTogether()) << "round " << round << ": a group of " << size << " behind " << count
                                         << " tiny tasks did not all run at once";
        ASSERT_TRUE(ran.wait());
    }
    EXPECT_EQ(resource.queuedCount(), 0);
}

// Threads outside the workers block on a few lists while another thread
// keeps waking them: every block must end with a completion it did not see
// before, and none may be left asleep on a condition nobody will notify.
TEST(SchedulerTest, ThreadsBlockedOnListsAreAllWokenWhileWakesKeepComing)
{
    const int lists = 4, blockers = 6, rounds = 400;
    std::vector<std::unique_ptr<TMWaitList>> waitLists;
    for (int i = 0; i < lists; ++i)
        waitLists.push_back(std::make_unique<TMWaitList>(nullptr));
    std::atomic<int> returned{0}, stale{0};
    Latch finished(blockers);
    std::vector<std::thread> threads;
    for (int b = 0; b < blockers; ++b)
        threads.emplace_back([&, b] {
            std::mt19937 random(unsigned(20261218 + b));
            for (int r = 0; r < rounds; ++r) {
                TMWaitList* list = waitLists[random() % lists].get();
                list->lock();
                const quint64 before = list->wakeCount();
                if (!TMMangler::instance()->block(list) || list->wakeCount() == before)
                    stale.fetch_add(1);
                list->unlock();
                returned.fetch_add(1);
            }
            finished.countDown();
        });
    std::atomic<bool> stop{false};
    std::thread waker([&] {
        std::mt19937 random(7);
        while (!stop.load()) {
            TMWaitList* list = waitLists[random() % lists].get();
            list->lock();
            TMMangler::instance()->wake(list);
            if (random() % 4 == 0)
                std::this_thread::yield();
        }
    });
    const bool allReturned = finished.wait(60000);
    if (!allReturned) {
        // Threads stuck in block cannot be joined; report and end here.
        ADD_FAILURE() << "only " << returned.load() << " of " << blockers * rounds << " blocks ended";
        std::abort();
    }
    stop.store(true);
    waker.join();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(returned.load(), blockers * rounds);
}

TEST(SchedulerTest, DeferredWakeUpsWakeWorkersWhenTheOutermostScopeEnds)
{
    // A resource no worker has served yet: nothing spins on it, so only a
    // wake-up can start its task.
    TMResource& resource = *tasktest::newResource(2);
    std::atomic<bool> ran{false};
    Latch finished(1);
    FunctionTask task(&resource, [&](FunctionTask& t) {
        ran.store(true);
        return t.done();
    });
    task.onDequeued = [&] { finished.countDown(); };
    {
        TMMangler::DeferredWakeUps outer;
        {
            TMMangler::DeferredWakeUps inner;
            TMMangler::instance()->run(&task);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(ran.load()) << "a worker was woken inside the outer scope";
    }
    ASSERT_TRUE(finished.wait());
    EXPECT_TRUE(ran.load());
}

namespace {
// Chains of steps, link by link on the resources given in turn: each link queues the next and waits for
// it, either by returning to wait on its list with the wake-up held for the
// run's end (as an asset's step does) or by blocking in its run; a link
// ends once the next one has. `finished` opens when every link has left the
// queue for good.
class StepChains
{
public:
    enum class How { Return, Block };
    // Each run of a link takes `runUs` on the clock: longer than the few
    // microseconds under which the scheduler leaves tasks to a worker that
    // is looking for work anyway.
    StepChains(const std::vector<TMResource*>& resources, const std::vector<std::vector<How>>& chains, int runUs = 0)
        : m_finished(total(chains))
    {
        for (const std::vector<How>& ways : chains) {
            std::deque<Link>& links = m_links.emplace_back();
            for (size_t l = 0; l < ways.size(); ++l) {
                Link& link = links.emplace_back();
                link.task = std::make_unique<FunctionTask>(resources[l % resources.size()], [this, &links, how = ways[l], l, runUs](FunctionTask& t) {
                    m_runs.fetch_add(1);
                    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(runUs);
                    while (std::chrono::steady_clock::now() < until) {
                    }
                    return step(t, l + 1 < links.size() ? &links[l + 1] : nullptr, how);
                });
                link.task->onDequeued = [this] { m_finished.countDown(); };
            }
        }
    }
    void start()
    {
        for (auto& links : m_links)
            TMMangler::instance()->run(links.front().task.get());
    }
    bool finished(int timeoutMs = 30000) { return m_finished.wait(timeoutMs); }
    int runs() const { return m_runs.load(); }

private:
    static int total(const std::vector<std::vector<How>>& chains)
    {
        int n = 0;
        for (const auto& ways : chains)
            n += int(ways.size());
        return n;
    }
    struct Link
    {
        std::unique_ptr<FunctionTask> task;
        std::atomic<bool> queued{false};
    };
    static TMReturnStatus step(FunctionTask& t, Link* next, How how)
    {
        if (!next)
            return t.done();
        TMWaitList* list = next->task->list();
        TMMangler::DeferredWakeUps deferred;
        list->lock();
        // Queued once: the run after the wait finds the next link done.
        if (!next->queued.exchange(true))
            TMMangler::instance()->run(next->task.get());
        if (list->isComplete()) {
            list->unlock();
            return t.done();
        }
        if (how == How::Block) {
            bool blocked = true;
            while (blocked && !list->isComplete())
                blocked = TMMangler::instance()->block(list);
            if (blocked) {
                list->unlock();
                return t.done();
            }
        }
        deferred.untilRunEnds();
        return TMReturnStatus(TMReturnStatus::Wait, list);
    }

    Latch m_finished;
    std::atomic<int> m_runs{0};
    std::deque<std::deque<Link>> m_links;
};
} // namespace

// A link that queues the next and returns to wait for it goes on with it
// itself at the run's end, and the link woken when that one ends is its
// own too: a worker woken for either would only find it taken.
TEST(SchedulerTest, AChainOfStepsRunsOnWithoutWakingAWorkerPerStep)
{
    constexpr int kLinks = 60;
    TMResource& cpu = *tasktest::newResource(3);
    TMResource& disk = *tasktest::newResource(2);
    // On one resource, and from one resource to another and back, where
    // the worker goes over to the other one's slot.
    for (const std::vector<TMResource*>& resources : {std::vector<TMResource*>{&cpu}, {&cpu, &disk}}) {
        StepChains chain(resources, {std::vector<StepChains::How>(kLinks, StepChains::How::Return)}, 20);
        const quint64 before = TMMangler::instance()->workersWoken();
        chain.start();
        ASSERT_TRUE(chain.finished());
        // Each link runs twice: to queue the next, and when that one ended.
        EXPECT_EQ(chain.runs(), 2 * kLinks - 1);
        // The first link's own wake-up, and a little room for a worker that
        // stops looking after another one midway.
        EXPECT_LE(TMMangler::instance()->workersWoken() - before, quint64(3)) << resources.size() << " resources";
        EXPECT_EQ(cpu.queuedCount() + disk.queuedCount(), 0);
    }
}

// Chains of random lengths side by side on two slots, whose links wait
// either way: a worker that blocks inside its scope of deferred wake-ups
// must still lend its slot to the link it waits for, and one that takes a
// slot back from a worker that was to go on with the next link must not
// leave that link queued without a worker.
TEST(SchedulerTest, ChainsOfStepsWaitingEitherWayAllEndSeeded)
{
    TMResource& resource = *tasktest::newResource(2);
    TMResource& other = *tasktest::newResource(1);
    std::mt19937 random(20270102);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<StepChains::How>> ways(size_t(std::uniform_int_distribution<int>(1, 8)(random)));
        for (auto& chain : ways) {
            chain.resize(size_t(std::uniform_int_distribution<int>(1, 12)(random)));
            for (auto& how : chain)
                how = random() % 3 == 0 ? StepChains::How::Block : StepChains::How::Return;
        }
        StepChains chains(round % 2 == 0 ? std::vector<TMResource*>{&resource} : std::vector<TMResource*>{&resource, &other},
                          ways, int(random() % 2) * 10);
        std::thread starter([&] { chains.start(); });
        starter.join();
        if (!chains.finished()) {
            ADD_FAILURE() << "round " << round << ": a link was left queued";
            std::abort();
        }
    }
    EXPECT_EQ(resource.queuedCount(), 0);
    EXPECT_EQ(other.queuedCount(), 0);
}

// Work queued while the GUI thread draws a frame wakes its worker when the
// frame ends; a frame that never ends holds it only kFrameHoldNs; and a
// thread that blocks in the frame on what it queued is not left waiting.
TEST(SchedulerTest, AFramesWorkWakesItsWorkerAtTheFramesEndOrOnceTheFrameLastsTooLong)
{
    TMMangler* mangler = TMMangler::instance();
    struct Run
    {
        // A resource no worker has served yet: only a wake-up starts its task.
        TMResource& resource = *tasktest::newResource(2);
        std::atomic<bool> ran{false};
        Latch finished{1};
        FunctionTask task{&resource, [this](FunctionTask& t) {
                              ran.store(true);
                              return t.done();
                          }};
        Run() { task.onDequeued = [this] { finished.countDown(); }; }
    };
    // Never destroyed, as the resources are not: the worker that ran a
    // task may still be on its way out of it when the test's wait ends.
    const auto keep = []() -> Run& { return *new Run; };
    {
        Run& run = keep();
        QElapsedTimer clock;
        clock.start();
        mangler->beginFrame();
        mangler->run(&run.task);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool ranEarly = run.ran.load();
        // Past half the bound, the frame may have let go of it already.
        if (clock.nsecsElapsed() < TMMangler::kFrameHoldNs / 2) {
            EXPECT_FALSE(ranEarly) << "a worker was woken in the frame";
        }
        mangler->endFrame();
        ASSERT_TRUE(run.finished.wait());
    }
    {
        Run& run = keep();
        mangler->beginFrame();
        mangler->run(&run.task);
        // No end comes, as in a GUI thread that runs no events.
        EXPECT_TRUE(run.finished.wait()) << "the work waited for a frame that did not end";
        mangler->endFrame();
    }
    {
        Run& run = keep();
        mangler->beginFrame();
        Gate returned;
        std::thread waiter([&] {
            TMWaitList* list = run.task.list();
            list->lock();
            mangler->run(&run.task);
            while (!list->isComplete())
                mangler->block(list);
            list->unlock();
            returned.open();
        });
        const bool ended = returned.wait();
        mangler->endFrame();
        if (!ended) {
            ADD_FAILURE() << "the wait for work queued in the frame never ended";
            std::abort();
        }
        waiter.join();
        EXPECT_TRUE(run.ran.load());
        EXPECT_TRUE(run.finished.wait());
    }
}

// Frames open and close at random (some outlast the hold's bound) while
// submitters queue work, some of it inside deferred scopes, some waited for
// in place, and tasks queue followers from the workers: every task must
// run once and every wait end, whatever the frames held back meanwhile.
TEST(SchedulerTest, WorkQueuedWhileFramesComeAndGoAllRunsOnceSeeded)
{
    TMMangler* mangler = TMMangler::instance();
    TMResource& resource = *tasktest::newResource(3);
    const int perThread = 200, submitters = 3;
    const int total = perThread * submitters;
    FollowedTasks followed(resource, total, false);
    std::vector<std::unique_ptr<FunctionTask>>& tasks = followed.tasks;
    std::vector<std::atomic<int>>& runs = followed.runs;
    Latch& finished = followed.finished;
    std::atomic<bool> stop{false};
    std::thread framer([&] {
        std::mt19937 random(99);
        while (!stop.load()) {
            mangler->beginFrame();
            const int openUs = random() % 10 == 0 ? 12000 : int(random() % 3000);
            std::this_thread::sleep_for(std::chrono::microseconds(openUs));
            mangler->endFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
    });
    std::atomic<int> waits{0};
    Latch submitted(submitters);
    std::vector<std::thread> threads;
    for (int s = 0; s < submitters; ++s) {
        threads.emplace_back([&, s] {
            std::mt19937 random(unsigned(4321 + s));
            for (int i = s * perThread; i < (s + 1) * perThread; ++i) {
                FunctionTask& task = *tasks[size_t(i)];
                std::unique_ptr<TMMangler::DeferredWakeUps> scope;
                if (random() % 3 == 0)
                    scope = std::make_unique<TMMangler::DeferredWakeUps>();
                if (random() % 5 == 0) {
                    TMWaitList* list = task.list();
                    list->lock();
                    mangler->run(&task);
                    while (!list->isComplete())
                        mangler->block(list);
                    list->unlock();
                    waits.fetch_add(1);
                } else {
                    mangler->run(&task);
                }
                scope.reset();
                if (random() % 8 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            submitted.countDown();
        });
    }
    const bool allSubmitted = submitted.wait(60000);
    const bool allRan = allSubmitted && finished.wait(60000);
    stop.store(true);
    framer.join();
    // Threads stuck in a wait cannot be joined: report and end here.
    if (!allRan) {
        ADD_FAILURE() << (allSubmitted ? "work queued while frames came and went was left unwoken"
                                       : "a wait for work queued in a frame never ended");
        std::abort();
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 2 * total; ++i)
        ASSERT_EQ(runs[size_t(i)].load(), 1) << i;
    EXPECT_GT(waits.load(), 0);
    EXPECT_EQ(resource.queuedCount(), 0);
}

namespace {
// A task after which its worker looks for no more work.
class LoneTask : public FunctionTask
{
public:
    using FunctionTask::FunctionTask;
    bool comesInRuns() const override { return false; }
};

// Of `rounds` runs of a lone task on a resource of one slot, the number
// after which a task queued at once, with wake-ups held back, still found
// the worker looking for work.
int takenByTheLookingWorker(int rounds)
{
    TMResource& resource = *tasktest::newResource(1);
    int taken = 0;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> over{false};
        Latch first(1);
        LoneTask task(&resource, [](FunctionTask& t) { return t.done(); });
        task.onDequeued = [&] {
            over.store(true);
            first.countDown();
        };
        TMMangler::instance()->run(&task);
        while (!over.load())
            std::this_thread::yield();
        // A few microseconds for the worker to find the queue empty: far
        // less than it would look for work after a task in runs.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::microseconds(15);
        while (std::chrono::steady_clock::now() < settled)
            std::this_thread::yield();
        std::atomic<bool> ran{false};
        Latch second(1);
        FunctionTask probe(&resource, [&](FunctionTask& t) {
            ran.store(true);
            return t.done();
        });
        probe.onDequeued = [&] { second.countDown(); };
        {
            TMMangler::DeferredWakeUps deferred;
            TMMangler::instance()->run(&probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            taken += ran.load() ? 1 : 0;
        }
        EXPECT_TRUE(first.wait());
        EXPECT_TRUE(second.wait());
    }
    return taken;
}
} // namespace

// A worker that ran a task that comes alone parks at once: what is queued
// next waits for a wake-up. (That a worker still looks a moment after a
// task that comes in runs is left untested here: its look is 50 us by the
// clock, which a busy machine's preemption alone can use up.)
TEST(SchedulerTest, AWorkerParksAtOnceAfterATaskThatComesAlone)
{
    constexpr int kRounds = 40;
    const int afterLone = takenByTheLookingWorker(kRounds);
    EXPECT_LE(afterLone, kRounds / 8) << "of " << kRounds << " tasks queued after a lone one, " << afterLone
                                      << " were taken by a worker still looking";
}

TEST(SchedulerTest, AThreadThatBlocksInADeferredScopeFirstWakesWhatItDeferred)
{
    TMResource& resource = *tasktest::newResource(1);
    Latch finished(1);
    FunctionTask task(&resource, [](FunctionTask& t) { return t.done(); });
    task.onDequeued = [&] { finished.countDown(); };
    Gate returned;
    std::atomic<bool> complete{false};
    // Off the workers, as a GUI thread waits; a wait that never ends is
    // reported rather than hung on.
    std::thread waiter([&] {
        TMMangler::DeferredWakeUps deferred;
        TMWaitList* list = task.list();
        list->lock();
        TMMangler::instance()->run(&task);
        while (!list->isComplete())
            TMMangler::instance()->block(list);
        complete.store(true);
        list->unlock();
        returned.open();
    });
    if (!returned.wait()) {
        ADD_FAILURE() << "the wait for a task queued in the scope never ended";
        std::abort();
    }
    waiter.join();
    EXPECT_TRUE(complete.load());
    EXPECT_TRUE(finished.wait());
}

// The GUI thread watches a list for a while before it sleeps on it: a wake
// that comes at once, while it watches, or only once it sleeps must each end
// its wait, with that one wake seen and the list locked again.
TEST(SchedulerTest, TheGuiThreadsWaitEndsWithTheWakeWhenItComesSeeded)
{
    TMWaitList list(nullptr);
    std::mt19937 random(20261230);
    // Microseconds before the wake: none, during the watch, past it.
    const int delays[] = {0, 20, 300, 1500, 4000};
    for (int round = 0; round < 150; ++round) {
        const int delayUs = delays[random() % std::size(delays)];
        list.lock();
        const quint64 before = list.wakeCount();
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            list.lock();
            TMMangler::instance()->wake(&list);
        });
        const bool waited = TMMangler::instance()->block(&list);
        const quint64 after = list.wakeCount();
        // The lock is the caller's again: nobody else can take it.
        bool lockedHere = true;
        if (round % 10 == 0)
            std::thread([&] {
                if (list.tryLock()) {
                    lockedHere = false;
                    list.unlock();
                }
            }).join();
        list.unlock();
        waker.join();
        ASSERT_TRUE(waited) << "round " << round;
        ASSERT_EQ(after, before + 1) << "round " << round << ", wake after " << delayUs << " us";
        ASSERT_TRUE(lockedHere) << "round " << round;
    }
}

namespace {
// Runs `size` tasks that each wait until all of them have begun: true when
// they ran together.
bool runsTogether(TMResource& resource, int size)
{
    TogetherGroup group(resource, size);
    group.queue();
    if (!group.finished()) {
        ADD_FAILURE() << "a group of " << size << " tasks never finished";
        std::abort();
    }
    return group.ranTogether();
}

int slotsInUse(const TMResource& resource)
{
    return resource.maxConcurrent() - resource.runSlots().available();
}
} // namespace

// Workers woken ahead hold run slots while they look for work, take the
// burst that follows, and give every slot back once none comes.
//
// The caller wakes one worker, and that one the others, whenever it gets a
// processor. How long they then look is the machine's business (not at all
// once a spin found its thread off its processor), so the test follows the
// workers' own progress, the count of workers woken ahead, and never the
// clock. A wake ahead that woke nobody was declined: the scheduler judged
// the machine too crowded a moment ago, and is asked again once that
// judgement has lapsed.
TEST(SchedulerTest, WorkersWokenAheadTakeTheBurstAndGiveTheirSlotsBack)
{
    constexpr int kSlots = 4;
    TMResource& resource = *tasktest::newResource(kSlots);
    // Enough workers, all parked again.
    ASSERT_TRUE(runsTogether(resource, kSlots));
    ASSERT_TRUE(tasktest::waitUntil([&] { return slotsInUse(resource) == 0; }, 5000));

    TMMangler* mangler = TMMangler::instance();
    quint64 woken = 0;
    for (int attempt = 0; attempt < 8 && woken == 0; ++attempt) {
        ASSERT_TRUE(tasktest::waitUntil([&] { return slotsInUse(resource) == 0; }, 5000));
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const quint64 before = mangler->workersWokenAhead();
        mangler->wakeAhead(&resource, kSlots);
        woken = mangler->workersWokenAhead() - before;
        if (woken == 0)
            continue;
        EXPECT_TRUE(tasktest::waitUntil([&] { return mangler->workersWokenAhead() - before >= quint64(kSlots); }, 5000))
            << "the first worker woken ahead did not wake the others: " << mangler->workersWokenAhead() - before
            << " woken";
        EXPECT_LE(slotsInUse(resource), kSlots);
        EXPECT_LE(mangler->workersWokenAhead() - before, quint64(kSlots)) << "more woken than asked for";
    }
    if (woken == 0)
        GTEST_SKIP() << "every wake ahead was declined: the machine stayed too crowded to tell";
    EXPECT_TRUE(tasktest::waitUntil([&] { return slotsInUse(resource) == 0; }, 5000))
        << "workers woken for nothing kept " << slotsInUse(resource) << " slots";

    // Asked for more than the resource has, and with some slots busy.
    TMMangler::instance()->wakeAhead(&resource, 2 * kSlots);
    EXPECT_LE(slotsInUse(resource), kSlots);
    EXPECT_TRUE(runsTogether(resource, kSlots));
    EXPECT_TRUE(tasktest::waitUntil([&] { return slotsInUse(resource) == 0; }, 5000));
    EXPECT_EQ(resource.queuedCount(), 0);
}

// Wakes ahead for bursts that come soon, late or never, mixed with bursts
// nobody woke workers for: every burst that fits the slots runs together
// (no wake-up is lost to a worker that was woken ahead), and the slots all
// come back.
TEST(SchedulerTest, BurstsAfterWakesAheadAllRunTogetherSeeded)
{
    constexpr int kSlots = 4;
    TMResource& resource = *tasktest::newResource(kSlots);
    std::mt19937 random(20261231);
    for (int round = 0; round < 150; ++round) {
        const int ahead = std::uniform_int_distribution<int>(0, kSlots + 2)(random);
        const int size = std::uniform_int_distribution<int>(0, kSlots)(random);
        const int pauseUs = std::uniform_int_distribution<int>(0, 600)(random);
        TMMangler::instance()->wakeAhead(&resource, ahead);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        if (size > 0) {
            ASSERT_TRUE(runsTogether(resource, size))
                << "round " << round << ": " << size << " tasks after a wake of " << ahead << " ahead, "
                << pauseUs << " us before";
        }
    }
    EXPECT_TRUE(tasktest::waitUntil([&] { return slotsInUse(resource) == 0; }, 5000))
        << slotsInUse(resource) << " slots still taken";
    EXPECT_EQ(resource.queuedCount(), 0);
}
