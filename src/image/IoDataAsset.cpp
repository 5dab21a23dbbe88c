#include "image/IoDataAsset.h"

#include <QMutexLocker>

IoDataAsset::IoDataAsset(const BaseAssetPtr& parent, Allocator* allocator) : IoAsset(parent, allocator) {}

bool IoDataAsset::valid()
{
    QMutexLocker locker(assetLock());
    return hasData;
}

void IoDataAsset::setValid(bool valid)
{
    QMutexLocker locker(assetLock());
    hasData = valid;
}
