// How a running task reports progress and learns of cancellation. A delegate
// lives in the worker thread, converts the task's own scale into the
// receiver's and posts ProgressEvents to the receiver; cancellation flows back
// into a flag the task polls through isCancelled().
#pragma once

#include <QString>

class ProgressRange
{
public:
    // The smaller of the two values is the minimum; the maximum is `to`.
    ProgressRange(int from, int to);

    int min() const { return m_min; }
    int max() const { return m_max; }
    int width() const { return m_max - m_min; }

    // Where `value` lies within this range, 0 for a range of width 0 (which
    // has no defined position; callers never report on one).
    double fraction(int value) const;

    static const ProgressRange Default;

private:
    int m_min;
    int m_max;
};

class ProgressDelegate
{
public:
    virtual ~ProgressDelegate();

    virtual void reportStartedAsync(int value, ProgressRange const& range, QString const& text) = 0;
    virtual void reportProgressAsync(int value, ProgressRange const& range, QString const& text) = 0;
    virtual void reportFinishedAsync(int value, ProgressRange const& range, QString const& text) = 0;
    virtual void commitCancelledAsync(int value, ProgressRange const& range, QString const& text) = 0;
    virtual bool testCancelled() const = 0;

    // True once the application broadcast its cancellation (the main frame is
    // closing) or this delegate's own cancellation was requested. Lock-free:
    // tasks may poll it as often as they like, from any thread.
    bool isCancelled() const;
};

// The application's broadcast-cancelled state. Worker threads read it while
// the GUI thread sets it, so it is an atomic; setting it also keeps the
// application object's property "broadcastCancelled" in step where the
// application offers that property as writable.
void setBroadcastCancelled(bool cancelled);
bool isBroadcastCancelled();
