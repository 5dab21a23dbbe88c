#include "library/sidecars/XmpManager.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/XmpExportTable.h"
#include "core/base/BError.h"
#include "library/sidecars/XmpWriterAsset.h"
#include "tasks/assets/WorkieHub.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

constexpr int kXmpQueuePriority = 120000;

} // namespace

XmpManager* XmpManager::instanceStandard()
{
    // Lives until the process ends: the hub and the task manager may still
    // reach it while the program shuts down.
    static XmpManager* manager = new XmpManager(false, &CatalogTables::instance().xmpExportTable());
    return manager;
}

XmpManager* XmpManager::instanceTarvel()
{
    static XmpManager* manager = new XmpManager(true, &CatalogTables::instance().bxmpExportTable());
    return manager;
}

XmpManager::XmpManager(bool ownSidecars, XmpExportTable* table) : m_ownSidecars(ownSidecars), queueTable(table) {}

XmpManager::~XmpManager()
{
    unregisterJob();
    AssetPtr<XmpWriterAsset> writer;
    {
        std::lock_guard<std::recursive_mutex> locker(queueLock);
        writer = m_currentWriter;
    }
    if (writer)
        removeAsset(writer);
}

void XmpManager::init()
{
    setBasePriority(kXmpQueuePriority);
    itemAdded();
}

AssetPtr<XmpWriterAsset> XmpManager::currentWriter()
{
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    return m_currentWriter;
}

void XmpManager::itemAdded()
{
    // Reached from timers and event handlers, which no exception may leave:
    // a queue that cannot be read now (its database closed or busy) is
    // logged, and the next addition wakes the queue again.
    try {
        AssetPtr<XmpWriterAsset> started;
        {
            std::lock_guard<std::recursive_mutex> locker(queueLock);
            if (cycleFinished) {
                completedCount = 0;
                remainingCount = 1;
                cycleFinished = false;
                queueCancelled = false;
            }
            started = tryStartOne();
        }
        startWriter(started);
    } catch (const BError& error) {
        qWarning().noquote() << QStringLiteral("XmpManager::itemAdded: \"%1\" queue not read: %2")
                                    .arg(name(), error.message());
    }
}

AssetPtr<XmpWriterAsset> XmpManager::tryStartOne()
{
    AssetPtr<XmpWriterAsset> started;
    if (!m_currentWriter) {
        const DbID master = queueTable->grabNextMaster();
        if (master.isComplete()) {
            m_currentWriter = AssetPtr<XmpWriterAsset>(new XmpWriterAsset(master, m_ownSidecars));
            started = m_currentWriter;
        }
    }
    const int count = queueTable->count();
    if (count == remainingCount && completedCount == reportedCompleted)
        return started;
    remainingCount = count;
    if (count == 0)
        cycleFinished = true;
    reportedCompleted = completedCount;
    WorkieHub::jobChanged(this);
    return started;
}

void XmpManager::startWriter(const AssetPtr<XmpWriterAsset>& writer)
{
    // The task framework's requestor calls lock the asset; the hub holds
    // that lock while it tells of a completion, which then takes queueLock.
    // So they run outside queueLock.
    if (!writer)
        return;
    addAsset(writer, 0);
    startAsset(writer);
}

void XmpManager::assetComplete(const BaseAssetPtr& asset, int)
{
    // The writer's error is not looked at: a failed master leaves the queue
    // like any other and is written again only when queued again.
    AssetPtr<XmpWriterAsset> finished;
    AssetPtr<XmpWriterAsset> started;
    {
        std::lock_guard<std::recursive_mutex> locker(queueLock);
        if (!m_currentWriter || asset.get() != m_currentWriter.get())
            return;
        finished = m_currentWriter;
        m_currentWriter = AssetPtr<XmpWriterAsset>();
        // Told from an event handler, which no exception may leave: when the
        // queue cannot be written now (its database closed or busy), the
        // master keeps its row in the queue.
        try {
            BSqlQuery query(DbManager::instance()->rootConnection(), true);
            TransactionLevel level(query, false);
            queueTable->removeMaster(finished->masterId);
            ++completedCount;
            level.commit();
            started = tryStartOne();
        } catch (const BError& error) {
            qWarning().noquote() << QStringLiteral("XmpManager::assetComplete: \"%1\" queue not updated: %2")
                                        .arg(name(), error.message());
        }
    }
    removeAsset(finished);
    startWriter(started);
}

QString XmpManager::name()
{
    return m_ownSidecars ? QCoreApplication::translate("QObject", "Save Settings")
                         : QCoreApplication::translate("QObject", "Export XMP");
}

QString XmpManager::description()
{
    return QString();
}

QString XmpManager::currentJob()
{
    return QStringLiteral("%CURRENT_JOB%");
}

QString XmpManager::currentItem()
{
    return QStringLiteral("%ACTIVE_ITEM%");
}

int XmpManager::remaining()
{
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    return remainingCount;
}

int XmpManager::completed()
{
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    return completedCount;
}

int XmpManager::totalJobs()
{
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    return remainingCount + completedCount;
}

bool XmpManager::isPaused()
{
    return false;
}

void XmpManager::setPaused(bool) {}

bool XmpManager::isIdle()
{
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    return remainingCount == 0;
}

void XmpManager::cancel()
{
    if (m_ownSidecars)
        return;
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    queueTable->removeAll();
    queueCancelled = true;
    cycleFinished = true;
}

bool XmpManager::isPausable()
{
    return false;
}

bool XmpManager::isCancelable()
{
    return !m_ownSidecars;
}

bool XmpManager::isComplete()
{
    return isIdle();
}

bool XmpManager::isCancelled()
{
    std::lock_guard<std::recursive_mutex> locker(queueLock);
    return queueCancelled;
}
