#include "../AssetFakes.h"
#include "TaskTestSupport.h"

#include "tasks/store/AssetManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace fakes;

namespace {

quint64 freshCatalog()
{
    static std::atomic<quint64> next{500};
    return next.fetch_add(1);
}

} // namespace

TEST(AssetManagerTest, ConcurrentLookupsOfOneNameCreateOneAsset)
{
    Kinds kinds;
    AssetManager manager;
    const DbID catalogId(freshCatalog(), 0);
    constexpr int kThreads = 8;
    std::vector<AssetRef> results(kThreads);
    tasktest::Latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.countDown();
            start.wait();
            results[t] = manager.getAsset(BString("/Keywords/Sun"), "metadata", catalogId);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_TRUE(results[0]);
    for (const AssetRef& result : results)
        EXPECT_EQ(result, results[0]);
    EXPECT_EQ(kinds.metadata.load(), 1);
    // Only the metadata kind is made by the main manager; other kinds give
    // nothing, and an entry of another class does not answer for them.
    EXPECT_FALSE(manager.getAsset(BString("/Keywords/Sun"), "container", catalogId));
    EXPECT_FALSE(manager.getAsset(BString("/Keywords/Sun"), "bogus", catalogId));
    EXPECT_EQ(manager.getAsset(BString("/Keywords/Sun"), "metadata", catalogId), results[0]);
}

TEST(AssetManagerTest, LookupByIdFollowsTheCatalogsKindOfId)
{
    FakeCatalog catalog;
    Kinds kinds;
    AssetManager manager;
    const quint64 c = freshCatalog();

    // A container with a folder text is served by the io manager under its
    // folder's id, and remembered by its own id.
    const DbID folderId(c, 11), withFolder(c, 21);
    catalog.addContainer(withFolder, folderId);
    kinds.containerTexts.insert(withFolder, BString("/Photos"));
    const AssetRef container = manager.getAsset(withFolder, "", false);
    ASSERT_TRUE(container);
    EXPECT_EQ(container, manager.ioManager()->getAsset(BString(), "container", folderId));
    int calls = catalog.calls();
    EXPECT_EQ(manager.getAsset(withFolder, "", false), container);
    EXPECT_EQ(catalog.calls(), calls);
    // A non-empty kind skips the ID list and asks the catalog again; the
    // entry already there wins.
    EXPECT_EQ(manager.getAsset(withFolder, "container", false), container);
    EXPECT_GT(catalog.calls(), calls);

    // Without a folder text the container is made directly from its id.
    const DbID bare(c, 22);
    catalog.addContainer(bare, DbID(c, 12));
    const int before = kinds.containers.load();
    const AssetRef direct = manager.getAsset(bare, "", false);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->id(), bare);
    EXPECT_EQ(kinds.containers.load(), before + 1);

    // A folder by id is a new asset each time.
    const DbID folder = catalog.addFolder(BString("/"), DbID(c, 0));
    const AssetRef p1 = manager.getAsset(folder, "", false);
    const AssetRef p2 = manager.getAsset(folder, "", false);
    ASSERT_TRUE(p1);
    EXPECT_NE(p1, p2);

    // A metadata node goes through the main manager's name map.
    const DbID node(c, 31);
    catalog.setType(node, AssetCatalog::MetaDataId);
    kinds.metaDataTexts.insert(node, BString("/Camera/X100"));
    const AssetRef meta = manager.getAsset(node, "", false);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta, manager.getAsset(BString("/Camera/X100"), "metadata", DbID(c, 0)));
    catalog.setType(DbID(c, 32), AssetCatalog::MetaDataId); // no text
    EXPECT_FALSE(manager.getAsset(DbID(c, 32), "", false));

    // Ids of kinds nobody serves, or unknown ids, give nothing.
    for (int type : {3, 5, 6, 9}) {
        catalog.setType(DbID(c, 40 + type), type);
        EXPECT_FALSE(manager.getAsset(DbID(c, 40 + type), "", false)) << type;
    }
    EXPECT_FALSE(manager.getAsset(DbID(c, 99), "", false));
}

TEST(AssetManagerTest, MastersAndVersionsComeFromTheirAllocators)
{
    FakeCatalog catalog;
    Kinds kinds;
    AssetManager manager;
    const quint64 c = freshCatalog();

    const AssetRef byName = manager.getAsset(BString("x.cr2"), "Master", DbID(c, 3));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName, masterAllocator()->findAsset(BString("x.cr2"), DbID(c, 3)));
    catalog.addMaster(DbID(c, 50), BString("x.cr2"), DbID(c, 3));
    EXPECT_EQ(manager.getAsset(DbID(c, 50), "", false), byName);

    // A removed version is found only when asked for dead ones.
    const DbID version(c, 60);
    catalog.setType(version, AssetCatalog::VersionId);
    const AssetRef live = manager.getAsset(version, "", false);
    ASSERT_TRUE(live);
    {
        std::lock_guard<std::mutex> locker(versionAllocator()->deadLock);
        versionAllocator()->dead.insert(version);
    }
    EXPECT_FALSE(manager.getAsset(version, "", false));
    EXPECT_EQ(manager.getAsset(version, "", true), live);
}

TEST(AssetManagerTest, RekeyMovesTheNameEntry)
{
    Kinds kinds;
    AssetManager manager;
    const DbID catalogId(freshCatalog(), 0);
    const AssetRef node = manager.getAsset(BString("/old"), "metadata", catalogId);
    ASSERT_TRUE(node);

    EXPECT_TRUE(manager.rekey(BString("/old"), catalogId, node, BString("/old"), catalogId));
    EXPECT_EQ(manager.getAsset(BString("/old"), "metadata", catalogId), node);

    EXPECT_TRUE(manager.rekey(BString("/old"), catalogId, node, BString("/new"), catalogId));
    EXPECT_EQ(manager.getAsset(BString("/new"), "metadata", catalogId), node);
    EXPECT_EQ(kinds.metadata.load(), 1);
    const AssetRef other = manager.getAsset(BString("/old"), "metadata", catalogId);
    EXPECT_NE(other, node);
    EXPECT_EQ(kinds.metadata.load(), 2);
}
