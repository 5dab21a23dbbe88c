// Every asset belongs to one allocator, fixed at construction. The allocator
// decides when the asset's cached data may be dropped (it is purged; the
// object stays) and how the object is deleted when its last reference goes.
#pragma once

#include <QString>

class Asset;

class Allocator
{
public:
    virtual ~Allocator() = default;

    // The name under which the memory manager registers the allocator.
    virtual QString caption() = 0;
    // A one-line summary for diagnostics.
    virtual QString status() = 0;
    virtual void sizeFactorChanged() = 0;
    virtual void registerAsset(Asset* asset) = 0;
    virtual void unregisterAsset(Asset* asset) = 0;
    // Whether an asset whose last reference goes may be deleted at once.
    virtual bool easyDelete() = 0;
    // Asked when the last reference goes and easyDelete() is false; true
    // condemns the asset, which is then deleted through doDelete.
    virtual bool preDelete(Asset* asset) = 0;
    virtual void doDelete(Asset* asset) = 0;
    // The asset is being used now.
    virtual void touchAsset(Asset* asset) = 0;
    // The caller is done with the asset and it may go first.
    virtual void untouchAsset(Asset* asset) = 0;
    // The asset's data state changed (false: it regained its data).
    virtual void purgedChanged(Asset* asset, bool purged) = 0;
    // Whether the allocator's assets are cheap to keep.
    virtual bool lightweightAssets() = 0;
};
