#include "tasks/memory/AnonAllocator.h"

#include "tasks/assets/Asset.h"
#include "tasks/memory/MemoryManager.h"

#include <QDebug>

#include <climits>

namespace {
int scaled(double value)
{
    return value >= double(INT_MAX) ? INT_MAX : int(value);
}
} // namespace

AnonAllocator::AnonAllocator(Allocator** slot, unsigned limit, bool lightweight, QString caption)
    : m_lightweight(lightweight), m_caption(std::move(caption))
{
    if (slot)
        *slot = this;
    m_purgeLimit = scaled(double(limit) * MemoryManager::s_size * MemoryManager::s_sizePreference);
    qDebug("%s: %d purge", qPrintable(m_caption), m_purgeLimit);
}

AnonAllocator::~AnonAllocator() = default;

QString AnonAllocator::status()
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return QStringLiteral("%1 ass, %2 res, %3 max (%4%)").arg(m_count).arg(1).arg(1).arg(100);
}

int AnonAllocator::purgeLimit() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return m_purgeLimit;
}

int AnonAllocator::count() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return m_count;
}

Asset* AnonAllocator::purgeBoundary() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return m_boundary;
}

QList<Asset*> AnonAllocator::assetsByRecency() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    QList<Asset*> assets;
    for (Asset* a = m_head; a; a = a->allocatorLinks().older)
        assets.append(a);
    return assets;
}

void AnonAllocator::unlinkLocked(Asset* asset)
{
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    if (links.newer)
        links.newer->allocatorLinks().older = links.older;
    else
        m_head = links.older;
    if (links.older)
        links.older->allocatorLinks().newer = links.newer;
    else
        m_tail = links.newer;
    links.newer = links.older = nullptr;
}

void AnonAllocator::pushHeadLocked(Asset* asset)
{
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    links.newer = nullptr;
    links.older = m_head;
    if (m_head)
        m_head->allocatorLinks().newer = asset;
    else
        m_tail = asset;
    m_head = asset;
}

void AnonAllocator::pushTailLocked(Asset* asset)
{
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    links.older = nullptr;
    links.newer = m_tail;
    if (m_tail)
        m_tail->allocatorLinks().older = asset;
    else
        m_head = asset;
    m_tail = asset;
}

void AnonAllocator::queueForPurgeLocked(Asset* asset)
{
    // An asset whose count has reached 0 is being deleted: leave it.
    if (!asset->addReferenceIfAlive())
        return;
    std::lock_guard<std::mutex> locker(m_purgeQueueLock);
    for (int i = m_purgeQueue.size() - 1; i >= 0; --i) {
        if (m_purgeQueue.at(i) == asset) {
            asset->dropExtraReference();
            return;
        }
    }
    m_purgeQueue.append(asset);
    m_purgeQueueEmpty.store(false);
}

void AnonAllocator::boundaryTowardsHeadLocked()
{
    if (!m_boundary)
        return;
    m_boundary = m_boundary->allocatorLinks().newer;
    if (m_boundary) {
        m_boundary->allocatorLinks().purgePending.store(true);
        queueForPurgeLocked(m_boundary);
    }
}

void AnonAllocator::appendLocked(Asset* asset)
{
    pushTailLocked(asset);
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    links.listed = true;
    ++m_count;
    // The count is at least 1 here; comparing this way cannot overflow when
    // the limit is the largest int ("never purge").
    if (m_count - 1 == m_purgeLimit)
        m_boundary = asset;
    links.purgePending.store(m_boundary != nullptr);
    links.touched = false;
    registeredLocked(asset);
}

void AnonAllocator::registerAsset(Asset* asset)
{
    std::lock_guard<std::mutex> locker(m_listLock);
    appendLocked(asset);
}

void AnonAllocator::removeLocked(Asset* asset)
{
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    if (!links.listed)
        return;
    unregisteringLocked(asset);
    if (!links.purgePending.load() && m_boundary) {
        // A kept place became free: the boundary asset is kept now.
        m_boundary->allocatorLinks().purgePending.store(false);
        m_boundary = m_boundary->allocatorLinks().older;
    } else if (asset == m_boundary) {
        m_boundary = links.older;
    }
    unlinkLocked(asset);
    links.listed = false;
    --m_count;
}

void AnonAllocator::unregisterAsset(Asset* asset)
{
    std::lock_guard<std::mutex> locker(m_listLock);
    removeLocked(asset);
}

void AnonAllocator::touchAsset(Asset* asset)
{
    {
        std::lock_guard<std::mutex> locker(m_listLock);
        Asset::AllocatorLinks& links = asset->allocatorLinks();
        if (!links.listed)
            return;
        // The touched asset leaves the zone, so the last kept asset enters it.
        if (links.purgePending.load() && m_boundary)
            boundaryTowardsHeadLocked();
        touchedLocked(asset);
        unlinkLocked(asset);
        pushHeadLocked(asset);
        links.purgePending.store(false);
        links.touched = true;
    }
    drainPurgeQueue();
    afterTouch();
}

void AnonAllocator::untouchAsset(Asset* asset)
{
    {
        std::lock_guard<std::mutex> locker(m_listLock);
        Asset::AllocatorLinks& links = asset->allocatorLinks();
        if (!links.listed || asset->refs() > 1 || asset == m_tail)
            return;
        const bool wasInZone = links.purgePending.load();
        if (wasInZone) {
            // Positions of newer assets do not change; if the asset was the
            // boundary, its older neighbour moves up into that place.
            if (asset == m_boundary)
                m_boundary = links.older;
            unlinkLocked(asset);
            pushTailLocked(asset);
        } else {
            unlinkLocked(asset);
            pushTailLocked(asset);
            if (m_boundary) {
                // Everything behind the asset moved one place up: the
                // boundary asset is kept now, its older neighbour is the new
                // boundary (the untouched asset itself if it was the tail).
                m_boundary->allocatorLinks().purgePending.store(false);
                m_boundary = m_boundary->allocatorLinks().older;
                links.purgePending.store(true);
                queueForPurgeLocked(asset);
            }
        }
    }
    drainPurgeQueue();
}

void AnonAllocator::purgedChanged(Asset* asset, bool purged)
{
    if (purged)
        return;
    std::lock_guard<std::mutex> locker(m_listLock);
    Asset::AllocatorLinks& links = asset->allocatorLinks();
    if (!links.listed || links.purgingNow.load())
        return;
    if (links.purgePending.load() && m_boundary)
        boundaryTowardsHeadLocked();
    regainedLocked(asset);
    unlinkLocked(asset);
    pushHeadLocked(asset);
    links.purgePending.store(false);
}

void AnonAllocator::drainPurgeQueue()
{
    if (m_purgeQueueEmpty.load())
        return;
    for (;;) {
        Asset* asset;
        {
            std::lock_guard<std::mutex> locker(m_purgeQueueLock);
            if (m_purgeQueue.isEmpty()) {
                m_purgeQueueEmpty.store(true);
                return;
            }
            asset = m_purgeQueue.takeFirst();
        }
        Asset::AllocatorLinks& links = asset->allocatorLinks();
        if (links.purgePending.load()) {
            links.purgingNow.store(true);
            asset->doPurge();
            links.purgingNow.store(false);
        }
        asset->removeReference();
    }
}
