// The retouch work against libvips in the same run, at the process's cpu
// worker count (CORES, 4 unless set; run with CORES=1 and CORES=8), vips at
// the same concurrency, writing to memory with its cache off:
// - the feathered mask of a 4000×3000 brush stroke, feather 10 and 200,
//   against vips_gaussblur at the recursive filter's sigma
//   (sigma² = 2a / (1 − a)²);
// - a heal job (one 100-pixel spot, then 20) over a 6000×4000 image,
//   against 99 vips_conv passes of the 16-tap ring kernel over the spots'
//   boxes;
// - 20 clone spots over a 6000×4000 render (minus a spotless render)
//   against vips_ifthenelse blending through the same masks;
// - red-eye removal of one spot of radius 20 and 100, per spot.
#include "../pipe/BenchTasks.h"

#include "RegionTestSupport.h"

#include "filters/retouch/CloneLayerFilter.h"
#include "filters/retouch/HealingRenderer.h"
#include "filters/retouch/RedeyeFilter.h"
#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PipeSourceFilters.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/threads/TMRequestor.h"

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#ifdef ZANDREL_HAVE_VIPS
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")
#endif

namespace {

constexpr int kMaskWidth = 4000;
constexpr int kMaskHeight = 3000;

// A thick diagonal stroke filling a 4000×3000 box, as a 1-bit raster.
QImage strokeRaster()
{
    QImage raster(kMaskWidth, kMaskHeight, QImage::Format_Mono);
    raster.fill(0);
    for (int y = 0; y < kMaskHeight; ++y) {
        const int centre = y * kMaskWidth / kMaskHeight;
        for (int x = std::max(0, centre - 300); x < std::min(kMaskWidth, centre + 300); ++x)
            raster.setPixel(x, y, 1);
    }
    return raster;
}

const QImage& stroke()
{
    static const QImage raster = strokeRaster();
    return raster;
}

void RegionAlpha(benchmark::State& state)
{
    benchWorkers();
    filtertest::FakeShape shape(stroke());
    shape.setFeather(int(state.range(0)));
    for (auto _ : state) {
        AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&shape, BaseAssetPtr(), nullptr));
        AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&shape, source, BaseAssetPtr(), nullptr));
        AutoUser user;
        if (alpha->waitBlock(user) != 0) {
            state.SkipWithError("alpha image failed");
            break;
        }
    }
    state.counters["workers"] = benchWorkers();
}
BENCHMARK(RegionAlpha)->Arg(10)->Arg(200)->ArgName("feather")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// Heal and red-eye jobs over a tile stack.

quint16 gradient(int k, int x, int y)
{
    return quint16(20000 + (x * 3 + y * 2 + k * 999) % 30000);
}

// Stands for the stages after the heal stage.
class Tail : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Tail"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
};

// Develop settings with a base layer that `configure` may fill.
class RetouchBenchVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override
    {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        Settings source(true);
        if (configure)
            configure(source);
        return new ProcessingSettings(&source);
    }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }
    std::function<void(Settings&)> configure;
};

// Renders every last-step tile of a new stack, all requested at once.
void renderAll(ImagePipeline& pipeline, RetouchBenchVersion& version)
{
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, true));
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    TMRequestor requestor;
    requestor.setBasePriority(BackgroundRequestor::kBasePriority);
    for (const AssetPtr<StackTile>& tile : tiles) {
        requestor.addTask(tile.get(), 0);
        tile->validate();
    }
    for (const AssetPtr<StackTile>& tile : tiles) {
        AutoUser user;
        tile->waitBlock(user);
        requestor.removeTask(tile.get(), true);
    }
}

// The centres of the heal spots: one, or 20 spread over the image.
std::vector<QPointF> healCentres(int count)
{
    std::vector<QPointF> centres;
    for (int i = 0; i < count; ++i)
        centres.emplace_back(300 + (i % 5) * 1300, 300 + (i / 5) * 1000);
    return centres;
}

using SpotList = std::shared_ptr<std::vector<std::unique_ptr<filtertest::FakeSpot>>>;

// Settings that hold the spots in one spot layer.
std::function<void(Settings&)> spotLayer(const SpotList& spots)
{
    return [spots](Settings& s) {
        QList<filtertest::FakeSpot*> list;
        for (const auto& spot : *spots)
            list.append(spot.get());
        filtertest::addSpotLayer(s, list);
    };
}

