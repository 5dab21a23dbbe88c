// Masters and their files on real files with set times.
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/PathTable.h"
#include "tasks/store/AssetCatalog.h"

#include <QDir>
#include <QFile>

#include <thread>
#include <utime.h>
#include <vector>

using namespace catalogtest;

namespace {

// Creates `path` with its modification time set to `seconds` after the epoch.
void touch(const QString& path, qint64 seconds)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    utimbuf times{time_t(seconds), time_t(seconds)};
    ASSERT_EQ(utime(path.toLocal8Bit().constData(), &times), 0);
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

class MasterTableTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        m_photos = m_dir.path() + "/photos";
        QDir().mkpath(m_photos);
        PathTableItem item;
        ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(item, m_index, m_photos));
        m_folder = item.id;
    }

    qint64 rows(const char* table) { return rawValue(base(), QString("SELECT count(*) FROM ") + table).toLongLong(); }
    MasterTableItem getOrAdd(const char* name, const char* uuid = "")
    {
        return masters.getItemOrAdd(name, m_photos, uuid, m_folder, HID(m_index, 77));
    }

    QString m_photos;
    DbID m_folder;
    MasterTable& masters = CatalogTables::instance().masterTable();
    MasterFileTable& files = CatalogTables::instance().masterFileTable();
};

TEST(MasterFileDates, SidecarNamesAreTriedInOrder)
{
    QTemporaryDir dir;
    const QString photos = dir.path() + "/photos";
    touch(photos + "/IMG_1.CR2", 1000);
    EXPECT_TRUE(MasterFileTable::readXmpDate(photos + "/IMG_1.CR2").isNull());
    touch(photos + "/IMG_1.xmp", 2000);
    EXPECT_EQ(MasterFileTable::readXmpDate(photos + "/IMG_1.CR2"), at(2000));
    touch(photos + "/IMG_1.CR2.xmp", 3000);
    EXPECT_EQ(MasterFileTable::readXmpDate(photos + "/IMG_1.CR2"), at(3000));
    // Both spellings of the own sidecar exist side by side: the later wins.
    touch(photos + "/IMG_1.CR2.XMP", 4000);
    EXPECT_EQ(MasterFileTable::readXmpDate(photos + "/IMG_1.CR2"), at(4000));
    EXPECT_EQ(MasterFileTable::readFileDate(photos + "/IMG_1.CR2"), at(1000));
    EXPECT_TRUE(MasterFileTable::readFileDate(photos + "/none").isNull());

    // A dotted folder is no extension: "/a.b/file" never looks at "/a.xmp".
    touch(dir.path() + "/a.b/file", 1000);
    touch(dir.path() + "/a.xmp", 5000);
    EXPECT_TRUE(MasterFileTable::readXmpDate(dir.path() + "/a.b/file").isNull());
    touch(dir.path() + "/a.b/file.XMP", 6000);
    EXPECT_EQ(MasterFileTable::readXmpDate(dir.path() + "/a.b/file"), at(6000));
}

TEST(MasterFileItem, KeepsTheLastComponentAndFormatsDates)
{
    const MasterFileTableItem item("sub/IMG_1.CR2", DbID(1, 5), "/photos");
    EXPECT_EQ(item.filename.toQString(), QStringLiteral("IMG_1.CR2"));
    EXPECT_EQ(item.path.id, DbID(1, 5));
    MasterFileTableItem dated;
    dated.setFileDate(QDateTime(QDate(2024, 2, 29), QTime(13, 4, 5, 67), Qt::UTC));
    EXPECT_EQ(dated.fileDate.toQString(), QStringLiteral("2024-02-29 13:04:05.067"));
    dated.setXmpDate(QDateTime());
    EXPECT_TRUE(dated.xmpDate.isEmpty());
}

