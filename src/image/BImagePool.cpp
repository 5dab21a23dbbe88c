#include "image/BImagePool.h"

#include "image/CLBuffer.h"
#include "image/TileSize.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/memory/StackTileAllocator.h"
#include "tasks/threads/TMResource.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <emmintrin.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Inner pieces a piece of each level can still be split into; each needs
// room for its own head and tail tags.
constexpr quint32 kInnerPieces[BImagePool::kLevels] = {14, 6, 2, 0};
constexpr quint32 kGuardWords[5] = {111, 222, 333, 444, 555};

// The stack-tile allocator's limit is capped by the pool's block count; the
// pool is created when that allocator first asks.
const bool s_blockCountInstalled = [] {
    StackTileAllocator::setBlockCountProvider([]() -> unsigned { return BImagePool::instance()->blockCount(); });
    return true;
}();

BImagePool::TagHead* tagAt(char* head)
{
    return reinterpret_cast<BImagePool::TagHead*>(head);
}

std::atomic<quint64> s_nextPoolId{1};

// Held while a pool is destroyed and while an ending thread returns its
// caches, so neither meets a half-gone other. Never destroyed: threads may end
// after static destruction.
std::mutex& cacheLinkMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// A thread's cache is used by its owner all the time and by anybody else
// only when the pool runs dry: the owner marks its use with plain stores,
// and whoever wants the cache makes every thread of the process pass a
// full memory barrier (the kernel's membarrier) between saying so and
// looking at the owner's mark. Without it both sides take the cache's lock,
// two atomic exchanges per allocation and two per free, most of a cached
// allocation's cost.
bool registerAsymmetricBarrier()
{
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)
           && syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// Set once, before the first pool is made: every thread that uses a pool
// reads it after.
bool s_asymmetricBarrier = false;

bool asymmetricBarrier()
{
    return s_asymmetricBarrier;
}

void barrierOnEveryThread()
{
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

} // namespace

namespace imagepool {

// Free pieces a thread keeps per level (whole blocks first); half of them move
// at once between the cache and the pool. Small on purpose: a thread holds
// at most 11 blocks' worth, and what caches hold is taken back only when the
// pool runs dry.
constexpr int kCacheSlots[BImagePool::kLevels] = {4, 8, 8, 8};
constexpr int kMaxSlots = 8;
constexpr int kMaxBatch = kMaxSlots / 2;

// One thread's free pieces of one pool, each still marked as in use so that
// its buddy does not merge with it. The owning thread locks it for every use;
// the pool locks it (while holding its own mutex) to take the pieces back.
// The owner never waits on the pool's mutex while holding it.
struct alignas(64) ThreadCache
{
    // Set by the owner while it uses the cache without the lock.
    std::atomic<bool> ownerUsing{false};
    // Another thread wants the cache: until it is done the owner locks it.
    // Apart from the owner's mark: a load right after a store into the same
    // word waits for that store on some processors.
    alignas(8) std::atomic<bool> wanted{false};
    // Held only for a few copies of pointers, by the owner while the cache
    // is wanted or by the thread that wants it: the run queues' lock, which
    // spins a moment and then sleeps until the holder lets go, so a holder
    // taken off its processor is not fought for one.
    TMSpinLock busy;
    std::atomic<BImagePool*> pool{nullptr}; // null once the pool is gone
    quint64 poolId = 0;
    int count[BImagePool::kLevels] = {};
    char* heads[BImagePool::kLevels][kMaxSlots] = {};

