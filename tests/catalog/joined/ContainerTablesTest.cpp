// Containers and their entries.
#include "CatalogFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "tasks/store/AssetCatalog.h"

#include <QThread>

using namespace catalogtest;

namespace {

class ContainerTablesTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        PathTableItem path;
        ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(path, m_index, "__CATALOG_ROOT__/assets"));
        assets = path.id;
        folder.pathID = assets;
        ASSERT_TRUE(info.addItem(folder, IDTable::ContainerType, m_index));
    }

    ContainerChildItem version(quint64 child, const char* name = "v")
    {
        ContainerChildItem entry;
        entry.childID = DbID(m_index, child);
        entry.type = IDTable::VersionType;
        entry.master = DbID(m_index, 5);
        entry.name = name;
        return entry;
    }
    qint64 rows() { return rawValue(base(), "SELECT count(*) FROM Container").toLongLong(); }

    ContainerTable& entries = CatalogTables::instance().containerTable();
    ContainerInfoTable& info = CatalogTables::instance().containerInfoTable();
    DbID assets;
    ContainerItem folder;
};

TEST(ContainerItemRecord, KeysInHandleOrderAndCopiesWithoutEntries)
{
    ContainerItem item;
    ContainerChildItem a, b;
    a.hid = HID(1, 7);
    b.hid = HID(1, 3);
    item.addChild(a);
    item.addChild(b);
    EXPECT_EQ(item.children(), (QList<HID>{HID(1, 3), HID(1, 7)}));
    item.description = "kept";
    ContainerItem copy(item);
    EXPECT_TRUE(copy.childItemMap().isEmpty());
    EXPECT_EQ(copy.description.toQString(), QStringLiteral("kept"));
    item.removeChild(a);
    EXPECT_EQ(item.children(), QList<HID>{HID(1, 3)});
    item.clearChildren();
    EXPECT_TRUE(item.children().isEmpty());
}

TEST_F(ContainerTablesTest, InfoRowsReadWriteAndJoinTheirOwnEntry)
{
    EXPECT_EQ(CatalogTables::instance().idTable().getIDType(folder.id), IDTable::ContainerType);
    ContainerItem stack;
    stack.open = true;
    stack.parentID = folder.id;
    ASSERT_TRUE(info.addItem(stack, IDTable::VersionType, m_index)); // the type passed has no effect
    EXPECT_EQ(CatalogTables::instance().idTable().getIDType(stack.id), IDTable::ContainerType);
    {
        LogCapture log;
        ContainerItem again(stack);
        EXPECT_FALSE(info.addItem(again, IDTable::ContainerType, m_index)); // id stored already
    }

    ContainerItem read;
    read.id = stack.id;
    ASSERT_TRUE(info.getItem(read));
    EXPECT_TRUE(read.open);
    EXPECT_EQ(read.parentID, folder.id);
    EXPECT_EQ(read.hid.handle(), 0u);

    // Its own entry in the folder: a live one is taken before a removed one.
    ContainerChildItem own;
    own.childID = stack.id;
    own.type = IDTable::ContainerType;
    own.isStack = true;
    QList<ContainerChildItem> batch{own, own};
    ASSERT_TRUE(entries.addItem(folder, batch, false));
    ASSERT_TRUE(entries.removeHID(batch[0].hid));
    ASSERT_TRUE(info.getItem(read));
    EXPECT_EQ(read.hid, batch[1].hid);
    ContainerChildItem byId;
    byId.childID = stack.id;
    ASSERT_TRUE(entries.getItemById(byId));
    EXPECT_EQ(byId.hid, batch[1].hid);
    EXPECT_TRUE(byId.isStack);

    ContainerItem byPath;
    byPath.pathID = assets;
    ASSERT_TRUE(info.getForLibPath(byPath, m_index));
    EXPECT_EQ(byPath.id, folder.id);
    ContainerItem noPath;
    noPath.pathID = DbID(m_index, 999);
    EXPECT_FALSE(info.getForLibPath(noPath, m_index));

    // Viewed stamps sort as time; removed rows vanish and updateItem revives.
    const QString first = rawValue(base(), "SELECT viewed FROM ContainerInfo WHERE id = " + QString::number(folder.id.row())).toString();
    QThread::msleep(2);
    ASSERT_TRUE(info.updateViewed(folder));
    const QString second = rawValue(base(), "SELECT viewed FROM ContainerInfo WHERE id = " + QString::number(folder.id.row())).toString();
    EXPECT_LT(first, second);
    ASSERT_TRUE(info.removeID(stack.id));
    ContainerItem gone;
    gone.id = stack.id;
    gone.description = "untouched";
    EXPECT_FALSE(info.getItem(gone));
    EXPECT_EQ(gone.description.toQString(), QStringLiteral("untouched"));
    stack.description = "back";
    ASSERT_TRUE(info.updateItem(stack));
    ASSERT_TRUE(info.getItem(gone));
    EXPECT_EQ(gone.description.toQString(), QStringLiteral("back"));
    stack.reference = DbID(m_index, 1);
    EXPECT_TRUE(info.updateRefereceID(stack));
    stack.open = false;
    EXPECT_TRUE(stack.updateOpen());
    ASSERT_TRUE(info.getItem(gone));
    EXPECT_FALSE(gone.open);
    EXPECT_EQ(gone.reference, DbID(m_index, 1));

    DbID pathId;
    ASSERT_TRUE(AssetCatalog::instance()->containerPath(folder.id, &pathId));
    EXPECT_EQ(pathId, assets);
    ContainerItem zero;
    EXPECT_FALSE(info.getItem(zero));
}

