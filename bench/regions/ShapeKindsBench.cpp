// The outlined shapes' own costs beside a peer doing the same work: the
// settings text of a version full of polygons, curves and clones beside the
// XMP library parsing and serialising that text; a drag step of a large
// curve at fit beside cairo filling and stroking the same segments; and the
// hard mask of a large curve beside cairo filling it into a 1-bit surface.
// Single-threaded work, so the figures come from a quiet run; the label
// carries the load averages of the shared machine.
#include "../BenchAnchor.h"
#include "../BenchLoad.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "options/OptionList.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CloneRegions.h"
#include "regions/DashedOutline.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <benchmark/benchmark.h>

#ifdef ZANDREL_HAVE_CAIRO
#include <cairo.h>
#endif
#include <exempi/xmp.h>

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

double kindsCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The region kinds, the option tables and the XMP toolkit, once.
void kindsEnvironment()
{
    static const bool ready = [] {
        RegionKinds::install();
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        TXMPMeta<XQString>::Initialize();
        return true;
    }();
    (void)ready;
}

void kindsCounters(benchmark::State& state, double cpu)
{
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetLabel(zandrelbench::loadAverages().constData());
}

// A closed ring of `n` anchors around (cx, cy), radii rx and ry, wobbling.
template <class Shape>
Shape* kindsRing(int n, double cx, double cy, double rx, double ry, int feather)
{
    auto* shape = new Shape;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double w = 1 + 0.12 * std::sin(5 * a);
        shape->addPoint(QPoint(int(cx + rx * w * std::cos(a)), int(cy + ry * w * std::sin(a))), -1);
    }
    shape->setFeatherRadius(feather);
    shape->setInputMode(CShapeRegion::eEditing);
    return shape;
}

// 5 layers of 10 shapes: four adjustment layers of polygons (12 points)
// and curves (20 anchors), and the heal/clone layer of polygon and curve
// clones.
std::unique_ptr<Settings> kindsSettings()
{
    kindsEnvironment();
    std::unique_ptr<Settings> settings(new Settings(true));
    for (int l = 0; l < 5; ++l) {
        const bool clones = l == 4;
        QMap<int, SettingsRegion*> regions;
        for (int r = 0; r < 10; ++r) {
            const bool curve = r % 2 == 1;
            const int n = curve ? 20 : 12;
            CShapeRegion* shape = nullptr;
            if (clones)
                shape = curve ? static_cast<CShapeRegion*>(kindsRing<BezierCloneRegion>(n, 300 + 40 * r, 200, 150, 90, 20))
                              : kindsRing<PolygonCloneRegion>(n, 300 + 40 * r, 200, 150, 90, 20);
            else
                shape = curve ? static_cast<CShapeRegion*>(kindsRing<CBezierRegion>(n, 300 + 40 * r, 200 + l, 150, 90, 20))
                              : kindsRing<CPolygonRegion>(n, 300 + 40 * r, 200 + l, 150, 90, 20);
            shape->regionid = r + 1;
            shape->regionpos = r;
            regions.insert(shape->regionid, shape);
        }
        auto* layer = new SettingsLayer(new OptionList(true), regions);
        layer->layerId = clones ? Settings::kHealCloneLayerId : l + 1;
        layer->layerPos = l + 1;
        settings->addLayer(layer);
    }
    return settings;
}

void SettingsTextOfShapes(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings = kindsSettings();
    double cpu = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        XQString written;
        settings->writeToString(written);
        Settings read(false);
        read.readFromString(written);
        benchmark::DoNotOptimize(read.layers);
        cpu += kindsCpuSeconds() - start;
    }
    kindsCounters(state, cpu);
}

void SettingsTextOfShapesExempi(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings = kindsSettings();
    XQString text;
    settings->writeToString(text);
    const QByteArray bytes = text.toUtf8();
    double cpu = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        XmpPtr xmp = xmp_new_empty();
        xmp_parse(xmp, bytes.constData(), bytes.size());
        XmpStringPtr out = xmp_string_new();
        xmp_serialize(xmp, out, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0);
        benchmark::DoNotOptimize(xmp_string_cstr(out));
        xmp_string_free(out);
        xmp_free(xmp);
        cpu += kindsCpuSeconds() - start;
    }
    kindsCounters(state, cpu);
}

// The curve of the drag: 60 anchors over a 4800 x 3000 image shown at fit
// (a third) in 1600 x 1000.
constexpr double kFit = 1.0 / 3.0;
constexpr int kDragFeather = 60;

std::unique_ptr<CBezierRegion> kindsDragCurve()
{
    std::unique_ptr<CBezierRegion> curve(kindsRing<CBezierRegion>(60, 2400, 1500, 2000, 1200, kDragFeather));
    curve->buildShape();
    return curve;
}

