// An allocator that keeps its assets in a recency list. The purge-limit most
// recently used assets are kept; those beyond (the purge zone, from the
// boundary to the tail) are purge-pending, so their data is dropped as soon
// as nobody uses them. List operations are a constant number of link updates
// under the list lock; purging is deferred to a queue drained after the lock
// is released, on the thread that made the change, because purging and
// releasing references can delete assets and enter other allocators.
#pragma once

#include "tasks/assets/Allocator.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <mutex>

class AnonAllocator : public QObject, public Allocator
{
    Q_OBJECT
public:
    // slot, when given, receives this allocator (the class-static pointer of
    // its asset class). The limit is scaled by the memory size factors.
    AnonAllocator(Allocator** slot, unsigned limit, bool lightweight, QString caption);
    ~AnonAllocator() override;

    QString caption() override { return m_caption; }
    QString status() override;
    void sizeFactorChanged() override {}
    void registerAsset(Asset* asset) override;
    void unregisterAsset(Asset* asset) override;
    bool easyDelete() override { return true; }
    bool preDelete(Asset*) override { return true; }
    void doDelete(Asset*) override {}
    void touchAsset(Asset* asset) override;
    void untouchAsset(Asset* asset) override;
    void purgedChanged(Asset* asset, bool purged) override;
    bool lightweightAssets() override { return m_lightweight; }

    int purgeLimit() const;
    int count() const;
    // The recency list from the most recently used asset on.
    QList<Asset*> assetsByRecency() const;
    Asset* purgeBoundary() const;

protected:
    // These expect the list lock to be held.
    void appendLocked(Asset* asset);
    void removeLocked(Asset* asset);
    void unlinkLocked(Asset* asset);
    void pushHeadLocked(Asset* asset);
    void pushTailLocked(Asset* asset);
    // Moves the boundary one place towards the head; the asset that enters
    // the zone there is marked and queued for purge.
    void boundaryTowardsHeadLocked();
    void queueForPurgeLocked(Asset* asset);

    // Hooks of the caching allocator, called under the list lock.
    virtual void registeredLocked(Asset*) {}
    virtual void touchedLocked(Asset*) {}
    virtual void unregisteringLocked(Asset*) {}
    virtual void regainedLocked(Asset*) {}
    // Called after the list lock is released by a touch.
    virtual void afterTouch() {}

    void drainPurgeQueue();

    mutable std::mutex m_listLock;
    int m_purgeLimit = 0;
    bool m_lightweight;
    QString m_caption;
    int m_count = 0;
    Asset* m_head = nullptr;
    Asset* m_tail = nullptr;
    Asset* m_boundary = nullptr;

private:
    QList<Asset*> m_purgeQueue;
    std::mutex m_purgeQueueLock;
    std::atomic<bool> m_purgeQueueEmpty{true};
};