TEST_F(ContainerTablesTest, EntriesAreAddedMovedRemovedAndCounted)
{
    QList<ContainerChildItem> batch{version(2001), version(2002, "b")};
    ASSERT_TRUE(entries.addItem(folder, batch, false));
    EXPECT_TRUE(batch[0].hid.isComplete());
    EXPECT_EQ(folder.children().size(), 2);
    QList<ContainerChildItem> none;
    EXPECT_TRUE(entries.addItem(folder, none, false));

    ContainerItem other;
    ASSERT_TRUE(info.addItem(other, IDTable::ContainerType, m_index));
    QList<ContainerChildItem> more{version(2001), batch[1]}; // a new place, and a move
    ASSERT_TRUE(entries.addItem(other, more, false));
    EXPECT_EQ(more[1].hid, batch[1].hid);
    EXPECT_EQ(rows(), 3);

    ContainerItem reread;
    reread.id = folder.id;
    ASSERT_TRUE(entries.getItem(reread));
    EXPECT_EQ(reread.children(), QList<HID>{batch[0].hid});
    EXPECT_EQ(entries.countVersionRefs(DbID(m_index, 2001)), 2);
    ASSERT_TRUE(entries.removeHID(more[0].hid));
    EXPECT_EQ(entries.countVersionRefs(DbID(m_index, 2001)), 1);
    EXPECT_EQ(entries.getCCIsByID(DbID(m_index, 2001)).size(), 1);
    ContainerChildItem hidden;
    hidden.hid = more[0].hid;
    ASSERT_TRUE(entries.getItemByHid(hidden));
    EXPECT_FALSE(hidden.childID.isComplete());
    ASSERT_TRUE(entries.unRemoveHID(more[0].hid));
    ASSERT_TRUE(entries.getItemByHid(hidden));
    EXPECT_EQ(hidden.childID, DbID(m_index, 2001));
    EXPECT_EQ(hidden.name.toQString(), QStringLiteral("v"));

    // Lists look every id up in the first id's catalog.
    EXPECT_EQ(entries.getCCIsByID(QList<DbID>{DbID(m_index, 2001), DbID(m_index + 1000, 2002)}).size(), 3);
    EXPECT_TRUE(entries.getCCIsByID(QList<DbID>()).isEmpty());
    EXPECT_FALSE(entries.removeHID(HID(m_index, 0)));
    ContainerChildItem single = version(2003);
    ASSERT_TRUE(entries.addChildItem(folder, single, false));
    EXPECT_TRUE(folder.childItemMap().contains(single.hid));
    single.name = "renamed";
    single.id = folder.id;
    ASSERT_TRUE(entries.updateChildItem(single));
    EXPECT_EQ(entries.getCCIsByID(DbID(m_index, 2003)).value(0).name.toQString(), QStringLiteral("renamed"));

    // Handles of deleted rows are not given out again.
    const quint64 highest = single.hid.handle();
    rawExec(base(), "DELETE FROM Container WHERE hid = " + QString::number(highest));
    ContainerChildItem next = version(2004);
    ASSERT_TRUE(entries.addChildItem(folder, next, false));
    EXPECT_GT(next.hid.handle(), highest);
}

