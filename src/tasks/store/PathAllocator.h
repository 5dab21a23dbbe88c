// The folder path assets of the catalogs, one per folder row, made through
// the installed path kind. A folder is keyed by its parent folder's id and
// its own name; the root folder of catalog c has the parent id (c, 0) and
// the name "/".
#pragma once

#include "tasks/store/PathNamedAllocator.h"

class PathAllocator : public PathNamedAllocator
{
public:
    using NameLocker = std::unique_lock<std::recursive_mutex>;

    using PathNamedAllocator::PathNamedAllocator;

    // Path assets are made only with their parent (below).
    AssetRef create(const BString&, const DbID&) override { return AssetRef(); }

    // The path asset of a folder given by its full path text, creating the
    // folders' rows and assets as needed; null for a text without a folder
    // ("" or "//"). A text without a leading "/" starts below the root.
    BaseAssetPtr findAsset(const BString& path, quint64 catalog);
    // The path asset of a folder row, with its parents up to the root.
    BaseAssetPtr findAsset(const DbID& id) override;
    // With the name lock held by nameLock: the path asset (name, parentId),
    // or a new one made with parent as its parent folder.
    BaseAssetPtr findAsset(const BString& name, const DbID& parentId, const BaseAssetPtr& parent,
                           NameLocker& nameLock);
    // Finds or adds the folder row (with the name lock released meanwhile),
    // then makes and registers its path asset. A catalog failure is logged
    // and gives null.
    AssetRef create(const BString& name, const DbID& parentId, const BaseAssetPtr& parent, NameLocker& nameLock);

    using PathNamedAllocator::findAsset;

protected:
    bool keyOf(Asset* asset, DbID* parentId, BString* name) override;
};
