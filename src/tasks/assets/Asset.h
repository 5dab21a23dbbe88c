// A task that computes and caches one item of derived data. Assets are
// shared through counted handles (AssetPtr.h), kept alive while anybody holds
// a handle or uses them, purged (data dropped, object kept) when their
// allocator holds more than its limit, and deleted when nobody refers to them
// any more; the allocator decides both. Code that needs the data waits for
// it synchronously (waitBlock) or, inside a task, yields until it is ready
// (waitRedispatch, then a wait status).
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class Allocator;
class AssetRequestor;
class AutoUser;
class BMutexLocker;
class ContainerChildItem;

class Asset : public TmTask
{
public:
    static constexpr unsigned kAlive = 0x1EFF1EFF;
    static constexpr unsigned kCondemned = 0xBAADF00D;
    static constexpr unsigned kDestroyed = 0xDEADBEEF;

    // What waitBlock returns when it could not wait and the data is not
    // there: the calling worker's resource has no block permit left (or it
    // is the gui resource). Distinct from every completion error.
    static constexpr int kNotReady = -0x4E52;
    // How often waitBlock has the asset computed again when its runs complete
    // without error but leave it invalid, before it gives up with kNotReady
    // (an asset whose run never makes it valid would otherwise loop).
    static constexpr int kWaitRounds = 64;

    // The framework's own allocators, filled in when the memory manager
    // creates them: small derived assets, and large ones (previews, writers).
    static Allocator* s_allocator;
    static Allocator* s_heavyAllocator;

    // The allocator must not be null; the asset registers with it.
    Asset(const BaseAssetPtr& parent, Allocator* allocator);
    ~Asset() override;

    // TmTask
    TMResource* resource() const override;
    int waitListPriority() override;
    void queued() override;
    void dequeued() override;
    void addRequestor(TMRequestor* requestor, int priority) override;
    void removeRequestor(TMRequestor* requestor) override;
    QList<TMWaitList*> waitLists() override;

    virtual int addUse();
    virtual int removeUse();
    // The first holder of a new asset takes over the reference it was
    // created with: creating an asset and wrapping it in a handle gives 1.
    virtual int addReference();
    // Deletes the asset (or hands it to its allocator) when the last
    // reference goes.
    virtual int removeReference();
    virtual int addCacheReference();
    // Called on the parent when a child is held only by the parent's handle.
    virtual void singleRefChild(Asset* child);
    // Called when only the asset's own children still refer to it.
    virtual void effectiveZeroRefs();
    // Queues the asset when its data is missing; returns whether its own
    // list is complete.
    virtual bool validate();
    virtual bool valid() = 0;
    virtual void requestorsReady(int threshold);
    virtual QString caption();
    virtual bool isPurged();
    virtual bool read(const BaseAssetPtr& from);
    virtual bool write(const BaseAssetPtr& to);
    virtual void remove();
    virtual void sendAssetChanged();
    // Only container assets post these.
    virtual void sendChildrenAdded(QList<ContainerChildItem>& children);
    virtual void sendChildrenRemoved(QList<ContainerChildItem>& children);
    // Drops the cached data; the default has none.
    virtual void purge();

    int refs() const { return m_refs.load(); }
    int uses() const { return m_uses.load(); }
    int childRefs() const { return m_childRefs.load(); }
    int effectiveRefs() const;

    void touch();
    // Purges when nobody uses the asset.
    void doPurge();

