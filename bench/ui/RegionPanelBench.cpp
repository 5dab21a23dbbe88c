// One step of a circle drag while the layer panel is open on the main layer
// of a version with 11 adjustment layers of 11 circles each (133 tree rows):
// the step's settings change pushed on the hub's undo stack as the circle
// item pushes it, the change notice that brings the region manager up to
// date, and the panel's refresh (tree model reset, every layer expanded,
// the selection and the context box) with the tree repainted.
//
// The anchor is the floor of showing the same rows with Qt alone: a
// QStandardItemModel of the 133 rows cleared, refilled, expanded in a
// QTreeView and repainted. Each measured block ends by handling the update
// requests, events and timers it left, so that the paints and layouts it
// caused are its own. The two are
// measured interleaved, 100 steps a repetition; wall and CPU time per step
// (medians), the push alone (no manager following the version), the panel's
// refresh alone and the load average are printed.
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "regions/CircularRegions.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/regions/CRegionDataModel.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/CRegionManagerView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRegionBenchLayers = 11;
constexpr int kRegionBenchRegions = 11;
constexpr int kRegionBenchSteps = 100;

struct RegionPanelBenchVersion
{
    RegionPanelBenchVersion()
    {
        RegionKinds::install();
        QImage scene(1200, 800, QImage::Format_RGB32);
        scene.fill(qRgb(90, 110, 130));
        version = catalog.addJpegVersion(QStringLiteral("regions.jpg"), scene);
        if (!version)
            return;
        for (int l = 1; l <= kRegionBenchLayers; ++l) {
            QMap<int, SettingsRegion*> regions;
            for (int r = 0; r < kRegionBenchRegions; ++r) {
                auto* circle = new CircularSettingsRegion;
                circle->regionid = r;
                circle->regionpos = r;
                circle->setCentre({100 + r * 90, 100 + l * 50});
                circle->setRad1(30);
                circle->setRad2(60);
                circle->setName(BString(QStringLiteral("Circle %1").arg(r)));
                regions.insert(r, circle);
            }
            auto* layer = new SettingsLayer(new OptionList(true), regions);
            layer->layerId = l;
            layer->layerPos = l;
            layer->name = BString(QStringLiteral("Adjust Layer %1").arg(l));
            auto* change = new Settings(false);
            change->addLayer(layer);
            change->curLayer = 0;
            QList<DbID> ids{version->id()};
            Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Add Layer"), {}));
            version->settingsAsset()->closeCurrentHistory();
        }
        Commander::instance()->clear();
    }

    ToolBenchCatalog catalog{"regionpanel"};
    AssetPtr<VersionAsset> version;
};

RegionPanelBenchVersion& regionPanelBenchVersion()
{
    static auto* made = new RegionPanelBenchVersion;
    return *made;
}

// The move a circle item pushes for one drag step of circle 5 of layer 6.
void regionPanelBenchStep(const AssetPtr<VersionAsset>& version, int step)
{
    const SettingsLayer* live = version->settingsAsset()->settings.layerByID(6);
    auto* copy = static_cast<CircularSettingsRegion*>(live->regions.value(5)->duplicate());
    copy->setCentre({550 + step % 40, 400});
    QMap<int, SettingsRegion*> regions{{5, copy}};
    auto* layer = new SettingsLayer(nullptr, regions);
    layer->layerId = 6;
    layer->layerPos = 6;
    layer->curRegion = 5;
    auto* change = new Settings(false);
    change->addLayer(layer);
    QList<DbID> ids{version->id()};
    Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Move Circular Region"), {}));
}

void regionPanelBenchFill(QStandardItemModel& model)
{
    model.clear();
    model.setHorizontalHeaderLabels({QStringLiteral("Name")});
    model.appendRow(new QStandardItem(QStringLiteral("Main Layer")));
    for (int l = 1; l <= kRegionBenchLayers; ++l) {
        auto* layer = new QStandardItem(QStringLiteral("Adjust Layer %1").arg(l));
        layer->setCheckable(true);
        layer->setCheckState(Qt::Checked);
        for (int r = 0; r < kRegionBenchRegions; ++r) {
            auto* region = new QStandardItem(QStringLiteral("Circle %1").arg(r));
            region->setCheckable(true);
            region->setCheckState(Qt::Checked);
            layer->appendRow(region);
        }
        model.appendRow(layer);
    }
}

