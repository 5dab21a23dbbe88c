// Replays of catalog change records on real catalogs: folders, stacks and
// version entries made through the container assets, rows read back with
// the plain SQLite C API, assets compared with the rows after each replay.
#include "CatalogFixture.h"
#include "ContainerFixture.h"

#include "catalog/joined/BUndoData.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MetaDataAsset.h"
#include "catalog/joined/MetaDataTable.h"
#include "common/TestSupport.h"
#include "tasks/store/AssetManager.h"

#include <QStringList>

namespace {

class UndoDataReplayTest : public librarytest::ContainerTest
{
protected:
    QString base(DbIndex catalog) const
    {
        return DbManager::instance()->spec(catalog).url.toQString() + QStringLiteral("/base");
    }
    QVariant raw(DbIndex catalog, const QString& sql) const { return catalogtest::rawValue(base(catalog), sql); }
    QVariant rawMeta(DbIndex catalog, const QString& sql) const
    {
        return catalogtest::rawValue(DbManager::instance()->spec(catalog).url.toQString() + QStringLiteral("/meta"), sql);
    }
    // The live entries of a folder in its rows, as "hid:userOrder", hid order.
    QStringList rowEntries(DbIndex catalog, DbID folder) const
    {
        QStringList out;
        const QString sql = QStringLiteral("select group_concat(hid || ':' || ifnull(userOrder, 0), ' ') from "
                                           "(select hid, userOrder from Container where id = %1 and "
                                           "ifnull(remove, 0) = 0 order by hid)")
                                .arg(folder.row());
        const QString text = raw(catalog, sql).toString();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char(' '));
    }
    // The same from the folder asset's member map.
    static QStringList assetEntries(const AssetPtr<ContainerAsset>& folder)
    {
        QStringList out;
        const QMap<HID, ContainerChildItem> members = folder->members();
        for (const ContainerChildItem& child : members)
            out.append(QStringLiteral("%1:%2").arg(child.hid.handle()).arg(child.userOrder));
        return out;
    }
    void expectAssetEqualsRows(const AssetPtr<ContainerAsset>& folder)
    {
        EXPECT_EQ(assetEntries(folder), rowEntries(folder->id().catalog(), folder->id()))
            << "folder " << folder->id().row();
    }
    ContainerChildItem entry(const AssetPtr<ContainerAsset>& folder, HID hid)
    {
        ContainerChildItem child;
        child.hid = hid;
        EXPECT_TRUE(folder->getChildByHid(child));
        return child;
    }
    // Removes a stack as a command does (rows marked removed, its entry
    // out of the folder's map); the HID of its entry.
    HID removeStack(const AssetPtr<ContainerAsset>& root, const AssetPtr<ContainerAsset>& stack)
    {
        const DbIndex catalog = root->id().catalog();
        ContainerChildItem own;
        for (const ContainerChildItem& child : root->members())
            if (child.childID == stack->id())
                own = child;
        EXPECT_TRUE(own.hid.isComplete());
        exec(catalog, QStringLiteral("update Container set remove = 1 where hid = ?"), {own.hid.handle()});
        exec(catalog, QStringLiteral("update ContainerInfo set remove = 1 where id = ?"), {stack->id().row()});
        QList<ContainerChildItem> gone{own};
        root->removeChildrenRefs(gone, true, false);
        return own.hid;
    }
    int removedFlag(DbIndex catalog, HID hid) const
    {
        return raw(catalog, QStringLiteral("select ifnull(remove, 0) from Container where hid = %1").arg(hid.handle()))
            .toInt();
    }
};

TEST_F(UndoDataReplayTest, EmptyRecordReplaysBothWaysAndChangesNothing)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    addVersion(root, 10, 10);
    const QStringList before = rowEntries(catalog, root->id());
    BUndoData record;
    record.m_catalog = catalog;
    EXPECT_TRUE(record.redo());
    EXPECT_FALSE(record.m_firstRedo);
    EXPECT_TRUE(record.undo());
    EXPECT_TRUE(record.redo());
    EXPECT_EQ(rowEntries(catalog, root->id()), before);
}

