// Builds the cached previews of versions in the background. Work arrives as
// rows of the root database's ImportPreview table: producers (the folder
// import, settings and version commands) add versions and call
// doPreviewAdded(). The manager turns a few rows at a time into items of its
// own hidden batch queue "Preview", whose one output makes the batch engine
// run each version's writer, and deletes finished rows in one step a few
// seconds after the first of a group finished, so that an interrupted run
// finds them again. It reports its progress to the job-status hub as a job
// that can be paused but not cancelled.
//
// doPreviewAdded never blocks: a caller that finds the manager busy has it
// run again 100 ms later on the manager's thread. Timers live on that
// thread only; other threads reach them through posted calls.
#pragma once

#include "core/base/DbID.h"
#include "library/output/BatchQueue.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <mutex>

class PreviewManager : public QObject, public BatchQueue
{
    Q_OBJECT
public:
    static constexpr int kRemoveDelayMs = 5000;
    static constexpr int kRetryMs = 100;
    // The queue is refilled when it holds at most this many items...
    static constexpr int kRefillAt = 5;
    // ...with at most this many rows.
    static constexpr int kRowsPerRefill = 20;

    // The program's manager, made on first use. Every manager lives on the
    // application's thread, whichever thread makes it.
    static PreviewManager* instance();
    // A manager of its own with its delays (the program's uses the
    // constants).
    explicit PreviewManager(int removeDelayMs = kRemoveDelayMs, int retryMs = kRetryMs);
    ~PreviewManager() override;

    // Start-up, after the main window: takes up rows an earlier run left.
    void init();

    void queueItem(BatchItem* item) override;
    // The batch engine is done with the item: its row leaves the table with
    // the next group, and the queue is refilled.
    void removeItem(BatchItem* item) override;

    // ---- the job-status view ----
    QString name() override;
    QString description() override;
    QString currentJob() override;
    QString currentItem() override;
    int remaining() override;
    int completed() override;
    int totalJobs() override;
    bool isPaused() override;
    void setPaused(bool paused) override;
    bool isIdle() override;
    bool isPausable() override;
    bool isCancelable() override;
    bool isOnHeap() override;

    // Finished versions whose rows are still in the table.
    QList<DbID> completedVersions();
    bool removeTimerActive() const { return removeTimer.isActive(); }
    // Calls of doPreviewAdded that found the manager busy.
    int retries() const { return m_retries.load(); }
    // The manager's lock; tests hold it to make callers retry.
    std::mutex& managerLock() { return mutex; }

public slots:
    // Rows were added; any thread.
    void doPreviewAdded();
    void doRemoveCompleted();
    void doStartRemoveTimer();

signals:
    void startRemoveTimer();

private:
    std::mutex mutex;
    QTimer removeTimer;
    int m_retryMs;
    QList<DbID> m_completedVersions;
    std::atomic<int> remainingCount{0};
    std::atomic<int> completedCount{0};
    std::atomic<int> reportedCompleted{0};
    std::atomic<bool> idle{true};
    // A timer start is requested or the timer runs: read on any thread,
    // where the timer itself may not be asked.
    std::atomic<bool> m_removeRequested{false};
    std::atomic<int> m_retries{0};
};
