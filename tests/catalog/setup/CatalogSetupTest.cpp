// Creating and checking catalogs and the root database, the schema update
// driver and the crash-recovery question at start-up.
#include "../ManagerFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/setup/DBUpdate.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "core/base/BUuid.h"

using namespace catalogtest;

namespace {

class NewCatalogTest : public RootTest
{
protected:
    DbIndex makeNew(const QString& folder)
    {
        QDir().mkpath(folder);
        const DbIndex index = registerFolder(folder);
        EXPECT_TRUE(AssetDB::initializeDb(index, DbManager::instance()->spec(index)));
        return index;
    }
    QStringList rows(DbIndex index, const QString& sql)
    {
        BSqlQuery query(index, false);
        return queryRows(query, sql);
    }
};

TEST_F(NewCatalogTest, ANewCatalogHoldsItsIdentityRootContainerAndMetadataBranches)
{
    const QString folder = m_dir.path() + QStringLiteral("/new");
    const DbIndex index = makeNew(folder);
    const DbSpec spec = DbManager::instance()->spec(index);
    EXPECT_EQ(rows(index, QStringLiteral("select key, value from Info order by key")),
              QStringList({"SchemaVersion|20", "dbname|test", "guid|" + spec.guid.toString()}));
    EXPECT_EQ(rows(index, QStringLiteral("select id, type from ID order by id")),
              QStringList({"1|4", "1023|4", "1024|7", "1025|7", "1026|8", "1027|8", "1028|8", "1029|8", "1030|8",
                           "1031|8", "1032|8"}));
    EXPECT_EQ(rows(index, QStringLiteral("select id, pathID, parentID from ContainerInfo")),
              QStringList({"1|1025|0"}));
    EXPECT_EQ(rows(index, QStringLiteral("select path, type from MetaData order by id")),
              QStringList({"Root of All Meta|INTERNAL", "Root of All Meta;Keywords|KW", "Root of All Meta;Rating|RATING",
                           "Root of All Meta;Color Label|LABEL", "Root of All Meta;Tag|TAG",
                           "Root of All Meta;EXIF|EXIF", "Root of All Meta;IPTC|IPTC"}));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/assets")).isDir());
    EXPECT_EQ(rows(index, QStringLiteral("select count(*) from ImportMaster")), QStringList{"0"});

    // A second check of a finished catalog changes nothing.
    const QStringList before = rows(index, QStringLiteral("select id, type from ID order by id"))
        + rows(index, QStringLiteral("select id from MetaData order by id"));
    AssetDB::checkSetup(index);
    EXPECT_EQ(rows(index, QStringLiteral("select id, type from ID order by id"))
                  + rows(index, QStringLiteral("select id from MetaData order by id")),
              before);
    EXPECT_TRUE(AssetDB::validateDb(index));
}

TEST_F(NewCatalogTest, AnExistingAssetsFolderIsUsedAsItIs)
{
    const QString folder = m_dir.path() + QStringLiteral("/kept");
    writeBytes(folder + QStringLiteral("/assets/keep.txt"), "mine");
    makeNew(folder);
    EXPECT_EQ(QByteArray(fileBytes(folder + QStringLiteral("/assets/keep.txt"))), QByteArray("mine"));
}

TEST_F(NewCatalogTest, ACatalogThatCannotBeCreatedWholeIsReported)
{
    // "meta" is a folder: the metadata tables cannot be made.
    const QString folder = m_dir.path() + QStringLiteral("/broken");
    QDir().mkpath(folder + QStringLiteral("/meta"));
    const DbIndex index = registerFolder(folder);
    EXPECT_FALSE(AssetDB::initializeDb(index, DbManager::instance()->spec(index)));
}

// Catalogs of other versions, or no catalogs at all, are refused with the
// right message and stay byte for byte as they were.
TEST_F(NewCatalogTest, ValidationRefusesOtherSchemasAndLeavesThemUntouched)
{
    struct Case {
        const char* name;
        const char* change; // raw SQL on the base file; empty: the file is no database
        bool accepted;
        int state; // NeedsToUpdate, -1 when not asked
        const char* title;
    };
    const Case cases[] = {
        {"current", "select 1", true, 0, nullptr},
        {"older", "update Info set value = '19' where key = 'SchemaVersion'", false, 3, "Incompatible Catalog"},
        {"unversioned", "delete from Info where key = 'SchemaVersion'", false, 3, "Incompatible Catalog"},
        {"newer", "update Info set value = '21' where key = 'SchemaVersion'", false, 2, "Updated Catalog"},
        {"no info", "drop table Info", false, -1, "Catalog Damaged"},
        {"no database", "", false, -1, "Catalog Damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = m_dir.path() + QStringLiteral("/v-") + QLatin1String(c.name);
        QDir().mkpath(folder);
        {
            const DbIndex maker = makeNew(folder);
            // A pending import of a kept job: the refused catalog keeps it.
            BSqlQuery query(maker, true);
            ASSERT_TRUE(query.exec(QStringLiteral("insert into ImportMaster values (0, '{x}', '/a', 0)")));
        }
        if (*c.change)
            rawExec(folder + QStringLiteral("/base"), QLatin1String(c.change));
        else
            writeBytes(folder + QStringLiteral("/base"), QByteArray(4096, 'x'));
        const QStringList before = folderHashes(folder);
        const DbIndex index = registerFolder(folder);
        RecordingPrompt prompt;
        if (c.state >= 0) {
            EXPECT_EQ(DBUpdate::instance()->NeedsToUpdate(index), c.state);
        }
        EXPECT_EQ(AssetDB::validateDb(index), c.accepted);
        if (c.title) {
            ASSERT_EQ(prompt.messages.size(), 1);
            EXPECT_EQ(prompt.count(QLatin1String(c.title)), 1);
            EXPECT_TRUE(prompt.messages.first().contains(folder));
        } else {
            EXPECT_TRUE(prompt.messages.isEmpty());
        }
        if (!c.accepted) {
            EXPECT_EQ(folderHashes(folder), before);
        }
    }
}

TEST_F(RootTest, ANewRootHoldsTheRegistryQueuesAndStationIdentity)
{
    EXPECT_EQ(rootRows(QStringLiteral("select name from sqlite_master where type = 'table' and name not like "
                                      "'sqlite%' order by name")),
              QStringList({"BXmpExport", "DB", "ImportJob", "ImportPreview", "Info", "XmpExport"}));
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'SchemaVersion'")).toString(),
              QStringLiteral("20"));
    const QUuid station(rootValue(QStringLiteral("select value from Info where key = 'StationID'")).toString());
    EXPECT_FALSE(station.isNull());

    // Validation and a second creation keep the identifier.
    EXPECT_TRUE(AssetDB::validateRootdb());
    EXPECT_TRUE(AssetDB::initializeRootdb(root()));
    EXPECT_EQ(rootRows(QStringLiteral("select value from Info where key = 'StationID'")),
              QStringList{station.toString()});

    rootExec(QStringLiteral("delete from Info where key = 'StationID'"));
    EXPECT_TRUE(AssetDB::validateRootdb());
    EXPECT_FALSE(QUuid(rootValue(QStringLiteral("select value from Info where key = 'StationID'")).toString()).isNull());
}

TEST_F(RootTest, UpgradesRunFromVersionZeroAndKeepRows)
{
    rootExec(QStringLiteral("insert into ImportPreview values ('%1', 3, '', 1, 1)").arg(guidText(m_index)));
    rootExec(QStringLiteral("insert into XmpExport values ('%1', 4, 0, 0)").arg(guidText(m_index)));
    {
        LogCapture log;
        EXPECT_TRUE(AssetDB::validateRootdb());
        EXPECT_EQ(log.count(QStringLiteral("SUCCESSFUL upgrade")), 0); // at 20: untouched
    }
    rootExec(QStringLiteral("delete from Info where key = 'SchemaVersion'"));
    LogCapture log;
    EXPECT_TRUE(DBUpdate::instance()->Update(root(), true));
    EXPECT_EQ(log.count(QStringLiteral("Adding Schema Version")), 1);
    EXPECT_EQ(log.count(QStringLiteral("upgrade ImportPreview on DB 0 to version 1 was true")), 1);
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'SchemaVersion'")).toString(),
              QStringLiteral("20"));
    // The clean-up of the start released the claim before; the rows stay.
    EXPECT_EQ(rootRows(QStringLiteral("select id, tmp, inflight from ImportPreview")), QStringList{"3|1|0"});
    EXPECT_EQ(rootRows(QStringLiteral("select id from XmpExport")), QStringList{"4"});
}

