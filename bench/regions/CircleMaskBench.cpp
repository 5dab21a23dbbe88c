// Eleven circles drawn into every tile of a 6000 x 4000 layer at levels 0
// and 2, straight and through a 3-degree turn, by one and by eight threads;
// beside it, in the same run, cairo painting the same linear radial falloffs
// (inner to outer radius) into each tile's 8-bit surface, merged by max into
// the tile's 16-bit alpha. Arguments: level, turned, threads.
#include "../BenchAnchor.h"
#include "../BenchLoad.h"
#include "../pipe/BenchTasks.h"
#include "RegionBenchTiles.h"
#include "RegionTestSupport.h"

#include "image/BImage.h"
#include "image/TileSize.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "regions/CircularRegions.h"
#include "settings/SettingsLayer.h"

#include <benchmark/benchmark.h>

#ifdef ZANDREL_HAVE_CAIRO
#include <cairo.h>
#endif

#include <QTransform>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kCircles = 11;

struct CircleScene
{
    CircleScene()
    {
        benchWorkers();
        for (int i = 0; i < kCircles; ++i) {
            auto* c = new CircularSettingsRegion;
            c->setCentre(QPoint(600 + (i % 4) * 1500, 600 + (i / 4) * 1400));
            c->setRad1(250);
            c->setRad2(600);
            c->regionid = c->regionpos = i;
            circles.emplace_back(c);
        }
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        layer.reset(new SettingsLayer(new OptionList(true), empty));
    }
    std::vector<std::unique_ptr<CircularSettingsRegion>> circles;
    QMap<int, SettingsRegion*> empty;
    std::unique_ptr<SettingsLayer> layer;
    filtertest::RawVersion& version = *new filtertest::RawVersion;
};

CircleScene& circleScene()
{
    static CircleScene* s = new CircleScene;
    return *s;
}

void circleCounters(benchmark::State& state, double cpu)
{
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetLabel(zandrelbench::loadAverages().constData());
}

void CircleMasks(benchmark::State& state)
{
    const int mip = int(state.range(0));
    const bool turned = state.range(1) != 0;
    const int threads = int(state.range(2));
    CircleScene& s = circleScene();
    regionbench::TileGrid grid(&circleScene().version, mip, turned);
    const PipeSettings& pipe = grid.stack->pipeSettings();
    std::vector<std::unique_ptr<BImage>> alphas;
    for (int i = 0; i < grid.tiles.size(); ++i)
        alphas.emplace_back(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 1, 2, false, pipe.pad));
    const size_t rowBytes = size_t(pipe.tileSize.width() + 2 * pipe.pad) * 2;
    double cpu = 0;
    for (auto _ : state) {
        const double start = regionbench::processSeconds();
        regionbench::overTiles(grid.tiles.size(), threads, [&](int i) {
            StackTile& tile = *grid.tiles[i];
            BImage& alpha = *alphas[size_t(i)];
            for (int y = -pipe.pad; y < pipe.tileSize.height() + pipe.pad; ++y)
                std::memset(alpha.origin8 + qint64(y) * alpha.rowBytes - 2 * pipe.pad, 0, rowBytes);
            for (const auto& c : s.circles)
                if (c->alphaInTile(tile, s.layer.get(), pipe))
                    c->renderAlpha(tile, &alpha, pipe, false, s.layer.get());
            benchmark::DoNotOptimize(alpha.origin8);
        });
        cpu += regionbench::processSeconds() - start;
    }
    circleCounters(state, cpu);
}

