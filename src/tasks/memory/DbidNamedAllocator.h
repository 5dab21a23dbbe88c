// Named allocators keyed by the asset's catalog id: DbidNamedAllocator keeps
// a cache of its most recently used assets (versions), and
// UncachedDbidNamedAllocator does not (query-defined containers).
#pragma once

#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/NamedAllocator.h"

#include <QHash>

template <class Base> class DbidNaming : public NamedAllocator<Base>
{
public:
    using NamedAllocator<Base>::NamedAllocator;

    // The live asset of the id, or a new one from create (made without the
    // name lock held). Null when create gives none.
    virtual BaseAssetPtr findAsset(const DbID& id)
    {
        {
            std::lock_guard<std::recursive_mutex> names(this->m_nameLock);
            auto it = m_ids.constFind(id);
            if (it != m_ids.cend())
                return BaseAssetPtr(it.value());
        }
        return create(id);
    }

    // Constructs the asset of the id and passes it through
    // registerAssetNamed, returning what that returns.
    virtual AssetRef create(const DbID& id) = 0;

    // Enters a newly constructed asset (whose creation reference this takes
    // over) under its id and hands it back; if another is registered under
    // the id already, the new one is deleted and the registered one handed
    // back. The handle is taken under the name lock, so the asset cannot go
    // meanwhile.
    virtual AssetRef registerAssetNamed(Asset* asset)
    {
        Asset* duplicate = nullptr;
        AssetRef result;
        {
            std::lock_guard<std::recursive_mutex> names(this->m_nameLock);
            auto it = m_ids.constFind(asset->id());
            if (it != m_ids.cend()) {
                duplicate = asset;
                result = AssetRef(it.value());
            } else {
                m_ids.insert(asset->id(), asset);
                this->listLocked(asset);
                result = AssetRef(asset);
            }
        }
        // It never entered the list and nobody else knows it.
        delete duplicate;
        return result;
    }

    bool isRegistered(const DbID& id)
    {
        std::lock_guard<std::recursive_mutex> names(this->m_nameLock);
        return m_ids.contains(id);
    }

protected:
    void forgetLocked(Asset* asset) override
    {
        auto it = m_ids.find(asset->id());
        if (it != m_ids.end() && it.value() == asset)
            m_ids.erase(it);
    }

    // Hashed, not ordered: nothing walks the ids in order, and a browser
    // scroll looks up every version that comes into sight.
    QHash<DbID, Asset*> m_ids;
};

class DbidNamedAllocator : public DbidNaming<CachingAllocator>
{
public:
    DbidNamedAllocator(Allocator** slot, unsigned limit, unsigned cacheSize, unsigned minimumCache,
                       bool lightweight, QString caption)
        : DbidNaming<CachingAllocator>(slot, limit, cacheSize, minimumCache, lightweight, std::move(caption))
    {
    }
};

class UncachedDbidNamedAllocator : public DbidNaming<AnonAllocator>
{
public:
    UncachedDbidNamedAllocator(Allocator** slot, unsigned limit, bool lightweight, QString caption)
        : DbidNaming<AnonAllocator>(slot, limit, lightweight, std::move(caption))
    {
    }
};

// Holds the query-defined containers, made through their installed kind.
class NContainerAllocator : public UncachedDbidNamedAllocator
{
public:
    using UncachedDbidNamedAllocator::UncachedDbidNamedAllocator;

    AssetRef create(const DbID& id) override;
};
