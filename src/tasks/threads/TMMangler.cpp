#include "tasks/threads/TMMangler.h"

#include "core/base/BError.h"
#include "core/base/Processors.h"
#include "tasks/threads/TMMonitor.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMThread.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/ThreadClass.h"
#include "tasks/threads/TmTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QVarLengthArray>

#include <emmintrin.h>
#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <utility>

namespace {

// What the calling thread is running; present on workers and, while it runs
// tasks, on a thread inside processTasks.
struct TaskData
{
    TMResource* resource = nullptr;
    TmTask* task = nullptr;
    TMThread* thread = nullptr;
    // Set by holdAfterTask: the worker is held once its task has ended.
    bool holdAfterTask = false;
    // The worker is its resource's looking worker (TMResource::m_spinners),
    // with the tasks it took since it last measured its cycle, and when.
    bool claim = false;
    int claimTakes = 0;
    qint64 claimMarkNs = 0;
};

thread_local TaskData* t_taskData = nullptr;

// The scopes of deferred wake-ups open on this thread, and the resources
// whose workers they held back.
thread_local int t_deferDepth = 0;
thread_local QVarLengthArray<TMResource*, 4> t_deferred;
// Set while a thread about to block dispatches what it and the frames held
// back: then neither its scopes nor a frame hold anything again.
thread_local bool t_dispatchingBeforeBlock = false;
// Wake-ups a scope held back for the end of the task's run
// (DeferredWakeUps::untilRunEnds).
thread_local bool t_heldForRunEnd = false;
// The resource of the run a worker has just finished, from the end of the
// run until the worker looks for its next task, which it does at once:
// the first task queued meanwhile (a waiter the run woke, what it waits
// for) is the worker's own. A worker woken for it would arrive some tens of
// microseconds later, far more on a busy machine, to find it gone: a chain
// of steps that each wait for the next woke two workers a link for nothing.
thread_local TMResource* t_nextTaker = nullptr;
// Set when the worker that finished a run takes a waiter it woke, or what
// the run waits for, on another resource instead (see runEndTaker): the
// resource it leaves, whose slot it gives back once the run is over.
thread_local TMResource* t_movedFrom = nullptr;

void dispatchDeferred()
{
    const int depth = t_deferDepth;
    t_deferDepth = 0;
    while (!t_deferred.isEmpty()) {
        TMResource* resource = t_deferred.last();
        t_deferred.removeLast();
        TMMangler::instance()->dispatchWorkers(resource);
    }
    t_deferDepth = depth;
}

// How long a worker that found the queue empty looks for work before it
// parks: by the clock, since a pause instruction takes from a few to over a
// hundred cycles depending on the processor.
constexpr qint64 kSpinBeforeParkingNs = 50000;
// How long a worker woken ahead looks for work before it parks.
constexpr qint64 kAheadSpinNs = 300000;
// How long the GUI thread watches a list before it sleeps on it.
constexpr qint64 kGuiSpinNs = 2000000;
// The GUI thread's own limit, set by GuiSpinLimit.
thread_local qint64 t_guiSpinNs = kGuiSpinNs;
// Workers of one resource that may look for work before parking at once.
constexpr int kMaxSpinners = 1;

// Tasks taken by the looking worker one after another less than this apart
// (the queue's own cost included) are done before a second worker could
// even be woken: waking one only makes both fight the submitter for the
// queue. Measured over this many tasks.
constexpr qint64 kShortCycleNs = 2000;
constexpr int kCycleTasks = 8;
constexpr qint64 kUnknownCycleNs = std::numeric_limits<qint64>::max();
// How often the watching worker looks whether the looking one still takes
// tasks, while it does not know how long the one it runs will take.
constexpr std::chrono::microseconds kWatchInterval(100);

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A spin has gone on too long when the time between two of its looks at
// the clock says the thread was off its processor meanwhile: more threads
// are runnable than there are processors (an export on every core, another
// program), and a spinning thread takes time from those that have work.
// Workers woken ahead and the GUI thread watching a list then sleep at once,
// for a second: beside such a load, a zoom step that kept spinning took
// 5 % to 15 % longer than one that slept.
constexpr qint64 kOffProcessorNs = 500000;
constexpr qint64 kCrowdedForMs = 1000;
std::atomic<qint64> s_crowdedUntilMs{0};

qint64 spinClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool crowded()
{
    return spinClockMs() < s_crowdedUntilMs.load(std::memory_order_relaxed);
}

// Looks at the spin's clock; `last` is the previous look and becomes this
// one. True when the thread was off its processor since, which is noted
// for everyone.
bool crowdedWhileSpinning(const QElapsedTimer& clock, qint64& last)
{
    const qint64 now = clock.nsecsElapsed();
    const bool off = now - last > kOffProcessorNs;
    last = now;
    if (off)
        s_crowdedUntilMs.store(spinClockMs() + kCrowdedForMs, std::memory_order_relaxed);
    return off;
}

// Waits on the condition with a mutex the caller locked by hand, and
// returns with it locked again.
template <class Predicate>
void waitLocked(std::condition_variable& condition, std::mutex& mutex, Predicate ready)
{
    std::unique_lock<std::mutex> lock(mutex, std::adopt_lock);
    condition.wait(lock, ready);
    lock.release();
}

// Adds a waiter to a locked list; when that raises the list's priority, the
// task that owns the list is re-queued at its new priority.
void addWaiterRaisingOwner(TMWaitList* list, TmTask* task)
{
    const int before = list->priority();
    list->addWaiter(task);
    if (TmTask* owner = list->owner()) {
        if (list->priority() > before) {
            if (TMResource* ownerResource = owner->resource())
                ownerResource->updateTask(owner);
        }
    }
}

void stopWorkersAtExit()
{
    TMMangler::instance()->stopWorkers();
}

} // namespace

