#include "tasks/store/AssetManager.h"

#include "tasks/assets/Asset.h"
#include "tasks/store/AssetCatalog.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/memory/DbidNamedAllocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathNamedAllocator.h"

#include <QDebug>

#include <atomic>
#include <cstring>

namespace {

bool kindIs(const char* kind, const char* name)
{
    return kind && std::strcmp(kind, name) == 0;
}

bool isEmptyKind(const char* kind)
{
    return !kind || *kind == '\0';
}

// The class an entry of the name map must have to answer a kind.
bool matchesKind(Asset* asset, const char* kind)
{
    if (isEmptyKind(kind))
        return AssetKinds::isA(AssetKinds::ImageMaster, asset);
    if (kindIs(kind, "path"))
        return AssetKinds::isA(AssetKinds::Path, asset);
    if (kindIs(kind, "container"))
        return AssetKinds::isA(AssetKinds::Container, asset);
    if (kindIs(kind, "metadata"))
        return AssetKinds::isA(AssetKinds::MetaData, asset);
    return false;
}

ImageMasterAllocator* imageMasterAllocator()
{
    return dynamic_cast<ImageMasterAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
}

} // namespace

// BaseAssetManager ----------------------------------------------------------

BaseAssetManager::BaseAssetManager() = default;

BaseAssetManager::~BaseAssetManager() = default;

Asset* BaseAssetManager::newAsset(const BaseAssetPtr&, const char*)
{
    return nullptr;
}

Asset* BaseAssetManager::newAsset(const BString&, const char*, const DbID&)
{
    return nullptr;
}

BaseAssetManager* BaseAssetManager::containerManager()
{
    return AssetManager::instance()->ioManager();
}

BaseAssetManager* BaseAssetManager::metaDataManager()
{
    return AssetManager::instance();
}

bool BaseAssetManager::rekey(const BString& oldName, const DbID& oldId, BaseAssetPtr asset, const BString& newName,
                             const DbID& newId)
{
    if (oldName.toQString() == newName.toQString() && oldId == newId)
        return true;
    if (!asset)
        return true;
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    QMap<NameKey, BaseAssetPtr>& map = m_names[asset->id().catalog()];
    map.remove(NameKey(oldId, oldName));
    map.insert(NameKey(newId, newName), asset);
    return true;
}

AssetRef BaseAssetManager::getAsset(const BString& name, const char* kind, const DbID& id)
{
    if (kindIs(kind, "Master")) {
        ImageMasterAllocator* allocator = imageMasterAllocator();
        return allocator ? AssetRef(allocator->findAsset(name, id)) : AssetRef();
    }
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    QMap<NameKey, BaseAssetPtr>& map = m_names[id.catalog()];
    const NameKey key(id, name);
    auto it = map.constFind(key);
    if (it != map.cend() && matchesKind(it.value().get(), kind))
        return it.value();
    Asset* created = nullptr;
    try {
        created = newAsset(name, kind, id);
    } catch (...) {
        qDebug("BaseAssetManager::getAsset() unhandled exception");
        return AssetRef();
    }
    if (!created)
        return AssetRef();
    AssetRef result(created);
    map.insert(key, result);
    return result;
}

AssetRef BaseAssetManager::getAsset(const BaseAssetPtr& parent, const char* kind)
{
    if (!parent)
        return AssetRef();
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    qDebug() << "Get Asset(ia)Id: " << parent->id();
    auto it = m_idList.constFind(parent->id());
    if (it != m_idList.cend())
        return it.value();
    Asset* created = nullptr;
    try {
        created = newAsset(parent, kind);
    } catch (...) {
        qDebug("BaseAssetManager::getAsset() unhandled exception");
        return AssetRef();
    }
    if (!created)
        return AssetRef();
    AssetRef result(created);
    m_idList.insert(created->id(), result);
    return result;
}

AssetRef BaseAssetManager::getSubAsset(const BaseAssetPtr& parent, char* kind)
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    try {
        return AssetRef(newAsset(parent, kind));
    } catch (...) {
        qDebug("BaseAssetManager::getSubAsset() unhandled exception");
        return AssetRef();
    }
}

void BaseAssetManager::addToIDList(Asset* asset)
{
    if (!asset)
        return;
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    m_idList.insert(asset->id(), BaseAssetPtr(asset));
}

AssetRef BaseAssetManager::enterFirst(const DbID& id, const AssetRef& asset)
{
    if (!asset)
        return asset;
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    auto it = m_idList.constFind(id);
    if (it != m_idList.cend())
        return it.value();
    m_idList.insert(id, asset);
    return asset;
}

