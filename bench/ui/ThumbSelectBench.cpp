// Selecting in the thumbnail browser over one catalog of 100,000 versions:
// Select All, then 100 steps of the Right key, each an undoable selection
// step (the selection stays, the hot cell moves), in a 1600 × 1000 grid. Timed is the GUI thread's work of the calls
// and of the event loop until the filter has taken the selection in (its
// "selected" column follows every change).
//
// Anchor, in the same run: a QListView in icon mode over a 100,000-row
// model doing the same (selectAll, then 100 Right keys, each moving the
// current row and selecting it alone). Engine and anchor alternate
// repetition by repetition; medians of wall and process CPU time, with the
// machine's load averages.
#include "BenchLoad.h"
#include "BrowserCatalog.h"
#include "ToolBenchCatalog.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/AssetDB.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSelectVersions = 100000;
constexpr int kSelectSteps = 100;
constexpr int kSelectRepetitions = 5;

class SelectBenchModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kSelectVersions; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
};

bool selectBenchSettled(ThumbView& view)
{
    QElapsedTimer watch;
    watch.start();
    while (!view.filter()->settled() || !view.container()->valid() || view.cellCount() < kSelectVersions) {
        if (watch.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void selectBenchRight(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

void BM_ThumbSelectAllAndStep(benchmark::State& state)
{
    QTemporaryDir dir;
    toolBenchScheduler();
    CatalogTables::install();
    if (!dir.isValid() || !DbManager::instance()->openRoot(BString(dir.filePath(QStringLiteral("rootdb"))))
        || !AssetDB::initializeRootdb(DbManager::instance()->rootConnection())) {
        state.SkipWithError("no root database");
        return;
    }
    browsertest::BrowserCatalog catalog;
    if (!catalog.create(dir.filePath(QStringLiteral("catalog")))) {
        state.SkipWithError("no catalog");
        return;
    }
    QList<browsertest::VersionFields> fields;
    for (int i = 0; i < kSelectVersions; ++i)
        fields.append(browsertest::variedFields(i, 1));
    if (catalog.addVersions(fields).size() != kSelectVersions) {
        state.SkipWithError("the versions were not made");
        return;
    }
    AssetPtr<NContainerAsset> folder(new NContainerAsset);
    folder->initialize(RefinementStrings(), {catalog.folder}, false);
    ThumbView view;
    view.setMode(ThumbView::Grid);
    view.resize(1600, 1000);
    toolBenchShowExposed(view);
    view.setContainer(folder);
    if (!selectBenchSettled(view)) {
        state.SkipWithError("the browser did not settle");
        return;
    }
    SelectBenchModel model;
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setUniformItemSizes(true);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setModel(&model);
    list.resize(1600, 1000);
    toolBenchShowExposed(list);

    std::vector<ToolBenchSample> ours, anchor;
    for (auto _ : state) {
        for (int r = 0; r < kSelectRepetitions; ++r) {
            view.selectNone();
            selectBenchSettled(view);
            Commander::instance()->clear();
            ours.push_back(toolBenchTimed([&] {
                view.selectAll();
                for (int i = 0; i < kSelectSteps; ++i)
                    selectBenchRight(&view);
                selectBenchSettled(view);
            }));
            list.clearSelection();
            list.setCurrentIndex(model.index(0, 0));
            QCoreApplication::processEvents();
            anchor.push_back(toolBenchTimed([&] {
                list.selectAll();
                for (int i = 0; i < kSelectSteps; ++i)
                    selectBenchRight(&list);
                QCoreApplication::processEvents();
            }));
        }
    }
    // A step onto a selected cell keeps the selection, as a click there
    // does: the hot cell moved 100 cells on.
    if (view.indexOf(view.selection()->hot()) != kSelectSteps || list.currentIndex().row() != kSelectSteps)
        state.SkipWithError("the steps did not end 100 cells on");
    Commander::instance()->clear();
    toolBenchReport(state, QStringLiteral("select all and 100 Right steps over 100,000 entries"), ours, anchor);
}
BENCHMARK(BM_ThumbSelectAllAndStep)->Unit(benchmark::kMillisecond)->Iterations(1);