struct HealJob
{
    HealJob()
    {
        source.full = QSize(6000, 4000);
        source.value = gradient;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&heal, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&tail, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    filtertest::FunctionSource source;
    HealRendererFilter heal;
    Tail tail;
    ImagePipeline pipeline;
    RetouchBenchVersion& version = *new RetouchBenchVersion; // stacks may outlive the job
};

void HealSpots(benchmark::State& state)
{
    benchWorkers();
    static HealJob job;
    const std::vector<QPointF> centres = healCentres(int(state.range(0)));
    auto spots = std::make_shared<SpotList::element_type>();
    for (const QPointF& centre : centres) {
        spots->push_back(std::make_unique<filtertest::FakeSpot>(int(spots->size()) + 1, centre, 50, QPoint()));
        spots->back()->mode = ICloneRegion::kHeal;
    }
    job.version.configure = spotLayer(spots);
    for (auto _ : state)
        renderAll(job.pipeline, job.version);
    state.counters["workers"] = benchWorkers();
}
BENCHMARK(HealSpots)->Arg(1)->Arg(20)->ArgName("spots")->Unit(benchmark::kMillisecond)->UseRealTime();

struct CloneJob
{
    CloneJob()
    {
        source.full = QSize(6000, 4000);
        source.value = gradient;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&clone, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    filtertest::FunctionSource source;
    CloneLayerFilter clone;
    ImagePipeline pipeline;
    RetouchBenchVersion& version = *new RetouchBenchVersion;
};

constexpr double kCloneRadius = 60;
const QPoint kCloneOffset(150, 90);

// The whole render with 20 clone spots, and without (the difference is the
// spots' cost).
void CloneSpots(benchmark::State& state)
{
    benchWorkers();
    static CloneJob job;
    auto spots = std::make_shared<SpotList::element_type>();
    for (const QPointF& centre : healCentres(int(state.range(0))))
        spots->push_back(
            std::make_unique<filtertest::FakeSpot>(int(spots->size()) + 1, centre, kCloneRadius, kCloneOffset));
    job.version.configure = spotLayer(spots);
    for (auto _ : state)
        renderAll(job.pipeline, job.version);
    state.counters["workers"] = benchWorkers();
}
BENCHMARK(CloneSpots)->Arg(0)->Arg(20)->ArgName("spots")->Unit(benchmark::kMillisecond)->UseRealTime();

struct RedeyeJob
{
    RedeyeJob()
    {
        source.full = QSize(2000, 1500);
        source.value = gradient;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&buffer, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&redeye, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    filtertest::FunctionSource source;
    RedeyeBufFilter buffer;
    RedeyeFilter redeye;
    ImagePipeline pipeline;
    RetouchBenchVersion& version = *new RetouchBenchVersion;
};

// The whole render of a 2000×1500 image with one spot, and without spots
// (the difference is the spot's cost).
void RedeyeSpot(benchmark::State& state)
{
    benchWorkers();
    static RedeyeJob job;
    const int radius = int(state.range(0));
    job.version.configure = [radius](Settings& s) {
        const QString list = radius ? QStringLiteral("%1,0.5,0.5;").arg(radius / 2000.0) : QString();
        s.layerByID(0)->options->setString(FactoryOption::redeyeTrack, 0, list, false);
    };
    for (auto _ : state)
        renderAll(job.pipeline, job.version);
}
BENCHMARK(RedeyeSpot)->Arg(0)->Arg(20)->Arg(100)->ArgName("radius")->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZANDREL_HAVE_VIPS

bool toMemory(VipsImage* out)
{
    size_t size = 0;
    void* data = out ? vips_image_write_to_memory(out, &size) : nullptr;
    g_free(data);
    if (out)
        g_object_unref(out);
    return data != nullptr;
}

void VipsGaussBlurMask(benchmark::State& state)
{
    if (VIPS_INIT("bench_filters"))
        return state.SkipWithError("no vips");
    vips_cache_set_max(0);
    vips_concurrency_set(benchWorkers());
    static std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(size_t(kMaskWidth) * kMaskHeight);
        for (int y = 0; y < kMaskHeight; ++y)
            for (int x = 0; x < kMaskWidth; ++x)
                p[size_t(y) * kMaskWidth + size_t(x)] = stroke().pixelIndex(x, y) ? 255 : 0;
        return p;
    }();
    const int h = (int(state.range(0)) + 1) / 2;
    const double a = std::exp(-2.3 / (h + 1.0));
    const double sigma = std::sqrt(2.0 * a / ((1.0 - a) * (1.0 - a)));
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), kMaskWidth, kMaskHeight, 1,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, sigma, nullptr)) {
            state.SkipWithError("vips failed");
            g_object_unref(in);
            break;
        }
        g_object_unref(in);
        toMemory(out);
    }
    state.counters["sigma"] = sigma;
}
BENCHMARK(VipsGaussBlurMask)->Arg(10)->Arg(200)->ArgName("feather")->Unit(benchmark::kMillisecond)->UseRealTime();

