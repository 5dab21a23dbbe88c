// Commands killed mid-way: a child process (this test program in a mode of
// its own) runs bulk settings passes, or moves masters between bound
// folders, through the undo stack until the parent kills it with SIGKILL
// at a random moment. After each kill the catalog's files pass SQLite's
// integrity check, the catalog opens again, and its rows agree with each
// other and with the files on disk: nothing lost, nothing held twice.
#include "../FileMoveFakes.h"
#include "../VersionCommandFixture.h"
#include "CameraTestSupport.h"
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/setup/DBUpdate.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/tables/InfoTable.h"
#include "commands/catalog/FolderCommands.h"
#include "commands/undo/BUndoStack.h"
#include "commands/undo/LoadedContainer.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/version/VersionCommands.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

class KillChildTest : public VersionCommandFixture
{
protected:
    // Versions of JPEG masters in two bound folders, every option stored.
    QList<SelectionRecord> catalogue(int count, int padding = 0)
    {
        // As a catalog the program made, which its opening accepts.
        EXPECT_TRUE(InfoTable().setProperty(m_catalog, QStringLiteral("SchemaVersion"),
                                            QString::number(DBUpdate::kSchemaVersion)));
        addMetadataTop();
        m_other = commandstest::imageFolderContainer(m_images + QStringLiteral("/other"), m_catalog);
        EXPECT_TRUE(m_other);
        QList<SelectionRecord> records;
        QList<DbID> ids;
        for (int i = 0; i < count; ++i) {
            // Bytes after the image's end are not read.
            QByteArray bytes = cameratest::makeJpeg(96, 64);
            bytes.append(QByteArray(padding, char(i)));
            records.append(image(QStringLiteral("k%1.jpg").arg(i), bytes));
            ids.append(records.last().id);
            const Version version = find(ids.last());
            EXPECT_EQ(wait(version->settingsAsset()), 0);
            version->settingsAsset()->setModified(true);
        }
        EXPECT_TRUE(versions()->writeSettings(false, ids));
        return records;
    }
    // Tells the parent where the catalog and the images are, once ready.
    void ready() const
    {
        std::printf("KILL-READY %s|%s\n", qPrintable(DbManager::instance()->spec(m_catalog).url.toQString()),
                    qPrintable(m_images));
        std::fflush(stdout);
    }
    AssetPtr<ContainerAsset> m_other;
};

std::unique_ptr<Settings> killChange(int step)
{
    auto change = std::make_unique<Settings>(false);
    SettingsLayer* layer = new SettingsLayer();
    layer->layerId = Settings::kBaseLayerId;
    layer->options = new OptionList(true);
    layer->options->setInt(QStringLiteral("rating"), 0, step % 6);
    layer->options->setInt(QStringLiteral("label"), 0, step % 4);
    layer->options->setString(QStringLiteral("keywordlist"), 0,
                              step % 2 ? QStringLiteral("Trip,-Home") : QStringLiteral("Home,-Trip"));
    change->addLayer(layer);
    return change;
}

// Runs only as the child: bulk passes over every version until killed.
TEST_F(KillChildTest, DISABLED_BulkPassesUntilKilled)
{
    QList<DbID> ids;
    for (const SelectionRecord& record : catalogue(24))
        ids.append(record.id);
    ready();
    BUndoStack stack;
    for (int step = 1;; ++step) {
        const std::unique_ptr<Settings> change = killChange(step);
        ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(ids, change.get(), QStringLiteral("Kill"), QString())));
        if (step % 3 == 0) {
            stack.undo();
            stack.redo();
        }
    }
}

// Runs only as the child: moves masters back and forth between two bound
// folders until killed.
TEST_F(KillChildTest, DISABLED_FolderMovesUntilKilled)
{
    const QList<SelectionRecord> records = catalogue(12);
    ready();
    BUndoStack stack;
    for (int step = 0;; ++step) {
        SelectionList live;
        select(live, {records.at(step % records.size())});
        const DbID target = (step / records.size()) % 2 ? m_root->id() : m_other->id();
        CopyMoveVersionCommand* command = nullptr;
        try {
            command = new CopyMoveVersionCommand(live, target, false, true, 0);
        } catch (int) {
            continue;
        }
        command->finalize();
        stack.push(command);
        if (step % 5 == 4) {
            stack.undo();
            stack.redo();
        }
    }
}

