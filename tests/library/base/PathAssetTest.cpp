// Folder nodes on a real catalog: paths built from the node chain, nodes
// known by row id alone, renames and moves in memory and in the rows, and the
// process-wide path lock under readers and writers of several threads.
#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"

#include "common/TestSupport.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "library/base/PathAsset.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"

#include <QDir>
#include <QReadLocker>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

using Node = AssetPtr<PathAsset>;

class PathAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingstest::ensureEnvironment();
        ASSERT_TRUE(m_dir.isValid());
        const QString folder = m_dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        CatalogTables::install();
        AssetHub::setFatalHandler(&testsupport::ignoreFatalError);
        m_catalog = DbManager::instance()->registerCatalog("test", "test", BUuid::createUuid(), folder, false);
        CatalogTables::instance().createTables(m_catalog);
    }
    void TearDown() override
    {
        tasktest::drainNotifications();
        DbManager::instance()->unmount(m_catalog);
    }

    static PathAllocator* allocator()
    {
        return dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    }
    Node folder(const QString& path) { return Node(allocator()->findAsset(BString(path), m_catalog)); }
    static int wait(const Node& node)
    {
        AutoUser user;
        return node->waitBlock(user);
    }
    static QString pathOf(const Node& node)
    {
        QReadLocker reading(&PathAsset::s_rwlock);
        return node->getPath().toQString();
    }
    // A row of the test's own (found again when it exists), bypassing the
    // path walk.
    DbID addRow(const QString& name, const DbID& parent)
    {
        PathTableItem item;
        item.nodeName = BString(name);
        item.parentID = parent;
        PathTable& table = CatalogTables::instance().pathTable();
        EXPECT_TRUE(table.getItemByPath(item, m_catalog) || table.addItem(item, m_catalog));
        return item.id;
    }
    void exec(const QString& sql)
    {
        BSqlQuery query(m_catalog, true);
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
    }

    QTemporaryDir m_dir;
    unsigned long long m_catalog = 0;
};

