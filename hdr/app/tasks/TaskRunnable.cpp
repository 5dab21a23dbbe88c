#include "app/tasks/TaskRunnable.h"

#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/TaskNotifiee.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QCoreApplication>

#include <new>

RunningTask::~RunningTask() = default;

ForIterator::~ForIterator() = default;

namespace Private {

void postToNotifiee(QWeakPointer<TaskNotifiee> const& notifiee, QEvent* event)
{
    QSharedPointer<TaskNotifiee> alive = notifiee.toStrongRef();
    if (!alive) {
        delete event;
        return;
    }
    postHandedOffEvent(alive.data(), event);
    releaseInItsThread(alive);
}

TaskRunnable::TaskRunnable(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee)
    : m_task(task), m_notifiee(notifiee)
{
}

TaskRunnable::~TaskRunnable() = default;

void TaskRunnable::dropCancelled()
{
    postToNotifiee(m_notifiee, new TaskNotifieeEvent(TaskNotifieeEvent::CancelledType));
}

void TaskRunnable::run()
{
    takeOver(this);
    QScopedPointer<ProgressDelegate> delegate;
    const auto failed = [&](QString const& message) {
        if (delegate)
            delegate->reportFinishedAsync(100, ProgressRange::Default, QString());
        postToNotifiee(m_notifiee, new TaskExceptionOccurredNotifieeEvent(
                                       TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType, message));
    };
    try {
        {
            QSharedPointer<TaskNotifiee> notifiee = m_notifiee.toStrongRef();
            // A notifiee gone before the start cancels the run.
            if (!notifiee)
                return;
            delegate.reset(notifiee->acquireDelegate());
            releaseInItsThread(notifiee);
        }
        const QVariant result = m_task->onRunning(delegate);
        postToNotifiee(m_notifiee,
                       new TaskCompletedNotifieeEvent(TaskCompletedNotifieeEvent::CompletedType, result));
    } catch (CancellationException const&) {
        if (delegate)
            delegate->commitCancelledAsync(0, ProgressRange::Default, QString());
        postToNotifiee(m_notifiee, new TaskNotifieeEvent(TaskNotifieeEvent::CancelledType));
    } catch (std::bad_alloc const&) {
        failed(OutOfMemoryException().message());
    } catch (HDRException const& e) {
        failed(e.message());
    } catch (std::exception const& e) {
        // Tasks should not let other failures escape; one that does still ends
        // the wait of its notifiee instead of terminating the program.
        failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed(QStringLiteral("unexpected failure"));
    }
}

ForRunningTask::ForRunningTask(QSharedPointer<RunningTask> const& task, QSharedPointer<ForIterator> const& iterator,
                               QWeakPointer<TaskNotifiee> const& notifiee)
    : m_task(task), m_iterator(iterator), m_notifiee(notifiee)
{
}

QVariant ForRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    while (m_iterator->next()) {
        try {
            const QVariant part = m_task->onRunning(delegate);
            postToNotifiee(m_notifiee,
                           new TaskCompletedNotifieeEvent(TaskCompletedNotifieeEvent::PartCompletedType, part));
        } catch (CancellationException const&) {
            throw;
        } catch (OutOfMemoryException const&) {
            throw;
        } catch (std::bad_alloc const&) {
            throw OutOfMemoryException();
        } catch (HDRException const& e) {
            // One failed iteration does not end the loop.
            if (delegate)
                delegate->reportFinishedAsync(100, ProgressRange::Default, QString());
            postToNotifiee(m_notifiee, new TaskExceptionOccurredNotifieeEvent(
                                           TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType,
                                           e.message()));
        }
    }
    return QVariant();
}

} // namespace Private
