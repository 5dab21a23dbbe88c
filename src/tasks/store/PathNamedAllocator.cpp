#include "tasks/store/PathNamedAllocator.h"

#include "tasks/store/AssetCatalog.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/store/IoAsset.h"

#include <QDebug>

PathNamedAllocator::PathNamedAllocator(Allocator** slot, unsigned limit, unsigned cacheSize,
                                       unsigned minimumCache, bool lightweight, QString caption)
    : NamedAllocator<CachingAllocator>(slot, limit, cacheSize, minimumCache, lightweight, std::move(caption))
{
}

bool PathNamedAllocator::keyOf(Asset* asset, DbID* pathId, BString* name)
{
    auto* io = dynamic_cast<IoAsset*>(asset);
    if (!io)
        return false;
    *pathId = io->pathId();
    *name = io->fileName();
    return true;
}

BaseAssetPtr PathNamedAllocator::findLocked(const BString& name, const DbID& pathId)
{
    auto catalog = m_names.constFind(pathId.catalog());
    if (catalog == m_names.cend())
        return BaseAssetPtr();
    auto it = catalog->constFind(nameKey(pathId, name));
    return it == catalog->cend() ? BaseAssetPtr() : BaseAssetPtr(it.value());
}

BaseAssetPtr PathNamedAllocator::findAsset(const BString& name, const DbID& pathId)
{
    BaseAssetPtr found;
    {
        std::lock_guard<std::recursive_mutex> names(m_nameLock);
        found = findLocked(name, pathId);
        if (!found)
            return create(name, pathId);
    }
    // The catalog is read without the name lock; what changed meanwhile is
    // looked at again below.
    const DbID held = found->id();
    if (!held.isComplete())
        return found;
    const DbID live = liveRowAt(name, pathId);
    if (live == held || rowLive(held))
        return found;
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    BaseAssetPtr now = findLocked(name, pathId);
    if (now && now != found)
        return now;
    unkeyLocked(found.get());
    // The live row's asset, keyed elsewhere no more (it gave the key up
    // while its own row was hidden), takes the key back.
    auto owner = live.isComplete() ? m_ids.constFind(live) : m_ids.cend();
    if (owner != m_ids.cend() && owner.value() != found.get()) {
        DbID ownerPath;
        BString ownerName;
        if (keyOf(owner.value(), &ownerPath, &ownerName) && nameKey(ownerPath, ownerName) == nameKey(pathId, name)) {
            m_names[pathId.catalog()].insert(nameKey(pathId, name), owner.value());
            m_unkeyed.remove(owner.value());
            return BaseAssetPtr(owner.value());
        }
    }
    return create(name, pathId);
}

bool PathNamedAllocator::rowLive(const DbID&)
{
    return true;
}

DbID PathNamedAllocator::liveRowAt(const BString&, const DbID&)
{
    return DbID();
}

BaseAssetPtr PathNamedAllocator::findAsset(const DbID& id)
{
    {
        std::lock_guard<std::recursive_mutex> names(m_nameLock);
        auto it = m_ids.constFind(id);
        if (it != m_ids.cend())
            return BaseAssetPtr(it.value());
    }
    BString fileName;
    DbID pathId;
    bool found = false;
    try {
        AssetCatalog* catalog = AssetCatalog::instance();
        found = catalog->idType(id) == AssetCatalog::ImageMasterId && catalog->masterFile(id, &fileName, &pathId);
    } catch (...) {
        found = false;
    }
    if (found && !fileName.isEmpty() && pathId.isComplete())
        return findForId(id, fileName, pathId);
    qDebug() << "PathNamedAllocator::findAsset() failed for " << id;
    return BaseAssetPtr();
}

QVector<BaseAssetPtr> PathNamedAllocator::findAssets(const QVector<DbID>& ids)
{
    QVector<BaseAssetPtr> found(ids.size());
    QMap<quint64, QVector<int>> missingByCatalog;
    {
        std::lock_guard<std::recursive_mutex> names(m_nameLock);
        for (int i = 0; i < ids.size(); ++i) {
            auto it = m_ids.constFind(ids.at(i));
            if (it != m_ids.cend())
                found[i] = BaseAssetPtr(it.value());
            else if (ids.at(i).isComplete())
                missingByCatalog[ids.at(i).catalog()].append(i);
        }
    }
    for (auto catalog = missingByCatalog.cbegin(); catalog != missingByCatalog.cend(); ++catalog) {
        QVector<quint64> rows;
        rows.reserve(catalog.value().size());
        for (int position : catalog.value())
            rows.append(ids.at(position).row());
        QHash<quint64, QPair<BString, DbID>> files;
        try {
            files = AssetCatalog::instance()->masterFiles(catalog.key(), rows);
        } catch (...) {
            files.clear();
        }
        for (int position : catalog.value()) {
            const auto file = files.constFind(ids.at(position).row());
            if (file != files.cend() && file->second.isComplete())
                found[position] = findForId(ids.at(position), file->first, file->second);
            else
                qDebug() << "PathNamedAllocator::findAssets() failed for " << ids.at(position);
        }
    }
    return found;
}

