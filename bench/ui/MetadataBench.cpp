// Two metadata panel figures, each against its floor in the same run:
//
// - The suggestions of a field (IptcDataDisplay::autoCompleteList) for
//   "City" (NewSettings) and "keywordlist" (NewSettingsMulti) over 20,000
//   versions' rows, against the plain SQLite C API running the same bound
//   statement on a copy of the catalog files and reading every row. Goal:
//   1.5x.
// - The metadata panel of the Metadata tab (CMetadataWidget's CExifWidget)
//   over all 87 fields moving to another version that is loaded
//   (CExifWidget::versionUpdate), against the SQLite C API reading that
//   version's settings rows plus 87 QLabel::setText calls. Goal: 2x. The
//   same move to a version not loaded before is given beside it, and the
//   move between two loaded versions whose nine texts and rating differ
//   (BM_MetadataPanelMoveDiffering), where the anchor reads their nine rows
//   and its labels and the panel's cells change. Two floors
//   are measured in the same run, as counters of the loaded move:
//   - floor_*: what the panel cannot leave out: finding the loaded version
//     by its id through the asset manager (which asks the catalog whether
//     the id is still a live version) and its keyword lists, which no loaded
//     asset holds. Both answers are kept between moves until a write to the
//     catalog moves their change marks, so with no write between the moves
//     this floor reads nothing from the catalog;
//   - settext_*: Qt's own cost of 87 QLabel::setText calls when every text
//     changes (the anchor's labels keep theirs, as both versions' rows are
//     alike).
//
// Ours and the anchor run interleaved, each taking the first turn in every
// other repetition; medians of wall and CPU time are reported with their
// ratio and the load average. A suggestions figure is one query per
// repetition (15); a move figure is a batch of moves per repetition (21
// batches of 100 loaded moves, 15 of 10 unloaded ones), far above the
// clocks' own cost, and is given per move.
#include "BenchLoad.h"
#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"
#include "ToolBenchCatalog.h"

#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "exif/ExifList.h"
#include "library/versions/IptcDataDisplay.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/metadata/CMetadataWidget.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kMetadataBenchRows = 20000;
constexpr int kMetadataBenchCities = 300;
constexpr int kMetadataBenchKeywordsEach = 5;
constexpr int kMetadataBenchRepetitions = 15;
constexpr int kPanelMoveBatches = 21;
constexpr int kPanelMovesPerBatch = 100;
constexpr int kUnloadedMoveBatches = 15;
constexpr int kUnloadedMovesPerBatch = 10;

ToolBenchState& metadataBenchState()
{
    static ToolBenchState state(true);
    return state;
}