    // The owner's use: true when it went without the lock, for ownerDone.
    bool ownerUse()
    {
        if (asymmetricBarrier()) {
            ownerUsing.store(true, std::memory_order_relaxed);
            // The other side's barrier orders this store before the load.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (!wanted.load(std::memory_order_acquire))
                return true;
            ownerUsing.store(false, std::memory_order_release);
        }
        busy.lock();
        return false;
    }
    void ownerDone(bool unlocked)
    {
        if (unlocked)
            ownerUsing.store(false, std::memory_order_release);
        else
            busy.unlock();
    }
    // Another thread's use, after it set `wanted` and made every thread pass
    // a barrier: the owner's unlocked use ends within a few instructions
    // unless it lost its processor meanwhile, so a short spin, then sleeps.
    void lockWanted()
    {
        for (int spins = 0; ownerUsing.load(std::memory_order_acquire); ++spins) {
            if (spins < 64)
                _mm_pause();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        busy.lock();
    }
    void unlockWanted()
    {
        busy.unlock();
        wanted.store(false, std::memory_order_release);
    }
    // Moves every cached head to `out`; the cache is locked.
    void takeAll(std::vector<char*>& out)
    {
        for (int level = 0; level < BImagePool::kLevels; ++level) {
            out.insert(out.end(), heads[level], heads[level] + count[level]);
            count[level] = 0;
        }
    }
};

// The caches of one thread; they go back to their pools when it ends.
class ThreadCacheList
{
public:
    ~ThreadCacheList();
    ThreadCache* get(BImagePool* pool);

private:
    std::vector<ThreadCache*> m_caches;
};

// The cache used last: a plain pointer, so the common path needs no
// thread-local construction check.
thread_local ThreadCache* t_last = nullptr;
thread_local bool t_ended = false;
thread_local ThreadCacheList t_caches;

ThreadCacheList::~ThreadCacheList()
{
    t_ended = true;
    t_last = nullptr;
    std::lock_guard<std::mutex> link(cacheLinkMutex());
    for (ThreadCache* cache : m_caches) {
        if (BImagePool* pool = cache->pool.load(std::memory_order_acquire))
            pool->returnCache(cache, true);
        delete cache;
    }
}

ThreadCache* ThreadCacheList::get(BImagePool* pool)
{
    t_last = nullptr;
    for (auto it = m_caches.begin(); it != m_caches.end();) {
        ThreadCache* cache = *it;
        if (cache->poolId == pool->m_id)
            return t_last = cache;
        if (!cache->pool.load(std::memory_order_acquire)) {
            // Its pool is gone and let go of it.
            delete cache;
            it = m_caches.erase(it);
        } else {
            ++it;
        }
    }
    auto made = std::make_unique<ThreadCache>();
    made->pool.store(pool, std::memory_order_relaxed);
    made->poolId = pool->m_id;
    m_caches.reserve(m_caches.size() + 1);
    {
        std::lock_guard<std::mutex> locker(pool->m_mutex);
        pool->m_caches.push_back(made.get());
    }
    m_caches.push_back(made.get());
    return t_last = made.release();
}

} // namespace imagepool

static_assert(sizeof(BImagePool::TagHead) == BImagePool::kHeadBytes, "head tag layout");

quint32 BImagePool::defaultBlockSize()
{
    // 12 bytes for each pixel of a padded tile (three 4-byte samples) plus 80
    // bytes per padded row.
    const quint64 paddedWidth = quint64(2 * TileSize::s_pad + TileSize::s_width);
    const quint64 paddedHeight = quint64(2 * TileSize::s_pad + TileSize::s_height);
    return quint32((paddedWidth * 12 + 80) * paddedHeight);
}

quint32 BImagePool::defaultBlockCount(quint32 blockSize)
{
    // The arena budget in units of 512 KiB. Kept in 64 bits, so it keeps
    // growing with the size factors; the arena allocation bounds it.
    const double product = MemoryManager::s_size * MemoryManager::s_sizePreference;
    const double units = product * 320.0 + 64.0;
    if (!(units > 0.0) || blockSize == 0)
        return 0;
    const quint64 budget = quint64(units) * 524288ull;
    const quint64 count = budget / blockSize;
    return count > 0xFFFFFFFFull ? 0xFFFFFFFFu : quint32(count);
}

namespace {

// Whole blocks taken while the arena is used up come from the system
// allocator and go back to it when freed. Left to its defaults, the C
// library returns such memory to the kernel as soon as twice a block lies
// freed at the top of a heap, so the next blocks are fresh pages, each
// faulted in on first touch: a 16-bit tile widened into one took six times
// as long as into touched memory. Freed memory up to a bound stays in the
// heaps instead. Setting the bound fixes the size above which requests are
// mapped on their own, which the library otherwise raises as it goes: it is
// set to the most the library would raise it to, so a frame-sized image
// still comes from the heaps.
void keepFreedBlocksTouched()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace

BImagePool* BImagePool::instance()
{
    static BImagePool* const pool = [] {
        CLBufferManager* manager = CLBufferManager::installed();
        const bool useOpenCL = manager && manager->enabled() && manager->firstQueueZeroCopy();
        const quint32 size = defaultBlockSize();
        auto* made = new BImagePool(size, defaultBlockCount(size), useOpenCL, manager);
        if (!made->useOpenCL())
            keepFreedBlocksTouched();
        return made;
    }();
    return pool;
}

BImagePool::BImagePool(quint32 blockSize, quint32 count, bool useOpenCL, CLBufferManager* manager)
    : m_blockSize(blockSize), m_stride(blockSize + kInnerPieces[0] * kTagBytes + kTagBytes),
      m_blockCount(count), m_useOpenCL(useOpenCL), m_id(s_nextPoolId.fetch_add(1))
{
    static const bool barrier = registerAsymmetricBarrier();
    s_asymmetricBarrier = barrier;
    for (int level = 0; level < kLevels; ++level)
        m_spans[level] = span(level);
    m_strideReciprocal = ~quint64(0) / m_stride + 1;
    if (m_useOpenCL) {
        m_manager = manager ? manager : CLBufferManager::installed();
        if (!m_manager)
            m_useOpenCL = false;
    }
    if (m_useOpenCL) {
        m_blockCount = 0;
        return;
    }
    while (m_blockCount > 0) {
        m_arenaBytes = size_t(m_blockCount) * m_stride;
        m_arena = static_cast<char*>(std::malloc(m_arenaBytes));
        if (m_arena)
            break;
        m_blockCount = m_blockCount > 100 ? m_blockCount - 100 : 0;
    }
    if (!m_arena)
        m_arenaBytes = 0;
    qDebug() << "Created" << m_blockCount << "buffers of" << m_blockSize;
    for (int level = 1; level < kLevels; ++level)
        m_freeLevels[level].bits.assign(((size_t(m_blockCount) << level) + 63) / 64, 0);
    m_freeStack.reserve(m_blockCount);
    // Pushed from the end so that the first blocks handed out are the
    // lowest ones.
    for (quint32 i = m_blockCount; i-- > 0;) {
        char* head = m_arena + size_t(i) * m_stride;
        writeHead(head, kMagicFree, 0, nullptr, nullptr, head + m_stride - kTailBytes);
        m_freeStack.push_back(head);
    }
}

BImagePool::~BImagePool()
{
    // Threads that used the pool may live on; their caches let go of it here.
    std::lock_guard<std::mutex> link(cacheLinkMutex());
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (ThreadCache* cache : std::vector<ThreadCache*>(m_caches))
            returnCache(cache, false);
    }
    std::free(m_arena);
}

quint32 BImagePool::span(int level) const
{
    if (level <= 0)
        return m_stride;
    return (m_blockSize >> level) + kInnerPieces[level] * kTagBytes + kTagBytes;
}

int BImagePool::freeBlocks()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    reclaimCachesLocked();
    return int(m_freeStack.size());
}

