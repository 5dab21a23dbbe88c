// 10,000 catalogued image masters found and run to valid on 4 io workers,
// against the plain SQLite C API (statements prepared once, a connection per
// thread, on 1 and on 4 threads) selecting the same rows each master reads: its MasterFile row by name and
// folder, its Master row and its Version ids. Also reports the heap bytes
// one valid master holds while it is cached.
#include "LibraryBench.h"

#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/PathTable.h"
#include "core/base/BUuid.h"
#include "library/versions/ImageMasterAsset.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kMasters = 10000;

QString imageName(int i)
{
    return QStringLiteral("IMG_%1.CR2").arg(i, 5, 10, QLatin1Char('0'));
}

// A catalog with one folder holding kMasters masters of one version each.
struct Catalog
{
    Catalog()
    {
        folder = dir.path() + QStringLiteral("/catalog");
        photos = dir.path() + QStringLiteral("/photos");
        QDir().mkpath(folder);
        QDir().mkpath(photos);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        CatalogTables& tables = CatalogTables::instance();
        tables.createTables(index);
        auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
        node = paths->findAsset(BString(photos), index);
        AutoUser user;
        node->waitBlock(user);
        pathId = node->id();

        BSqlTransaction transaction(index, true);
        transaction.transaction();
        for (int i = 0; i < kMasters; ++i) {
            MasterFileTableItem file(imageName(i), pathId, photos);
            file.uuid = BString(BUuid::createUuid().toString());
            tables.masterFileTable().addItem(file, index);
            MasterTableItem master;
            master.id = file.id;
            tables.masterTable().addItem(master);
        }
        BSqlQuery query(index, true);
        query.exec(QStringLiteral("INSERT INTO Version (masterID, settingID, name, remove) "
                                  "SELECT id, 0, filename, 0 FROM MasterFile"));
        transaction.commit();
    }

    QTemporaryDir dir;
    QString folder;
    QString photos;
    DbIndex index = 0;
    BaseAssetPtr node;
    DbID pathId;
};

Catalog& catalog()
{
    static Catalog* made = new Catalog;
    return *made;
}

ImageMasterAllocator* masters()
{
    return dynamic_cast<ImageMasterAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_MastersRunToValid(benchmark::State& state)
{
    Catalog& c = catalog();
    ImageMasterAllocator* allocator = masters();
    double bytesPerMaster = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::vector<AssetPtr<ImageMasterAsset>> held;
        held.reserve(kMasters);
        for (int i = 0; i < kMasters; ++i) {
            held.emplace_back(allocator->findAsset(BString(imageName(i)), c.pathId));
            held.back()->validate();
        }
        int failed = 0;
        for (const AssetPtr<ImageMasterAsset>& master : held) {
            AutoUser user;
            const int error = master->waitBlock(user);
            if (error != 0 || master->versions.size() != 1) {
                if (failed++ == 0)
                    qWarning("master %s: error %d, %d versions", qPrintable(master->fileName().toQString()), error,
                             int(master->versions.size()));
            }
        }
        if (failed != 0) {
            state.SkipWithError("masters not valid");
            break;
        }
        state.PauseTiming();
        bytesPerMaster = double(heapInUse() - before) / kMasters;
        // The next round makes new masters: these give up their names.
        for (const AssetPtr<ImageMasterAsset>& master : held)
            master->dissociate();
        held.clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_master"] = bytesPerMaster;
    state.SetItemsProcessed(state.iterations() * kMasters);
}

// The anchor: per thread one connection opened like a catalog connection,
// each thread selecting the rows of every threads()-th master.
void BM_MasterRowsRawSqlite(benchmark::State& state)
{
    Catalog& c = catalog();
    sqlite3* db = nullptr;
    sqlite3_open_v2(CatalogVfs::uri(c.folder + "/base").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                    nullptr);
    sqlite3_stmt* file = nullptr;
    sqlite3_stmt* master = nullptr;
    sqlite3_stmt* versions = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, uuid, remove FROM MasterFile WHERE filename = ? AND pathId = ? ORDER BY remove "
                       "ASC LIMIT 1",
                       -1, &file, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, masterVersionHID, "
                       "dirty, date, reference FROM Master WHERE id = ? AND remove = 0 LIMIT 1",
                       -1, &master, nullptr);
    sqlite3_prepare_v2(db, "SELECT id FROM Version WHERE masterID = ? AND remove = 0", -1, &versions, nullptr);
    for (auto _ : state) {
        for (int i = state.thread_index(); i < kMasters; i += state.threads()) {
            const QByteArray name = imageName(i).toUtf8();
            sqlite3_bind_text(file, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(file, 2, sqlite3_int64(c.pathId.row()));
            if (sqlite3_step(file) != SQLITE_ROW)
                state.SkipWithError("missing file row");
            const sqlite3_int64 id = sqlite3_column_int64(file, 0);
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(file, 1))));
            sqlite3_reset(file);
            sqlite3_bind_int64(master, 1, id);
            if (sqlite3_step(master) != SQLITE_ROW)
                state.SkipWithError("missing master row");
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(master, 6))));
            sqlite3_reset(master);
            sqlite3_bind_int64(versions, 1, id);
            int found = 0;
            while (sqlite3_step(versions) == SQLITE_ROW)
                ++found;
            if (found != 1)
                state.SkipWithError("missing version row");
            sqlite3_reset(versions);
        }
    }
    sqlite3_finalize(file);
    sqlite3_finalize(master);
    sqlite3_finalize(versions);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kMasters / state.threads());
}

} // namespace

BENCHMARK(BM_MastersRunToValid)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MasterRowsRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->Threads(1)->Threads(kIoWorkers)->UseRealTime();

void prepareMasterBench()
{
    // Made on the main thread, before any timed thread asks for it.
    catalog();
}