TMThread::TMThread(TMMangler* mangler) : m_mangler(mangler) {}

void TMThread::run()
{
    m_mangler->workerLoop(this);
}

TMMangler::TMMangler()
{
    qAddPostRoutine(stopWorkersAtExit);
}

TMMangler* TMMangler::instance()
{
    // Never destroyed: workers may outlive static destruction.
    static TMMangler* mangler = new TMMangler;
    return mangler;
}

bool TMMangler::markQueued(TmTask* task)
{
    if (task->m_queued.exchange(true, std::memory_order_acq_rel))
        return false;
    task->queued();
    // Published to the worker that runs the task by the queue lock.
    task->m_blockedOn.store(nullptr, std::memory_order_relaxed);
    task->m_blockedOnList.store(false, std::memory_order_relaxed);
    task->m_lastWaitError.store(0, std::memory_order_relaxed);
    if (TMMonitor* monitor = m_monitor.load())
        monitor->taskQueued(task);
    return true;
}

void TMMangler::run(TmTask* task, bool queue)
{
    if (queue && !markQueued(task))
        return;
    TMResource* resource = task->resource();
    if (!resource)
        return;
    resource->addTask(task);
    dispatchWorkers(resource);
}

bool TMMangler::runHere(TmTask* task, TMWaitList* locked)
{
    TMResource* resource = task->resource();
    // A thread running a task keeps to its own; a resource without workers
    // runs only where its dispatcher says.
    bool mine = !t_taskData && resource && !resource->m_dispatcher && !m_stopping.load()
        && resource->tryTakeRunSlots();
    if (mine && !markQueued(task) && !resource->takeTask(task)) {
        // Running or waiting elsewhere: its list tells the caller when.
        mine = false;
        giveBackSlots(resource, 1, false);
    }
    locked->unlock();
    if (!mine)
        return false;
    TaskData data;
    data.resource = resource;
    t_taskData = &data;
    runTask(resource, task);
    t_taskData = nullptr;
    // A run that waits or runs again is on the queue now, and finds a slot.
    giveBackSlots(resource, 1);
    return true;
}

TMMangler::DeferredWakeUps::DeferredWakeUps()
{
    ++t_deferDepth;
}

TMMangler::DeferredWakeUps::~DeferredWakeUps()
{
    if (--t_deferDepth != 0)
        return;
    if (m_untilRunEnd)
        t_heldForRunEnd = true;
    else
        dispatchDeferred();
}

void TMMangler::DeferredWakeUps::untilRunEnds()
{
    m_untilRunEnd = t_taskData && t_taskData->thread && t_taskData->task;
}

TMMangler::GuiSpinLimit::GuiSpinLimit(qint64 ns) : m_previous(t_guiSpinNs)
{
    t_guiSpinNs = std::max<qint64>(ns, 0);
}

TMMangler::GuiSpinLimit::~GuiSpinLimit()
{
    t_guiSpinNs = m_previous;
}

qint64 TMMangler::GuiSpinLimit::current()
{
    return std::min(t_guiSpinNs, kGuiSpinNs);
}

void TMMangler::dispatchWorkers(TMResource* resource)
{
    if (resource->m_dispatcher) {
        resource->m_dispatcher->aboutToDispatch(resource);
        return;
    }
    if (t_deferDepth > 0 && !t_dispatchingBeforeBlock) {
        if (!t_deferred.contains(resource))
            t_deferred.append(resource);
        return;
    }
    // Nothing to do while every slot is busy. A worker that is about to park
    // gives its slot back before it looks at the queue a last time (park), so
    // either it sees the task filed before this check or this check sees its
    // free slot.
    const int taker = runEndTaker(resource);
    if (resource->m_runSlots.available() <= 0 || resource->m_queuedCount.load() <= taker || wakeUpsDeferred(resource))
        return;
    if (holdForFrame(resource))
        return;
    std::lock_guard<std::mutex> dispatchLocker(resource->m_dispatchLock);
    int needed = resource->threadsNeeded(taker);
    if (needed <= 0)
        return;
    std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
    if (m_stopping.load())
        return;
    while (needed-- > 0 && resource->m_runSlots.tryAcquire()) {
        m_woken.fetch_add(1, std::memory_order_relaxed);
        if (!m_parked.isEmpty()) {
            TMThread* worker = m_parked.takeLast();
            worker->m_resource = resource;
            worker->m_wait.notify_one();
        } else {
            auto* worker = new TMThread(this);
            worker->m_resource = resource;
            m_threads.append(worker);
            worker->start(QThread::LowPriority);
        }
    }
}

