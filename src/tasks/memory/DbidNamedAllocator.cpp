#include "tasks/memory/DbidNamedAllocator.h"

#include "tasks/assets/AssetKinds.h"

#include <QDebug>

AssetRef NContainerAllocator::create(const DbID& id)
{
    try {
        Asset* asset = AssetKinds::createFromId(AssetKinds::NContainer, id, BaseAssetPtr());
        return asset ? registerAssetNamed(asset) : AssetRef();
    } catch (...) {
        qWarning() << "NContainerAllocator::create() failed for" << id;
        return AssetRef();
    }
}
