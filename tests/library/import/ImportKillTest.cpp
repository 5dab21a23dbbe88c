// An import killed at any moment and started again until it is done leaves
// whole catalog files and every card image in the library exactly once,
// byte for byte, with all its rows, and its buddy files beside it; a moved
// source is gone exactly when its image is in. The child is this test binary in a mode of its own: it
// resumes the jobs it finds in the root database (or writes the first one)
// and imports until the parent kills it with SIGKILL.
#include "MasterFileFixture.h"

#include "CameraTestSupport.h"
#include "TaskTestSupport.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "library/import/FolderImportAsset.h"
#include "library/base/ImportSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace {

const char* const kImportKillFolder = "ZANDREL_IMPORT_KILL_FOLDER";
const char* const kImportKillMode = "ZANDREL_IMPORT_KILL_MODE";
const QUuid kKillCatalogGuid(QStringLiteral("{6b1f0c8e-4a55-4d2e-9a57-1d2f0b8a7c31}"));

class ImportKillChild : public MasterFileFixture
{
};

// Runs only as the child: imports until killed, or until no job is left.
TEST_F(ImportKillChild, DISABLED_ImportsUntilKilled)
{
    const QString work = qEnvironmentVariable(kImportKillFolder);
    const QString mode = qEnvironmentVariable(kImportKillMode);
    ASSERT_FALSE(work.isEmpty());
    QDir().mkpath(work + QStringLiteral("/catalog"));
    const DbIndex index = DbManager::instance()->registerCatalog("kill", "kill", kKillCatalogGuid,
                                                                 BString(work + QStringLiteral("/catalog")), false);
    ASSERT_TRUE(AssetDB::initializeDb(index, DbManager::instance()->spec(index)));
    AssetDB::s_removeImports = false;
    ASSERT_TRUE(DbManager::instance()->openRoot(BString(work + QStringLiteral("/rootdb"))));
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        query.exec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) select 'k', 'k', '%1', "
                                  "'/nowhere', 'true' where not exists (select 1 from DB where guid = '%1')")
                       .arg(kKillCatalogGuid.toString()));
    }
    ImportJobTable& jobs = CatalogTables::instance().importJobTable();
    const QString marker = work + QStringLiteral("/started-") + mode;
    if (!QFileInfo::exists(marker)) {
        ImportSettings settings;
        settings.MoveCopy = mode == QLatin1String("move") ? 0 : 1;
        settings.ImportPath = work + QStringLiteral("/") + mode;
        settings.LibraryUuid = kKillCatalogGuid.toString();
        settings.LibraryID = 1;
        ImportJobTable::ImportJob job;
        job.db = kKillCatalogGuid;
        job.data = BString(settings.toString());
        ASSERT_FALSE(jobs.createJob(job, QUuid::createUuid()).uid.isNull());
        QFile(marker).open(QIODevice::WriteOnly);
    }
    std::printf("KILL-READY\n");
    std::fflush(stdout);
    for (;;) {
        const QList<ImportJobTable::ImportJob> left = jobs.jobs(-1);
        if (left.isEmpty())
            break;
        for (const ImportJobTable::ImportJob& row : left) {
            const AssetPtr<FolderImportAsset> job(new FolderImportAsset(row.uid));
            ASSERT_EQ(wait(job), 0);
            // What the import manager does when a job ends.
            CatalogTables::instance().importMasterTable().removeMasters(row.uid);
            jobs.removeJob(row);
        }
    }
    tasktest::drainNotifications();
    std::printf("IMPORT-DONE\n");
    std::fflush(stdout);
}

QString killText(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    QString result = QStringLiteral("<error>");
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        else if (rc == SQLITE_DONE)
            result = QString();
    }
    sqlite3_finalize(statement);
    return result;
}

QByteArray killHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

