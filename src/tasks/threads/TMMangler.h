// The scheduler: hands tasks to their resources, runs them on a shared pool
// of worker threads (or, for a resource with a dispatcher, on the thread that
// calls processTasks), completes wait lists and lets threads wait on them.
//
// A run reports wait (the task becomes a waiter of the returned list and is
// requeued when that list completes), done (its list is woken) or again (it
// goes back into its run queue). A worker that must wait synchronously for a
// list lends its run slot to another worker and takes one back, or has one
// handed over by a worker that finishes, before it goes on.
//
// Lock order: a wait list's lock, then a resource's dispatch lock, then the
// threads lock; the queue lock is never held while calling out.
#pragma once

#include "tasks/threads/TMReturnStatus.h"

#include <QHash>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TMMonitor;
class TMResource;
class TMThread;
class TMWaitList;
class TmTask;

class TMMangler
{
public:
    static TMMangler* instance();

    void setMonitor(TMMonitor* monitor) { m_monitor.store(monitor); }
    TMMonitor* monitor() const { return m_monitor.load(); }

    // Hands a task to its resource. With queue, the task is first marked
    // queued (a task already queued is left alone). A task without a resource
    // is never filed.
    void run(TmTask* task, bool queue = true);
    void dispatchWorkers(TMResource* resource);
    // Gets up to `count` workers of the resource ready, before a burst of
    // tasks that is about to be queued: parked workers are woken, one by the
    // caller and the others by that one, and look for work a while before
    // they park again. Every wake-up costs the waker some microseconds and
    // takes tens of them to arrive; a thread that then queues the burst
    // finds the workers running and wakes none itself.
    void wakeAhead(TMResource* resource, int count);

    // While one lives on a thread, the workers that tasks queued there would
    // wake are woken only when the outermost one ends. A thread that queues
    // several tasks while it holds a lock others wait for then keeps the
    // lock for the filing alone: waking a worker can leave the waker off its
    // processor for a long while. The tasks are queued at once, so a worker
    // looking for work takes them meanwhile; a thread that blocks first
    // wakes what it deferred.
    class DeferredWakeUps
    {
    public:
        DeferredWakeUps();
        ~DeferredWakeUps();
        DeferredWakeUps(const DeferredWakeUps&) = delete;
        DeferredWakeUps& operator=(const DeferredWakeUps&) = delete;
        // On a worker running a task, what the outermost scope held back
        // waits for the run's end instead, where the worker counts as the
        // one that takes the first of it. For a step that queues what it
        // needs and returns to wait for it: a worker woken for that work
        // would arrive to find it taken by the one that queued it, which
        // looks for work a moment later. Elsewhere it changes nothing.
        void untilRunEnds();

    private:
        bool m_untilRunEnd = false;
    };
    // While one lives on the GUI thread, its waits watch their list at most
    // this long (within the usual limit) before they sleep on it. A caller
    // that knows its wait holds long work (a decode, a render) gives a short
    // one: the watch would only burn a processor the workers could use, and
    // the wake-up it saves is a small part of such a wait.
    class GuiSpinLimit
    {
    public:
        explicit GuiSpinLimit(qint64 ns);
        ~GuiSpinLimit();
        GuiSpinLimit(const GuiSpinLimit&) = delete;
        GuiSpinLimit& operator=(const GuiSpinLimit&) = delete;
        // The limit on this thread now.
        static qint64 current();

    private:
        qint64 m_previous;
    };
    // Runs the task on the calling thread, one outside the tasks that would
    // otherwise wait until a worker had run it: no worker is woken for it,
    // and the caller need not be woken again. The caller holds the lock of
    // the task's own list (`locked`), as it would to queue the task; that
    // lock is let go before the run. The task runs here when it is not queued, or is
    // queued and no worker has taken it yet, and its resource (one with
    // workers) has a run slot free, which the run holds; otherwise nothing
    // happens and false is returned. A run that waits or asks to run again
    // goes on on the workers, as if a worker had made it.
    bool runHere(TmTask* task, TMWaitList* locked);

