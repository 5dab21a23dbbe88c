// A run queue ordered by task priority plus a number of run slots (how many
// workers may run its tasks at once) and block permits (how many of them may
// be blocked synchronously at once). A resource with a dispatcher has no
// workers: the dispatcher is told whenever work is queued.
#pragma once

#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class TmTask;
class TMResource;
class TMThread;

class TMResourceDispatcher
{
public:
    virtual ~TMResourceDispatcher() = default;
    virtual void aboutToDispatch(TMResource* resource) = 0;
};

// The lock of a run queue. Its critical sections are a few pointer updates,
// and it is taken for every task by the submitter and by every worker, so a
// thread that finds it taken spins for a moment first. Then it sleeps in the
// kernel until the holder lets it go. It never yields in a loop: on a machine
// with more runnable threads than processors a holder may be off its
// processor for milliseconds, and each yield there hands the waiter's turn to
// another program (the GUI thread, filing a paint's tiles, lost 2 to 7 ms a
// yield so), where a sleeper is woken by the release itself.
class TMSpinLock
{
public:
    void lock()
    {
        int expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
            lockContended();
    }
    bool tryLock()
    {
        int expected = kFree;
        return m_state.load(std::memory_order_relaxed) == kFree
               && m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
    }
    void unlock()
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithSleepers)
            wakeOne();
    }

private:
    // Free, held with nobody asleep on it, held with a thread that may be.
    static constexpr int kFree = 0, kHeld = 1, kHeldWithSleepers = 2;

    void lockContended();
    void wakeOne();

    std::atomic<int> m_state{kFree};
};

// A counting semaphore that is only ever tried, never waited on.
class TMPermits
{
public:
    explicit TMPermits(int permits) : m_available(permits) {}
    bool tryAcquire(int n = 1);
    void release(int n = 1) { m_available.fetch_add(n); }
    // Takes one even when none is free; the count stays below zero until it
    // is given back.
    void borrow() { m_available.fetch_sub(1); }
    int available() const { return m_available.load(); }

private:
    std::atomic<int> m_available;
};

class TMResource
{
public:
    TMResource(int maxConcurrent, int maxBlocked, TMResourceDispatcher* dispatcher);
    TMResource(const TMResource&) = delete;
    TMResource& operator=(const TMResource&) = delete;
    virtual ~TMResource();

    int maxConcurrent() const { return m_maxConcurrent; }
    TMResourceDispatcher* dispatcher() const { return m_dispatcher; }

    // Files the task under its current priority, behind the tasks already
    // filed under the same priority. A task is filed at most once.
    void addTask(TmTask* task);
    // Moves a filed task whose priority changed behind the tasks of equal
    // priority; ignores tasks that are not filed here.
    void updateTask(TmTask* task);
    // Takes the task out of the queue when it is filed here, so that the
    // caller runs it; false when it is not (running, waiting or not queued).
    bool takeTask(TmTask* task);
    // Removes and returns the most urgent task: highest priority, and among
    // equals the one filed first. Null when nothing is queued. Work below
    // kForegroundFloor (imports, preview builds, the catalog's queues) runs
    // after the work above it, which is what a person waits for (the
    // browser's cells, the viewer's image), but is not starved by it: when
    // both wait, every (kForegroundRun + 1)-th task taken is the most urgent
    // one below the floor, unless its priority is 0 or below (nobody wants
    // it any more).
    TmTask* getRunnable();
    static constexpr int kForegroundFloor = 145000;
    static constexpr int kForegroundRun = 3;
    // The same, but null at once when the queue is busy.
    TmTask* tryGetRunnable();
    int queuedCount() const { return m_queuedCount.load(); }
    // Workers to wake for what is queued, `taken` of it by a worker that
    // is about to look for it anyway.
    int threadsNeeded(int taken = 0) const;

    // Takes a block permit and gives back the caller's run slot, as
    // releaseRunSlots does but without dispatching: the caller dispatches
    // once it is ready to let another worker start.
    bool tryBlock();
    void unBlock();

