#include "library/base/PathAsset.h"

#include "catalog/joined/CatalogTables.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>

Allocator* PathAsset::s_allocator = nullptr;
// Recursive so that a thread already reading is never queued behind a
// waiting writer.
QReadWriteLock PathAsset::s_rwlock(QReadWriteLock::Recursive);

namespace {

PathAllocator* pathAllocator()
{
    if (!PathAsset::s_allocator)
        MemoryManager::instance();
    return dynamic_cast<PathAllocator*>(PathAsset::s_allocator);
}

// A node known by id alone is made afresh for each caller and never keyed
// by name, so it lives in the plain allocator.
Allocator* anonymousAllocator()
{
    if (!Asset::s_allocator)
        MemoryManager::instance();
    return Asset::s_allocator;
}

const bool s_pathAllocatorRegistered = [] {
    MemoryManager::registerAllocator(&PathAllocatorRegistration::createAllocator);
    PathAsset::installKind();
    return true;
}();

} // namespace

Allocator* PathAllocatorRegistration::createAllocator()
{
    return new PathAllocator(&PathAsset::s_allocator, 2147483647u, 2147483647u, 2147483647u, false,
                             QStringLiteral("Path"));
}

PathAsset::PathAsset(DbID id, BaseAssetPtr) : IoAsset(BaseAssetPtr(), anonymousAllocator())
{
    setId(id);
    m_item.id = id;
}

PathAsset::PathAsset(const BString& name, BaseAssetPtr parent, const DbID& id) : IoAsset(parent, pathAllocator())
{
    setId(id);
    m_item.id = id;
    setFileName(name);
    if (!CatalogTables::instance().pathTable().getItem(m_item)) {
        m_item.nodeName = BString();
        m_item.parentID = DbID();
    }
    setPath(m_item.parentID);
    m_parent = AssetPtr<PathAsset>(parent);
}

void PathAsset::installKind()
{
    AssetKinds::install(AssetKinds::Path,
                        {[](Asset* a) { return dynamic_cast<PathAsset*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr& parent, const DbID& id) -> Asset* {
                             return new PathAsset(name, parent, id);
                         },
                         [](const DbID& id, const BaseAssetPtr& parent) -> Asset* { return new PathAsset(id, parent); },
                         [](const DbID& id) { return pathFromID(id); }});
}

BString PathAsset::pathFromID(const DbID& id)
{
    return CatalogTables::instance().pathTable().getNameRecursive(id);
}

bool PathAsset::valid()
{
    return m_valid.load();
}

TMReturnStatus PathAsset::complete(int error)
{
    if (error == 0) {
        m_valid.store(true);
        touch();
    }
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus PathAsset::waitForParent()
{
    AssetPtr<PathAsset> parent = parentNode();
    AutoUser user;
    user.add(parent.get());
    // A parent whose own run failed since this node began waiting is not
    // queued again: the node fails too instead of waiting forever.
    TMWaitList* list = parent->waitList();
    list->lock();
    const bool parentFailed = !parent->valid() && m_parentWakes != kNotWaiting &&
                              list->wakeCount() != m_parentWakes && list->wakeError() != 0;
    list->unlock();
    if (parentFailed) {
        m_parentWakes = kNotWaiting;
        qDebug("PathAsset::run() - no parent");
        return complete(1);
    }
    list = parent->waitRedispatch();
    if (!parent->valid()) {
        m_parentWakes = list->wakeCount();
        return TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
    m_parentWakes = kNotWaiting;
    return complete(0);
}

TMReturnStatus PathAsset::run()
{
    if (parentNode())
        return waitForParent();

    PathTableItem row;
    row.id = item().id;
    if (!row.id.isComplete()) {
        qDebug("PathAsset::run() - no database");
        return complete(1);
    }
    if (!CatalogTables::instance().pathTable().getItem(row)) {
        qDebug("PathAsset::run() - unable to get item");
        return complete(1);
    }
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_item.parentID = row.parentID;
        m_item.nodeName = row.nodeName;
    }
    if (!row.parentID.isComplete())
        return complete(0);

    AssetPtr<PathAsset> parent(AssetManager::instance()->getAsset(row.parentID, nullptr));
    if (!parent) {
        qDebug("PathAsset::run() - no parent");
        return complete(1);
    }
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_parent = parent;
    }
    return waitForParent();
}

BString PathAsset::getPath()
{
    AssetPtr<PathAsset> parent;
    BString name;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        parent = m_parent;
        name = m_item.nodeName;
    }
    QString path;
    if (parent) {
        path = parent->getPath().toQString();
        if (!path.isEmpty() && path != QStringLiteral("/"))
            path += QLatin1Char('/');
    }
    path += name.toQString();
    return BString(path);
}

BString PathAsset::nodeName() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_item.nodeName;
}

BString PathAsset::getLastNameInPath() const
{
    return nodeName();
}

PathTableItem PathAsset::item() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_item;
}

AssetPtr<PathAsset> PathAsset::parentNode() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_parent;
}

void PathAsset::rekeyNode()
{
    const PathTableItem current = item();
    PathAllocator* allocator = pathAllocator();
    if (allocator && this->allocator() == allocator) {
        allocator->rekey(this, current.nodeName, current.parentID);
    } else {
        setFileName(current.nodeName);
        setPath(current.parentID);
    }
}

void PathAsset::setNodeName(BString name)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_item.nodeName = name;
    }
    rekeyNode();
}

bool PathAsset::updatePTI(DbID parentID)
{
    PathTableItem stored;
    DbID previous;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        previous = m_item.parentID;
        if (parentID.isComplete())
            m_item.parentID = parentID;
        stored = m_item;
    }
    if (CatalogTables::instance().pathTable().updateItem(stored))
        return true;
    std::lock_guard<std::mutex> locker(m_lock);
    m_item.parentID = previous;
    return false;
}

bool PathAsset::moveTo(const AssetPtr<PathAsset>& parent)
{
    if (!parent || !parent->id().isComplete())
        return false;
    AssetPtr<PathAsset> previous;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        previous = m_parent;
        m_parent = parent;
    }
    if (!updatePTI(parent->id())) {
        std::lock_guard<std::mutex> locker(m_lock);
        std::swap(m_parent, previous);
        return false;
    }
    rekeyNode();
    return true;
}

void PathAsset::remove(const BString& name, const DbID& id)
{
    if (PathAllocator* allocator = pathAllocator())
        allocator->remove(name, id);
}
