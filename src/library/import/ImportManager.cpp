#include "library/import/ImportManager.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/engine/DbManager.h"
#include "core/state/UserPrompt.h"
#include "library/import/FolderImportAsset.h"
#include "library/import/ImportSummary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

ImportManager* ImportManager::instance()
{
    static ImportManager manager;
    return &manager;
}

ImportManager::ImportManager()
{
    setBasePriority(kBasePriority);
}

void ImportManager::init()
{
    setBasePriority(kBasePriority);
    // Safe to call again: one connection, the hooks installed anew.
    connect(this, &ImportManager::fireJob, this, &ImportManager::doJobAdded,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    ImportJobTable::setJobAddedHook([] { ImportManager::instance()->jobAdded(); });
    FileWatcher::installImportItems(&ImportManager::reimport);
    emit fireJob();
}

void ImportManager::reimport(const FileWatcher::ImportItems& items)
{
    ImportJobTable& jobs = CatalogTables::instance().importJobTable();
    for (auto catalog = items.cbegin(); catalog != items.cend(); ++catalog) {
        const QUuid guid = DbManager::instance()->guidOf(catalog.key());
        if (guid.isNull())
            continue;
        const QMultiMap<QString, QPair<HID, QString>>& files = catalog.value();
        for (const QString& folder : files.uniqueKeys()) {
            // Read again where they are, into the catalog's root: the
            // import finds their folders, and a changed file's old master
            // makes way for the new one.
            ImportSettings settings;
            settings.MoveCopy = 2;
            settings.ImportPath = folder;
            settings.LibraryUuid = guid.toString();
            settings.LibraryID = 1;
            for (const QPair<HID, QString>& file : files.values(folder))
                settings.FolderFilter.append(file.second);
            ImportJobTable::ImportJob job;
            job.db = guid;
            job.tmp = catalog.key() == DbManager::s_tmpDb;
            job.data = BString(settings.toString());
            const QUuid uid = QUuid::createUuid();
            if (jobs.createJob(job, uid).uid.isNull())
                qWarning().noquote() << "ImportManager::reimport() - no job for" << folder;
        }
    }
}

void ImportManager::jobAdded()
{
    emit fireJob();
}

void ImportManager::doJobAdded()
{
    QList<AssetPtr<FolderImportAsset>> started;
    {
        QMutexLocker locker(&m_lock);
        const QList<ImportJobTable::ImportJob> rows = CatalogTables::instance().importJobTable().jobs(-1);
        for (const ImportJobTable::ImportJob& row : rows) {
            if (m_jobs.contains(row.uid))
                continue;
            // At most two browse jobs at once; the others wait in the table.
            if (row.tmp && m_runningTmp >= kMaxBrowseJobs)
                continue;
            AssetPtr<FolderImportAsset> job(new FolderImportAsset(row.uid));
            if (row.tmp)
                ++m_runningTmp;
            m_jobs.insert(row.uid, job);
            m_jobIds.insert(job.get(), row.uid);
            m_tmpJobs.insert(row.uid, row.tmp);
            addAsset(job, row.uid == m_topJob ? kTopJobOffset : 0);
            started.append(job);
        }
    }
    // Started outside the lock: a job that completes at once reaches
    // assetComplete, which takes it.
    for (const AssetPtr<FolderImportAsset>& job : started)
        startAsset(job);
}

void ImportManager::setTopJob(QUuid uid)
{
    QMutexLocker locker(&m_lock);
    if (!m_topJob.isNull() && m_jobs.contains(m_topJob))
        AssetRequestor::setPriority(m_jobs.value(m_topJob), 0);
    m_topJob = uid;
    if (m_jobs.contains(uid))
        AssetRequestor::setPriority(m_jobs.value(uid), kTopJobOffset);
}

void ImportManager::cancelJob(QUuid uid)
{
    AssetPtr<FolderImportAsset> job;
    {
        QMutexLocker locker(&m_lock);
        job = m_jobs.value(uid);
    }
    if (job)
        job->setCancel();
}

void ImportManager::cancelAll()
{
    QList<AssetPtr<FolderImportAsset>> jobs;
    {
        QMutexLocker locker(&m_lock);
        jobs = m_jobs.values();
    }
    for (const AssetPtr<FolderImportAsset>& job : jobs)
        job->setCancel();
}

bool ImportManager::shutdown(int timeoutMs)
{
    cancelAll();
    QElapsedTimer clock;
    clock.start();
    while (runningJobs() > 0 && clock.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const int left = runningJobs();
    if (left > 0)
        qWarning() << "ImportManager::shutdown() -" << left << "jobs still running; their rows stay for the next start";
    return left == 0;
}

AssetPtr<FolderImportAsset> ImportManager::job(const QUuid& uid)
{
    QMutexLocker locker(&m_lock);
    return m_jobs.value(uid);
}

int ImportManager::runningJobs()
{
    QMutexLocker locker(&m_lock);
    return m_jobs.size();
}

void ImportManager::assetComplete(const BaseAssetPtr& asset, int error)
{
    auto* job = dynamic_cast<FolderImportAsset*>(asset.get());
    QUuid uid;
    bool tmp = false;
    AssetPtr<FolderImportAsset> held;
    {
        QMutexLocker locker(&m_lock);
        if (!job || !m_jobIds.contains(job))
            return;
        uid = m_jobIds.take(job);
        held = m_jobs.take(uid);
        tmp = m_tmpJobs.take(uid);
    }
    emit jobImported(uid, error);
    // One summary per import, before its rows go: what came in, and every
    // file left out with why. A job that failed says so first.
    if (error != 0) {
        const bool cancelled = job->isCancelled();
        qWarning().noquote() << "ImportManager::assetComplete() - import job" << uid.toString() << "ended with error"
                             << error << (cancelled ? "(cancelled)" : "");
    }
    if (!tmp) {
        const ImportSummary& summary = job->summary();
        QString text = summary.text();
        // A stop the job itself noticed (a full disk, a folder gone, an
        // abort) is in the summary already; a cancel from outside is not,
        // and its counts alone would read like a finished import.
        if (summary.stopped().isEmpty() && job->isCancelled())
            text.prepend(tr("The import of \"%1\" was cancelled; the files it did not import yet stay where they "
                            "are.")
                             .arg(job->settings().ImportPath)
                         + QStringLiteral("\n\n"));
        else if (error != 0 && summary.stopped().isEmpty())
            text.prepend(tr("The import of \"%1\" stopped before every file was imported (error %2).")
                             .arg(job->settings().ImportPath)
                             .arg(error)
                         + QStringLiteral("\n\n"));
        UserPrompt::show(error != 0 || summary.leftOut() ? UserPrompt::Critical : UserPrompt::Information,
                         tr("Import of %1").arg(job->settings().ImportPath), text);
    }
    ImportJobTable& jobs = CatalogTables::instance().importJobTable();
    // A job that a full disk stopped keeps its rows: it goes on where it
    // stopped when jobs are started next (a new import, the next start).
    if (error != FolderImportAsset::DiskFull) {
        CatalogTables::instance().importMasterTable().removeMasters(uid);
        const ImportJobTable::ImportJob row = jobs.job(uid);
        if (!row.uid.isNull())
            jobs.removeJob(row);
    }
    removeAsset(held);
    emit jobFinished(uid, error);
    if (tmp) {
        QMutexLocker locker(&m_lock);
        --m_runningTmp;
    }
    if (tmp)
        emit fireJob();
}
