#include "library/containers/ContainerAsset.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "core/base/ChangeHub.h"
#include "library/base/PathAsset.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/store/AssetManager.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include <QDebug>
#include <QReadLocker>

#include <mutex>

namespace {

Allocator* assetAllocator()
{
    if (!Asset::s_allocator)
        MemoryManager::instance();
    return Asset::s_allocator;
}

const bool s_containerAllocatorRegistered = [] {
    ContainerAsset::installKind();
    return true;
}();

bool isNull(const DbID& id)
{
    return id.row() == 0;
}

std::mutex s_missingHookLock;
ContainerAsset::MissingHook s_missingHook;

void callMissingHook(ContainerAsset* container)
{
    ContainerAsset::MissingHook hook;
    {
        std::lock_guard<std::mutex> locker(s_missingHookLock);
        hook = s_missingHook;
    }
    if (hook)
        hook(container);
}

} // namespace

ContainerAsset::ContainerAsset(DbID id, AssetPtr<ContainerAsset> parent)
    : IoAsset(BaseAssetPtr(), assetAllocator()), m_parent(parent)
{
    m_item.id = id;
    setId(id);
}

ContainerAsset::ContainerAsset(const BString& path, AssetPtr<ContainerAsset> parent, const DbID& pathID)
    : IoAsset(parent, assetAllocator()), m_parent(parent)
{
    setFileName(path);
    setPath(pathID);
    m_item.pathID = pathID;
    setId(DbID(pathID.catalog(), 0));
}

ContainerAsset::~ContainerAsset() = default;

void ContainerAsset::installKind()
{
    AssetKinds::install(AssetKinds::Container,
                        {[](Asset* a) { return dynamic_cast<ContainerAsset*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr& parent, const DbID& id) -> Asset* {
                             return new ContainerAsset(name, AssetPtr<ContainerAsset>(parent), id);
                         },
                         [](const DbID& id, const BaseAssetPtr& parent) -> Asset* {
                             return new ContainerAsset(id, AssetPtr<ContainerAsset>(parent));
                         },
                         [](const DbID& id) { return pathFromID(id); }});
}

BString ContainerAsset::pathFromID(DbID id)
{
    CatalogTables& tables = CatalogTables::instance();
    ContainerItem item;
    item.id = id;
    if (!tables.containerInfoTable().getItem(item)) {
        qDebug("ContainerAsset: could not get container by ID");
        return BString();
    }
    if (isNull(item.pathID)) {
        ContainerItem parent;
        parent.id = DbID(id.catalog(), item.parentID.row());
        if (!tables.containerInfoTable().getItem(parent)) {
            qDebug("Could not get parent container by ID");
            return BString();
        }
        item.pathID = parent.pathID;
    }
    const BString path = isNull(item.pathID)
        ? BString()
        : tables.pathTable().getNameRecursive(DbID(id.catalog(), item.pathID.row()));
    if (path.isEmpty())
        qDebug("ContainerAsset could not get path by ID");
    return path;
}

bool ContainerAsset::valid()
{
    return m_valid.load();
}

TMReturnStatus ContainerAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

// Waits for another asset the way the scheduler wants it: an asset that is
// not valid is queued and this run reports blocked on its list. One whose own
// run failed since this asset began waiting is not queued again (it would
// fail again, and this run would wait forever).
ContainerAsset::Await ContainerAsset::await(Asset* other, quint64* marker, TMWaitList** list)
{
    AutoUser user;
    user.add(other);
    TMWaitList* own = other->waitList();
    own->lock();
    const bool failed = !other->valid() && *marker != kNotWaiting && own->wakeCount() != *marker
        && own->wakeError() != 0;
    own->unlock();
    if (failed) {
        *marker = kNotWaiting;
        return Await::Failed;
    }
    *list = other->waitRedispatch();
    if (!other->valid()) {
        *marker = (*list)->wakeCount();
        return Await::Wait;
    }
    (*list)->unlock();
    *marker = kNotWaiting;
    return Await::Ready;
}

bool ContainerAsset::ready(Asset* other, quint64* marker, const char* failure, TMReturnStatus* status)
{
    TMWaitList* list = nullptr;
    switch (await(other, marker, &list)) {
    case Await::Wait:
        *status = TMReturnStatus(TMReturnStatus::Wait, list);
        return false;
    case Await::Failed:
        qDebug("%s", failure);
        *status = complete(1);
        return false;
    case Await::Ready:
        break;
    }
    return true;
}

