// Progress reports as they reach the receiver (usually the processing dialog),
// with the value already in the receiver's scale.
#pragma once

#include <QEvent>
#include <QString>

class ProgressEvent : public QEvent
{
public:
    static QEvent::Type StartedType;
    static QEvent::Type ChangedType;
    static QEvent::Type FinishedType;
    static QEvent::Type CancelledType;

    ProgressEvent(QEvent::Type type, int value, QString const& text);

    int value() const { return m_value; }
    QString const& text() const { return m_text; }

private:
    int m_value;
    QString m_text;
};

// A report about one part of a job made of several consecutive parts.
class SequenceProgressEvent : public ProgressEvent
{
public:
    static QEvent::Type PieceStartedType;
    // Registered and understood by receivers; no delegate sends it.
    static QEvent::Type PieceChangedType;
    static QEvent::Type PieceFinishedType;

    SequenceProgressEvent(QEvent::Type type, unsigned int count, unsigned int index, int value,
                          QString const& text);

    unsigned int count() const { return m_count; }
    unsigned int index() const { return m_index; }

private:
    unsigned int m_count;
    unsigned int m_index;
};

// True when `type` is one of the registered `registered` values (an
// unregistered type is QEvent::None and never matches).
inline bool isRegisteredEventType(QEvent::Type type, QEvent::Type registered)
{
    return registered != QEvent::None && type == registered;
}
