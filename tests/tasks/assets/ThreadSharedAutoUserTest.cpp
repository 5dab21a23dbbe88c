#include "TaskTestSupport.h"

#include "tasks/assets/ThreadSharedAutoUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using tasktest::TestAsset;

namespace {

// Makes an asset whose only other holder is the scope: the handle it came
// with is dropped once the asset is used.
Asset* usedAndReleased(std::atomic<int>* destroyed)
{
    AssetPtr<TestAsset> handle(new TestAsset({}, tasktest::plainAllocator(), destroyed));
    ThreadSharedAutoUser::use(handle);
    return handle.get();
}

} // namespace

TEST(ThreadSharedAutoUser, InnerUsesLiveUntilTheOutermostScopeEnds)
{
    std::atomic<int> destroyed{0};
    EXPECT_EQ(ThreadSharedAutoUser::depth(), 0);
    // Outside any scope a use takes nothing: the asset goes with its handle.
    usedAndReleased(&destroyed);
    EXPECT_EQ(destroyed.load(), 1);
    ThreadSharedAutoUser::use(BaseAssetPtr());

    Asset* outerAsset = nullptr;
    Asset* innerAsset = nullptr;
    {
        ThreadSharedAutoUser outer;
        outerAsset = usedAndReleased(&destroyed);
        {
            ThreadSharedAutoUser inner;
            EXPECT_EQ(ThreadSharedAutoUser::depth(), 2);
            innerAsset = usedAndReleased(&destroyed);
            ThreadSharedAutoUser::use(BaseAssetPtr()); // ignored
            EXPECT_EQ(innerAsset->uses(), 1);
            EXPECT_EQ(innerAsset->refs(), 1);
        }
        // The inner scope's end released nothing.
        EXPECT_EQ(ThreadSharedAutoUser::depth(), 1);
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(innerAsset->lifeMarker(), Asset::kAlive);
        EXPECT_EQ(ThreadSharedAutoUser::heldUses(), 2);
        EXPECT_EQ(outerAsset->uses(), 1);
    }
    EXPECT_EQ(ThreadSharedAutoUser::depth(), 0);
    EXPECT_EQ(ThreadSharedAutoUser::heldUses(), 0);
    EXPECT_EQ(destroyed.load(), 3);

    // A new outermost scope starts empty.
    ThreadSharedAutoUser again;
    EXPECT_EQ(ThreadSharedAutoUser::heldUses(), 0);
}

TEST(ThreadSharedAutoUser, EightThreadsKeepTheirOwnScopes)
{
    // Each thread nests scopes to a random depth and uses shared and own
    // assets at every level; no thread's scope may see or release another's.
    std::atomic<int> destroyed{0};
    AssetPtr<TestAsset> shared(new TestAsset({}, tasktest::plainAllocator(), &destroyed));
    std::atomic<int> faults{0};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(1234u + unsigned(t));
            for (int round = 0; round < 200; ++round) {
                const int levels = 1 + int(random() % 4);
                std::vector<std::unique_ptr<ThreadSharedAutoUser>> scopes;
                int expected = 0;
                for (int level = 0; level < levels; ++level) {
                    scopes.push_back(std::make_unique<ThreadSharedAutoUser>());
                    ThreadSharedAutoUser::use(shared);
                    usedAndReleased(&destroyed);
                    ++made;
                    expected += 2;
                }
                if (ThreadSharedAutoUser::heldUses() != expected || ThreadSharedAutoUser::depth() != levels)
                    ++faults;
                while (!scopes.empty())
                    scopes.pop_back();
                if (ThreadSharedAutoUser::depth() != 0 || ThreadSharedAutoUser::heldUses() != 0)
                    ++faults;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(shared->uses(), 0);
    EXPECT_EQ(shared->refs(), 1);
    EXPECT_EQ(destroyed.load(), made.load());
}
