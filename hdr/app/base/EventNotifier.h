// User notifications of failures. The only failure the shell itself shows is
// running out of memory: the notifier posts a NotificationEvent to a hidden
// message box, which opens once however many such events arrive while it is up.
#pragma once

#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QVariant>

class EventNotifier
{
public:
    virtual ~EventNotifier();
    virtual void notify(QString const& text, QVariant const& value) = 0;
    virtual bool isNotificationEvent(QString const& text) const = 0;
};

class NotificationEvent : public QEvent
{
public:
    static QEvent::Type EventType;

    NotificationEvent(QString const& text, QVariant const& value);

    QString const& text() const { return m_text; }
    QVariant const& value() const { return m_value; }

private:
    QString m_text;
    QVariant m_value;
};

class NotificationMessageBox : public QMessageBox
{
    Q_OBJECT
public:
    NotificationMessageBox();

    bool event(QEvent* event) override;
};

class DefaultEventNotifier : public EventNotifier
{
public:
    DefaultEventNotifier();
    ~DefaultEventNotifier() override;

    // May be called from any thread: it only posts.
    void notify(QString const& text, QVariant const& value) override;
    bool isNotificationEvent(QString const& text) const override;

    NotificationMessageBox* messageBox() const { return m_box; }

private:
    NotificationMessageBox* m_box;
};
