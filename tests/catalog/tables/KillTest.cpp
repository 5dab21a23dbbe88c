// A process killed in the middle of its commits leaves every catalog file
// intact and every transaction whole: a child process (this test binary in
// a mode of its own) commits transactions spanning "base" and an attached
// file until the parent kills it with SIGKILL at a random moment.
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/PathTable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <random>
#include <sqlite3.h>

using namespace catalogtest;

namespace {

const char* const kFolderVariable = "ZANDREL_KILL_TEST_FOLDER";
const char* const kRoundVariable = "ZANDREL_KILL_TEST_ROUND";

// Runs only as the child: commits until it is killed.
TEST(DISABLED_KillChild, CommitsUntilKilled)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    const QString round = qEnvironmentVariable(kRoundVariable);
    const DbIndex index = registerFolder(folder);
    PathTableItem path;
    ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(path, index, "/kill"));
    std::printf("KILL-READY\n");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        BSqlTransaction transaction(index, true);
        transaction.transaction();
        const MasterTableItem master = CatalogTables::instance().masterTable().getItemOrAdd(
            QStringLiteral("r%1-%2.jpg").arg(round).arg(i), "/kill", "", path.id, HID());
        BSqlQuery& query = *transaction.query();
        query.prepare("INSERT INTO thumbDb.KillCheck (id) VALUES (?)");
        query.addBindValue(qint64(master.id.row()));
        ASSERT_TRUE(master.isNew && query.exec());
        ASSERT_TRUE(transaction.commit());
    }
}

QString rawText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    QString result = QStringLiteral("<error>");
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        else if (rc == SQLITE_DONE)
            result = QString();
    }
    sqlite3_finalize(statement);
    return result;
}

TEST_F(CatalogTest, KilledWriterLeavesIntactFilesAndWholeTransactions)
{
    {
        BSqlQuery query(m_index, true);
        ASSERT_TRUE(query.exec("CREATE TABLE thumbDb.KillCheck (id INTEGER)"));
    }
    std::mt19937 random(20261217);
    qint64 committed = 0;
    for (int round = 0; round < 30; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kFolderVariable, folder());
        environment.insert(kRoundVariable, QString::number(round));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_KillChild.CommitsUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        while (!output.contains("KILL-READY") && child.waitForReadyRead(30000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("KILL-READY")) << output.constData();
        QThread::msleep(2 + random() % 40);
        child.kill();
        ASSERT_TRUE(child.waitForFinished());

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(base().toUtf8().constData(), &db), SQLITE_OK);
        for (const char* file : {"thumbs", "settings", "meta"}) {
            const QString attach = QStringLiteral("ATTACH DATABASE '%1/%2' AS %3Db")
                                       .arg(folder(), QLatin1String(file),
                                            QLatin1String(file == QByteArray("thumbs") ? "thumb" : file));
            ASSERT_EQ(sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        for (const char* check : {"PRAGMA main.integrity_check", "PRAGMA thumbDb.integrity_check",
                                  "PRAGMA settingsDb.integrity_check", "PRAGMA metaDb.integrity_check"})
            EXPECT_EQ(rawText(db, check), QStringLiteral("ok")) << check << " round " << round;
        const char* const wholes[] = {
            "SELECT count(*) FROM ID WHERE type = 1 AND id NOT IN (SELECT id FROM MasterFile)",
            "SELECT count(*) FROM MasterFile WHERE id NOT IN (SELECT id FROM ID WHERE type = 1)",
            "SELECT count(*) FROM MasterFile WHERE id NOT IN (SELECT id FROM Master)",
            "SELECT count(*) FROM Master WHERE id NOT IN (SELECT id FROM MasterFile)",
            "SELECT count(*) FROM Master WHERE id NOT IN (SELECT id FROM thumbDb.KillCheck)",
            "SELECT count(*) FROM thumbDb.KillCheck WHERE id NOT IN (SELECT id FROM Master)",
        };
        for (const char* whole : wholes)
            EXPECT_EQ(rawText(db, whole), QStringLiteral("0")) << whole << " round " << round;
        committed = rawText(db, "SELECT count(*) FROM thumbDb.KillCheck").toLongLong();
        const QString halves =
            rawText(db, "SELECT group_concat(id) FROM Master WHERE id NOT IN (SELECT id FROM thumbDb.KillCheck)");
        sqlite3_close(db);
        // Once broken, later rounds only repeat the finding.
        ASSERT_FALSE(HasFailure()) << "masters without their row in the attached file: " << halves.toStdString();
    }
    // The rounds did commit work (the check is not vacuous).
    EXPECT_GT(committed, 30);
}

} // namespace