void TMMangler::workerLoop(TMThread* self)
{
    TaskData data;
    data.thread = self;
    t_taskData = &data;

    TMResource* resource;
    {
        std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
        resource = self->m_resource;
    }
    // Whether the task run last comes in runs, so that the next one is
    // looked for before the worker parks.
    bool lookAfter = true;
    while (resource) {
        if (resource->m_reintegratePending.load()) {
            resource->m_dispatchLock.lock();
            if (TMThread* waiting = resource->tryReintegrate()) {
                resource = park(self, resource, waiting);
                continue;
            }
            resource->m_dispatchLock.unlock();
        }
        if (m_stopping.load()) {
            resource->m_dispatchLock.lock();
            resource = park(self, resource, nullptr);
            continue;
        }
        // Woken ahead of a burst, and maybe to wake more workers for it.
        const bool ahead = self->m_ahead.exchange(false, std::memory_order_relaxed);
        const int more = self->m_wakeMore.exchange(0, std::memory_order_relaxed);
        if (more > 0 && m_framesOpen.load(std::memory_order_relaxed) == 0) {
            std::lock_guard<std::mutex> dispatchLocker(resource->m_dispatchLock);
            std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
            wakeAheadLocked(resource, more, 0);
        }
        // Tiny tasks go to the looking worker alone, so this one parks, and
        // may watch that they still go.
        if (!ahead && !data.claim && resource->m_spinners.load() > 0
            && resource->m_claimCycleNs.load(std::memory_order_relaxed) < kShortCycleNs) {
            resource->m_dispatchLock.lock();
            resource = park(self, resource, nullptr);
            continue;
        }
        TmTask* task = resource->tryGetRunnable();
        if (!task && (ahead || lookAfter))
            task = spinForWork(resource, ahead);
        else if (task && data.claim)
            noteClaimedTake(resource);
        if (!task) {
            resource->m_dispatchLock.lock();
            task = resource->getRunnable();
            if (!task) {
                resource = park(self, resource, nullptr);
                continue;
            }
            resource->m_dispatchLock.unlock();
        }
        data.resource = resource;
        // Asked before the run, which may end the task.
        lookAfter = task->comesInRuns();
        if (TMResource* moved = runTask(resource, task)) {
            // It holds a slot of the other resource now; its own goes to a
            // thread waiting to take one back, or to work queued meanwhile.
            releaseClaim(resource);
            {
                std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
                self->m_resource = moved;
            }
            giveBackSlots(resource, 1);
            resource = moved;
            lookAfter = true;
        }
        if (data.holdAfterTask)
            holdThread(resource);
    }
    t_taskData = nullptr;
    std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
    m_ended.append(self);
    m_heldOrEnded.notify_all();
}

void TMMangler::beginFrame()
{
    std::lock_guard<std::mutex> locker(m_frameLock);
    if (m_framesOpen.load() == 0)
        m_frameStartNs.store(steadyNs());
    m_framesOpen.fetch_add(1);
}

void TMMangler::endFrame()
{
    QVector<TMResource*> held;
    {
        std::lock_guard<std::mutex> locker(m_frameLock);
        if (m_framesOpen.load() > 0)
            m_framesOpen.fetch_sub(1);
        if (m_framesOpen.load() == 0)
            held = takeFrameHoldsLocked();
    }
    dispatchAll(held);
}

QVector<TMResource*> TMMangler::takeFrameHoldsLocked()
{
    m_frameHeld.store(false);
    return std::exchange(m_heldForFrame, {});
}

void TMMangler::dispatchAll(const QVector<TMResource*>& resources)
{
    for (TMResource* resource : resources)
        dispatchWorkers(resource);
}

bool TMMangler::holdForFrame(TMResource* resource)
{
    if (m_framesOpen.load(std::memory_order_relaxed) == 0 || t_dispatchingBeforeBlock)
        return false;
    std::lock_guard<std::mutex> locker(m_frameLock);
    // Checked again under the lock: the frame may have ended meanwhile,
    // and its end must not miss what is held here.
    if (m_framesOpen.load() == 0 || steadyNs() - m_frameStartNs.load() > kFrameHoldNs)
        return false;
    if (!m_heldForFrame.contains(resource))
        m_heldForFrame.append(resource);
    if (!m_frameHeld.exchange(true)) {
        if (!m_frameReleaser.joinable())
            m_frameReleaser = std::thread([this] { releaseLateFrames(); });
        m_frameHoldStarted.notify_one();
    }
    return true;
}

