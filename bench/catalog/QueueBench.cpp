// The import list and the preview queue against the plain SQLite C API in
// the same run: 10,000 found files listed in lists of 100 and then updated,
// and claims of 20 versions from a queue of 100,000.
#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "core/base/BUuid.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

constexpr int kFiles = 10000;
constexpr int kListSize = 100;
constexpr int kQueued = 100000;
constexpr int kGrab = 20;

QString filePath(int i)
{
    return QStringLiteral("/bench/import/IMG_%1.CR2").arg(i, 6, 10, QLatin1Char('0'));
}

// The root database (shared by the whole run) and its DB listing of each
// catalog registered here.
struct Root {
    Root()
    {
        file = dir.path() + QStringLiteral("/rootdb");
        DbManager::instance()->openRoot(file);
        AssetDB::initializeRootdb(DbManager::instance()->rootConnection());
    }
    void list(DbIndex index)
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        query.prepare(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values ('b', 'b', ?, "
                                     "'', 'false')"));
        query.addBindValue(DbManager::instance()->guidOf(index).toString());
        query.exec();
    }
    QTemporaryDir dir;
    QString file;
};

Root& root()
{
    static Root instance;
    return instance;
}

// A new catalog with a job that imports into it.
struct ImportCatalog {
    ImportCatalog()
    {
        folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        CatalogTables::instance().createTables(index);
        root().list(index);
        job = BUuid::createUuid();
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        query.prepare(QStringLiteral("insert into ImportJob values (?, ?, 0, 0, '')"));
        query.addBindValue(job.toString());
        query.addBindValue(DbManager::instance()->guidOf(index).toString());
        query.exec();
    }
    QTemporaryDir dir;
    QString folder;
    DbIndex index = 0;
    QUuid job;
};

// The files `from` to `from` + 100 of the job; `created` gives each its
// master and the state that follows.
QList<ImportMasterTable::ImportMaster> fileList(const QUuid& job, int from, bool created)
{
    QList<ImportMasterTable::ImportMaster> list;
    for (int i = from; i < from + kListSize; ++i) {
        ImportMasterTable::ImportMaster master;
        master.jobUid = job;
        master.path = filePath(i);
        if (created) {
            master.id = quint64(5000 + i);
            master.state = ImportMasterTable::MasterCreated;
        }
        list.append(master);
    }
    return list;
}

void listThroughTable(ImportCatalog& catalog)
{
    ImportMasterTable& table = CatalogTables::instance().importMasterTable();
    for (int from = 0; from < kFiles; from += kListSize)
        table.addMasters(fileList(catalog.job, from, false));
    for (int from = 0; from < kFiles; from += kListSize)
        table.updateMaster(fileList(catalog.job, from, true));
}

void QueueBindText(sqlite3_stmt* statement, int position, const QByteArray& text)
{
    sqlite3_bind_text(statement, position, text.constData(), text.size(), SQLITE_TRANSIENT);
}

// The anchor: the same statements on one connection to the base file.
// With `attached` the connection also attaches the catalog's other three
// files, as every catalog connection does: a write transaction then locks
// all four files, and its commit writes a super-journal. That form shows
// what the four-file layout itself costs.
void listThroughRawConnection(ImportCatalog& catalog, bool attached)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(CatalogVfs::uri(catalog.folder + QStringLiteral("/base")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=normal", nullptr, nullptr, nullptr);
    if (attached) {
        for (const char* file : {"thumbs", "settings", "meta"}) {
            const QString schema = QString::fromLatin1(file) == "thumbs" ? "thumbDb" : QString(file) + "Db";
            const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS %2")
                                       .arg(CatalogVfs::uri(catalog.folder + "/" + file), schema);
            sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, QStringLiteral("PRAGMA %1.synchronous=normal").arg(schema).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
        }
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into ImportMaster (id, jobUid, path, state) values (0, ?, ?, 0)", -1, &insert,
                       nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "update ImportMaster set id = ?, state = ? where jobUid = ? and path = ?", -1, &update,
                       nullptr);
    const QByteArray job = catalog.job.toString().toUtf8();
    for (int from = 0; from < kFiles; from += kListSize) {
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
        for (int i = from; i < from + kListSize; ++i) {
            QueueBindText(insert, 1, job);
            QueueBindText(insert, 2, filePath(i).toUtf8());
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (int from = 0; from < kFiles; from += kListSize) {
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
        for (int i = from; i < from + kListSize; ++i) {
            sqlite3_bind_int64(update, 1, 5000 + i);
            sqlite3_bind_int(update, 2, 1);
            QueueBindText(update, 3, job);
            QueueBindText(update, 4, filePath(i).toUtf8());
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
}

void listThroughRaw(ImportCatalog& catalog)
{
    listThroughRawConnection(catalog, false);
}

void listThroughRawAttached(ImportCatalog& catalog)
{
    listThroughRawConnection(catalog, true);
}

void onFreshImport(benchmark::State& state, void (*list)(ImportCatalog&))
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<ImportCatalog>();
        state.ResumeTiming();
        list(*catalog);
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
}

void BM_ImportListTable(benchmark::State& state)
{
    onFreshImport(state, listThroughTable);
}

void BM_ImportListRawSqlite(benchmark::State& state)
{
    onFreshImport(state, listThroughRaw);
}

void BM_ImportListAttachedRawSqlite(benchmark::State& state)
{
    onFreshImport(state, listThroughRawAttached);
}

// One queue of 100,000 waiting versions of an open catalog.
struct PreviewQueue {
    PreviewQueue()
    {
        QList<DbID> ids;
        for (int i = 1; i <= kQueued; ++i)
            ids.append(DbID(catalog.index, quint64(i)));
        CatalogTables::instance().importPreviewTable().addVersions(ids, false);
    }
    ImportCatalog catalog;
};

PreviewQueue& queue()
{
    static PreviewQueue instance;
    return instance;
}

void BM_GrabPreviewsTable(benchmark::State& state)
{
    queue();
    ImportPreviewTable& table = CatalogTables::instance().importPreviewTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.grabNextVersions(kGrab));
}

void BM_GrabPreviewsRawSqlite(benchmark::State& state)
{
    queue();
    sqlite3* db = nullptr;
    sqlite3_open_v2(root().file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "select db, id from ImportPreview where inflight = 0 order by tmp desc, jobUid asc, id asc "
                       "limit 1",
                       -1, &select, nullptr);
    sqlite3_stmt* claim = nullptr;
    sqlite3_prepare_v2(db, "update ImportPreview set inflight = 1 where id = ? and db = ?", -1, &claim, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
        for (int i = 0; i < kGrab; ++i) {
            if (sqlite3_step(select) != SQLITE_ROW)
                break;
            const QByteArray guid(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            const sqlite3_int64 id = sqlite3_column_int64(select, 1);
            sqlite3_reset(select);
            sqlite3_bind_int64(claim, 1, id);
            QueueBindText(claim, 2, guid);
            sqlite3_step(claim);
            sqlite3_reset(claim);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(select);
    sqlite3_finalize(claim);
    sqlite3_close(db);
}

BENCHMARK(BM_ImportListTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportListRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportListAttachedRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrabPreviewsTable)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_GrabPreviewsRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
