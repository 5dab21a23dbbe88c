// Runs one task on a worker thread and posts its outcome to the notifiee.
#pragma once

#include "app/tasks/RunningTask.h"

#include <QRunnable>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class QEvent;
class TaskNotifiee;

namespace Private {

class TaskRunnable : public QRunnable
{
public:
    // Takes ownership of the task.
    TaskRunnable(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee);
    ~TaskRunnable() override;

    void run() override;

    // The task will not run: its notifiee, if still there, learns of a cancellation.
    void dropCancelled();

private:
    QScopedPointer<RunningTask> m_task;
    QWeakPointer<TaskNotifiee> m_notifiee;
};

// Posts `event` to the notifiee if it still exists; otherwise drops it.
void postToNotifiee(QWeakPointer<TaskNotifiee> const& notifiee, QEvent* event);

// The wrapper that runs a task once per iteration of its iterator.
class ForRunningTask : public RunningTask
{
public:
    ForRunningTask(QSharedPointer<RunningTask> const& task, QSharedPointer<ForIterator> const& iterator,
                   QWeakPointer<TaskNotifiee> const& notifiee);

    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

private:
    QSharedPointer<RunningTask> m_task;
    QSharedPointer<ForIterator> m_iterator;
    QWeakPointer<TaskNotifiee> m_notifiee;
};

} // namespace Private
