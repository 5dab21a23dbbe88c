// Query containers against the plain SQLite C API running the same
// statements (prepared once; key lists bound as JSON arrays, as the query
// container binds them), in the same run, on the same catalog files:
// a full pass of a folder-and-subfolders query over 10,000 folders, a
// revalidation after 1,000 snooped entries, and the picture sizes of 10,000
// new entries in two catalogs.
#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "core/base/ChangeHub.h"
#include "library/containers/ContainerAsset.h"
#include "library/containers/NContainerAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/ItemSizeTable.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kParents = 100;
constexpr int kChildrenEach = 100; // 10,000 subfolders under 100 folders
constexpr int kVersionsEach = 2;
constexpr int kPending = 1000;
constexpr int kSizeEntries = 5000; // per catalog, two catalogs
constexpr qint64 kFirstId = 100000;

// The statements the query container runs.
const char* const kCollect =
    "with recursive below(id) as (select ? union select c.childID from Container c join ContainerInfo ci on ci.id "
    "= c.childID join below on c.id = below.id where c.type = 4 and c.remove = 0 and ci.remove = 0) select id from "
    "below";
const char* const kEntries = "select C.hid, C.childID, C.type from Container C where C.id in (select value from "
                             "json_each(?)) and C.remove = 0";
const char* const kPendingEntries =
    "select C.hid, C.childID, C.type from Container C where C.id in (select value from json_each(?)) and C.hid in "
    "(select value from json_each(?)) and C.remove = 0";

template <class List, class Key> std::string keyArray(const List& list, Key key)
{
    std::string text = "[";
    for (const auto& item : list) {
        if (text.size() > 1)
            text += ',';
        text += std::to_string(key(item));
    }
    return text + "]";
}

void exec(BSqlQuery& query, const QString& sql, const QVariantList& values)
{
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        qFatal("bench set-up failed: %s", qPrintable(query.lastError().text()));
}

// A catalog whose top folder holds kParents folders of kChildrenEach
// subfolders, each with kVersionsEach versions (half of them cropped).
struct QueryContainerCatalog
{
    QueryContainerCatalog()
    {
        folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        AssetDB::initializeDb(index, DbManager::instance()->spec(index));
        BSqlQuery query(index, true);
        query.connection().transaction(true);
        qint64 next = kFirstId;
        top = next++;
        exec(query, "insert into ContainerInfo (id, pathID, parentID, remove) values (?, 0, 1, 0)", {top});
        for (int p = 0; p < kParents; ++p) {
            const qint64 parent = next++;
            addFolder(query, parent, top);
            for (int c = 0; c < kChildrenEach; ++c) {
                const qint64 child = next++;
                addFolder(query, child, parent);
                for (int v = 0; v < kVersionsEach; ++v) {
                    const qint64 master = next++;
                    const qint64 version = next++;
                    exec(query, "insert into Master (id, fileWidth, fileHeight, remove) values (?, 4000, 3000, 0)",
                         {master});
                    exec(query, "insert into Version (id, masterID, settingID, rating, remove) values (?, ?, ?, 3, 0)",
                         {version, master, version});
                    if (v == 0) {
                        for (const char* name : {"cropdpi", "cropwidth", "cropheight", "cropstyle"})
                            exec(query,
                                 "insert into settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                                 "values (?, 0, ?, ?, 0)",
                                 {version, QString::fromLatin1(name), QString::fromLatin1(name[4] == 'd' ? "300" : "2")});
                    }
                    exec(query, "insert into Container (id, childID, type, master, isStack, remove) "
                                "values (?, ?, 2, ?, 0, 0)",
                         {child, version, master});
                    entries.append(HID(index, query.lastInsertId().toULongLong()));
                }
            }
        }
        query.connection().commit();
    }
    void addFolder(BSqlQuery& query, qint64 id, qint64 parent)
    {
        exec(query, "insert into ContainerInfo (id, pathID, parentID, remove) values (?, ?, ?, 0)", {id, id, parent});
        exec(query, "insert into Container (id, childID, type, isStack, remove) values (?, ?, 4, 0, 0)", {parent, id});
    }

