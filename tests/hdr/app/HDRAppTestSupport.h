// Helpers shared by the ZandrelHDR app tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace hdrtest {

// Processes events until `done` holds or five seconds pass; returns `done()`.
inline bool waitUntil(std::function<bool()> const& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The build folder's screenshots/ (created when missing).
QString screenshotPath(QString const& name);

} // namespace hdrtest
