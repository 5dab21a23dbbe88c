// The fine-tune step's serial queue: every change runs one at a time, in the
// order it arrived, on the queue's worker thread or inline on the GUI thread.
// It holds task makers and starts the next only once the previous outcome has
// been applied, so nothing here needs a lock. GUI thread only.
#pragma once

#include "app/tasks/TaskCreateable.h"

#include <QObject>
#include <QSharedPointer>

#include <deque>
#include <memory>

class QueueableTask;
class TaskNotifiee;

class PreprocessingTaskQueue : public QObject
{
    Q_OBJECT
public:
    explicit PreprocessingTaskQueue(QSharedPointer<TaskNotifiee> const& notifiee);
    ~PreprocessingTaskQueue() override;

    bool canQueue(TaskCreateable::TaskType type) const;
    // Takes ownership; throws InvalidArgumentException "null createable".
    void queue(TaskCreateable* creator);
    // Ends the working maker and starts the next pending one.
    void startNextIfPossible();
    // Drops the working and every pending maker (a running task is not stopped).
    void clearQueue();
    void start();
    // Quits the worker thread and waits for it without a time limit.
    void waitTillFinish();
    void disableUndo();

    // The maker whose task runs or is about to run; null when idle.
    TaskCreateable* workingCreator() const { return m_working; }
    bool isWorking() const { return m_working != nullptr; }
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void workingStatusChanged(bool working);
    void statusChanged(TaskCreateable::TaskType type, bool enabled);

private slots:
    void onWorkingStatusChanged(bool working);

private:
    void startCreator(TaskCreateable* creator);
    void endWorking();
    void setAvailable(TaskCreateable::TaskType type, bool available);

    QSharedPointer<TaskNotifiee> m_notifiee;
    std::unique_ptr<QueueableTask> m_worker;
    TaskCreateable* m_working = nullptr;
    std::deque<TaskCreateable*> m_pending;
    bool m_available[3] = {true, true, true};
    // Inline tasks start the next maker from inside their own delivery; the
    // outermost run picks such a start up in a loop instead of recursing, so
    // a long run of queued dabs cannot grow the stack.
    bool m_runningInline = false;
    TaskCreateable* m_deferredInline = nullptr;
};