    // While the GUI thread draws a frame (from beginFrame to the matching
    // endFrame), work queued anywhere wakes no parked worker: woken then,
    // a worker took the GUI thread's processor in the middle of the frame,
    // since the kernel lets a woken thread with a shorter slice than the
    // running one's take its processor. The last frame's end wakes what was
    // held back. A frame longer than kFrameHoldNs holds nothing back any
    // more and lets go of what it held (a thread of its own sees to it
    // when no event ends the frame), and a thread that blocks on a list
    // first wakes everything held, so no work waits long for a frame, nor
    // for one that waits for it. GUI thread.
    void beginFrame();
    void endFrame();
    static constexpr qint64 kFrameHoldNs = 8'000'000;

    // Completes the list and releases everything waiting on it. The caller
    // holds the list's lock; this releases it. A null list is ignored.
    void wake(TMWaitList* list);
    // Blocks the calling thread until the list is woken. The caller holds the
    // list's lock, which is held again on return. Returns false at once when
    // the calling worker's resource has no block permit left (the gui
    // resource has none), and on a thread that runs tasks of a resource
    // without workers.
    bool block(TMWaitList* list);

    // True when the calling thread is not running a task (also on threads
    // outside the scheduler).
    bool isGui() const;
    // True when the calling thread is a worker running a task (not a thread
    // that runs one itself, in processTasks or runHere).
    bool onWorker() const;

    // Runs tasks of the resource on the calling thread until it has nothing
    // queued or at least ms milliseconds have passed (checked after each task).
    void processTasks(TMResource* resource, unsigned int ms);
    void processTasks(TMResource* resource, unsigned int ms, const std::function<qint64()>& clockMs);

    // Gives back n run slots of the resource (TMResource::releaseRunSlots):
    // threads waiting to reintegrate get them first, then (with dispatch)
    // queued work is dispatched.
    void giveBackSlots(TMResource* resource, int n, bool dispatch = true);

    // Lets every worker finish its current task and end, waiting up to
    // timeoutMs in all; queued tasks stay queued and nothing is dispatched
    // any more. Runs by itself when the application object is destroyed, so
    // that no running thread is torn down at exit. True when every worker
    // has ended.
    // Workers held for good (holdForever) are not waited for.
    bool stopWorkers(int timeoutMs = 30000);
    int workerCount() const;

    // The calling thread stops here for good: a worker that could not write
    // must not go on as if it had, while the program shows why and ends. A
    // worker gives its run slot back first, so the resource goes on running
    // its other tasks.
    [[noreturn]] void holdForever();
    // The same for a worker running a task, once that task has ended: the
    // caller throws, the task unwinds (every lock it took is let go, open
    // transaction levels roll back), its waiters learn of the failure, and
    // then the worker is held. A worker parked inside its task would keep
    // its locks for good, and whoever waits for them (the close among them)
    // would wait forever. False on any other thread, which the caller holds
    // itself.
    bool holdAfterTask();
    // Workers running a task just now, held ones left out.
    int busyWorkers() const { return m_busy.load(); }
    // Workers woken ahead since the program started, by a caller of
    // wakeAhead and by the first worker it woke: how far a wake ahead got,
    // whatever the time its workers were given to run.
    quint64 workersWokenAhead() const { return m_wokenAhead.load(); }
    // Parked workers woken, and workers started, for queued work since the
    // program started (those woken ahead left out).
    quint64 workersWoken() const { return m_woken.load(); }

private:
    friend class TMThread;

    struct Condition
    {
        std::condition_variable wait;
        int users = 0;
        bool detached = false;
    };

    TMMangler();