TEST_F(UndoDataReplayTest, ClearAndCopyKeepValueSemantics)
{
    BUndoData record;
    record.m_catalog = 3;
    record.m_firstRedo = false;
    record.m_toggledStacks.append(DbID(3, 7));
    record.m_entriesAdded.append(qMakePair(HID(3, 9), DbID(3, 2)));
    record.m_xmpMasters.append(DbID(3, 4));
    record.m_pairListA.append(qMakePair(DbID(3, 1), QStringLiteral("a")));
    const BUndoData copy(record);
    record.clear();
    EXPECT_TRUE(record.m_firstRedo);
    EXPECT_EQ(record.m_catalog, 0u);
    EXPECT_TRUE(record.m_toggledStacks.isEmpty() && record.m_entriesAdded.isEmpty() && record.m_xmpMasters.isEmpty()
                && record.m_pairListA.isEmpty());
    EXPECT_EQ(copy.m_toggledStacks, QList<DbID>{DbID(3, 7)});
    EXPECT_EQ(copy.m_entriesAdded.size(), 1);
    EXPECT_FALSE(copy.m_firstRedo);
    EXPECT_EQ(copy.m_catalog, 3u);
}

// A user-order change is set to its recorded state on every redo, the first
// one included; undo writes the row before.
TEST_F(UndoDataReplayTest, ChangedEntriesFollowTheRecordOnEveryRedo)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const HID a = addVersion(root, 10, 10);
    const HID b = addVersion(root, 10, 10);
    BUndoData record;
    record.m_catalog = catalog;
    for (const HID& hid : {a, b}) {
        const ContainerChildItem before = entry(root, hid);
        ContainerChildItem after = before;
        after.userOrder = 40 + quint32(hid.handle());
        record.m_childrenChanged.append(qMakePair(before, after));
    }
    const auto orderOf = [&](HID hid) {
        return raw(catalog, QStringLiteral("select userOrder from Container where hid = %1").arg(hid.handle())).toInt();
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(record.redo()) << round;
        EXPECT_EQ(orderOf(a), 40 + a.handle());
        EXPECT_EQ(orderOf(b), 40 + b.handle());
        expectAssetEqualsRows(root);
        ASSERT_TRUE(record.undo());
        EXPECT_EQ(orderOf(a), 0);
        expectAssetEqualsRows(root);
    }
}

// Entries moved into a stack and others from a second folder into a third:
// the first redo leaves them where the command put them; undo and redo move
// each run between its own two folders, rows and member maps alike.
TEST_F(UndoDataReplayTest, ReparentedEntriesMoveBetweenTheirOwnFolders)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> one = folder(catalog, m_dir.path() + QStringLiteral("/one"));
    const AssetPtr<ContainerAsset> two = folder(catalog, m_dir.path() + QStringLiteral("/two"));
    const AssetPtr<ContainerAsset> three = folder(catalog, m_dir.path() + QStringLiteral("/three"));
    QList<HID> stacked;
    const AssetPtr<ContainerAsset> stack = addStack(one, 1, &stacked);
    // Entries made in the folder they went to, as a command leaves them;
    // handles interleave the two moves.
    const HID s1 = addVersion(stack, 10, 10);
    const HID t1 = addVersion(three, 10, 10);
    const HID s2 = addVersion(stack, 10, 10);
    const HID t2 = addVersion(three, 10, 10);
    BUndoData record;
    record.m_catalog = catalog;
    record.m_entriesReparented.insert(s1, qMakePair(one->id(), stack->id()));
    record.m_entriesReparented.insert(s2, qMakePair(one->id(), stack->id()));
    record.m_entriesReparented.insert(t1, qMakePair(two->id(), three->id()));
    record.m_entriesReparented.insert(t2, qMakePair(two->id(), three->id()));
    const auto parentOf = [&](HID hid) {
        return raw(catalog, QStringLiteral("select id from Container where hid = %1").arg(hid.handle())).toLongLong();
    };

    ASSERT_TRUE(record.redo());
    EXPECT_EQ(parentOf(s1), qint64(stack->id().row()));
    EXPECT_EQ(parentOf(t2), qint64(three->id().row()));

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(record.undo());
        for (const HID& hid : {s1, s2})
            EXPECT_EQ(parentOf(hid), qint64(one->id().row()));
        for (const HID& hid : {t1, t2})
            EXPECT_EQ(parentOf(hid), qint64(two->id().row()));
        for (const auto& f : {one, two, three, stack})
            expectAssetEqualsRows(f);
        ASSERT_TRUE(record.redo());
        for (const HID& hid : {s1, s2})
            EXPECT_EQ(parentOf(hid), qint64(stack->id().row()));
        for (const HID& hid : {t1, t2})
            EXPECT_EQ(parentOf(hid), qint64(three->id().row()));
        for (const auto& f : {one, two, three, stack})
            expectAssetEqualsRows(f);
    }
}

