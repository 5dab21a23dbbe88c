#include "app/tasks/TaskNotifiee.h"

#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressEvent.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QThread>

QEvent::Type TaskNotifieeEvent::InterruptedType = QEvent::None;
QEvent::Type TaskNotifieeEvent::CancelledType = QEvent::None;
QEvent::Type TaskCompletedNotifieeEvent::PartCompletedType = QEvent::None;
QEvent::Type TaskCompletedNotifieeEvent::CompletedType = QEvent::None;
QEvent::Type TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType = QEvent::None;
QEvent::Type TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType = QEvent::None;

TaskNotifiee::TaskNotifiee() = default;

bool TaskNotifiee::event(QEvent* event)
{
    receiveHandedOffEvent(event);
    const QEvent::Type type = event->type();
    if (isRegisteredEventType(type, TaskCompletedNotifieeEvent::CompletedType)) {
        auto* completed = static_cast<TaskCompletedNotifieeEvent*>(event);
        m_state = Completed;
        const QVariant result = completed->result();
        completed->clearResult();
        onRanToCompletion(result);
    } else if (isRegisteredEventType(type, TaskNotifieeEvent::InterruptedType)) {
        m_state = Interrupted;
        onInterrupted();
    } else if (isRegisteredEventType(type, TaskNotifieeEvent::CancelledType)) {
        m_state = Cancelled;
        onCancelled();
    } else if (isRegisteredEventType(type, TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType)) {
        m_state = ExceptionOccurred;
        onExceptionOccurred(static_cast<TaskExceptionOccurredNotifieeEvent*>(event)->message());
    } else {
        return QObject::event(event);
    }
    event->accept();
    emit finished();
    return true;
}

ProgressDelegate* TaskNotifiee::acquireDelegate() const
{
    return nullptr;
}

TaskNotifiee* TaskNotifiee::clone()
{
    throw NotSupportedException();
}

void TaskNotifiee::onInterrupted() {}

void TaskNotifiee::onCancelled() {}

void TaskNotifiee::onExceptionOccurred(QString const& message)
{
    m_exceptionText = message;
}

void BlockTaskNotifiee::onRanToCompletion(QVariant const& result)
{
    m_result = result;
}

QVariant BlockTaskNotifiee::exec()
{
    if (QThread::currentThread() != thread())
        throw LogicException(QStringLiteral("BlockTaskNotifiee can NOT execute in other than object living thread"));
    if (m_state == Executing)
        throw LogicException(QStringLiteral("Recursively execute detected"));
    m_result = QVariant();
    m_state = Executing;
    try {
        onExecuting();
    } catch (HDRException const& e) {
        m_state = ExceptionOccurred;
        throw HDRException(e);
    }
    switch (m_state) {
    case Completed:
        return m_result;
    case Interrupted:
    case Cancelled:
        throw CancellationException();
    default:
        throw HDRException(m_exceptionText);
    }
}