// 99 passes of the ring mean over each spot's box (the spot and the ring's
// reach), as the heal does inside its masks.
void VipsRingPasses(benchmark::State& state)
{
    if (VIPS_INIT("bench_filters"))
        return state.SkipWithError("no vips");
    vips_cache_set_max(0);
    vips_concurrency_set(benchWorkers());
    const int box = 100 + 2 * 2 * 99;
    static std::vector<quint16> pixels = [box] {
        std::vector<quint16> p(size_t(box) * box * 3);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = quint16(20000 + i % 30000);
        return p;
    }();
    VipsImage* kernel = vips_image_new_matrix(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            *VIPS_MATRIX(kernel, x, y) = (x == 0 || x == 4 || y == 0 || y == 4) ? 1.0 : 0.0;
    vips_image_set_double(kernel, "scale", 16.0);
    const int spots = int(state.range(0));
    for (auto _ : state) {
        for (int s = 0; s < spots; ++s) {
            VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size() * 2, box, box, 3,
                                                          VIPS_FORMAT_USHORT);
            for (int pass = 0; pass < 99; ++pass) {
                VipsImage* next = nullptr;
                if (vips_conv(image, &next, kernel, "precision", VIPS_PRECISION_INTEGER, nullptr)) {
                    state.SkipWithError("vips failed");
                    break;
                }
                g_object_unref(image);
                // Each pass reads the previous one's result.
                size_t size = 0;
                void* data = vips_image_write_to_memory(next, &size);
                g_object_unref(next);
                image = vips_image_new_from_memory_copy(data, size, box, box, 3, VIPS_FORMAT_USHORT);
                g_free(data);
            }
            g_object_unref(image);
        }
    }
    g_object_unref(kernel);
}
// The whole image out, each spot's box blended from its source box through
// the spot's mask and inserted (vips_insert).
void VipsCloneBlend(benchmark::State& state)
{
    if (VIPS_INIT("bench_filters"))
        return state.SkipWithError("no vips");
    vips_cache_set_max(0);
    vips_concurrency_set(benchWorkers());
    const int side = int(2 * kCloneRadius);
    static std::vector<quint16> pixels = [] {
        std::vector<quint16> p(size_t(6000) * 4000 * 3);
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 6000; ++x)
                for (int k = 0; k < 3; ++k)
                    p[(size_t(y) * 6000 + size_t(x)) * 3 + size_t(k)] = gradient(k, x, y);
        return p;
    }();
    std::vector<unsigned char> mask(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            mask[size_t(y) * side + size_t(x)] = std::hypot(x + 0.5 - kCloneRadius, y + 0.5 - kCloneRadius) < kCloneRadius ? 255 : 0;
    const std::vector<QPointF> centres = healCentres(20);
    for (auto _ : state) {
        VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size() * 2, 6000, 4000, 3,
                                                      VIPS_FORMAT_USHORT);
        VipsImage* weights = vips_image_new_from_memory(mask.data(), mask.size(), side, side, 1, VIPS_FORMAT_UCHAR);
        VipsImage* result = image;
        g_object_ref(result);
        for (const QPointF& centre : centres) {
            const int left = int(centre.x() - kCloneRadius), top = int(centre.y() - kCloneRadius);
            VipsImage* destination = nullptr;
            VipsImage* source = nullptr;
            VipsImage* blended = nullptr;
            VipsImage* inserted = nullptr;
            if (vips_extract_area(image, &destination, left, top, side, side, nullptr)
                || vips_extract_area(image, &source, left + kCloneOffset.x(), top + kCloneOffset.y(), side, side,
                                     nullptr)
                || vips_ifthenelse(weights, source, destination, &blended, "blend", TRUE, nullptr)
                || vips_insert(result, blended, &inserted, left, top, nullptr)) {
                state.SkipWithError("vips failed");
                break;
            }
            g_object_unref(destination);
            g_object_unref(source);
            g_object_unref(blended);
            g_object_unref(result);
            result = inserted;
        }
        toMemory(result);
        g_object_unref(weights);
        g_object_unref(image);
    }
}
BENCHMARK(VipsCloneBlend)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(VipsRingPasses)->Arg(1)->Arg(20)->ArgName("spots")->Unit(benchmark::kMillisecond)->UseRealTime();

#else
ZANDREL_MISSING_ANCHOR(VipsRetouchAnchors, "libvips");
#endif

} // namespace
