#include "image/BImagePool.h"

#include "FakeCLBufferManager.h"
#include "image/TileSize.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr quint32 kBlock = 857472; // a 256-pixel tile with pad 4

using Head = BImagePool::TagHead;

const Head* headOf(const void* p)
{
    return BImagePool::head(p);
}

struct LevelCase
{
    size_t size;
    int level; // -1: system allocator
};

class BImagePoolTest : public ::testing::Test
{
protected:
    BImagePool pool{kBlock, 8, false};
};

TEST_F(BImagePoolTest, RequestSizeChoosesLevelOrSystem)
{
    const LevelCase cases[] = {
        {420279, 1},  // a 256 x 256 three-channel 16-bit planar image, pad 4
        {838455, 0},  // the same with 4-byte samples
        {857472, 0},  // exactly one block
        {857473, -1}, // larger than a block
        {37207, -1},  // smaller than the smallest level's floor
        {37208, 3},   // the floor itself
        {107183, 3},  // below half of a quarter's nominal size
        {107184, 2},
        {214367, 2},
        {214368, 1},
        {428735, 1},
        {428736, 0},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = pool.allocate_p(c.size);
        ASSERT_NE(p, nullptr);
        const Head* head = headOf(p);
        if (c.level < 0) {
            EXPECT_EQ(head->magic, BImagePool::kMagicSystem);
        } else {
            EXPECT_EQ(int(head->level), c.level);
            EXPECT_GE(pool.payload(c.level), c.size);
            EXPECT_EQ(head->magic, c.level == 0 ? BImagePool::kMagicFree : BImagePool::kMagicUsed);
        }
        std::memset(p, 0x5A, c.size); // the whole request is usable
        pool.free_p(p);
    }
    EXPECT_EQ(pool.freeBlocks(), 8);
    for (int level = 1; level < BImagePool::kLevels; ++level)
        EXPECT_EQ(pool.freePieces(level), 0) << level;
}

TEST_F(BImagePoolTest, PiecePayloadsAndTags)
{
    EXPECT_EQ(pool.stride(), kBlock + 1260);
    EXPECT_EQ(pool.payload(1), 429240u);
    EXPECT_EQ(pool.payload(2), 214536u);
    EXPECT_EQ(pool.payload(3), 107184u);

    void* p = pool.allocate_p(420279);
    const Head* head = headOf(p);
    EXPECT_EQ(head->requested, 420279u);
    EXPECT_EQ(head->tail, reinterpret_cast<const char*>(head) + pool.span(1) - BImagePool::kTailBytes);
    const quint32 guard[5] = {111, 222, 333, 444, 555};
    EXPECT_EQ(std::memcmp(head->tail, guard, sizeof guard), 0);
    ASSERT_EQ(head->innerGuard, static_cast<char*>(p) + 420279);
    EXPECT_EQ(std::memcmp(head->innerGuard, guard, sizeof guard), 0);
    const Head* buddy = reinterpret_cast<const Head*>(head->buddy);
    EXPECT_EQ(buddy->buddy, reinterpret_cast<const char*>(head));
    // The buddy came along into this thread's cache, where it counts as in
    // use; back in the pool it is free.
    EXPECT_EQ(buddy->magic, BImagePool::kMagicUsed);
    pool.releaseThreadCache();
    EXPECT_EQ(buddy->magic, BImagePool::kMagicFree);
    pool.free_p(p);
}

TEST_F(BImagePoolTest, HalvesMergeBackIntoAWholeBlock)
{
    void* a = pool.allocate_p(420279);
    void* b = pool.allocate_p(420279);
    EXPECT_EQ(pool.freeBlocks(), 7);
    EXPECT_EQ(pool.freePieces(1), 0);
    EXPECT_EQ(headOf(a)->buddy, reinterpret_cast<const char*>(headOf(b)));

    pool.free_p(a);
    EXPECT_EQ(pool.freePieces(1), 1) << "one half free while its buddy is in use";
    EXPECT_EQ(pool.freeBlocks(), 7);

    pool.free_p(b);
    EXPECT_EQ(pool.freePieces(1), 0);
    EXPECT_EQ(pool.freeBlocks(), 8);
}

