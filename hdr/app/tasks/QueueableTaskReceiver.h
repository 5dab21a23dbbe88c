// The queue thread's receiver: handles one task event at a time, so queued
// tasks run strictly in order.
#pragma once

#include <QEvent>
#include <QObject>

namespace Private {

class TaskRunnable;

class QueueableTaskEvent : public QEvent
{
public:
    static QEvent::Type TaskEvent;

    // Holds the runnable until the receiver takes it; an event destroyed
    // unhandled (the thread stopped first) cancels the task instead of losing it.
    explicit QueueableTaskEvent(TaskRunnable* runnable);
    ~QueueableTaskEvent() override;

    TaskRunnable* take();

private:
    TaskRunnable* m_runnable;
};

class QueueableTaskReceiver : public QObject
{
    Q_OBJECT
public:
    bool event(QEvent* event) override;
};

} // namespace Private