// Added entries and removed stacks: the first redo writes nothing; undo
// takes them back, a later redo applies them again.
TEST_F(UndoDataReplayTest, AddedEntriesAndRemovedStacksReplayAfterTheFirstRedo)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const HID added = addVersion(root, 10, 10);
    const AssetPtr<ContainerAsset> stack = addStack(root, 2, nullptr);
    // The command removed the stack itself.
    const HID stackEntry = removeStack(root, stack);

    BUndoData record;
    record.m_catalog = catalog;
    record.m_entriesAdded.append(qMakePair(added, root->id()));
    record.m_containersRemoved.insert(stack->id(), qMakePair(root->id(), stackEntry));
    const QStringList afterCommand = rowEntries(catalog, root->id());
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(rowEntries(catalog, root->id()), afterCommand);

    ASSERT_TRUE(record.undo());
    EXPECT_EQ(removedFlag(catalog, added), 1);
    EXPECT_EQ(removedFlag(catalog, stackEntry), 0);
    EXPECT_EQ(raw(catalog, QStringLiteral("select ifnull(remove, 0) from ContainerInfo where id = %1")
                               .arg(stack->id().row()))
                  .toInt(),
              0);
    expectAssetEqualsRows(root);

    ASSERT_TRUE(record.redo());
    EXPECT_EQ(removedFlag(catalog, added), 0);
    EXPECT_EQ(removedFlag(catalog, stackEntry), 1);
    EXPECT_EQ(rowEntries(catalog, root->id()), afterCommand);
    expectAssetEqualsRows(root);
}

TEST_F(UndoDataReplayTest, StackListedTwiceEndsWhereItStarted)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const AssetPtr<ContainerAsset> stack = addStack(root, 2, nullptr);
    const auto openRow = [&]() {
        return raw(catalog, QStringLiteral("select ifnull(open, 0) from ContainerInfo where id = %1").arg(stack->id().row()))
            .toInt();
    };
    struct Case {
        int listed;
        int openAfter;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}}) {
        BUndoData record;
        record.m_catalog = catalog;
        record.m_firstRedo = false;
        for (int i = 0; i < c.listed; ++i)
            record.m_toggledStacks.append(stack->id());
        ASSERT_EQ(openRow(), 0);
        testsupport::LogCapture log;
        ASSERT_TRUE(record.redo());
        EXPECT_EQ(openRow(), c.openAfter) << c.listed;
        EXPECT_EQ(int(stack->item().open), c.openAfter);
        EXPECT_GE(log.count(QStringLiteral("redoing toggled stacks")), 1);
        ASSERT_TRUE(record.undo());
        EXPECT_EQ(openRow(), 0);
    }
}

