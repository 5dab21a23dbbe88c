// Catalogs that a crash, a full disk or a careless copy left damaged, each
// made by the test and opened from its folder as the open-catalog command
// does: what opens, what is refused with which single message, and that a
// refused catalog keeps every byte of every file.
#include "../ManagerFixture.h"

#include "catalog/tables/InfoTable.h"
#include "core/base/BUuid.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <memory>
#include <sqlite3.h>

using namespace catalogtest;

namespace {

const char* const kHotFolderVariable = "ZANDREL_HOT_JOURNAL_FOLDER";

// Runs only as the child of the hot-journal case: writes a transaction far
// larger than its page cache, so that pages reach "base" with their journal
// beside it, and waits to be killed before it commits.
TEST(DISABLED_HotJournalChild, WritesUntilKilled)
{
    const QString folder = qEnvironmentVariable(kHotFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + QStringLiteral("/base")).toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db,
                                "PRAGMA cache_size=2; BEGIN IMMEDIATE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                "SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO Info (key, value) SELECT 'killed' || "
                                "i, hex(randomblob(1000)) FROM n",
                                nullptr, nullptr, &error);
    ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
    std::printf("HOT-READY\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

void leaveHotJournal(const QString& folder)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kHotFolderVariable, folder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_HotJournalChild.WritesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("HOT-READY") && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("HOT-READY")) << output.constData();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_GT(QFileInfo(folder + QStringLiteral("/base-journal")).size(), 0) << "no hot journal was left";
}

// Overwrites the first page of the table's b-tree with garbage.
void flipPage(const QString& file, const char* table)
{
    const qint64 root = rawValue(file, QStringLiteral("select rootpage from sqlite_master where name = '%1'")
                                           .arg(QLatin1String(table)))
                            .toLongLong();
    const qint64 pageSize = rawValue(file, QStringLiteral("PRAGMA page_size")).toLongLong();
    ASSERT_GT(root, 1);
    QFile base(file);
    ASSERT_TRUE(base.open(QIODevice::ReadWrite));
    ASSERT_TRUE(base.seek((root - 1) * pageSize));
    ASSERT_EQ(base.write(QByteArray(64, '\x5a')), 64);
}

void truncateHalf(const QString& file)
{
    QFile base(file);
    ASSERT_TRUE(base.resize(base.size() / 2));
}

