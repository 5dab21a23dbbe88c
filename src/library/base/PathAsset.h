// One folder node of a catalog's path tree: its row in `Paths`, a handle to
// its parent node, and the full slash path built by walking the parents.
// Folder containers, image masters, preview files, the folder import and the
// folder commands turn path rows into file-system paths through it.
//
// One process-wide read-write lock guards every node's name and parent:
// readers hold it around getPath and any use of a name or parent; renames
// and moves hold it for writing. A thread that already reads may read again
// even while a writer waits (a master reads its folder's path inside code
// that already holds the lock); no reader is ever taken under the write lock.
#pragma once

#include "catalog/joined/PathTable.h"
#include "tasks/store/IoAsset.h"

#include <QReadWriteLock>

#include <atomic>
#include <mutex>

class PathAsset : public IoAsset
{
public:
    static Allocator* s_allocator;
    static QReadWriteLock s_rwlock;

    // A node known only by its row id; run reads the row. The parent
    // argument is not used.
    PathAsset(DbID id, BaseAssetPtr parent);
    // A node of the "Path" allocator: reads the row at once (a failure leaves
    // an empty name and a null parent id); parent is kept when it is a node.
    PathAsset(const BString& name, BaseAssetPtr parent, const DbID& id);

    // Installs the path kind with the asset manager's kinds.
    static void installKind();
    // The full path of a node row, from the rows alone.
    static BString pathFromID(const DbID& id);

    TMReturnStatus run() override;
    bool valid() override;

    // The node's full path. The caller holds s_rwlock for reading.
    BString getPath();
    BString nodeName() const;
    BString getLastNameInPath() const;
    PathTableItem item() const;
    AssetPtr<PathAsset> parentNode() const;

    // Renames the node in memory (and moves its allocator key); the caller
    // holds s_rwlock for writing and stores the row with updatePTI.
    void setNodeName(BString name);
    // Stores name and parent id; a parent id with both halves set replaces
    // the current one first. A failed write puts the previous parent id back.
    bool updatePTI(DbID parentID);
    // Re-parents the node in place and stores it, as a folder move does; the
    // caller holds s_rwlock for writing. On a failed write the old parent is
    // kept.
    bool moveTo(const AssetPtr<PathAsset>& parent);
    // Makes (name, id) unfindable in the "Path" allocator; the node and its
    // row stay.
    void remove(const BString& name, const DbID& id);
    using Asset::remove;

private:
    TMReturnStatus waitForParent();
    TMReturnStatus complete(int error);
    // Moves the allocator key to the current name and parent id.
    void rekeyNode();

    // Guards the item and the parent handle for single reads and writes;
    // s_rwlock keeps a whole walk consistent.
    mutable std::mutex m_lock;
    PathTableItem m_item;
    AssetPtr<PathAsset> m_parent;
    std::atomic<bool> m_valid{false};
    // The parent's completion count when this node last began waiting for
    // it; touched only by this node's run.
    static constexpr quint64 kNotWaiting = ~quint64(0);
    quint64 m_parentWakes = kNotWaiting;
};

// Creates the "Path" allocator.
class PathAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};
