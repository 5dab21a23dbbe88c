// Two keyword figures, each against its floor in the same run:
//
// - The keyword entry panel's hot change with 1,000 selected versions of one
//   catalog (20 keywords each from a pool of 100): the hot version's
//   keywords, the counts over the selection and the coloured list. The
//   anchor runs the same two keyword queries with the plain SQLite C API on
//   a copy of the catalog files and gathers the same counts. Goal: 2x.
// - Loading and saving a keyword tree of about 5,000 keywords on four levels
//   ("keywords.xml" through the controller) against Qt's QDomDocument
//   parsing the same file and writing it back. Goal: 3x.
//
// Ours and the anchor run interleaved, 15 repetitions each; medians of wall
// and CPU time are reported with their ratio and the load average, in a
// quiet run and a loaded one (stress-ng on every core).
#include "BenchLoad.h"
#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"
#include "ToolBenchCatalog.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/SelectionList.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/keywords/CKeywordsController.h"
#include "ui/keywords/KeywordSettingsWidget.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kKeywordBenchVersions = 1000;
constexpr int kKeywordBenchPerVersion = 20;
constexpr int kKeywordBenchPool = 100;
constexpr int kKeywordBenchRepetitions = 15;

// The program state both figures need: preferences in a private folder and
// the user folder of "keywords.xml" (in the program state already set, if any).
ToolBenchState& keywordBenchState()
{
    static ToolBenchState state(true);
    return state;
}

// A live master with 1,000 live versions whose keywords are catalog rows,
// all of them in a selection list standing for the top browser's.
struct KeywordBenchCatalog
{
    KeywordBenchCatalog()
    {
        keywordBenchState();
        const DbID folder = catalog.imageFolder(QStringLiteral("images"));
        const AssetPtr<ImageMasterAsset> master = catalog.master(QStringLiteral("images"), folder, QStringLiteral("a.jpg"));
        if (!catalog.ok || !master)
            return;
        for (int i = 0; i < kKeywordBenchVersions && catalog.ok; ++i)
            versions.append(catalog.version(master));
        if (!catalog.ok)
            return;
        BSqlQuery query(catalog.index, true);
        TransactionLevel level(query, true);
        for (int i = 0; i < versions.size(); ++i) {
            for (int k = 0; k < kKeywordBenchPerVersion; ++k) {
                const int pick = (i * 7 + k * 13) % kKeywordBenchPool;
                query.prepare(QStringLiteral("INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, "
                                             "remove) VALUES (?, 0, 'keywordlist', ?, 0)"));
                query.addBindValue(versions.at(i)->settingsRowId().row());
                query.addBindValue(QStringLiteral("Topic %1;Subject %2").arg(pick / 10).arg(pick));
                catalog.ok = catalog.ok && query.exec();
            }
        }
        catalog.ok = catalog.ok && level.commit();
        selection.beginChange();
        quint64 handle = 1;
        for (const AssetPtr<VersionAsset>& version : qAsConst(versions)) {
            SelectionRecord record(HID(catalog.index, handle++), folder, version->id());
            record.flags = SelectionRecord::Visible;
            selection.addItem(record);
        }
        selection.endChange();
        ActOnVersions::Hooks hooks;
        hooks.topSelection = [this] { return &selection; };
        ActOnVersions::installHooks(hooks);
        for (const AssetPtr<VersionAsset>& version : qAsConst(versions)) {
            ids.append(QString::number(version->id().row()));
        }
    }

    livebench::LiveBenchCatalog catalog;
    QList<AssetPtr<VersionAsset>> versions;
    SelectionList selection;
    QStringList ids;
};

KeywordBenchCatalog& keywordBenchCatalog()
{
    static KeywordBenchCatalog made;
    return made;
}

