#include "app/base/EventNotifier.h"

#include "app/base/EventHandOff.h"

#include <QCoreApplication>

EventNotifier::~EventNotifier() = default;

QEvent::Type NotificationEvent::EventType = QEvent::None;

NotificationEvent::NotificationEvent(QString const& text, QVariant const& value)
    : QEvent(EventType), m_text(text), m_value(value)
{
}

NotificationMessageBox::NotificationMessageBox()
    : QMessageBox(QMessageBox::Warning, tr("Zandrel HDR"),
                  tr("Not enough memory to complete this action. Please close one or more documents or "
                     "applications and try again."),
                  QMessageBox::Ok, nullptr)
{
}

bool NotificationMessageBox::event(QEvent* event)
{
    receiveHandedOffEvent(event);
    if (event->type() == NotificationEvent::EventType && NotificationEvent::EventType != QEvent::None) {
        // Failures arriving while the box is up are absorbed by the open box.
        if (!isVisible())
            exec();
        event->accept();
        return true;
    }
    return QMessageBox::event(event);
}

DefaultEventNotifier::DefaultEventNotifier() : m_box(new NotificationMessageBox) {}

DefaultEventNotifier::~DefaultEventNotifier()
{
    delete m_box;
}

void DefaultEventNotifier::notify(QString const& text, QVariant const& value)
{
    postHandedOffEvent(m_box, new NotificationEvent(text, value));
}

bool DefaultEventNotifier::isNotificationEvent(QString const& text) const
{
    return text.compare(QLatin1String("out of memory"), Qt::CaseInsensitive) == 0;
}
