// One of the two background queues that write sidecars, one master at a
// time, from a table of the root database: "Save Settings" writes the
// program's own sidecars of the masters in BXmpExport (instanceTarvel),
// "Export XMP" the standard sidecars of those in XmpExport
// (instanceStandard). Producers add masters to the table and then call
// itemAdded(). Each master taken from the table gets one XmpWriterAsset;
// when it completes the master leaves the table (or waits for one more
// write when it was queued again meanwhile) and the next one starts.
// Progress is counted per cycle, from the first master queued after the
// table was found empty until it is empty again, and reported as a job.
//
// Locks: queueLock first, then the root database's transaction. The
// writer's own locks are never taken under queueLock.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/assets/Workie.h"

#include <QObject>

#include <mutex>

class XmpExportTable;
class XmpWriterAsset;

class XmpManager : public QObject, public AssetRequestor, public Workie
{
    Q_OBJECT
public:
    static XmpManager* instanceStandard();
    static XmpManager* instanceTarvel();

    // Start-up: the base priority, then the rows left from the last run.
    void init();

    // AssetRequestor
    void assetComplete(const BaseAssetPtr& asset, int error) override;

    // Workie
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
    // Empties the standard queue (the master being written is finished);
    // the own queue cannot be cancelled.
    void cancel() override;
    bool isPausable() override;
    bool isCancelable() override;
    bool isComplete() override;
    bool isCancelled() override;

    ~XmpManager() override;

    bool ownSidecars() const { return m_ownSidecars; }
    // The writer that runs, or null.
    AssetPtr<XmpWriterAsset> currentWriter();

public slots:
    // The queue's table has new rows.
    void itemAdded();

private:
    XmpManager(bool ownSidecars, XmpExportTable* table);
    // queueLock held: claims the next master when none is written; the new
    // writer to start, or null.
    AssetPtr<XmpWriterAsset> tryStartOne();
    // Files and starts a writer; queueLock not held.
    void startWriter(const AssetPtr<XmpWriterAsset>& writer);

    // Recursive: the job hub asks for the counters while a report is made.
    std::recursive_mutex queueLock;
    AssetPtr<XmpWriterAsset> m_currentWriter;
    const bool m_ownSidecars;
    XmpExportTable* const queueTable;
    int remainingCount = 0;
    int completedCount = 0;
    int reportedCompleted = 0;
    bool cycleFinished = false;
    bool queueCancelled = false;
};
