// Tasks on the global pool and on a queue thread: outcomes, delegate calls,
// loops, ordering, and tasks that never get to run.
#include "../HDRAppTestSupport.h"

#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/QueueableTask.h"
#include "app/tasks/RunnableTask.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace {

// What the delegate of a run was asked to do, shared with the test.
struct DelegateLog
{
    QMutex mutex;
    QStringList calls;
    void add(QString const& call)
    {
        QMutexLocker locker(&mutex);
        calls << call;
    }
    QStringList all()
    {
        QMutexLocker locker(&mutex);
        return calls;
    }
};

class LoggingDelegate : public ProgressDelegate
{
public:
    explicit LoggingDelegate(std::shared_ptr<DelegateLog> log) : m_log(std::move(log)) {}
    void reportStartedAsync(int v, ProgressRange const&, QString const&) override { m_log->add(QString("started %1").arg(v)); }
    void reportProgressAsync(int v, ProgressRange const&, QString const&) override { m_log->add(QString("progress %1").arg(v)); }
    void reportFinishedAsync(int v, ProgressRange const&, QString const&) override { m_log->add(QString("finished %1").arg(v)); }
    void commitCancelledAsync(int v, ProgressRange const&, QString const&) override { m_log->add(QString("cancelled %1").arg(v)); }
    bool testCancelled() const override { return false; }

private:
    std::shared_ptr<DelegateLog> m_log;
};

// Records every outcome it is told of, in order, as text.
class RecordingNotifiee : public TaskNotifiee
{
public:
    std::shared_ptr<DelegateLog> log = std::make_shared<DelegateLog>();
    bool giveDelegate = true;
    QStringList outcomes;

    ProgressDelegate* acquireDelegate() const override
    {
        return giveDelegate ? new LoggingDelegate(log) : nullptr;
    }
    void onRanToCompletion(QVariant const& result) override { outcomes << "completed " + result.toString(); }
    void onCancelled() override { outcomes << "cancelled"; }
    void onExceptionOccurred(QString const& message) override
    {
        TaskNotifiee::onExceptionOccurred(message);
        outcomes << "exception " + message;
    }
    bool event(QEvent* e) override
    {
        receiveHandedOffEvent(e);
        if (e->type() == TaskCompletedNotifieeEvent::PartCompletedType) {
            outcomes << "part " + static_cast<TaskCompletedNotifieeEvent*>(e)->result().toString();
            return true;
        }
        if (e->type() == TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType) {
            outcomes << "part exception " + static_cast<TaskExceptionOccurredNotifieeEvent*>(e)->message();
            return true;
        }
        return TaskNotifiee::event(e);
    }
    bool done() const { return state() != Created; }
};

enum class Outcome { Value, Cancel, BadAlloc, Failure, StdFailure };

class OutcomeTask : public RunningTask
{
public:
    OutcomeTask(Outcome outcome, std::atomic<int>* ran) : m_outcome(outcome), m_ran(ran) {}
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override
    {
        if (m_ran)
            ++*m_ran;
        switch (m_outcome) {
        case Outcome::Value:
            return 42;
        case Outcome::Cancel:
            throw CancellationException();
        case Outcome::BadAlloc:
            throw std::bad_alloc();
        case Outcome::Failure:
            throw IOException("disk on fire");
        case Outcome::StdFailure:
            throw std::runtime_error("stray");
        }
        return QVariant();
    }

private:
    Outcome m_outcome;
    std::atomic<int>* m_ran;
};

TEST(RunnableTask, EachOutcomeReachesTheDelegateAndTheNotifiee)
{
    struct Case
    {
        Outcome outcome;
        QStringList delegateCalls;
        QString event;
    };
    const Case cases[] = {
        {Outcome::Value, {}, "completed 42"},
        {Outcome::Cancel, {"cancelled 0"}, "cancelled"},
        {Outcome::BadAlloc, {"finished 100"}, "exception out of memory"},
        {Outcome::Failure, {"finished 100"}, "exception disk on fire"},
        {Outcome::StdFailure, {"finished 100"}, "exception stray"},
    };
    for (const Case& c : cases) {
        auto notifiee = QSharedPointer<RecordingNotifiee>::create();
        RunnableTask::asyncRun(new OutcomeTask(c.outcome, nullptr), notifiee.staticCast<TaskNotifiee>());
        ASSERT_TRUE(hdrtest::waitUntil([&] { return notifiee->done(); })) << c.event.toStdString();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(notifiee->outcomes, QStringList{c.event});
        EXPECT_EQ(notifiee->log->all(), c.delegateCalls) << c.event.toStdString();
    }
}

TEST(RunnableTask, NotifieeGoneBeforeTheStartMeansNoRunAndNoEvent)
{
    hdrtest::PoolBlocker blocker;
    std::atomic<int> ran{0};
    auto notifiee = QSharedPointer<RecordingNotifiee>::create();
    QWeakPointer<RecordingNotifiee> weak = notifiee;
    RunnableTask::asyncRun(new OutcomeTask(Outcome::Value, &ran), notifiee.staticCast<TaskNotifiee>());
    notifiee.reset();
    blocker.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(weak.isNull());
}