#ifdef ZANDREL_HAVE_CAIRO
void CairoCircles(benchmark::State& state)
{
    const int mip = int(state.range(0));
    const bool turned = state.range(1) != 0;
    const int threads = int(state.range(2));
    CircleScene& s = circleScene();
    regionbench::TileGrid grid(&circleScene().version, mip, turned);
    const PipeSettings& pipe = grid.stack->pipeSettings();
    const int w = pipe.tileSize.width() + 2 * pipe.pad, h = pipe.tileSize.height() + 2 * pipe.pad;
    const int e = 1 << mip;
    // One 8-bit surface and one 16-bit alpha per tile, as the layer keeps
    // one alpha per tile.
    std::vector<cairo_surface_t*> surfaces;
    std::vector<std::vector<quint16>> alphas;
    for (int i = 0; i < grid.tiles.size(); ++i) {
        surfaces.push_back(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
        alphas.emplace_back(size_t(w) * size_t(h), 0);
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = regionbench::processSeconds();
        regionbench::overTiles(grid.tiles.size(), threads, [&](int i) {
            const StackTile& tile = *grid.tiles[i];
            cairo_surface_t* surface = surfaces[size_t(i)];
            std::vector<quint16>& alpha = alphas[size_t(i)];
            std::fill(alpha.begin(), alpha.end(), 0);
            const QRect r(tile.x() - pipe.pad, tile.y() - pipe.pad, w, h);
            cairo_t* cr = cairo_create(surface);
            for (const auto& c : s.circles) {
                const double R = c->rad2() / e, rr = c->rad1() / e;
                const QPointF centre(c->centre().x() / e, c->centre().y() / e);
                // Only the circle's box in the tile is cleared, painted and
                // merged, as the circles visit only theirs.
                const QRect box = grid.step.mapRect(QRectF(centre.x() - R, centre.y() - R, 2 * R, 2 * R)).toAlignedRect() & r;
                if (box.isEmpty())
                    continue;
                const QRect local = box.translated(-r.topLeft());
                cairo_save(cr);
                cairo_rectangle(cr, local.x(), local.y(), local.width(), local.height());
                cairo_clip(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                cairo_translate(cr, -r.left(), -r.top());
                cairo_matrix_t m;
                cairo_matrix_init(&m, grid.step.m11(), grid.step.m12(), grid.step.m21(), grid.step.m22(), grid.step.dx(),
                                  grid.step.dy());
                cairo_transform(cr, &m);
                cairo_pattern_t* falloff = cairo_pattern_create_radial(centre.x(), centre.y(), rr, centre.x(), centre.y(), R);
                cairo_pattern_add_color_stop_rgba(falloff, 0, 0, 0, 0, 1);
                cairo_pattern_add_color_stop_rgba(falloff, 1, 0, 0, 0, 0);
                cairo_set_source(cr, falloff);
                cairo_arc(cr, centre.x(), centre.y(), R, 0, 2 * M_PI);
                cairo_fill(cr);
                cairo_pattern_destroy(falloff);
                cairo_restore(cr);
                cairo_surface_flush(surface);
                const unsigned char* data = cairo_image_surface_get_data(surface);
                const int stride = cairo_image_surface_get_stride(surface);
                for (int y = local.top(); y <= local.bottom(); ++y)
                    for (int x = local.left(); x <= local.right(); ++x) {
                        const quint16 v = quint16(data[y * stride + x] * 257);
                        quint16& d = alpha[size_t(y) * size_t(w) + size_t(x)];
                        d = std::max(d, v);
                    }
            }
            cairo_destroy(cr);
            benchmark::DoNotOptimize(alpha.data());
        });
        cpu += regionbench::processSeconds() - start;
    }
    for (cairo_surface_t* surface : surfaces)
        cairo_surface_destroy(surface);
    circleCounters(state, cpu);
}
#else
ZANDREL_MISSING_ANCHOR(CairoCircles, "cairo");
#endif

void circleArguments(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 8})
        for (int turned : {0, 1})
            for (int mip : {0, 2})
                b->Args({mip, turned, threads});
    b->ArgNames({"level", "turned", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(CircleMasks)->Apply(circleArguments);
#ifdef ZANDREL_HAVE_CAIRO
BENCHMARK(CairoCircles)->Apply(circleArguments);
#endif
