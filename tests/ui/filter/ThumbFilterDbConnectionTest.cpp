// The filter's work database: attaching and detaching catalogs, refusing
// what is not a mounted catalog without creating files, read-only access,
// awkward folder names, and the bound on waiting for a busy catalog.
#include "FilterFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "ui/filter/ThumbFilterDbConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>

#include <sqlite3.h>
#include <thread>

using namespace browsertest;

namespace {

using Use = ThumbFilterDbConnection::Use;

class FilterConnectionTest : public FilterTest
{
protected:
    static QStringList schemas(ThumbFilterDbConnection& connection)
    {
        BSqlQuery query(connection, false);
        QStringList out;
        if (query.exec(QStringLiteral("select name from pragma_database_list where name like 'db%' order by name")))
            while (query.next())
                out.append(query.value(0).toString());
        return out;
    }
    static QStringList listing(const QString& folder)
    {
        QStringList out;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QFile file(dir.filePath(name));
            const QByteArray hash =
                file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1) : "";
            out.append(name + QLatin1Char('=') + QString::fromLatin1(hash.toHex()));
        }
        return out;
    }
};

TEST_F(FilterConnectionTest, UseAttachesOnceAndUnuseDetachesAll)
{
    BrowserCatalog& a = newCatalog();
    BrowserCatalog& b = newCatalog();
    ThumbFilterDbConnection connection;
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    EXPECT_EQ(connection.use(b.index), Use::Attached);
    const QString na = QString::number(a.index), nb = QString::number(b.index);
    // Listed by name: "db10" comes before "db9" once the catalogs' numbers
    // reach two digits (earlier tests of the same process mounted others).
    QStringList attached{"db" + na, "db" + na + "_meta", "db" + nb, "db" + nb + "_meta"};
    attached.sort();
    EXPECT_EQ(schemas(connection), attached);
    {
        BSqlQuery query(connection, false);
        ASSERT_TRUE(query.exec(QStringLiteral("select count(*) from db%1.Container").arg(na)));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 1); // the folder's entry in the root
    }
    connection.unuse();
    EXPECT_TRUE(schemas(connection).isEmpty());
    EXPECT_FALSE(connection.isUsed(a.index));

    // Destroyed while attached: the files are let go, a writer gets them.
    {
        ThumbFilterDbConnection attached;
        attached.use(a.index);
        BSqlQuery read(attached, false);
        ASSERT_TRUE(read.exec(QStringLiteral("select count(*) from db%1.Version").arg(na)));
    }
    BSqlTransaction transaction(a.index, true);
    transaction.transaction();
    BSqlQuery write(a.index, true);
    EXPECT_TRUE(write.exec(QStringLiteral("update Version set rating = 1")));
    EXPECT_TRUE(transaction.commit());
}

// Within a pass a catalog stays attached from one step to the next, one
// catalog at a time; a refused one is tried again, and the pass's end lets
// every file go.
TEST_F(FilterConnectionTest, StepsOfAPassShareOneAttachedCatalog)
{
    BrowserCatalog& a = newCatalog();
    BrowserCatalog& b = newCatalog();
    const QString na = QString::number(a.index), nb = QString::number(b.index);
    ThumbFilterDbConnection connection;

    // Outside a pass the end of a use detaches at once.
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    connection.endUse();
    EXPECT_TRUE(schemas(connection).isEmpty());

    connection.beginPass();
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    connection.endUse();
    EXPECT_EQ(schemas(connection), QStringList({"db" + na, "db" + na + "_meta"}));
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    connection.endUse();
    // Another catalog takes the kept one's place.
    EXPECT_EQ(connection.use(b.index), Use::Attached);
    EXPECT_EQ(schemas(connection), QStringList({"db" + nb, "db" + nb + "_meta"}));
    connection.endUse();
    // A refused catalog is not kept as refused for the rest of the pass.
    DbManager::instance()->unmount(a.index);
    EXPECT_EQ(connection.use(a.index), Use::Refused);
    EXPECT_TRUE(schemas(connection).isEmpty());
    connection.endUse();
    DbManager::instance()->mount(a.index);
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    connection.endUse();
    connection.endPass();
    EXPECT_TRUE(schemas(connection).isEmpty());
    EXPECT_FALSE(connection.isUsed(a.index));

    // The files are let go: a writer gets them.
    BSqlTransaction transaction(a.index, true);
    transaction.transaction();
    BSqlQuery write(a.index, true);
    EXPECT_TRUE(write.exec(QStringLiteral("update Version set rating = 2")));
    EXPECT_TRUE(transaction.commit());
}