TMReturnStatus ContainerAsset::findRows()
{
    CatalogTables& tables = CatalogTables::instance();
    ContainerItem found;
    {
        QMutexLocker locker(assetLock());
        found = m_item;
    }
    if (found.id.isComplete()) {
        if (!tables.containerInfoTable().getItem(found)) {
            qDebug("ContainerAsset::run() - unable to get info table item");
            return complete(1);
        }
        setId(found.id);
        if (!tables.containerTable().getItem(found)) {
            qDebug("ContainerAsset::run() - unable to get item and move to has CA");
            return complete(1);
        }
    } else {
        if (fileName().isEmpty() && isNull(found.pathID)) {
            qDebug("ContainerAsset::run() - bad fileName/Path");
            return complete(1);
        }
        const bool known = !isNull(found.pathID)
            && tables.containerInfoTable().getForLibPath(found, id().catalog());
        if (!known) {
            if (!m_createIfMissing.load()) {
                callMissingHook(this);
                // Asked meanwhile, this run must not answer "missing": the
                // asker may already wait for it and would take that answer
                // for the outcome of its request. The asker takes the list
                // lock before it waits, so under it either this run sees
                // the request or the asker finds this run over and queues
                // one of its own.
                TMWaitList* list = waitList();
                list->lock();
                if (!m_createIfMissing.load()) {
                    list->setError(2);
                    return TMReturnStatus(TMReturnStatus::Done, list);
                }
                list->unlock();
            }
            return createRows();
        }
        setId(found.id);
        if (!tables.containerTable().getItem(found)) {
            qDebug("ContainerAsset::run() - couldn't fetch item");
            return complete(1);
        }
    }
    QMutexLocker locker(assetLock());
    // Entries added meanwhile by the member operations stay.
    const QMap<HID, ContainerChildItem> earlier = m_item.childItemMap();
    m_item = found;
    for (const ContainerChildItem& child : earlier)
        m_item.addChild(child);
    for (const ContainerChildItem& child : found.childItemMap())
        m_item.addChild(child);
    m_state = 1;
    return TMReturnStatus(TMReturnStatus::Again);
}

TMReturnStatus ContainerAsset::createRows()
{
    CatalogTables& tables = CatalogTables::instance();
    AssetPtr<ContainerAsset> parent = parentContainer();
    if (parent) {
        TMReturnStatus status;
        if (!ready(parent.get(), &m_parentWakes, "ContainerAsset::run() - no parent", &status))
            return status;
    }
    const DbID parentID = parent ? parent->item().id : DbID();
    ContainerItem created;
    {
        QMutexLocker locker(assetLock());
        if (parent)
            m_item.parentID = parentID;
        created = m_item;
    }
    created.id = DbID();
    if (!tables.containerInfoTable().addItem(created, IDTable::ContainerType, id().catalog())) {
        qDebug("ContainerAsset::run() - couldn't add item");
        return complete(1);
    }
    ContainerChildItem record;
    record.childID = created.id;
    record.type = 4;
    if (parent) {
        QList<ContainerChildItem> records;
        bool written;
        {
            QMutexLocker locker(parent->assetLock());
            record.id = parent->m_item.id;
            records.append(record);
            written = tables.containerTable().addItem(parent->m_item, records, false);
        }
        if (written) {
            record = records.first();
            parent->sendChildrenAdded(records);
        }
    }
    QMutexLocker locker(assetLock());
    m_item.id = created.id;
    m_item.hid = record.hid;
    setId(created.id);
    m_createdNow = true;
    m_state = 1;
    return TMReturnStatus(TMReturnStatus::Again);
}

BaseAssetPtr ContainerAsset::pathNode()
{
    const DbID path = pathId();
    if (isNull(path) || path.row() == 1)
        return BaseAssetPtr();
    return pathAsset();
}