void runKeywordPanelHot(benchmark::State& state, bool loaded)
{
    KeywordBenchCatalog& bench = keywordBenchCatalog();
    if (!bench.catalog.ok) {
        state.SkipWithError("the catalog of 1,000 versions could not be made");
        return;
    }
    bulkbench::BulkBenchRaw raw(bench.catalog.base());
    sqlite3_stmt* one = raw.prepare("SELECT value FROM settingsDb.NewSettingsMulti WHERE settingsID = (SELECT settingID "
                                    "FROM Version WHERE id = ?) AND name = 'keywordlist' AND value IS NOT NULL");
    sqlite3_stmt* counts = raw.prepare(
        "SELECT value, count(*) FROM settingsDb.NewSettingsMulti WHERE settingsID IN (SELECT settingID FROM Version "
        "WHERE id IN (SELECT value FROM json_each(?))) AND name = 'keywordlist' AND value IS NOT NULL GROUP BY value "
        "ORDER BY value");
    const QByteArray idArray = "[" + bench.ids.join(QLatin1Char(',')).toLatin1() + "]";
    if (raw.failed(state))
        return;
    std::unique_ptr<zandrelbench::CoreLoad> load;
    if (!toolBenchLoad(state, loaded, load))
        return;
    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    std::vector<ToolBenchSample> ours, anchor;
    size_t shown = 0;
    std::map<std::string, int> anchorCounts;
    for (auto _ : state) {
        for (int rep = 0; rep < kKeywordBenchRepetitions; ++rep) {
            panel.hotnessChanged(AssetPtr<VersionAsset>());
            ours.push_back(toolBenchTimed([&] { panel.hotnessChanged(bench.versions.first()); }));
            anchor.push_back(toolBenchTimed([&] {
                std::string text;
                sqlite3_bind_int64(one, 1, qint64(bench.versions.first()->id().row()));
                while (raw.next(one))
                    text += reinterpret_cast<const char*>(sqlite3_column_text(one, 0)) + std::string(",");
                sqlite3_reset(one);
                anchorCounts.clear();
                sqlite3_bind_text(counts, 1, idArray.constData(), idArray.size(), SQLITE_STATIC);
                while (raw.next(counts))
                    anchorCounts[reinterpret_cast<const char*>(sqlite3_column_text(counts, 0))] +=
                        sqlite3_column_int(counts, 1);
                sqlite3_reset(counts);
                benchmark::DoNotOptimize(text);
            }));
            shown = size_t(panel.keywordCounts().size());
        }
    }
    sqlite3_finalize(one);
    sqlite3_finalize(counts);
    if (raw.failed(state))
        return;
    // Both sides must have found the same keywords.
    if (shown != anchorCounts.size() || shown != size_t(kKeywordBenchPool)) {
        state.SkipWithError("the panel and the anchor found different keywords");
        return;
    }
    toolBenchReport(state, QStringLiteral("KeywordPanelHot") + (loaded ? QStringLiteral(" (loaded)") : QString()), ours, anchor);
}

void BM_KeywordPanelHot(benchmark::State& state)
{
    runKeywordPanelHot(state, false);
}
BENCHMARK(BM_KeywordPanelHot)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeywordPanelHotLoaded(benchmark::State& state)
{
    runKeywordPanelHot(state, true);
}
BENCHMARK(BM_KeywordPanelHotLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);

// 5 + 50 + 500 + 4,500 keywords, every tenth of the last level with a key.
void keywordBenchTree()
{
    const QString file = CKeywordsController::keywordFile();
    QDir().mkpath(QFileInfo(file).path());
    CKeyword root(QString(), nullptr, true);
    for (int a = 0; a < 5; ++a) {
        auto* first = new CKeyword(QStringLiteral("Area %1").arg(a));
        root.addChild(first, -1);
        for (int b = 0; b < 10; ++b) {
            auto* second = new CKeyword(QStringLiteral("Group %1").arg(b));
            first->addChild(second, -1);
            for (int c = 0; c < 10; ++c) {
                auto* third = new CKeyword(QStringLiteral("Kind %1").arg(c));
                second->addChild(third, -1);
                for (int d = 0; d < 9; ++d) {
                    auto* fourth = new CKeyword(QStringLiteral("Name %1").arg(d), nullptr, d == 3);
                    third->addChild(fourth, -1);
                }
            }
        }
    }
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(&root);
    scribe.saveDocument(file);
}

void runKeywordTreeFile(benchmark::State& state, bool loaded)
{
    keywordBenchState();
    keywordBenchTree();
    const QString file = CKeywordsController::keywordFile();
    const QString anchorFile = file + QStringLiteral(".anchor");
    CKeywordsController controller;
    if (controller.getRoot()->childCount() != 5) {
        state.SkipWithError("the keyword tree could not be read");
        return;
    }
    std::unique_ptr<zandrelbench::CoreLoad> load;
    if (!toolBenchLoad(state, loaded, load))
        return;
    std::vector<ToolBenchSample> ours, anchor;
    bool same = true;
    for (auto _ : state) {
        for (int rep = 0; rep < kKeywordBenchRepetitions; ++rep) {
            ours.push_back(toolBenchTimed([&] { same = controller.loadKeywords() && controller.saveKeywords() && same; }));
            anchor.push_back(toolBenchTimed([&] {
                QFile in(file);
                QDomDocument document;
                same = in.open(QIODevice::ReadOnly) && document.setContent(&in) && same;
                QFile out(anchorFile);
                same = out.open(QIODevice::WriteOnly) && out.write(document.toByteArray(1)) > 0 && same;
            }));
        }
    }
    if (!same || controller.getRoot()->childCount() != 5) {
        state.SkipWithError("a load or save failed");
        return;
    }
    toolBenchReport(state, QStringLiteral("KeywordTreeFile") + (loaded ? QStringLiteral(" (loaded)") : QString()), ours, anchor);
}

void BM_KeywordTreeFile(benchmark::State& state)
{
    runKeywordTreeFile(state, false);
}
BENCHMARK(BM_KeywordTreeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeywordTreeFileLoaded(benchmark::State& state)
{
    runKeywordTreeFile(state, true);
}
BENCHMARK(BM_KeywordTreeFileLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