void TMMangler::releaseLateFrames()
{
    // Woken in the frame it watches: in the batch class it waits for the
    // GUI thread's processor instead of taking it.
    threadclass::enterBatchClass();
    std::unique_lock<std::mutex> locker(m_frameLock);
    for (;;) {
        m_frameHoldStarted.wait(locker, [this] { return m_frameHeld.load(); });
        const auto start = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_frameStartNs.load()));
        if (m_frameHoldStarted.wait_until(locker, start + std::chrono::nanoseconds(kFrameHoldNs),
                                          [this] { return !m_frameHeld.load(); }))
            continue;
        const QVector<TMResource*> held = takeFrameHoldsLocked();
        locker.unlock();
        dispatchAll(held);
        locker.lock();
    }
}

void TMMangler::releaseFrameHolds()
{
    if (!m_frameHeld.load())
        return;
    QVector<TMResource*> held;
    {
        std::lock_guard<std::mutex> locker(m_frameLock);
        held = takeFrameHoldsLocked();
    }
    dispatchAll(held);
}

void TMMangler::wakeAhead(TMResource* resource, int count)
{
    // In a frame the burst's work is held back (holdForFrame), and so are
    // the workers that would wait for it.
    if (resource->m_dispatcher || count <= 0 || crowded() || m_framesOpen.load(std::memory_order_relaxed) > 0)
        return;
    std::lock_guard<std::mutex> dispatchLocker(resource->m_dispatchLock);
    std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
    // Workers that hold a slot of the resource already count.
    const int wanted = count - (resource->maxConcurrent() - resource->m_runSlots.available());
    if (wanted > 0)
        wakeAheadLocked(resource, 1, wanted - 1);
}

void TMMangler::wakeAheadLocked(TMResource* resource, int count, int more)
{
    if (m_stopping.load())
        return;
    while (count-- > 0 && !m_parked.isEmpty() && resource->m_runSlots.tryAcquire()) {
        TMThread* worker = m_parked.takeLast();
        worker->m_resource = resource;
        worker->m_ahead = true;
        worker->m_wakeMore = count == 0 ? more : 0;
        m_wokenAhead.fetch_add(1, std::memory_order_relaxed);
        worker->m_wait.notify_one();
    }
}

TmTask* TMMangler::spinForWork(TMResource* resource, bool ahead)
{
    // Work often arrives a moment later; waiting a few microseconds before
    // parking saves a sleep and a wake-up per task when tasks are short.
    //
    // One spinner per resource is enough to catch the next task without a
    // wake-up. More only fight the submitters for the queue lock each time a
    // task arrives and take their processor time when threads outnumber
    // cores (with one submitter and four spinning workers that cost more per
    // task than the wake-ups they saved); the others park at once and are
    // woken by dispatch when work queues up.
    //
    // A worker woken ahead looks longer, by the clock, and beside the
    // spinner: the burst it was woken for is on its way.
    TaskData* data = t_taskData;
    if (!ahead && !data->claim) {
        if (resource->m_spinners.fetch_add(1) >= kMaxSpinners) {
            resource->m_spinners.fetch_sub(1);
            return nullptr;
        }
        data->claim = true;
        data->claimTakes = 0;
        data->claimMarkNs = steadyNs();
        resource->m_claimCycleNs.store(kUnknownCycleNs, std::memory_order_relaxed);
    }
    QElapsedTimer clock;
    qint64 last = 0;
    clock.start();
    const qint64 limit = ahead ? kAheadSpinNs : kSpinBeforeParkingNs;
    TmTask* task = nullptr;
    int backoff = 1;
    int pausesSinceClock = 0;
    for (;;) {
        if (m_stopping.load(std::memory_order_relaxed) ||
            resource->m_reintegratePending.load(std::memory_order_relaxed))
            break;
        // The spinner must not crowd out whoever files the next task: it only
        // tries the queue's lock, and looks less often while it is busy.
        if (resource->m_queuedCount.load(std::memory_order_relaxed) > 0) {
            task = resource->tryGetRunnable();
            if (task)
                break;
            backoff = std::min(backoff * 2, 64);
        }
        for (int k = 0; k < backoff; ++k)
            _mm_pause();
        // The clock every 16 pauses or so: reading it costs about as much.
        pausesSinceClock += backoff;
        if (ahead) {
            if (crowdedWhileSpinning(clock, last) || last >= limit)
                break;
        } else if (pausesSinceClock >= 16) {
            pausesSinceClock = 0;
            if (clock.nsecsElapsed() >= limit)
                break;
        }
    }
    if (!task)
        releaseClaim(resource);
    else if (data->claim)
        noteClaimedTake(resource);
    return task;
}

void TMMangler::noteClaimedTake(TMResource* resource)
{
    TaskData* data = t_taskData;
    if (++data->claimTakes < kCycleTasks)
        return;
    const qint64 now = steadyNs();
    resource->m_claimCycleNs.store((now - data->claimMarkNs) / kCycleTasks, std::memory_order_relaxed);
    resource->m_claimMarkNs.store(now, std::memory_order_relaxed);
    data->claimMarkNs = now;
    data->claimTakes = 0;
}