// Runs only as the child: copies masters into the other bound folder,
// takes the copies back and makes them again, until killed. The masters
// are large enough that a kill often lands inside a file's copy.
TEST_F(KillChildTest, DISABLED_FolderCopiesUntilKilled)
{
    const QList<SelectionRecord> records = catalogue(6, 3 * 1024 * 1024);
    // A folder bound to a disk folder: a copy into it copies the files.
    const QString disk = m_images + QStringLiteral("/bound");
    ASSERT_TRUE(QDir().mkpath(disk));
    const DbID folder = DBNewFolderCommand(m_root->id(), BString(QStringLiteral("Bound"))).folderId();
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(node, m_catalog, BString(disk)));
    ContainerItem row;
    row.id = folder;
    row.reference = node.id;
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().updateRefereceID(row));
    AutoUser user;
    const AssetPtr<ContainerAsset> bound = loadedContainer(folder, user);
    ASSERT_TRUE(bound);
    ready();
    BUndoStack stack;
    for (int step = 0;; ++step) {
        SelectionList live;
        select(live, {records.at(step % records.size())});
        CopyMoveVersionCommand* command = nullptr;
        try {
            command = new CopyMoveVersionCommand(live, bound->id(), false, false, 0);
        } catch (int) {
            continue;
        }
        command->finalize();
        stack.push(command);
        stack.undo();
        if (step % 3 == 0) {
            stack.redo();
            stack.undo();
        }
    }
}

// Runs only as the child: removes masters with their files into the trash,
// takes the removals back and makes them again, until killed.
TEST_F(KillChildTest, DISABLED_RemovalsToTheTrashUntilKilled)
{
    const QList<SelectionRecord> records = catalogue(12);
    ready();
    BUndoStack stack;
    for (int step = 0;; ++step) {
        SelectionList live;
        select(live, {records.at(step % records.size())});
        SelectionList none;
        RemoveVersionCommand* command = nullptr;
        try {
            command = new RemoveVersionCommand(live, true, false, true, none);
        } catch (int) {
            continue;
        }
        command->finalize();
        stack.push(command);
        if (step % 3 == 0) {
            stack.undo();
            stack.redo();
        }
        stack.undo();
    }
}

QStringList killRows(sqlite3* db, const char* sql)
{
    QStringList rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
        rows << columns.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    return rows;
}

class CommandKillTest : public ::testing::Test
{
protected:
    void TearDown() override { catalogtest::unmountRegistered(); }

