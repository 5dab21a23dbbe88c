// Sending 10,000 catalog entries to a batch queue with a copy and a file
// output, as a folder job's delivery does (not interactive): every entry is
// another version of its own master, so the copy pass reads each entry and
// its master and brings the 10,000 master versions in, and then 20,000
// items are made from their container rows and queued. Anchor: the plain
// SQLite C API making the same row reads (prepared once, the same
// statements and columns) over the same catalog file, and making and
// deleting as many items. The queued items are cancelled, and the hub's
// notifications delivered, outside the timing.
#include "BenchLoad.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/AssetDB.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "library/output/BatchItem.h"
#include "library/output/BatchQueue.h"
#include "tasks/assets/AssetHub.h"
#include "ui/workspace/QueueTableView.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kEntries = 10000;
constexpr qint64 kFirstId = 100000;

const char* const kEntryRow = "SELECT hid, childID, userOrder, name, type, master, id, isStack FROM Container "
                              "WHERE hid = ? AND remove = 0 LIMIT 1";
const char* const kMasterRow = "SELECT exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                               "masterVersionHID, dirty, date, reference, undecodable FROM Master WHERE id = ? AND "
                               "remove = 0 LIMIT 1";

void run(BSqlQuery& query, const QString& sql, const QVariantList& values)
{
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        qFatal("bench set-up failed: %s", qPrintable(query.lastError().text()));
}

// kEntries masters, each with its master version and one other version in
// one folder; `sent` holds the other versions' entries.
struct SendCatalog
{
    SendCatalog()
    {
        CatalogTables::install();
        folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        AssetDB::initializeDb(index, DbManager::instance()->spec(index));
        BSqlQuery query(index, true);
        query.connection().transaction(true);
        qint64 next = kFirstId;
        const qint64 box = next++;
        run(query, "insert into ContainerInfo (id, pathID, parentID, remove) values (?, 0, 1, 0)", {box});
        for (int i = 0; i < kEntries; ++i) {
            const qint64 master = next++;
            run(query, "insert into Master (id, fileWidth, fileHeight, remove) values (?, 4000, 3000, 0)", {master});
            qint64 masterEntry = 0;
            for (int v = 0; v < 2; ++v) {
                const qint64 version = next++;
                run(query, "insert into Version (id, masterID, settingID, remove) values (?, ?, ?, 0)",
                    {version, master, version});
                run(query, "insert into Container (id, childID, name, type, master, isStack, remove) "
                           "values (?, ?, ?, 2, ?, 0, 0)",
                    {box, version, QStringLiteral("IMG_%1.CR2").arg(i), master});
                const qint64 entry = query.lastInsertId().toLongLong();
                if (v == 0)
                    masterEntry = entry;
                else
                    sent.append(HID(index, quint64(entry)));
            }
            run(query, "update Master set masterVersionHID = ? where id = ?", {masterEntry, master});
        }
        query.connection().commit();
    }

    QTemporaryDir dir;
    QString folder;
    DbIndex index = 0;
    QList<HID> sent;
};

SendCatalog& sendCatalog()
{
    static SendCatalog catalog;
    return catalog;
}

// A queue that asks nothing: a fixed destination and no job tokens.
std::unique_ptr<BatchQueue> copyAndFileQueue()
{
    auto queue = std::make_unique<BatchQueue>(BString("Bench"));
    queue->dstDirMode = BatchQueue::eFixed;
    queue->dstDir = BString(QStringLiteral("/tmp/bench-out"));
    queue->outputs.append(new CopyOutputFormat);
    queue->outputs.append(new FileOutputFormat);
    return queue;
}

void clearQueue(benchmark::State& state, BatchQueue& queue)
{
    state.PauseTiming();
    {
        std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
        queue.doCancel();
    }
    QCoreApplication::sendPostedEvents(AssetHub::instance(), 0);
    state.ResumeTiming();
}

void BM_StaticQueueItems(benchmark::State& state)
{
    SendCatalog& catalog = sendCatalog();
    std::unique_ptr<BatchQueue> queue = copyAndFileQueue();
    state.SetLabel(std::string("load ") + zandrelbench::loadAverages().constData());
    for (auto _ : state) {
        BatchQueueTableView::staticQueueItems(QStringList(), catalog.sent, queue.get(), false);
        if (queue->totalCount() != 2 * kEntries)
            state.SkipWithError("not every entry and master version was queued");
        clearQueue(state, *queue);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_StaticQueueItems)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5);

void BM_SqliteRowReadsAnchor(benchmark::State& state)
{
    SendCatalog& catalog = sendCatalog();
    sqlite3* db = nullptr;
    sqlite3_open_v2(CatalogVfs::uri(catalog.folder + QStringLiteral("/base")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* master = nullptr;
    sqlite3_prepare_v2(db, kEntryRow, -1, &entry, nullptr);
    sqlite3_prepare_v2(db, kMasterRow, -1, &master, nullptr);
    // One container row: the child version and the master.
    auto readEntry = [&](qint64 hid, qint64& child, qint64& masterId) {
        sqlite3_bind_int64(entry, 1, hid);
        const bool found = sqlite3_step(entry) == SQLITE_ROW;
        if (found) {
            child = sqlite3_column_int64(entry, 1);
            benchmark::DoNotOptimize(sqlite3_column_text(entry, 3));
            masterId = sqlite3_column_int64(entry, 5);
        }
        sqlite3_reset(entry);
        return found;
    };
    state.SetLabel(std::string("load ") + zandrelbench::loadAverages().constData());
    for (auto _ : state) {
        QList<qint64> masters;
        masters.reserve(kEntries);
        for (const HID& hid : catalog.sent) {
            qint64 child = 0;
            qint64 masterId = 0;
            if (!readEntry(qint64(hid.handle()), child, masterId))
                continue;
            sqlite3_bind_int64(master, 1, masterId);
            if (sqlite3_step(master) == SQLITE_ROW)
                masters.append(sqlite3_column_int64(master, 7));
            sqlite3_reset(master);
        }
        QList<qint64> all;
        for (const HID& hid : catalog.sent)
            all.append(qint64(hid.handle()));
        all += masters;
        std::vector<std::unique_ptr<BatchItem>> items;
        items.reserve(size_t(all.size()));
        for (qint64 hid : all) {
            qint64 child = 0;
            qint64 masterId = 0;
            if (!readEntry(hid, child, masterId))
                continue;
            auto item = std::make_unique<BatchItem>();
            item->versionID = DbID(catalog.index, quint64(child));
            item->entryID = HID(catalog.index, quint64(hid));
            items.push_back(std::move(item));
        }
        if (items.size() != size_t(2 * kEntries))
            state.SkipWithError("the anchor missed rows");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    sqlite3_finalize(entry);
    sqlite3_finalize(master);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteRowReadsAnchor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5);

} // namespace
