// Folder paths as node chains, and the asset framework's view of them.
#include "CatalogFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/PathTable.h"
#include "tasks/store/AssetCatalog.h"

#include <thread>
#include <vector>

using namespace catalogtest;

namespace {

class PathTableTest : public CatalogTest
{
protected:
    qint64 nodes() { return rawValue(base(), "SELECT count(*) FROM Paths").toLongLong(); }
    DbID node(const char* path)
    {
        PathTableItem item;
        return paths.doesPathExist(item, m_index, path) ? item.id : DbID();
    }

    PathTable& paths = CatalogTables::instance().pathTable();
};

TEST_F(PathTableTest, CatalogRootPathIsAddedOnceAsTwoNodes)
{
    PathTableItem item;
    ASSERT_TRUE(paths.getItemOrAdd(item, m_index, "__CATALOG_ROOT__/assets"));
    EXPECT_EQ(nodes(), 2);
    EXPECT_EQ(item.nodeName.toQString(), QStringLiteral("assets"));
    EXPECT_EQ(rawValue(base(), "SELECT parentID FROM Paths WHERE nodeName = '__CATALOG_ROOT__'").toLongLong(), 0);
    EXPECT_EQ(rawValue(base(), "SELECT type FROM ID WHERE id = " + QString::number(item.id.row())).toLongLong(), 7);
    PathTableItem again;
    ASSERT_TRUE(paths.getItemOrAdd(again, m_index, "__CATALOG_ROOT__/assets"));
    EXPECT_EQ(again.id, item.id);
    EXPECT_EQ(nodes(), 2);
    EXPECT_EQ(paths.getNameRecursive(item.id).toQString(), QStringLiteral("__CATALOG_ROOT__/assets"));
}

TEST_F(PathTableTest, SpellingsOfOnePathReachOneNode)
{
    PathTableItem item;
    ASSERT_TRUE(paths.getItemOrAdd(item, m_index, "a/b"));
    for (const char* spelling : {"a//b", "a/b/", "a/b//"})
        EXPECT_EQ(node(spelling), item.id) << spelling;
    PathTableItem absolute;
    ASSERT_TRUE(paths.getItemOrAdd(absolute, m_index, "/a/b"));
    EXPECT_NE(absolute.id, item.id);
    EXPECT_EQ(paths.getNameRecursive(absolute.id).toQString(), QStringLiteral("/a/b"));
    PathTableItem upper;
    ASSERT_TRUE(paths.getItemOrAdd(upper, m_index, "a/B"));
    EXPECT_NE(upper.id, item.id);
}

TEST_F(PathTableTest, EmptyPathsCreateNothing)
{
    for (const char* path : {"", "/", "//"}) {
        PathTableItem item;
        item.nodeName = "untouched";
        EXPECT_FALSE(paths.doesPathExist(item, m_index, path)) << path;
        EXPECT_FALSE(paths.addItems(item, m_index, path)) << path;
        EXPECT_FALSE(paths.getItemOrAdd(item, m_index, path)) << path;
        EXPECT_EQ(item.nodeName.toQString(), QStringLiteral("untouched"));
    }
    EXPECT_EQ(nodes(), 0);
}

TEST_F(PathTableTest, RemovedNodesBreakWalksAndNames)
{
    PathTableItem leaf;
    ASSERT_TRUE(paths.getItemOrAdd(leaf, m_index, "/x/mid/leaf"));
    const DbID mid = node("/x/mid");
    ASSERT_TRUE(paths.removeID(mid));
    PathTableItem item;
    EXPECT_FALSE(paths.doesPathExist(item, m_index, "/x/mid/leaf"));
    EXPECT_EQ(paths.getNameRecursive(leaf.id).toQString(), QStringLiteral("leaf"));
    EXPECT_EQ(paths.getNameRecursive(mid).toQString(), QString());
    // Adding walks past the removed node with a new live one.
    ASSERT_TRUE(paths.addItems(item, m_index, "/x/mid/leaf"));
    EXPECT_NE(item.id, leaf.id);
    EXPECT_NE(node("/x/mid"), mid);
    EXPECT_EQ(nodes(), 6); // "/", "x", two "mid" and two "leaf" nodes
}

TEST_F(PathTableTest, ItemOperationsRefuseIncompleteInput)
{
    PathTableItem item;
    ASSERT_TRUE(paths.getItemOrAdd(item, m_index, "/p"));
    LogCapture log;
    EXPECT_FALSE(paths.getItemByPath(item, m_index));
    EXPECT_EQ(log.count("Non Zero id in PT getItemBy path"), 1);
    PathTableItem unnamed;
    unnamed.id = item.id;
    EXPECT_FALSE(paths.updateItem(unnamed));
    PathTableItem empty;
    EXPECT_FALSE(paths.addItem(empty, m_index));
    EXPECT_FALSE(paths.getItem(empty));

    QString renamed = QStringLiteral("q");
    item.setNodeName(renamed);
    EXPECT_TRUE(paths.updateItem(item));
    EXPECT_EQ(paths.getNameRecursive(item.id).toQString(), QStringLiteral("/q"));
}

TEST_F(PathTableTest, RacingWalksAddEachNodeOnce)
{
    std::vector<std::thread> threads;
    std::vector<DbID> found(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            PathTableItem item;
            if (paths.getItemOrAdd(item, m_index, "/race/one/two"))
                found[t] = item.id;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const DbID& id : found)
        EXPECT_EQ(id, found[0]);
    EXPECT_EQ(nodes(), 4);
}

TEST_F(PathTableTest, AssetCatalogAnswersFromTheTables)
{
    AssetCatalog* catalog = AssetCatalog::instance();
    DbID root;
    ASSERT_TRUE(catalog->addPathRow("/", DbID(m_index, 0), &root));
    DbID child;
    ASSERT_TRUE(catalog->addPathRow("photos", root, &child));
    DbID same;
    ASSERT_TRUE(catalog->addPathRow("photos", root, &same));
    EXPECT_EQ(same, child);
    DbID looked;
    ASSERT_TRUE(catalog->findPathRow("photos", root, &looked));
    EXPECT_EQ(looked, child);
    BString name;
    DbID parent;
    ASSERT_TRUE(catalog->pathRow(child, &name, &parent));
    EXPECT_EQ(name.toQString(), QStringLiteral("photos"));
    EXPECT_EQ(parent, root);
    EXPECT_EQ(catalog->idType(child), AssetCatalog::PathId);
    EXPECT_EQ(nodes(), 2);
}

} // namespace