// Keeps an exclusive lock on the catalog's base file, as another program
// committing to it does, until released.
std::shared_ptr<sqlite3> lockBase(const QString& folder)
{
    sqlite3* db = nullptr;
    sqlite3_open((folder + QStringLiteral("/base")).toUtf8().constData(), &db);
    std::shared_ptr<sqlite3> holder(db, [](sqlite3* open) {
        sqlite3_exec(open, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(open);
    });
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    return holder;
}

void replaceByFolder(const QString& file)
{
    QFile::remove(file);
    QDir().mkpath(file);
}

struct DamageCase {
    const char* name;
    // Damages the catalog in the folder; what it returns is kept alive
    // while the catalog is opened.
    std::shared_ptr<void> (*damage)(const QString& folder);
    // The title of the one message; null: the catalog opens without one.
    const char* title;
    // The file the message names (the folder when empty).
    const char* file;
};

const DamageCase kDamageCases[] = {
    {"hot journal of a killed writer",
     [](const QString& folder) -> std::shared_ptr<void> {
         leaveHotJournal(folder);
         return nullptr;
     },
     nullptr, ""},
    {"damaged page in base",
     [](const QString& folder) -> std::shared_ptr<void> {
         flipPage(folder + QStringLiteral("/base"), "MasterFile");
         return nullptr;
     },
     "Catalog Damaged", "base"},
    {"damaged page in settings",
     [](const QString& folder) -> std::shared_ptr<void> {
         flipPage(folder + QStringLiteral("/settings"), "NewSettings");
         return nullptr;
     },
     "Catalog Damaged", "settings"},
    {"settings missing",
     [](const QString& folder) -> std::shared_ptr<void> {
         QFile::remove(folder + QStringLiteral("/settings"));
         return nullptr;
     },
     "Catalog Damaged", "settings"},
    {"meta is garbage",
     [](const QString& folder) -> std::shared_ptr<void> {
         writeBytes(folder + QStringLiteral("/meta"), QByteArray(8192, 'g'));
         return nullptr;
     },
     "Catalog Damaged", "meta"},
    {"meta missing",
     [](const QString& folder) -> std::shared_ptr<void> {
         QFile::remove(folder + QStringLiteral("/meta"));
         return nullptr;
     },
     "Catalog Damaged", "meta"},
    {"thumbs is a folder",
     [](const QString& folder) -> std::shared_ptr<void> {
         replaceByFolder(folder + QStringLiteral("/thumbs"));
         return nullptr;
     },
     "Catalog Damaged", "thumbs"},
    {"thumbs missing (a cache, made anew)",
     [](const QString& folder) -> std::shared_ptr<void> {
         QFile::remove(folder + QStringLiteral("/thumbs"));
         return nullptr;
     },
     nullptr, ""},
    {"base truncated",
     [](const QString& folder) -> std::shared_ptr<void> {
         truncateHalf(folder + QStringLiteral("/base"));
         return nullptr;
     },
     "Catalog Unreadable", "base"},
    {"base is a folder",
     [](const QString& folder) -> std::shared_ptr<void> {
         replaceByFolder(folder + QStringLiteral("/base"));
         return nullptr;
     },
     "Catalog Unreadable", "base"},
    {"base is garbage",
     [](const QString& folder) -> std::shared_ptr<void> {
         writeBytes(folder + QStringLiteral("/base"), QByteArray(8192, 'g'));
         return nullptr;
     },
     "Catalog Unreadable", "base"},
    {"base is a database but no catalog",
     [](const QString& folder) -> std::shared_ptr<void> {
         QFile::remove(folder + QStringLiteral("/base"));
         rawExec(folder + QStringLiteral("/base"), QStringLiteral("create table Other (x)"));
         return nullptr;
     },
     "Catalog Unreadable", "base"},
    {"no catalog file in the folder",
     [](const QString& folder) -> std::shared_ptr<void> {
         for (const char* file : {"base", "settings", "meta", "thumbs"})
             QFile::remove(folder + QLatin1Char('/') + QLatin1String(file));
         return nullptr;
     },
     "Catalog Unreadable", ""},
    {"the folder is gone",
     [](const QString& folder) -> std::shared_ptr<void> {
         QDir(folder).removeRecursively();
         return nullptr;
     },
     "Catalog Unreadable", ""},
    {"another program is committing",
     [](const QString& folder) -> std::shared_ptr<void> { return lockBase(folder); }, "Catalog in Use", ""},
    {"older catalog without the file look-up index",
     [](const QString& folder) -> std::shared_ptr<void> {
         rawExec(folder + QStringLiteral("/base"), QStringLiteral("drop index MasterFile_Path_Name_Idx"));
         return nullptr;
     },
     nullptr, ""},
};

class DamagedCatalogTest : public ProgramTest
{
protected:
    // A catalog made and filled by the manager, unmounted again.
    QUuid filledCatalog(const QString& folder)
    {
        QDir().mkpath(folder);
        DbManager* manager = DbManager::instance();
        const QUuid guid = BUuid::createUuid();
        const DbIndex index = manager->open(QStringLiteral("Damaged"), QStringLiteral("Damaged"), guid, folder,
                                            true, false, true);
        EXPECT_NE(index, 0u);
        BSqlQuery query(index, true);
        for (const char* sql :
             {"insert into MasterFile values (900, 'a.CR2', 1, '', '', 0, '')",
              "insert into Master (id, exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
              "masterVersionHID, reference, dirty, date, remove) values (900, 0, 0, 0, 0, 0, 0, '', 0, 0, 0, '', 0)",
              "insert into NewSettings values (7, 0, 'Exposure', '1.5', 0)",
              "insert into thumbDb.Thumb values (5, 0, x'00')"})
            EXPECT_TRUE(query.exec(QLatin1String(sql))) << sql << " " << query.lastError().text().toStdString();
        manager->unmount(index);
        return guid;
    }
};

TEST_F(DamagedCatalogTest, DamageIsRefusedWithOneMessageAndNoByteChanged)
{
    start();
    QList<QUuid> guids;
    for (size_t i = 0; i < std::size(kDamageCases); ++i)
        guids.append(filledCatalog(m_dir.path() + QStringLiteral("/case%1").arg(i)));
    stop();
    DbManager* manager = start();
    for (size_t i = 0; i < std::size(kDamageCases); ++i) {
        const DamageCase& damage = kDamageCases[i];
        SCOPED_TRACE(damage.name);
        const QString folder = m_dir.path() + QStringLiteral("/case%1").arg(i);
        std::shared_ptr<void> held = damage.damage(folder);
        ASSERT_FALSE(HasFatalFailure());
        const QStringList before = folderHashes(folder);
        DbIndex index = 0;
        QStringList messages;
        LogCapture log;
        {
            RecordingPrompt prompt;
            index = manager->open(BString(folder), true);
            messages = prompt.messages;
        }
        held.reset();
        if (!damage.title) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            if (index == 0) {
                ADD_FAILURE() << "not opened";
                continue;
            }
            EXPECT_EQ(manager->spec(index).guid, guids[int(i)]);
            BSqlQuery query(index, false);
            const QStringList rows = queryRows(
                query, QStringLiteral("select (select count(*) from Info where key like 'killed%'), (select count(*) "
                                      "from MasterFile), (select count(*) from NewSettings), (select count(*) from "
                                      "sqlite_master where name = 'MasterFile_Path_Name_Idx'), (select "
                                      "count(*) from thumbDb.sqlite_master where name = 'Thumb')"));
            const bool thumbsRemade = QString(damage.name).startsWith(QLatin1String("thumbs missing"));
            // Nothing of the killed transaction, everything committed, the
            // look-up index, and the thumbnail table (empty if remade).
            EXPECT_EQ(rows, QStringList{QStringLiteral("0|1|1|1|1")});
            EXPECT_EQ(queryRows(query, QStringLiteral("select count(*) from thumbDb.Thumb")),
                      QStringList{thumbsRemade ? QStringLiteral("0") : QStringLiteral("1")});
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/base-journal")));
            continue;
        }
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(folderHashes(folder), before);
        if (messages.size() != 1) {
            ADD_FAILURE() << "not one message: " << messages.join('\n').toStdString();
            continue;
        }
        EXPECT_TRUE(messages.first().startsWith(QLatin1String(damage.title) + QStringLiteral(" | ")))
            << messages.first().toStdString();
        const QString named = *damage.file ? folder + QLatin1Char('/') + QLatin1String(damage.file) : folder;
        EXPECT_TRUE(messages.first().contains(named)) << messages.first().toStdString();
        EXPECT_FALSE(manager->mountedIndices().contains(DbManager::indexOf(guids[int(i)])));
        EXPECT_EQ(DbManager::indexOf(guids[int(i)]), 0u);
        // The log has the message too, with what SQLite said where it said
        // anything.
        EXPECT_GT(log.count(messages.first().section(QStringLiteral(" | "), 1)), 0);
    }
}

