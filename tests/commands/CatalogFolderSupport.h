// Catalog folders for the command tests: the folder container of an image
// folder (made in the catalog when missing), and new stacks inside folders.
#pragma once

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "commands/undo/LoadedContainer.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QString>

namespace commandstest {

// Null when the folder could not be made or loaded.
inline AssetPtr<ContainerAsset> imageFolderContainer(const QString& path, unsigned long long catalog)
{
    if (!FolderImportAsset::DBmkdirRecursive(BString(path), catalog, false))
        return AssetPtr<ContainerAsset>();
    PathTableItem node;
    if (!CatalogTables::instance().pathTable().doesPathExist(node, catalog, BString(path)))
        return AssetPtr<ContainerAsset>();
    AssetPtr<ContainerAsset> folder(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    AutoUser user;
    if (!folder || folder->waitBlock(user) != 0)
        return AssetPtr<ContainerAsset>();
    return folder;
}

// An open, empty stack entered in the folder, loaded; null on failure.
inline AssetPtr<ContainerAsset> newStackIn(const AssetPtr<ContainerAsset>& folder, unsigned long long catalog)
{
    ContainerItem row;
    row.parentID = folder->id();
    row.open = true;
    if (!CatalogTables::instance().containerInfoTable().addItem(row, IDTable::ContainerType, catalog))
        return AssetPtr<ContainerAsset>();
    ContainerChildItem child;
    child.childID = row.id;
    child.type = 4;
    child.isStack = true;
    QList<ContainerChildItem> children{child};
    if (!folder->addChildren(children, false, true))
        return AssetPtr<ContainerAsset>();
    AutoUser user;
    return loadedContainer(row.id, user);
}

} // namespace commandstest