// A folder missing in the preparing pass: nothing written, not even the
// steps before it; the same record can still be undone.
TEST_F(UndoDataReplayTest, MissingFolderInThePreparingPassWritesNothing)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const HID added = addVersion(root, 10, 10);
    const HID moved = addVersion(root, 10, 10);
    BUndoData record;
    record.m_catalog = catalog;
    record.m_entriesAdded.append(qMakePair(added, root->id()));
    record.m_entriesReparented.insert(moved, qMakePair(DbID(catalog, 987654), root->id()));
    testsupport::LogCapture log;
    EXPECT_FALSE(record.undo());
    EXPECT_EQ(log.count(QStringLiteral("Undo Copy/Move can't get restore parent container")), 1);
    EXPECT_EQ(removedFlag(catalog, added), 0);
    expectAssetEqualsRows(root);
    record.m_entriesReparented.clear();
    EXPECT_TRUE(record.undo());
    EXPECT_EQ(removedFlag(catalog, added), 1);
}

// A ContainerInfo row that cannot be restored rolls back the Container row
// restored before it in the same pass.
TEST_F(UndoDataReplayTest, FailedWriteRollsBackThePass)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const HID added = addVersion(root, 10, 10);
    const AssetPtr<ContainerAsset> stack = addStack(root, 1, nullptr);
    const HID stackEntry = removeStack(root, stack);
    catalogtest::rawExec(base(catalog), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ContainerInfo "
                                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    BUndoData record;
    record.m_catalog = catalog;
    record.m_entriesAdded.append(qMakePair(added, root->id()));
    record.m_containersRemoved.insert(stack->id(), qMakePair(root->id(), stackEntry));
    testsupport::LogCapture log;
    EXPECT_FALSE(record.undo());
    EXPECT_EQ(log.count(QStringLiteral("Undo Copy/Move remove container info")), 1);
    EXPECT_EQ(removedFlag(catalog, stackEntry), 1);
    EXPECT_EQ(removedFlag(catalog, added), 0);
    // The entry taken out of the member map before the failure is back.
    expectAssetEqualsRows(root);
}

// Associations filed by a command: the first redo leaves them, undo marks
// the rows removed and lowers the node's count, redo brings both back. A
// moved association follows the record on every redo.
TEST_F(UndoDataReplayTest, AssociationsFollowTheRecord)
{
    const DbIndex catalog = newCatalog();
    MetaDataTable& table = CatalogTables::instance().metaDataTable();
    MetaTableItem dogPath;
    dogPath.path = BString("Root of All Meta;Keywords;Dog");
    dogPath.type = BString("STRING");
    ASSERT_TRUE(table.addPath(dogPath, catalog, nullptr));
    MetaTableItem catPath = dogPath;
    catPath.path = BString("Root of All Meta;Keywords;Cat");
    ASSERT_TRUE(table.addPath(catPath, catalog, nullptr));
    AssetPtr<MetaDataAsset> dog(AssetManager::instance()->getAsset(dogPath.path, "metadata", DbID(catalog, 0)));
    ASSERT_TRUE(dog);
    ASSERT_EQ(wait(dog), 0);
    BUndoData record;
    record.m_catalog = catalog;
    QList<BrowseTableItem> items;
    for (quint64 version : {301, 302}) {
        BrowseTableItem item;
        item.childID = DbID(catalog, version);
        item.value = BString("Dog");
        items.append(item);
    }
    ASSERT_TRUE(dog->addVersions(items, false, &record));
    ASSERT_EQ(record.m_associationsAdded.size(), 1);
    const auto live = [&](HID hid) {
        return rawMeta(catalog, QStringLiteral("select count(*) from Browse where hid = %1 and remove = 0")
                                .arg(hid.handle()))
            .toInt();
    };
    const auto nodeOf = [&](HID hid) {
        return rawMeta(catalog, QStringLiteral("select id from Browse where hid = %1").arg(hid.handle())).toLongLong();
    };
    ASSERT_EQ(live(items[0].hid), 1) << "the Browse rows can be read back";

    ASSERT_TRUE(record.redo());
    EXPECT_EQ(live(items[0].hid) + live(items[1].hid), 2);
    ASSERT_TRUE(record.undo());
    EXPECT_EQ(live(items[0].hid) + live(items[1].hid), 0);
    EXPECT_EQ(dog->versionCount(), 0);
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(live(items[0].hid) + live(items[1].hid), 2);
    EXPECT_EQ(dog->versionCount(), 2);

    BUndoData moved;
    moved.m_catalog = catalog;
    moved.m_associationsMoved.insert(
        items[1].hid, qMakePair(qMakePair(dogPath.id, QStringLiteral("Dog")), qMakePair(catPath.id, QStringLiteral("Cat"))));
    ASSERT_TRUE(moved.redo());
    EXPECT_EQ(nodeOf(items[1].hid), qint64(catPath.id.row()));
    ASSERT_TRUE(moved.undo());
    EXPECT_EQ(nodeOf(items[1].hid), qint64(dogPath.id.row()));

    // An undo failing after the associations were taken out rolls them back
    // and gives the node its count back.
    record.m_associationsMoved.insert(HID(catalog, 999999), qMakePair(qMakePair(dogPath.id, QStringLiteral("Dog")),
                                                                      qMakePair(catPath.id, QStringLiteral("Cat"))));
    EXPECT_FALSE(record.undo());
    EXPECT_EQ(live(items[0].hid) + live(items[1].hid), 2);
    EXPECT_EQ(dog->versionCount(), 2);
}