    // Starts the child test, kills it after a random pause once it is
    // ready; the catalog folder and the image folder it used.
    QStringList killChild(const char* test, std::mt19937& random)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=KillChildTest.%1").arg(QLatin1String(test))});
        EXPECT_TRUE(child.waitForStarted(10000));
        QStringList folders;
        QByteArray pending;
        while (folders.isEmpty() && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            pending += child.readAllStandardOutput();
            for (const QByteArray& line : pending.split('\n')) {
                if (line.startsWith("KILL-READY "))
                    folders = QString::fromLocal8Bit(line.mid(11)).trimmed().split(QLatin1Char('|'));
            }
        }
        EXPECT_EQ(folders.size(), 2) << "the child ended before it was ready";
        QThread::msleep(100 + random() % 1500);
        child.kill();
        EXPECT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended before it was killed";
        return folders;
    }

    // The catalog's files pass the integrity check, its rows agree, and it
    // opens again. Returns the open raw connection for the caller's checks.
    sqlite3* reopen(const QString& catalog)
    {
        for (const char* part : {"base", "settings", "meta", "thumbs"}) {
            sqlite3* file = nullptr;
            EXPECT_EQ(sqlite3_open((catalog + QLatin1Char('/') + QLatin1String(part)).toUtf8().constData(), &file),
                      SQLITE_OK);
            EXPECT_EQ(killRows(file, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")}) << part;
            sqlite3_close(file);
        }
        // The program opens it: its checks pass, and what a stopped command
        // left in flight is settled before anything reads the catalog.
        const DbIndex index = catalogtest::registerFolder(catalog);
        EXPECT_TRUE(AssetDB::validateDb(index));
        {
            BSqlQuery query(index, false);
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM Version")) && query.next());
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((catalog + QStringLiteral("/base")).toUtf8().constData(), &db), SQLITE_OK);
        const QString attach = QStringLiteral("ATTACH '%1/settings' AS settingsDb; ATTACH '%1/meta' AS metaDb;")
                                   .arg(catalog);
        EXPECT_EQ(sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        const struct
        {
            const char* what;
            const char* sql;
        } checks[] = {
            {"live browse rows of versions that are not live",
             "SELECT count(*) FROM Browse b WHERE ifnull(b.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM Version v "
             "WHERE v.id = b.childID AND ifnull(v.remove, 0) = 0)"},
            {"live entries of versions that are not live",
             "SELECT count(*) FROM Container c WHERE ifnull(c.remove, 0) = 0 AND c.type = 2 AND NOT EXISTS (SELECT 1 "
             "FROM Version v WHERE v.id = c.childID AND ifnull(v.remove, 0) = 0)"},
            {"live versions without a live entry",
             "SELECT count(*) FROM Version v WHERE ifnull(v.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM Container c "
             "WHERE c.childID = v.id AND ifnull(c.remove, 0) = 0)"},
            {"live masters without a live file row",
             "SELECT count(*) FROM Master m WHERE ifnull(m.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM MasterFile f "
             "WHERE f.id = m.id AND ifnull(f.remove, 0) = 0)"},
            {"a rating or label filed twice for one version",
             "SELECT count(*) FROM (SELECT b.id, b.childID FROM Browse b JOIN MetaData m ON m.id = b.id WHERE "
             "ifnull(b.remove, 0) = 0 AND m.type IN ('RATING', 'LABEL') GROUP BY b.id, b.childID HAVING count(*) > 1)"},
            {"a version whose rating column, settings row and browse row differ",
             "SELECT count(*) FROM Version v JOIN NewSettings n ON n.settingsID = v.settingID AND n.layer = 0 AND n.name "
             "= 'rating' WHERE ifnull(v.remove, 0) = 0 AND (CAST(n.value AS INTEGER) != v.rating OR EXISTS (SELECT 1 "
             "FROM Browse b JOIN MetaData m ON m.id = b.id WHERE b.childID = v.id AND ifnull(b.remove, 0) = 0 AND m.type "
             "= 'RATING' AND CAST(b.value AS INTEGER) != v.rating))"},
            {"moves left in flight after the opening", "SELECT count(*) FROM MoveInFlight"},
            {"a keyword filed twice for one version",
             "SELECT count(*) FROM (SELECT id, childID, value FROM Browse WHERE ifnull(remove, 0) = 0 GROUP BY id, "
             "childID, value HAVING count(*) > 1)"},
        };
        for (const auto& check : checks)
            EXPECT_EQ(killRows(db, check.sql), QStringList{QStringLiteral("0")}) << check.what;
        return db;
    }

    // After the opening every live master's file is where its rows say,
    // every image on disk is one live master's, and no partial file of a
    // stopped copy is left.
    void expectFilesFollowRows(const QStringList& folders)
    {
        sqlite3* db = reopen(folders.at(0));
        QStringList expected;
        for (const QString& row : killRows(db, "SELECT f.filename, f.pathId FROM MasterFile f WHERE ifnull(f.remove, "
                                               "0) = 0")) {
            const QStringList parts = row.split(QLatin1Char('|'));
            const QString select = QStringLiteral(
                                       "WITH RECURSIVE up(id, parentID, name, depth) AS (SELECT id, parentID, nodeName, 0 "
                                       "FROM Paths WHERE id = %1 UNION ALL SELECT p.id, p.parentID, p.nodeName, "
                                       "up.depth + 1 FROM Paths p JOIN up ON p.id = up.parentID) SELECT "
                                       "group_concat(name, '/') FROM (SELECT name FROM up ORDER BY depth DESC)")
                                       .arg(parts.value(1));
            QString path = killRows(db, select.toUtf8().constData()).value(0);
            path = QDir::cleanPath(path.replace(QStringLiteral("//"), QStringLiteral("/")));
            if (!path.startsWith(QLatin1Char('/')))
                path.prepend(QLatin1Char('/'));
            expected.append(path + QLatin1Char('/') + parts.value(0));
        }
        QStringList found;
        QStringList partial;
        QDirIterator it(folders.at(1), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".jpg")))
                found.append(path);
            else if (path.endsWith(QLatin1String(".partial")) || it.fileName().startsWith(QLatin1String("qt_temp")))
                partial.append(path);
        }
        expected.sort();
        found.sort();
        EXPECT_EQ(expected, found);
        EXPECT_EQ(partial, QStringList());
        sqlite3_close(db);
    }
};

TEST_F(CommandKillTest, KilledBulkPassesLeaveWholeRows)
{
    std::mt19937 random(20261231);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QStringList folders = killChild("DISABLED_BulkPassesUntilKilled", random);
        ASSERT_EQ(folders.size(), 2);
        sqlite3* db = reopen(folders.at(0));
        sqlite3_close(db);
        QDir(QFileInfo(folders.at(0)).path()).removeRecursively();
        if (HasFailure())
            break;
    }
}