TEST_F(PathAssetTest, PathsJoinNodeNamesWithOneSlash)
{
    struct Case
    {
        QStringList nodes;
        QString path;
    };
    const Case cases[] = {
        {{"/"}, "/"},
        {{"/", "a"}, "/a"},
        {{"/", "Users", "me"}, "/Users/me"},
        {{"__CATALOG_ROOT__", "assets"}, "__CATALOG_ROOT__/assets"},
        {{""}, ""},
        {{"", "x"}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Node node;
        DbID parentId(m_catalog, 0);
        // An empty name cannot be stored: that node lives in memory only.
        bool allStored = true;
        for (const QString& name : c.nodes) {
            const bool stored = !name.isEmpty();
            allStored = allStored && stored;
            const DbID id = stored ? addRow(name, parentId) : DbID();
            node = Node(BaseAssetPtr(new PathAsset(BString(name), node, id)));
            EXPECT_EQ(node->id(), id);
            EXPECT_EQ(node->nodeName().toQString(), name);
            if (stored) {
                EXPECT_EQ(node->pathId(), parentId);
            }
            parentId = stored ? id : DbID(m_catalog, 0);
        }
        EXPECT_EQ(pathOf(node), c.path);
        if (allStored) {
            EXPECT_EQ(wait(node), 0);
            EXPECT_EQ(PathAsset::pathFromID(node->id()).toQString(), c.path);
        }
        EXPECT_EQ(node->getLastNameInPath().toQString(), c.nodes.last());
    }
}

TEST_F(PathAssetTest, FolderFoundByTextIsValidAndMatchesItsRows)
{
    for (const QString& text : {QStringLiteral("/"), QStringLiteral("/a/b/c"), QStringLiteral("__CATALOG_ROOT__/x")}) {
        const Node node = folder(text);
        ASSERT_TRUE(node) << text.toStdString();
        EXPECT_EQ(wait(node), 0);
        EXPECT_EQ(pathOf(node), text);
        EXPECT_EQ(PathAsset::pathFromID(node->id()).toQString(), text);
        for (Node n = node; n; n = n->parentNode())
            EXPECT_TRUE(n->valid());
    }
}

TEST_F(PathAssetTest, NodeKnownByIdReadsItsRowAndParentsOnlyWhenRun)
{
    const Node named = folder(QStringLiteral("/a/b/c"));
    ASSERT_TRUE(named);
    const Node node(AssetManager::instance()->getAsset(named->id(), nullptr));
    ASSERT_TRUE(node);
    EXPECT_NE(node.get(), named.get());
    EXPECT_FALSE(node->valid());
    EXPECT_EQ(pathOf(node), QString());
    EXPECT_EQ(wait(node), 0);
    EXPECT_EQ(pathOf(node), QStringLiteral("/a/b/c"));
    int depth = 0;
    for (Node n = node; n; n = n->parentNode(), ++depth) {
        EXPECT_TRUE(n->valid());
        EXPECT_EQ(n->item().id, n->id());
        if (const Node parent = n->parentNode()) {
            EXPECT_EQ(parent->id(), n->item().parentID);
        } else {
            EXPECT_FALSE(n->item().parentID.isComplete());
        }
    }
    EXPECT_EQ(depth, 4);
}

TEST_F(PathAssetTest, RunFailsWithoutIdRowOrParent)
{
    const DbID orphan = addRow(QStringLiteral("orphan"), DbID(m_catalog, 999999));
    const DbID ids[] = {DbID(0, 5), DbID(m_catalog, 0), DbID(m_catalog, 888888), orphan};
    for (const DbID& id : ids) {
        const Node node(BaseAssetPtr(new PathAsset(id, BaseAssetPtr())));
        EXPECT_EQ(wait(node), 1) << id.row();
        EXPECT_FALSE(node->valid());
    }
    // A node below a parent that fails fails too, rather than waiting on.
    const Node parent(BaseAssetPtr(new PathAsset(DbID(m_catalog, 777777), BaseAssetPtr())));
    const Node child(BaseAssetPtr(new PathAsset(BString("child"), parent, DbID(m_catalog, 777778))));
    EXPECT_EQ(wait(child), 1);
    EXPECT_FALSE(child->valid());
}

TEST_F(PathAssetTest, UpdateStoresNameAndOnlyACompleteParentId)
{
    const Node a = folder(QStringLiteral("/a"));
    const Node b = folder(QStringLiteral("/b"));
    const Node c = folder(QStringLiteral("/a/c"));
    ASSERT_TRUE(a && b && c);
    const DbID aId = a->id();
    struct Case
    {
        DbID parent;
        QString name;
        QString stored;
    };
    const Case cases[] = {
        {DbID(), "c1", "/a/c1"},
        {DbID(m_catalog, 0), "c2", "/a/c2"},
        {DbID(0, b->id().row()), "c3", "/a/c3"},
        {b->id(), "c4", "/b/c4"},
        {aId, "c5", "/a/c5"},
    };
    for (const Case& k : cases) {
        QWriteLocker writing(&PathAsset::s_rwlock);
        c->setNodeName(BString(k.name));
        EXPECT_TRUE(c->updatePTI(k.parent));
        EXPECT_EQ(PathAsset::pathFromID(c->id()).toQString(), k.stored);
    }

    // A write the catalog refuses keeps the parent id it had.
    exec("CREATE TRIGGER failPath BEFORE UPDATE ON Paths WHEN NEW.nodeName = 'bad' "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    QWriteLocker writing(&PathAsset::s_rwlock);
    c->setNodeName(BString("bad"));
    EXPECT_FALSE(c->updatePTI(b->id()));
    EXPECT_EQ(c->item().parentID, aId);
    EXPECT_EQ(PathAsset::pathFromID(c->id()).toQString(), QStringLiteral("/a/c5"));
}

TEST_F(PathAssetTest, UnsavedRenameMovesDescendantsAndTheKey)
{
    const Node a = folder(QStringLiteral("/a"));
    const Node d = folder(QStringLiteral("/a/c/d"));
    ASSERT_TRUE(a && d);
    {
        QWriteLocker writing(&PathAsset::s_rwlock);
        a->setNodeName(BString("z"));
    }
    EXPECT_EQ(pathOf(d), QStringLiteral("/z/c/d"));
    EXPECT_EQ(PathAsset::pathFromID(d->id()).toQString(), QStringLiteral("/a/c/d"));
    EXPECT_FALSE(allocator()->assetExists(BString("a"), a->pathId()));
    EXPECT_TRUE(allocator()->assetExists(BString("z"), a->pathId()));
    EXPECT_EQ(a->fileName().toQString(), QStringLiteral("z"));
    {
        QWriteLocker writing(&PathAsset::s_rwlock);
        EXPECT_TRUE(a->updatePTI(DbID()));
    }
    EXPECT_EQ(PathAsset::pathFromID(d->id()).toQString(), QStringLiteral("/z/c/d"));
    EXPECT_EQ(folder(QStringLiteral("/z/c/d")).get(), d.get());
}

TEST_F(PathAssetTest, MoveReparentsInMemoryRowAndKey)
{
    const Node c = folder(QStringLiteral("/a/c"));
    const Node d = folder(QStringLiteral("/a/c/d"));
    const Node b = folder(QStringLiteral("/b"));
    ASSERT_TRUE(c && d && b);
    {
        QWriteLocker writing(&PathAsset::s_rwlock);
        EXPECT_TRUE(c->moveTo(b));
    }
    EXPECT_EQ(pathOf(d), QStringLiteral("/b/c/d"));
    EXPECT_EQ(PathAsset::pathFromID(d->id()).toQString(), QStringLiteral("/b/c/d"));
    EXPECT_EQ(c->pathId(), b->id());
    EXPECT_EQ(folder(QStringLiteral("/b/c")).get(), c.get());
    EXPECT_FALSE(allocator()->assetExists(BString("c"), folder(QStringLiteral("/a"))->id()));
}

TEST_F(PathAssetTest, RemovedKeyIsNoLongerFoundButTheNodeLives)
{
    const Node c = folder(QStringLiteral("/a/c"));
    ASSERT_TRUE(c);
    c->remove(c->nodeName(), c->pathId());
    EXPECT_FALSE(allocator()->assetExists(BString("c"), c->pathId()));
    EXPECT_EQ(pathOf(c), QStringLiteral("/a/c"));
    EXPECT_EQ(PathAsset::pathFromID(c->id()).toQString(), QStringLiteral("/a/c"));
}

TEST(PathLockTest, ReaderReadsAgainWhileAWriterWaits)
{
    PathAsset::s_rwlock.lockForRead();
    std::atomic<bool> started{false};
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        started = true;
        QWriteLocker writing(&PathAsset::s_rwlock);
        wrote = true;
    });
    while (!started)
        std::this_thread::yield();
    // Gives the writer time to queue; the read below must not wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const bool again = PathAsset::s_rwlock.tryLockForRead(5000);
    EXPECT_TRUE(again);
    EXPECT_FALSE(wrote);
    if (again)
        PathAsset::s_rwlock.unlock();
    PathAsset::s_rwlock.unlock();
    writer.join();
    EXPECT_TRUE(wrote);
}

