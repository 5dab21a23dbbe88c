#include "../AssetFakes.h"
#include "TaskTestSupport.h"

#include "tasks/threads/AutoUser.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace fakes;

namespace {

// An asset keyed by its id that counts constructions and destructions.
class CountedAsset : public KindAsset
{
public:
    CountedAsset(const DbID& id, Allocator* allocator, std::atomic<int>* made, std::atomic<int>* gone)
        : KindAsset(BaseAssetPtr(), allocator), m_gone(gone)
    {
        setId(id);
        made->fetch_add(1);
    }
    ~CountedAsset() override { m_gone->fetch_add(1); }

private:
    std::atomic<int>* m_gone;
};

// A version-like allocator whose creation can be held at a barrier, so that
// two finds both construct before either registers.
class CountingAllocator : public DbidNamedAllocator
{
public:
    CountingAllocator() : DbidNamedAllocator(nullptr, 200, 2, 1, false, QStringLiteral("Counting")) {}

    AssetRef create(const DbID& id) override
    {
        auto* asset = new CountedAsset(id, this, &made, &gone);
        if (barrier)
            barrier->countDown(), barrier->wait();
        return registerAssetNamed(asset);
    }

    std::atomic<int> made{0};
    std::atomic<int> gone{0};
    tasktest::Latch* barrier = nullptr;
};

// Every test uses its own catalog index, because the registered allocators
// keep a few assets of earlier tests in their caches.
quint64 namedAllocatorFreshCatalog()
{
    static std::atomic<quint64> next{100};
    return next.fetch_add(1);
}

} // namespace

TEST(NamedAllocatorTest, ConcurrentFindsOfOneIdShareOneAsset)
{
    auto* allocator = new CountingAllocator; // allocators live until the process ends
    tasktest::Latch barrier(2);
    allocator->barrier = &barrier;
    const int countBefore = allocator->count();

    BaseAssetPtr first, second;
    std::thread a([&] { first = allocator->findAsset(DbID(1, 7)); });
    std::thread b([&] { second = allocator->findAsset(DbID(1, 7)); });
    a.join();
    b.join();
    allocator->barrier = nullptr;

    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(allocator->made.load(), 2);
    // The loser was deleted without ever entering the recency list.
    EXPECT_EQ(allocator->gone.load(), 1);
    EXPECT_EQ(allocator->count(), countBefore + 1);
}

TEST(NamedAllocatorTest, AFindRevivesAnAssetWhoseLastHandleIsGoing)
{
    auto* allocator = new CountingAllocator;
    // Occupies the one cache place, so that the contested asset is held by
    // nothing but the finders and really dies between them.
    const BaseAssetPtr cached = allocator->findAsset(DbID(1, 1));
    ASSERT_EQ(allocator->cacheSize(), 1);

    std::atomic<int> deadHandles{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                BaseAssetPtr found = allocator->findAsset(DbID(1, 2));
                if (!found || found->lifeMarker() != Asset::kAlive || found->id() != DbID(1, 2))
                    deadHandles.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(deadHandles.load(), 0);
    // Every asset made for the contested id is gone again, exactly once.
    EXPECT_FALSE(allocator->isRegistered(DbID(1, 2)));
    EXPECT_EQ(allocator->made.load() - 1, allocator->gone.load());
    EXPECT_EQ(allocator->count(), 1);
}

TEST(NamedAllocatorTest, FolderPathsAreFoundAndCreatedAlongTheirText)
{
    FakeCatalog catalog;
    Kinds kinds;
    PathAllocator* paths = pathAllocator();
    const quint64 c = namedAllocatorFreshCatalog();

    const BaseAssetPtr b = paths->findAsset(BString("/Users/a/b"), c);
    ASSERT_TRUE(b);
    EXPECT_EQ(kinds.paths.load(), 4);
    EXPECT_EQ(catalog.rowsAdded(), 4);

    // Each folder is the parent of the next, up to the catalog's root.
    QStringList names;
    DbID parentId = DbID(c, 0);
    QList<IoAsset*> chain;
    for (Asset* a = b.get(); a; a = a->parentAsset())
        chain.prepend(dynamic_cast<IoAsset*>(a));
    for (IoAsset* folder : chain) {
        names.append(folder->fileName().toQString());
        EXPECT_EQ(folder->pathId(), parentId);
        parentId = folder->id();
    }
    EXPECT_EQ(names, (QStringList{"/", "Users", "a", "b"}));

    const int calls = catalog.calls();
    EXPECT_EQ(paths->findAsset(BString("/Users/a/b"), c), b);
    EXPECT_EQ(catalog.calls(), calls);
    // The same folder by its row id.
    EXPECT_EQ(paths->findAsset(b->id()), b);

    for (const char* text : {"", "//"})
        EXPECT_FALSE(paths->findAsset(BString(text), c)) << text;
}

TEST(NamedAllocatorTest, AFolderIsFoundByItsRowWithItsParents)
{
    FakeCatalog catalog;
    Kinds kinds;
    const quint64 c = namedAllocatorFreshCatalog();
    const DbID root = catalog.addFolder(BString("/"), DbID(c, 0));
    const DbID photos = catalog.addFolder(BString("Photos"), root);

    const BaseAssetPtr folder = pathAllocator()->findAsset(photos);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->id(), photos);
    ASSERT_TRUE(folder->parentAsset());
    EXPECT_EQ(folder->parentAsset()->id(), root);
    EXPECT_EQ(catalog.rowsAdded(), 0);
    // The text finds the same assets.
    EXPECT_EQ(pathAllocator()->findAsset(BString("/Photos"), c), folder);

    // An id that names no folder gives nothing.
    catalog.setType(DbID(c, 9), AssetCatalog::ContainerId);
    EXPECT_FALSE(pathAllocator()->findAsset(DbID(c, 9)));
}