int BImagePool::freePieces(int level)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    reclaimCachesLocked();
    if (level <= 0 || level >= kLevels)
        return 0;
    return m_freeLevels[level].count + int(m_freeLevels[level].outside.size());
}

int BImagePool::openCLBlocks()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    reclaimCachesLocked();
    return int(m_clBlocks.size());
}

const BImagePool::TagHead* BImagePool::head(const void* p)
{
    return reinterpret_cast<const TagHead*>(static_cast<const char*>(p) - kHeadBytes);
}

bool BImagePool::inArena(const char* p) const
{
    return m_arena && p >= m_arena && p < m_arena + m_arenaBytes;
}

void BImagePool::writeGuard(char* at)
{
    std::memcpy(at, kGuardWords, sizeof kGuardWords);
}

void BImagePool::writeHead(char* head, quint32 magic, int level, char* buddy, CLBuffer* cl, char* tail)
{
    TagHead* tag = tagAt(head);
    tag->magic = magic;
    tag->level = quint32(level);
    tag->buddy = buddy;
    tag->clBuffer = cl;
    tag->tail = tail;
    tag->innerGuard = nullptr;
    tag->requested = 0;
    std::memcpy(tag->guard, kGuardWords, sizeof kGuardWords);
    if (tail)
        writeGuard(tail);
}

