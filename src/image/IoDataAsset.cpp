#include "image/IoDataAsset.h"

#include <QMutexLocker>

IoDataAsset::IoDataAsset(const BaseAssetPtr& parent, Allocator* allocator) : IoAsset(parent, allocator) {}

bool IoDataAsset::valid()
{
    QMutexLocker locker(assetLock());
    return m_valid;
}

void IoDataAsset::setValid(bool valid)
{
    QMutexLocker locker(assetLock());
    m_valid = valid;
}