TEST_F(BImagePoolTest, FirstEighthSplitsDownToTheLowestPiece)
{
    void* p = pool.allocate_p(40000);
    const Head* eighth = headOf(p);
    EXPECT_EQ(eighth->level, 3u);
    EXPECT_LT(reinterpret_cast<const char*>(eighth), eighth->buddy) << "the lower eighth is handed out";
    EXPECT_EQ(pool.freeBlocks(), 7);
    EXPECT_EQ(pool.freePieces(1), 1);
    EXPECT_EQ(pool.freePieces(2), 1);
    EXPECT_EQ(pool.freePieces(3), 1);

    // The eighth lies at the start of the lower quarter of the lower half.
    const char* quarter = reinterpret_cast<const char*>(eighth) - BImagePool::kHeadBytes;
    EXPECT_EQ(reinterpret_cast<const Head*>(quarter)->level, 2u);
    EXPECT_EQ(reinterpret_cast<const Head*>(quarter)->magic, BImagePool::kMagicUsed);

    // The next eighth is its buddy; freeing both merges all the way up.
    void* q = pool.allocate_p(40000);
    EXPECT_EQ(reinterpret_cast<const char*>(headOf(q)), eighth->buddy);
    pool.free_p(p);
    pool.free_p(q);
    EXPECT_EQ(pool.freeBlocks(), 8);
    for (int level = 1; level < BImagePool::kLevels; ++level)
        EXPECT_EQ(pool.freePieces(level), 0) << level;
}

TEST_F(BImagePoolTest, WholeBlocksAreReusedLastInFirstOutAndOverflowToTheSystem)
{
    void* a = pool.allocate_p(kBlock);
    pool.free_p(a);
    EXPECT_EQ(pool.allocate_p(kBlock), a);

    std::vector<void*> blocks{a};
    for (int i = 1; i < 10; ++i) {
        blocks.push_back(pool.allocate_p(kBlock));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), i, kBlock);
    }
    EXPECT_EQ(pool.freeBlocks(), 0);
    // Blocks beyond the arena go back to the system; the arena never grows.
    for (void* p : blocks)
        pool.free_p(p);
    EXPECT_EQ(pool.freeBlocks(), 8);
}

TEST(BImagePoolArena, PiecesOfBlocksBeyondTheArenaSplitAndMerge)
{
    BImagePool pool(kBlock, 1, false);
    void* whole = pool.allocate_p(kBlock);
    // The arena is used up: the halves come from a block of the system's.
    void* a = pool.allocate_p(420279);
    void* b = pool.allocate_p(420279);
    EXPECT_EQ(headOf(a)->buddy, reinterpret_cast<const char*>(headOf(b)));
    EXPECT_LT(headOf(a), headOf(b));
    pool.free_p(b);
    EXPECT_EQ(pool.freePieces(1), 1);
    void* c = pool.allocate_p(420279);
    EXPECT_EQ(c, b) << "the free half is reused";
    pool.free_p(a);
    pool.free_p(c);
    EXPECT_EQ(pool.freePieces(1), 0);
    pool.free_p(whole);
    EXPECT_EQ(pool.freeBlocks(), 1);
}