TEST(ImportKillTest, AKilledImportResumesToEveryImageOnceWithAllItsRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.path();
    QMap<QByteArray, QString> sources; // content hash -> card file
    QMap<QByteArray, QString> buddies; // content hash -> the image file name it belongs beside
    const int perCard = 24;
    QDir().mkpath(work + QStringLiteral("/child-temp"));
    for (const QString& mode : {QStringLiteral("copy"), QStringLiteral("move")}) {
        QDir().mkpath(work + QLatin1Char('/') + mode);
        for (int i = 0; i < perCard; ++i) {
            const QString path = QStringLiteral("%1/%2/%2_%3.jpg").arg(work, mode).arg(i, 2, 10, QLatin1Char('0'));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(cameratest::makeJpeg(40 + i + (mode == QLatin1String("move") ? 100 : 0), 32));
            file.close();
            sources.insert(killHash(path), path);
            // Every other image has a standard sidecar and a sound note.
            if (i % 2)
                continue;
            const QString base = path.left(path.size() - 4);
            const QByteArray sidecar = QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'><!-- %1 --></x:xmpmeta>")
                                           .arg(base)
                                           .toUtf8();
            for (const auto& buddy : {qMakePair(QStringLiteral(".xmp"), sidecar),
                                      qMakePair(QStringLiteral(".wav"), ("RIFF" + base).toUtf8())}) {
                QFile other(base + buddy.first);
                ASSERT_TRUE(other.open(QIODevice::WriteOnly));
                other.write(buddy.second);
                other.close();
                buddies.insert(killHash(base + buddy.first), QFileInfo(path).fileName());
            }
        }
    }
    // A fixed seed; ZANDREL_IMPORT_KILL_SEED tries others.
    const unsigned seed = qEnvironmentVariableIsSet("ZANDREL_IMPORT_KILL_SEED")
        ? unsigned(qEnvironmentVariableIntValue("ZANDREL_IMPORT_KILL_SEED"))
        : 20261219u;
    std::mt19937 random(seed);
    int rounds = 0;
    int kills = 0;
    for (const QString& mode : {QStringLiteral("copy"), QStringLiteral("move")}) {
        bool done = false;
        for (int round = 0; round < 60 && !done; ++round, ++rounds) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(kImportKillFolder, work);
            environment.insert(kImportKillMode, mode);
            // A killed child never removes its fixture's folder: it makes it inside the work folder.
            environment.insert(QStringLiteral("TMPDIR"), work + QStringLiteral("/child-temp"));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_also_run_disabled_tests", "--gtest_filter=ImportKillChild.DISABLED_ImportsUntilKilled"});
            ASSERT_TRUE(child.waitForStarted());
            QByteArray output;
            while (!output.contains("KILL-READY") && child.waitForReadyRead(30000))
                output += child.readAllStandardOutput();
            ASSERT_TRUE(output.contains("KILL-READY")) << output.right(3000).constData();
            // Later rounds wait longer, so that the import ends at last.
            const int delay = int(random() % (30 + 25 * round));
            if (!child.waitForFinished(delay)) {
                child.kill();
                ++kills;
                ASSERT_TRUE(child.waitForFinished());
            }
            output += child.readAllStandardOutput();
            done = output.contains("IMPORT-DONE");

            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((work + QStringLiteral("/catalog/base")).toUtf8().constData(), &db), SQLITE_OK);
            for (const char* file : {"thumbs", "settings", "meta"}) {
                const QString attach = QStringLiteral("ATTACH DATABASE '%1/catalog/%2' AS %3Db")
                                           .arg(work, QLatin1String(file),
                                                QLatin1String(file == QByteArray("thumbs") ? "thumb" : file));
                sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
            }
            for (const char* check : {"PRAGMA main.integrity_check", "PRAGMA thumbDb.integrity_check",
                                      "PRAGMA settingsDb.integrity_check", "PRAGMA metaDb.integrity_check"})
                EXPECT_EQ(killText(db, QLatin1String(check)), QStringLiteral("ok")) << check << " " << mode.toStdString();
            sqlite3_close(db);
            ASSERT_FALSE(HasFailure());
        }
        ASSERT_TRUE(done) << mode.toStdString() << " never finished";
    }
    EXPECT_GT(kills, 3) << "the child was hardly ever stopped midway";

    // Every card image once in the library, byte for byte; nothing else.
    const QString library = work + QStringLiteral("/catalog/assets");
    QMap<QByteArray, QStringList> found;
    QStringList strays;
    QDirIterator it(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String(".cache.noindex")))
            continue;
        const QByteArray hash = killHash(path);
        if (sources.contains(hash) || buddies.contains(hash))
            found[hash].append(path);
        else
            strays.append(path);
    }
    EXPECT_TRUE(strays.isEmpty()) << strays.join(QLatin1Char(' ')).toStdString();
    for (auto source = sources.cbegin(); source != sources.cend(); ++source)
        EXPECT_EQ(found.value(source.key()).size(), 1) << source.value().toStdString() << ": "
                                                        << found.value(source.key()).join(' ').toStdString();
    // Each buddy once, beside its image under the image's base name.
    for (auto buddy = buddies.cbegin(); buddy != buddies.cend(); ++buddy) {
        const QStringList copies = found.value(buddy.key());
        ASSERT_EQ(copies.size(), 1) << buddy.value().toStdString() << ": " << copies.join(' ').toStdString();
        const QFileInfo placed(copies.first());
        EXPECT_TRUE(QFileInfo::exists(placed.absolutePath() + QLatin1Char('/') + buddy.value()))
            << copies.first().toStdString();
    }
    // A moved source is gone, since every image is in; copies stay.
    EXPECT_EQ(QDir(work + QStringLiteral("/move")).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_EQ(QDir(work + QStringLiteral("/copy")).entryList(QDir::Files).size(), perCard + perCard);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((work + QStringLiteral("/catalog/base")).toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, QStringLiteral("ATTACH DATABASE '%1/catalog/meta' AS metaDb").arg(work).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    const QString images = QString::number(2 * perCard);
    EXPECT_EQ(killText(db, QStringLiteral("select count(*) from Master where remove = 0")), images);
    EXPECT_EQ(killText(db, QStringLiteral("select count(*) from MasterFile where remove = 0")), images);
    EXPECT_EQ(killText(db, QStringLiteral("select count(*) from Version where remove = 0")), images);
    EXPECT_EQ(killText(db, QStringLiteral("select count(*) from Container where remove = 0 and type = 2")), images);
    EXPECT_EQ(killText(db, QStringLiteral("select count(distinct childID) from metaDb.Browse where remove = 0")), images)
        << "each image has its browse rows";
    EXPECT_EQ(killText(db, QStringLiteral("select count(*) from (select filename, pathID from MasterFile where remove = 0 "
                                          "group by filename, pathID having count(*) > 1)")),
              QStringLiteral("0"));
    EXPECT_EQ(killText(db, QStringLiteral("select count(*) from ImportMaster")), QStringLiteral("0"));
    sqlite3_close(db);
    std::printf("import kill test: seed %u, %d rounds, %d kills\n", seed, rounds, kills);
}

} // namespace
