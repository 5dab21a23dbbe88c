// Whoever wants tasks done: a base priority plus a per-task offset, passed
// on to each task it has asked for. The task-to-offset map is guarded by a
// plain lock that is never held while calling out, so a task recomputing its
// priority can always read this requestor's share. Loops that call out over
// the tasks take the gate for reading; removing a task takes it for writing,
// so a task that is being withdrawn is not called by such a loop any more.
#pragma once

#include <QMap>

#include <atomic>
#include <mutex>
#include <shared_mutex>

class TmTask;

class TMRequestor
{
public:
    TMRequestor();
    TMRequestor(const TMRequestor&) = delete;
    TMRequestor& operator=(const TMRequestor&) = delete;
    // Withdraws from every task, which recomputes its priority without this one.
    virtual ~TMRequestor();

    int basePriority() const { return m_basePriority.load(std::memory_order_relaxed); }
    void setBasePriority(int priority);

    // Base priority plus the task's offset; 0 for a task it has no entry for.
    int priority(TmTask* task) const;

    // Enters the task (replacing an earlier offset) and raises it.
    void addTask(TmTask* task, int offset);
    // With callBack the task first drops this requestor and recomputes.
    void removeTask(TmTask* task, bool callBack);
    // Changes the offset of a known task; the task recomputes either way.
    void setPriority(TmTask* task, int offset);

    bool hasTask(TmTask* task) const;
    QList<TmTask*> tasks() const;

    // Whether it is an AssetRequestor, which assets enter among their
    // requestors. A plain member rather than a type check, so that it still
    // answers while the requestor is being destroyed.
    bool isAssetRequestor() const { return m_assetRequestor; }

protected:
    void setAssetRequestor() { m_assetRequestor = true; }

private:
    std::atomic<int> m_basePriority{1};
    bool m_assetRequestor = false;
    QMap<TmTask*, int> m_tasks;
    mutable std::mutex m_lock;
    std::shared_mutex m_gate;
};
