// The GUI-thread objects that learn how a task ended. Runners post them events
// (never touch them directly); the notifiee turns each outcome into a virtual
// call and a finished() signal, and supplies the task's progress delegate.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class ProgressDelegate;

class TaskNotifiee : public QObject
{
    Q_OBJECT
public:
    enum State { Created = 0, Executing = 1, Completed = 2, Interrupted = 3, Cancelled = 4, ExceptionOccurred = 5 };

    TaskNotifiee();

    bool event(QEvent* event) override;

    // Called on the worker thread when a run starts; the caller owns the result.
    virtual ProgressDelegate* acquireDelegate() const;
    virtual TaskNotifiee* clone();
    virtual void onRanToCompletion(QVariant const& result) = 0;
    virtual void onInterrupted();
    virtual void onCancelled();
    virtual void onExceptionOccurred(QString const& message);

    int state() const { return m_state; }
    QString const& exceptionText() const { return m_exceptionText; }

signals:
    void finished();

protected:
    int m_state = Created;
    QString m_exceptionText;
};

// Lets GUI code wait for a task like a function call: exec() returns the
// result or throws the task's failure.
class BlockTaskNotifiee : public TaskNotifiee
{
    Q_OBJECT
public:
    void onRanToCompletion(QVariant const& result) override;
    // Returns once the task's outcome has been handled.
    virtual void onExecuting() = 0;

    QVariant exec();

protected:
    QVariant m_result;
};
