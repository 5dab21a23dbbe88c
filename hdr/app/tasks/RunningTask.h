// A long piece of work, run by RunnableTask (Qt's global pool) or by a
// QueueableTask thread. It reports progress and polls for cancellation
// through the delegate (which may be null) and signals cancellation by
// throwing CancellationException.
#pragma once

#include <QScopedPointer>
#include <QVariant>

class ProgressDelegate;

class RunningTask
{
public:
    virtual ~RunningTask();
    virtual QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) = 0;
};

// The iterations of a looped task; a task class may implement both.
class ForIterator
{
public:
    virtual ~ForIterator();
    // Advances to the next iteration; false when there is none.
    virtual bool next() = 0;
    virtual unsigned int iterationCount() = 0;
};