TEST_F(FilterConnectionTest, RefusedCatalogCountsAsUsedUntilUnuse)
{
    BrowserCatalog& a = newCatalog();
    DbManager::instance()->unmount(a.index);
    ThumbFilterDbConnection connection;
    EXPECT_EQ(connection.use(a.index), Use::Refused);
    DbManager::instance()->mount(a.index);
    EXPECT_EQ(connection.use(a.index), Use::Refused); // not retried
    EXPECT_TRUE(connection.isUsed(a.index));
    connection.unuse();
    EXPECT_EQ(connection.use(a.index), Use::Attached);
}

// A detach that a writer kept busy leaves the schema attached while the
// record of it is gone; the next use must take it, not refuse the catalog
// (a refused catalog's entries leave the output).
TEST_F(FilterConnectionTest, SchemaLeftAttachedIsUsedAsItIs)
{
    BrowserCatalog& a = newCatalog();
    ThumbFilterDbConnection connection;
    const QString na = QString::number(a.index);
    {
        BSqlQuery query(connection, false);
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS db%1").arg(na));
        query.addBindValue(CatalogVfs::uri(DbManager::instance()->spec(a.index).url.toQString() + "/base")
                           + QStringLiteral("&mode=ro"));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    EXPECT_EQ(schemas(connection), QStringList({"db" + na, "db" + na + "_meta"}));
    connection.unuse();
    EXPECT_TRUE(schemas(connection).isEmpty());
}

TEST_F(FilterConnectionTest, NothingIsCreatedOrWritten)
{
    BrowserCatalog& a = newCatalog();
    // A registered folder without catalog files, mounted; an index with no
    // catalog at all (its folder path is empty, which would name "/base").
    const QString empty = m_dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const DbIndex bare = DbManager::instance()->registerCatalog("bare", "bare", BUuid::createUuid(), BString(empty), false);
    DbManager::instance()->mount(bare);
    // Mounting opened the catalog's own connection, which made files: a
    // folder that has lost them is what the filter must not recreate.
    for (const QString& name : QDir(empty).entryList(QDir::Files | QDir::NoDotAndDotDot))
        QFile::remove(QDir(empty).filePath(name));
    const DbIndex missing = DbManager::instance()->catalogCount() + 5;
    const QStringList before = listing(a.folderPath);
    const bool rootBaseBefore = QFile::exists(QStringLiteral("/base"));

    ThumbFilterDbConnection connection;
    EXPECT_EQ(connection.use(bare), Use::Refused);
    EXPECT_EQ(connection.use(missing), Use::Refused);
    EXPECT_EQ(connection.use(a.index), Use::Attached);
    BSqlQuery query(connection, true);
    for (const QString& sql : {QStringLiteral("insert into db%1.Version (id, name) values (999999, 'x')"),
                               QStringLiteral("update db%1.Version set rating = 5"),
                               QStringLiteral("create table db%1_meta.Intruder (x)")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_FALSE(query.exec(sql.arg(a.index)));
    }
    connection.unuse();
    EXPECT_TRUE(QDir(empty).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QFile::exists(QStringLiteral("/base")), rootBaseBefore);
    EXPECT_EQ(listing(a.folderPath), before);
    DbManager::instance()->unmount(bare);
}

TEST_F(FilterConnectionTest, FolderNameWithUriCharacters)
{
    BrowserCatalog& odd = newCatalog(QStringLiteral("a#b?c%d"));
    odd.addVersion(variedFields(1, 3));
    ThumbFilterDbConnection connection;
    ASSERT_EQ(connection.use(odd.index), Use::Attached);
    BSqlQuery query(connection, false);
    ASSERT_TRUE(query.exec(QStringLiteral("select count(*) from db%1.Version").arg(odd.index)));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter("a").size(), 1);
}

TEST_F(FilterConnectionTest, BusyCatalogFailsWithinTheBound)
{
    BrowserCatalog& a = newCatalog();
    // The catalog's own writer locks only while it commits (readers see the
    // last commit until then), so a plain connection holds the lock here.
    const QByteArray base =
        QFile::encodeName(DbManager::instance()->spec(a.index).url.toQString() + QStringLiteral("/base"));
    QSemaphore locked, release;
    std::thread writer([&] {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(base.constData(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE; UPDATE Version SET rating = 2", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        locked.release();
        release.acquire();
        EXPECT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    });
    locked.acquire();
    ThumbFilterDbConnection connection;
    QElapsedTimer watch;
    watch.start();
    const Use use = connection.use(a.index);
    bool failedBusy = use == Use::Busy;
    if (use == Use::Attached) {
        BSqlQuery query(connection, false);
        failedBusy = !query.exec(QStringLiteral("select count(*) from db%1.Version").arg(a.index))
            && ThumbFilterDbConnection::isBusy(query.lastError());
    }
    const qint64 waited = watch.elapsed();
    release.release();
    writer.join();
    EXPECT_TRUE(failedBusy);
    EXPECT_GE(waited, ThumbFilterDbConnection::kBusyBoundMs - 5);
    EXPECT_LT(waited, ThumbFilterDbConnection::kBusyBoundMs + 200);
}

} // namespace
