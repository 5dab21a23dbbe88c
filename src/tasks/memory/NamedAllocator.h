// What the named allocators share: an allocator whose assets can also be
// found by a key, so that there is at most one live asset per catalog object.
// The key maps hold plain pointers and never keep an asset alive. When an
// asset's last reference goes, preDelete removes it from the maps unless a
// concurrent find has just taken a new reference on it (finds add their
// reference under the same name lock), and doDelete deletes it.
//
// Lock order: name lock, then the list lock. No reference that may be the
// last is dropped while the name lock is held (the deletion path takes the
// process-wide deletion lock and then the name lock).
#pragma once

#include "tasks/assets/Asset.h"

#include <mutex>

template <class Base> class NamedAllocator : public Base
{
public:
    using Base::Base;

    // A named asset enters the recency list only through registration under
    // its key.
    void registerAsset(Asset*) override {}
    bool easyDelete() override { return false; }
    bool preDelete(Asset* asset) override
    {
        std::lock_guard<std::recursive_mutex> names(m_nameLock);
        // Condemned already by a concurrent last release: this one must not
        // decide again.
        if (asset->lifeMarker() == Asset::kCondemned || asset->refs() != 0)
            return false;
        forgetLocked(asset);
        return true;
    }
    // The asset leaves the list before it is deleted, and the list lock is
    // not held while it is: its destructor may release assets of this very
    // allocator (its parent, its children).
    void doDelete(Asset* asset) override
    {
        {
            std::lock_guard<std::mutex> locker(this->m_listLock);
            this->removeLocked(asset);
        }
        delete asset;
    }

    std::recursive_mutex& nameLock() { return m_nameLock; }

protected:
    // Removes the asset from the key maps; the name lock is held.
    virtual void forgetLocked(Asset* asset) = 0;
    // Enters a newly registered asset at the tail of the recency list, with
    // the marks of a registration; the name lock is held.
    void listLocked(Asset* asset)
    {
        std::lock_guard<std::mutex> locker(this->m_listLock);
        this->appendLocked(asset);
    }

    std::recursive_mutex m_nameLock;
};