TEST(BImagePoolThreads, ConcurrentPiecesNeverOverlapAndAllComeBack)
{
    BImagePool pool(kBlock, 12, false);
    const size_t sizes[] = {420279, 838455, 200000, 100000, 50000, 20000, 900000};
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(unsigned(t) * 7919u + 1u);
            std::vector<std::pair<quint8*, size_t>> held;
            for (int i = 0; i < 3000; ++i) {
                if (held.size() < 4 && (held.empty() || random() % 2)) {
                    const size_t size = sizes[random() % std::size(sizes)];
                    auto* p = static_cast<quint8*>(pool.allocate_p(size));
                    if (!p) {
                        ++corrupt;
                        continue;
                    }
                    // Stamp the first and last bytes; a shared piece shows up
                    // as a foreign stamp.
                    p[0] = quint8(t);
                    p[size - 1] = quint8(t);
                    held.emplace_back(p, size);
                } else {
                    const size_t k = random() % held.size();
                    auto [p, size] = held[k];
                    if (p[0] != quint8(t) || p[size - 1] != quint8(t))
                        ++corrupt;
                    pool.free_p(p);
                    held.erase(held.begin() + long(k));
                }
            }
            for (auto [p, size] : held)
                pool.free_p(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(pool.freeBlocks(), 12);
    for (int level = 1; level < BImagePool::kLevels; ++level)
        EXPECT_EQ(pool.freePieces(level), 0) << level;
}

// Threads allocate and free from their caches while another one keeps
// taking every cache back: a piece taken from a cache while its owner was
// using it shows up handed out twice (a foreign stamp) or lost (the counts
// at the end).
TEST(BImagePoolThreads, CachesTakenBackWhileTheirOwnersUseThemSeeded)
{
    BImagePool pool(kBlock, 40, false);
    const size_t sizes[] = {kBlock, 420279, 200000, 100000};
    std::atomic<int> bad{0};
    std::atomic<int> running{6};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(unsigned(t) * 104729u + 3u);
            std::vector<std::pair<quint32*, size_t>> held;
            for (quint32 i = 0; i < 20000; ++i) {
                // Halfway, with pieces held, each thread waits until the
                // taker has taken the caches back at least once more: the
                // scheduler may otherwise run every owner to its end first.
                if (i == 10000) {
                    const int seen = taken.load();
                    while (taken.load() <= seen)
                        std::this_thread::yield();
                }
                if (held.size() < 5 && (held.empty() || random() % 2)) {
                    const size_t size = sizes[random() % std::size(sizes)];
                    auto* p = static_cast<quint32*>(pool.allocate_p(size));
                    if (!p || BImagePool::head(p)->magic == BImagePool::kMagicSystem) {
                        ++bad;
                        pool.free_p(p);
                        continue;
                    }
                    const quint32 stamp = quint32(t) << 24 | i;
                    p[0] = stamp;
                    p[size / 4 - 1] = stamp;
                    held.emplace_back(p, size);
                } else {
                    const size_t k = random() % held.size();
                    auto [p, size] = held[k];
                    if (p[0] != p[size / 4 - 1] || p[0] >> 24 != quint32(t))
                        ++bad;
                    pool.free_p(p);
                    held.erase(held.begin() + long(k));
                }
            }
            for (auto [p, size] : held)
                pool.free_p(p);
            --running;
        });
    }
    while (running.load() > 0) {
        EXPECT_LE(pool.freeBlocks(), 40);
        ++taken;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(pool.freeBlocks(), 40);
    for (int level = 1; level < BImagePool::kLevels; ++level)
        EXPECT_EQ(pool.freePieces(level), 0) << level;
}