TEST_F(MasterTableTest, NewFileGetsOneMasterPairAndASecondCallFindsIt)
{
    touch(m_photos + "/IMG_1.CR2", 1700000000);
    const MasterTableItem added = getOrAdd("IMG_1.CR2");
    ASSERT_TRUE(added.id.isComplete());
    EXPECT_TRUE(added.isNew);
    EXPECT_EQ(added.masterVersionHID, HID(m_index, 77));
    EXPECT_EQ(added.exifID.row(), 0u);
    EXPECT_EQ(added.fileWidth, 0u);
    EXPECT_TRUE(added.camera.isEmpty());
    EXPECT_EQ(rows("Master"), 1);
    EXPECT_EQ(rows("MasterFile"), 1);
    EXPECT_EQ(rawValue(base(), "SELECT type FROM ID WHERE id = " + QString::number(added.id.row())).toLongLong(), 1);

    const MasterFileTableItem file = files.getItem(added.id);
    EXPECT_EQ(file.fileDate.toQString(), QStringLiteral("2023-11-14 22:13:20.000"));
    EXPECT_EQ(file.fileDate.toQString(),
              MasterFileTable::readFileDate(m_photos + "/IMG_1.CR2").toString("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_TRUE(file.xmpDate.isEmpty());
    EXPECT_EQ(rawValue(base(), "SELECT typeof(xmpDate) FROM MasterFile").toString(), QStringLiteral("text"));
    EXPECT_TRUE(file.uuid.toQString().startsWith('{'));
    EXPECT_EQ(file.path.nodeName.toQString(), QStringLiteral("photos"));

    const MasterTableItem again = getOrAdd("IMG_1.CR2");
    EXPECT_EQ(again.id, added.id);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(rows("Master"), 1);
}

TEST_F(MasterTableTest, EdgeCasesOfGetItemOrAdd)
{
    EXPECT_FALSE(masters.getItemOrAdd("", m_photos, "", m_folder, HID()).id.isComplete());
    EXPECT_FALSE(masters.getItemOrAdd("x", m_photos, "", DbID(m_index, 0), HID()).id.isComplete());
    EXPECT_FALSE(masters.getItemOrAdd("x", m_photos, "", DbID(0, m_folder.row()), HID()).id.isComplete());
    EXPECT_EQ(rows("Master"), 0);

    // A file missing on disk is still added, with empty dates; a given uuid
    // is kept.
    const MasterTableItem ghost = getOrAdd("ghost.NEF", "{given}");
    ASSERT_TRUE(ghost.isNew);
    EXPECT_EQ(files.getItem(ghost.id).uuid.toQString(), QStringLiteral("{given}"));
    EXPECT_TRUE(files.getItem(ghost.id).fileDate.isEmpty());

    // Removed master and file: a new pair, the old rows stay.
    ASSERT_TRUE(masters.removeID(ghost.id));
    ASSERT_TRUE(files.removeID(ghost.id));
    const MasterTableItem fresh = getOrAdd("ghost.NEF");
    EXPECT_TRUE(fresh.isNew);
    EXPECT_NE(fresh.id, ghost.id);
    EXPECT_EQ(rows("Master"), 2);
    EXPECT_TRUE(masters.isMasterHID(DbID(m_index, 0), HID(m_index, 77)));
    EXPECT_FALSE(masters.isMasterHID(DbID(m_index, 0), HID(m_index, 0)));

    // Live file row, removed master row: the empty item, nothing added.
    ASSERT_TRUE(masters.removeID(fresh.id));
    EXPECT_FALSE(getOrAdd("ghost.NEF").id.isComplete());
    EXPECT_EQ(rows("Master"), 2);

    // Letter case makes two files.
    EXPECT_TRUE(getOrAdd("Ghost.NEF").isNew);
}

TEST_F(MasterTableTest, FileExistenceStatesAndUpdates)
{
    const MasterTableItem master = getOrAdd("a.jpg");
    MasterFileTableItem probe("a.jpg", m_folder, m_photos);
    EXPECT_EQ(files.getFileExist(probe), 1);
    EXPECT_EQ(probe.id, master.id);

    MasterFileTableItem row = files.getItem(master.id);
    ASSERT_TRUE(files.setRemoveItem(row, 1));
    MasterFileTableItem removed("a.jpg", m_folder, m_photos);
    EXPECT_EQ(files.getFileExist(removed), 2);
    EXPECT_FALSE(files.getItem(master.id).id.isComplete());
    ASSERT_TRUE(files.updateItem(row)); // makes it live again
    EXPECT_TRUE(files.getItem(master.id).id.isComplete());

    MasterFileTableItem none("b.jpg", m_folder, m_photos);
    EXPECT_EQ(files.getFileExist(none), 0);
    EXPECT_EQ(none.id, DbID());
    MasterFileTableItem unnamed;
    unnamed.path.id = m_folder;
    EXPECT_EQ(files.getFileExist(unnamed), 0);
    EXPECT_FALSE(files.addItem(unnamed, m_index));
    EXPECT_FALSE(files.updateItem(unnamed));
    MasterFileTableItem idless("c.jpg", m_folder, m_photos);
    EXPECT_TRUE(files.setRemoveItem(idless, 0));

    // A removed folder node hides the file.
    ASSERT_TRUE(CatalogTables::instance().pathTable().removeID(m_folder));
    EXPECT_FALSE(files.getItem(master.id).id.isComplete());
}

TEST_F(MasterTableTest, MasterRowsRoundTripAndRemovedOnesStayRemoved)
{
    MasterTableItem item = getOrAdd("r.tif");
    item.camera = "NefReader";
    item.fileWidth = 6000;
    item.fileHeight = 4000;
    item.exifID = DbID(m_index, 9);
    item.dirty = true;
    item.date = "kept";
    item.undecodable = true;
    ASSERT_TRUE(masters.updateItem(item));
    const MasterTableItem read = masters.getItem(item.id);
    EXPECT_TRUE(read.undecodable);
    EXPECT_EQ(read.camera.toQString(), QStringLiteral("NefReader"));
    EXPECT_EQ(read.fileWidth, 6000u);
    EXPECT_EQ(read.exifID, DbID(m_index, 9));
    EXPECT_TRUE(read.dirty);
    EXPECT_FALSE(read.reference);
    EXPECT_EQ(read.date.toQString(), QStringLiteral("kept"));
    rawExec(base(), "UPDATE Master SET reference = NULL, undecodable = NULL");
    EXPECT_FALSE(masters.getItem(item.id).reference);
    EXPECT_FALSE(masters.getItem(item.id).undecodable);

    ASSERT_TRUE(masters.removeID(item.id));
    item.camera = "Other";
    ASSERT_TRUE(masters.updateItem(item));
    EXPECT_FALSE(masters.getItem(item.id).id.isComplete());
    EXPECT_FALSE(masters.isIDValid(item.id));
    EXPECT_EQ(rawValue(base(), "SELECT camera FROM Master").toString(), QStringLiteral("Other"));
    MasterTableItem incomplete;
    EXPECT_FALSE(masters.addItem(incomplete));

    BString name;
    DbID folder;
    const MasterTableItem other = getOrAdd("s.tif");
    ASSERT_TRUE(AssetCatalog::instance()->masterFile(other.id, &name, &folder));
    EXPECT_EQ(name.toQString(), QStringLiteral("s.tif"));
    EXPECT_EQ(folder, m_folder);
    EXPECT_EQ(AssetCatalog::instance()->idType(other.id), AssetCatalog::ImageMasterId);
}

// A catalog made before masters recorded undecodable images gains the
// column when it is opened; its rows read as decodable and keep the rest.
TEST_F(MasterTableTest, ACatalogWithoutTheUndecodableColumnGainsItWhenOpened)
{
    const MasterTableItem before = getOrAdd("old.nef");
    ASSERT_TRUE(before.id.isComplete());
    rawExec(base(), "UPDATE Master SET camera = 'NefReader' WHERE id = " + QString::number(before.id.row()));
    rawExec(base(), "ALTER TABLE Master DROP COLUMN undecodable");
    ASSERT_EQ(rawValue(base(), "SELECT count(*) FROM pragma_table_info('Master') WHERE name = 'undecodable'").toInt(), 0);
    // A catalog of the schema this program opens.
    rawExec(base(), "CREATE TABLE IF NOT EXISTS Info (key TEXT, value TEXT)");
    rawExec(base(), "INSERT INTO Info VALUES ('SchemaVersion', '20')");

    ASSERT_TRUE(AssetDB::validateDb(m_index));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM pragma_table_info('Master') WHERE name = 'undecodable'").toInt(), 1);
    MasterTableItem read = masters.getItem(before.id);
    ASSERT_TRUE(read.id.isComplete());
    EXPECT_EQ(read.camera.toQString(), QStringLiteral("NefReader"));
    EXPECT_FALSE(read.undecodable);
    read.undecodable = true;
    ASSERT_TRUE(masters.updateItem(read));
    EXPECT_TRUE(masters.getItem(before.id).undecodable);
    // Opened again, nothing changes.
    ASSERT_TRUE(AssetDB::validateDb(m_index));
    EXPECT_TRUE(masters.getItem(before.id).undecodable);
}

// The same older catalog on a medium that cannot be written. Tests run as
// root, where file modes do not stop a write: the connection is made
// query-only instead, which fails every write with SQLite's read-only error
// as a write-protected file does. The catalog opens without the column, its
// masters read as decodable and keep the rest, its rows are written
// without the flag once writes work, and nothing of the file changes
// meanwhile; opened again where it can be written, it gains the column.
TEST_F(MasterTableTest, AnOlderCatalogThatCannotBeWrittenOpensWithoutTheColumn)
{
    const MasterTableItem before = getOrAdd("old.nef");
    ASSERT_TRUE(before.id.isComplete());
    const QString row = QString::number(before.id.row());
    rawExec(base(), "UPDATE Master SET camera = 'NefReader' WHERE id = " + row);
    rawExec(base(), "ALTER TABLE Master DROP COLUMN undecodable");
    rawExec(base(), "CREATE TABLE IF NOT EXISTS Info (key TEXT, value TEXT)");
    rawExec(base(), "INSERT INTO Info VALUES ('SchemaVersion', '20')");
    const auto columns = [&] {
        return rawValue(base(), "SELECT count(*) FROM pragma_table_info('Master') WHERE name = 'undecodable'").toInt();
    };
    const QString schema = rawValue(base(), "SELECT group_concat(sql, ';') FROM sqlite_master").toString();
    const auto readOnly = [&](bool on) {
        BSqlQuery query(m_index, true);
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA query_only = %1").arg(on ? 1 : 0)));
    };

    readOnly(true);
    ASSERT_TRUE(AssetDB::validateDb(m_index));
    EXPECT_FALSE(masters.recordsUndecodable(m_index));
    EXPECT_EQ(columns(), 0);
    EXPECT_EQ(rawValue(base(), "SELECT group_concat(sql, ';') FROM sqlite_master").toString(), schema);
    MasterTableItem read = masters.getItem(before.id);
    ASSERT_TRUE(read.id.isComplete());
    EXPECT_EQ(read.camera.toQString(), QStringLiteral("NefReader"));
    EXPECT_FALSE(read.undecodable);
    // A decoder's verdict cannot be stored there; the row stays as it was.
    read.undecodable = true;
    read.dirty = true;
    EXPECT_FALSE(masters.updateItem(read));
    EXPECT_EQ(rawValue(base(), "SELECT dirty FROM Master WHERE id = " + row).toInt(), 0);
    readOnly(false);

    // Writable after all (the medium was unlocked) while still open: the
    // rest of the row is written, the flag is not.
    ASSERT_TRUE(masters.updateItem(read));
    EXPECT_EQ(rawValue(base(), "SELECT dirty FROM Master WHERE id = " + row).toInt(), 1);
    EXPECT_FALSE(masters.getItem(before.id).undecodable);
    MasterTableItem added = getOrAdd("new.nef");
    EXPECT_TRUE(added.id.isComplete());
    EXPECT_EQ(columns(), 0);

    // Opened again, it gains the column and records the flag.
    ASSERT_TRUE(AssetDB::validateDb(m_index));
    EXPECT_TRUE(masters.recordsUndecodable(m_index));
    EXPECT_EQ(columns(), 1);
    read.undecodable = true;
    ASSERT_TRUE(masters.updateItem(read));
    EXPECT_EQ(rawValue(base(), "SELECT undecodable FROM Master WHERE id = " + row).toInt(), 1);
    EXPECT_TRUE(masters.getItem(before.id).undecodable);
    EXPECT_TRUE(noNewDiskError());
}

TEST_F(MasterTableTest, FailedInsertLeavesNoMasterFileOrId)
{
    const qint64 ids = rows("ID");
    rawExec(base(), "CREATE TRIGGER fail BEFORE INSERT ON Master BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const MasterTableItem item = getOrAdd("fails.jpg");
    EXPECT_FALSE(item.id.isComplete());
    EXPECT_FALSE(item.isNew);
    EXPECT_EQ(rows("MasterFile"), 0);
    EXPECT_EQ(rows("ID"), ids);
    rawExec(base(), "DROP TRIGGER fail");
    rawExec(base(), "CREATE TRIGGER fail BEFORE INSERT ON MasterFile BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_FALSE(getOrAdd("fails.jpg").id.isComplete());
    EXPECT_EQ(rows("ID"), ids);
    EXPECT_EQ(rows("Master"), 0);
    EXPECT_TRUE(noNewDiskError());
}

TEST_F(MasterTableTest, EightThreadsAskingForOneNewFileGetOneMaster)
{
    touch(m_photos + "/shared.NEF", 1000);
    std::vector<std::thread> threads;
    std::vector<MasterTableItem> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = getOrAdd("shared.NEF"); });
    for (std::thread& thread : threads)
        thread.join();
    int added = 0;
    for (const MasterTableItem& result : results) {
        EXPECT_EQ(result.id, results[0].id);
        added += result.isNew ? 1 : 0;
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(rows("Master"), 1);
    EXPECT_EQ(rows("MasterFile"), 1);
}

} // namespace