TEST_F(ContainerTablesTest, FailedBatchesLeaveNothingAndClearTheirHandles)
{
    QList<ContainerChildItem> stored{version(3001)};
    ASSERT_TRUE(entries.addItem(folder, stored, false));
    const qint64 before = rows();
    const int mapBefore = folder.childItemMap().size();
    rawExec(base(), "CREATE TRIGGER fail BEFORE INSERT ON Container WHEN NEW.childID = 3003 "
                    "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    QList<ContainerChildItem> batch{version(3010), version(3002), version(3003), version(3004), version(3005)};
    EXPECT_FALSE(entries.addItem(folder, batch, false));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(folder.childItemMap().size(), mapBefore);
    for (const ContainerChildItem& entry : batch)
        EXPECT_FALSE(entry.hid.isComplete());
    // A retry after the cause is gone stores all five under new handles and
    // touches no other row.
    rawExec(base(), "DROP TRIGGER fail");
    ASSERT_TRUE(entries.addItem(folder, batch, false));
    EXPECT_EQ(rows(), before + 5);
    EXPECT_EQ(entries.getCCIsByID(DbID(m_index, 3001)).size(), 1);

    // A rewrite failing in the middle keeps none of the batch's rewrites.
    ContainerItem whole;
    whole.id = folder.id;
    whole.hid = HID(m_index, 0);
    ASSERT_TRUE(entries.getItem(whole));
    for (HID key : whole.children())
        whole.childItemMap()[key].name = "new";
    rawExec(base(), "CREATE TRIGGER fail2 BEFORE UPDATE ON Container WHEN NEW.childID = 3002 "
                    "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_FALSE(entries.updateItem(whole));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM Container WHERE name = 'new'").toLongLong(), 0);
}

// The one-entry reads, the list read and the container read give the same
// fields, a NULL name included; a read that cannot run fails.
TEST_F(ContainerTablesTest, EveryReadOfAnEntryAgreesAndAFailedReadSaysSo)
{
    ContainerChildItem stack = version(4001, "");
    stack.type = IDTable::ContainerType;
    stack.isStack = true;
    stack.userOrder = 7;
    QList<ContainerChildItem> batch{stack, version(4002, "name")};
    ASSERT_TRUE(entries.addItem(folder, batch, false));
    rawExec(base(), "UPDATE Container SET name = NULL, master = NULL WHERE childID = 4001");
    ContainerItem whole;
    whole.id = folder.id;
    ASSERT_TRUE(entries.getItem(whole));
    const auto fields = [](const ContainerChildItem& e) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
            .arg(e.hid.handle())
            .arg(e.childID.row())
            .arg(e.userOrder)
            .arg(e.name.isEmpty() ? QStringLiteral("-") : e.name.toQString())
            .arg(e.type)
            .arg(e.master.row())
            .arg(e.id.row())
            .arg(e.isStack);
    };
    QHash<HID, ContainerChildItem> byHids;
    ASSERT_TRUE(entries.getItemsByHid({batch[0].hid, batch[1].hid, HID(m_index, 999999)}, byHids));
    EXPECT_EQ(byHids.size(), 2);
    for (const ContainerChildItem& stored : batch) {
        const QString expected = fields(whole.childItemMap().value(stored.hid));
        EXPECT_EQ(fields(byHids.value(stored.hid)), expected);
        ContainerChildItem byHid;
        byHid.hid = stored.hid;
        ASSERT_TRUE(entries.getItemByHid(byHid));
        EXPECT_EQ(fields(byHid), expected);
        ContainerChildItem byChild;
        byChild.childID = stored.childID;
        ASSERT_TRUE(entries.getItemById(byChild));
        EXPECT_EQ(fields(byChild), expected);
        const QList<ContainerChildItem> listed = entries.getCCIsByID(stored.childID);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(fields(listed.first()), expected);
    }
    EXPECT_EQ(fields(whole.childItemMap().value(batch[0].hid)),
              QStringLiteral("%1 4001 7 - %2 0 %3 1").arg(batch[0].hid.handle()).arg(IDTable::ContainerType).arg(folder.id.row()));

    // A flag update that fails leaves the row and says so.
    rawExec(base(), "CREATE TRIGGER fail BEFORE UPDATE ON Container BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_FALSE(entries.removeHID(batch[1].hid));
    EXPECT_EQ(entries.countVersionRefs(DbID(m_index, 4002)), 1);
    rawExec(base(), "DROP TRIGGER fail");

    rawExec(base(), "ALTER TABLE Container RENAME TO ContainerAway");
    ContainerChildItem byHid;
    byHid.hid = batch[1].hid;
    EXPECT_FALSE(entries.getItemByHid(byHid));
    ContainerChildItem byChild;
    byChild.childID = batch[1].childID;
    EXPECT_FALSE(entries.getItemById(byChild));
    byHids.clear();
    EXPECT_FALSE(entries.getItemsByHid({batch[1].hid}, byHids));
    EXPECT_TRUE(entries.getCCIsByID(batch[1].childID).isEmpty());
    EXPECT_EQ(entries.countVersionRefs(batch[1].childID), 0);
    rawExec(base(), "ALTER TABLE ContainerAway RENAME TO Container");
    EXPECT_EQ(entries.countVersionRefs(batch[1].childID), 1);
}

} // namespace