void TMMangler::releaseClaim(TMResource* resource)
{
    TaskData* data = t_taskData;
    if (!data || !data->claim)
        return;
    data->claim = false;
    resource->m_spinners.fetch_sub(1);
}

bool TMMangler::wakeUpsDeferred(const TMResource* resource)
{
    return resource->m_watchers.load() > 0 && resource->m_spinners.load() > 0
           && resource->m_claimCycleNs.load(std::memory_order_relaxed) < kShortCycleNs;
}

void TMMangler::stopWatching(TMThread* self)
{
    if (!self->m_watching)
        return;
    self->m_watching->m_watchers.fetch_sub(1);
    self->m_watching = nullptr;
}

TMResource* TMMangler::park(TMThread* self, TMResource* resource, TMThread* handTo)
{
    releaseClaim(resource);
    bool dispatchAfterHandOff = false;
    m_threadsLock.lock();
    if (!handTo)
        handTo = resource->tryReintegrate();
    if (handTo) {
        // The waiting thread inherits this worker's run slot and goes on
        // with its own task: queued work this worker would have taken
        // next needs another.
        handTo->m_resource = resource;
        handTo->m_wait.notify_one();
        dispatchAfterHandOff = !m_stopping.load() && resource->m_queuedCount.load() > 0;
    } else {
        // While another worker looks for work, one parked worker watches it:
        // wake-ups for tiny tasks are left out only while one does.
        if (!m_stopping.load() && resource->m_spinners.load() > 0 && resource->m_watchers.load() == 0
            && resource->m_claimCycleNs.load(std::memory_order_relaxed) < kShortCycleNs) {
            resource->m_watchers.fetch_add(1);
            self->m_watching = resource;
            self->m_watchedMark = resource->m_claimMarkNs.load(std::memory_order_relaxed);
        }
        resource->m_runSlots.release();
        // A task filed while we held the slot may have found no free slot to
        // dispatch (see dispatchWorkers): take it ourselves, unless it is
        // left to the looking worker.
        if (!m_stopping.load() && resource->m_queuedCount.load() > 0 && !wakeUpsDeferred(resource)
            && resource->m_runSlots.tryAcquire()) {
            stopWatching(self);
            m_threadsLock.unlock();
            resource->m_dispatchLock.unlock();
            return resource;
        }
    }
    self->m_resource = nullptr;
    m_parked.append(self);
    resource->m_dispatchLock.unlock();
    if (dispatchAfterHandOff) {
        m_threadsLock.unlock();
        dispatchWorkers(resource);
        m_threadsLock.lock();
    }
    std::unique_lock<std::mutex> lock(m_threadsLock, std::adopt_lock);
    while (!self->m_resource && !m_stopping.load()) {
        TMResource* watched = self->m_watching;
        if (!watched) {
            self->m_wait.wait(lock);
            continue;
        }
        if (self->m_wait.wait_for(lock, kWatchInterval) == std::cv_status::no_timeout || self->m_resource
            || m_stopping.load())
            continue;
        // Tasks may have been left to the looking worker: still there and
        // still taking tiny ones, it gets on with them. Otherwise (a task
        // that runs long, or it lost its processor, or it is gone) its
        // cycle is no longer known, nothing is left to it any more, and what
        // waits is dispatched as any other work.
        const qint64 mark = watched->m_claimMarkNs.load(std::memory_order_relaxed);
        const bool looking = watched->m_spinners.load() > 0;
        if (looking && mark != self->m_watchedMark
            && watched->m_claimCycleNs.load(std::memory_order_relaxed) < kShortCycleNs) {
            self->m_watchedMark = mark;
            continue;
        }
        if (looking && mark == self->m_watchedMark)
            watched->m_claimCycleNs.store(kUnknownCycleNs, std::memory_order_relaxed);
        stopWatching(self);
        if (watched->m_queuedCount.load() > 0) {
            lock.unlock();
            dispatchWorkers(watched);
            lock.lock();
        }
    }
    TMResource* next = self->m_resource;
    TMResource* watched = self->m_watching;
    stopWatching(self);
    if (!next)
        m_parked.removeOne(self);
    lock.unlock();
    // Sent elsewhere, it no longer watches: what it watched for goes out as
    // any other work.
    if (watched && watched != next && !m_stopping.load())
        dispatchWorkers(watched);
    return next;
}

int TMMangler::runEndTaker(TMResource* resource)
{
    if (!t_nextTaker)
        return 0;
    if (t_nextTaker == resource)
        return 1;
    // Work of another resource (a waiter of a list on disk that a picture
    // step waits for, or that list's own task), while the worker's own has
    // nothing queued: it would park, and another worker be woken for that
    // work. It goes over instead, on a slot of that resource taken here.
    if (t_movedFrom || m_stopping.load() || resource->m_queuedCount.load() <= 0
        || t_nextTaker->m_queuedCount.load() > 0 || !resource->m_runSlots.tryAcquire())
        return 0;
    t_movedFrom = t_nextTaker;
    t_nextTaker = resource;
    return 1;
}

