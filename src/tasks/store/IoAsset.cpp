#include "tasks/store/IoAsset.h"

#include "tasks/assets/AssetKinds.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QDebug>

IoAsset::IoAsset(const BaseAssetPtr& parent, Allocator* allocator) : Asset(parent, allocator) {}

IoAsset::~IoAsset() = default;

TMResource* IoAsset::resource() const
{
    return ResourceManager::io();
}

TMReturnStatus IoAsset::run()
{
    qDebug("IoAsset::run() has no body and shouldn't be called");
    TMWaitList* list = waitList();
    list->lock();
    list->setError(1);
    throw TMReturnStatus(TMReturnStatus::Done, list);
}

bool IoAsset::valid()
{
    QMutexLocker locker(assetLock());
    return false;
}

IoAssetManager* IoAsset::manager() const
{
    return AssetManager::instance()->ioManager();
}

BaseAssetPtr IoAsset::pathAsset()
{
    DbID pathId;
    {
        QMutexLocker locker(assetLock());
        if (m_pathAsset)
            return m_pathAsset;
        pathId = m_pathId;
    }
    // Asked without the asset lock: the allocator takes this asset's lock
    // under its name lock when it keys the asset.
    BaseAssetPtr found;
    if (auto* allocator = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path")))
        found = allocator->findAsset(pathId);
    if (!AssetKinds::isA(AssetKinds::Path, found.get()))
        return BaseAssetPtr();
    QMutexLocker locker(assetLock());
    // The folder may have changed meanwhile; the newer answer is kept.
    if (!m_pathAsset && m_pathId == pathId)
        m_pathAsset = found;
    return m_pathAsset ? m_pathAsset : found;
}

void IoAsset::setPath(const DbID& pathId)
{
    replacePath(pathId);
}

BaseAssetPtr IoAsset::replacePath(const DbID& pathId)
{
    QMutexLocker locker(assetLock());
    m_pathId = pathId;
    return std::move(m_pathAsset);
}

DbID IoAsset::pathId()
{
    QMutexLocker locker(assetLock());
    return m_pathId;
}