TEST(BImagePoolThreads, PiecesFreedByOtherThreadsComeBackWhole)
{
    // Producers allocate, consumers free: every piece ends in a cache other
    // than the one it came from.
    BImagePool pool(kBlock, 12, false);
    const size_t sizes[] = {420279, 838455, 200000, 100000, 50000};
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<quint32*, size_t>> queue;
    int producing = 4;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(unsigned(t) + 11u);
            for (quint32 i = 0; i < 2000; ++i) {
                const size_t size = sizes[random() % std::size(sizes)];
                auto* p = static_cast<quint32*>(pool.allocate_p(size));
                if (!p) {
                    ++bad;
                    continue;
                }
                // A stamp at both ends, unique to this piece: memory handed
                // out twice shows up as a foreign stamp when it is freed.
                const quint32 stamp = quint32(t) << 24 | i;
                p[0] = stamp;
                p[size / 4 - 1] = stamp;
                std::unique_lock<std::mutex> locker(mutex);
                changed.wait(locker, [&] { return queue.size() < 16; });
                queue.emplace_back(p, size);
                changed.notify_all();
            }
            std::lock_guard<std::mutex> locker(mutex);
            --producing;
            changed.notify_all();
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (;;) {
                std::unique_lock<std::mutex> locker(mutex);
                changed.wait(locker, [&] { return !queue.empty() || producing == 0; });
                if (queue.empty())
                    return;
                auto [p, size] = queue.front();
                queue.pop_front();
                changed.notify_all();
                locker.unlock();
                if (p[0] != p[size / 4 - 1])
                    ++bad;
                pool.free_p(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(pool.freeBlocks(), 12);
    for (int level = 1; level < BImagePool::kLevels; ++level)
        EXPECT_EQ(pool.freePieces(level), 0) << level;
}

// Runs `work` on a thread that stays alive, with its cache, until released.
class ParkedThread
{
public:
    explicit ParkedThread(std::function<void()> work)
        : m_thread([this, work] {
              work();
              m_done.set_value();
              m_release.get_future().wait();
          })
    {
        m_done.get_future().wait();
    }
    ~ParkedThread() { end(); }
    void end()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_done;
    std::promise<void> m_release;
    std::thread m_thread;
};

TEST(BImagePoolCache, AnEndingThreadReturnsItsCache)
{
    // With OpenCL blocks the pool lets a block go as soon as its halves
    // merge, which shows when a cache comes back without asking the pool.
    FakeCLBufferManager manager;
    BImagePool pool(kBlock, 0, true, &manager);
    ParkedThread worker([&] { pool.free_p(pool.allocate_p(420279)); });
    EXPECT_EQ(manager.created(), 1);
    EXPECT_EQ(manager.frees, 0) << "the free halves wait in the worker's cache";
    worker.end();
    EXPECT_EQ(manager.frees, 1);
    EXPECT_EQ(pool.openCLBlocks(), 0);
}

TEST(BImagePoolCache, AUsedUpArenaTakesBackWhatOtherThreadsHold)
{
    BImagePool pool(kBlock, 2, false);
    std::set<void*> cached;
    ParkedThread holder([&] {
        void* a = pool.allocate_p(kBlock);
        void* b = pool.allocate_p(420279);
        cached = {a, b};
        pool.free_p(a);
        pool.free_p(b);
    });
    // Both blocks sit in the holder's cache, one of them split; still no
    // request of this thread goes to the system while they are there.
    void* first = pool.allocate_p(kBlock);
    void* second = pool.allocate_p(kBlock);
    EXPECT_NE(headOf(first), headOf(second));
    for (void* p : {first, second}) {
        EXPECT_NE(headOf(p)->magic, BImagePool::kMagicSystem);
        EXPECT_TRUE(cached.count(p) || cached.count(static_cast<char*>(p) + BImagePool::kHeadBytes))
            << "an arena block: the holder's whole block, or the parent of its half";
    }
    EXPECT_EQ(pool.freeBlocks(), 0);
    pool.free_p(first);
    pool.free_p(second);
    EXPECT_EQ(pool.freeBlocks(), 2);
}

TEST(BImagePoolCache, APoolGoesAwayWhileThreadsThatUsedItLiveOn)
{
    auto first = std::make_unique<BImagePool>(kBlock, 2, false);
    std::promise<void> firstUsed, firstGone, secondUsed;
    std::unique_ptr<BImagePool> second;
    std::thread worker([&] {
        first->free_p(first->allocate_p(420279));
        firstUsed.set_value();
        firstGone.get_future().wait();
        // A new pool, perhaps at the old one's address, gets a cache of its own.
        second->free_p(second->allocate_p(420279));
        void* whole = second->allocate_p(kBlock);
        second->free_p(whole);
        secondUsed.set_value();
    });
    firstUsed.get_future().wait();
    first.reset();
    second = std::make_unique<BImagePool>(kBlock, 2, false);
    firstGone.set_value();
    secondUsed.get_future().wait();
    EXPECT_EQ(second->freeBlocks(), 2);
    EXPECT_EQ(second->freePieces(1), 0);
    worker.join();
    EXPECT_EQ(second->freeBlocks(), 2);
}

TEST(BImagePoolOpenCL, WholeBlocksAreOpenCLBuffersSharedWithTheirPieces)
{
    FakeCLBufferManager manager;
    BImagePool pool(kBlock, 50, true, &manager);
    EXPECT_TRUE(pool.useOpenCL());
    EXPECT_EQ(pool.blockCount(), 0u) << "no arena with OpenCL";

    CLBuffer* cl = nullptr;
    void* whole = pool.allocate_p(kBlock, &cl);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(whole, static_cast<char*>(cl->hostPtr) + BImagePool::kHeadBytes);
    EXPECT_EQ(manager.lastRequest, pool.stride());
    EXPECT_EQ(headOf(whole)->tail, nullptr);

    CLBuffer* halfBuffer = nullptr;
    void* half = pool.allocate_p(420279, &halfBuffer);
    ASSERT_NE(halfBuffer, nullptr);
    EXPECT_NE(halfBuffer, cl);
    EXPECT_EQ(pool.openCLBlocks(), 2);

    CLBuffer* systemBuffer = reinterpret_cast<CLBuffer*>(1);
    void* small = pool.allocate_p(100, &systemBuffer);
    EXPECT_EQ(systemBuffer, nullptr) << "system memory has no buffer";

    pool.free_p(small);
    pool.free_p(half);
    pool.free_p(whole);
    EXPECT_EQ(pool.openCLBlocks(), 0);
    EXPECT_EQ(manager.frees, 2);
    EXPECT_EQ(manager.created(), 2);
}

TEST(BImagePoolSettings, BlockSizeAndCountFollowTileSizeAndMemory)
{
    struct Case
    {
        int tile;
        double size;
        double preference;
        quint32 blockSize;
        quint32 blockCount;
    };
    const Case cases[] = {
        {256, 1.0, 1.0, 857472, 234},
        {512, 1.0, 1.0, 3286400, 61},
        {256, 3.0, 1.0, 857472, 626},  // (960 + 64) * 512 KiB
        {256, 0.5, 0.5, 857472, 88},   // (80 + 64) units
        {256, 3.0, 20.0, 857472, 11778}, // keeps growing past 4096 units
    };
    const int width = TileSize::s_width;
    const int height = TileSize::s_height;
    const double size = MemoryManager::s_size;
    const double preference = MemoryManager::s_sizePreference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        TileSize::s_width = TileSize::s_height = c.tile;
        MemoryManager::s_size = c.size;
        MemoryManager::s_sizePreference = c.preference;
        EXPECT_EQ(BImagePool::defaultBlockSize(), c.blockSize);
        EXPECT_EQ(BImagePool::defaultBlockCount(c.blockSize), c.blockCount);
    }
    TileSize::s_width = width;
    TileSize::s_height = height;
    MemoryManager::s_size = size;
    MemoryManager::s_sizePreference = preference;
}

TEST(BImagePoolSettings, SmallBlocksSendEveryRequestToTheSystem)
{
    BImagePool pool(200000, 4, false);
    for (size_t size : {size_t(1000), size_t(100000), size_t(200000)}) {
        void* p = pool.allocate_p(size);
        EXPECT_EQ(headOf(p)->magic, BImagePool::kMagicSystem) << size;
        pool.free_p(p);
    }
    EXPECT_EQ(pool.freeBlocks(), 4);
}

} // namespace

#ifdef __GLIBC__
// Whole blocks beyond the arena go back to the system allocator, which then
// keeps them: blocks freed together and taken again reuse touched memory
// instead of faulting fresh pages in, as the library's defaults would once
// more than two blocks lie freed at the top of a heap.
TEST(BImagePoolSettings, BlocksFreedToTheSystemComeBackTouched)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator takes the C library's place";
#endif
    // The process's pool sets the system allocator up.
    BImagePool::instance();
    BImagePool pool(kBlock, 1, false);
    void* arenaBlock = pool.allocate_p(kBlock);
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    constexpr int kBlocks = 8;
    std::vector<void*> blocks(kBlocks);
    long refaults = 0;
    for (int round = 0; round < 3; ++round) {
        const long before = faults();
        for (void*& block : blocks) {
            block = pool.allocate_p(kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, round, kBlock);
        }
        if (round > 0)
            refaults += faults() - before;
        for (void* block : blocks)
            pool.free_p(block);
    }
    pool.free_p(arenaBlock);
    const long pages = long(kBlock) * kBlocks / 4096;
    EXPECT_LT(refaults, pages / 10) << "of " << 2 * pages << " pages touched again";
}
#endif
