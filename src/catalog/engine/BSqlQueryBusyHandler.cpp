#include "catalog/engine/BSqlQueryBusyHandler.h"

#include <QDebug>
#include <QElapsedTimer>

void BSqlQueryBusyHandler::tryBlock()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    // At most one running piece of work: the caller's own, so whoever holds
    // the lock is outside this process or about to finish; everybody retries.
    if (m_inFlight.load() - m_sleepers < 2) {
        m_wait.notify_all();
        return;
    }
    QElapsedTimer watch;
    watch.start();
    ++m_sleepers;
    m_wait.wait_for(locker, std::chrono::milliseconds(5000));
    --m_sleepers;
    qDebug("SleepTime: %d ms", int(watch.elapsed()));
}

void BSqlQueryBusyHandler::active()
{
    m_inFlight.fetch_add(1);
}

void BSqlQueryBusyHandler::inactive()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_inFlight.fetch_sub(1);
    if (m_sleepers > 0)
        m_wait.notify_all();
}

void BSqlQueryBusyHandler::wakeAll()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_wait.notify_all();
}