// Start-up with its root database lost or unreadable: the first catalog
// is found in its folder and opened as it is, with its identity.
TEST_F(DamagedCatalogTest, ALostRootOpensTheExistingFirstCatalogAsItIs)
{
    struct RootCase {
        const char* name;
        bool garbage;
    };
    for (const RootCase& root : {RootCase{"root missing", false}, RootCase{"root is garbage", true}}) {
        SCOPED_TRACE(root.name);
        QDir(userFolder()).removeRecursively();
        QDir(catalogFolder()).removeRecursively();
        QDir().mkpath(userFolder());
        QDir().mkpath(catalogFolder());
        DbManager* manager = start();
        const DbSpec first = manager->firstSpec();
        ASSERT_NE(first, DbSpec::Invalid);
        {
            BSqlQuery query(first.index, true);
            ASSERT_TRUE(query.exec(QStringLiteral("insert into MasterFile values (900, 'a.CR2', 1, '', '', 0, '')")));
        }
        stop();
        QFile::remove(rootFile());
        if (root.garbage)
            writeBytes(rootFile(), QByteArray(8192, 'z'));
        RecordingPrompt prompt;
        manager = start();
        const DbSpec again = manager->firstSpec();
        ASSERT_NE(again, DbSpec::Invalid);
        EXPECT_EQ(again.guid, first.guid);
        EXPECT_EQ(again.url.toQString(), first.url.toQString());
        EXPECT_EQ(InfoTable().property(again.index, QStringLiteral("guid")).toString(), first.guid.toString());
        {
            BSqlQuery query(again.index, false);
            EXPECT_EQ(queryRows(query, QStringLiteral("select filename from MasterFile where id = 900")),
                      QStringList{"a.CR2"});
        }
        EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('\n').toStdString();
        EXPECT_EQ(QDir(catalogFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        stop();
    }
}

// The cache catalog is a cache: damaged, it is made anew at the next start
// without a message.
TEST_F(DamagedCatalogTest, ADamagedCacheIsMadeAnewWithoutAMessage)
{
    DbManager* manager = start();
    const QUuid cache = manager->spec(DbManager::s_tmpDb).guid;
    const QString folder = manager->spec(DbManager::s_tmpDb).url.toQString();
    stop();
    writeBytes(folder + QStringLiteral("/settings"), QByteArray(8192, 'g'));
    RecordingPrompt prompt;
    LogCapture log;
    manager = start();
    ASSERT_NE(DbManager::s_tmpDb, 0u);
    EXPECT_NE(manager->spec(DbManager::s_tmpDb).guid, cache);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('\n').toStdString();
    EXPECT_GT(log.count(QStringLiteral("cannot be opened: its file ") + folder + QStringLiteral("/settings")), 0);
}

} // namespace
