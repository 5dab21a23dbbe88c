#include "TaskTestSupport.h"

#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/StackTileAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using tasktest::TestAsset;

namespace {

// Assets of one allocator, held by the test, with their data present.
struct Assets
{
    std::vector<AssetPtr<TestAsset>> held;

    Assets(Allocator* allocator, int n)
    {
        for (int i = 0; i < n; ++i) {
            held.emplace_back(new TestAsset({}, allocator));
            held.back()->setValid(true);
        }
    }
    TestAsset* operator[](int i) const { return held[i].get(); }
    int index(Asset* a) const
    {
        for (int i = 0; i < int(held.size()); ++i) {
            if (held[i].get() == a)
                return i;
        }
        return -1;
    }
};

// The recency list newest first, as indices, and the purge-pending marks.
QList<int> order(const AnonAllocator& allocator, const Assets& assets)
{
    QList<int> result;
    for (Asset* a : allocator.assetsByRecency())
        result.append(assets.index(a));
    return result;
}

QList<int> pending(const AnonAllocator& allocator, const Assets& assets)
{
    QList<int> result;
    for (Asset* a : allocator.assetsByRecency()) {
        if (a->allocatorLinks().purgePending)
            result.append(assets.index(a));
    }
    return result;
}

} // namespace

TEST(AllocatorTest, KeepsTheMostRecentlyUsedAndPurgesTheRestWhenUnused)
{
    AnonAllocator allocator(nullptr, 3, false, "lru");
    Assets a(&allocator, 4); // registered A, B, C, D: D enters beyond the limit
    EXPECT_EQ(order(allocator, a), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(pending(allocator, a), QList<int>{3});
    EXPECT_EQ(a[3]->purges(), 0); // only marked on registration

    // Touching D brings it to the front; C is pushed out and purged at once.
    a[3]->touch();
    EXPECT_EQ(order(allocator, a), (QList<int>{3, 0, 1, 2}));
    EXPECT_EQ(pending(allocator, a), QList<int>{2});
    EXPECT_EQ(a[2]->purges(), 1);
    EXPECT_FALSE(a[2]->valid());

    // An asset in use is not purged when pushed out, but on its last use.
    a[1]->addUse(); // a use is a touch too: B, D, A, C
    a[2]->touch();
    a[0]->touch();
    a[3]->touch();
    EXPECT_EQ(order(allocator, a), (QList<int>{3, 0, 2, 1}));
    EXPECT_EQ(pending(allocator, a), QList<int>{1});
    EXPECT_EQ(a[1]->purges(), 0);
    a[1]->removeUse();
    EXPECT_EQ(a[1]->purges(), 1);

    // Revival: a purged asset that regains its data moves to the front and
    // pushes the last kept one out.
    a[1]->setValid(true);
    allocator.purgedChanged(a[1], false);
    EXPECT_EQ(order(allocator, a), (QList<int>{1, 3, 0, 2}));
    EXPECT_EQ(pending(allocator, a), QList<int>{2});

    // Unregistering a kept asset frees a place: the boundary asset is kept.
    a.held[0].reset();
    EXPECT_EQ(allocator.count(), 3);
    EXPECT_TRUE(pending(allocator, a).isEmpty());
    EXPECT_EQ(allocator.purgeBoundary(), nullptr);
}

TEST(AllocatorTest, UntouchMovesAnUnheldAssetToTheTail)
{
    struct Case
    {
        const char* name;
        int untouched;
        QList<int> order;
        QList<int> pending;
    };
    // Limit 3, five assets A..E: boundary D, zone D, E.
    const Case cases[] = {
        {"a kept asset", 0, {1, 2, 3, 4, 0}, {4, 0}},
        {"the boundary", 3, {0, 1, 2, 4, 3}, {4, 3}},
        {"the tail", 4, {0, 1, 2, 3, 4}, {3, 4}},
    };
    for (const Case& c : cases) {
        AnonAllocator allocator(nullptr, 3, false, "untouch");
        Assets a(&allocator, 5);
        Asset* victim = a[c.untouched];
        // Only the caller holds it: its refs are 1.
        allocator.untouchAsset(victim);
        EXPECT_EQ(order(allocator, a), c.order) << c.name;
        EXPECT_EQ(pending(allocator, a), c.pending) << c.name;
        Asset* boundary = allocator.purgeBoundary();
        EXPECT_EQ(allocator.assetsByRecency().indexOf(boundary), 3) << c.name;
    }

    // Held by someone else: nothing moves.
    AnonAllocator allocator(nullptr, 3, false, "held");
    Assets a(&allocator, 5);
    BaseAssetPtr extra(a[0]);
    allocator.untouchAsset(a[0]);
    EXPECT_EQ(order(allocator, a), (QList<int>{0, 1, 2, 3, 4}));
}

TEST(AllocatorTest, CachingAllocatorHoldsItsNewestAssets)
{
    CachingAllocator allocator(nullptr, 8, 2, 0, false, "cache");
    EXPECT_EQ(allocator.cacheSize(), 1); // 2 x the cache share 0.5
    CachingAllocator two(nullptr, 8, 4, 0, false, "cache2");
    ASSERT_EQ(two.cacheSize(), 2);

    std::atomic<int> destroyed{0};
    auto* a = new TestAsset({}, &two, &destroyed);
    auto* b = new TestAsset({}, &two, &destroyed);
    auto* c = new TestAsset({}, &two, &destroyed);
    // A and B carry a cache reference besides their creation reference.
    EXPECT_EQ(a->refs(), 2);
    EXPECT_EQ(b->refs(), 2);
    EXPECT_EQ(c->refs(), 1);

    // Touching C gives it the cache's reference and takes B's away.
    c->touch();
    EXPECT_EQ(c->refs(), 2);
    EXPECT_EQ(b->refs(), 1);
    EXPECT_EQ(a->refs(), 2);

    // Untouching a cached asset changes nothing.
    const QList<Asset*> before = two.assetsByRecency();
    two.untouchAsset(a);
    EXPECT_EQ(two.assetsByRecency(), before);

    // Dropping the creation references: B goes, the cached ones survive.
    for (TestAsset* asset : {a, b, c})
        asset->removeReference();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(two.count(), 2);
    EXPECT_EQ(two.status(), QStringLiteral("2 assets, 2 cached (100%), 0 purged (25%)"));
}

TEST(AllocatorTest, SizingFollowsTheMemoryFactors)
{
    CachingAllocator caching(nullptr, 8, 8, 12, false, "TileStack");
    EXPECT_EQ(caching.cacheSize(), 12);
    EXPECT_EQ(caching.purgeLimit(), 12);

    Allocator* slot = nullptr;
    AnonAllocator huge(&slot, 4294967295u, true, "huge");
    EXPECT_EQ(slot, &huge);
    EXPECT_EQ(huge.purgeLimit(), 2147483647);
    EXPECT_TRUE(huge.lightweightAssets());
}

TEST(AllocatorTest, PinningBorrowsFromTheStackTileBudget)
{
    StackTileAllocator allocator(nullptr, 1000, false, "StackTile");
    allocator.pin(500);
    EXPECT_EQ(allocator.purgeLimit(), 600);
    EXPECT_EQ(allocator.taken(), 400);
    allocator.pin(100);
    EXPECT_EQ(allocator.purgeLimit(), 600);
    EXPECT_EQ(allocator.taken(), 400);
    allocator.unpin(600);
    EXPECT_EQ(allocator.purgeLimit(), 1000);
    EXPECT_EQ(allocator.taken(), 0);

    // With assets beyond the lowered limit, the zone grows and shrinks back.
    Assets a(&allocator, 602);
    EXPECT_EQ(pending(allocator, a).size(), 0);
    allocator.pin(401);
    EXPECT_EQ(allocator.purgeLimit(), 600);
    EXPECT_EQ(pending(allocator, a), (QList<int>{600, 601}));
    EXPECT_EQ(a[600]->purges(), 1); // pushed out from the kept places
    allocator.unpin(401);
    EXPECT_TRUE(pending(allocator, a).isEmpty());

    StackTileAllocator::setBlockCountProvider([]() -> unsigned { return 100; });
    StackTileAllocator capped(nullptr, 1000, false, "capped");
    StackTileAllocator::setBlockCountProvider(nullptr);
    EXPECT_EQ(capped.purgeLimit(), 200);
}