// The tree repainted, and what the block just measured left pending handled
// now: its paints elsewhere in its window, and the work its views put off to
// the event loop (a reset header sizes its sections on a zero timer, which
// then lays the tree out and repaints it). So each side pays for its own
// painting and layout and not for the other's, whichever runs the event
// loop next.
void regionPanelBenchPaint(QTreeView& tree)
{
    tree.viewport()->repaint();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void BM_RegionPanelDragStep(benchmark::State& state)
{
    RegionPanelBenchVersion& bench = regionPanelBenchVersion();
    if (!bench.version) {
        state.SkipWithError("the version of the generated JPEG could not be made");
        return;
    }
    ToolBenchGlobals own(&bench.catalog.state);
    QStandardItemModel anchorModel;
    QTreeView anchorTree;
    anchorTree.setModel(&anchorModel);
    anchorTree.resize(290, 400);
    toolBenchShowExposed(anchorTree);
    Commander::instance()->setHotness(bench.version);
    QApplication::processEvents();

    std::vector<ToolBenchSample> ours, anchor;
    std::vector<double> refreshWall, pushWall;
    bool reached = true;
    for (auto _ : state) {
        // The push alone, with no manager following the version: the
        // settings model's share of a step.
        Commander::instance()->clear();
        bench.version->settingsAsset()->closeCurrentHistory();
        for (int step = 0; step < kRegionBenchSteps; ++step)
            pushWall.push_back(toolBenchTimed([&] {
                regionPanelBenchStep(bench.version, step);
                toolBenchDrain();
            }).wall);

        CRegionManager manager;
        CRegionManagerView panel(nullptr, &manager);
        panel.resize(300, 600);
        panel.show();
        toolBenchShowExposed(*panel.form().treeView);
        // The anchor's tree shows as many rows as the panel's.
        anchorTree.resize(panel.form().treeView->size());
        manager.hotnessChanged(bench.version);
        toolBenchDrain();
        QApplication::processEvents();
        if (manager.layerCount() != kRegionBenchLayers + 1
            || panel.model()->rowCount(panel.model()->index(6, 0)) != kRegionBenchRegions) {
            state.SkipWithError("the panel does not show the version's layers");
            return;
        }
        Commander::instance()->clear();
        bench.version->settingsAsset()->closeCurrentHistory();
        for (int step = 0; step < kRegionBenchSteps; ++step) {
            ours.push_back(toolBenchTimed([&] {
                regionPanelBenchStep(bench.version, step);
                toolBenchDrain();
                regionPanelBenchPaint(*panel.form().treeView);
            }));
            anchor.push_back(toolBenchTimed([&] {
                regionPanelBenchFill(anchorModel);
                anchorTree.expandAll();
                regionPanelBenchPaint(anchorTree);
            }));
            // The panel's share of a step: its refresh and repaint alone.
            refreshWall.push_back(toolBenchTimed([&] {
                panel.updateControls();
                regionPanelBenchPaint(*panel.form().treeView);
            }).wall);
        }
        const auto* moved = static_cast<CircularSettingsRegion*>(manager.getLayer(6)->regions.value(5));
        reached = reached && moved && moved->centre() == QPoint(550 + (kRegionBenchSteps - 1) % 40, 400);
    }
    if (!reached) {
        state.SkipWithError("the drag steps did not reach the manager");
        return;
    }
    toolBenchReport(state, QStringLiteral("RegionPanelDragStep"), ours, anchor);
    state.counters["panel_refresh_ms_p50"] = toolBenchMedian(refreshWall);
    state.counters["push_alone_ms_p50"] = toolBenchMedian(pushWall);
    Commander::instance()->setHotness(VersionPtr());
    Commander::instance()->clear();
}
BENCHMARK(BM_RegionPanelDragStep)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
