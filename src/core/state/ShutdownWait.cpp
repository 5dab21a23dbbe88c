#include "core/state/ShutdownWait.h"

ShutdownWait::ShutdownWait(std::function<bool()> haltAll, int intervalMs, int retries, QObject* parent)
    : QObject(parent), m_haltAll(std::move(haltAll)), m_triesLeft(retries)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ShutdownWait::timerExpired);
}

void ShutdownWait::start()
{
    m_timer.start();
}

void ShutdownWait::timerExpired()
{
    ++m_polls;
    m_halted = m_haltAll && m_haltAll();
    if (m_halted || m_triesLeft == 0) {
        m_done = true;
        emit finished(m_halted);
        return;
    }
    --m_triesLeft;
    m_timer.start();
}
