#include "tasks/memory/StackTileAllocator.h"

#include "tasks/assets/Asset.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <atomic>

namespace {
constexpr int kMinimumLimit = 600;
std::atomic<StackTileAllocator::BlockCountProvider> s_blockCount{nullptr};
} // namespace

void StackTileAllocator::setBlockCountProvider(BlockCountProvider provider)
{
    s_blockCount.store(provider);
}

StackTileAllocator::StackTileAllocator(Allocator** slot, unsigned limit, bool lightweight, QString caption)
    : AnonAllocator(slot, limit, lightweight, std::move(caption))
{
    if (BlockCountProvider blockCount = s_blockCount.load()) {
        const unsigned cap = 2 * blockCount();
        if (unsigned(m_purgeLimit) > cap) {
            m_purgeLimit = int(std::min<unsigned>(cap, INT_MAX));
            qDebug("FALLBACK to %d tiles", m_purgeLimit);
        }
    }
}

int StackTileAllocator::pinned() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return m_pinned;
}

int StackTileAllocator::taken() const
{
    std::lock_guard<std::mutex> locker(m_listLock);
    return m_taken;
}

void StackTileAllocator::pin(int n)
{
    {
        std::lock_guard<std::mutex> locker(m_listLock);
        m_pinned += n;
        const int amount = m_purgeLimit - n >= kMinimumLimit ? n : m_purgeLimit - kMinimumLimit;
        if (amount > 0) {
            m_taken += amount;
            m_purgeLimit -= amount;
            // One unit at a time, as if the limit were lowered step by step.
            for (int k = amount; k >= 1; --k) {
                boundaryTowardsHeadLocked();
                if (m_purgeLimit + k == m_count && m_tail) {
                    m_boundary = m_tail;
                    m_tail->allocatorLinks().purgePending.store(true);
                }
            }
        }
    }
    drainPurgeQueue();
}

void StackTileAllocator::unpin(int n)
{
    std::lock_guard<std::mutex> locker(m_listLock);
    m_pinned -= n;
    const int keep = std::max(m_pinned, 0);
    if (keep >= m_taken)
        return;
    const int back = m_taken - keep;
    m_taken = keep;
    m_purgeLimit += back;
    // Assets the boundary leaves are kept again; one still in the purge
    // queue is skipped by the drain, whose pending test fails.
    for (int i = 0; i < back && m_boundary; ++i) {
        m_boundary->allocatorLinks().purgePending.store(false);
        m_boundary = m_boundary->allocatorLinks().older;
    }
}
