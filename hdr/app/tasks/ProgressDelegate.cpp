#include "app/tasks/ProgressDelegate.h"

#include "app/tasks/ProgressEvent.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <atomic>

namespace {
std::atomic<bool> g_broadcastCancelled{false};
}

const ProgressRange ProgressRange::Default(0, 100);

ProgressRange::ProgressRange(int from, int to) : m_min(from < to ? from : to), m_max(to) {}

double ProgressRange::fraction(int value) const
{
    const int w = width();
    if (w == 0)
        return 0.0;
    return (double(value) - double(m_min)) / double(w);
}

ProgressDelegate::~ProgressDelegate() = default;

bool ProgressDelegate::isCancelled() const
{
    return isBroadcastCancelled() || testCancelled();
}

void setBroadcastCancelled(bool cancelled)
{
    g_broadcastCancelled.store(cancelled);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        app->setProperty("broadcastCancelled", cancelled);
}

bool isBroadcastCancelled()
{
    return g_broadcastCancelled.load();
}

QEvent::Type ProgressEvent::StartedType = QEvent::None;
QEvent::Type ProgressEvent::ChangedType = QEvent::None;
QEvent::Type ProgressEvent::FinishedType = QEvent::None;
QEvent::Type ProgressEvent::CancelledType = QEvent::None;
QEvent::Type SequenceProgressEvent::PieceStartedType = QEvent::None;
QEvent::Type SequenceProgressEvent::PieceChangedType = QEvent::None;
QEvent::Type SequenceProgressEvent::PieceFinishedType = QEvent::None;

ProgressEvent::ProgressEvent(QEvent::Type type, int value, QString const& text)
    : QEvent(type), m_value(value), m_text(text)
{
}

SequenceProgressEvent::SequenceProgressEvent(QEvent::Type type, unsigned int count, unsigned int index, int value,
                                             QString const& text)
    : ProgressEvent(type, value, text), m_count(count), m_index(index)
{
}