TEST(NamedAllocatorTest, ACatalogFailureGivesNullInsteadOfEndingTheProgram)
{
    FakeCatalog catalog;
    Kinds kinds;
    catalog.failWrites = true;
    EXPECT_FALSE(pathAllocator()->findAsset(BString("/nowhere"), namedAllocatorFreshCatalog()));

    kinds.failMasters = true;
    EXPECT_FALSE(masterAllocator()->findAsset(BString("x.nef"), DbID(namedAllocatorFreshCatalog(), 5)));
}

TEST(NamedAllocatorTest, MastersAreKeyedByFolderAndName)
{
    FakeCatalog catalog;
    Kinds kinds;
    auto* masters = new ImageMasterAllocator(nullptr, 200, 1, 1, false, QStringLiteral("Masters"));
    kinds.masterHome = masters;
    const quint64 c = namedAllocatorFreshCatalog();
    const DbID folder(c, 5);
    // Takes the one cache place, so that the masters below die with their
    // last handle.
    const BaseAssetPtr cached = masters->findAsset(BString("cached.nef"), folder);

    BaseAssetPtr master = masters->findAsset(BString("a.nef"), folder);
    ASSERT_TRUE(master);
    EXPECT_TRUE(masters->assetExists(BString("a.nef"), folder));
    EXPECT_EQ(masters->findAsset(BString("a.nef"), folder), master);
    EXPECT_EQ(kinds.masters.load(), 2);

    // By id through the master's file row, then from the id map once the
    // master has its row.
    catalog.addMaster(DbID(c, 40), BString("a.nef"), folder);
    EXPECT_EQ(masters->findAsset(DbID(c, 40)), master);
    masters->reid(master.get(), DbID(c, 40));
    const int calls = catalog.calls();
    EXPECT_EQ(masters->findAsset(DbID(c, 40)), master);
    EXPECT_EQ(catalog.calls(), calls);
    // An incomplete id is not findable: the row goes back to the catalog.
    masters->reid(master.get(), DbID(c, 0));
    catalog.setType(DbID(c, 40), AssetCatalog::NoId);
    EXPECT_FALSE(masters->findAsset(DbID(c, 40)));

    // Renaming moves the key.
    masters->rekey(master.get(), BString("b.nef"), folder);
    EXPECT_FALSE(masters->assetExists(BString("a.nef"), folder));
    EXPECT_EQ(masters->findAsset(BString("b.nef"), folder), master);

    // A removed key finds a new master; the removed one lives on.
    masters->remove(BString("b.nef"), folder);
    BaseAssetPtr fresh = masters->findAsset(BString("b.nef"), folder);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, master);
    EXPECT_EQ(master->lifeMarker(), Asset::kAlive);
    // The removed master's death must not take the new one's key with it.
    const int countBefore = masters->count();
    master.reset();
    EXPECT_EQ(masters->count(), countBefore - 1);
    EXPECT_TRUE(masters->assetExists(BString("b.nef"), folder));
    EXPECT_EQ(masters->findAsset(BString("b.nef"), folder), fresh);
    fresh.reset();
    EXPECT_FALSE(masters->assetExists(BString("b.nef"), folder));

    // Only file-backed assets can be registered by name.
    EXPECT_FALSE(masters->registerAssetNamed(new tasktest::TestAsset({}, masters)));
}

TEST(FileBackedAssetTest, ABareIoAssetCompletesWithError1)
{
    AssetPtr<IoAsset> asset(new IoAsset(BaseAssetPtr(), tasktest::plainAllocator()));
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 1);
    EXPECT_FALSE(asset->valid());
}

TEST(FileBackedAssetTest, PathAssetFollowsThePathId)
{
    FakeCatalog catalog;
    Kinds kinds;
    const quint64 c = namedAllocatorFreshCatalog();
    const DbID root = catalog.addFolder(BString("/"), DbID(c, 0));
    const DbID one = catalog.addFolder(BString("one"), root);
    const DbID two = catalog.addFolder(BString("two"), root);

    AssetPtr<KindAsset> asset(new KindAsset(BaseAssetPtr(), tasktest::plainAllocator()));
    // (0, 0) is no folder; nothing is kept, so the next call asks again.
    EXPECT_FALSE(asset->pathAsset());
    const int calls = catalog.calls();
    EXPECT_FALSE(asset->pathAsset());
    EXPECT_GT(catalog.calls(), calls);

    asset->setPath(one);
    const BaseAssetPtr first = asset->pathAsset();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), one);
    EXPECT_EQ(asset->pathAsset(), first);

    asset->setPath(two);
    const BaseAssetPtr second = asset->pathAsset();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id(), two);
}
