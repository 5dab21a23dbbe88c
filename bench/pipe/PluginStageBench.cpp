// Plug-in pipe stages on the cpu workers: 6000 x 4000 16-bit pixels in
// tiles through a cached source and one stage, every last-step tile
// requested, the stage's step rendered again each iteration. The worker
// count is the process's (CORES); the anchors run on as many threads:
//   - an invert written as a plug-in (through the plug-in stage and its
//     views), the same invert as a built-in stage (the plug-in boundary),
//     and libvips' vips_invert of the same image into memory;
//   - a 3 x 3 mean written as a plug-in that declares its 8 neighbours and
//     reads their edges through the run-phase view, against OpenCV's
//     cv::blur 3 x 3 of the same image.
#include "BenchAnchor.h"
#include "BenchTasks.h"

#include "common/PlainPluginFilter.h"
#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/stages/PluginPipeFilter.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "plugins/api/PluginFilter_0.h"
#include "plugins/api/PluginImage_0.h"
#include "plugins/api/PluginTile_0.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#ifdef ZANDREL_HAVE_VIPS
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")
#endif
#ifdef ZANDREL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kStageWidth = 6000;
constexpr int kStageHeight = 4000;

// The test image: a value of the pixel's place in the whole image, so that
// neighbouring tiles' edges matter to the mean.
inline quint16 patternAt(int x, int y, int k)
{
    return quint16((x * 7 + y * 13 + k * 4099) & 0xFFFF);
}

class PatternSource : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Source"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    // Cached, so that an iteration renders only the stage after it.
    bool isSlow(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override
    {
        return QSize(kStageWidth, kStageHeight);
    }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        BImage* image = tile.image();
        if (!image || !image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad)) {
            delete image;
            image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
            tile.setImage(image, true);
        }
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < image->height; ++y) {
                auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                       + qint64(k) * image->planeBytes);
                for (int x = 0; x < image->width; ++x)
                    row[x] = patternAt(tile.x() + x, tile.y() + y, k);
            }
    }
};

// 65535 - v over the tile's visible samples, through the plug-in image view.
class InvertPlugin : public PlainPluginFilter
{
public:
    QString name() override { return QStringLiteral("PluginInvert"); }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, PluginTile_0& tile) override
    {
        PluginImage_0* image = tile.image();
        const QSize active = tile.activeSize();
        const int plane = image->planeWords();
        for (int y = 0; y < active.height(); ++y)
            for (int k = 0; k < 3; ++k) {
                unsigned short* row = image->scanLine16(y) + k * plane;
                for (int x = 0; x < active.width(); ++x)
                    row[x] = quint16(65535 - row[x]);
            }
        return true;
    }
};

// The same invert as a built-in stage.
class BuiltinInvert : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("BuiltinInvert"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        BImage* image = tile.image();
        const QSize active = tile.stack()->activeSize(tile.column(), tile.row(), tile.currentStep());
        for (int y = 0; y < active.height(); ++y)
            for (int k = 0; k < 3; ++k) {
                auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                       + qint64(k) * image->planeBytes);
                for (int x = 0; x < active.width(); ++x)
                    row[x] = quint16(65535 - row[x]);
            }
        (void)pipe;
    }
};

// A 3 x 3 mean: the tile and a one-pixel ring gathered from the 8
// neighbours of the previous step (the image's own edge repeated), then
// averaged into the tile.
class MeanPlugin : public PlainPluginFilter
{
public:
    QString name() override { return QStringLiteral("PluginMean"); }
    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe,
                                           PluginTile_0 const& tile) override
    {
        QList<PluginDependency*> wanted;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    wanted.append(pipe.tileAt(tile.col() + dx, tile.row() + dy, tile.step() - 1));
        return wanted;
    }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe, PluginTile_0& tile) override
    {
        PluginImage_0* own = tile.image();
        const QSize active = tile.activeSize();
        const int w = active.width(), h = active.height(), stride = w + 2;
        const int tileW = pipe.tileSize().width(), tileH = pipe.tileSize().height();
        // The neighbours' images, or null past the image's edge (only what
        // was declared may be asked for while running).
        const QSize input = pipe.size(tile.step() - 1);
        const int cols = (input.width() + tileW - 1) / tileW, rows = (input.height() + tileH - 1) / tileH;
        PluginImage_0* around[3][3] = {};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int col = tile.col() + dx, row = tile.row() + dy;
                if ((dx || dy) && col >= 0 && row >= 0 && col < cols && row < rows)
                    if (PluginTile_0* t = pipe.tileAt(col, row, tile.step() - 1))
                        around[dy + 1][dx + 1] = t->image();
            }
        std::vector<quint16> scratch(size_t(stride) * size_t(h + 2));
        const int plane = own->planeWords();
        for (int k = 0; k < 3; ++k) {
            // Pixel (x, y) of the tile's frame, x and y from -1 to w or h.
            auto sample = [&](int x, int y) -> quint16 {
                const int cx = x < 0 ? 0 : x >= w ? 2 : 1;
                const int cy = y < 0 ? 0 : y >= h ? 2 : 1;
                if (cx == 1 && cy == 1)
                    return own->scanLine16(y)[k * plane + x];
                PluginImage_0* image = around[cy][cx];
                // Past the image's edge the tile's own edge repeats.
                if (!image)
                    return own->scanLine16(std::min(std::max(y, 0), h - 1))[k * plane
                                                                           + std::min(std::max(x, 0), w - 1)];
                const int nx = cx == 0 ? x + tileW : cx == 2 ? x - tileW : x;
                const int ny = cy == 0 ? y + tileH : cy == 2 ? y - tileH : y;
                return image->scanLine16(ny)[k * image->planeWords() + nx];
            };
            for (int y = -1; y <= h; ++y) {
                quint16* out = scratch.data() + size_t(y + 1) * size_t(stride);
                if (y >= 0 && y < h) {
                    const unsigned short* row = own->scanLine16(y) + k * plane;
                    std::copy(row, row + w, out + 1);
                    out[0] = sample(-1, y);
                    out[w + 1] = sample(w, y);
                } else {
                    for (int x = -1; x <= w; ++x)
                        out[x + 1] = sample(x, y);
                }
            }
            for (int y = 0; y < h; ++y) {
                const quint16* a = scratch.data() + size_t(y) * size_t(stride);
                const quint16* b = a + stride;
                const quint16* c = b + stride;
                unsigned short* row = own->scanLine16(y) + k * plane;
                for (int x = 0; x < w; ++x) {
                    const unsigned sum = unsigned(a[x]) + a[x + 1] + a[x + 2] + b[x] + b[x + 1] + b[x + 2] + c[x]
                                         + c[x + 1] + c[x + 2];
                    row[x] = quint16((sum + 4) / 9);
                }
            }
        }
        return true;
    }
};