// A move writes its master files before the transaction of their rows; the
// files it has planned are noted first, and the opening of the catalog
// settles what a killed move left in flight.
TEST_F(CommandKillTest, KilledFolderMovesLeaveRowsThatFollowTheFiles)
{
    std::mt19937 random(20261230);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QStringList folders = killChild("DISABLED_FolderMovesUntilKilled", random);
        ASSERT_EQ(folders.size(), 2);
        expectFilesFollowRows(folders);
        QDir(QFileInfo(folders.at(0)).path()).removeRecursively();
        if (HasFailure())
            break;
    }
}

// A copy is written under a partial name and noted until the rows that
// file it are committed; the opening removes a copy never filed.
TEST_F(CommandKillTest, KilledFolderCopiesLeaveNoCopyWithoutItsRows)
{
    std::mt19937 random(20261231);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const QStringList folders = killChild("DISABLED_FolderCopiesUntilKilled", random);
        ASSERT_EQ(folders.size(), 2);
        expectFilesFollowRows(folders);
        QDir(QFileInfo(folders.at(0)).path()).removeRecursively();
        if (HasFailure())
            break;
    }
}

// A removal's files move to the trash after its rows went, an undo's come
// back after its rows did: the moves are noted first, and the opening puts
// each file where its entry's row says. Every master's image is then where
// its live row says or in the trash, once.
TEST_F(CommandKillTest, KilledRemovalsLeaveFilesWhereTheirRowsSay)
{
    std::mt19937 random(20261229);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const QStringList folders = killChild("DISABLED_RemovalsToTheTrashUntilKilled", random);
        ASSERT_EQ(folders.size(), 2);
        expectFilesFollowRows(folders);
        const QString trash = QFileInfo(folders.at(0)).path() + QStringLiteral("/data/Trash/files");
        const QStringList images{QStringLiteral("*.jpg")};
        int inTrash = 0;
        for (const QString& name : QDir(trash).entryList(images, QDir::Files)) {
            // One of the catalogue's images (a name taken twice in the trash
            // would gain a number).
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^k\\d+\\.jpg$")).match(name).hasMatch()) << name.toStdString();
            ++inTrash;
        }
        EXPECT_EQ(QDir(folders.at(1)).entryList(images, QDir::Files).size() + inTrash, 12);
        QDir(QFileInfo(folders.at(0)).path()).removeRecursively();
        if (HasFailure())
            break;
    }
}

// A master file someone deletes after the move planned it and before its
// file pass reaches it: the rename finds no file.
class VanishingFile : public CopyMoveDBCommand::FileOperations
{
public:
    bool rename(const QString& from, const QString& to) override
    {
        if (from == vanishing) {
            QFile::remove(from);
            reached = true;
        }
        return FileOperations::rename(from, to);
    }
    QString vanishing;
    bool reached = false;
};

TEST_F(KillChildTest, AFileDeletedBeforeTheFilePassLeavesRowsThatFollowTheFiles)
{
    const QList<SelectionRecord> records = catalogue(3);
    VanishingFile files;
    files.vanishing = imagePath(QStringLiteral("k1.jpg"));
    CopyMoveDBCommand::Environment environment;
    environment.files = &files;
    environment.sleep = [](int) {};
    CopyMoveDBCommand::setEnvironment(environment);
    AnsweringPrompt prompt; // gives up on the missing file
    SelectionList live;
    select(live, records);
    BUndoStack stack;
    try {
        auto* command = new CopyMoveVersionCommand(live, m_other->id(), false, true, 0);
        command->finalize();
        stack.push(command);
    } catch (int) {
    }
    CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment());
    ASSERT_TRUE(files.reached);
    // Every live master's file is where its rows say, but the deleted one.
    QStringList expected;
    const QString rows = rawText(QStringLiteral("SELECT group_concat(f.id, ' ') FROM MasterFile f WHERE ifnull(f.remove, "
                                                "0) = 0"));
    for (const QString& id : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const Master master(AssetManager::instance()->getAsset(DbID(m_catalog, id.toULongLong()), nullptr));
        ASSERT_TRUE(master);
        ASSERT_EQ(wait(master), 0);
        const QString path = master->filePathName().toQString();
        if (path != files.vanishing)
            expected.append(path);
    }
    QStringList found;
    QDirIterator it(m_images, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    expected.sort();
    found.sort();
    EXPECT_EQ(expected, found);
    EXPECT_EQ(found.size(), 2);
    expectAssetsEqualRows();
}

} // namespace