    // Marks the task queued (the caller holds its own list's lock); false
    // when it was queued already.
    bool markQueued(TmTask* task);
    void workerLoop(TMThread* self);
    // Looks for work a little longer before the worker parks; longer, and
    // beside the resource's usual spinner, for a worker woken ahead.
    TmTask* spinForWork(TMResource* resource, bool ahead);
    // The looking worker (see TMResource::m_spinners) counts the tasks it
    // takes and measures how far apart they are; it stops looking when a
    // look ends with nothing, and when it parks, blocks or is held.
    void noteClaimedTake(TMResource* resource);
    void releaseClaim(TMResource* resource);
    // Wake-ups for queued work are left out: the looking worker takes tiny
    // tasks faster than a woken one would start, and a parked worker
    // watches that it goes on taking them.
    static bool wakeUpsDeferred(const TMResource* resource);
    // Called with the threads lock held.
    static void stopWatching(TMThread* self);
    // Wakes up to `count` parked workers ahead for the resource, the last
    // of them told to wake `more` further ones. Called with the resource's
    // dispatch lock and the threads lock held.
    void wakeAheadLocked(TMResource* resource, int count, int more);
    // Called with the list locked, returns with it locked: whether the list
    // was woken past wakeCount while the GUI thread watched it.
    bool spinUntilWoken(TMWaitList* list, quint64 wakeCount);
    // Called with the resource's dispatch lock held, releases it. Hands the
    // worker's slot to handTo (or a thread waiting to reintegrate) or gives
    // it back, then waits for the next assignment. Returns the resource to
    // serve next, or null when the worker is to end.
    TMResource* park(TMThread* self, TMResource* resource, TMThread* handTo);
    // Runs the task; on a worker, returns the resource it goes over to for
    // its next task (holding one of its slots), or null when it stays.
    TMResource* runTask(TMResource* resource, TmTask* task);
    // The number of the resource's queued tasks that the worker finishing
    // a run takes itself (0 or 1), which the dispatch wakes no worker for.
    int runEndTaker(TMResource* resource);
    void finishRun(TMResource* resource, TmTask* task, const TMReturnStatus& status);
    void finishFailedRun(TMResource* resource, TmTask* task, int error);
    void reintegrateWhileStopping(TMThread* self, TMResource* resource);
    // Holds the calling thread for good, giving a run slot of `slotOwner`
    // back first (none when null).
    [[noreturn]] void holdThread(TMResource* slotOwner);

    Condition* acquireCondition(TMWaitList* list);
    void releaseCondition(Condition* condition);
    // A woken list's condition leaves the table while the list is locked;
    // its threads are notified once the lock is let go.
    Condition* detachCondition(TMWaitList* list);
    void notifyDetached(Condition* condition);

    QVector<TMThread*> m_threads;
    QVector<TMThread*> m_parked;
    QVector<QThread*> m_held;
    // Workers whose loop has ended; with m_held, what stopWorkers waits on.
    QVector<TMThread*> m_ended;
    // Notified, under m_threadsLock, when a thread is held or a worker's
    // loop ends.
    std::condition_variable m_heldOrEnded;
    std::atomic<int> m_busy{0};
    std::atomic<quint64> m_wokenAhead{0};
    std::atomic<quint64> m_woken{0};
    mutable std::mutex m_threadsLock;
    std::atomic<bool> m_stopping{false};
    // The frames open (beginFrame), since when, and the resources whose
    // wake-ups they held back; changed under m_frameLock.
    bool holdForFrame(TMResource* resource);
    void releaseFrameHolds();
    // What the frames held, taken, with m_frameLock held; and its dispatch,
    // without.
    QVector<TMResource*> takeFrameHoldsLocked();
    void dispatchAll(const QVector<TMResource*>& resources);
    std::mutex m_frameLock;
    std::atomic<int> m_framesOpen{0};
    std::atomic<qint64> m_frameStartNs{0};
    std::atomic<bool> m_frameHeld{false};
    QVector<TMResource*> m_heldForFrame;
    // Lets go of what a frame held once it has lasted kFrameHoldNs.
    void releaseLateFrames();
    std::condition_variable m_frameHoldStarted;
    std::thread m_frameReleaser;
    std::atomic<TMMonitor*> m_monitor{nullptr};

    QHash<TMWaitList*, Condition*> m_conditions;
    QVector<Condition*> m_spareConditions;
    std::mutex m_conditionLock;
};