TEST_F(RootTest, AFailedUpgradeKeepsVersionAndStationAndIsTriedAgain)
{
    const QString station = rootValue(QStringLiteral("select value from Info where key = 'StationID'")).toString();
    rootExec(QStringLiteral("update Info set value = '0' where key = 'SchemaVersion'"));
    rootExec(QStringLiteral("insert into ImportPreview values ('%1', 3, '', 0, 0)").arg(guidText(m_index)));
    // The rebuild's temporary name is taken: the first step fails.
    rootExec(QStringLiteral("create table ImportPreview_old (x)"));
    EXPECT_FALSE(AssetDB::validateRootdb());
    EXPECT_TRUE(AssetDB::initializeRootdb(root()));
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'SchemaVersion'")).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'StationID'")).toString(), station);
    EXPECT_EQ(rootRows(QStringLiteral("select id from ImportPreview")), QStringList{"3"});

    rootExec(QStringLiteral("drop table ImportPreview_old"));
    EXPECT_TRUE(AssetDB::validateRootdb());
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'SchemaVersion'")).toString(),
              QStringLiteral("20"));
}

// The question after a crash, and what each answer keeps.
class CrashRecoveryTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        // The fixture's catalog is of this program's version.
        exec(QStringLiteral("insert into Info values ('SchemaVersion', '20')"));
    }
    void TearDown() override
    {
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        RootTest::TearDown();
    }
    std::unique_ptr<Globals> m_globals;
};