    QTemporaryDir dir;
    QString folder;
    DbIndex index = 0;
    qint64 top = 0;
    QList<HID> entries;
};

QueryContainerCatalog& first()
{
    static QueryContainerCatalog catalog;
    return catalog;
}

QueryContainerCatalog& second()
{
    static QueryContainerCatalog catalog;
    return catalog;
}

AssetPtr<NContainerAsset> folderQuery()
{
    AssetPtr<NContainerAsset> query(new NContainerAsset);
    query->initialize(RefinementStrings(), QList<DbID>{DbID(first().index, first().top)}, true);
    return query;
}

void waitFor(const AssetPtr<NContainerAsset>& query)
{
    AutoUser user;
    if (query->waitBlock(user) != 0)
        qFatal("query container failed");
}

// The queued revalidation starts the step; the wait ends with it, and the
// notices are delivered.
void settle(const AssetPtr<NContainerAsset>& query)
{
    QCoreApplication::processEvents();
    waitFor(query);
    QCoreApplication::processEvents();
}

// The plain C API over the same files.
struct Raw
{
    explicit Raw(const QString& folder)
    {
        sqlite3_open_v2(CatalogVfs::uri(folder + "/base").toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        sqlite3_prepare_v2(db, kCollect, -1, &collect, nullptr);
    }
    ~Raw()
    {
        sqlite3_finalize(collect);
        sqlite3_close(db);
    }
    // The folders below top.
    std::vector<qint64> folders(qint64 top)
    {
        std::vector<qint64> out{top};
        sqlite3_bind_int64(collect, 1, top);
        while (sqlite3_step(collect) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(collect, 0));
        sqlite3_reset(collect);
        return out;
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
    // Runs the entry statement over the folders (and hids, when given).
    int entries(const std::vector<qint64>& folders, const QList<HID>* hids, sqlite3_stmt* statement)
    {
        const std::string ids = keyArray(folders, [](qint64 id) { return id; });
        sqlite3_bind_text(statement, 1, ids.c_str(), -1, SQLITE_TRANSIENT);
        if (hids) {
            const std::string keys = keyArray(*hids, [](const HID& hid) { return hid.handle(); });
            sqlite3_bind_text(statement, 2, keys.c_str(), -1, SQLITE_TRANSIENT);
        }
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += int(sqlite3_column_int64(statement, 0) > 0);
        sqlite3_reset(statement);
        return rows;
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* collect = nullptr;
};

void BM_FullPass(benchmark::State& state)
{
    first();
    // Sizes are gathered once here, so the passes below measure the query.
    waitFor(folderQuery());
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const AssetPtr<NContainerAsset> query = folderQuery();
        waitFor(query);
        benchmark::DoNotOptimize(query->children().size());
        // The notice is delivered, as the browser would take it: an
        // undelivered one keeps its container alive, and living containers
        // would all hear the later benchmarks' changes.
        QCoreApplication::processEvents();
    }
}

void BM_FullPassRawSqlite(benchmark::State& state)
{
    Raw raw(first().folder);
    sqlite3_stmt* statement = raw.prepare(kEntries);
    for (auto _ : state) {
        const std::vector<qint64> folders = raw.folders(first().top);
        benchmark::DoNotOptimize(raw.entries(folders, nullptr, statement));
    }
    sqlite3_finalize(statement);
}

QList<HID> pendingSample()
{
    QList<HID> hids;
    const QList<HID>& all = first().entries;
    for (int i = 0; i < kPending; ++i)
        hids.append(all.at(i * (all.size() / kPending)));
    return hids;
}

void BM_Revalidation(benchmark::State& state)
{
    const AssetPtr<NContainerAsset> query = folderQuery();
    waitFor(query);
    QList<ContainerChildItem> children;
    for (const HID& hid : pendingSample()) {
        ContainerChildItem child;
        child.hid = hid;
        child.type = 2;
        children.append(child);
    }
    const AssetPtr<ContainerAsset> none;
    for (auto _ : state) {
        SnooperHub::postContainerChildrenAdded(none, children);
        settle(query);
    }
}

void BM_RevalidationRawSqlite(benchmark::State& state)
{
    Raw raw(first().folder);
    const QList<HID> pending = pendingSample();
    sqlite3_stmt* full = raw.prepare(kEntries);
    sqlite3_stmt* incremental = raw.prepare(kPendingEntries);
    for (auto _ : state) {
        const std::vector<qint64> folders = raw.folders(first().top);
        benchmark::DoNotOptimize(raw.entries(folders, nullptr, full));
        benchmark::DoNotOptimize(raw.entries(folders, &pending, incremental));
    }
    sqlite3_finalize(full);
    sqlite3_finalize(incremental);
}

NContainerAsset::Entries sizeEntries()
{
    NContainerAsset::Entries entries;
    for (QueryContainerCatalog* catalog : {&first(), &second()}) {
        for (int i = 0; i < kSizeEntries; ++i)
            entries.append(qMakePair(catalog->entries.at(i), DbID()));
    }
    return entries;
}

void BM_ItemSizes(benchmark::State& state)
{
    NContainerAsset::Entries entries = sizeEntries();
    const AssetPtr<NContainerAsset> query(new NContainerAsset);
    for (auto _ : state) {
        AssetManager::instance()->itemSizeTable().clear();
        query->addItemSizeInfo(&entries);
    }
}

void BM_ItemSizesRawSqlite(benchmark::State& state)
{
    const NContainerAsset::Entries entries = sizeEntries();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        int rows = 0;
        for (QueryContainerCatalog* catalog : {&first(), &second()}) {
            const std::string k = std::to_string(catalog->index);
            const std::string folder = catalog->folder.toStdString();
            for (const auto& schema : {std::make_pair("base", ""), std::make_pair("meta", "_meta"),
                                       std::make_pair("settings", "_settings")}) {
                sqlite3_stmt* attach = nullptr;
                sqlite3_prepare_v2(db, ("ATTACH DATABASE ? AS db" + k + schema.second).c_str(), -1, &attach, nullptr);
                const std::string file = folder + "/" + schema.first;
                sqlite3_bind_text(attach, 1, file.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(attach);
                sqlite3_finalize(attach);
            }
            const std::string in = "c.hid in (select value from json_each(?))";
            QList<HID> hids;
            for (const auto& entry : entries) {
                if (entry.first.catalog() == catalog->index)
                    hids.append(entry.first);
            }
            const std::string keys = keyArray(hids, [](const HID& hid) { return hid.handle(); });
            for (const std::string& sql :
                 {"select c.hid, m.fileWidth, m.fileHeight from db" + k + ".Container c join db" + k
                      + ".Master m on c.master = m.id where " + in,
                  "select c.hid, s.name, s.value from db" + k + ".Container c join db" + k
                      + ".Version v on c.childID = v.id join db" + k
                      + "_settings.NewSettings s on v.settingID = s.settingsID where " + in
                      + " and coalesce(s.remove, 0) = 0 and s.name in ('autorotate', 'cropwidth', 'cropheight', "
                        "'cropdpi', 'cropstyle') order by s.layer"}) {
                sqlite3_stmt* statement = nullptr;
                sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
                sqlite3_bind_text(statement, 1, keys.c_str(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(statement) == SQLITE_ROW)
                    rows += int(sqlite3_column_int64(statement, 0) > 0);
                sqlite3_finalize(statement);
            }
            for (const char* suffix : {"", "_meta", "_settings"})
                sqlite3_exec(db, ("DETACH DATABASE db" + k + suffix).c_str(), nullptr, nullptr, nullptr);
        }
        benchmark::DoNotOptimize(rows);
        sqlite3_close(db);
    }
}

BENCHMARK(BM_FullPass)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_FullPassRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_Revalidation)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_RevalidationRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_ItemSizes)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();
BENCHMARK(BM_ItemSizesRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();

} // namespace
