// SIGTERM and SIGINT (the session ending, or Ctrl+C in a terminal) quit the
// program the way closing its main window does, so the shut-down runs and
// the next start does not take the run for a crash. A second signal of the
// same kind ends the process at once.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // `quit` runs on this object's thread when a signal has arrived.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    void signalArrived();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};
