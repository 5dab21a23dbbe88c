// The queue of import jobs. Whoever wants an import writes a row into the
// root database's ImportJob table (ImportJobTable::createJob wakes the
// manager); the manager starts one FolderImportAsset for every row not yet
// running (at most two browse jobs into the cache catalog at once), gives
// the job the user looks at a higher priority, cancels jobs on request and
// deletes a job's rows when it completes. A job that ends with an error is
// reported to the user and the log before its rows go.
#pragma once

#include "library/base/FileWatcher.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QUuid>

class ImportManager : public QObject, public AssetRequestor
{
    Q_OBJECT
public:
    static constexpr int kBasePriority = 120000;
    static constexpr int kTopJobOffset = 1000;
    static constexpr int kMaxBrowseJobs = 2;

    static ImportManager* instance();

    // Start-up, once the catalogs are open: installs the wake-up of the job
    // table and the folder watcher's re-import, and starts the jobs an
    // earlier run left.
    void init();
    // Shut-down: cancels every running job and waits until each has
    // completed, at most `timeoutMs` (GUI thread: completions arrive there).
    // A job still running then keeps its rows for the next start. True
    // when every job ended in time.
    bool shutdown(int timeoutMs = 30000);

    // Any thread: starts the new rows on the GUI thread.
    void jobAdded();
    // Any thread.
    void setTopJob(QUuid uid);
    void cancelJob(QUuid uid);
    // Cancels every running job (the shut-down question's Cancel All).
    void cancelAll();

    // The running job of a row; null when it does not run.
    AssetPtr<FolderImportAsset> job(const QUuid& uid);
    int runningJobs();

    void assetComplete(const BaseAssetPtr& asset, int error) override;

    // The folder watcher's images to be read again: one in-place job per
    // folder, naming its files.
    static void reimport(const FileWatcher::ImportItems& items);

public slots:
    void doJobAdded();

signals:
    void fireJob();
    // A job ended and its rows are gone; error 0 for success.
    void jobFinished(QUuid uid, int error);
    // A job's work is over (error 0 for success): sent before its summary
    // is shown, which may wait for the user, and before its rows go.
    void jobImported(QUuid uid, int error);

private:
    ImportManager();

    QMutex m_lock;
    int m_runningTmp = 0;
    QMap<QUuid, AssetPtr<FolderImportAsset>> m_jobs;
    QMap<FolderImportAsset*, QUuid> m_jobIds;
    QMap<QUuid, bool> m_tmpJobs;
    QUuid m_topJob;
};
