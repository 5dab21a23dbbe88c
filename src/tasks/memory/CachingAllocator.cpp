#include "tasks/memory/CachingAllocator.h"

#include "tasks/assets/Asset.h"
#include "tasks/memory/MemoryManager.h"

#include <QDebug>

#include <climits>

CachingAllocator::CachingAllocator(Allocator** slot, unsigned limit, unsigned cacheSize, unsigned minimumCache,
                                   bool lightweight, QString caption)
    : AnonAllocator(slot, limit, lightweight, std::move(caption))
{
    const double scaled = double(cacheSize) * MemoryManager::s_size * MemoryManager::s_cachePreference;
    m_cacheSize = scaled >= double(INT_MAX) ? INT_MAX : int(scaled);
    if (unsigned(m_cacheSize) < minimumCache)
        m_cacheSize = int(std::min<unsigned>(minimumCache, INT_MAX));
    qDebug("%s: %d cache (%d min)", qPrintable(m_caption), m_cacheSize, int(minimumCache));
    if (m_purgeLimit < m_cacheSize)
        m_purgeLimit = m_cacheSize;
}

QString CachingAllocator::status()
{
    std::lock_guard<std::mutex> locker(m_listLock);
    const int cached = std::min(m_count, m_cacheSize);
    const int purged = m_count > m_purgeLimit ? m_count - m_purgeLimit : 0;
    const double cachedShare = m_count < m_cacheSize ? m_count * 100.0 / m_cacheSize : 100.0;
    const double purgedShare = m_purgeLimit ? m_count * 100.0 / m_purgeLimit : 0.0;
    return QStringLiteral("%1 assets, %2 cached (%4%), %3 purged (%5%)")
        .arg(m_count)
        .arg(cached)
        .arg(purged)
        .arg(cachedShare, 0, 'g')
        .arg(purgedShare, 0, 'g');
}

Asset* CachingAllocator::cacheBoundary() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return m_cacheBoundary;
}

void CachingAllocator::joinCacheLocked(Asset* asset)
{
    // An asset on its way out cannot be kept by the cache.
    if (asset->addReferenceIfAlive())
        asset->allocatorLinks().touched = true;
}

void CachingAllocator::registeredLocked(Asset* asset)
{
    if (m_count == m_cacheSize) {
        m_cacheBoundary = asset;
        asset->addCacheReference();
        asset->allocatorLinks().touched = true;
    } else if (!m_cacheBoundary) {
        asset->addCacheReference();
        asset->allocatorLinks().touched = true;
    }
}

void CachingAllocator::touchedLocked(Asset* asset)
{
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    if (!links.touched) {
        if (m_cacheBoundary) {
            // The oldest cached asset leaves the cache.
            m_cacheBoundary->allocatorLinks().touched = false;
            {
                std::lock_guard<std::mutex> locker(m_releaseQueueLock);
                m_releaseQueue.append(m_cacheBoundary);
                m_releaseQueueEmpty.store(false);
            }
            m_cacheBoundary = m_cacheBoundary->allocatorLinks().newer;
        }
        if (m_count == m_cacheSize)
            m_cacheBoundary = m_tail;
        asset->addCacheReference();
    }
    // Moving the boundary asset to the head makes its newer neighbour the
    // oldest cached asset.
    if (asset == m_cacheBoundary && asset != m_head)
        m_cacheBoundary = links.newer;
}

void CachingAllocator::regainedLocked(Asset* asset)
{
    if (asset == m_cacheBoundary && asset != m_head)
        m_cacheBoundary = asset->allocatorLinks().newer;
}

void CachingAllocator::unregisteringLocked(Asset* asset)
{
    if (!m_cacheBoundary)
        return;
    if (asset == m_cacheBoundary) {
        m_cacheBoundary = asset->allocatorLinks().older;
        if (m_cacheBoundary)
            joinCacheLocked(m_cacheBoundary);
    } else if (asset->allocatorLinks().touched) {
        m_cacheBoundary = m_cacheBoundary->allocatorLinks().older;
        if (m_cacheBoundary)
            joinCacheLocked(m_cacheBoundary);
    }
}

void CachingAllocator::afterTouch()
{
    drainReleaseQueue();
}

void CachingAllocator::drainReleaseQueue()
{
    if (m_releaseQueueEmpty.load())
        return;
    for (;;) {
        Asset* asset;
        {
            std::lock_guard<std::mutex> locker(m_releaseQueueLock);
            if (m_releaseQueue.isEmpty()) {
                m_releaseQueueEmpty.store(true);
                return;
            }
            asset = m_releaseQueue.takeFirst();
        }
        asset->removeReference();
    }
}
