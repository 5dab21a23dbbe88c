#include "EventWaits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>

namespace testsupport {

bool processEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below when nothing else does: a condition set by
    // another thread posts no event. A thread without an event loop has no
    // events to wait for and naps instead.
    std::unique_ptr<QTimer> tick;
    if (QAbstractEventDispatcher::instance()) {
        tick = std::make_unique<QTimer>();
        tick->setTimerType(Qt::PreciseTimer);
        tick->start(2);
    }
    while (true) {
        // What is pending is delivered before `done` is asked, as a loop
        // of plain processEvents calls would.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done())
            return true;
        if (clock.elapsed() > timeoutMs)
            return false;
        if (tick)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QThread::usleep(500);
    }
}

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    processEventsUntil([&clock, ms] { return clock.elapsed() >= ms; }, ms);
}

} // namespace testsupport
