// Moves the fine-tune status bar with the progress events of the running
// task and passes the bar's cancel request on to the task's delegates.
#pragma once

#include <QObject>
#include <QPointer>

class StatusBar;

class FineTuneProgressReporter : public QObject
{
    Q_OBJECT
public:
    FineTuneProgressReporter(StatusBar* statusBar, QObject* parent = nullptr);
    ~FineTuneProgressReporter() override;

    bool event(QEvent* event) override;

signals:
    // Every live delegate of the running task connects to it directly.
    void tryCancelled();
    void processStarted();
    void processEnded();

private:
    QPointer<StatusBar> m_statusBar;
};
