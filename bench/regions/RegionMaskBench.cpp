// Eleven ready shape masks drawn into every tile of a 6000 x 4000 layer at
// levels 0 and 2, straight and through a 3-degree turn, by one and by eight
// threads; beside it, in the same run, OpenCV resampling the same masks into
// the same tiles (nearest resize or linear affine warp) merged by max.
// Arguments: level, turned, threads, loaded (stress-ng on every core).
#include "../BenchAnchor.h"
#include "../BenchLoad.h"
#include "../pipe/BenchTasks.h"
#include "MaskVersion.h"
#include "RegionBenchTiles.h"
#include "RegionTestSupport.h"

#include "image/BImage.h"
#include "image/TileSize.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <benchmark/benchmark.h>

#ifdef ZANDREL_HAVE_OPENCV_IMGPROC
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <QTransform>

#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kShapes = 11;
using regionbench::overTiles;
using regionbench::processSeconds;

struct Scene
{
    Scene()
    {
        benchWorkers();
        for (int i = 0; i < kShapes; ++i) {
            const int x = 300 + (i % 4) * 1400, y = 300 + (i / 4) * 1200;
            auto* shape = new filtertest::FakeShape({{0, 0}, {1100, 80}, {900, 900}, {60, 700}}, QPoint(x, y), 40);
            shape->regionid = shape->regionpos = i;
            shape->setBlendMode(i % 3 == 2 ? SettingsRegion::eSubtractive : SettingsRegion::eAdditive);
            shapes.emplace_back(shape);
            masks.push_back(regionstest::maskOf(version, shape));
        }
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        layer.reset(new SettingsLayer(new OptionList(true), empty));
    }
    regionstest::MaskVersion& version = *new regionstest::MaskVersion;
    std::vector<std::unique_ptr<filtertest::FakeShape>> shapes;
    std::vector<regionstest::MaskGrid> masks;
    QMap<int, SettingsRegion*> empty;
    std::unique_ptr<SettingsLayer> layer;
};

Scene& scene()
{
    static Scene* s = new Scene;
    return *s;
}

void finishCounters(benchmark::State& state, double cpu, bool loaded, bool loadRunning)
{
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["loaded"] = loaded && loadRunning ? 1 : 0;
    state.SetLabel(zandrelbench::loadAverages().constData());
}

void ShapeMasks(benchmark::State& state)
{
    const int mip = int(state.range(0));
    const bool turned = state.range(1) != 0;
    const int threads = int(state.range(2));
    const bool loaded = state.range(3) != 0;
    Scene& s = scene();
    regionbench::TileGrid grid(&scene().version, mip, turned);
    const PipeSettings& pipe = grid.stack->pipeSettings();
    // One layer alpha per tile, zeroed row by row in the loop as the
    // anchor's are made.
    std::vector<std::unique_ptr<BImage>> alphas;
    for (int i = 0; i < grid.tiles.size(); ++i)
        alphas.emplace_back(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 1, 2, false, pipe.pad));
    const size_t rowBytes = size_t(pipe.tileSize.width() + 2 * pipe.pad) * 2;
    std::unique_ptr<zandrelbench::CoreLoad> load(loaded ? new zandrelbench::CoreLoad : nullptr);
    double cpu = 0;
    for (auto _ : state) {
        const double start = processSeconds();
        overTiles(grid.tiles.size(), threads, [&](int i) {
            StackTile& tile = *grid.tiles[i];
            BImage& alpha = *alphas[size_t(i)];
            for (int y = -pipe.pad; y < pipe.tileSize.height() + pipe.pad; ++y)
                std::memset(alpha.origin8 + qint64(y) * alpha.rowBytes - 2 * pipe.pad, 0, rowBytes);
            for (const auto& shape : s.shapes)
                if (shape->alphaInTile(tile, s.layer.get(), pipe))
                    shape->renderAlpha(tile, &alpha, pipe, false, s.layer.get());
            tile.inUse().clear();
            benchmark::DoNotOptimize(alpha.origin8);
        });
        cpu += processSeconds() - start;
    }
    finishCounters(state, cpu, loaded, load && load->running());
}