void* BImagePool::allocateSystem(size_t size)
{
    // A head tag in front tells free_p where the memory came from without a
    // lookup; the caller's memory stays 16-byte aligned.
    if (size > SIZE_MAX - kHeadBytes)
        return nullptr;
    char* head = static_cast<char*>(std::malloc(size + kHeadBytes));
    if (!head)
        return nullptr;
    writeHead(head, kMagicSystem, 0, nullptr, nullptr, nullptr);
    return head + kHeadBytes;
}

void* BImagePool::allocate_p(size_t size, CLBuffer** clBufferOut)
{
    if (clBufferOut)
        *clBufferOut = nullptr;
    // Too large for a block, or too small to be worth an eighth. Computed in
    // 32 bits on purpose: a block size below 256 KiB wraps the lower limit,
    // so every request of such a pool goes to the system.
    const quint32 lowerLimit = (m_blockSize >> 4) - 16384u;
    if (size > m_blockSize || size < lowerLimit)
        return allocateSystem(size);

    int level = 0;
    while ((m_blockSize >> level) > 2 * size && level < kLevels - 1)
        ++level;

    // OpenCL whole blocks are buffers of the OpenCL manager's; they are
    // never cached.
    ThreadCache* cache = level == 0 && m_useOpenCL ? nullptr : threadCache();
    char* head = nullptr;
    if (cache) {
        const bool unlocked = cache->ownerUse();
        if (cache->count[level] > 0)
            head = cache->heads[level][--cache->count[level]];
        cache->ownerDone(unlocked);
        if (!head)
            head = refill(cache, level);
    } else {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (level == 0)
            return allocateWholeLocked(clBufferOut);
        head = takeLocked(level);
    }
    return head ? handOut(head, size, clBufferOut) : nullptr;
}

void* BImagePool::handOut(char* head, size_t size, CLBuffer** clBufferOut)
{
    TagHead* tag = tagAt(head);
    char* payload = head + kHeadBytes;
    if (tag->level == 0)
        return payload;
    if (clBufferOut)
        *clBufferOut = tag->clBuffer;
    tag->innerGuard = nullptr;
    if (size > 0 && head + size + kTagBytes < tag->tail) {
        writeGuard(payload + size);
        tag->innerGuard = payload + size;
    }
    tag->requested = quint32(size);
    return payload;
}

BImagePool::ThreadCache* BImagePool::threadCache()
{
    ThreadCache* cache = imagepool::t_last;
    if (Q_LIKELY(cache && cache->poolId == m_id))
        return cache;
    return otherThreadCache();
}

BImagePool::ThreadCache* BImagePool::otherThreadCache()
{
    // A thread that is ending uses the pool without a cache.
    if (imagepool::t_ended)
        return nullptr;
    return imagepool::t_caches.get(this);
}

bool BImagePool::cacheable(const char* head) const
{
    // Whole blocks from the system or the OpenCL manager go back at once.
    return reinterpret_cast<const TagHead*>(head)->level > 0 || inArena(head);
}

bool BImagePool::hasFreeLocked(int level) const
{
    if (!m_freeStack.empty())
        return true;
    for (int l = 1; l <= level; ++l) {
        if (m_freeLevels[l].count > 0 || !m_freeLevels[l].outside.empty())
            return true;
    }
    return false;
}

char* BImagePool::takeLocked(int level)
{
    // Before the arena is given up for the system allocator, every thread's
    // cache comes back. OpenCL blocks are made on demand instead.
    if (!m_useOpenCL && !hasFreeLocked(level))
        reclaimCachesLocked();
    if (level == 0) {
        char* payload = static_cast<char*>(allocateWholeLocked(nullptr));
        return payload ? payload - kHeadBytes : nullptr;
    }
    makeAvailableLocked(level);
    char* head = takeLowestLocked(level);
    if (head)
        tagAt(head)->magic = kMagicUsed;
    return head;
}

char* BImagePool::refill(ThreadCache* cache, int level)
{
    char* batch[imagepool::kMaxBatch];
    const int batchSize = imagepool::kCacheSlots[level] / 2;
    int taken = 0;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        batch[taken] = takeLocked(level);
        if (!batch[taken])
            return nullptr;
        ++taken;
        // More only from what is free already: a refill never calls on the
        // system or the OpenCL manager for the cache's sake.
        while (taken < batchSize && hasFreeLocked(level)) {
            char* head = takeLocked(level);
            if (!head)
                break;
            batch[taken++] = head;
        }
    }
    // The cache was empty and only its owner adds to it, so the rest fits.
    const bool unlocked = cache->ownerUse();
    for (int i = taken; i-- > 1;)
        cache->heads[level][cache->count[level]++] = batch[i];
    cache->ownerDone(unlocked);
    return batch[0];
}

