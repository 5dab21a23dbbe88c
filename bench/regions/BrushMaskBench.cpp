// A brush of ten strokes of 300 points, size 80, drawn into every tile of a
// 6000 x 4000 layer at level 0 from fresh stroke caches (as after the
// change that added a stroke), by one thread; beside it, in the same run,
// cairo stamping the same dab at the same positions into each tile's 8-bit
// surface, merged by max into the tile's 16-bit alpha.
#include "../BenchAnchor.h"
#include "../BenchLoad.h"
#include "../pipe/BenchTasks.h"
#include "RawPipeSupport.h"
#include "RegionTestSupport.h"

#include "image/BImage.h"
#include "image/TileSize.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "regions/BrushRegion.h"
#include "settings/SettingsLayer.h"

#include <benchmark/benchmark.h>

#ifdef ZANDREL_HAVE_CAIRO
#include <cairo.h>
#endif

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBrushWidth = 6000, kBrushHeight = 4000, kBrushTile = 512;

struct BrushScene
{
    BrushScene()
    {
        benchWorkers();
        std::mt19937 random(80);
        brush.reset(new CBrushRegion(QSize(kBrushWidth, kBrushHeight)));
        for (int s = 0; s < 10; ++s) {
            QList<QPoint> points;
            QPointF p(500 + (s % 5) * 1100, 900 + (s / 5) * 2000);
            for (int i = 0; i < 300; ++i) {
                points << p.toPoint();
                p += QPointF(std::uniform_real_distribution<double>(-6, 14)(random),
                             std::uniform_real_distribution<double>(-10, 10)(random));
            }
            auto* stroke = new CBrushStroke(80, 0.8, Qt::white, CBrushStroke::eNormal);
            stroke->setPoints(points);
            brush->appendStroke(stroke);
        }
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        layer.reset(new SettingsLayer(new OptionList(true), empty));
        source.full = QSize(kBrushWidth, kBrushHeight);
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
        TileSize::s_width = TileSize::s_height = kBrushTile;
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, &version, 0, true));
        TileSize::s_width = oldWidth;
        TileSize::s_height = oldHeight;
        tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()), 0);
    }
    std::unique_ptr<CBrushRegion> brush;
    QMap<int, SettingsRegion*> empty;
    std::unique_ptr<SettingsLayer> layer;
    filtertest::RawVersion& version = *new filtertest::RawVersion;
    filtertest::FunctionSource source;
    ImagePipeline pipeline;
    AssetPtr<TileStack> stack;
    QList<AssetPtr<StackTile>> tiles;
};

BrushScene& brushScene()
{
    static BrushScene* s = new BrushScene;
    return *s;
}

double brushCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

void BrushMask(benchmark::State& state)
{
    BrushScene& s = brushScene();
    const PipeSettings& pipe = s.stack->pipeSettings();
    std::vector<std::unique_ptr<BImage>> alphas;
    for (int i = 0; i < s.tiles.size(); ++i)
        alphas.emplace_back(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 1, 2, false, pipe.pad));
    const size_t rowBytes = size_t(pipe.tileSize.width() + 2 * pipe.pad) * 2;
    double cpu = 0;
    for (auto _ : state) {
        const double start = brushCpuSeconds();
        // Fresh caches, as the change that added a stroke leaves them.
        std::unique_ptr<SettingsRegion> fresh(s.brush->duplicate());
        for (int i = 0; i < s.tiles.size(); ++i) {
            StackTile& tile = *s.tiles[i];
            BImage& alpha = *alphas[size_t(i)];
            for (int y = -pipe.pad; y < pipe.tileSize.height() + pipe.pad; ++y)
                std::memset(alpha.origin8 + qint64(y) * alpha.rowBytes - 2 * pipe.pad, 0, rowBytes);
            if (fresh->alphaInTile(tile, s.layer.get(), pipe))
                fresh->renderAlpha(tile, &alpha, pipe, false, s.layer.get());
            benchmark::DoNotOptimize(alpha.origin8);
        }
        cpu += brushCpuSeconds() - start;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetLabel(zandrelbench::loadAverages().constData());
}