TMResource* TMMangler::runTask(TMResource* resource, TmTask* task)
{
    TaskData* data = t_taskData;
    data->task = task;
    TMReturnStatus status(TMReturnStatus::Done, nullptr);
    int failure = 0;
    m_busy.fetch_add(1);
    try {
        status = task->run();
    } catch (const TMReturnStatus& thrown) {
        status = thrown;
    } catch (const std::bad_alloc&) {
        failure = TMWaitList::kHeapExhausted;
    } catch (const BError& error) {
        failure = error.type() != 0 ? int(error.type()) : 1;
        qWarning().noquote() << "TMMangler: task failed with" << error.errorMessage();
    } catch (...) {
        failure = 1;
        qWarning("TMMangler: task failed with an unknown exception");
    }
    data->task = nullptr;
    m_busy.fetch_sub(1);

    // A worker goes on to its next task (its loop, or park, takes what is
    // queued); one held after its task does not.
    if (data->thread && !data->holdAfterTask)
        t_nextTaker = resource;
    if (failure)
        finishFailedRun(resource, task, failure);
    else
        finishRun(resource, task, status);
    if (std::exchange(t_heldForRunEnd, false))
        dispatchDeferred();
    TMResource* moved = std::exchange(t_movedFrom, nullptr) ? t_nextTaker : nullptr;
    t_nextTaker = nullptr;
    return moved;
}

// A run that escapes with an exception has failed: its waiters learn it
// through the error of its lists (heap exhaustion: 57005), and the monitor
// gets the same error with the completion, before the lists are woken, as
// for any completed run.
void TMMangler::finishFailedRun(TMResource* resource, TmTask* task, int error)
{
    const QList<TMWaitList*> lists = task->waitLists();
    for (TMWaitList* list : lists) {
        list->lock();
        list->setError(error);
    }
    TMMonitor* monitor = m_monitor.load();
    if (error == TMWaitList::kHeapExhausted) {
        qWarning("%s", t_taskData->thread ? "TMThread::run() taskHeapExhausted"
                                          : "TMMangler::processTasks() taskHeapExhausted");
        if (monitor)
            monitor->taskHeapExhausted(task);
    }
    if (monitor)
        monitor->taskComplete(task, error);
    resource->doneRunning(task);
    task->m_queued.store(false);
    for (TMWaitList* list : lists)
        wake(list);
    task->dequeued();
}

void TMMangler::finishRun(TMResource* resource, TmTask* task, const TMReturnStatus& status)
{
    TMWaitList* list = status.list;
    switch (status.status) {
    case TMReturnStatus::Wait: {
        if (!list) {
            qWarning("TMMangler: a task asked to wait without a list; it runs again");
            resource->doneRunning(task);
            resource->addTask(task);
            break;
        }
        task->m_blockedOn.store(list);
        if (list->isComplete()) {
            // Nobody would ever wake it: the list has completed already.
            task->m_lastWaitError.store(list->error());
            resource->doneRunning(task);
            list->unlock();
            resource->addTask(task);
            break;
        }
        task->m_blockedOnList.store(true);
        addWaiterRaisingOwner(list, task);
        resource->doneRunning(task);
        list->unlock();
        break;
    }
    case TMReturnStatus::Done: {
        const int error = list ? list->error() : 0;
        if (TMMonitor* monitor = m_monitor.load())
            monitor->taskComplete(task, error);
        resource->doneRunning(task);
        task->m_queued.store(false);
        wake(list);
        // May delete the task: nothing touches it afterwards.
        task->dequeued();
        break;
    }
    case TMReturnStatus::Again:
        resource->doneRunning(task);
        resource->addTask(task);
        wake(list);
        break;
    default:
        qWarning("TMMangler: unknown run status %d ignored", status.status);
        if (list)
            list->unlock();
        break;
    }
}

void TMMangler::wake(TMWaitList* list)
{
    if (!list)
        return;
    const int error = list->error();
    list->setComplete(true);
    ++list->m_wakeCount;
    list->m_wakeError = error;
    for (TmTask* waiter : qAsConst(list->m_waiters)) {
        waiter->m_lastWaitError.store(error);
        waiter->m_blockedOnList.store(false);
        if (waiter->m_blockedInThread.load())
            continue;
        if (TMResource* resource = waiter->resource()) {
            resource->addTask(waiter);
            dispatchWorkers(resource);
        }
    }
    // Threads blocked on the list are notified after its lock is let go:
    // notified under it, each would wake only to sleep again on that lock and
    // need a second wake-up from the unlock. The condition leaves the table
    // while the list is locked, so a thread that blocks from here on waits on
    // a new one and cannot miss the next wake.
    Condition* condition = detachCondition(list);
    list->clear();
    list->unlock();
    notifyDetached(condition);
}

