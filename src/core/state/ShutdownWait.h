// Waits, without blocking the event loop, until every task slot of the
// program can be taken at once, so no task runs while the program shuts
// down. It asks `haltAll` (which takes all slots or none) `intervalMs` after
// start() and again every `intervalMs` while it fails, at most retries + 1
// times; then it gives up, and shut-down goes on anyway.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class ShutdownWait : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownWait(std::function<bool()> haltAll, int intervalMs = 500, int retries = 40,
                          QObject* parent = nullptr);

    void start();

    bool isDone() const { return m_done; }
    bool halted() const { return m_halted; }
    int polls() const { return m_polls; }
    int triesLeft() const { return m_triesLeft; }

signals:
    // halted: every task slot is taken (and stays taken).
    void finished(bool halted);

private slots:
    void timerExpired();

private:
    std::function<bool()> m_haltAll;
    QTimer m_timer;
    int m_triesLeft;
    int m_polls = 0;
    bool m_done = false;
    bool m_halted = false;
};
