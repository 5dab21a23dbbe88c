// The status panel of long-running jobs: one line per job registered with
// the job hub (name, progress, pause and cancel), removed a few seconds after
// the job completed or left the hub. The minimizable wrapper shrinks it to an
// animated indicator while the tool box beside it is collapsed.
#pragma once

#include "tasks/assets/WorkieHub.h"
#include "ui/widgets/CMinimizableWidget.h"

#include <QMap>
#include <QTimer>
#include <QWidget>

#include <functional>

class CIconButton;
class QLabel;
class QMovie;
class QProgressBar;

class WorkLineItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WorkLineItemWidget(QWidget* parent = nullptr);

    void setValues(const WorkStatus& status);
    bool hasNoWork() const;
    int jobId() const { return m_jobId; }

    QProgressBar* progressBar() const { return m_progress; }
    QLabel* nameLabel() const { return m_name; }
    CIconButton* pauseButton() const { return m_pause; }
    CIconButton* cancelButton() const { return m_cancel; }

    // The name as the line shows it: without a trailing " ^^^copy" or
    // " ^^^copy_<digits>", cut with an ellipsis at 80 pixels.
    QString displayName(const QString& name) const;

public slots:
    void doCancel();
    void doPause(bool paused);

private:
    int m_jobId = -1;
    QProgressBar* m_progress;
    QLabel* m_name;
    CIconButton* m_pause;
    CIconButton* m_cancel;
};

class WorkProgressWidget : public QWidget, public WorkProgressPanel
{
    Q_OBJECT

public:
    explicit WorkProgressWidget(QWidget* parent = nullptr);
    ~WorkProgressWidget() override;

    void updateJob(WorkStatus status) override;
    void removeJob(int id) override;

    WorkLineItemWidget* line(int id) const { return m_lines.value(id); }
    QList<int> lineIds() const { return m_lines.keys(); }
    // Scheduled removal times in milliseconds of the panel's clock.
    QMap<int, qint64> removals() const { return m_removals; }
    QTimer& removalTimer() { return m_timer; }

    // The monotonic millisecond clock removals are timed by; tests install
    // their own (null: the real one).
    static void setClock(std::function<qint64()> clock);
    static qint64 now();

signals:
    void jobAdded(int nID);
    void jobRemoved(int nID);

public slots:
    void removeExpired();
    void minimize();
    void maximize();
    void updateTimer();

private:
    void schedule(int id, qint64 delay);

    QTimer m_timer;
    QMap<int, WorkLineItemWidget*> m_lines;
    QMap<int, qint64> m_removals;
};

class MinimizableWorkProgressWidget : public CMinimizableWidget
{
    Q_OBJECT

public:
    explicit MinimizableWorkProgressWidget(QWidget* parent = nullptr);

    WorkProgressWidget* progressWidget() const { return m_progress; }
    QLabel* animationLabel() const { return m_animationLabel; }
    QMovie* movie() const { return m_movie; }
    QList<int> jobIds() const { return m_ids; }

public slots:
    void jobAdded(int nID);
    void jobRemoved(int nID);

private:
    WorkProgressWidget* m_progress;
    QMovie* m_movie;
    QList<int> m_ids;
    QLabel* m_animationLabel;
};