// Nodes made by a command: undo marks their rows removed and takes them
// out of their parents' child lists; redo brings both back.
TEST_F(UndoDataReplayTest, AddedPathsLeaveAndReturn)
{
    const DbIndex catalog = newCatalog();
    MetaDataTable& table = CatalogTables::instance().metaDataTable();
    MetaTableItem keywords;
    keywords.path = BString("Root of All Meta;Keywords");
    keywords.type = BString("STRING");
    ASSERT_TRUE(table.addPath(keywords, catalog, nullptr));
    AssetPtr<MetaDataAsset> parent(AssetManager::instance()->getAsset(keywords.path, "metadata", DbID(catalog, 0)));
    ASSERT_TRUE(parent);
    ASSERT_EQ(wait(parent), 0);
    BUndoData record;
    record.m_catalog = catalog;
    MetaTableItem fox;
    fox.path = BString("Root of All Meta;Keywords;Fox");
    fox.type = BString("STRING");
    ASSERT_TRUE(table.addPath(fox, catalog, &record));
    ASSERT_EQ(record.m_pathsAdded, QList<DbID>{fox.id});
    const auto removed = [&]() {
        return rawMeta(catalog, QStringLiteral("select remove from MetaData where id = %1").arg(fox.id.row())).toInt();
    };
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(removed(), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(record.undo()) << round;
        EXPECT_EQ(removed(), 1);
        EXPECT_FALSE(parent->children().contains(fox.id));
        ASSERT_TRUE(record.redo()) << round;
        EXPECT_EQ(removed(), 0);
        EXPECT_TRUE(parent->children().contains(fox.id));
        EXPECT_EQ(parent->children().value(fox.id).name.toQString(), QStringLiteral("Fox"));
    }

    // A redo failing after the node came back: the row stays removed and
    // the parent does not list it.
    ASSERT_TRUE(record.undo());
    record.m_associationsMoved.insert(HID(catalog, 999999), qMakePair(qMakePair(fox.id, QStringLiteral("Fox")),
                                                                      qMakePair(keywords.id, QStringLiteral("K"))));
    EXPECT_FALSE(record.redo());
    EXPECT_EQ(removed(), 1);
    EXPECT_FALSE(parent->children().contains(fox.id));
}

} // namespace
