#include "tasks/threads/TMResource.h"

#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TmTask.h"

#include <emmintrin.h>

#include <mutex>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Looks at a taken lock this often before sleeping on it: a few
// microseconds, longer than most of its critical sections.
constexpr int kSpinsBeforeSleeping = 64;

int futex(std::atomic<int>* word, int op, int value)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic's int");
    return int(syscall(SYS_futex, reinterpret_cast<int*>(word), op, value, nullptr, nullptr, 0));
}
} // namespace

void TMSpinLock::lockContended()
{
    for (int spins = 0; spins < kSpinsBeforeSleeping; ++spins) {
        _mm_pause();
        if (m_state.load(std::memory_order_relaxed) == kFree) {
            int expected = kFree;
            if (m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
                return;
        }
    }
    // From here the lock is taken as held with sleepers, since this thread
    // cannot know whether another one sleeps on it too: an unlock then makes
    // one wake-up more than needed at worst, never one less.
    while (m_state.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
        futex(&m_state, FUTEX_WAIT_PRIVATE, kHeldWithSleepers);
}

void TMSpinLock::wakeOne()
{
    futex(&m_state, FUTEX_WAKE_PRIVATE, 1);
}

bool TMPermits::tryAcquire(int n)
{
    int available = m_available.load();
    while (available >= n) {
        if (m_available.compare_exchange_weak(available, available - n))
            return true;
    }
    return false;
}

TMResource::TMResource(int maxConcurrent, int maxBlocked, TMResourceDispatcher* dispatcher)
    : m_runSlots(maxConcurrent), m_blockPermits(maxBlocked), m_maxConcurrent(maxConcurrent),
      m_dispatcher(dispatcher)
{
}

TMResource::~TMResource()
{
    for (const auto& entry : m_queue) {
        if (entry.second != &m_inlineBucket)
            delete entry.second;
    }
}

TMResource::Bucket* TMResource::newBucket()
{
    if (m_inlineBucketUsed)
        return new Bucket;
    m_inlineBucketUsed = true;
    m_inlineBucket = Bucket();
    return &m_inlineBucket;
}

void TMResource::eraseBucket(Queue::iterator it)
{
    if (it->second == &m_inlineBucket)
        m_inlineBucketUsed = false;
    else
        delete it->second;
    m_queue.erase(it);
}

// Equal priorities keep queueing order: a task always joins the back of its
// priority's bucket, which orders the queue by (priority, sequence of filing).
void TMResource::fileLocked(TmTask* task, int priority)
{
    if (m_emptyBucket && m_emptyPriority != priority)
        eraseBucket(m_queue.find(m_emptyPriority));
    m_emptyBucket = false;
    auto it = m_queue.find(priority);
    if (it == m_queue.end()) {
        Bucket* fresh = newBucket();
        try {
            it = m_queue.emplace(priority, fresh).first;
        } catch (...) {
            if (fresh == &m_inlineBucket)
                m_inlineBucketUsed = false;
            else
                delete fresh;
            throw;
        }
    }
    Bucket& bucket = *it->second;
    task->m_filedPriority = priority;
    task->m_queueNext = nullptr;
    task->m_queuePrev = bucket.last;
    if (bucket.last)
        bucket.last->m_queueNext = task;
    else
        bucket.first = task;
    bucket.last = task;
    task->m_filedIn.store(this, std::memory_order_relaxed);
    m_recentlyFiled[m_filedSeq % kRecentlyFiled] = task;
    ++m_filedSeq;
}

void TMResource::unfileLocked(TmTask* task)
{
    auto it = m_queue.find(task->m_filedPriority);
    Bucket& bucket = *it->second;
    if (task->m_queuePrev)
        task->m_queuePrev->m_queueNext = task->m_queueNext;
    else
        bucket.first = task->m_queueNext;
    if (task->m_queueNext)
        task->m_queueNext->m_queuePrev = task->m_queuePrev;
    else
        bucket.last = task->m_queuePrev;
    if (!bucket.first) {
        // The last bucket is kept while empty: the common case of one
        // priority then files and takes tasks without allocating.
        if (m_queue.size() == 1) {
            m_emptyBucket = true;
            m_emptyPriority = it->first;
        } else {
            eraseBucket(it);
        }
    }
    task->m_queuePrev = task->m_queueNext = nullptr;
    task->m_filedIn.store(nullptr, std::memory_order_relaxed);
}

void TMResource::addTask(TmTask* task)
{
    std::lock_guard<TMSpinLock> locker(m_queueLock);
    if (task->m_filedIn.load(std::memory_order_relaxed))
        return;
    fileLocked(task, task->priority());
    m_queuedCount.fetch_add(1);
}

void TMResource::updateTask(TmTask* task)
{
    if (task->m_filedIn.load(std::memory_order_relaxed) != this)
        return;
    std::lock_guard<TMSpinLock> locker(m_queueLock);
    if (task->m_filedIn.load(std::memory_order_relaxed) != this)
        return;
    const int p = task->priority();
    if (p == task->m_filedPriority)
        return;
    unfileLocked(task);
    fileLocked(task, p);
}

bool TMResource::takeTask(TmTask* task)
{
    if (task->m_filedIn.load(std::memory_order_relaxed) != this)
        return false;
    std::lock_guard<TMSpinLock> locker(m_queueLock);
    if (task->m_filedIn.load(std::memory_order_relaxed) != this)
        return false;
    unfileLocked(task);
    m_queuedCount.fetch_sub(1);
    return true;
}

TmTask* TMResource::getRunnable()
{
    std::lock_guard<TMSpinLock> locker(m_queueLock);
    return takeLocked();
}

TmTask* TMResource::tryGetRunnable()
{
    if (!m_queueLock.tryLock())
        return nullptr;
    TmTask* task = takeLocked();
    m_queueLock.unlock();
    return task;
}

TmTask* TMResource::takeLocked()
{
    if (m_queuedCount.load(std::memory_order_relaxed) == 0)
        return nullptr;
    auto take = m_queue.begin();
    // The first bucket below the floor (the queue runs from the highest
    // priority down); a bucket kept empty is the only one, so it is never
    // found beside queued work.
    const auto below = take->first >= kForegroundFloor ? m_queue.lower_bound(kForegroundFloor - 1) : m_queue.end();
    // Work nobody asks for any more (priority 0 and below, such as the
    // picture of a cell scrolled away) takes no turn of its own.
    if (below != m_queue.end() && below->first > 0 && below->second->first) {
        if (++m_foregroundRun > kForegroundRun) {
            m_foregroundRun = 0;
            take = below;
        }
    } else if (m_foregroundRun != 0) {
        m_foregroundRun = 0;
    }
    TmTask* task = take->second->first;
    // Far enough ahead to arrive while the tasks between run, near enough
    // that the ring still holds it.
    constexpr quint32 kAhead = 8;
    static_assert(kAhead < kRecentlyFiled, "the hint must still be in the ring");
    const quint32 ahead = m_takenSeq++ + kAhead;
    if (quint32(m_filedSeq - ahead - 1) < quint32(kRecentlyFiled))
        __builtin_prefetch(m_recentlyFiled[ahead % kRecentlyFiled], 1);
    unfileLocked(task);
    m_queuedCount.fetch_sub(1);
    return task;
}

int TMResource::threadsNeeded(int taken) const
{
    return std::min(m_runSlots.available(), m_queuedCount.load() - taken);
}

bool TMResource::tryBlock()
{
    if (!m_blockPermits.tryAcquire())
        return false;
    // Dispatch waits until the blocking task is a waiter of its list, so
    // that what it waits for runs at its priority.
    TMMangler::instance()->giveBackSlots(this, 1, false);
    return true;
}

void TMResource::unBlock()
{
    m_blockPermits.release();
}

void TMResource::scheduleReintegrate(TMThread* thread)
{
    m_reintegrate.append(thread);
    m_reintegratePending.store(true);
}

TMThread* TMResource::tryReintegrate()
{
    if (m_reintegrate.isEmpty())
        return nullptr;
    TMThread* thread = m_reintegrate.takeLast();
    m_reintegratePending.store(!m_reintegrate.isEmpty());
    return thread;
}

void TMResource::releaseRunSlots(int n)
{
    TMMangler::instance()->giveBackSlots(this, n);
}

void TMResource::doneRunning(TmTask*) {}