    // Threads back from a synchronous block that wait for a run slot; both
    // are called with the dispatch lock held.
    void scheduleReintegrate(TMThread* thread);
    TMThread* tryReintegrate();
    bool reintegrationPending() const { return m_reintegratePending.load(); }

    // Takes n run slots at once, or none.
    bool tryTakeRunSlots(int n = 1) { return m_runSlots.tryAcquire(n); }
    // Gives back n run slots. A thread waiting to reintegrate gets a slot
    // before anybody else, and queued work is dispatched to what is left:
    // every slot that comes free goes through here or through a parking
    // worker, so no thread waits beside a free slot.
    void releaseRunSlots(int n = 1);

    // Hook called after every run.
    virtual void doneRunning(TmTask* task);

    const TMPermits& runSlots() const { return m_runSlots; }

private:
    friend class TMMangler;

    // Tasks of one priority, oldest first, linked through the tasks.
    struct Bucket
    {
        TmTask* first = nullptr;
        TmTask* last = nullptr;
    };
    using Queue = std::map<int, Bucket*, std::greater<int>>;

    void fileLocked(TmTask* task, int priority);
    void unfileLocked(TmTask* task);
    TmTask* takeLocked();
    // The bucket of one priority comes from the queue's own line while that
    // is free, else from the heap; eraseBucket gives it back.
    Bucket* newBucket();
    void eraseBucket(Queue::iterator it);

    TMPermits m_runSlots;
    TMPermits m_blockPermits;
    // The tree changes only when a priority comes or goes; filing and taking
    // read it without writing.
    Queue m_queue;
    // What the submitter and the worker both write for every task shares one
    // cache line: the queue's lock, its count, and the bucket of the one
    // priority most queues hold. Spread over three lines (the bucket in the
    // tree's node), each task moved all three between their cores, and where
    // the two cores share no cache that cost up to a quarter of a
    // microsecond per line.
    alignas(64) mutable TMSpinLock m_queueLock;
    std::atomic<int> m_queuedCount{0};
    // A bucket left empty while it was the only one (see unfileLocked).
    bool m_emptyBucket = false;
    bool m_inlineBucketUsed = false;
    int m_emptyPriority = 0;
    // Tasks taken from above the floor in a row while work below it waited.
    int m_foregroundRun = 0;
    Bucket m_inlineBucket;
    // Tasks filed and taken since the resource began (wrapping).
    quint32 m_filedSeq = 0;
    quint32 m_takenSeq = 0;
    // The tasks filed last, by filing sequence, so that a worker can ask for
    // the cache line of a task a few places behind the one it takes. Where
    // one priority is queued they come out in that order; the queue's links
    // run through the tasks themselves, so without the hint each take would
    // first wait for the next task's line to come from the submitter's core.
    static constexpr int kRecentlyFiled = 64;
    alignas(64) TmTask* m_recentlyFiled[kRecentlyFiled] = {};
    // The worker looking for work a little longer before it parks (at most
    // one), from the moment it starts to look until a look ends with
    // nothing: the tasks it finds meanwhile run on it, and it comes back for
    // the next one as soon as they end.
    alignas(64) std::atomic<int> m_spinners{0};
    // A parked worker that looks at the queue every little while, as long as
    // the looking worker is there (at most one; changed under the threads
    // lock).
    std::atomic<int> m_watchers{0};
    // Set by the looking worker every few tasks it takes: the mean time
    // from one take to the next over the last few, and when it measured it
    // (steady clock, ns); the cycle is unknown (long) until measured.
    alignas(64) std::atomic<qint64> m_claimCycleNs{0};
    std::atomic<qint64> m_claimMarkNs{0};
    QVector<TMThread*> m_reintegrate;
    std::atomic<bool> m_reintegratePending{false};
    std::mutex m_dispatchLock;
    int m_maxConcurrent;
    TMResourceDispatcher* m_dispatcher;
};