TMMangler::Condition* TMMangler::acquireCondition(TMWaitList* list)
{
    std::lock_guard<std::mutex> locker(m_conditionLock);
    Condition*& condition = m_conditions[list];
    if (!condition) {
        condition = m_spareConditions.isEmpty() ? new Condition : m_spareConditions.takeLast();
        condition->detached = false;
    }
    ++condition->users;
    return condition;
}

void TMMangler::releaseCondition(Condition* condition)
{
    std::lock_guard<std::mutex> locker(m_conditionLock);
    // Reused only once every thread woken on it has left it.
    if (--condition->users == 0 && condition->detached)
        m_spareConditions.append(condition);
}

TMMangler::Condition* TMMangler::detachCondition(TMWaitList* list)
{
    std::lock_guard<std::mutex> locker(m_conditionLock);
    return m_conditions.take(list);
}

void TMMangler::notifyDetached(Condition* condition)
{
    if (!condition)
        return;
    // Not reusable before `detached` is set, so it outlives this notify.
    condition->wait.notify_all();
    std::lock_guard<std::mutex> locker(m_conditionLock);
    condition->detached = true;
    if (condition->users == 0)
        m_spareConditions.append(condition);
}

// A thread that sleeps on a list starts again only some tens of microseconds
// after the wake, more on a virtual machine, and a paint's wait for its frame
// is often over within a millisecond. The GUI thread, which has nothing else
// to do while it waits, watches the list for a while first: only while a
// processor is left beside the workers running, so it takes none from them.
bool TMMangler::spinUntilWoken(TMWaitList* list, quint64 wakeCount)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    static const int usableProcessors = processors::usable();
    if (crowded())
        return false;
    const qint64 spinNs = std::min(t_guiSpinNs, kGuiSpinNs);
    list->unlock();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    bool woken = false;
    for (int i = 1;; ++i) {
        if (list->m_wakeCount.load(std::memory_order_acquire) != wakeCount) {
            woken = true;
            break;
        }
        _mm_pause();
        if (i % 64 == 0
            && (crowdedWhileSpinning(clock, last) || last > spinNs || m_busy.load() >= usableProcessors))
            break;
    }
    list->lock();
    return woken || list->m_wakeCount.load() != wakeCount;
}

bool TMMangler::block(TMWaitList* list)
{
    // What this thread queued must not wait for its wake-up behind the
    // thread's own wait, nor what a frame held back.
    t_dispatchingBeforeBlock = true;
    dispatchDeferred();
    releaseFrameHolds();
    t_dispatchingBeforeBlock = false;
    TaskData* data = t_taskData;
    TMResource* resource = data ? data->resource : nullptr;
    if (data && !data->thread)
        return false;
    if (resource && !resource->tryBlock())
        return false;
    // A blocked worker looks for no work: tasks left to it go elsewhere.
    if (resource)
        releaseClaim(resource);

    Condition* condition = acquireCondition(list);
    const quint64 wakeCount = list->m_wakeCount;
    if (!resource) {
        if (spinUntilWoken(list, wakeCount)) {
            releaseCondition(condition);
            return true;
        }
        waitLocked(condition->wait, list->mutex(), [&] { return list->m_wakeCount != wakeCount; });
        releaseCondition(condition);
        return true;
    }

    // Lend our run slot: the running task waits as a waiter of the list, so
    // its priority reaches the list's owner.
    TmTask* task = data->task;
    TMThread* self = data->thread;
    task->m_blockedOn.store(list);
    task->m_blockedOnList.store(true);
    task->m_blockedInThread.store(true);
    addWaiterRaisingOwner(list, task);
    {
        std::lock_guard<std::mutex> dispatchLocker(resource->m_dispatchLock);
        std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
        self->m_resource = nullptr;
    }
    // The lent slot goes out now, even in a scope of deferred wake-ups: that
    // scope ends only after the wait, which may be for the very task that
    // needs the slot.
    t_dispatchingBeforeBlock = true;
    dispatchWorkers(resource);
    t_dispatchingBeforeBlock = false;
    waitLocked(condition->wait, list->mutex(), [&] { return list->m_wakeCount != wakeCount; });
    releaseCondition(condition);
    task->m_blockedInThread.store(false);
    task->m_blockedOnList.store(false);

    // Take a run slot back, or wait until one is handed over: by a worker of
    // the resource that finishes or parks, or by whoever else gives a slot
    // back (giveBackSlots). Slots come free only under the dispatch lock, so
    // none can slip past between the failed try and joining the stack.
    resource->m_dispatchLock.lock();
    m_threadsLock.lock();
    if (resource->m_runSlots.tryAcquire()) {
        self->m_resource = resource;
        m_threadsLock.unlock();
        resource->m_dispatchLock.unlock();
    } else {
        resource->scheduleReintegrate(self);
        resource->m_dispatchLock.unlock();
        list->unlock();
        waitLocked(self->m_wait, m_threadsLock, [&] { return self->m_resource != nullptr || m_stopping.load(); });
        const bool handedOver = self->m_resource != nullptr;
        m_threadsLock.unlock();
        if (!handedOver)
            reintegrateWhileStopping(self, resource);
        list->lock();
    }
    resource->unBlock();
    return true;
}

