// The commit of a brush region's 100th stroke of 1,000 points, as the brush
// item commits one on release: a copy of the live region with the stroke
// appended, pushed on the hub's undo stack as a new step (which writes the
// step's rows, the region's text form among them, to the catalog), and the
// change notice delivered. The version's brush already holds 99 such
// strokes; each commit is undone, untimed, before the next.
//
// The anchor is the XML toolkit the program's XMP wrapper is built on,
// Exempi, called directly: an empty packet given the same 100 strokes' fields
// (their point lists formatted as text) and serialised. The two are measured
// interleaved, 20 commits a repetition; wall and CPU time per commit
// (medians) and the load average are printed.
#include "ToolBenchCatalog.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "regions/BrushRegion.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <exempi/xmp.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCommitStrokes = 100;
constexpr int kCommitPoints = 1000;
constexpr int kCommitsPerRun = 20;
constexpr int kCommitLayer = 1;
constexpr int kCommitRegion = 0;
constexpr const char* kCommitNs = "http://ns.zandrel.org/TarvelRegions/5.0/";

// A wandering stroke of 1,000 points inside 6000 x 4000.
QList<QPoint> brushCommitPoints(int seed)
{
    std::mt19937 random{unsigned(seed)};
    QList<QPoint> points;
    QPointF p(300 + (seed % 10) * 540, 300 + (seed / 10) * 340);
    for (int i = 0; i < kCommitPoints; ++i) {
        points << p.toPoint();
        p += QPointF(std::uniform_real_distribution<double>(-3, 5)(random),
                     std::uniform_real_distribution<double>(-4, 4)(random));
    }
    return points;
}

struct BrushCommitVersion
{
    BrushCommitVersion()
    {
        RegionKinds::install();
        QImage scene(600, 400, QImage::Format_RGB32);
        scene.fill(qRgb(120, 100, 90));
        version = catalog.addJpegVersion(QStringLiteral("brush.jpg"), scene);
        if (!version)
            return;
        for (int s = 0; s < kCommitStrokes; ++s)
            strokes.push_back(brushCommitPoints(s));
        auto* brush = new CBrushRegion(QSize(6000, 4000));
        brush->regionid = kCommitRegion;
        brush->regionpos = 0;
        for (int s = 0; s + 1 < kCommitStrokes; ++s) {
            auto* stroke = new CBrushStroke(80, 1.0, Qt::white, CBrushStroke::eNormal);
            stroke->setPoints(strokes[size_t(s)]);
            brush->appendStroke(stroke);
        }
        QMap<int, SettingsRegion*> regions{{kCommitRegion, brush}};
        auto* layer = new SettingsLayer(new OptionList(true), regions);
        layer->layerId = kCommitLayer;
        layer->layerPos = 1;
        auto* change = new Settings(false);
        change->addLayer(layer);
        QList<DbID> ids{version->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Add Layer"), {}));
        version->settingsAsset()->closeCurrentHistory();
        Commander::instance()->clear();
    }

    ToolBenchCatalog catalog{"brushcommit"};
    AssetPtr<VersionAsset> version;
    std::vector<QList<QPoint>> strokes;
};

BrushCommitVersion& brushCommitVersion()
{
    static auto* made = new BrushCommitVersion;
    return *made;
}

CBrushRegion* brushCommitLive(const AssetPtr<VersionAsset>& version)
{
    const SettingsLayer* layer = version->settingsAsset()->settings.layerByID(kCommitLayer);
    return layer ? dynamic_cast<CBrushRegion*>(layer->regions.value(kCommitRegion)) : nullptr;
}

// The brush item's commit of a released stroke.
void brushCommitOne(const AssetPtr<VersionAsset>& version, const QList<QPoint>& points)
{
    CBrushRegion* live = brushCommitLive(version);
    auto* stroke = new CBrushStroke(live->brushSize(), live->intensity(), live->brushColor(), live->paintMode());
    stroke->setPoints(points);
    auto* copy = static_cast<CBrushRegion*>(live->createMipShape(0));
    copy->appendStroke(stroke);
    copy->clearPoints();
    QMap<int, SettingsRegion*> regions{{kCommitRegion, copy}};
    auto* layer = new SettingsLayer(nullptr, regions);
    layer->layerId = kCommitLayer;
    layer->layerPos = 1;
    layer->curRegion = kCommitRegion;
    auto* change = new Settings(false);
    change->addLayer(layer);
    QList<DbID> ids{version->id()};
    Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Add brush stroke"), {}));
    toolBenchDrain();
}

// The same strokes' fields through Exempi alone, formatted and serialised.
size_t brushCommitExempi(const std::vector<QList<QPoint>>& strokes)
{
    XmpPtr xmp = xmp_new_empty();
    XmpStringPtr prefix = xmp_string_new();
    xmp_register_namespace(kCommitNs, "jreg", prefix);
    xmp_string_free(prefix);
    std::string points;
    char pair[32];
    for (size_t s = 0; s < strokes.size(); ++s) {
        xmp_append_array_item(xmp, kCommitNs, "stroke_list", XMP_PROP_ARRAY_IS_ORDERED, nullptr,
                              XMP_PROP_VALUE_IS_STRUCT);
        const std::string item = "stroke_list[" + std::to_string(s + 1) + "]/jreg:";
        auto set = [&](const char* field, const char* value) {
            xmp_set_property(xmp, kCommitNs, (item + field).c_str(), value, 0);
        };
        set("strokeVersion", "1");
        set("brushSize", "80");
        set("intensity", "100");
        set("color", "#ffffff");
        set("mode", "normal");
        points.clear();
        const QList<QPoint>& stroke = strokes[s];
        for (int i = 0; i < stroke.size(); ++i) {
            std::snprintf(pair, sizeof pair, i > 0 ? "; %d %d" : "%d %d", stroke[i].x(), stroke[i].y());
            points += pair;
        }
        set("point_list", points.c_str());
    }
    XmpStringPtr out = xmp_string_new();
    xmp_serialize(xmp, out, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0);
    const size_t size = std::string(xmp_string_cstr(out)).size();
    xmp_string_free(out);
    xmp_free(xmp);
    return size;
}

void BM_BrushCommitHundredthStroke(benchmark::State& state)
{
    BrushCommitVersion& bench = brushCommitVersion();
    if (!bench.version || !brushCommitLive(bench.version)) {
        state.SkipWithError("the version of the generated JPEG could not be made");
        return;
    }
    ToolBenchGlobals own(&bench.catalog.state);
    xmp_init();
    std::vector<ToolBenchSample> ours, anchor;
    bool committed = true;
    for (auto _ : state) {
        for (int i = 0; i < kCommitsPerRun; ++i) {
            bench.version->settingsAsset()->closeCurrentHistory();
            ours.push_back(toolBenchTimed([&] { brushCommitOne(bench.version, bench.strokes.back()); }));
            committed = committed && brushCommitLive(bench.version)->strokes().size() == kCommitStrokes;
            Commander::instance()->undo();
            toolBenchDrain();
            size_t bytes = 0;
            anchor.push_back(toolBenchTimed([&] { bytes = brushCommitExempi(bench.strokes); }));
            benchmark::DoNotOptimize(bytes);
        }
    }
    Commander::instance()->clear();
    if (!committed || brushCommitLive(bench.version)->strokes().size() != kCommitStrokes - 1) {
        state.SkipWithError("a commit did not reach the live region, or its undo did not take it back");
        return;
    }
    toolBenchReport(state, QStringLiteral("BrushCommitHundredthStroke"), ours, anchor);
}
BENCHMARK(BM_BrushCommitHundredthStroke)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
