// Row references, identifiers, and the Info, ID and Root tables.
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/tables/RootTable.h"
#include "core/base/BUuid.h"
#include "core/base/DbID.h"
#include "tasks/store/AssetManager.h"

#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <functional>
#include <thread>

using namespace catalogtest;

namespace {

template <typename T>
QString debugText(const T& value)
{
    QString text;
    QDebug(&text) << value;
    return text.trimmed();
}

TEST(RowReferences, OrderHashAndDebugText)
{
    EXPECT_TRUE(DbID(1, 5) < DbID(2, 1));
    EXPECT_TRUE(DbID(2, 1) < DbID(2, 7));
    EXPECT_FALSE(DbID(2, 7) < DbID(2, 1));
    EXPECT_EQ(qHash(DbID(1, 5)), qHash(DbID(2, 5)));
    EXPECT_NE(DbID(1, 5), DbID(2, 5));
    EXPECT_TRUE(HID(1, ~0ull) < HID(2, 0));
    EXPECT_EQ(debugText(HID(4, 1000)), QStringLiteral("HID( 4 : 1000 )"));
    EXPECT_EQ(debugText(DbID(3, 42)), QStringLiteral("DbID( 3 : 42 )"));
}

TEST(BUuidTest, NewIdentifiersDifferAndHoldTheirBytesInOrder)
{
    QSet<QUuid> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(BUuid::createUuid());
    EXPECT_EQ(seen.size(), 100);
    const QString text = BUuid::createUuid().toString();
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                    .match(text)
                    .hasMatch())
        << text.toStdString();

    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(0x10 + i);
    const QUuid uuid = BUuid::fromBytes(bytes);
    EXPECT_EQ(uuid.data1, 0x13121110u);
    EXPECT_EQ(uuid.data2, 0x1514);
    EXPECT_EQ(uuid.data3, 0x1716);
    EXPECT_EQ(std::memcmp(&uuid, bytes, 16), 0);
}

class TablesTest : public CatalogTest
{
protected:
    CatalogTables& tables = CatalogTables::instance();
};

TEST_F(TablesTest, AssetManagerListsTheTablesInTheirFixedOrder)
{
    QStringList names;
    for (AssetDB* table : AssetManager::instance()->tables())
        names << table->tableName().toQString();
    EXPECT_EQ(names, QStringList({"ID", "Settings", "MasterFile", "Master", "Thumb", "Exif", "Version", "Paths", "Root", "Container", "ContainerInfo", "MetaData", "Browse", "Info", "ImportJob", "ImportMaster", "ImportPreview", "XmpExport", "BXmpExport", "NEWSETTINGS",
                                    "HISTORY", "REVISION"}));
}

TEST_F(TablesTest, RemoveAndUnremoveMarkTheRow)
{
    IDTable& ids = tables.idTable();
    const DbID id = ids.addID(IDTable::VersionType, m_index, 0);
    ASSERT_TRUE(id.isComplete());
    EXPECT_TRUE(ids.removeID(id));
    EXPECT_EQ(ids.getIDType(id), IDTable::InvalidType);
    EXPECT_TRUE(ids.removeID(id)); // already removed
    EXPECT_TRUE(ids.unRemoveID(id));
    EXPECT_EQ(ids.getIDType(id), IDTable::VersionType);
    // Incomplete references and missing rows change nothing and succeed.
    EXPECT_TRUE(ids.removeID(DbID(m_index, 0)));
    EXPECT_TRUE(ids.removeID(DbID(0, id.row())));
    EXPECT_TRUE(ids.removeID(DbID(m_index, 999999)));
    EXPECT_EQ(ids.getIDType(id), IDTable::VersionType);
    // A table without the column fails, reported in the common form.
    LogCapture log;
    EXPECT_FALSE(tables.infoTable().removeID(DbID(m_index, 1)));
    ASSERT_GE(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().at(0).startsWith("UPDATE Info SET remove"));
}

