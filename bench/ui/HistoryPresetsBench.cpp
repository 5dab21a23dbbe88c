// The settings history panel and the presets controller.
//
// History: the panel follows a new hot version whose settings hold 255
// history steps, until its list shows every entry. The figure is the cold
// read: the version and its settings unloaded and a history row written
// before each change (a step name rewritten as it was), so that the rows
// are read and the steps made again. Beside it: the same without the write
// (the steps read last are kept while no history changed), only the
// settings unloaded, and everything loaded. Anchor, same run: the plain
// SQLite C API reading that version's history rows and their texts from
// the catalog's files.
//
// Presets: loading a tree of 1,000 presets in 20 folders; anchor, same run:
// QDirIterator listing the same tree.
//
// Run through bench/run figures for medians of interleaved repetitions,
// quiet and loaded.
#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"
#include "ToolBenchCatalog.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/CatalogVfs.h"
#include "commands/undo/BUndoStack.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/base/XQString.h"
#include "library/base/CPresetsItem.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "ui/history/CSettingsHistoryController.h"
#include "ui/history/CSettingsHistoryModel.h"
#include "ui/history/CSettingsHistoryWidget.h"
#include "ui/presets/CPresetsController.h"

#include <QDirIterator>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>

namespace {

using namespace livebench;

constexpr int kHistoryBenchSteps = 255;
constexpr int kPresetBenchFolders = 20;
constexpr int kPresetBenchPerFolder = 50;

// The program state both benchmarks need: preferences in a private folder,
// the user folder with the presets tree.
ToolBenchState& historyPresetsState()
{
    static ToolBenchState state(false);
    return state;
}

// One live version with 255 stored history steps, made once per run.
struct HistoryBenchVersion
{
    HistoryBenchVersion()
    {
        historyPresetsState();
        const DbID images = catalog.imageFolder(QStringLiteral("images"));
        if (!catalog.ok)
            return;
        const AssetPtr<ImageMasterAsset> master = catalog.master(QStringLiteral("images"), images, QStringLiteral("h.jpg"));
        if (!catalog.ok)
            return;
        version = catalog.version(master);
        if (!catalog.ok || liveBenchWait(BaseAssetPtr(version->settingsAsset().get())) != 0) {
            catalog.ok = false;
            return;
        }
        BUndoStack stack;
        for (int i = 0; i < kHistoryBenchSteps && catalog.ok; ++i) {
            QList<DbID> ids{version->id()};
            std::unique_ptr<Settings> change =
                bulkbench::bulkBenchChange({{QStringLiteral("exposureval"), 0.01 * (i + 1)}});
            catalog.ok = stack.push(new SettingsChangedCmd(ids, change.release(),
                                                          QStringLiteral("Exposure step %1").arg(i + 1), {}));
            version->settingsAsset()->closeCurrentHistory();
        }
        catalog.ok = catalog.ok && VersionAllocator::instance()->writeSettings(false, {version->id()});
        settingsId = version->settingsRowId();
        liveBenchDrain();
    }

