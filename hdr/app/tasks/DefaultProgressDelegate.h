// The delegates that post progress events to a receiver in the GUI thread.
#pragma once

#include "app/tasks/ProgressDelegate.h"

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include <atomic>

// Converts the task's scale into the receiver's range and posts one event per
// report. A receiver with a tryCancelled() signal cancels through it.
class DefaultProgressDelegate : public QObject, public ProgressDelegate
{
    Q_OBJECT
public:
    DefaultProgressDelegate(QSharedPointer<QObject> const& receiver, ProgressRange const& target,
                            QObject* parent = nullptr);

    void reportStartedAsync(int value, ProgressRange const& range, QString const& text) override;
    void reportProgressAsync(int value, ProgressRange const& range, QString const& text) override;
    void reportFinishedAsync(int value, ProgressRange const& range, QString const& text) override;
    void commitCancelledAsync(int value, ProgressRange const& range, QString const& text) override;
    bool testCancelled() const override;

    ProgressRange const& targetRange() const { return m_target; }

protected:
    int convertedValue(int value, ProgressRange const& source) const;
    // Posts `event` to the receiver if it still exists, else drops it.
    void post(QEvent* event);

private slots:
    void onCancelled();

private:
    // Written by the GUI thread (the receiver's signal), read by the worker.
    std::atomic<int> m_cancelled{0};
    ProgressRange m_target;
    QWeakPointer<QObject> m_receiver;
};

// Maps a job of consecutive parts, each reporting on its own scale, into one
// target range starting at 0.
class SequenceProgressDelegate : public DefaultProgressDelegate
{
    Q_OBJECT
public:
    SequenceProgressDelegate(unsigned int parts, QSharedPointer<QObject> const& receiver,
                             ProgressRange const& target, QObject* parent = nullptr);

    void reportStartedAsync(int value, ProgressRange const& range, QString const& text) override;
    void reportProgressAsync(int value, ProgressRange const& range, QString const& text) override;
    void reportFinishedAsync(int value, ProgressRange const& range, QString const& text) override;

    unsigned int partCount() const { return m_parts; }
    int partWidth() const { return m_partWidth; }

private:
    int overallValue(int value, ProgressRange const& source) const;

    unsigned int m_parts;
    int m_partWidth;
    int m_current = 0;
};
