// The container asset of an id once it is loaded and valid, for commands
// that block on it; null when there is none or it does not become valid.
#pragma once

#include "library/containers/ContainerAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

inline AssetPtr<ContainerAsset> loadedContainer(const DbID& id, AutoUser& user)
{
    AssetPtr<ContainerAsset> asset(AssetManager::instance()->getAsset(id, nullptr));
    if (!asset || asset->waitBlock(user) != 0 || !asset->valid())
        return AssetPtr<ContainerAsset>();
    return asset;
}

// A catalog folder has a path of its own; a stack has none.
inline bool hasOwnPath(const AssetPtr<ContainerAsset>& container)
{
    const DbID path = container->item().pathID;
    return path.catalog() != 0 && path.row() != 0;
}

// After a rolled-back write: the member map, open state and parent of a
// loaded container as its rows hold them. False when the rows cannot be read.
bool matchContainerToRows(const AssetPtr<ContainerAsset>& asset, AutoUser& user);
