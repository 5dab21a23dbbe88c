#include "tasks/threads/TMWaitList.h"

#include "tasks/threads/TmTask.h"

#include <algorithm>

TMWaitList::TMWaitList(TmTask* owner) : m_owner(owner) {}

void TMWaitList::addWaiter(TmTask* task)
{
    m_waiters.append(task);
    updateWaiter(task, true);
}

int TMWaitList::computePriority() const
{
    int p = m_floor;
    for (TmTask* waiter : m_waiters)
        p = std::max(p, waiter->priority());
    return p;
}

void TMWaitList::updateWaiter(TmTask* task, bool increased)
{
    // The owner's own priority never feeds back into its list.
    if (task == m_owner)
        return;
    if (increased) {
        const int p = task->priority();
        if (p > priority()) {
            m_priority.store(p, std::memory_order_relaxed);
            if (m_owner)
                m_owner->waitListPriorityChanged(p, true);
        }
        return;
    }
    const int p = computePriority();
    if (p != priority()) {
        m_priority.store(p, std::memory_order_relaxed);
        if (m_owner)
            m_owner->waitListPriorityChanged(p, false);
    }
}

void TMWaitList::setPriorityFloor(int floor)
{
    m_floor = floor;
    const int p = computePriority();
    if (p != priority()) {
        m_priority.store(p, std::memory_order_relaxed);
        // A full recompute even when it rose: the floor may have been what
        // held the owner up.
        if (m_owner)
            m_owner->waitListPriorityChanged(p, false);
    }
}

void TMWaitList::clear()
{
    if (!isComplete())
        return;
    m_waiters.clear();
    m_priority.store(m_floor, std::memory_order_relaxed);
}
