// A worker thread of its own that runs the tasks queued to it one after
// another. Its owner starts it, and stops it with quit() and wait().
#pragma once

#include <QSharedPointer>
#include <QThread>
#include <QWeakPointer>

#include <memory>

class RunningTask;
class TaskNotifiee;

namespace Private {
class QueueableTaskReceiver;
}

class QueueableTask : public QThread
{
public:
    explicit QueueableTask(QObject* parent = nullptr);
    ~QueueableTask() override;

    // Queues the task; a task that cannot run (the thread is not running) is
    // deleted and its notifiee receives a cancellation.
    void asyncQueueTask(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee);
    // Runs the task at once on the calling thread (the notifiee's) and delivers
    // its outcome synchronously.
    void syncQueueTask(RunningTask* task, QSharedPointer<TaskNotifiee> const& notifiee);

private:
    // Made with the thread object and moved into the thread, so a task queued
    // right after start() is already in the thread's queue when the loop runs.
    std::unique_ptr<Private::QueueableTaskReceiver> m_receiver;
};