TMReturnStatus ContainerAsset::run()
{
    int state;
    {
        QMutexLocker locker(assetLock());
        state = m_state;
    }
    if (state == 0) {
        const TMReturnStatus status = findRows();
        {
            QMutexLocker locker(assetLock());
            state = m_state;
        }
        if (state == 0)
            return status;
    }
    if (state == 1) {
        BaseAssetPtr previous;
        {
            QMutexLocker locker(assetLock());
            const DbID stored(id().catalog(), m_item.pathID.row());
            if (!isNull(stored) && pathId() != stored)
                previous = replacePath(stored);
        }
        // Released outside the lock: it may be the old node's last handle.
        previous.reset();
        const BaseAssetPtr node = pathNode();
        if (node) {
            TMReturnStatus status;
            if (!ready(node.get(), &m_pathWakes, "ContainerAsset::run() - no path", &status))
                return status;
        }
        QMutexLocker locker(assetLock());
        state = m_state = 2;
    }
    if (state == 2) {
        DbID parentID;
        AssetPtr<ContainerAsset> parent;
        bool createdNow;
        {
            QMutexLocker locker(assetLock());
            parentID = m_item.parentID;
            parent = m_parent;
            createdNow = m_createdNow;
        }
        if (!isNull(parentID)) {
            if (!parent) {
                parent = AssetPtr<ContainerAsset>(
                    AssetManager::instance()->getAsset(DbID(id().catalog(), parentID.row()), nullptr));
                if (!parent) {
                    qDebug("ContainerAsset::run() - no parent");
                    return complete(1);
                }
                QMutexLocker locker(assetLock());
                m_parent = parent;
            }
            if (createdNow) {
                TMReturnStatus status;
                if (!ready(parent.get(), &m_parentWakes, "ContainerAsset::run() - no parent", &status))
                    return status;
            }
        }
        {
            QMutexLocker locker(assetLock());
            m_state = 3;
            m_createdNow = false;
        }
        manager()->addToIDList(this);
        m_valid.store(true);
    }
    touch();
    return complete(0);
}

void ContainerAsset::setParentContainer(const AssetPtr<ContainerAsset>& parent)
{
    // Read before this container's lock is taken, as in requestCreation.
    const DbID parentID = parent ? parent->item().id : DbID();
    AssetPtr<ContainerAsset> previous = parent;
    QMutexLocker locker(assetLock());
    std::swap(m_parent, previous);
    m_item.parentID = parentID;
}

void ContainerAsset::installMissingHook(MissingHook hook)
{
    std::lock_guard<std::mutex> locker(s_missingHookLock);
    s_missingHook = std::move(hook);
}

void ContainerAsset::requestCreation(const AssetPtr<ContainerAsset>& parent, bool reference)
{
    // Read before this container's lock is taken: the parent's lock is never
    // taken under a child's.
    const DbID parentID = parent ? parent->item().id : DbID();
    // Released after the lock: it may be the last handle of the old parent.
    AssetPtr<ContainerAsset> previous = parent;
    QMutexLocker locker(assetLock());
    std::swap(m_parent, previous);
    if (parent)
        m_item.parentID = parentID;
    m_createIfMissing.store(true);
    m_state = 0;
    if (m_item.reference.row() == 0)
        m_item.reference = DbID(id().catalog(), reference ? 1 : 0);
}

// Member operations ------------------------------------------------------------

bool ContainerAsset::addChildren(QList<ContainerChildItem>& children, bool inTransaction, bool notify)
{
    bool written = true;
    if (!children.isEmpty()) {
        QMutexLocker locker(assetLock());
        written = CatalogTables::instance().containerTable().addItem(m_item, children, inTransaction);
    }
    if (!written)
        return false;
    if (notify)
        sendChildrenAdded(children);
    return true;
}

bool ContainerAsset::addChildrenRefs(QList<ContainerChildItem>& children, bool notify)
{
    {
        QMutexLocker locker(assetLock());
        for (int i = children.size() - 1; i >= 0; --i)
            m_item.addChild(children.at(i));
    }
    if (notify)
        sendChildrenAdded(children);
    return true;
}

bool ContainerAsset::removeChildrenRefs(QList<ContainerChildItem>& children, bool, bool notify)
{
    {
        QMutexLocker locker(assetLock());
        for (int i = children.size() - 1; i >= 0; --i)
            m_item.removeChild(children.at(i));
    }
    if (notify)
        sendChildrenRemoved(children);
    return true;
}

bool ContainerAsset::removeAllChildren(bool)
{
    QMutexLocker locker(assetLock());
    ContainerTable& table = CatalogTables::instance().containerTable();
    bool all = true;
    for (const HID& hid : m_item.childItemMap().keys())
        all = table.removeHID(hid) && all;
    m_item.clearChildren();
    return all;
}

