// One step of a curve drag in the curves editor on a real version: the
// mouse move, its settings change pushed on the hub's undo stack, the
// version's change notice that redraws the curve layer, and the repaint of
// the 300x300 widget (the two 258x258 layers scaled to 280x280).
//
// The anchor is the floor of what a step must draw, with Qt alone: the
// 4 x 256 curve segments into a 258x258 layer, both layers scaled to
// 280x280 and painted on a widget of the same size. The two are measured
// interleaved, 200 moves a repetition; the push alone is timed beside them
// (the GUI thread's share of a step that the command takes). Wall and CPU
// time per move, p50 and p95, and the load average are printed; a loaded
// run (stress-ng on every core) follows the quiet one.
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/SettingsTable.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "color/WorkingSpaceProfiles.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/ProgramStages.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "options/Array2D.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/ResourceManager.h"
#include "ui/tools/CurvesWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kDragMoves = 200;

// The program state, a catalog and one ready version of a JPEG master.
struct CurvesBenchVersion
{
    CurvesBenchVersion()
    {
        QImage scene(1024, 768, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, qRgb(40 + x * 170 / 1024, 40 + y * 170 / 768, 120));
        version = catalog.addJpegVersion(QStringLiteral("scene.jpg"), scene);
    }

    ToolBenchCatalog catalog{"curves"};
    AssetPtr<VersionAsset> version;
};

CurvesBenchVersion& curvesBenchVersion()
{
    static auto* made = new CurvesBenchVersion;
    return *made;
}

// The anchor's widget: paints the two prepared layers scaled.
class CurvesAnchorWidget : public QWidget
{
public:
    CurvesAnchorWidget()
        : background(258, 258, QImage::Format_ARGB32), layer(258, 258, QImage::Format_ARGB32)
    {
        setFixedSize(300, 300);
        background.fill(QColor(36, 36, 36));
    }
    // One step: the four curves' segments drawn anew, shifted by `phase`.
    void step(int phase)
    {
        layer.fill(Qt::transparent);
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int channel = 0; channel < 4; ++channel) {
            QVector<QPoint> segments;
            for (int j = 0; j < 256; ++j)
                segments << QPoint(j + 1, 256 - std::clamp(j + (phase + channel * 7) % 32 - 16, 0, 255));
            painter.setPen(QPen(QColor(200, 200, 200), 2));
            painter.drawLines(segments);
            painter.setPen(QPen(QColor(255, 255, 255), 1));
            painter.drawLines(segments);
        }
        painter.end();
        scaledBackground = background.scaled(280, 280, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledLayer = layer.scaled(280, 280, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(10, 10, scaledBackground);
        painter.drawImage(10, 10, scaledLayer);
    }

private:
    QImage background;
    QImage layer;
    QImage scaledBackground;
    QImage scaledLayer;
};

void curvesBenchMouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The master's points of the version's current settings, as text.
QString curvesBenchPoints(const AssetPtr<VersionAsset>& version)
{
    const Settings& settings = version->settingsAsset()->settings;
    const SettingsLayer* layer = settings.layerByID(settings.curLayer);
    return layer && layer->options ? layer->options->getVariant(QStringLiteral("curves_m_cy")).value<int2Array>().toString()
                                     + layer->options->getVariant(QStringLiteral("curves_m_cx")).value<int2Array>().toString()
                                   : QString();
}

double curvesBenchPercentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[size_t(share * double(values.size() - 1))];
}

// A change of the master's points like the one a drag step pushes.
void curvesBenchPush(const AssetPtr<VersionAsset>& version, int step)
{
    auto* list = new OptionList(true);
    int2Array xs(4, 20);
    int2Array ys(4, 20);
    for (int ch = 0; ch < 4; ++ch) {
        xs.set(1, ch, 32768);
        xs.set(2, ch, 65535);
        ys.set(1, ch, quint16(20000 + step * 50));
        ys.set(2, ch, 65535);
    }
    list->setVariant(QStringLiteral("curves_m_cx"), 0, QVariant::fromValue(xs));
    list->setVariant(QStringLiteral("curves_m_cy"), 0, QVariant::fromValue(ys));
    list->setBool(QStringLiteral("curveson"), 0, true);
    auto* settings = new Settings(false);
    QMap<int, SettingsRegion*> none;
    auto* layer = new SettingsLayer(list, none);
    layer->layerId = 0;
    layer->layerPos = 0;
    settings->addLayer(layer, -1);
    QList<DbID> ids{version->id()};
    Commander::instance()->push(new SettingsChangedCmd(ids, settings, QStringLiteral("Curve Point"), QStringList()));
}