// 20,000 settings rows of cities and five keywords each, and a master with
// versions for the panel: two loaded pairs, alike and differing, the rest
// only rows.
struct MetadataBenchCatalog
{
    MetadataBenchCatalog()
    {
        metadataBenchState();
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
        const DbID folder = catalog.imageFolder(QStringLiteral("images"));
        master = catalog.master(QStringLiteral("images"), folder, QStringLiteral("a.jpg"));
        if (!catalog.ok || !master)
            return;
        // A real JPEG, so that the camera fields come from a loaded EXIF
        // list as they do for a photographer's files.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        catalog.ok = image.save(master->filePathName().toQString(), "JPEG");
        loaded = {catalog.version(master), catalog.version(master)};
        differing = {catalog.version(master), catalog.version(master)};
        for (int v = 0; v < differing.size() && catalog.ok; ++v) {
            Settings change(true);
            OptionList* options = change.layerByID(0)->options;
            const QString tail = QString::number(v);
            for (const char* name : {"Headline", "City", "creator", "Credit", "Country", "Source", "State"}) {
                QString id = QLatin1String(name);
                QVariant value = QStringLiteral("%1 %2").arg(id, tail);
                IptcDataDisplay::setOptionListValue(options, id, value);
            }
            QString rating = QStringLiteral("rating");
            QVariant stars = v + 2;
            IptcDataDisplay::setOptionListValue(options, rating, stars);
            QString title = QStringLiteral("title");
            QVariant text = QStringLiteral("Harbour ") + tail;
            IptcDataDisplay::setOptionListValue(options, title, text);
            CExifWidget::dataChanged(differing.at(v)->id(), &change);
            livebench::liveBenchDrain();
        }
        SettingsTable& settingsRows = CatalogTables::instance().settingsTable();
        for (int i = 0; i < kUnloadedMoveBatches * kUnloadedMovesPerBatch && catalog.ok; ++i) {
            SettingsTableItem settingsRow;
            Settings settings(true);
            const DbID id = master->addVersion(settingsRows.addSettings(settingsRow, catalog.index), DbID(), QString(),
                                               settings, QString());
            catalog.ok = catalog.ok && id.isComplete() && settingsRows.addSettings(id, catalog.index);
            unloaded.append(id);
        }
        BSqlQuery query(catalog.index, true);
        TransactionLevel level(query, true);
        for (int i = 0; i < kMetadataBenchRows && catalog.ok; ++i) {
            query.prepare(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) VALUES (?, 0, "
                                         "'City', ?, 0)"));
            query.addBindValue(500000 + i);
            query.addBindValue(QStringLiteral("City %1").arg((i * 7919) % kMetadataBenchCities));
            catalog.ok = catalog.ok && query.exec();
            for (int k = 0; k < kMetadataBenchKeywordsEach && catalog.ok; ++k) {
                query.prepare(QStringLiteral("INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, "
                                             "remove) VALUES (?, 0, 'keywordlist', ?, 0)"));
                query.addBindValue(500000 + i);
                query.addBindValue(QStringLiteral("Topic %1;Subject %2").arg((i + k) % 40).arg((i * 31 + k) % 400));
                catalog.ok = catalog.ok && query.exec();
            }
        }
        catalog.ok = catalog.ok && level.commit();
    }

    livebench::LiveBenchCatalog catalog;
    AssetPtr<ImageMasterAsset> master;
    QList<AssetPtr<VersionAsset>> loaded;
    QList<AssetPtr<VersionAsset>> differing;
    QList<DbID> unloaded;
};

MetadataBenchCatalog& metadataBenchCatalog()
{
    static MetadataBenchCatalog made;
    return made;
}

void runSuggestions(benchmark::State& state, const QString& field, const char* table)
{
    MetadataBenchCatalog& bench = metadataBenchCatalog();
    if (!bench.catalog.ok) {
        state.SkipWithError("the catalog of 20,000 rows could not be made");
        return;
    }
    bulkbench::BulkBenchRaw raw(bench.catalog.base());
    const QByteArray sql = QByteArray("SELECT value, count(*) FROM settingsDb.") + table
                           + " WHERE name = ? GROUP BY value";
    sqlite3_stmt* statement = raw.prepare(sql.constData());
    const QByteArray name = field.toUtf8();
    if (raw.failed(state))
        return;
    const IptcDataDisplay display;
    std::vector<ToolBenchSample> ours, anchor;
    int offered = 0;
    int anchorRows = 0;
    for (auto _ : state) {
        for (int rep = 0; rep < kMetadataBenchRepetitions; ++rep) {
            ours.push_back(toolBenchTimed([&] { offered = display.autoCompleteList(field, bench.catalog.index).size(); }));
            anchor.push_back(toolBenchTimed([&] {
                anchorRows = 0;
                sqlite3_bind_text(statement, 1, name.constData(), name.size(), SQLITE_STATIC);
                while (raw.next(statement)) {
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
                    benchmark::DoNotOptimize(sqlite3_column_int(statement, 1));
                    ++anchorRows;
                }
                sqlite3_reset(statement);
            }));
        }
    }
    sqlite3_finalize(statement);
    if (raw.failed(state))
        return;
    if (offered == 0 || offered != anchorRows) {
        state.SkipWithError("the catalogue and the anchor found different values");
        return;
    }
    toolBenchReport(state, field == QLatin1String("City") ? QStringLiteral("SuggestionsCity") : QStringLiteral("SuggestionsKeywords"), ours,
                        anchor);
}

