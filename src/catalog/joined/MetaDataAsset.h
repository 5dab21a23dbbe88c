// The asset of one metadata node, reached through the asset manager by the
// node's path and the kind "metadata". Its computation loads the node; it
// then files versions under the node and takes them out again, keeping the
// node's version count and telling its requestors.
#pragma once

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "tasks/store/IoAsset.h"

#include <atomic>
#include <mutex>

class BUndoData;

class MetaDataAsset : public IoAsset
{
public:
    // `path` is the node's path, `id` (catalog, 0).
    MetaDataAsset(const BString& path, const BaseAssetPtr& parent, const DbID& id);

    // Installs the kind "metadata" with the asset manager's kinds.
    static void installKind();

    // The path of the live node `id`; empty (with a debug line) when it is
    // missing or removed.
    static BString pathFromID(DbID id);

    bool valid() override;
    // Loads the node by path (error 1 when there is no live node).
    TMReturnStatus run() override;

    MetaTableItem node() const;
    qint32 versionCount() const;

    // Files every entry without a hid under the node, writing hid and id back
    // into `items`; records them in `undo` when given. Call on a loaded asset.
    bool addVersions(QList<BrowseTableItem>& items, bool notify, BUndoData* undo);
    // Marks every entry's row removed: an entry without a hid is looked up by
    // its version under the node (a missing node id is taken as this node's).
    bool removeVersions(QList<BrowseTableItem>& items, bool notify);

    // The rows of `list` were restored (added) or removed elsewhere, inside
    // a replay: keeps the version count and tells the requestors. False
    // when the list names another node.
    bool notifyVersionsAdded(const MetaVersionList& list);
    bool notifyVersionsRemoved(const MetaVersionList& list);

    // Enters or drops a child node in the node's child list and tells the
    // requestors when notify is set.
    void addChild(MetaChildItem child, bool notify);
    void removeChild(MetaChildItem child, bool notify);
    // A copy of the child list, by child id.
    QHash<DbID, MetaChildItem> children() const;

private:
    bool notifyVersions(const MetaVersionList& list, bool added);
    void notifyRequestors(const QList<BrowseTableItem>& items, bool added);

    mutable std::mutex m_lock;
    MetaTableItem m_node;
    std::atomic<bool> m_valid{false};
};
