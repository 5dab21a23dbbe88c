// The in-memory asset of one catalog container: a folder (with a path node),
// a stack or another container without a path of its own. It holds the
// container's row, all its member rows keyed by entry handle, its parent
// container and its path node. It loads on an io worker, can create its own
// rows when asked to, and offers the member operations of the import, the
// commands and the views. Membership changes are announced on the GUI
// thread, first to the container's requestors, then to every container
// snooper.
//
// The member map is guarded by the asset lock; announcements are made after
// it is released. Path texts are read under PathAsset::s_rwlock.
#pragma once

#include "catalog/joined/ContainerItem.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/IoAsset.h"

#include <QList>

#include <atomic>
#include <functional>

class ContainerAsset : public IoAsset
{
public:
    // A container known by its id (one without a path of its own).
    ContainerAsset(DbID id, AssetPtr<ContainerAsset> parent);
    // A folder known by its path row; path is its text.
    ContainerAsset(const BString& path, AssetPtr<ContainerAsset> parent, const DbID& pathID);
    ~ContainerAsset() override;

    // Installs the container kind with the asset manager's kinds.
    static void installKind();
    // The path of any container id, from the rows alone (one level of
    // parent is climbed for a container without a path); empty on failure.
    static BString pathFromID(DbID id);

    TMReturnStatus run() override;
    bool valid() override;
    void sendChildrenAdded(QList<ContainerChildItem>& children) override;
    void sendChildrenRemoved(QList<ContainerChildItem>& children) override;

    // Stores the entries (moving those with a handle into this container,
    // inserting the others) and enters them in the member map. A failed
    // write enters and announces nothing and returns false.
    bool addChildren(QList<ContainerChildItem>& children, bool inTransaction, bool notify);
    // The member map only; the rows were written elsewhere.
    bool addChildrenRefs(QList<ContainerChildItem>& children, bool notify);
    bool removeChildrenRefs(QList<ContainerChildItem>& children, bool, bool notify);
    // Marks every member row removed and empties the map; true only when
    // every row was marked. Announces nothing.
    bool removeAllChildren(bool);
    // Replaces (or adds) the member and writes it; the write's result. A
    // failed write leaves the map as it was.
    bool updateChild(ContainerChildItem& child);
    bool getChildByHid(ContainerChildItem& child);
    // The member named by topItemID, or the first in handle order when none
    // is named; an empty record when there is no such member.
    ContainerChildItem getTopItem();
    bool setOpen(bool open, bool updateMemory, bool write);
    BString pathName();
    BString getLastNameInPath();

    // For a container whose run reported it missing (error 2): the next run
    // creates its rows under parent (none for a root) and enters it there,
    // and so does a run under way that has found no rows yet, so a wait
    // begun after this call never ends on a "missing" that was decided
    // before it. reference fills the reference column when it is not set yet.
    void requestCreation(const AssetPtr<ContainerAsset>& parent, bool reference);

    // For tests: called on the worker by a run that found no rows for the
    // container and was not asked to create them, just before it answers
    // that the container is missing. An empty hook removes it.
    using MissingHook = std::function<void(ContainerAsset*)>;
    static void installMissingHook(MissingHook hook);

    // The folder a mirror folder stands for, as its row now holds it.
    void setReference(const DbID& reference);

    // Copies of the container's row and of its member map, under the lock.
    ContainerItem item();
    QMap<HID, ContainerChildItem> members();
    AssetPtr<ContainerAsset> parentContainer();
    // Hangs the container under another parent in memory (a folder move);
    // the rows are written by the caller.
    void setParentContainer(const AssetPtr<ContainerAsset>& parent);

private:
    // What waiting on another asset inside run gave.
    enum class Await { Ready, Wait, Failed };
    Await await(Asset* other, quint64* marker, TMWaitList** list);
    // True when the other asset is valid; otherwise status is what run
    // returns (blocked on it, or failed with the log line).
    bool ready(Asset* other, quint64* marker, const char* failure, TMReturnStatus* status);
    TMReturnStatus complete(int error);
    TMReturnStatus findRows();
    TMReturnStatus createRows();
    // The path node, when the container has one of its own.
    BaseAssetPtr pathNode();

    static constexpr quint64 kNotWaiting = ~quint64(0);

    ContainerItem m_item;
    AssetPtr<ContainerAsset> m_parent;
    // Set under the asset lock; read by a run that found no rows also under
    // the wait list's lock alone.
    std::atomic<bool> m_createIfMissing{false};
    std::atomic<bool> m_valid{false};
    int m_state = 0;
    bool m_createdNow = false;
    quint64 m_parentWakes = kNotWaiting;
    quint64 m_pathWakes = kNotWaiting;
};

// Entries added to or removed from a container, delivered on the GUI thread:
// the container's requestors first, then every container snooper.
class ContainerChildrenNotice : public AssetNotification
{
public:
    void run() override;

protected:
    ContainerChildrenNotice(const AssetPtr<ContainerAsset>& container, const QList<ContainerChildItem>& children,
                            bool added)
        : m_container(container), m_children(children), m_added(added)
    {
    }

private:
    AssetPtr<ContainerAsset> m_container;
    QList<ContainerChildItem> m_children;
    bool m_added;
};

// Constructing one posts a new notice.
class NotifyChidrenAdded : public ContainerChildrenNotice
{
public:
    NotifyChidrenAdded(const AssetPtr<ContainerAsset>& container, const QList<ContainerChildItem>& children);
    NotifyChidrenAdded(bool, const AssetPtr<ContainerAsset>& container, const QList<ContainerChildItem>& children)
        : ContainerChildrenNotice(container, children, true)
    {
    }
};

class NotifyChidrenRemoved : public ContainerChildrenNotice
{
public:
    NotifyChidrenRemoved(const AssetPtr<ContainerAsset>& container, const QList<ContainerChildItem>& children);
    NotifyChidrenRemoved(bool, const AssetPtr<ContainerAsset>& container, const QList<ContainerChildItem>& children)
        : ContainerChildrenNotice(container, children, false)
    {
    }
};
