// Helpers shared by the ZandrelHDR app tests.
#pragma once

#include "HDRBrackets.h"

#include "app/images/ComposedDataSet.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/tasks/ProgressDelegate.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace hdrtest {

// A radiance ramp over four decades (red, 0.7 green, 0.4 blue) with its base
// layer.
ComposedDataSet radianceRamp(int width, int height);

// Every sample of an 8- or 16-bit RGB picture, row by row.
inline std::vector<int> pictureSamples(HDRImage const& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width() * 3; ++i)
            out.push_back(image.isHDRImage() ? reinterpret_cast<unsigned short const*>(image.constScanLine(y))[i]
                                             : image.constScanLine(y)[i]);
    return out;
}

// Processes events until `done` holds or five seconds pass; returns `done()`.
inline bool waitUntil(std::function<bool()> const& done, int timeoutMs = 5000)
{
    return testsupport::processEventsUntil(done, timeoutMs);
}

// Occupies every thread of the global pool until released (or destroyed), so
// a task started meanwhile waits in the queue.
class PoolBlocker
{
public:
    PoolBlocker();
    ~PoolBlocker();
    void release();

private:
    QSemaphore m_release;
    std::atomic<int> m_blocked{0};
    int m_threads = 0;
};

// A delegate that records every call: kind ('S'tarted, 'P'rogress,
// 'F'inished, 'C'ancelled), value and range; cancelled on demand.
class RecordingDelegate : public ProgressDelegate
{
public:
    struct Call
    {
        char kind;
        int value;
        int min;
        int max;
    };
    std::vector<Call> calls;
    bool cancelled = false;

    void reportStartedAsync(int v, ProgressRange const& r, QString const&) override { calls.push_back({'S', v, r.min(), r.max()}); }
    void reportProgressAsync(int v, ProgressRange const& r, QString const&) override { calls.push_back({'P', v, r.min(), r.max()}); }
    void reportFinishedAsync(int v, ProgressRange const& r, QString const&) override { calls.push_back({'F', v, r.min(), r.max()}); }
    void commitCancelledAsync(int v, ProgressRange const& r, QString const&) override { calls.push_back({'C', v, r.min(), r.max()}); }
    bool testCancelled() const override { return cancelled; }

    QString kinds() const
    {
        QString k;
        for (const Call& c : calls)
            k += QChar(c.kind);
        return k;
    }
};

// The message of the HDRException `f` throws, or "<no failure>".
template <typename F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (HDRException const& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// The build folder's screenshots/ (created when missing).
QString screenshotPath(QString const& name);

} // namespace hdrtest
