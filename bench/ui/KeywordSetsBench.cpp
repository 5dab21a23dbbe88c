// The keyword sets file against its floor in the same run: loading
// "keywordSets.xml" of 200 sets of 50 entries against a tree of about 5,000
// keywords, matching every entry against the tree, renaming the top keyword
// whose 2,020 descendants the entries stand for (each entry follows), and
// saving the changed file. The anchor is Qt's QDomDocument parsing the same
// file and writing it back. Goal: 3x.
//
// Ours and the anchor run interleaved, 15 repetitions each; medians of wall
// and CPU time are reported with their ratio and the load average, in a
// quiet run and a loaded one (stress-ng on every core).
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/keywords/CKeywordSetsController.h"
#include "ui/keywords/CKeywordsController.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSetBenchSets = 200;
constexpr int kSetBenchEntries = 50;
constexpr int kSetBenchRepetitions = 15;

ToolBenchState& setBenchState()
{
    static ToolBenchState state(true);
    return state;
}

// "Big" with 20 x 10 x 9 descendants, then three areas of 10 x 10 x 9:
// 5,053 keywords. Returns the paths below "Big".
QStringList setBenchTree()
{
    CKeyword root(QString(), nullptr, true);
    QStringList below;
    const auto area = [&root, &below](const QString& name, int groups) {
        auto* top = new CKeyword(name);
        root.addChild(top, -1);
        for (int b = 0; b < groups; ++b) {
            auto* group = new CKeyword(QStringLiteral("Group %1").arg(b));
            top->addChild(group, -1);
            for (int c = 0; c < 10; ++c) {
                auto* kind = new CKeyword(QStringLiteral("Kind %1").arg(c));
                group->addChild(kind, -1);
                for (int d = 0; d < 9; ++d)
                    kind->addChild(new CKeyword(QStringLiteral("Name %1").arg(d)), -1);
            }
        }
    };
    area(QStringLiteral("Big"), 20);
    for (int a = 1; a <= 3; ++a)
        area(QStringLiteral("Area %1").arg(a), 10);
    QList<CKeyword*> pending = root.children().first()->children();
    while (!pending.isEmpty()) {
        CKeyword* node = pending.takeFirst();
        below.append(node->path());
        pending.append(node->children());
    }
    const QString file = CKeywordsController::keywordFile();
    QDir().mkpath(QFileInfo(file).path());
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(&root);
    scribe.saveDocument(file);
    return below;
}

void setBenchSets(const QStringList& paths)
{
    QList<QObject*> sets;
    for (int s = 0; s < kSetBenchSets; ++s) {
        auto* set = new CKeywordSet(QStringLiteral("Set %1").arg(s));
        QStringList entries;
        for (int e = 0; e < kSetBenchEntries; ++e)
            entries.append(paths.at((s * kSetBenchEntries + e) % paths.size()));
        set->setKeywordList(entries);
        sets.append(set);
    }
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(sets);
    scribe.saveDocument(CKeywordSetsController::setsFile());
    qDeleteAll(sets);
}

void runKeywordSetsFile(benchmark::State& state, bool loaded)
{
    setBenchState();
    const QStringList paths = setBenchTree();
    setBenchSets(paths);
    const QString file = CKeywordSetsController::setsFile();
    const QString anchorFile = file + QStringLiteral(".anchor");
    CKeywordsController tree;
    CKeyword* big = tree.findKeyword(QStringLiteral(";Big"));
    if (!big || paths.size() != 2020) {
        state.SkipWithError("the keyword tree could not be read");
        return;
    }
    std::unique_ptr<zandrelbench::CoreLoad> load;
    if (!toolBenchLoad(state, loaded, load))
        return;
    std::vector<ToolBenchSample> ours, anchor;
    bool same = true;
    for (auto _ : state) {
        for (int rep = 0; rep < kSetBenchRepetitions; ++rep) {
            std::unique_ptr<CKeywordSetsController> sets;
            const QString name = rep % 2 ? QStringLiteral("Big") : QStringLiteral("Large");
            ours.push_back(toolBenchTimed([&] {
                sets = std::make_unique<CKeywordSetsController>(&tree);
                tree.setItemName(tree.findKeyword(QStringLiteral(";") + (rep % 2 ? QStringLiteral("Large") : QStringLiteral("Big"))), name);
                same = sets->saveSets() && same;
            }));
            same = same && sets->setCount() == kSetBenchSets &&
                   sets->getSet(kSetBenchSets - 1)->keyword(0)->internalPath().startsWith(QStringLiteral(";") + name);
            sets.reset();
            anchor.push_back(toolBenchTimed([&] {
                QFile in(file);
                QDomDocument document;
                same = in.open(QIODevice::ReadOnly) && document.setContent(&in) && same;
                QFile out(anchorFile);
                same = out.open(QIODevice::WriteOnly) && out.write(document.toByteArray(4)) > 0 && same;
            }));
        }
    }
    if (!same) {
        state.SkipWithError("a load, rename or save failed");
        return;
    }
    toolBenchReport(state, QStringLiteral("KeywordSetsFile") + (loaded ? QStringLiteral(" (loaded)") : QString()), ours, anchor);
}

void BM_KeywordSetsFile(benchmark::State& state)
{
    runKeywordSetsFile(state, false);
}
BENCHMARK(BM_KeywordSetsFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeywordSetsFileLoaded(benchmark::State& state)
{
    runKeywordSetsFile(state, true);
}
BENCHMARK(BM_KeywordSetsFileLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
