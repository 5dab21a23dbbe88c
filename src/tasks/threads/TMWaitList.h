// The list of tasks waiting for one task to complete, with the priority it
// passes on to its owner, a completion flag and the error code the owner
// completed with. The caller holds lock() for every operation but
// construction; priority(), error() and isComplete() may also be read
// without it as a snapshot.
#pragma once

#include <QList>

#include <atomic>
#include <mutex>

class TmTask;

class TMWaitList
{
public:
    // Error set on every list of a task whose run ran out of heap memory.
    static constexpr int kHeapExhausted = 57005;

    explicit TMWaitList(TmTask* owner);
    TMWaitList(const TMWaitList&) = delete;
    TMWaitList& operator=(const TMWaitList&) = delete;

    TmTask* owner() const { return m_owner; }

    int priority() const { return m_priority.load(std::memory_order_relaxed); }
    void setError(int error) { m_error.store(error, std::memory_order_relaxed); }
    int error() const { return m_error.load(std::memory_order_relaxed); }
    void setComplete(bool complete) { m_complete.store(complete, std::memory_order_relaxed); }
    bool isComplete() const { return m_complete.load(std::memory_order_relaxed); }

    void addWaiter(TmTask* task);
    // A waiter's priority changed; raising is cheap, lowering recomputes.
    void updateWaiter(TmTask* task, bool increased);
    void setPriorityFloor(int floor);
    int priorityFloor() const { return m_floor; }
    // Drops the waiters, but only once the list is complete.
    void clear();
    const QList<TmTask*>& waiters() const { return m_waiters; }

    // How often the list has completed, and the error of its last
    // completion: a thread that waited for it learns what woke it even when
    // the owner was queued again (which resets error()) before the thread
    // could look.
    quint64 wakeCount() const { return m_wakeCount; }
    int wakeError() const { return m_wakeError; }

    void lock() { m_lock.lock(); }
    bool tryLock() { return m_lock.try_lock(); }
    void unlock() { m_lock.unlock(); }
    std::mutex& mutex() { return m_lock; }

private:
    friend class TMMangler;

    int computePriority() const;

    TmTask* m_owner;
    std::atomic<int> m_priority{0};
    int m_floor = 0;
    QList<TmTask*> m_waiters;
    std::atomic<bool> m_complete{true};
    std::atomic<int> m_error{0};
    std::mutex m_lock;
    // Counts completions, so a thread blocked on the list can tell its own
    // wake-up from a later completion of the same list.
    // Written under the lock; the GUI thread watching the list
    // (TMMangler::block) reads it without.
    std::atomic<quint64> m_wakeCount{0};
    int m_wakeError = 0;
};