// Writers rename and move folders (storing each change) while readers walk
// paths: under the read lock a folder's path always equals the path its rows
// give, and every key of the allocator finds its folder.
TEST_F(PathAssetTest, RandomRenamesAndMovesKeepPathsAndRowsInStep)
{
    const unsigned seed = 20261217;
    std::vector<Node> nodes;
    for (const char* text : {"/r", "/r/a", "/r/a/b", "/r/c", "/r/c/d", "/r/c/d/e", "/r/f", "/r/a/g"}) {
        nodes.push_back(folder(QString::fromLatin1(text)));
        ASSERT_TRUE(nodes.back());
        ASSERT_EQ(wait(nodes.back()), 0);
    }
    auto isBelow = [](const Node& node, const Node& ancestor) {
        for (Node n = node; n; n = n->parentNode())
            if (n.get() == ancestor.get())
                return true;
        return false;
    };
    std::atomic<int> mismatches{0};
    std::atomic<int> changes{0};
    auto work = [&](unsigned threadSeed, bool writer) {
        std::mt19937 random(threadSeed);
        for (int step = 0; step < 60; ++step) {
            const Node& node = nodes[1 + random() % (nodes.size() - 1)];
            if (!writer) {
                QReadLocker reading(&PathAsset::s_rwlock);
                if (node->getPath().toQString() != PathAsset::pathFromID(node->id()).toQString())
                    ++mismatches;
                continue;
            }
            QWriteLocker writing(&PathAsset::s_rwlock);
            if (random() % 2) {
                node->setNodeName(BString(QStringLiteral("n%1_%2").arg(threadSeed).arg(step)));
                if (node->updatePTI(DbID()))
                    ++changes;
            } else {
                const Node& target = nodes[random() % nodes.size()];
                if (!isBelow(target, node) && node->moveTo(target))
                    ++changes;
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, seed + t, t < 2);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(changes.load(), 0);
    for (const Node& node : nodes) {
        const QString text = pathOf(node);
        EXPECT_EQ(PathAsset::pathFromID(node->id()).toQString(), text);
        EXPECT_EQ(folder(text).get(), node.get()) << text.toStdString();
    }
}

} // namespace
