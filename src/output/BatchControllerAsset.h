// The one scheduler of batch work. Every batch queue's items meet here: a
// pass stages items round robin over the registered queues (at most batch
// flight + 2 batch assets alive, each starting its preflight at once),
// starts staged ones within the batch flight, retires an item as soon as its
// last image is written (its file may still be going to disk), collects
// finished ones and, when no item of a real queue is left, shows one summary
// of the batch. Preview items are scheduled the same way but are neither
// timed nor summarised.
//
// Passes run as the controller's own task, above all other work. Whatever
// may let work proceed wakes it: a queued item, a paused or resumed job, an
// item almost done or done. Locks, in this order: the controller's wait-list
// lock, the controller lock, a queue's own lock.
#pragma once

#include "output/BatchAsset.h"
#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/TMRequestor.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>

class BatchQueue;

class BatchControllerAsset : public Asset, public AssetRequestor
{
public:
    static AssetPtr<BatchControllerAsset> instance();

    // A queue gained runnable items, or a job was paused or resumed.
    void queueChanged();
    // The item's last image is written: its place under the flight limit
    // may go to the next item.
    void assetAlmostDone(const AssetPtr<BatchAsset>& asset);
    // The item has finished (its error code is set); ignored for an asset
    // that is not staged.
    void assetDone(const AssetPtr<BatchAsset>& asset);

    TMReturnStatus run() override;
    // Never holds a finished result.
    bool valid() override;

    bool tryStageOne();
    bool tryActivateOne();
    void resetPriorities();

    // Where the batch summary goes (text, on the big overlay when an item
    // failed); the command layer's status message unless replaced.
    using SummarySink = std::function<void(const QString& text, bool errors)>;
    static void installSummarySink(SummarySink sink);
    // "s.zzz" below a minute, "m:ss.zzz" below an hour, else "h:mm:ss.zzz".
    static QString elapsedText(qint64 milliseconds);
    // The summary of `completed` items (of which `errors` failed) of the job
    // `jobName` after `milliseconds`.
    static QString summaryText(const QString& jobName, unsigned completed, unsigned errors, qint64 milliseconds);

    // For tests and diagnostics, under the controller lock.
    int stagedCount();
    int activeCount();
    int stagedLimit() const { return m_stagedLimit; }
    int activeLimit() const { return m_activeLimit; }

private:
    BatchControllerAsset();
    ~BatchControllerAsset() override;
    void wake();
    // Queues a pass unless one is queued or running; both locks held.
    void queuePassLocked();
    void showSummaryIfDue();

    TMRequestor m_ownRequestor;
    int m_stagedLimit = 3;
    int m_activeLimit = 1;
    BatchQueue* m_lastServed = nullptr;

    std::mutex m_lock;
    QList<AssetPtr<BatchAsset>> m_staged;
    QList<AssetPtr<BatchAsset>> m_active;
    QList<AssetPtr<BatchAsset>> m_almostDone;
    QList<AssetPtr<BatchAsset>> m_retired;
    QList<AssetPtr<BatchAsset>> m_done;
    QList<AssetPtr<BatchAsset>> m_preview;
    QMap<BatchAsset*, BaseAssetPtr> m_preflight;
    QMap<Asset*, int> m_preflightUses;
    QElapsedTimer m_stopwatch;
    unsigned m_completed = 0;
    unsigned m_errors = 0;
    bool m_timing = false;
    QString m_jobName;
};