// The version the plug-in's pipe view finds the stack through.
class StackVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QString(); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    BaseAssetPtr tileStack(int, bool) override { return BaseAssetPtr(stack); }
    TileStack* stack = nullptr;
};

struct StagePipe
{
    explicit StagePipe(PipeFilter* stage)
    {
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    PatternSource source;
    ImagePipeline pipeline;
    StackVersion version;
};

// Renders every last-step tile of a stack over the pipe, the stage's step
// again on each iteration.
void renderStage(benchmark::State& state, StagePipe& pipe)
{
    const int n = benchWorkers();
    AssetPtr<TileStack> stack(new TileStack(pipe.pipeline, nullptr, &pipe.version, 0, false));
    pipe.version.stack = stack.get();
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(0, 0, kStageWidth, kStageHeight));
    const int waiters = 2 * n;
    auto once = [&] { return requestTiles(tiles, waiters); };
    // The source's tiles are made once, before the timing.
    if (!once()) {
        state.SkipWithError("a tile failed");
        return;
    }
    for (auto _ : state) {
        stack->versionSettingsChanged(1);
        if (!once()) {
            state.SkipWithError("a tile failed");
            return;
        }
    }
    state.counters["workers"] = n;
    state.counters["MPix/s"] = benchmark::Counter(double(kStageWidth) * kStageHeight * 1e-6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_PluginInvertStage(benchmark::State& state)
{
    static InvertPlugin plugin;
    static PluginPipeFilter stage(plugin);
    static StagePipe pipe(&stage);
    renderStage(state, pipe);
}
BENCHMARK(BM_PluginInvertStage)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_BuiltinInvertStage(benchmark::State& state)
{
    static BuiltinInvert stage;
    static StagePipe pipe(&stage);
    renderStage(state, pipe);
}
BENCHMARK(BM_BuiltinInvertStage)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_PluginMeanStage(benchmark::State& state)
{
    static MeanPlugin plugin;
    static PluginPipeFilter stage(plugin);
    static StagePipe pipe(&stage);
    renderStage(state, pipe);
}
BENCHMARK(BM_PluginMeanStage)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

#if defined(ZANDREL_HAVE_VIPS) || defined(ZANDREL_HAVE_OPENCV)
// The whole image interleaved, as the peers take it.
std::vector<quint16>& interleavedImage()
{
    static std::vector<quint16> image = [] {
        std::vector<quint16> data(size_t(kStageWidth) * kStageHeight * 3);
        for (int y = 0; y < kStageHeight; ++y)
            for (int x = 0; x < kStageWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    data[(size_t(y) * kStageWidth + x) * 3 + size_t(k)] = patternAt(x, y, k);
        return data;
    }();
    return image;
}
#endif

#ifdef ZANDREL_HAVE_VIPS
void BM_VipsInvert(benchmark::State& state)
{
    static const bool started = VIPS_INIT("bench_pipe") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(benchWorkers());
    vips_cache_set_max(0);
    std::vector<quint16>& data = interleavedImage();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(data.data(), data.size() * 2, kStageWidth, kStageHeight, 3,
                                                   VIPS_FORMAT_USHORT);
        VipsImage* out = nullptr;
        size_t size = 0;
        void* written = nullptr;
        if (in && vips_invert(in, &out, nullptr) == 0)
            written = vips_image_write_to_memory(out, &size);
        if (out)
            g_object_unref(out);
        if (in)
            g_object_unref(in);
        if (!written) {
            state.SkipWithError("vips_invert failed");
            return;
        }
        g_free(written);
    }
    state.counters["workers"] = benchWorkers();
}
BENCHMARK(BM_VipsInvert)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
#else
ZANDREL_MISSING_ANCHOR(BM_VipsInvert, "libvips");
#endif

#ifdef ZANDREL_HAVE_OPENCV
void BM_OpenCVBlur3x3(benchmark::State& state)
{
    cv::setNumThreads(benchWorkers());
    std::vector<quint16>& data = interleavedImage();
    const cv::Mat in(kStageHeight, kStageWidth, CV_16UC3, data.data());
    cv::Mat out(kStageHeight, kStageWidth, CV_16UC3);
    for (auto _ : state) {
        cv::blur(in, out, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["workers"] = benchWorkers();
}
BENCHMARK(BM_OpenCVBlur3x3)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
#else
ZANDREL_MISSING_ANCHOR(BM_OpenCVBlur3x3, "OpenCV imgproc");
#endif

} // namespace