TEST_F(CrashRecoveryTest, TheQuestionComesOnlyWhenWorkWasInterrupted)
{
    struct Case {
        const char* name;
        bool crashed;
        bool browsing; // the failure came while a file-system folder was selected
        bool queued;
        bool accept;
        bool asked;
    };
    const Case cases[] = {
        {"clean exit", false, false, true, true, false},
        {"crash, empty queues", true, false, false, true, false},
        {"crash, queued work, resume", true, false, true, true, true},
        {"crash, queued work, cancel", true, false, true, false, true},
        {"failure while browsing, resume", false, true, false, true, true},
        {"failure while browsing, cancel", true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetDB::s_removeImports = false;
        rootExec(QStringLiteral("delete from ImportJob"));
        rootExec(QStringLiteral("delete from ImportPreview"));
        const QUuid job = BUuid::createUuid();
        if (c.queued) {
            rootExec(QStringLiteral("insert into ImportJob values ('%1', '%2', 1, 0, '')")
                         .arg(job.toString(), guidText(m_index)));
            rootExec(QStringLiteral("insert into ImportPreview values ('%1', 3, '', 0, 1)").arg(guidText(m_index)));
        }
        globals->lastRunCrashed = c.crashed;
        globals->resumeLastSelection = c.browsing;
        globals->rebuildCache = c.browsing;
        globals->settings.setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
        RecordingPrompt prompt;
        prompt.accept = c.accept;
        EXPECT_TRUE(AssetDB::validateRootdb());
        ASSERT_EQ(prompt.questions.size(), c.asked ? 1 : 0);
        const bool cancelled = c.asked && !c.accept;
        EXPECT_EQ(AssetDB::s_removeImports, cancelled);
        EXPECT_EQ(globals->settings.value(QStringLiteral("LastSelection/active")).toString(),
                  cancelled ? QStringLiteral("Invalid") : QStringLiteral("FileSystem"));
        if (c.asked) {
            const UserPrompt::Question& q = prompt.questions.first();
            EXPECT_EQ(q.warningKey, QStringLiteral("crash.continueImport"));
            EXPECT_EQ(q.acceptLabel, QStringLiteral("Resume"));
            EXPECT_EQ(q.cancelLabel, QStringLiteral("Cancel"));
            EXPECT_FALSE(q.suppressible);
        }
        if (c.browsing && c.accept) { // Resume keeps the cache catalog and the selection
            EXPECT_FALSE(globals->rebuildCache || globals->resumeLastSelection);
        }
        if (c.queued) {
            EXPECT_EQ(rootValue(QStringLiteral("select count(*) from ImportJob")).toInt(), cancelled ? 0 : 1);
            EXPECT_EQ(rootRows(QStringLiteral("select inflight from ImportPreview")),
                      cancelled ? QStringList() : QStringList{"0"});
        }
    }
}

TEST_F(CrashRecoveryTest, AfterCancelCatalogsOpenedLaterLoseTheirPendingImports)
{
    const QUuid job = BUuid::createUuid();
    rootExec(QStringLiteral("insert into ImportJob values ('%1', '%2', 1, 0, '')").arg(job.toString(), guidText(m_index)));
    ImportMasterTable& masters = CatalogTables::instance().importMasterTable();
    ImportMasterTable::ImportMaster master;
    master.jobUid = job;
    master.path = QStringLiteral("/a.dng");
    ASSERT_TRUE(masters.addMasters({master}));

    globals->lastRunCrashed = true;
    RecordingPrompt prompt;
    prompt.accept = false;
    EXPECT_TRUE(AssetDB::validateRootdb());
    EXPECT_TRUE(AssetDB::validateDb(m_index));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ImportMaster")).toInt(), 0);
}

TEST_F(CrashRecoveryTest, AfterResumeTheImportListStays)
{
    const QUuid job = BUuid::createUuid();
    rootExec(QStringLiteral("insert into ImportJob values ('%1', '%2', 1, 0, '')").arg(job.toString(), guidText(m_index)));
    exec(QStringLiteral("insert into ImportMaster values (0, '%1', '/a', 0)").arg(job.toString()));
    globals->lastRunCrashed = true;
    RecordingPrompt prompt;
    EXPECT_TRUE(AssetDB::validateRootdb());
    EXPECT_TRUE(AssetDB::validateDb(m_index));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ImportMaster")).toInt(), 1);
}

} // namespace
