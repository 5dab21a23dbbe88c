#include "catalog/joined/MetaDataAsset.h"

#include "catalog/joined/BUndoData.h"
#include "catalog/joined/CatalogTables.h"
#include "core/base/ContainerChildItem.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>

namespace {

// Metadata nodes are few and small: they share one allocator without a
// limit worth speaking of.
AnonAllocator* metaDataAllocator()
{
    static AnonAllocator* allocator = new AnonAllocator(nullptr, 1000000, true, QStringLiteral("MetaData"));
    return allocator;
}

QList<ContainerChildItem> childItems(const QList<BrowseTableItem>& items)
{
    QList<ContainerChildItem> children;
    children.reserve(items.size());
    for (const BrowseTableItem& item : items) {
        ContainerChildItem child;
        child.childID = item.childID;
        child.hid = item.hid;
        child.type = 2;
        child.id = item.id;
        child.name = item.value;
        children.append(child);
    }
    return children;
}

// Delivered on the hub's thread, so requestors hear of entries in the order
// the asset filed them: versions filed under the node or child nodes.
class NotifyMetaEntries : public AssetNotification
{
public:
    enum Kind { Versions, Children };
    NotifyMetaEntries(const BaseAssetPtr& asset, QList<ContainerChildItem> entries, bool added, Kind kind = Versions)
        : m_asset(asset), m_entries(std::move(entries)), m_added(added), m_kind(kind)
    {
    }
    void run() override
    {
        const AssetPtr<MetaDataAsset> node(m_asset);
        AssetCallbackList list(m_asset);
        while (list.next()) {
            AssetRequestor* requestor = list.requestor();
            if (m_kind == Children)
                m_added ? requestor->metaChildrenAdded(node, m_entries) : requestor->metaChildrenRemoved(node, m_entries);
            else
                m_added ? requestor->metaVersionsAdded(node, m_entries) : requestor->metaVersionsRemoved(node, m_entries);
        }
    }

private:
    BaseAssetPtr m_asset;
    QList<ContainerChildItem> m_entries;
    bool m_added;
    Kind m_kind;
};

// A child node as one entry of type 1.
QList<ContainerChildItem> childEntry(const MetaChildItem& child, const DbID& parent)
{
    ContainerChildItem entry;
    entry.childID = child.id;
    entry.type = 1;
    entry.name = child.name;
    entry.id = parent;
    return {entry};
}

} // namespace

MetaDataAsset::MetaDataAsset(const BString& path, const BaseAssetPtr& parent, const DbID& id)
    : IoAsset(parent, metaDataAllocator())
{
    setFileName(path);
    setId(id);
}

void MetaDataAsset::installKind()
{
    AssetKinds::install(AssetKinds::MetaData,
                        {[](Asset* a) { return dynamic_cast<MetaDataAsset*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr& parent, const DbID& id) -> Asset* {
                             return new MetaDataAsset(name, parent, id);
                         },
                         {},
                         [](const DbID& id) { return pathFromID(id); }});
}

BString MetaDataAsset::pathFromID(DbID id)
{
    MetaTableItem item;
    item.id = id;
    if (!id.isComplete() || !CatalogTables::instance().metaDataTable().getItem(item, id.catalog())) {
        qDebug().noquote().nospace() << "Couldn't get meta data path from ID:" << id; // the id begins with a blank
        return BString();
    }
    return item.path;
}

bool MetaDataAsset::valid()
{
    return m_valid.load();
}

TMReturnStatus MetaDataAsset::run()
{
    MetaTableItem item;
    item.path = fileName();
    MetaDataTable& table = CatalogTables::instance().metaDataTable();
    bool found = table.getItem(item, id().catalog());
    if (found && !table.getPopulatedChildren(item))
        found = false;
    if (found) {
        std::lock_guard<std::mutex> locker(m_lock);
        m_node = item;
    }
    m_valid.store(found);
    waitList()->lock();
    waitList()->setError(found ? 0 : 1);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

MetaTableItem MetaDataAsset::node() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_node;
}

qint32 MetaDataAsset::versionCount() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_node.versionCount;
}

bool MetaDataAsset::addVersions(QList<BrowseTableItem>& items, bool notify, BUndoData* undo)
{
    BrowseTable& browse = CatalogTables::instance().browseTable();
    MetaTableItem node = this->node();
    QList<BrowseTableItem> added;
    for (BrowseTableItem& item : items) {
        if (item.hid.isComplete())
            continue;
        // A failed insert is reported by the table; the entry keeps no hid.
        if (!browse.addChildItem(node, item, node.id.catalog(), false))
            continue;
        if (undo)
            undo->addMetaVersion(node, item);
        added.append(item);
    }
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_node.versionCount += added.size();
    }
    if (notify && !added.isEmpty())
        notifyRequestors(added, true);
    return true;
}

bool MetaDataAsset::removeVersions(QList<BrowseTableItem>& items, bool notify)
{
    BrowseTable& browse = CatalogTables::instance().browseTable();
    const MetaTableItem node = this->node();
    QList<BrowseTableItem> removed;
    bool ok = true;
    for (BrowseTableItem& item : items) {
        if (!item.hid.isComplete()) {
            if (!item.id.isComplete())
                item.id = node.id;
            if (!browse.getChildItem(item))
                continue;
        } else if (!item.childID.isComplete()) {
            // Requestors are told which version left; a row already removed
            // stays unread and is removed again as it is.
            browse.getChildItem(item);
        }
        if (!browse.isIDValid(item.hid))
            continue;
        if (!browse.setRemoved(item.hid, true)) {
            ok = false;
            continue;
        }
        removed.append(item);
    }
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_node.versionCount = qMax(0, m_node.versionCount - int(removed.size()));
    }
    if (notify && !removed.isEmpty())
        notifyRequestors(removed, false);
    return ok;
}

bool MetaDataAsset::notifyVersionsAdded(const MetaVersionList& list)
{
    return notifyVersions(list, true);
}

bool MetaDataAsset::notifyVersionsRemoved(const MetaVersionList& list)
{
    return notifyVersions(list, false);
}

bool MetaDataAsset::notifyVersions(const MetaVersionList& list, bool added)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (list.node.id.isComplete() && list.node.id != m_node.id)
            return false;
        const int change = int(list.versions.size());
        m_node.versionCount = added ? m_node.versionCount + change : qMax(0, m_node.versionCount - change);
    }
    if (!list.versions.isEmpty())
        notifyRequestors(list.versions, added);
    return true;
}

void MetaDataAsset::addChild(MetaChildItem child, bool notify)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_node.addChild(child);
    }
    if (notify)
        AssetHub::instance()->send(
            new NotifyMetaEntries(BaseAssetPtr(this), childEntry(child, node().id), true, NotifyMetaEntries::Children));
}

void MetaDataAsset::removeChild(MetaChildItem child, bool notify)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_node.removeChild(child.id);
    }
    if (notify)
        AssetHub::instance()->send(
            new NotifyMetaEntries(BaseAssetPtr(this), childEntry(child, node().id), false, NotifyMetaEntries::Children));
}

QHash<DbID, MetaChildItem> MetaDataAsset::children() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_node.children;
}

void MetaDataAsset::notifyRequestors(const QList<BrowseTableItem>& items, bool added)
{
    AssetHub::instance()->send(new NotifyMetaEntries(BaseAssetPtr(this), childItems(items), added));
}
