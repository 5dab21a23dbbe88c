#include "app/tasks/QueueableTask.h"

#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"
#include "app/tasks/TaskNotifieeEvent.h"
#include "app/tasks/QueueableTaskReceiver.h"
#include "app/tasks/TaskRunnable.h"

#include <QCoreApplication>
#include <QScopedPointer>

QueueableTask::QueueableTask(QObject* parent)
    : QThread(parent), m_receiver(std::make_unique<Private::QueueableTaskReceiver>())
{
    m_receiver->moveToThread(this);
}

QueueableTask::~QueueableTask()
{
    quit();
    wait();
    // Events still queued to the receiver are destroyed with it and cancel their tasks.
    m_receiver.reset();
}

void QueueableTask::asyncQueueTask(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee)
{
    auto* runnable = new Private::TaskRunnable(task, notifiee);
    if (!task || !isRunning()) {
        runnable->dropCancelled();
        delete runnable;
        return;
    }
    postHandedOffEvent(m_receiver.get(), new Private::QueueableTaskEvent(runnable));
}

void QueueableTask::syncQueueTask(RunningTask* task, QSharedPointer<TaskNotifiee> const& notifiee)
{
    QScopedPointer<RunningTask> owned(task);
    if (!notifiee)
        return;
    if (!task || !isRunning()) {
        TaskNotifieeEvent cancelled(TaskNotifieeEvent::CancelledType);
        QCoreApplication::sendEvent(notifiee.data(), &cancelled);
        return;
    }
    const QScopedPointer<ProgressDelegate> noDelegate;
    QVariant result;
    try {
        result = task->onRunning(noDelegate);
    } catch (HDRException const& e) {
        TaskExceptionOccurredNotifieeEvent failed(TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType,
                                                  e.message());
        QCoreApplication::sendEvent(notifiee.data(), &failed);
        return;
    }
    TaskCompletedNotifieeEvent completed(TaskCompletedNotifieeEvent::CompletedType, result);
    QCoreApplication::sendEvent(notifiee.data(), &completed);
}
