#include "tasks/threads/TMRequestor.h"

#include "tasks/threads/TmTask.h"

TMRequestor::TMRequestor() = default;

TMRequestor::~TMRequestor()
{
    const QList<TmTask*> snapshot = tasks();
    for (TmTask* task : snapshot)
        task->removeRequestor(this);
}

void TMRequestor::setBasePriority(int priority)
{
    std::shared_lock<std::shared_mutex> gate(m_gate);
    m_basePriority.store(priority, std::memory_order_relaxed);
    QMap<TmTask*, int> snapshot;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        snapshot = m_tasks;
    }
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        it.key()->requestorPriorityChanged(priority + it.value());
}

int TMRequestor::priority(TmTask* task) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    auto it = m_tasks.constFind(task);
    return it == m_tasks.cend() ? 0 : basePriority() + it.value();
}

void TMRequestor::addTask(TmTask* task, int offset)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_tasks.insert(task, offset);
    }
    task->addRequestor(this, offset + basePriority());
}

void TMRequestor::removeTask(TmTask* task, bool callBack)
{
    if (callBack)
        task->removeRequestor(this);
    std::unique_lock<std::shared_mutex> gate(m_gate);
    std::lock_guard<std::mutex> locker(m_lock);
    m_tasks.remove(task);
}

void TMRequestor::setPriority(TmTask* task, int offset)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        auto it = m_tasks.find(task);
        if (it != m_tasks.end())
            it.value() = offset;
    }
    task->requestorPriorityChanged(basePriority() + offset);
}

bool TMRequestor::hasTask(TmTask* task) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_tasks.contains(task);
}

QList<TmTask*> TMRequestor::tasks() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_tasks.keys();
}