void CurveDragStep(benchmark::State& state)
{
    std::unique_ptr<CBezierRegion> curve = kindsDragCurve();
    QImage view(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QPoint anchor = curve->points().at(7);
    double cpu = 0, feather = 0, paint = 0;
    int step = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        // The drag: the pointer moves, the controls follow, the outline and
        // its feather path are rebuilt and painted as the hovered item does.
        curve->setTempPoint(anchor + QPoint(step % 40, (step * 3) % 40));
        ++step;
        curve->calculateControlPoints();
        curve->buildShape();
        // The feather path built once more, timed alone, for its share;
        // left out of the step's figures.
        state.PauseTiming();
        const double built = kindsCpuSeconds();
        std::unique_ptr<QPainterPath> again(curve->createFeatherPath());
        const double extra = kindsCpuSeconds() - built;
        feather += extra;
        cpu -= extra;
        state.ResumeTiming();
        const double painted = kindsCpuSeconds();
        view.fill(Qt::transparent);
        QPainter painter(&view);
        painter.scale(kFit, kFit);
        curve->paint(painter, nullptr);
        // The hovered item's dotted feather outline, as the item draws it.
        const QPen dots(QBrush(QColor(255, 255, 255, 200)), 2 / kFit, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
        regions::drawDashedOutline(painter, *curve->featherPath(), dots);
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
        const double end = kindsCpuSeconds();
        paint += end - painted;
        cpu += end - start;
    }
    kindsCounters(state, cpu);
    state.counters["feather_s"] = benchmark::Counter(feather, benchmark::Counter::kAvgIterations);
    // The painter's share: the outline's two pens and the dotted feather
    // path, the floor of any faster build of the paths.
    state.counters["paint_s"] = benchmark::Counter(paint, benchmark::Counter::kAvgIterations);
}

// The item's painting alone on paths already built: the clear, the halo
// and the line of the outline and the dotted feather outline, with no
// shape building. With the painter's own dashing (`dashes_alone` 0) it is
// the drawing as written out call by call; dash by dash (1) as the item
// draws it.
void CurveDragPaintOnly(benchmark::State& state)
{
    std::unique_ptr<CBezierRegion> curve = kindsDragCurve();
    const QPainterPath outline = *curve->shapePath();
    const QPainterPath feather = *curve->featherPath();
    const bool dashesAlone = state.range(0) != 0;
    const double w = 1 / kFit;
    QPen halo = curve->pen();
    halo.setWidthF(4 * w);
    halo.setColor(QColor(255, 255, 255, 120));
    QPen line = curve->pen();
    line.setWidthF(2 * w);
    const QPen dots(QBrush(QColor(255, 255, 255, 200)), 2 * w, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    QImage view(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    double cpu = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        view.fill(Qt::transparent);
        QPainter painter(&view);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(kFit, kFit);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(halo);
        painter.drawPath(outline);
        painter.setPen(line);
        painter.drawPath(outline);
        if (dashesAlone) {
            regions::drawDashedOutline(painter, feather, dots);
        } else {
            painter.setPen(dots);
            painter.drawPath(feather);
        }
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
        cpu += kindsCpuSeconds() - start;
    }
    kindsCounters(state, cpu);
}

#ifdef ZANDREL_HAVE_CAIRO
// The same segments as the curve's outline, into a cairo path.
void kindsCairoPath(cairo_t* cr, const CBezierRegion& curve, double scale)
{
    const QList<QPoint>& p = curve.points();
    const CBezierRegion::ControlList& c = curve.controlPoints();
    const int n = p.size();
    cairo_move_to(cr, p[0].x() * scale, p[0].y() * scale);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        cairo_curve_to(cr, c[i].second.x() * scale, c[i].second.y() * scale, c[j].first.x() * scale,
                       c[j].first.y() * scale, p[j].x() * scale, p[j].y() * scale);
    }
    cairo_close_path(cr);
}

void CurveDragStepCairo(benchmark::State& state)
{
    std::unique_ptr<CBezierRegion> curve = kindsDragCurve();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 1000);
    double cpu = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        kindsCairoPath(cr, *curve, kFit);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2 * kDragFeather * kFit);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cpu += kindsCpuSeconds() - start;
    }
    cairo_surface_destroy(surface);
    kindsCounters(state, cpu);
}
#else
ZANDREL_MISSING_ANCHOR(CurveDragStepCairo, "cairo");
#endif

// A curve whose mask raster is about 4000 x 3000.
std::unique_ptr<CBezierRegion> kindsMaskCurve()
{
    std::unique_ptr<CBezierRegion> curve(kindsRing<CBezierRegion>(60, 2000, 1500, 1650, 1230, 20));
    curve->buildShape();
    return curve;
}

void CurveHardMask(benchmark::State& state)
{
    std::unique_ptr<CBezierRegion> curve = kindsMaskCurve();
    double cpu = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        std::unique_ptr<QImage> mask(curve->createSourceAlphaImg());
        benchmark::DoNotOptimize(mask->constBits());
        cpu += kindsCpuSeconds() - start;
    }
    const std::unique_ptr<QImage> mask(curve->createSourceAlphaImg());
    state.counters["width"] = mask->width();
    state.counters["height"] = mask->height();
    kindsCounters(state, cpu);
}

#ifdef ZANDREL_HAVE_CAIRO
void CurveHardMaskCairo(benchmark::State& state)
{
    std::unique_ptr<CBezierRegion> curve = kindsMaskCurve();
    const QRectF r = curve->boundingRect();
    const QRectF bounds = curve->shapePath()->boundingRect();
    const int w = qRound(r.width()), h = qRound(r.height());
    double cpu = 0;
    for (auto _ : state) {
        const double start = kindsCpuSeconds();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_translate(cr, 1.5 * 20 - bounds.left(), 1.5 * 20 - bounds.top());
        kindsCairoPath(cr, *curve, 1.0);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
        cpu += kindsCpuSeconds() - start;
    }
    kindsCounters(state, cpu);
}
#else
ZANDREL_MISSING_ANCHOR(CurveHardMaskCairo, "cairo");
#endif

} // namespace

BENCHMARK(SettingsTextOfShapes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SettingsTextOfShapesExempi)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CurveDragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CurveDragPaintOnly)->ArgName("dashes_alone")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
#ifdef ZANDREL_HAVE_CAIRO
BENCHMARK(CurveDragStepCairo)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif
BENCHMARK(CurveHardMask)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ZANDREL_HAVE_CAIRO
BENCHMARK(CurveHardMaskCairo)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