// Nothing is dispatched any more, so no slot may come: the task goes on at
// once on a borrowed slot, which its worker gives back when it parks, and
// the worker can end instead of keeping the exit waiting.
void TMMangler::reintegrateWhileStopping(TMThread* self, TMResource* resource)
{
    std::lock_guard<std::mutex> dispatchLocker(resource->m_dispatchLock);
    std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
    if (self->m_resource)
        return; // handed a slot after all
    resource->m_reintegrate.removeOne(self);
    resource->m_reintegratePending.store(!resource->m_reintegrate.isEmpty());
    resource->m_runSlots.borrow();
    self->m_resource = resource;
}

void TMMangler::giveBackSlots(TMResource* resource, int n, bool dispatch)
{
    if (resource->m_dispatcher) {
        // No workers: nobody waits to reintegrate, and the dispatcher is
        // told about queued work when it is queued.
        resource->m_runSlots.release(n);
        return;
    }
    {
        std::lock_guard<std::mutex> dispatchLocker(resource->m_dispatchLock);
        if (resource->m_reintegratePending.load()) {
            std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
            for (; n > 0; --n) {
                TMThread* waiting = resource->tryReintegrate();
                if (!waiting)
                    break;
                waiting->m_resource = resource;
                waiting->m_wait.notify_one();
            }
        }
        if (n > 0)
            resource->m_runSlots.release(n);
    }
    // Work filed while the slots were taken found none free to start on.
    if (dispatch)
        dispatchWorkers(resource);
}

bool TMMangler::isGui() const
{
    return t_taskData == nullptr;
}

bool TMMangler::onWorker() const
{
    return t_taskData && t_taskData->thread;
}

void TMMangler::processTasks(TMResource* resource, unsigned int ms)
{
    QElapsedTimer clock;
    clock.start();
    processTasks(resource, ms, [&clock] { return clock.elapsed(); });
}

void TMMangler::processTasks(TMResource* resource, unsigned int ms, const std::function<qint64()>& clockMs)
{
    TaskData data;
    data.resource = resource;
    TaskData* previous = t_taskData;
    t_taskData = &data;
    const qint64 start = clockMs();
    while (TmTask* task = resource->getRunnable()) {
        runTask(resource, task);
        if (clockMs() - start >= qint64(ms))
            break;
    }
    t_taskData = previous;
}

bool TMMangler::stopWorkers(int timeoutMs)
{
    QVector<TMThread*> threads;
    {
        std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
        m_stopping.store(true);
        // Parked workers and those waiting to take a run slot back.
        for (TMThread* worker : qAsConst(m_threads))
            worker->m_wait.notify_one();
        threads = m_threads;
    }
    QDeadlineTimer deadline(timeoutMs);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = true;
    for (TMThread* worker : qAsConst(threads)) {
        // A worker still running its task may be held after it (a disk
        // error): waiting for its thread to finish would then wait out the
        // whole deadline. So the wait is for either end.
        bool held = false;
        {
            std::unique_lock<std::mutex> threadsLocker(m_threadsLock);
            m_heldOrEnded.wait_until(threadsLocker, until,
                                     [&] { return m_held.contains(worker) || m_ended.contains(worker); });
            held = m_held.contains(worker);
        }
        if (held) {
            ended = false;
            continue;
        }
        if (!worker->wait(deadline)) {
            qWarning("TMMangler: a worker is still busy at exit");
            ended = false;
        }
    }
    return ended;
}

void TMMangler::holdForever()
{
    TMResource* slotOwner = nullptr;
    if (t_taskData && t_taskData->task) {
        m_busy.fetch_sub(1);
        if (t_taskData->thread)
            slotOwner = t_taskData->resource;
    }
    holdThread(slotOwner);
}

bool TMMangler::holdAfterTask()
{
    if (!t_taskData || !t_taskData->task || !t_taskData->thread)
        return false;
    t_taskData->holdAfterTask = true;
    return true;
}

void TMMangler::holdThread(TMResource* slotOwner)
{
    if (slotOwner)
        releaseClaim(slotOwner);
    {
        std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
        m_held.append(QThread::currentThread());
        m_heldOrEnded.notify_all();
    }
    // A worker's run slot goes back too: held with it, the resource would
    // run one task fewer at once (none at all with one slot) while the
    // program shows why it ends.
    if (slotOwner)
        giveBackSlots(slotOwner, 1);
    // Never destroyed: exit would otherwise wait in the condition's
    // destructor for this thread, which never leaves it.
    static auto* mutex = new std::mutex;
    static auto* never = new std::condition_variable;
    std::unique_lock<std::mutex> locker(*mutex);
    for (;;)
        never->wait(locker);
}

int TMMangler::workerCount() const
{
    std::lock_guard<std::mutex> threadsLocker(m_threadsLock);
    return m_threads.size();
}
