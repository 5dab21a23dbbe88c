#include "library/thumbs/PreviewManager.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "library/output/BatchItem.h"
#include "library/output/OutputFormat.h"
#include "tasks/assets/WorkieHub.h"

#include <QCoreApplication>
#include <QDebug>

PreviewManager* PreviewManager::instance()
{
    static PreviewManager manager;
    return &manager;
}

PreviewManager::PreviewManager(int removeDelayMs, int retryMs)
    : BatchQueue(BString(QStringLiteral("Preview"))), m_retryMs(retryMs)
{
    reportsQueuedItems = false;
    auto* output = new FileOutputFormat;
    output->enabled = true;
    output->fileFormat = OutputFormat::ePreview;
    output->renameTemplate = BString(QStringLiteral("preview"));
    output->subfolder = BString();
    output->outputSharpOn = false;
    output->outputSharpenAmt = 100;
    output->outputSharpThresh = 0;
    output->outputSharpRad = 0.5f;
    outputs.append(output);
    removeTimer.setSingleShot(true);
    removeTimer.setInterval(removeDelayMs);
    connect(&removeTimer, &QTimer::timeout, this, &PreviewManager::doRemoveCompleted);
    connect(this, &PreviewManager::startRemoveTimer, this, &PreviewManager::doStartRemoveTimer);
    // Made on first use, which may be a worker's (the batch controller asking
    // for its preview queue): the timers and the calls posted to this object
    // need the application's event loop, which a worker does not run.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
        removeTimer.moveToThread(app->thread());
    }
}

PreviewManager::~PreviewManager()
{
    unregisterJob();
}

void PreviewManager::init()
{
    doPreviewAdded();
}

void PreviewManager::doPreviewAdded()
{
    std::unique_lock<std::mutex> locker(mutex, std::try_to_lock);
    if (!locker.owns_lock()) {
        m_retries.fetch_add(1);
        // The retry timer is made on the manager's own thread.
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(m_retryMs, this, &PreviewManager::doPreviewAdded); },
            Qt::QueuedConnection);
        return;
    }
    ImportPreviewTable& table = CatalogTables::instance().importPreviewTable();
    if (totalCount() + activeCount() <= kRefillAt) {
        const QList<DbID> versions = table.grabNextVersions(kRowsPerRefill);
        for (const DbID& version : versions) {
            auto* item = new BatchItem;
            item->versionID = version;
            item->queue = this;
            queueItem(item);
        }
    }
    const int count = table.count() - m_completedVersions.size();
    if (count != remainingCount.load() || completedCount.load() != reportedCompleted.load()) {
        remainingCount.store(count);
        if (count == 0)
            idle.store(true);
        reportedCompleted.store(completedCount.load());
        WorkieHub::jobChanged(this);
    }
}

void PreviewManager::queueItem(BatchItem* item)
{
    if (idle.exchange(false)) {
        completedCount.store(0);
        remainingCount.store(1);
    }
    BatchQueue::queueItem(item);
}

void PreviewManager::removeItem(BatchItem* item)
{
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> locker(mutex);
        m_completedVersions.append(item->versionID);
        if (!m_removeRequested.exchange(true))
            emit startRemoveTimer();
    }
    BatchQueue::removeItem(item);
    completedCount.fetch_add(1);
    doPreviewAdded();
}

void PreviewManager::doStartRemoveTimer()
{
    if (!removeTimer.isActive())
        removeTimer.start();
}

void PreviewManager::doRemoveCompleted()
{
    QList<DbID> done;
    {
        std::lock_guard<std::mutex> locker(mutex);
        done.swap(m_completedVersions);
        m_removeRequested.store(false);
    }
    if (!done.isEmpty() && !CatalogTables::instance().importPreviewTable().removeVersions(done)) {
        // Kept for the next group rather than left in the table for ever.
        qWarning() << "PreviewManager::doRemoveCompleted() - cannot delete" << done.size() << "finished rows";
        std::lock_guard<std::mutex> locker(mutex);
        m_completedVersions = done + m_completedVersions;
    }
    std::lock_guard<std::mutex> locker(mutex);
    if (!m_completedVersions.isEmpty() && !m_removeRequested.exchange(true))
        emit startRemoveTimer();
}

QList<DbID> PreviewManager::completedVersions()
{
    std::lock_guard<std::mutex> locker(mutex);
    return m_completedVersions;
}

QString PreviewManager::name()
{
    return QObject::tr("Previews");
}

QString PreviewManager::description()
{
    return QObject::tr("Creating previews");
}

QString PreviewManager::currentJob()
{
    return QStringLiteral("%CURRENT_JOB%");
}

QString PreviewManager::currentItem()
{
    return QStringLiteral("%ACTIVE_ITEM%");
}

int PreviewManager::remaining()
{
    return remainingCount.load();
}

int PreviewManager::completed()
{
    return completedCount.load();
}

int PreviewManager::totalJobs()
{
    return remainingCount.load() + completedCount.load();
}

bool PreviewManager::isPaused()
{
    return BatchQueue::isPaused();
}

void PreviewManager::setPaused(bool paused)
{
    BatchQueue::setPaused(paused);
}

bool PreviewManager::isIdle()
{
    return remainingCount.load() == 0;
}

bool PreviewManager::isPausable()
{
    return true;
}

bool PreviewManager::isCancelable()
{
    return false;
}

bool PreviewManager::isOnHeap()
{
    return false;
}