void BM_MetadataSuggestionsCity(benchmark::State& state)
{
    runSuggestions(state, QStringLiteral("City"), "NewSettings");
}
BENCHMARK(BM_MetadataSuggestionsCity)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MetadataSuggestionsKeywords(benchmark::State& state)
{
    runSuggestions(state, QStringLiteral("keywordlist"), "NewSettingsMulti");
}
BENCHMARK(BM_MetadataSuggestionsKeywords)->Unit(benchmark::kMillisecond)->Iterations(1);

enum class PanelMove { Alike, Differing, Unloaded };

void runPanelMove(benchmark::State& state, PanelMove kind)
{
    MetadataBenchCatalog& bench = metadataBenchCatalog();
    const bool toUnloaded = kind == PanelMove::Unloaded;
    const QList<AssetPtr<VersionAsset>>& pair = kind == PanelMove::Differing ? bench.differing : bench.loaded;
    if (!bench.catalog.ok || pair.size() != 2) {
        state.SkipWithError("the versions could not be made");
        return;
    }
    bulkbench::BulkBenchRaw raw(bench.catalog.base());
    sqlite3_stmt* rows = raw.prepare("SELECT name, value FROM settingsDb.NewSettings WHERE settingsID = (SELECT "
                                     "settingID FROM Version WHERE id = ?) AND layer = 0");
    if (raw.failed(state))
        return;
    // The panel the Metadata tab shows, with every field.
    CMetadataWidget tab;
    CExifWidget& panel = *tab.panel();
    panel.setExifProperties(IptcDataDisplay().properties());
    std::vector<std::unique_ptr<QLabel>> labels;
    std::vector<std::unique_ptr<QLabel>> changing;
    for (int i = 0; i < 87; ++i) {
        labels.push_back(std::make_unique<QLabel>());
        changing.push_back(std::make_unique<QLabel>());
    }
    const QStringList keywordFields{QStringLiteral("keywordlist"), QStringLiteral("Category"),
                                    QStringLiteral("SupplementalCategory")};
    BrowseTable& browse = CatalogTables::instance().browseTable();
    std::vector<ToolBenchSample> ours, anchor, floor, setText;
    bool floorFound = true;
    int anchorRows = 0;
    // Both versions shown once, so that what the panel reads is loaded.
    panel.versionUpdate(pair.at(0)->id(), QPointF(), true);
    panel.versionUpdate(pair.at(1)->id(), QPointF(), true);
    const int batches = toUnloaded ? kUnloadedMoveBatches : kPanelMoveBatches;
    const int moves = toUnloaded ? kUnloadedMovesPerBatch : kPanelMovesPerBatch;
    // The targets of one batch: the two loaded versions in turn, or the
    // batch's own versions not shown before.
    std::vector<DbID> targets(static_cast<size_t>(moves), DbID());
    int unloadedNext = 0;
    const auto oursBatch = [&] {
        for (const DbID& target : targets)
            panel.versionUpdate(target, QPointF(), true);
    };
    const auto anchorBatch = [&] {
        for (const DbID& target : targets) {
            sqlite3_bind_int64(rows, 1, qint64(target.row()));
            int row = 0;
            while (raw.next(rows))
                labels[size_t(row++ % 87)]->setText(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 1))));
            sqlite3_reset(rows);
            anchorRows = row;
            for (int i = row; i < 87; ++i)
                labels[size_t(i)]->setText(QStringLiteral("value %1").arg(i));
        }
    };
    for (auto _ : state) {
        for (int batch = 0; batch < batches; ++batch) {
            for (int move = 0; move < moves; ++move)
                targets[size_t(move)] = toUnloaded ? bench.unloaded.at(unloadedNext++)
                                                   : pair.at(move % 2)->id();
            if (batch % 2) {
                anchor.push_back(toolBenchTimed(anchorBatch));
                ours.push_back(toolBenchTimed(oursBatch));
            } else {
                ours.push_back(toolBenchTimed(oursBatch));
                anchor.push_back(toolBenchTimed(anchorBatch));
            }
            if (toUnloaded)
                continue;
            floor.push_back(toolBenchTimed([&] {
                for (const DbID& target : targets) {
                    const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(target, ""));
                    AutoUser user;
                    if (version)
                        version->waitBlock(user);
                    QMap<QString, QStringList> keywords;
                    floorFound = floorFound && version
                                 && browse.getKeywordListsForVersion(keywords, target, keywordFields);
                }
            }));
            setText.push_back(toolBenchTimed([&] {
                for (int move = 0; move < moves; ++move) {
                    const QString face = move % 2 ? QStringLiteral("first %1") : QStringLiteral("second %1");
                    for (int i = 0; i < 87; ++i)
                        changing[size_t(i)]->setText(face.arg(i));
                }
            }));
        }
    }
    sqlite3_finalize(rows);
    if (raw.failed(state))
        return;
    if (panel.cells().size() != 87 || !panel.shownVersion() || panel.shownId() != targets.back()) {
        state.SkipWithError("the panel did not show the version's 87 fields");
        return;
    }
    if (kind == PanelMove::Differing && anchorRows == 0) {
        state.SkipWithError("the differing versions' rows were not written");
        return;
    }
    if (!floorFound) {
        state.SkipWithError("the floor did not find the version or its keywords");
        return;
    }
    // Every figure per move.
    const auto perMove = [moves](std::vector<ToolBenchSample> samples) {
        for (ToolBenchSample& sample : samples) {
            sample.wall /= moves;
            sample.cpu /= moves;
        }
        return samples;
    };
    ours = perMove(ours);
    anchor = perMove(anchor);
    const QString name = toUnloaded                       ? QStringLiteral("PanelMoveUnloaded")
                         : kind == PanelMove::Differing ? QStringLiteral("PanelMoveDiffering")
                                                        : QStringLiteral("PanelMoveLoaded");
    toolBenchReport(state, name, ours, anchor);
    state.counters["moves_per_batch"] = moves;
    state.counters["anchor_rows"] = anchorRows;
    if (toUnloaded)
        return;
    floor = perMove(floor);
    setText = perMove(setText);
    const auto medianOf = [](const std::vector<ToolBenchSample>& samples, bool cpu) {
        std::vector<double> values;
        for (const ToolBenchSample& sample : samples)
            values.push_back(cpu ? sample.cpu : sample.wall);
        return toolBenchMedian(values);
    };
    const double anchorWall = medianOf(anchor, false);
    state.counters["floor_ms_p50"] = medianOf(floor, false);
    state.counters["floor_cpu_ms_p50"] = medianOf(floor, true);
    state.counters["floor_ratio_p50"] = anchorWall > 0 ? medianOf(floor, false) / anchorWall : 0;
    state.counters["settext_ms_p50"] = medianOf(setText, false);
    state.counters["settext_cpu_ms_p50"] = medianOf(setText, true);
    state.counters["settext_ratio_p50"] = anchorWall > 0 ? medianOf(setText, false) / anchorWall : 0;
}

void BM_MetadataPanelMoveLoaded(benchmark::State& state)
{
    runPanelMove(state, PanelMove::Alike);
}
BENCHMARK(BM_MetadataPanelMoveLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MetadataPanelMoveDiffering(benchmark::State& state)
{
    runPanelMove(state, PanelMove::Differing);
}
BENCHMARK(BM_MetadataPanelMoveDiffering)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MetadataPanelMoveUnloaded(benchmark::State& state)
{
    runPanelMove(state, PanelMove::Unloaded);
}
BENCHMARK(BM_MetadataPanelMoveUnloaded)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
