// Whether another process holds a catalog file, asked with and without a
// connection of this process to the file: another process's lock is seen,
// this process's own never, and asking leaves this process's lock in force
// (a descriptor of the file closed here would drop it).
#include "catalog/engine/CatalogFileLocks.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the kernel lists a lock of this process on `file`.
bool lockedByThisProcess(const QString& file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return false;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino));
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(4) == pid && fields.at(5).endsWith(inode))
            return true;
    }
    return false;
}

} // namespace

TEST(CatalogFileLocks, AnotherProcessesLockIsSeenAndThisProcessesNeverDropped)
{
    struct Case
    {
        const char* who;
        bool otherHolds;
        // This process has a connection open on the file, and holds it.
        bool openHere;
        bool lockedHere;
        bool held;
    };
    const Case cases[] = {
        {"nobody, no connection here", false, false, false, false},
        {"nobody, a connection here", false, true, false, false},
        {"this process", false, true, true, false},
        {"another process, no connection here", true, false, false, true},
        {"another process, a connection here", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("base"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        if (!c.openHere)
            closing.reset();
        if (c.lockedHere) {
            ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            ASSERT_TRUE(lockedByThisProcess(file));
        }
        QProcess other;
        if (c.otherHolds) {
            other.start(QStringLiteral(ZANDREL_LOCK_HELPER), {file, QStringLiteral("30")});
            ASSERT_TRUE(other.waitForStarted(5000));
            ASSERT_TRUE(other.waitForReadyRead(20000)) << other.readAllStandardError().toStdString();
            ASSERT_EQ(other.readLine().trimmed(), QByteArray("held"));
        }
        // Twice: the second answer comes the way the first one found.
        EXPECT_EQ(CatalogFileLocks::heldElsewhere(file), c.held);
        EXPECT_EQ(CatalogFileLocks::heldElsewhere(file), c.held);
        if (c.lockedHere) {
            EXPECT_TRUE(lockedByThisProcess(file)) << "asking dropped this process's own lock";
        }
        if (c.otherHolds) {
            other.closeWriteChannel();
            EXPECT_TRUE(other.waitForFinished(20000));
            EXPECT_FALSE(CatalogFileLocks::heldElsewhere(file)) << "let go";
        }
    }
}
