#include "tasks/requests/PreviewRequestor.h"

#include "tasks/assets/Asset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/assets/VersionWriting.h"
#include "tasks/requests/WriterQueue.h"

#include <QDebug>

PreviewRequestor::PreviewRequestor()
{
    setBasePriority(kBasePriority);
}

PreviewRequestor* PreviewRequestor::instance()
{
    static PreviewRequestor* requestor = new PreviewRequestor;
    return requestor;
}

QList<DbID> PreviewRequestor::pending() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_pending.keys();
}

QList<DbID> PreviewRequestor::inFlight() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_inFlight.keys();
}

void PreviewRequestor::addVersion(const DbID& id)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (!m_pending.contains(id))
        m_pending.insert(id, id);
    sendOne();
}

void PreviewRequestor::addVersion(const BaseAssetPtr& version)
{
    if (!version)
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    const DbID id = version->id();
    // In flight already: sendVersion only asks that writer to run again.
    if (m_inFlight.contains(id)) {
        sendVersion(version);
        return;
    }
    m_pending.insert(id, id);
    m_pendingAssets.insert(id, version);
    sendOne();
}

void PreviewRequestor::sendOne()
{
    while (m_inFlight.size() < kMaxInFlight && !m_pending.isEmpty()) {
        const DbID id = m_pending.firstKey();
        const BaseAssetPtr held = m_pendingAssets.take(id);
        const BaseAssetPtr version = held ? held : BaseAssetPtr(AssetManager::instance()->getAsset(id, "", false));
        m_pending.remove(id);
        if (version)
            sendVersion(version);
    }
}

void PreviewRequestor::sendVersion(const BaseAssetPtr& version)
{
    auto* writable = dynamic_cast<WritableVersion*>(version.get());
    if (!writable)
        return;
    const AssetRef writer = writable->previewWriter();
    auto* flags = dynamic_cast<PreviewWriter*>(writer.get());
    if (!flags)
        return;
    const DbID id = version->id();
    if (m_inFlight.contains(id)) {
        flags->setWriteAgain(true);
        return;
    }
    QMutexLocker writerLock(writer->assetLock());
    // Nothing to write: no run would ever complete and free the place.
    if (writer->valid())
        return;
    m_inFlight.insert(id, id);
    addTask(writer.get(), 0);
    writer->waitRedispatch()->unlock();
}

void PreviewRequestor::assetComplete(const BaseAssetPtr& asset, int error)
{
    if (error != 0)
        qDebug("Error %d writing preview.", error);
    auto* flags = dynamic_cast<PreviewWriter*>(asset.get());
    if (!flags)
        return;
    const AssetRef version = flags->writtenVersion();
    std::lock_guard<std::mutex> locker(m_mutex);
    QMutexLocker writerLock(asset->assetLock());
    if (error != 0 || (asset->valid() && !flags->writeAgain())) {
        if (version) {
            m_inFlight.remove(version->id());
            m_pending.remove(version->id());
            m_pendingAssets.remove(version->id());
        }
        writerLock.unlock();
        removeTask(asset.get(), true);
        sendOne();
    } else {
        queueWriterAsset(asset.get());
    }
}
