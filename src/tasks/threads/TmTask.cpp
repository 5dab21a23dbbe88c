#include "tasks/threads/TmTask.h"

#include "tasks/threads/TMRequestor.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {
int clampPriority(qint64 p)
{
    return int(std::clamp<qint64>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

TmTask::TmTask() = default;

TmTask::~TmTask()
{
    QList<TMRequestor*> requestors;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        requestors = m_requestors;
    }
    for (TMRequestor* requestor : requestors)
        requestor->removeTask(this, false);
}

void TmTask::queued() {}

void TmTask::dequeued() {}

int TmTask::calculatePriority()
{
    qint64 p = waitListPriority();
    for (TMRequestor* requestor : qAsConst(m_requestors))
        p = std::max<qint64>(p, requestor->priority(this));
    for (auto it = m_dependents.cbegin(); it != m_dependents.cend(); ++it)
        p = std::max<qint64>(p, qint64(it.key()->priority()) + it.value());
    const int old = priority();
    const int now = clampPriority(p);
    if (now != old)
        applyPriority(now, now > old);
    return now;
}

int TmTask::bumpPriority(int p)
{
    if (p > priority())
        applyPriority(p, true);
    return priority();
}

void TmTask::applyPriority(int p, bool increased)
{
    m_priority.store(p, std::memory_order_relaxed);
    if (TMResource* r = resource())
        r->updateTask(this);
    if (m_passesPriority && !m_dependencies.isEmpty())
        updateDependencies(increased);
    if (m_blockedOnList.load())
        updateBlockedOn(increased);
}

void TmTask::updateDependencies(bool increased)
{
    const int p = priority();
    for (auto it = m_dependencies.cbegin(); it != m_dependencies.cend(); ++it)
        it.key()->dependentPriorityChanged(this, p, increased);
}

void TmTask::updateBlockedOn(bool increased)
{
    TMWaitList* list = m_blockedOn.load();
    if (!list)
        return;
    if (!list->tryLock()) {
        // Whoever holds one of our own lists may be waiting for our lock.
        if (waitLists().contains(list))
            return;
        list->lock();
    }
    // The list may have released us while we waited for its lock.
    if (m_blockedOnList.load() && m_blockedOn.load() == list)
        list->updateWaiter(this, increased);
    list->unlock();
}

void TmTask::updatePriority()
{
    std::lock_guard<std::mutex> locker(m_lock);
    calculatePriority();
}

void TmTask::requestorPriorityChanged(int)
{
    std::lock_guard<std::mutex> locker(m_lock);
    calculatePriority();
}

void TmTask::waitListPriorityChanged(int p, bool increased)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (increased)
        bumpPriority(p);
    else
        calculatePriority();
}

void TmTask::dependentPriorityChanged(TmTask* dependent, int p, bool increased)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (increased)
        bumpPriority(clampPriority(qint64(p) + m_dependents.value(dependent, 0)));
    else
        calculatePriority();
}

void TmTask::addDependent(TmTask* dependent, int offset)
{
    const int dependentPriority = dependent->priority();
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_dependents.contains(dependent))
            return;
        m_dependents.insert(dependent, offset);
        bumpPriority(clampPriority(qint64(offset) + dependentPriority));
    }
    dependent->addDependency(this);
}

void TmTask::removeDependent(TmTask* dependent)
{
    dependent->removeDependency(this);
    std::lock_guard<std::mutex> locker(m_lock);
    m_dependents.remove(dependent);
    calculatePriority();
}

void TmTask::addDependency(TmTask* dependency)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_dependencies.insert(dependency, true);
}

void TmTask::removeDependency(TmTask* dependency)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_dependencies.remove(dependency);
}

void TmTask::setPassesPriority(bool on)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_passesPriority = on;
}

void TmTask::addRequestor(TMRequestor* requestor, int p)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (m_requestors.contains(requestor))
        qWarning("Task %p  already has requestor %p", static_cast<void*>(this), static_cast<void*>(requestor));
    m_requestors.append(requestor);
    bumpPriority(p);
}

void TmTask::removeRequestor(TMRequestor* requestor)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_requestors.removeAll(requestor);
    calculatePriority();
}

bool TmTask::hasRequestors()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return !m_requestors.isEmpty();
}

QList<TMRequestor*> TmTask::requestors()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_requestors;
}

QMap<TmTask*, int> TmTask::dependents()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_dependents;
}

QList<TmTask*> TmTask::dependencies()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_dependencies.keys();
}
