// The catalog copy and move command and the version copy and move command
// over live assets: a move of 1,000 managed masters (each with two sidecars
// and a preview) between two folders, then its undo; and a copy of 10,000
// entries, then its undo.
// Anchors in the same run: rename(2) of the same 4,000 files there and
// back plus the plain SQLite C API making the same row changes (entry and
// file rows, one transaction each way); and the plain SQLite C API
// inserting and then marking removed 10,000 entry rows.
#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"

#include "commands/undo/BUndoCommand.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/version/VersionCommands.h"
#include "commands/selection/SelectionList.h"
#include "library/base/PathAsset.h"

#include <benchmark/benchmark.h>

#include <QReadLocker>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sqlite3.h>

namespace {

using namespace bulkbench;
using namespace livebench;

constexpr int kCopyMoveBenchMasters = 1000;
constexpr int kCopyMoveBenchEntries = 10000;

double copyMoveBenchMs(std::chrono::steady_clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

int copyMoveBenchFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files).size();
}

struct CopyMoveBenchMoves
{
    CopyMoveBenchMoves()
    {
        const DbID fromPath = catalog.imageFolder(QStringLiteral("from"));
        catalog.imageFolder(QStringLiteral("to"));
        from = catalog.container(QStringLiteral("from"));
        to = catalog.container(QStringLiteral("to"));
        QList<SelectionRecord> records;
        for (int i = 0; i < kCopyMoveBenchMasters && catalog.ok; ++i) {
            const QString base = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
            const AssetPtr<ImageMasterAsset> master = catalog.master(QStringLiteral("from"), fromPath, base + ".jpg");
            if (!catalog.ok)
                break;
            const AssetPtr<VersionAsset> version = catalog.version(master);
            ContainerChildItem child;
            child.childID = version->id();
            child.type = 2;
            child.master = master->id();
            QList<ContainerChildItem> children{child};
            catalog.ok = catalog.ok && from->addChildren(children, false, false);
            {
                std::lock_guard<std::recursive_mutex> locker(master->dataLock);
                master->masterItem.masterVersionHID = children.first().hid;
            }
            QString preview;
            {
                QReadLocker reading(&PathAsset::s_rwlock);
                preview = version->getPreviewFileName(from->pathAsset()).toQString();
            }
            for (const QString& path : {folder(QStringLiteral("from")) + base + ".xmp",
                                        folder(QStringLiteral("from")) + base + ".jpg.xmp", preview}) {
                QFile file(path);
                catalog.ok = catalog.ok && file.open(QIODevice::WriteOnly) && file.write("x") == 1;
            }
            records.append(SelectionRecord(children.first().hid, from->id(), version->id()));
            keep.append(version);
        }
        selection.beginChange();
        selection.setList(records);
        selection.endChange();
        liveBenchDrain();
    }
    QString folder(const QString& name) const { return catalog.dir.path() + QLatin1Char('/') + name + QLatin1Char('/'); }

    LiveBenchCatalog catalog;
    AssetPtr<ContainerAsset> from;
    AssetPtr<ContainerAsset> to;
    SelectionList selection;
    QList<AssetPtr<VersionAsset>> keep;
};

// One catalog for both move commands: each leaves it as it found it.
CopyMoveBenchMoves& copyMoveBenchMoves()
{
    static CopyMoveBenchMoves bench;
    return bench;
}