void BImagePool::reclaimCachesLocked()
{
    std::vector<char*> heads;
    wantCachesLocked(m_caches);
    for (ThreadCache* cache : m_caches) {
        cache->lockWanted();
        cache->takeAll(heads);
        cache->unlockWanted();
    }
    for (char* head : heads)
        freeLocked(head);
}

void BImagePool::wantCachesLocked(const std::vector<ThreadCache*>& caches)
{
    if (caches.empty())
        return;
    for (ThreadCache* cache : caches)
        cache->wanted.store(true, std::memory_order_relaxed);
    if (asymmetricBarrier())
        barrierOnEveryThread();
}

void BImagePool::returnCache(ThreadCache* cache, bool lockPool)
{
    std::unique_lock<std::mutex> locker(m_mutex, std::defer_lock);
    if (lockPool)
        locker.lock();
    std::vector<char*> heads;
    wantCachesLocked({cache});
    cache->lockWanted();
    cache->takeAll(heads);
    cache->unlockWanted();
    m_caches.erase(std::remove(m_caches.begin(), m_caches.end(), cache), m_caches.end());
    // The owner may delete the cache as soon as it sees no pool.
    cache->pool.store(nullptr, std::memory_order_release);
    for (char* head : heads)
        freeLocked(head);
}

void BImagePool::releaseThreadCache()
{
    ThreadCache* cache = threadCache();
    if (!cache)
        return;
    std::vector<char*> heads;
    std::lock_guard<std::mutex> locker(m_mutex);
    const bool unlocked = cache->ownerUse();
    cache->takeAll(heads);
    cache->ownerDone(unlocked);
    for (char* head : heads)
        freeLocked(head);
}

char* BImagePool::allocateWholeLocked(CLBuffer** clBufferOut)
{
    if (m_useOpenCL) {
        CLBuffer* buffer = m_manager->getBufferPrivate(CLBufferManager::HostBuffer, m_stride);
        if (!buffer || !buffer->hostPtr)
            return nullptr;
        char* head = static_cast<char*>(buffer->hostPtr);
        m_clBlocks.insert(head);
        writeHead(head, kMagicFree, 0, nullptr, buffer, nullptr);
        if (clBufferOut)
            *clBufferOut = buffer;
        return head + kHeadBytes;
    }
    char* head;
    if (!m_freeStack.empty()) {
        head = m_freeStack.back();
        m_freeStack.pop_back();
    } else {
        // The arena is used up; this block goes back to the system when freed.
        head = static_cast<char*>(std::malloc(m_stride));
        if (!head)
            return nullptr;
    }
    writeHead(head, kMagicFree, 0, nullptr, nullptr, head + m_stride - kTailBytes);
    return head + kHeadBytes;
}

size_t BImagePool::bitIndex(int level, const char* head) const
{
    // offset / stride by a multiply with the rounded-up reciprocal: exact for
    // offsets below 2^40 and strides below 2^24.
    const size_t block = size_t((unsigned __int128)(quint64(head - m_arena)) * m_strideReciprocal >> 64);
    const char* piece = m_arena + block * m_stride;
    size_t position = 0;
    for (int l = 1; l <= level; ++l) {
        const char* first = piece + kHeadBytes;
        const bool second = head >= first + m_spans[l];
        position = (position << 1) | (second ? 1 : 0);
        piece = second ? first + m_spans[l] : first;
    }
    return (block << level) | position;
}

char* BImagePool::headAt(int level, size_t index) const
{
    char* piece = m_arena + (index >> level) * m_stride;
    for (int l = 1; l <= level; ++l) {
        const bool second = (index >> (level - l)) & 1;
        piece += kHeadBytes + (second ? m_spans[l] : 0);
    }
    return piece;
}

void BImagePool::insertFreeLocked(int level, char* head)
{
    FreeLevel& free = m_freeLevels[level];
    if (!inArena(head)) {
        free.outside.insert(head);
        return;
    }
    const size_t index = bitIndex(level, head);
    free.bits[index / 64] |= quint64(1) << (index % 64);
    free.lowestWord = std::min(free.lowestWord, index / 64);
    ++free.count;
}