#ifdef ZANDREL_HAVE_OPENCV_IMGPROC
void OpenCVMasks(benchmark::State& state)
{
    const int mip = int(state.range(0));
    const bool turned = state.range(1) != 0;
    const int threads = int(state.range(2));
    const bool loaded = state.range(3) != 0;
    cv::setNumThreads(1);
    Scene& s = scene();
    regionbench::TileGrid grid(&scene().version, mip, turned);
    const PipeSettings& pipe = grid.stack->pipeSettings();
    const int e = 1 << mip;
    std::vector<cv::Mat> masks;
    std::vector<QRect> placed; // level coordinates of each mask's corner
    for (size_t k = 0; k < s.masks.size(); ++k) {
        cv::Mat m(s.masks[k].height, s.masks[k].width, CV_16U);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                m.at<quint16>(y, x) = quint16(s.masks[k].at(x, y));
        masks.push_back(m);
        CShapeRegion* reduced = s.shapes[k]->getMipShape(mip);
        const QRect outline = reduced->shapePath()->boundingRect().toRect();
        const int margin = int(1.5 * reduced->getFeatherRadius());
        placed.push_back(QRect(outline.left() - margin + reduced->getPos().x(),
                               outline.top() - margin + reduced->getPos().y(), m.cols, m.rows));
    }
    const int w = pipe.tileSize.width() + 2 * pipe.pad, h = pipe.tileSize.height() + 2 * pipe.pad;
    // One alpha per tile, kept and zeroed in the loop as the shapes' are:
    // a single scratch image reused for every tile would stay in the
    // cache, which a layer's tiles do not.
    std::vector<cv::Mat> alphas;
    for (int i = 0; i < grid.tiles.size(); ++i)
        alphas.emplace_back(h, w, CV_16U, cv::Scalar(0));
    std::unique_ptr<zandrelbench::CoreLoad> load(loaded ? new zandrelbench::CoreLoad : nullptr);
    double cpu = 0;
    for (auto _ : state) {
        const double start = processSeconds();
        overTiles(grid.tiles.size(), threads, [&](int i) {
            const StackTile& tile = *grid.tiles[i];
            cv::Mat& alpha = alphas[size_t(i)];
            alpha.setTo(cv::Scalar(0));
            const QRect r(tile.x() - pipe.pad, tile.y() - pipe.pad, w, h);
            for (size_t k = 0; k < masks.size(); ++k) {
                const QRect a = placed[k];
                if (!turned) {
                    const QRect in = r & QRect(a.topLeft(), QSize((a.width() + e - 1) / e, (a.height() + e - 1) / e));
                    if (in.isEmpty())
                        continue;
                    const cv::Rect from((in.left() - a.left()) * e, (in.top() - a.top()) * e,
                                        std::min(in.width() * e, masks[k].cols - (in.left() - a.left()) * e),
                                        std::min(in.height() * e, masks[k].rows - (in.top() - a.top()) * e));
                    cv::Mat part;
                    cv::resize(masks[k](from), part, cv::Size(in.width(), in.height()), 0, 0, cv::INTER_NEAREST);
                    cv::Mat to = alpha(cv::Rect(in.left() - r.left(), in.top() - r.top(), in.width(), in.height()));
                    cv::max(to, part, to);
                } else {
                    // Only where the turned mask lands in the tile; there,
                    // destination pixel -> mask pixel: the inverse step, then
                    // the level's scale about the mask's corner.
                    const QRect in = r & grid.step.mapRect(a);
                    if (in.isEmpty())
                        continue;
                    const QTransform toMask = QTransform::fromTranslate(in.left(), in.top()) * grid.step.inverted()
                                              * QTransform::fromTranslate(-a.left(), -a.top())
                                              * QTransform::fromScale(e, e);
                    const cv::Mat m = (cv::Mat_<double>(2, 3) << toMask.m11(), toMask.m21(), toMask.dx(),
                                       toMask.m12(), toMask.m22(), toMask.dy());
                    cv::Mat part;
                    cv::warpAffine(masks[k], part, m, cv::Size(in.width(), in.height()),
                                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(0));
                    cv::Mat to = alpha(cv::Rect(in.left() - r.left(), in.top() - r.top(), in.width(), in.height()));
                    cv::max(to, part, to);
                }
            }
            benchmark::DoNotOptimize(alpha.data);
        });
        cpu += processSeconds() - start;
    }
    finishCounters(state, cpu, loaded, load && load->running());
}
#else
ZANDREL_MISSING_ANCHOR(OpenCVMasks, "OpenCV imgproc");
#endif

void maskArguments(benchmark::internal::Benchmark* b)
{
    for (int loaded : {0, 1})
        for (int threads : {1, 8})
            for (int turned : {0, 1})
                for (int mip : {0, 2})
                    b->Args({mip, turned, threads, loaded});
    b->ArgNames({"level", "turned", "threads", "loaded"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(ShapeMasks)->Apply(maskArguments);
#ifdef ZANDREL_HAVE_OPENCV_IMGPROC
BENCHMARK(OpenCVMasks)->Apply(maskArguments);
#endif
BENCHMARK_MAIN();