// One move of the 1,000 masters and its undo per iteration, the command made
// by `make` (null when it threw); the constructor and the undo each block
// the GUI thread while the user waits.
template <class Make>
void copyMoveBenchMoveAndUndo(benchmark::State& state, Make make)
{
    CopyMoveBenchMoves& bench = copyMoveBenchMoves();
    if (!bench.catalog.ok) {
        state.SkipWithError("the live catalog could not be made");
        return;
    }
    double cpu = 0;
    double makeMs = 0;
    double undoMs = 0;
    double longest = 0;
    for (auto _ : state) {
        const double cpuStart = bulkBenchCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<BUndoCommand> command = make(bench);
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        // The bench's own look at the folder is no part of either figure;
        // the push's redo, which completes the command, is in the CPU one.
        const double countStart = bulkBenchCpuSeconds();
        const bool arrived = command && copyMoveBenchFiles(bench.folder(QStringLiteral("to"))) == 3 * kCopyMoveBenchMasters;
        cpu -= bulkBenchCpuSeconds() - countStart;
        const bool redone = arrived && command->redo();
        state.ResumeTiming();
        const auto resumed = std::chrono::steady_clock::now();
        const bool undone = command && command->undo();
        const auto end = std::chrono::steady_clock::now();
        cpu += bulkBenchCpuSeconds() - cpuStart;
        makeMs += copyMoveBenchMs(middle - start);
        undoMs += copyMoveBenchMs(end - resumed);
        longest = std::max({longest, copyMoveBenchMs(middle - start), copyMoveBenchMs(end - resumed)});
        state.PauseTiming();
        const bool back = copyMoveBenchFiles(bench.folder(QStringLiteral("to"))) == 0;
        command.reset();
        liveBenchDrain();
        state.ResumeTiming();
        if (!redone || !undone || !back) {
            state.SkipWithError("the move or its undo did not move every file");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / n);
    state.counters["make_ms"] = benchmark::Counter(makeMs / n);
    state.counters["undo_ms"] = benchmark::Counter(undoMs / n);
    state.counters["longest_block_ms"] = benchmark::Counter(longest);
}

void BM_CatalogMoveThousandMastersAndUndo(benchmark::State& state)
{
    copyMoveBenchMoveAndUndo(state, [](CopyMoveBenchMoves& bench) -> std::unique_ptr<BUndoCommand> {
        try {
            return std::make_unique<CopyMoveDBCommand>(bench.selection, bench.to->id(), true);
        } catch (int) {
            return nullptr;
        }
    });
}

// The version command over the same 1,000 master versions.
void BM_VersionMoveThousandMastersAndUndo(benchmark::State& state)
{
    copyMoveBenchMoveAndUndo(state, [](CopyMoveBenchMoves& bench) -> std::unique_ptr<BUndoCommand> {
        try {
            return std::make_unique<CopyMoveVersionCommand>(bench.selection, bench.to->id(), true, true, 0);
        } catch (int) {
            return nullptr;
        }
    });
}

bool copyMoveBenchExec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The same row changes, each way in one transaction: every entry changes
// folder, every file row its folder and name.
bool copyMoveBenchRows(sqlite3* db, int toId)
{
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* file = nullptr;
    bool ok = copyMoveBenchExec(db, "BEGIN")
        && sqlite3_prepare_v2(db, "UPDATE Container SET id = ? WHERE hid = ?", -1, &entry, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "UPDATE MasterFile SET pathID = ?, filename = ? WHERE id = ?", -1, &file, nullptr)
            == SQLITE_OK;
    for (int i = 1; ok && i <= kCopyMoveBenchMasters; ++i) {
        const std::string name = "m" + std::to_string(i) + ".jpg";
        ok = sqlite3_bind_int(entry, 1, toId) == SQLITE_OK && sqlite3_bind_int(entry, 2, i) == SQLITE_OK
            && sqlite3_step(entry) == SQLITE_DONE && sqlite3_reset(entry) == SQLITE_OK
            && sqlite3_bind_int(file, 1, toId) == SQLITE_OK
            && sqlite3_bind_text(file, 2, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_bind_int(file, 3, i) == SQLITE_OK && sqlite3_step(file) == SQLITE_DONE
            && sqlite3_reset(file) == SQLITE_OK;
    }
    sqlite3_finalize(entry);
    sqlite3_finalize(file);
    return ok && copyMoveBenchExec(db, "COMMIT");
}

void BM_CatalogMoveAnchorRenameAndSqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/from");
    const QString to = dir.path() + QStringLiteral("/to");
    QDir().mkpath(from + QStringLiteral("/.cache.noindex"));
    QDir().mkpath(to + QStringLiteral("/.cache.noindex"));
    QList<QPair<QByteArray, QByteArray>> names;
    for (int i = 0; i < kCopyMoveBenchMasters; ++i) {
        const QString base = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
        for (const QString& name : {base + ".jpg", base + ".xmp", base + ".jpg.xmp",
                                    QStringLiteral(".cache.noindex/") + base + ".prv.noindex"}) {
            QFile file(from + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
                state.SkipWithError("the folder could not be filled");
                return;
            }
            names.append(qMakePair(QFile::encodeName(from + QLatin1Char('/') + name),
                                   QFile::encodeName(to + QLatin1Char('/') + name)));
        }
    }
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(dir.path() + QStringLiteral("/rows.db")).constData(), &db) == SQLITE_OK
        && copyMoveBenchExec(db, "CREATE TABLE Container (hid INTEGER PRIMARY KEY, id INTEGER, childID INTEGER, "
                                 "userOrder INTEGER, name TEXT, type INTEGER, master INTEGER, isStack INTEGER, "
                                 "remove INTEGER)")
        && copyMoveBenchExec(db, "CREATE INDEX Container_Id_Idx ON Container (id)")
        && copyMoveBenchExec(db, "CREATE TABLE MasterFile (id INTEGER PRIMARY KEY, pathID INTEGER, filename TEXT, "
                                 "remove INTEGER)")
        && copyMoveBenchExec(db, "BEGIN");
    for (int i = 1; ok && i <= kCopyMoveBenchMasters; ++i) {
        const std::string values = std::to_string(i) + ", 1, " + std::to_string(i);
        ok = copyMoveBenchExec(db, ("INSERT INTO Container (hid, id, childID, type, remove) VALUES (" + values
                                    + ", 2, 0)").c_str())
            && copyMoveBenchExec(db, ("INSERT INTO MasterFile (id, pathID, filename, remove) VALUES (" + std::to_string(i)
                                      + ", 1, 'm.jpg', 0)").c_str());
    }
    ok = ok && copyMoveBenchExec(db, "COMMIT");
    if (!ok) {
        sqlite3_close(db);
        state.SkipWithError("the anchor's rows could not be made");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        for (const auto& pair : qAsConst(names))
            ok = std::rename(pair.first.constData(), pair.second.constData()) == 0 && ok;
        ok = copyMoveBenchRows(db, 2) && ok;
        for (const auto& pair : qAsConst(names))
            ok = std::rename(pair.second.constData(), pair.first.constData()) == 0 && ok;
        ok = copyMoveBenchRows(db, 1) && ok;
        cpu += bulkBenchCpuSeconds() - start;
        if (!ok) {
            state.SkipWithError("a rename or row change failed");
            break;
        }
    }
    sqlite3_close(db);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

struct CopyMoveBenchEntries
{
    CopyMoveBenchEntries()
    {
        catalog.imageFolder(QStringLiteral("many"));
        catalog.imageFolder(QStringLiteral("copies"));
        from = catalog.container(QStringLiteral("many"));
        to = catalog.container(QStringLiteral("copies"));
        QList<ContainerChildItem> children;
        for (int i = 0; i < kCopyMoveBenchEntries; ++i) {
            ContainerChildItem child;
            child.childID = DbID(catalog.index, quint64(100000 + i));
            child.type = 2;
            child.userOrder = quint32(i);
            children.append(child);
        }
        catalog.ok = catalog.ok && from->addChildren(children, false, false);
        QList<SelectionRecord> records;
        for (const ContainerChildItem& child : qAsConst(children))
            records.append(SelectionRecord(child.hid, from->id(), child.childID));
        selection.beginChange();
        selection.setList(records);
        selection.endChange();
        liveBenchDrain();
    }

    LiveBenchCatalog catalog;
    AssetPtr<ContainerAsset> from;
    AssetPtr<ContainerAsset> to;
    SelectionList selection;
};

void BM_CatalogCopyTenThousandEntriesAndUndo(benchmark::State& state)
{
    static CopyMoveBenchEntries bench;
    if (!bench.catalog.ok) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    double cpu = 0;
    double makeMs = 0;
    for (auto _ : state) {
        const double cpuStart = bulkBenchCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CopyMoveDBCommand> command;
        try {
            command = std::make_unique<CopyMoveDBCommand>(bench.selection, bench.to->id(), false);
        } catch (int) {
        }
        makeMs += copyMoveBenchMs(std::chrono::steady_clock::now() - start);
        const bool copied = command && bench.to->members().size() == kCopyMoveBenchEntries;
        const bool undone = command && command->undo() && bench.to->members().isEmpty();
        cpu += bulkBenchCpuSeconds() - cpuStart;
        state.PauseTiming();
        liveBenchDrain();
        state.ResumeTiming();
        if (!copied || !undone) {
            state.SkipWithError("the copy or its undo went wrong");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / n);
    state.counters["make_ms"] = benchmark::Counter(makeMs / n);
}

void BM_CatalogCopyAnchorSqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(dir.path() + QStringLiteral("/rows.db")).constData(), &db) == SQLITE_OK
        && copyMoveBenchExec(db, "CREATE TABLE Container (hid INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER, childID "
                                 "INTEGER, userOrder INTEGER, name TEXT, type INTEGER, master INTEGER, isStack "
                                 "INTEGER, remove INTEGER)")
        && copyMoveBenchExec(db, "CREATE INDEX Container_Id_Idx ON Container (id)");
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        sqlite3_stmt* insert = nullptr;
        ok = ok && copyMoveBenchExec(db, "BEGIN")
            && sqlite3_prepare_v2(db, "INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, "
                                      "remove) VALUES (2, ?, ?, '', 2, 0, 0, 0)",
                                  -1, &insert, nullptr)
                == SQLITE_OK;
        QList<sqlite3_int64> added;
        for (int i = 0; ok && i < kCopyMoveBenchEntries; ++i) {
            ok = sqlite3_bind_int(insert, 1, 100000 + i) == SQLITE_OK && sqlite3_bind_int(insert, 2, i) == SQLITE_OK
                && sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
            added.append(sqlite3_last_insert_rowid(db));
        }
        sqlite3_finalize(insert);
        ok = ok && copyMoveBenchExec(db, "COMMIT");
        sqlite3_stmt* remove = nullptr;
        ok = ok && copyMoveBenchExec(db, "BEGIN")
            && sqlite3_prepare_v2(db, "UPDATE Container SET remove = 1 WHERE hid = ?", -1, &remove, nullptr) == SQLITE_OK;
        for (const sqlite3_int64 hid : qAsConst(added))
            ok = ok && sqlite3_bind_int64(remove, 1, hid) == SQLITE_OK && sqlite3_step(remove) == SQLITE_DONE
                && sqlite3_reset(remove) == SQLITE_OK;
        sqlite3_finalize(remove);
        ok = ok && copyMoveBenchExec(db, "COMMIT");
        cpu += bulkBenchCpuSeconds() - start;
        if (!ok) {
            state.SkipWithError("a row change failed");
            break;
        }
    }
    sqlite3_close(db);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_CatalogMoveThousandMastersAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VersionMoveThousandMastersAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogMoveAnchorRenameAndSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogCopyTenThousandEntriesAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogCopyAnchorSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