bool ContainerAsset::updateChild(ContainerChildItem& child)
{
    QMutexLocker locker(assetLock());
    QMap<HID, ContainerChildItem>& map = m_item.childItemMap();
    const auto previous = map.constFind(child.hid);
    const bool had = previous != map.cend();
    const ContainerChildItem old = had ? previous.value() : ContainerChildItem();
    m_item.addChild(child);
    if (CatalogTables::instance().containerTable().updateChildItem(child))
        return true;
    if (had)
        m_item.addChild(old);
    else
        m_item.removeChild(child);
    return false;
}

bool ContainerAsset::getChildByHid(ContainerChildItem& child)
{
    QMutexLocker locker(assetLock());
    const QMap<HID, ContainerChildItem>& map = m_item.childItemMap();
    auto it = map.constFind(child.hid);
    if (it == map.cend())
        return false;
    child = it.value();
    return true;
}

ContainerChildItem ContainerAsset::getTopItem()
{
    QMutexLocker locker(assetLock());
    const QMap<HID, ContainerChildItem>& map = m_item.childItemMap();
    if (isNull(m_item.topItemID))
        return map.isEmpty() ? ContainerChildItem() : map.first();
    for (const ContainerChildItem& child : map) {
        if (child.childID == m_item.topItemID)
            return child;
    }
    return ContainerChildItem();
}

bool ContainerAsset::setOpen(bool open, bool updateMemory, bool write)
{
    ContainerInfoTable& table = CatalogTables::instance().containerInfoTable();
    if (updateMemory) {
        QMutexLocker locker(assetLock());
        m_item.open = open;
        return write ? table.updateOpen(m_item) : true;
    }
    if (!write)
        return false;
    ContainerItem temporary;
    {
        QMutexLocker locker(assetLock());
        temporary.id = m_item.id;
    }
    temporary.open = open;
    return table.updateOpen(temporary);
}

BString ContainerAsset::pathName()
{
    AssetPtr<PathAsset> node(pathNode());
    if (!node)
        return BString();
    QReadLocker reading(&PathAsset::s_rwlock);
    return node->getPath();
}

BString ContainerAsset::getLastNameInPath()
{
    AssetPtr<PathAsset> node(pathNode());
    return node ? node->getLastNameInPath() : BString();
}

void ContainerAsset::setReference(const DbID& reference)
{
    QMutexLocker locker(assetLock());
    m_item.reference = reference;
}

ContainerItem ContainerAsset::item()
{
    QMutexLocker locker(assetLock());
    return m_item;
}

QMap<HID, ContainerChildItem> ContainerAsset::members()
{
    QMutexLocker locker(assetLock());
    return m_item.childItemMap();
}

AssetPtr<ContainerAsset> ContainerAsset::parentContainer()
{
    QMutexLocker locker(assetLock());
    return m_parent;
}

// Announcements ----------------------------------------------------------------

void ContainerAsset::sendChildrenAdded(QList<ContainerChildItem>& children)
{
    NotifyChidrenAdded notification(AssetPtr<ContainerAsset>(this), children);
}

void ContainerAsset::sendChildrenRemoved(QList<ContainerChildItem>& children)
{
    NotifyChidrenRemoved notification(AssetPtr<ContainerAsset>(this), children);
}

NotifyChidrenAdded::NotifyChidrenAdded(const AssetPtr<ContainerAsset>& container,
                                       const QList<ContainerChildItem>& children)
    : ContainerChildrenNotice({}, {}, true)
{
    AssetHub::instance()->send(new NotifyChidrenAdded(true, container, children));
}

NotifyChidrenRemoved::NotifyChidrenRemoved(const AssetPtr<ContainerAsset>& container,
                                           const QList<ContainerChildItem>& children)
    : ContainerChildrenNotice({}, {}, false)
{
    AssetHub::instance()->send(new NotifyChidrenRemoved(true, container, children));
}

void ContainerChildrenNotice::run()
{
    {
        AssetCallbackList list(m_container);
        while (list.next()) {
            if (m_added)
                list.requestor()->containerChildrenAdded(m_container, m_children);
            else
                list.requestor()->containerChildrenRemoved(m_container, m_children);
        }
    }
    if (m_added)
        SnooperHub::postContainerChildrenAdded(m_container, m_children);
    else
        SnooperHub::postContainerChildrenRemoved(m_container, m_children);
}