void runCurvesDrag(benchmark::State& state, bool loaded)
{
    CurvesBenchVersion& bench = curvesBenchVersion();
    if (!bench.version) {
        state.SkipWithError("the version of the generated JPEG could not be made");
        return;
    }
    std::unique_ptr<zandrelbench::CoreLoad> load;
    if (!toolBenchLoad(state, loaded, load))
        return;
    QWidget form;
    auto* curves = new CurvesWidget(&form, "curvesWidget");
    curves->setEdit(true);
    curves->setFixedSize(300, 300);
    form.show();
    Commander::instance()->setHotness(bench.version);
    curves->hotnessChangedAWhileAgo(bench.version);
    CurvesAnchorWidget anchor;
    anchor.show();
    QApplication::processEvents();

    std::vector<double> oursWall, oursCpu, anchorWall, anchorCpu, pushWall;
    int dragSteps = 0;
    for (auto _ : state) {
        // Each gesture starts from the diagonal: the press adds the point
        // that the moves drag.
        curves->buttonResetAll();
        Commander::instance()->clear();
        bench.version->settingsAsset()->closeCurrentHistory();
        curvesBenchMouse(curves, QEvent::MouseButtonPress, QPoint(150, 150));
        if (curves->dragIndex() != 2) {
            state.SkipWithError("the press did not start a point drag");
            break;
        }
        for (int move = 0; move < kDragMoves; ++move) {
            const QPoint to(60 + move % 180, 240 - (move * 7) % 180);
            const QString before = curvesBenchPoints(bench.version);
            const ToolBenchSample ours = toolBenchTimed([&] {
                curvesBenchMouse(curves, QEvent::MouseMove, to);
                toolBenchDrain();
                curves->repaint();
            });
            dragSteps += curvesBenchPoints(bench.version) != before ? 1 : 0;
            const ToolBenchSample floor = toolBenchTimed([&] { anchor.step(move); });
            oursWall.push_back(ours.wall);
            oursCpu.push_back(ours.cpu);
            anchorWall.push_back(floor.wall);
            anchorCpu.push_back(floor.cpu);
        }
        curvesBenchMouse(curves, QEvent::MouseButtonRelease, QPoint(60, 240));
        // The command alone, as a step pushes it, in the same gesture shape.
        bench.version->settingsAsset()->closeCurrentHistory();
        for (int move = 0; move < kDragMoves / 4; ++move)
            pushWall.push_back(toolBenchTimed([&] { curvesBenchPush(bench.version, move); }).wall);
        toolBenchDrain();
    }
    const double p50 = curvesBenchPercentile(oursWall, 0.5);
    const double anchorP50 = curvesBenchPercentile(anchorWall, 0.5);
    state.counters["ms_per_move_p50"] = p50;
    state.counters["ms_per_move_p95"] = curvesBenchPercentile(oursWall, 0.95);
    state.counters["cpu_ms_per_move_p50"] = curvesBenchPercentile(oursCpu, 0.5);
    state.counters["anchor_ms_p50"] = anchorP50;
    state.counters["anchor_ms_p95"] = curvesBenchPercentile(anchorWall, 0.95);
    state.counters["anchor_cpu_ms_p50"] = curvesBenchPercentile(anchorCpu, 0.5);
    state.counters["ratio_p50"] = anchorP50 > 0 ? p50 / anchorP50 : 0;
    // Every move must have been a settings change for the figure to count.
    state.counters["changes_per_move"] = double(dragSteps) / double(oursWall.size());
    state.counters["push_ms_p50"] = curvesBenchPercentile(pushWall, 0.5);
    state.counters["push_share_p50"] = p50 > 0 ? curvesBenchPercentile(pushWall, 0.5) / p50 : 0;
    std::printf("CurvesDrag%s: load average %s\n", loaded ? " (loaded)" : "",
                zandrelbench::loadAverages().constData());
    Commander::instance()->setHotness(VersionPtr());
    Commander::instance()->clear();
}

void BM_CurvesDrag(benchmark::State& state)
{
    runCurvesDrag(state, false);
}
BENCHMARK(BM_CurvesDrag)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CurvesDragLoaded(benchmark::State& state)
{
    runCurvesDrag(state, true);
}
BENCHMARK(BM_CurvesDragLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
