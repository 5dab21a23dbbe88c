// The one place through which the program obtains an asset that stands for a
// catalog object: an image master, a version, a folder container, a catalog
// path or a metadata node. A caller names it by kind, name and id, by id
// alone (the kind then comes from the catalog), or by a parent asset; the
// manager returns the live asset or creates one. A null AssetRef means that
// nothing was found or created.
//
// Masters, versions and paths are kept by the named allocators, found through
// the memory manager. The manager keeps its own lookup structures for the
// kinds it creates itself: the ID list (each entry holds its asset until the
// manager goes) and, per catalog, the name map.
//
// Lock order: the manager lock (recursive, held while an asset is
// constructed), then any allocator lock.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/memory/ItemSizeTable.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>

#include <mutex>

class AssetCatalog;
class AssetDB;
class IoAssetManager;

class BaseAssetManager
{
public:
    BaseAssetManager();
    virtual ~BaseAssetManager();
    BaseAssetManager(const BaseAssetManager&) = delete;
    BaseAssetManager& operator=(const BaseAssetManager&) = delete;

    // Creation hook for assets derived from a parent; none in this system.
    virtual Asset* newAsset(const BaseAssetPtr& parent, const char* kind);
    // Creation hook for named assets: a new asset or null.
    virtual Asset* newAsset(const BString& name, const char* kind, const DbID& id);
    // Moves the asset's name-map entry to the new key; always true.
    virtual bool rekey(const BString& oldName, const DbID& oldId, BaseAssetPtr asset, const BString& newName,
                       const DbID& newId);
    // kind "Master": the image master (name = file name, id = folder path
    // id); other kinds: the name map, else the creation hook.
    virtual AssetRef getAsset(const BString& name, const char* kind, const DbID& id);
    virtual AssetRef getAsset(const BaseAssetPtr& parent, const char* kind);
    // By id; the kind comes from the catalog. With dead, a removed version
    // is still found.
    virtual AssetRef getAsset(DbID id, const char* kind, bool dead = false);
    virtual AssetRef getSubAsset(const BaseAssetPtr& parent, char* kind);
    // Enters the asset in the ID list under its own id (replacing an entry).
    virtual void addToIDList(Asset* asset);

protected:
    using NameKey = QPair<DbID, BString>;

    // The manager that serves containers, and the one that serves metadata
    // nodes, for lookups by id.
    virtual BaseAssetManager* containerManager();
    virtual BaseAssetManager* metaDataManager();
    // Enters a result of the id lookup unless another thread entered the id
    // first; returns the entry that stays.
    AssetRef enterFirst(const DbID& id, const AssetRef& asset);

    QHash<DbID, BaseAssetPtr> m_idList;
    QMap<quint64, QMap<NameKey, BaseAssetPtr>> m_names;
    std::recursive_mutex m_lock;
};

// Serves folder containers (and makes containers, paths and metadata nodes
// by name for its callers).
class IoAssetManager : public BaseAssetManager
{
public:
    IoAssetManager();

    Asset* newAsset(const BaseAssetPtr& parent, const char* kind) override;
    Asset* newAsset(const BString& name, const char* kind, const DbID& id) override;
    virtual Asset* newAsset(Asset* asset, const char* kind);

protected:
    BaseAssetManager* containerManager() override { return this; }
};

class AssetManager : public BaseAssetManager
{
public:
    // The program's manager, made on first use; it lives until the process
    // ends (releasing its entries during static destruction would run asset
    // destructors after what they use is gone).
    static AssetManager* instance();

    // A manager of its own, with its own io manager.
    AssetManager();
    ~AssetManager() override;

    Asset* newAsset(const BaseAssetPtr& parent, const char* kind) override;
    // Makes "metadata" nodes only.
    Asset* newAsset(const BString& name, const char* kind, const DbID& id) override;
    virtual Asset* newAsset(Asset* asset, const char* kind);

    IoAssetManager* ioManager() const { return m_io; }
    // The picture sizes of container entries, for the thumbnail browser.
    ItemSizeTable& itemSizeTable() { return m_itemSizes; }
    // The catalog's queries, shared by all mounted catalogs.
    AssetCatalog* catalog() const;
    // The catalog's table objects in their fixed order; the catalog, built
    // above this folder, installs the list (empty until then).
    QList<AssetDB*> tables() const;
    using TablesHook = QList<AssetDB*> (*)();
    static void installTables(TablesHook hook);

protected:
    BaseAssetManager* containerManager() override { return m_io; }
    BaseAssetManager* metaDataManager() override { return this; }

private:
    IoAssetManager* m_io;
    ItemSizeTable m_itemSizes;
};
