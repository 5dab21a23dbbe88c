// A recency-list allocator that also holds a reference of its own on its
// cache-size most recently used assets, so that a few of them survive when no
// caller refers to them. Cached assets carry the touched mark. The purge
// limit is never below the cache size, so a cached asset is never
// purge-pending.
#pragma once

#include "tasks/memory/AnonAllocator.h"

class CachingAllocator : public AnonAllocator
{
    Q_OBJECT
public:
    CachingAllocator(Allocator** slot, unsigned limit, unsigned cacheSize, unsigned minimumCache,
                     bool lightweight, QString caption);

    QString status() override;

    int cacheSize() const { return m_cacheSize; }
    Asset* cacheBoundary() const;

protected:
    void registeredLocked(Asset* asset) override;
    void touchedLocked(Asset* asset) override;
    void unregisteringLocked(Asset* asset) override;
    void regainedLocked(Asset* asset) override;
    void afterTouch() override;

private:
    void joinCacheLocked(Asset* asset);
    void drainReleaseQueue();

    int m_cacheSize = 0;
    Asset* m_cacheBoundary = nullptr;
    // Each entry stands for one cache reference to be given up.
    QList<Asset*> m_releaseQueue;
    std::mutex m_releaseQueueLock;
    std::atomic<bool> m_releaseQueueEmpty{true};
};