AssetRef BaseAssetManager::getAsset(DbID id, const char* kind, bool dead)
{
    if (isEmptyKind(kind)) {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        auto it = m_idList.constFind(id);
        if (it != m_idList.cend())
            return it.value();
    }
    AssetCatalog* catalog = AssetCatalog::instance();
    int type = AssetCatalog::NoId;
    try {
        type = catalog->idType(id);
    } catch (...) {
        qDebug() << "BaseAssetManager::getAsset() could not read the kind of" << id;
        return AssetRef();
    }

    switch (type) {
    case AssetCatalog::ImageMasterId: {
        ImageMasterAllocator* allocator = imageMasterAllocator();
        return allocator ? AssetRef(allocator->findAsset(id)) : AssetRef();
    }
    case AssetCatalog::VersionId: {
        auto* allocator = dynamic_cast<DbidNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("Version"));
        if (!allocator)
            return AssetRef();
        // A removed version is found without the version allocator's own
        // validity check.
        return AssetRef(dead ? allocator->DbidNamedAllocator::findAsset(id) : allocator->findAsset(id));
    }
    case AssetCatalog::ContainerId: {
        // A container whose description holds a condition, served as a
        // query: one per id, kept by its own allocator, not the ID list.
        if (kindIs(kind, "ReadOnlyContainer")) {
            auto* allocator =
                dynamic_cast<NContainerAllocator*>(MemoryManager::instance()->getAllocatorByName("NContainer"));
            return allocator ? AssetRef(allocator->findAsset(id)) : AssetRef();
        }
        AssetRef result;
        try {
            DbID pathId;
            BString text;
            if (catalog->containerPath(id, &pathId) && pathId.isComplete())
                text = AssetKinds::pathFromId(AssetKinds::Container, id);
            if (!text.isEmpty()) {
                qDebug("Container %s", text.local8Bit());
                result = containerManager()->getAsset(BString(), "container", pathId);
            } else {
                result = AssetRef(AssetKinds::createFromId(AssetKinds::Container, id, BaseAssetPtr()));
            }
        } catch (...) {
            result = AssetRef();
        }
        return enterFirst(id, result);
    }
    case AssetCatalog::PathId: {
        BString name;
        DbID parentId;
        bool found = false;
        try {
            found = catalog->pathRow(id, &name, &parentId);
        } catch (...) {
            found = false;
        }
        if (!found) {
            qDebug("Could not get Path by ID");
            return AssetRef();
        }
        // Not shared or recorded: each call makes its own.
        try {
            return AssetRef(AssetKinds::createFromId(AssetKinds::Path, id, BaseAssetPtr()));
        } catch (...) {
            return AssetRef();
        }
    }
    case AssetCatalog::MetaDataId: {
        BString text;
        try {
            text = AssetKinds::pathFromId(AssetKinds::MetaData, id);
        } catch (...) {
            text = BString();
        }
        if (text.isEmpty()) {
            qDebug("Why are you trying to make a new MetaDataAsset by ID?");
            return AssetRef();
        }
        AssetRef result;
        try {
            result = metaDataManager()->getAsset(text, "metadata", DbID(id.catalog(), 0));
        } catch (...) {
            qDebug("Failed to get meta data asset %s", text.local8Bit());
            return AssetRef();
        }
        return enterFirst(id, result);
    }
    default:
        return AssetRef();
    }
}

// IoAssetManager ------------------------------------------------------------

IoAssetManager::IoAssetManager()
{
    qDebug("New Io Asset Mananager");
}

Asset* IoAssetManager::newAsset(const BaseAssetPtr&, const char*)
{
    return nullptr;
}

Asset* IoAssetManager::newAsset(Asset*, const char*)
{
    return nullptr;
}

Asset* IoAssetManager::newAsset(const BString& name, const char* kind, const DbID& id)
{
    try {
        if (kindIs(kind, "container"))
            return AssetKinds::create(AssetKinds::Container, name, BaseAssetPtr(), id);
        if (kindIs(kind, "path"))
            return AssetKinds::create(AssetKinds::Path, name, BaseAssetPtr(), id);
        if (kindIs(kind, "metadata"))
            return AssetKinds::create(AssetKinds::MetaData, name, BaseAssetPtr(), id);
    } catch (...) {
        qDebug("Failed to new IoAsset %lld:%lld %s", qint64(id.catalog()), qint64(id.row()), name.local8Bit());
    }
    return nullptr;
}

// AssetManager --------------------------------------------------------------

AssetManager* AssetManager::instance()
{
    static AssetManager* manager = new AssetManager;
    return manager;
}

AssetManager::AssetManager() : m_io(new IoAssetManager) {}

AssetManager::~AssetManager()
{
    QHash<DbID, BaseAssetPtr> entries;
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        entries.swap(m_idList);
    }
    entries.clear();
    delete m_io;
}

Asset* AssetManager::newAsset(const BaseAssetPtr&, const char*)
{
    return nullptr;
}

Asset* AssetManager::newAsset(Asset*, const char*)
{
    return nullptr;
}

Asset* AssetManager::newAsset(const BString& name, const char* kind, const DbID& id)
{
    if (!kindIs(kind, "metadata"))
        return nullptr;
    try {
        return AssetKinds::create(AssetKinds::MetaData, name, BaseAssetPtr(), id);
    } catch (...) {
        qDebug("Failed to new Asset %s", name.local8Bit());
        return nullptr;
    }
}

AssetCatalog* AssetManager::catalog() const
{
    return AssetCatalog::instance();
}

namespace {
std::atomic<AssetManager::TablesHook> s_tables{nullptr};
} // namespace

QList<AssetDB*> AssetManager::tables() const
{
    const TablesHook hook = s_tables.load();
    return hook ? hook() : QList<AssetDB*>();
}

void AssetManager::installTables(TablesHook hook)
{
    s_tables.store(hook);
}