// Types are kept between reads: each write to an id's row is seen at the
// next read, whichever thread made it and also when it was rolled back.
TEST_F(TablesTest, KeptIdTypesFollowEveryWrite)
{
    IDTable& ids = tables.idTable();
    const DbID id = ids.addID(IDTable::VersionType, m_index, 0);
    ASSERT_TRUE(id.isComplete());
    const DbID taken(m_index, id.row() + 1);
    const QString row = QString::number(id.row()), next = QString::number(taken.row());
    EXPECT_EQ(ids.getIDType(taken), IDTable::InvalidType);
    const struct {
        const char* name;
        std::function<void()> write;
        IDTable::IDType type;
        IDTable::IDType takenType;
    } cases[] = {
        {"its type rewritten", [&] { exec("UPDATE ID SET type = 3 WHERE id = " + row); }, IDTable::SettingsType,
         IDTable::InvalidType},
        {"an id added and rolled back",
         [&] {
             BSqlQuery query(m_index, true);
             TransactionLevel level(query, true);
             EXPECT_EQ(ids.addID(IDTable::MasterType, m_index, taken.row()), taken);
             EXPECT_EQ(ids.getIDType(taken), IDTable::MasterType) << "seen before the rollback";
             EXPECT_TRUE(level.rollback());
         },
         IDTable::SettingsType, IDTable::InvalidType},
        {"the same id added with another type on another thread",
         [&] {
             std::thread writer([&] { EXPECT_EQ(ids.addID(IDTable::PathType, m_index, taken.row()), taken); });
             writer.join();
         },
         IDTable::SettingsType, IDTable::PathType},
        {"its row deleted", [&] { exec("DELETE FROM ID WHERE id = " + row); }, IDTable::InvalidType, IDTable::PathType},
        {"every row deleted", [&] { exec(QStringLiteral("DELETE FROM ID")); }, IDTable::InvalidType,
         IDTable::InvalidType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        EXPECT_EQ(ids.getIDType(id), c.type);
        EXPECT_EQ(ids.getIDType(id), c.type) << "asked again";
        EXPECT_EQ(ids.getIDType(taken), c.takenType);
    }
}

TEST_F(TablesTest, InfoPropertiesKeepOneRowPerKey)
{
    InfoTable& info = tables.infoTable();
    EXPECT_FALSE(info.property(m_index, "missing").isValid());
    info.setProperty(m_index, "empty", QString(""));
    const QVariant empty = info.property(m_index, "empty");
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.toString(), QString());

    rawExec(base(), "INSERT INTO Info VALUES ('dup', 'a'); INSERT INTO Info VALUES ('dup', 'b');");
    info.setProperty(m_index, "dup", 20);
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM Info WHERE key = 'dup'").toLongLong(), 1);
    EXPECT_EQ(info.property(m_index, "dup"), QVariant(QStringLiteral("20")));

    for (const char* key : {"remap||/old", "remap|{x}|/old", "remap-note||/old", "remapx"})
        info.setProperty(m_index, key, "v");
    QStringList keys;
    for (const auto& row : info.properties(m_index, "remap|%"))
        keys << row.first;
    keys.sort();
    EXPECT_EQ(keys, QStringList({"remap|{x}|/old", "remap||/old"}));

    SimpleDbConnection root;
    root.open(m_dir.path() + "/rootdb");
    {
        BSqlQuery query(root, true);
        ASSERT_TRUE(info.initialize(query));
    }
    info.setProperty(root, "StationID", "s1");
    EXPECT_EQ(info.property(root, "StationID").toString(), QStringLiteral("s1"));
    info.removeProperty(root, "nothing");
    info.removeProperty(root, "StationID");
    EXPECT_FALSE(info.property(root, "StationID").isValid());
    EXPECT_TRUE(info.properties(root, "%").isEmpty());
}

TEST_F(TablesTest, InfoSetPropertyKeepsTheOldValueWhenTheInsertFails)
{
    InfoTable& info = tables.infoTable();
    info.setProperty(m_index, "dbname", "old");
    rawExec(base(), "CREATE TRIGGER fail BEFORE INSERT ON Info BEGIN SELECT RAISE(ABORT, 'injected'); END");
    info.setProperty(m_index, "dbname", "new");
    EXPECT_EQ(info.property(m_index, "dbname").toString(), QStringLiteral("old"));
    EXPECT_TRUE(noNewDiskError());
}

TEST_F(TablesTest, IdsStartAt1024AndExplicitIdsAreTakenOnce)
{
    IDTable& ids = tables.idTable();
    EXPECT_EQ(ids.addID(IDTable::ContainerType, m_index, 1), DbID(m_index, 1));
    EXPECT_EQ(ids.addID(IDTable::MasterType, m_index, 0), DbID(m_index, 1024));
    {
        LogCapture log;
        EXPECT_EQ(ids.addID(IDTable::ContainerType, m_index, 1), DbID());
        ASSERT_GE(log.lines().size(), 2);
        EXPECT_TRUE(log.lines().at(0).startsWith('"')); // quoted form
    }
    EXPECT_TRUE(ids.initialize(m_index));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM ID WHERE id = 1023").toLongLong(), 1);
    EXPECT_EQ(ids.getIDType(DbID(m_index, 1023)), IDTable::ContainerType);
    EXPECT_EQ(ids.getIDType(DbID(m_index, 1024)), IDTable::MasterType);
    EXPECT_EQ(ids.getIDType(DbID(0, 5)), IDTable::InvalidType);
    EXPECT_EQ(ids.getIDType(DbID(m_index, 0)), IDTable::InvalidType);
}

TEST_F(TablesTest, RootTableIsCreatedEmptyAndOnlyOnce)
{
    EXPECT_TRUE(tables.rootTable().initialize(m_index));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM Root").toLongLong(), 0);
    EXPECT_EQ(rawValue(base(), "SELECT group_concat(name) FROM pragma_table_info('Root')").toString(),
              QStringLiteral("id,remove"));
}

} // namespace
