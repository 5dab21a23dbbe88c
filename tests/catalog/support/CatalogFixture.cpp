#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/RootTable.h"
#include "core/base/BUuid.h"
#include "tasks/assets/AssetHub.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <mutex>
#include <vector>
#include <sqlite3.h>

namespace catalogtest {

namespace {

std::atomic<int> s_diskErrors{0};

std::mutex s_registeredLock;
std::vector<DbIndex> s_registered;

void countFatal(const QString&, const QString&)
{
    ++s_diskErrors;
}

} // namespace

DbIndex registerFolder(const QString& folder)
{
    CatalogTables::install();
    AssetHub::setFatalHandler(&countFatal);
    const DbIndex index = DbManager::instance()->registerCatalog("test", "test", BUuid::createUuid(), folder, false);
    std::lock_guard<std::mutex> locker(s_registeredLock);
    s_registered.push_back(index);
    return index;
}

void unmountRegistered()
{
    std::vector<DbIndex> registered;
    {
        std::lock_guard<std::mutex> locker(s_registeredLock);
        registered.swap(s_registered);
    }
    for (DbIndex index : registered)
        DbManager::instance()->unmount(index);
}

DbIndex makeCatalog(const QString& folder)
{
    QDir().mkpath(folder);
    const DbIndex index = registerFolder(folder);
    CatalogTables::instance().createTables(index);
    return index;
}

QVariant rawValue(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QVariant result;
    if (sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            if (sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
                result = qint64(sqlite3_column_int64(statement, 0));
            else if (sqlite3_column_type(statement, 0) != SQLITE_NULL)
                result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

void rawExec(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // A worker of the program may be reading the file (a sidecar writer
    // after a command): the statement waits for it instead of failing.
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
}

int diskErrorsSeen()
{
    QCoreApplication::sendPostedEvents();
    return s_diskErrors.load();
}

void CatalogTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_index = makeCatalog(folder());
    m_diskErrorsBefore = diskErrorsSeen();
}

void CatalogTest::TearDown()
{
    unmountRegistered();
}

void CatalogTest::exec(const QString& sql, DbIndex index)
{
    BSqlQuery query(index ? index : m_index, true);
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
}

QVariant CatalogTest::value(const QString& sql)
{
    BSqlQuery query(m_index, false);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    return query.next() ? query.value(0) : QVariant();
}

} // namespace catalogtest