#ifdef ZANDREL_HAVE_CAIRO
void CairoDabs(benchmark::State& state)
{
    BrushScene& s = brushScene();
    const PipeSettings& pipe = s.stack->pipeSettings();
    const int w = pipe.tileSize.width() + 2 * pipe.pad, h = pipe.tileSize.height() + 2 * pipe.pad;
    // The same dab positions as the stroke images are stamped with.
    const QImage dabImage = CBrushRegion::createBrushImage(80, Qt::white, 0.8, 1);
    std::vector<std::vector<QPoint>> corners;
    for (const CBrushStroke* stroke : s.brush->strokes()) {
        QVector<QPointF> line;
        for (const QPoint& p : stroke->points())
            line.append(p);
        std::vector<QPoint> at;
        CBrushRegion::stampPath(line, dabImage.size(), QRect(), [&](QPoint c) {
            at.push_back(c - QPoint(int((dabImage.width() + 0.5) * 0.5), int((dabImage.height() + 0.5) * 0.5)));
        });
        corners.push_back(at);
    }
    std::vector<cairo_surface_t*> surfaces;
    std::vector<std::vector<quint16>> alphas;
    for (int i = 0; i < s.tiles.size(); ++i) {
        surfaces.push_back(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
        alphas.emplace_back(size_t(w) * size_t(h), 0);
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = brushCpuSeconds();
        // The dab made anew each time, as the stroke images are.
        cairo_surface_t* dab = cairo_image_surface_create(CAIRO_FORMAT_A8, dabImage.width(), dabImage.height());
        {
            cairo_t* d = cairo_create(dab);
            const double r = (dabImage.width() - 2) * 0.5, c = dabImage.width() * 0.5;
            cairo_pattern_t* falloff = cairo_pattern_create_radial(c, c, 0, c, c, r);
            cairo_pattern_add_color_stop_rgba(falloff, 0, 0, 0, 0, 0.8);
            cairo_pattern_add_color_stop_rgba(falloff, 0.72, 0, 0, 0, 0.8);
            cairo_pattern_add_color_stop_rgba(falloff, 1, 0, 0, 0, 0);
            cairo_set_source(d, falloff);
            cairo_arc(d, c, c, r, 0, 2 * M_PI);
            cairo_fill(d);
            cairo_pattern_destroy(falloff);
            cairo_destroy(d);
        }
        for (int i = 0; i < s.tiles.size(); ++i) {
            const StackTile& tile = *s.tiles[i];
            const QRect r(tile.x() - pipe.pad, tile.y() - pipe.pad, w, h);
            cairo_surface_t* surface = surfaces[size_t(i)];
            std::vector<quint16>& alpha = alphas[size_t(i)];
            std::fill(alpha.begin(), alpha.end(), 0);
            cairo_t* cr = cairo_create(surface);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            QRect covered;
            for (const std::vector<QPoint>& at : corners)
                for (const QPoint& corner : at) {
                    const QRect box(corner, dabImage.size());
                    if (!box.intersects(r))
                        continue;
                    covered |= box & r;
                    cairo_set_source_surface(cr, dab, corner.x() - r.left(), corner.y() - r.top());
                    cairo_paint(cr);
                }
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const QRect local = covered.translated(-r.topLeft());
            for (int y = local.top(); y <= local.bottom(); ++y)
                for (int x = local.left(); x <= local.right(); ++x) {
                    quint16& d = alpha[size_t(y) * size_t(w) + size_t(x)];
                    d = std::max<quint16>(d, quint16(data[y * stride + x] * 256));
                }
            benchmark::DoNotOptimize(alpha.data());
        }
        cairo_surface_destroy(dab);
        cpu += brushCpuSeconds() - start;
    }
    for (cairo_surface_t* surface : surfaces)
        cairo_surface_destroy(surface);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetLabel(zandrelbench::loadAverages().constData());
}
#else
ZANDREL_MISSING_ANCHOR(CairoDabs, "cairo");
#endif

// Twenty strokes' display tiles at a view scale (0.5, or 1 for a view at
// 200 %, whose tiles are at image resolution), from fresh caches.
struct DisplayStrokes
{
    DisplayStrokes()
    {
        std::mt19937 random(200);
        for (int s = 0; s < 20; ++s) {
            QList<QPoint> points;
            QPointF p(300 + (s % 5) * 1100, 500 + (s / 5) * 900);
            for (int i = 0; i < 300; ++i) {
                points << p.toPoint();
                p += QPointF(std::uniform_real_distribution<double>(-6, 14)(random),
                             std::uniform_real_distribution<double>(-10, 10)(random));
            }
            strokes.emplace_back(new CBrushStroke(80, 0.8, QColor(200, 60, 60), CBrushStroke::eNormal));
            strokes.back()->setPoints(points);
        }
    }
    std::vector<std::unique_ptr<CBrushStroke>> strokes;
};

DisplayStrokes& displayStrokes()
{
    static DisplayStrokes* s = new DisplayStrokes;
    return *s;
}

void BrushDisplayTiles(benchmark::State& state)
{
    const double k = state.range(0) / 100.0;
    const QTransform view = QTransform::fromScale(k, k);
    DisplayStrokes& d = displayStrokes();
    for (auto _ : state) {
        size_t tiles = 0;
        for (const auto& stroke : d.strokes) {
            CBrushStroke fresh(*stroke);
            tiles += size_t(fresh.tiledImage(view, QRect(0, 0, int(6000 * k), int(4000 * k))).size());
        }
        benchmark::DoNotOptimize(tiles);
    }
    state.SetLabel(zandrelbench::loadAverages().constData());
}

#ifdef ZANDREL_HAVE_CAIRO
void CairoDisplayTiles(benchmark::State& state)
{
    const double k = state.range(0) / 100.0;
    DisplayStrokes& d = displayStrokes();
    for (auto _ : state) {
        size_t tiles = 0;
        for (const auto& stroke : d.strokes) {
            // The dab at the view's scale, then stamped at the mapped
            // positions into the 256-pixel tiles each touches.
            const QImage dabImage = CBrushRegion::createBrushImage(80, QColor(200, 60, 60), 0.8, k);
            cairo_surface_t* dab = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dabImage.width(), dabImage.height());
            {
                cairo_t* c = cairo_create(dab);
                const double r = dabImage.width() * 0.5;
                cairo_pattern_t* falloff = cairo_pattern_create_radial(r, r, 0, r, r, r);
                cairo_pattern_add_color_stop_rgba(falloff, 0, 0.78, 0.24, 0.24, 0.8);
                cairo_pattern_add_color_stop_rgba(falloff, 0.72, 0.78, 0.24, 0.24, 0.8);
                cairo_pattern_add_color_stop_rgba(falloff, 1, 0.78, 0.24, 0.24, 0);
                cairo_set_source(c, falloff);
                cairo_arc(c, r, r, r, 0, 2 * M_PI);
                cairo_fill(c);
                cairo_pattern_destroy(falloff);
                cairo_destroy(c);
            }
            QVector<QPointF> line;
            for (const QPoint& p : stroke->points())
                line.append(QPointF(p) * k);
            QMap<int, cairo_surface_t*> map;
            CBrushRegion::stampPath(line, dabImage.size(), QRect(0, 0, int(6000 * k), int(4000 * k)), [&](QPoint centre) {
                const QPoint corner = centre - QPoint(int((dabImage.width() + 0.5) * 0.5), int((dabImage.height() + 0.5) * 0.5));
                const int c0 = corner.x() >= 0 ? corner.x() / 256 : -((-corner.x() + 255) / 256);
                const int r0 = corner.y() >= 0 ? corner.y() / 256 : -((-corner.y() + 255) / 256);
                const int c1 = (corner.x() + dabImage.width() - 1) >= 0 ? (corner.x() + dabImage.width() - 1) / 256 : -1;
                const int r1 = (corner.y() + dabImage.height() - 1) >= 0 ? (corner.y() + dabImage.height() - 1) / 256 : -1;
                for (int col = c0; col <= c1; ++col)
                    for (int row = r0; row <= r1; ++row) {
                        cairo_surface_t*& tile = map[QImageTile::keyForXY(short(col), short(row))];
                        if (!tile)
                            tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 257, 257);
                        cairo_t* cr = cairo_create(tile);
                        cairo_set_source_surface(cr, dab, corner.x() - col * 256, corner.y() - row * 256);
                        cairo_paint(cr);
                        cairo_destroy(cr);
                    }
            });
            tiles += size_t(map.size());
            for (cairo_surface_t* tile : map)
                cairo_surface_destroy(tile);
            cairo_surface_destroy(dab);
        }
        benchmark::DoNotOptimize(tiles);
    }
    state.SetLabel(zandrelbench::loadAverages().constData());
}
#endif

} // namespace

BENCHMARK(BrushDisplayTiles)->Arg(50)->Arg(100)->ArgName("scale_percent")->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ZANDREL_HAVE_CAIRO
BENCHMARK(CairoDisplayTiles)->Arg(50)->Arg(100)->ArgName("scale_percent")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BrushMask)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ZANDREL_HAVE_CAIRO
BENCHMARK(CairoDabs)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