BaseAssetPtr PathNamedAllocator::findForId(const DbID& id, const BString& name, const DbID& pathId)
{
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    if (BaseAssetPtr found = findLocked(name, pathId)) {
        const DbID held = found->id();
        if (!held.isComplete() || held == id)
            return found;
        unkeyLocked(found.get());
    }
    return create(name, pathId);
}

void PathNamedAllocator::unkeyLocked(Asset* asset)
{
    DbID pathId;
    BString name;
    if (!keyOf(asset, &pathId, &name))
        return;
    auto catalog = m_names.find(pathId.catalog());
    if (catalog == m_names.end())
        return;
    auto it = catalog->find(nameKey(pathId, name));
    if (it != catalog->end() && it.value() == asset) {
        catalog->erase(it);
        m_unkeyed.insert(asset);
    }
}

AssetRef PathNamedAllocator::registerAssetNamed(Asset* asset)
{
    DbID pathId;
    BString name;
    if (!keyOf(asset, &pathId, &name)) {
        delete asset;
        return AssetRef();
    }
    Asset* duplicate = nullptr;
    AssetRef result;
    {
        std::lock_guard<std::recursive_mutex> names(m_nameLock);
        QHash<NameKey, Asset*>& map = m_names[pathId.catalog()];
        auto it = map.constFind(nameKey(pathId, name));
        if (it != map.cend()) {
            duplicate = asset;
            result = AssetRef(it.value());
        } else {
            map.insert(nameKey(pathId, name), asset);
            if (asset->id().isComplete())
                m_ids.insert(asset->id(), asset);
            listLocked(asset);
            result = AssetRef(asset);
        }
    }
    // It never entered the list and nobody else knows it.
    delete duplicate;
    return result;
}

void PathNamedAllocator::forgetLocked(Asset* asset)
{
    if (asset->id().isComplete()) {
        auto it = m_ids.find(asset->id());
        if (it != m_ids.end() && it.value() == asset)
            m_ids.erase(it);
    }
    // An asset without its key leaves nothing in the name map.
    if (m_unkeyed.remove(asset))
        return;
    int removed = 0;
    DbID pathId;
    BString name;
    if (keyOf(asset, &pathId, &name)) {
        auto catalog = m_names.find(pathId.catalog());
        if (catalog != m_names.end()) {
            auto it = catalog->find(nameKey(pathId, name));
            // The key may name another asset by now (after remove or rekey).
            if (it != catalog->end() && it.value() == asset) {
                catalog->erase(it);
                removed = 1;
            }
        }
    }
    if (removed != 1)
        qDebug("**DANGER: Pathname allocated remove by path killed %d", removed);
}

bool PathNamedAllocator::assetExists(const BString& name, const DbID& pathId)
{
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    auto catalog = m_names.constFind(pathId.catalog());
    return catalog != m_names.cend() && catalog->contains(nameKey(pathId, name));
}

void PathNamedAllocator::rekey(Asset* asset, const BString& name, DbID pathId)
{
    auto* io = dynamic_cast<IoAsset*>(asset);
    if (!io)
        return;
    // Released after the name lock.
    BaseAssetPtr oldFolder;
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    DbID oldPathId;
    BString oldName;
    if (keyOf(asset, &oldPathId, &oldName)) {
        auto catalog = m_names.find(oldPathId.catalog());
        if (catalog != m_names.end()) {
            auto it = catalog->find(nameKey(oldPathId, oldName));
            if (it != catalog->end() && it.value() == asset)
                catalog->erase(it);
        }
    }
    io->setFileName(name);
    oldFolder = io->replacePath(pathId);
    m_names[pathId.catalog()].insert(nameKey(pathId, name), asset);
    m_unkeyed.remove(asset);
}

void PathNamedAllocator::remove(const BString& name, const DbID& pathId)
{
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    auto catalog = m_names.find(pathId.catalog());
    if (catalog != m_names.end())
        catalog->remove(nameKey(pathId, name));
}

void PathNamedAllocator::reid(Asset* asset, DbID id)
{
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    auto it = m_ids.find(asset->id());
    if (it != m_ids.end() && it.value() == asset)
        m_ids.erase(it);
    asset->setId(id);
    if (id.isComplete())
        m_ids.insert(id, asset);
}

AssetRef ImageMasterAllocator::create(const BString& name, const DbID& pathId)
{
    try {
        Asset* master = AssetKinds::create(AssetKinds::ImageMaster, name, BaseAssetPtr(), pathId);
        if (master)
            return registerAssetNamed(master);
    } catch (...) {
    }
    // Every caller handles a missing master; a catalog failure must not end
    // the program.
    qCritical("Could not create the master.");
    return AssetRef();
}

bool ImageMasterAllocator::rowLive(const DbID& id)
{
    BString fileName;
    DbID pathId;
    try {
        return AssetCatalog::instance()->masterFile(id, &fileName, &pathId);
    } catch (...) {
        // Unknown is taken as live: the master keyed there stays the one.
        return true;
    }
}

DbID ImageMasterAllocator::liveRowAt(const BString& name, const DbID& pathId)
{
    DbID id;
    try {
        if (AssetCatalog::instance()->liveMasterAt(name, pathId, &id))
            return id;
    } catch (...) {
    }
    return DbID();
}

BString ImageMasterAllocator::pathFromId(const DbID& id)
{
    return AssetKinds::pathFromId(AssetKinds::ImageMaster, id);
}