    LiveBenchCatalog catalog;
    AssetPtr<VersionAsset> version;
    DbID settingsId;
};

HistoryBenchVersion& historyBenchVersion()
{
    static HistoryBenchVersion version;
    return version;
}

enum class HistoryBenchStart { UnloadedHistoryWritten, UnloadedKept, SettingsUnloaded, Loaded };

void historyPanelHot(benchmark::State& state, HistoryBenchStart start)
{
    HistoryBenchVersion& bench = historyBenchVersion();
    if (!bench.catalog.ok) {
        state.SkipWithError("the version with its history could not be made");
        return;
    }
    CSettingsHistoryWidget panel;
    for (auto _ : state) {
        state.PauseTiming();
        panel.controller()->hotnessChanged(AssetPtr<VersionAsset>());
        // The version, its settings and the history are read again on the
        // next wait; or only the settings and the history.
        if (start == HistoryBenchStart::UnloadedHistoryWritten) {
            BSqlQuery query(bench.catalog.index, true);
            if (!query.exec(QStringLiteral("UPDATE Revision SET newValue = newValue WHERE revision = "
                                           "(SELECT max(revision) FROM Revision)"))) {
                state.SkipWithError("the history write failed");
                break;
            }
        }
        if ((start == HistoryBenchStart::UnloadedKept || start == HistoryBenchStart::UnloadedHistoryWritten)
            && !VersionAllocator::instance()->writeSettings(true, {bench.version->id()})) {
            state.SkipWithError("the version could not be unloaded");
            break;
        }
        if (start == HistoryBenchStart::SettingsUnloaded) {
            const AssetPtr<SettingsAsset> settings = bench.version->settingsAsset();
            SettingsDataLocker data(settings.get());
            settings->loaded = false;
            settings->loadStage = SettingsAsset::kLoadRows;
        }
        state.ResumeTiming();
        panel.controller()->hotnessChanged(bench.version);
        if (panel.model()->rowCount() != kHistoryBenchSteps + 1) {
            state.SkipWithError("the list does not show every step");
            break;
        }
    }
    panel.controller()->hotnessChanged(AssetPtr<VersionAsset>());
}

// The figure: a cold read.
void BM_HistoryPanelHotUnloaded255(benchmark::State& state)
{
    historyPanelHot(state, HistoryBenchStart::UnloadedHistoryWritten);
}
BENCHMARK(BM_HistoryPanelHotUnloaded255)->Unit(benchmark::kMillisecond);

void BM_HistoryPanelHotUnloadedKept255(benchmark::State& state)
{
    historyPanelHot(state, HistoryBenchStart::UnloadedKept);
}
BENCHMARK(BM_HistoryPanelHotUnloadedKept255)->Unit(benchmark::kMillisecond);

void BM_HistoryPanelHotSettingsUnloaded255(benchmark::State& state)
{
    historyPanelHot(state, HistoryBenchStart::SettingsUnloaded);
}
BENCHMARK(BM_HistoryPanelHotSettingsUnloaded255)->Unit(benchmark::kMillisecond);

void BM_HistoryPanelHotLoaded255(benchmark::State& state)
{
    historyPanelHot(state, HistoryBenchStart::Loaded);
}
BENCHMARK(BM_HistoryPanelHotLoaded255)->Unit(benchmark::kMillisecond);

// The floor: the same rows and texts through the C API on the catalog's
// files, as a catalog connection opens them. After a write: the history row
// the cold figure writes is written before each read too (untimed), so that
// SQLite's page cache is dropped and the pages are read again, as the
// catalog's connection must before a cold read.
void historyRowsSqlite(benchmark::State& state, bool afterWrite)
{
    HistoryBenchVersion& bench = historyBenchVersion();
    if (!bench.catalog.ok) {
        state.SkipWithError("the version with its history could not be made");
        return;
    }
    const QString folder = bench.catalog.base();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(CatalogVfs::uri(folder + QStringLiteral("/base")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK) {
        state.SkipWithError("the catalog could not be opened");
        sqlite3_close(db);
        return;
    }
    const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS settingsDb").arg(CatalogVfs::uri(folder + "/settings"));
    sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT h.revision, h.name, h.newValue, h.oldValue, h.layer, r.newValue FROM "
                           "settingsDb.History h LEFT JOIN settingsDb.Revision r ON r.revision = h.revision WHERE "
                           "h.settingsID = ? AND h.remove = 0",
                           -1, &rows, nullptr)
        != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int count = 0;
    for (auto _ : state) {
        if (afterWrite) {
            state.PauseTiming();
            BSqlQuery query(bench.catalog.index, true);
            const bool written = query.exec(QStringLiteral("UPDATE Revision SET newValue = newValue WHERE revision = "
                                                           "(SELECT max(revision) FROM Revision)"));
            state.ResumeTiming();
            if (!written) {
                state.SkipWithError("the history write failed");
                break;
            }
        }
        sqlite3_bind_int64(rows, 1, sqlite3_int64(bench.settingsId.row()));
        count = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(rows, 0));
            for (int column = 1; column < 6; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(rows, column));
            ++count;
        }
        sqlite3_reset(rows);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (count < kHistoryBenchSteps && !state.error_occurred())
        state.SkipWithError("the history rows are missing");
    state.counters["rows"] = count;
}

void BM_HistoryRowsSqlite(benchmark::State& state)
{
    historyRowsSqlite(state, false);
}
BENCHMARK(BM_HistoryRowsSqlite)->Unit(benchmark::kMillisecond);

void BM_HistoryRowsSqliteAfterWrite(benchmark::State& state)
{
    historyRowsSqlite(state, true);
}
BENCHMARK(BM_HistoryRowsSqliteAfterWrite)->Unit(benchmark::kMillisecond);

// 1,000 presets in 20 folders, written once per run as the program writes
// them.
QString presetBenchTree()
{
    static const QString home = [] {
        historyPresetsState();
        const QString presets = CPresetsController::presetsHome().toQString();
        XQString text;
        std::unique_ptr<Settings> settings = bulkbench::bulkBenchChange({{QStringLiteral("exposureval"), 0.5}});
        settings->writeToString(text);
        const QByteArray bytes = text.toUtf8();
        for (int f = 0; f < kPresetBenchFolders; ++f) {
            const QString folder = presets + QStringLiteral("/Folder %1").arg(f, 2, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (int p = 0; p < kPresetBenchPerFolder; ++p) {
                QFile file(folder + QStringLiteral("/Preset %1.xmp").arg(p, 2, 10, QLatin1Char('0')));
                if (file.open(QIODevice::WriteOnly))
                    file.write(bytes);
            }
        }
        return presets;
    }();
    return home;
}

void BM_LoadPresets1000(benchmark::State& state)
{
    presetBenchTree();
    int presets = 0;
    for (auto _ : state) {
        auto controller = std::make_unique<CPresetsController>(nullptr);
        presets = 0;
        for (const CPresetsItem* folder : controller->getPresetsRoot()->children())
            presets += folder->children().size();
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
    if (presets != kPresetBenchFolders * kPresetBenchPerFolder)
        state.SkipWithError("the tree does not hold every preset");
    state.counters["presets"] = presets;
}
BENCHMARK(BM_LoadPresets1000)->Unit(benchmark::kMillisecond);

void BM_QDirIteratorPresets1000(benchmark::State& state)
{
    const QString home = presetBenchTree();
    int presets = 0;
    for (auto _ : state) {
        presets = 0;
        QDirIterator entries(home, {QStringLiteral("*.xmp")}, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            entries.next();
            if (entries.fileInfo().isFile())
                ++presets;
            benchmark::DoNotOptimize(entries.fileName());
        }
    }
    if (presets != kPresetBenchFolders * kPresetBenchPerFolder)
        state.SkipWithError("the listing does not hold every preset");
    state.counters["presets"] = presets;
}
BENCHMARK(BM_QDirIteratorPresets1000)->Unit(benchmark::kMillisecond);

} // namespace