void BImagePool::eraseFreeLocked(int level, char* head)
{
    FreeLevel& free = m_freeLevels[level];
    if (!inArena(head)) {
        free.outside.erase(head);
        return;
    }
    const size_t index = bitIndex(level, head);
    free.bits[index / 64] &= ~(quint64(1) << (index % 64));
    --free.count;
}

char* BImagePool::takeLowestLocked(int level)
{
    FreeLevel& free = m_freeLevels[level];
    char* lowest = nullptr;
    if (free.count > 0) {
        while (free.bits[free.lowestWord] == 0)
            ++free.lowestWord;
        const size_t index = free.lowestWord * 64 + size_t(__builtin_ctzll(free.bits[free.lowestWord]));
        lowest = headAt(level, index);
    }
    if (!free.outside.empty() && (!lowest || *free.outside.begin() < lowest))
        lowest = *free.outside.begin();
    if (lowest)
        eraseFreeLocked(level, lowest);
    return lowest;
}

void BImagePool::makeAvailableLocked(int level)
{
    if (level == 0 || m_freeLevels[level].count > 0 || !m_freeLevels[level].outside.empty())
        return;
    makeAvailableLocked(level - 1);

    char* parent;
    if (level == 1) {
        char* payload = allocateWholeLocked(nullptr);
        if (!payload)
            return;
        parent = payload - kHeadBytes;
    } else {
        parent = takeLowestLocked(level - 1);
        if (!parent)
            return;
        tagAt(parent)->magic = kMagicUsed;
    }
    TagHead* parentTag = tagAt(parent);
    parentTag->requested = 0;
    const quint32 childSpan = m_spans[level];
    char* first = parent + kHeadBytes;
    char* second = first + childSpan;
    writeHead(first, kMagicFree, level, second, parentTag->clBuffer, first + childSpan - kTailBytes);
    writeHead(second, kMagicFree, level, first, parentTag->clBuffer, second + childSpan - kTailBytes);
    insertFreeLocked(level, first);
    insertFreeLocked(level, second);
}

void BImagePool::free_p(void* p)
{
    if (!p)
        return;
    char* head = static_cast<char*>(p) - kHeadBytes;
    if (tagAt(head)->magic == kMagicSystem) {
        std::free(head);
        return;
    }
    ThreadCache* cache = cacheable(head) ? threadCache() : nullptr;
    if (!cache) {
        std::lock_guard<std::mutex> locker(m_mutex);
        freeLocked(head);
        return;
    }
    const int level = int(tagAt(head)->level);
    const int capacity = imagepool::kCacheSlots[level];
    char* drained[imagepool::kMaxBatch];
    int drainCount = 0;
    const bool unlocked = cache->ownerUse();
    if (cache->count[level] == capacity) {
        // Full: the oldest pieces go back, the recent ones stay warm.
        drainCount = capacity / 2;
        std::copy(cache->heads[level], cache->heads[level] + drainCount, drained);
        std::copy(cache->heads[level] + drainCount, cache->heads[level] + capacity, cache->heads[level]);
        cache->count[level] -= drainCount;
    }
    cache->heads[level][cache->count[level]++] = head;
    cache->ownerDone(unlocked);
    if (drainCount > 0) {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (int i = 0; i < drainCount; ++i)
            freeLocked(drained[i]);
    }
}

void BImagePool::freeLocked(char* head)
{
    TagHead* tag = tagAt(head);
    const int level = int(tag->level);
    if (level == 0) {
        if (m_useOpenCL) {
            auto it = m_clBlocks.find(head);
            if (it != m_clBlocks.end()) {
                m_clBlocks.erase(it);
                m_manager->freeBufferPrivate(tag->clBuffer);
            }
        } else if (inArena(head)) {
            m_freeStack.push_back(head);
        } else {
            std::free(head);
        }
        return;
    }
    char* buddy = tag->buddy;
    if (tagAt(buddy)->magic == kMagicUsed) {
        tag->magic = kMagicFree;
        tag->requested = 0;
        tag->innerGuard = nullptr;
        insertFreeLocked(level, head);
        return;
    }
    // Both halves are free: they merge back into their parent.
    eraseFreeLocked(level, buddy);
    char* lower = head < buddy ? head : buddy;
    freeLocked(lower - kHeadBytes);
}