// Holds a worker inside its start until the test has let go of it, so the
// worker's reference is the last, and tells in which thread it ended. It
// owns a running timer, as the scenes of the render notifiees do: destroyed
// in another thread, that timer could not be stopped.
class LetGoNotifiee : public TaskNotifiee
{
public:
    LetGoNotifiee(QSemaphore& entered, QSemaphore& mayGoOn, std::atomic<QThread*>& endedIn)
        : m_entered(entered), m_mayGoOn(mayGoOn), m_endedIn(endedIn)
    {
        (new QTimer(this))->start(100000);
    }
    ~LetGoNotifiee() override { m_endedIn.store(QThread::currentThread()); }
    ProgressDelegate* acquireDelegate() const override
    {
        m_entered.release();
        m_mayGoOn.acquire();
        return nullptr;
    }
    void onRanToCompletion(QVariant const&) override {}

private:
    QSemaphore& m_entered;
    QSemaphore& m_mayGoOn;
    std::atomic<QThread*>& m_endedIn;
};

TEST(RunnableTask, ANotifieeOnlyAWorkerStillHoldsEndsInItsOwnThread)
{
    QSemaphore entered, mayGoOn;
    std::atomic<QThread*> endedIn{nullptr};
    auto notifiee = QSharedPointer<LetGoNotifiee>::create(entered, mayGoOn, endedIn);
    RunnableTask::asyncRun(new OutcomeTask(Outcome::Value, nullptr), notifiee.staticCast<TaskNotifiee>());
    ASSERT_TRUE(entered.tryAcquire(1, 20000));
    notifiee.reset();
    mayGoOn.release();
    ASSERT_TRUE(hdrtest::waitUntil([&] { return endedIn.load() != nullptr; }, 20000));
    EXPECT_EQ(endedIn.load(), QThread::currentThread());
    QThreadPool::globalInstance()->waitForDone();
}

TEST(RunnableTask, RefusesNullArguments)
{
    auto notifiee = QSharedPointer<RecordingNotifiee>::create();
    QSharedPointer<TaskNotifiee> none;
    try {
        RunnableTask::asyncRun(nullptr, notifiee.staticCast<TaskNotifiee>());
        FAIL();
    } catch (InvalidArgumentException const& e) {
        EXPECT_STREQ(e.what(), "null task");
    }
    EXPECT_THROW(RunnableTask::asyncRun(new OutcomeTask(Outcome::Value, nullptr), none), InvalidArgumentException);
    EXPECT_THROW(RunnableTask::asyncFor(new OutcomeTask(Outcome::Value, nullptr), notifiee.staticCast<TaskNotifiee>(), nullptr),
                 InvalidArgumentException);
    EXPECT_THROW(RunnableTask::blockRun(new OutcomeTask(Outcome::Value, nullptr), QSharedPointer<BlockTaskNotifiee>()),
                 InvalidArgumentException);
}

// A task that is its own iterator: `count` iterations, the one at `failAt`
// (1-based) fails with `failure`.
class LoopTask : public RunningTask, public ForIterator
{
public:
    LoopTask(unsigned count, unsigned failAt, Outcome failure) : m_count(count), m_failAt(failAt), m_failure(failure) {}
    bool next() override { return m_index++ < m_count; }
    unsigned int iterationCount() override { return m_count; }
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override
    {
        if (m_index == m_failAt) {
            if (m_failure == Outcome::Cancel)
                throw CancellationException();
            throw HDRException(QString("iteration %1").arg(m_index));
        }
        return m_index;
    }

private:
    unsigned m_count;
    unsigned m_failAt;
    Outcome m_failure;
    unsigned m_index = 0;
};

TEST(RunnableTask, LoopsReportEachIterationAndEndOnce)
{
    struct Case
    {
        unsigned count;
        unsigned failAt;
        Outcome failure;
        QStringList events;
        QStringList delegateCalls;
    };
    const Case cases[] = {
        {0, 0, Outcome::Value, {"completed "}, {}},
        {4, 3, Outcome::Failure, {"part 1", "part 2", "part exception iteration 3", "part 4", "completed "}, {"finished 100"}},
        {4, 2, Outcome::Cancel, {"part 1", "cancelled"}, {"cancelled 0"}},
    };
    for (const Case& c : cases) {
        auto notifiee = QSharedPointer<RecordingNotifiee>::create();
        auto* task = new LoopTask(c.count, c.failAt, c.failure);
        RunnableTask::asyncFor(task, notifiee.staticCast<TaskNotifiee>(), task);
        ASSERT_TRUE(hdrtest::waitUntil([&] { return notifiee->done(); }));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(notifiee->outcomes, c.events);
        EXPECT_EQ(notifiee->log->all(), c.delegateCalls);
        EXPECT_EQ(notifiee->property("SequenceCount").toUInt(), c.count);
    }
}

