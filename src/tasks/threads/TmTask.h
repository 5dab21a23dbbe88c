// A schedulable unit of work. Its priority is the largest of what its own
// wait lists ask for, what each requestor gives it (base plus offset) and
// what each dependent passes on (the dependent's priority plus an offset).
// A change at any source propagates at once: the task is re-sorted in its
// run queue, raised or recomputed dependencies follow, and so does the list
// the task waits on, and that list's owner, transitively. Raising takes the
// cheap bump path; anything that may lower a priority recomputes.
//
// Lock order: a task's lock, then its resource's queue lock (briefly), then a
// dependency's lock, then the lock of the list the task waits on, then that
// list's owner's lock.
#pragma once

#include "tasks/threads/TMReturnStatus.h"

#include <QList>
#include <QMap>

#include <atomic>
#include <mutex>

class TMRequestor;
class TMResource;
class TMWaitList;

class TmTask
{
public:
    TmTask();
    TmTask(const TmTask&) = delete;
    TmTask& operator=(const TmTask&) = delete;
    // Withdraws from the requestors. Dependency links are not undone: their
    // owners remove them before a task dies.
    virtual ~TmTask();

    virtual TMResource* resource() const = 0;
    // The priority the task's own wait lists ask for.
    virtual int waitListPriority() = 0;
    virtual TMReturnStatus run() = 0;
    virtual void queued();
    virtual void dequeued();
    virtual void addRequestor(TMRequestor* requestor, int priority);
    virtual void removeRequestor(TMRequestor* requestor);
    virtual bool hasRequestors();
    virtual QList<TMWaitList*> waitLists() = 0;
    // Whether tasks like this one come in quick runs: a worker that ran one
    // and finds nothing queued looks for the next a moment before it parks
    // (see TMMangler::spinForWork). A task that comes alone, set going
    // now and then by another thread, says no: after it the look only
    // burns the processor, and the worker parks at once.
    virtual bool comesInRuns() const { return true; }

    int priority() const { return m_priority.load(std::memory_order_relaxed); }

    // These expect the caller to hold taskLock().
    int calculatePriority();
    int bumpPriority(int priority);
    void updateDependencies(bool increased);
    void updateBlockedOn(bool increased);

    // These take taskLock() themselves.
    void updatePriority();
    void requestorPriorityChanged(int ignored);
    void waitListPriorityChanged(int priority, bool increased);
    void dependentPriorityChanged(TmTask* dependent, int priority, bool increased);
    void addDependent(TmTask* dependent, int offset);
    void removeDependent(TmTask* dependent);
    void addDependency(TmTask* dependency);
    void removeDependency(TmTask* dependency);
    // Whether a change of this task's priority reaches the tasks it depends
    // on (on unless switched off). A task whose wait for them is over may
    // switch it off before it completes: the priority its waiters then take
    // away would otherwise be passed on to each of them, to no end, while
    // the task's own end removes the links anyway.
    void setPassesPriority(bool on);

    std::mutex& taskLock() { return m_lock; }

    bool isQueued() const { return m_queued.load(); }
    // The list the task last waited on since it was queued, and the error
    // that list completed with; both stay readable by the task's next run.
    TMWaitList* blockedOn() const { return m_blockedOn.load(); }
    int lastWaitError() const { return m_lastWaitError.load(); }
    bool isBlockedOnList() const { return m_blockedOnList.load(); }
    bool isBlockedInThread() const { return m_blockedInThread.load(); }

    QList<TMRequestor*> requestors();
    QMap<TmTask*, int> dependents();
    QList<TmTask*> dependencies();

private:
    friend class TMMangler;
    friend class TMResource;

    // Stores a new priority and passes it on (caller holds the task lock).
    void applyPriority(int priority, bool increased);

    // What queueing and running touch for every task comes first, so that it
    // shares one cache line.
    std::atomic<bool> m_queued{false};
    std::atomic<bool> m_blockedInThread{false};
    std::atomic<bool> m_blockedOnList{false};
    std::atomic<int> m_priority{0};
    std::atomic<int> m_lastWaitError{0};
    std::atomic<TMWaitList*> m_blockedOn{nullptr};
    // Run-queue links, guarded by the queue lock of the resource that files
    // the task.
    TmTask* m_queuePrev = nullptr;
    TmTask* m_queueNext = nullptr;
    int m_filedPriority = 0;
    std::atomic<TMResource*> m_filedIn{nullptr};

    QMap<TmTask*, int> m_dependents;
    QList<TMRequestor*> m_requestors;
    QMap<TmTask*, bool> m_dependencies;
    bool m_passesPriority = true;
    std::mutex m_lock;
};
