#include "app/tasks/DefaultProgressDelegate.h"

#include "app/base/EventHandOff.h"
#include "app/tasks/ProgressEvent.h"

#include <QCoreApplication>

#include <cmath>

DefaultProgressDelegate::DefaultProgressDelegate(QSharedPointer<QObject> const& receiver,
                                                 ProgressRange const& target, QObject* parent)
    : QObject(parent), m_target(target), m_receiver(receiver)
{
    // The slot runs in the emitting (GUI) thread; the worker only reads the flag.
    if (receiver && receiver->metaObject()->indexOfSignal("tryCancelled()") >= 0)
        connect(receiver.data(), SIGNAL(tryCancelled()), this, SLOT(onCancelled()), Qt::DirectConnection);
}

int DefaultProgressDelegate::convertedValue(int value, ProgressRange const& source) const
{
    if (source.width() == m_target.width())
        return m_target.min() + (value - source.min());
    return m_target.min() + int(std::trunc(double(m_target.width()) * source.fraction(value)));
}

void DefaultProgressDelegate::post(QEvent* event)
{
    QSharedPointer<QObject> receiver = m_receiver.toStrongRef();
    if (!receiver) {
        delete event;
        return;
    }
    postHandedOffEvent(receiver.data(), event);
    releaseInItsThread(receiver);
}

void DefaultProgressDelegate::reportStartedAsync(int value, ProgressRange const& range, QString const& text)
{
    post(new ProgressEvent(ProgressEvent::StartedType, convertedValue(value, range), text));
}

void DefaultProgressDelegate::reportProgressAsync(int value, ProgressRange const& range, QString const& text)
{
    post(new ProgressEvent(ProgressEvent::ChangedType, convertedValue(value, range), text));
}

void DefaultProgressDelegate::reportFinishedAsync(int value, ProgressRange const& range, QString const& text)
{
    post(new ProgressEvent(ProgressEvent::FinishedType, convertedValue(value, range), text));
}

void DefaultProgressDelegate::commitCancelledAsync(int value, ProgressRange const& range, QString const& text)
{
    post(new ProgressEvent(ProgressEvent::CancelledType, convertedValue(value, range), text));
}

bool DefaultProgressDelegate::testCancelled() const
{
    return m_cancelled.load() != 0;
}

void DefaultProgressDelegate::onCancelled()
{
    m_cancelled.store(1);
}

SequenceProgressDelegate::SequenceProgressDelegate(unsigned int parts, QSharedPointer<QObject> const& receiver,
                                                   ProgressRange const& target, QObject* parent)
    : DefaultProgressDelegate(receiver, target, parent),
      m_parts(parts),
      // An empty job (no parts) has parts of width 0 rather than a division by zero.
      m_partWidth(parts == 0 ? 0 : int(target.width() / qint64(parts)))
{
}

int SequenceProgressDelegate::overallValue(int value, ProgressRange const& source) const
{
    const double w = m_partWidth;
    return int(std::trunc(w * m_current + w * source.fraction(value)));
}

void SequenceProgressDelegate::reportStartedAsync(int value, ProgressRange const& range, QString const& text)
{
    post(new SequenceProgressEvent(SequenceProgressEvent::PieceStartedType, m_parts, unsigned(m_current),
                                   overallValue(value, range), text));
}

void SequenceProgressDelegate::reportProgressAsync(int value, ProgressRange const& range, QString const& text)
{
    post(new ProgressEvent(ProgressEvent::ChangedType, overallValue(value, range), text));
}

void SequenceProgressDelegate::reportFinishedAsync(int value, ProgressRange const& range, QString const& text)
{
    const int overall = overallValue(value, range);
    ++m_current;
    post(new SequenceProgressEvent(SequenceProgressEvent::PieceFinishedType, m_parts, unsigned(m_current), overall,
                                   text));
    if (unsigned(m_current) == m_parts)
        post(new ProgressEvent(ProgressEvent::FinishedType, overall, text));
}