// Records when it ran; each run takes a little time so overlaps would show.
class OrderedTask : public RunningTask
{
public:
    OrderedTask(int id, QMutex* mutex, std::vector<int>* log, bool* deleted = nullptr)
        : m_id(id), m_mutex(mutex), m_log(log), m_deleted(deleted)
    {
    }
    ~OrderedTask() override
    {
        if (m_deleted)
            *m_deleted = true;
    }
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override
    {
        {
            QMutexLocker locker(m_mutex);
            m_log->push_back(m_id);
        }
        QThread::msleep(5);
        {
            QMutexLocker locker(m_mutex);
            m_log->push_back(-m_id);
        }
        return m_id;
    }

private:
    int m_id;
    QMutex* m_mutex;
    std::vector<int>* m_log;
    bool* m_deleted;
};

class CountingTask : public RunningTask
{
public:
    explicit CountingTask(std::atomic<int>* count) : m_count(count) {}
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override { return ++*m_count; }

private:
    std::atomic<int>* m_count;
};

// Counts the completions it is told of.
class CountingNotifiee : public TaskNotifiee
{
public:
    int completed = 0;
    int cancelled = 0;
    void onRanToCompletion(QVariant const&) override { ++completed; }
    void onCancelled() override { ++cancelled; }
};

TEST(QueueableTask, RunsQueuedTasksOneAfterAnotherInOrder)
{
    QueueableTask queue;
    queue.start();
    QMutex mutex;
    std::vector<int> log;
    auto first = QSharedPointer<RecordingNotifiee>::create();
    auto second = QSharedPointer<RecordingNotifiee>::create();
    queue.asyncQueueTask(new OrderedTask(1, &mutex, &log), first.staticCast<TaskNotifiee>());
    queue.asyncQueueTask(new OrderedTask(2, &mutex, &log), second.staticCast<TaskNotifiee>());
    ASSERT_TRUE(hdrtest::waitUntil([&] { return first->done() && second->done(); }));
    queue.quit();
    queue.wait();
    EXPECT_EQ(log, (std::vector<int>{1, -1, 2, -2}));
    EXPECT_EQ(first->outcomes, QStringList{"completed 1"});
    EXPECT_EQ(second->outcomes, QStringList{"completed 2"});
}

TEST(QueueableTask, ThousandTasksQueuedRightAfterStartAllRun)
{
    std::atomic<int> ran{0};
    auto notifiee = QSharedPointer<CountingNotifiee>::create();
    {
        QueueableTask queue;
        queue.start();
        for (int i = 0; i < 1000; ++i)
            queue.asyncQueueTask(new CountingTask(&ran), notifiee.staticCast<TaskNotifiee>());
        ASSERT_TRUE(hdrtest::waitUntil([&] { return notifiee->completed == 1000; }));
        queue.quit();
        queue.wait();
    }
    EXPECT_EQ(ran.load(), 1000);
    EXPECT_EQ(notifiee->cancelled, 0);
}

TEST(QueueableTask, ATaskThatCannotRunIsDeletedAndCancelled)
{
    QMutex mutex;
    std::vector<int> log;
    bool deleted = false;
    auto notifiee = QSharedPointer<CountingNotifiee>::create();
    QueueableTask queue;  // never started
    queue.asyncQueueTask(new OrderedTask(1, &mutex, &log, &deleted), notifiee.staticCast<TaskNotifiee>());
    EXPECT_TRUE(deleted);
    ASSERT_TRUE(hdrtest::waitUntil([&] { return notifiee->cancelled == 1; }));
    EXPECT_TRUE(log.empty());

    deleted = false;
    queue.syncQueueTask(new OrderedTask(2, &mutex, &log, &deleted), notifiee.staticCast<TaskNotifiee>());
    EXPECT_TRUE(deleted);
    EXPECT_EQ(notifiee->cancelled, 2);
    EXPECT_TRUE(log.empty());
}

TEST(QueueableTask, SyncQueueTaskDeliversItsOutcomeAtOnce)
{
    QueueableTask queue;
    queue.start();
    auto notifiee = QSharedPointer<RecordingNotifiee>::create();
    queue.syncQueueTask(new OutcomeTask(Outcome::Value, nullptr), notifiee.staticCast<TaskNotifiee>());
    EXPECT_EQ(notifiee->outcomes, QStringList{"completed 42"});
    queue.syncQueueTask(new OutcomeTask(Outcome::Failure, nullptr), notifiee.staticCast<TaskNotifiee>());
    EXPECT_EQ(notifiee->outcomes, (QStringList{"completed 42", "exception disk on fire"}));
    EXPECT_TRUE(notifiee->log->all().isEmpty());  // no delegate on the calling thread
    queue.quit();
    queue.wait();
}

} // namespace
