#include "ui/bars/FineTuneProgressReporter.h"

#include "app/base/EventHandOff.h"
#include "app/tasks/ProgressEvent.h"
#include "ui/widgets/controls/StatusBar.h"

FineTuneProgressReporter::FineTuneProgressReporter(StatusBar* statusBar, QObject* parent)
    : QObject(parent), m_statusBar(statusBar)
{
    if (statusBar)
        connect(statusBar, &StatusBar::cancelled, this, &FineTuneProgressReporter::tryCancelled);
}

FineTuneProgressReporter::~FineTuneProgressReporter() = default;

bool FineTuneProgressReporter::event(QEvent* event)
{
    // The delegates post from the worker thread.
    receiveHandedOffEvent(event);
    if (!m_statusBar)
        return QObject::event(event);
    const QEvent::Type type = event->type();
    auto* progress = static_cast<ProgressEvent*>(event);
    if (isRegisteredEventType(type, ProgressEvent::ChangedType)) {
        m_statusBar->notifyProgressValueChanged(progress->value());
    } else if (isRegisteredEventType(type, ProgressEvent::StartedType)) {
        emit processStarted();
        // The task's own text is not shown: the bar says how to abort.
        m_statusBar->notifyActionStarted(QString(), progress->value());
    } else if (isRegisteredEventType(type, ProgressEvent::FinishedType) ||
               isRegisteredEventType(type, ProgressEvent::CancelledType)) {
        m_statusBar->notifyActionEnd();
        emit processEnded();
    } else {
        return QObject::event(event);
    }
    event->accept();
    return true;
}