    TMWaitList* waitList() { return &m_waitList; }
    // Locks the own list, queues the asset if its data is missing and it is
    // not queued, and returns the list still locked. A task that needs the
    // asset returns or throws TMReturnStatus(Wait, list) when it is not
    // valid, and otherwise unlocks the list and goes on.
    TMWaitList* waitRedispatch();
    // Waits until the asset is valid and returns 0, or the error of the run
    // that failed; 0 always means valid. The asset is entered in user. With
    // a locker (which must be empty) the asset lock is handed to the caller.
    // Returns kNotReady when the calling thread may not block and the data is
    // not there: callers must check the result before they touch the data.
    int waitBlock(AutoUser& user, BMutexLocker* locker = nullptr);
    // waitBlock, with `meanwhile` run on this thread once the asset is
    // queued (and, on the GUI thread, lifted): work the caller would do
    // before or after the wait overlaps the asset's computation instead.
    int waitBlockWhile(AutoUser& user, const std::function<void()>& meanwhile);
    // Steps of waitBlock after the GUI thread has lifted the asset's priority.
    int waitBlockInTask(AutoUser& user, BMutexLocker* locker);
    // For a thread outside the tasks that is about to wait for the asset
    // (the GUI thread): computes it on this thread when it is not valid, no
    // worker has begun it, mayRunHere() allows it and its resource has a run
    // slot free (TMMangler::runHere), so that nobody waits for a worker to
    // wake and then for this thread to be woken. The asset is entered in
    // user. Returns the error the run completed with; nothing when no run
    // completed here (valid already, begun elsewhere, refused, or the run
    // waits for another asset and goes on on a worker).
    std::optional<int> runHere(AutoUser& user);
    // waitBlock, after runHere: the same answer, mostly without a worker.
    int waitBlockHere(AutoUser& user);
    // Whether the calling thread may compute the asset in runHere; no
    // asset may unless its class says so.
    virtual bool mayRunHere();

    QMutex* assetLock() { return &m_assetLock; }
    Allocator* allocator() const { return m_allocator; }
    const DbID& id() const { return m_id; }
    void setId(const DbID& id) { m_id = id; }
    bool isModified() const { return m_modified.load(); }
    void setModified(bool modified) { m_modified.store(modified); }
    unsigned lifeMarker() const { return m_life.load(); }
    Asset* parentAsset() const { return m_parent.get(); }

    // The requestor map, guarded by the recursive requestor lock.
    std::recursive_mutex* requestorLock() { return &m_requestorLock; }
    QList<AssetRequestor*> assetRequestors();
    bool hasAssetRequestor(AssetRequestor* requestor);

    // Owned by the allocator: links of its recency list and its marks.
    struct AllocatorLinks
    {
        Asset* newer = nullptr;
        Asset* older = nullptr;
        bool listed = false;
        bool touched = false;
        std::atomic<bool> purgePending{false};
        std::atomic<bool> purgingNow{false};
    };
    AllocatorLinks& allocatorLinks() { return m_links; }
    // For allocators: a reference only if the asset is not being deleted.
    bool addReferenceIfAlive();
    // For allocators: drops a reference just taken while another is known
    // to remain, without any of removeReference's consequences.
    void dropExtraReference() { m_refs.fetch_sub(1); }

    // Counting of the owner's child handles (ChildAssetPtr).
    void addChildReference() { m_childRefs.fetch_add(1); }
    void removeChildReference() { m_childRefs.fetch_sub(1); }

private:
    // Queues the asset; the caller holds the own list's lock.
    void queueLocked();

    QMutex m_assetLock{QMutex::Recursive};
    AllocatorLinks m_links;
    std::atomic<bool> m_modified{false};
    TMWaitList m_waitList;
    std::mutex m_useLock;
    // Keyed by the requestor as a TMRequestor, so it is found even while the
    // requestor is being destroyed.
    QMap<TMRequestor*, AssetRequestor*> m_requestors;
    // A standard mutex, which ThreadSanitizer can follow: requestors come and
    // go from every thread (a QMutex locks inside Qt, out of its sight).
    std::recursive_mutex m_requestorLock;
    Allocator* m_allocator;
    DbID m_id;
    std::atomic<int> m_refs{1};
    std::atomic<int> m_uses{0};
    std::atomic<int> m_childRefs{0};
    std::atomic<int> m_initialReferencePending{1};
    BaseAssetPtr m_parent;
    std::atomic<int> m_removalsInProgress{0};
    std::atomic<unsigned> m_life{kAlive};
};
