#include "app/tasks/QueueableTaskReceiver.h"

#include "app/base/EventHandOff.h"
#include "app/tasks/ProgressEvent.h"
#include "app/tasks/TaskRunnable.h"

#include <QScopedPointer>

namespace Private {

QEvent::Type QueueableTaskEvent::TaskEvent = QEvent::None;

QueueableTaskEvent::QueueableTaskEvent(TaskRunnable* runnable) : QEvent(TaskEvent), m_runnable(runnable) {}

QueueableTaskEvent::~QueueableTaskEvent()
{
    if (m_runnable) {
        m_runnable->dropCancelled();
        delete m_runnable;
    }
}

TaskRunnable* QueueableTaskEvent::take()
{
    TaskRunnable* runnable = m_runnable;
    m_runnable = nullptr;
    return runnable;
}

bool QueueableTaskReceiver::event(QEvent* event)
{
    receiveHandedOffEvent(event);
    if (isRegisteredEventType(event->type(), QueueableTaskEvent::TaskEvent)) {
        QScopedPointer<TaskRunnable> runnable(static_cast<QueueableTaskEvent*>(event)->take());
        if (runnable)
            runnable->run();
        event->accept();
        return true;
    }
    return QObject::event(event);
}

} // namespace Private
