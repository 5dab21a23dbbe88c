// The events that carry a task's outcome to its notifiee in the GUI thread.
#pragma once

#include <QEvent>
#include <QString>
#include <QVariant>

class TaskNotifieeEvent : public QEvent
{
public:
    static QEvent::Type InterruptedType;
    static QEvent::Type CancelledType;

    explicit TaskNotifieeEvent(QEvent::Type type) : QEvent(type) {}
};

class TaskCompletedNotifieeEvent : public QEvent
{
public:
    static QEvent::Type PartCompletedType;
    static QEvent::Type CompletedType;

    TaskCompletedNotifieeEvent(QEvent::Type type, QVariant const& result) : QEvent(type), m_result(result) {}
    explicit TaskCompletedNotifieeEvent(QVariant const& result) : QEvent(CompletedType), m_result(result) {}

    QVariant const& result() const { return m_result; }
    void clearResult() { m_result = QVariant(); }

private:
    QVariant m_result;
};

class TaskExceptionOccurredNotifieeEvent : public QEvent
{
public:
    static QEvent::Type ExceptionOccurredType;
    static QEvent::Type PartExceptionOccurredType;

    TaskExceptionOccurredNotifieeEvent(QEvent::Type type, QString const& message) : QEvent(type), m_message(message)
    {
    }

    QString const& message() const { return m_message; }

private:
    QString m_message;
};
