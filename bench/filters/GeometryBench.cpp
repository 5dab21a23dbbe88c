// The geometry and output stages over a 6000×4000 image in the real pipe:
// a cached source step holds random pixels, and each iteration re-runs the
// stage under test for every tile on the pipe's workers (CORES, 1 and 8 in
// the reported runs), awaited by one task as the program's consumers await
// theirs. The peers run in the same process on the same pixels:
// libvips to memory with its cache off and the same concurrency, and a plain
// memcpy of the bytes for the stages that only move pixels. The rates count
// output pixels.
#include "../pipe/BenchTasks.h"

#include "cameras/base/CameraReader.h"
#include "filters/tone/AutoLevelFilter.h"
#include "filters/base/CameraReaderSource.h"
#include "filters/geometry/CropMirrorFilters.h"
#include "filters/base/HistogramAsset.h"
#include "filters/geometry/PostImageFilter.h"
#include "filters/geometry/PreScalingFilter.h"
#include "filters/geometry/SpatialDistortionFilter.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMWaitList.h"

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef ZANDREL_HAVE_VIPS
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")
#endif

namespace {

constexpr int kGeometryWidth = 6000;
constexpr int kGeometryHeight = 4000;

// The source image, three planes, random samples.
const std::vector<quint16>& pixels()
{
    static const std::vector<quint16> all = [] {
        std::vector<quint16> p(size_t(kGeometryWidth) * kGeometryHeight * 3);
        QRandomGenerator random(17);
        for (quint16& s : p)
            s = quint16(random.bounded(65536));
        return p;
    }();
    return all;
}

// A cached source step over pixels() (clamped at the edges, halved per
// pyramid level by taking every other sample).
class ImageSource : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Source"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isSlow(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const& pipe, QSize) override
    {
        return QSize(kGeometryWidth >> pipe.mip, kGeometryHeight >> pipe.mip);
    }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        const int w = pipe.tileSize.width(), h = pipe.tileSize.height(), p = pipe.pad, m = pipe.mip;
        auto* image = new BImage(1, w, h, 3, 2, true, p);
        const std::vector<quint16>& all = pixels();
        const int W = kGeometryWidth >> m, H = kGeometryHeight >> m;
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < h + p; ++y) {
                const int sy = std::min(std::max(tile.y() + y, 0), H - 1) << m;
                auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                       + qint64(k) * image->planeBytes);
                const quint16* from = &all[(size_t(k) * kGeometryHeight + size_t(sy)) * kGeometryWidth];
                for (int x = -p; x < w + p; ++x)
                    row[x] = from[size_t(std::min(std::max(tile.x() + x, 0), W - 1)) << m];
            }
        delete tile.image();
        tile.setImage(image, true);
    }
};

class GeometryReaderAsset : public Asset, public CameraReaderSource
{
public:
    explicit GeometryReaderAsset(CameraReader* reader) : Asset(BaseAssetPtr(), allocator()), m_reader(reader) {}
    static AnonAllocator* allocator()
    {
        static AnonAllocator* made = new AnonAllocator(nullptr, 1000000, true, QStringLiteral("BenchReader"));
        return made;
    }
    CameraReader* cameraReader() const override { return m_reader; }
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }

private:
    CameraReader* m_reader;
};

class GeometryBenchReader : public CameraReader
{
public:
    GeometryBenchReader() : CameraReader(BString("")) {}
    const CameraEntry* cameras() override { return nullptr; }
};

class BenchVersion : public PipeVersion
{
public:
    BenchVersion() : m_reader(new GeometryReaderAsset(&reader))
    {
        reader.cameraType = 1;
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
    }
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return m_reader; }
    // One snapshot shared by every tile, as a version publishes it (the
    // options are set before the first tile asks).
    ProcessingSettings* processingSettingsAcquire() override
    {
        std::lock_guard<std::mutex> locker(lock);
        if (!snapshot) {
            Settings source(true);
            if (configure)
                configure(*source.layerByID(0)->options);
            snapshot.reset(new ProcessingSettings(&source));
        }
        return snapshot.get();
    }
    void processingSettingsRelease(ProcessingSettings*) override {}
    BaseAssetPtr tileStack(int mip, bool) override
    {
        std::lock_guard<std::mutex> locker(lock);
        return stacks[mip & 7];
    }
    BaseAssetPtr autoLevelHistogram() override
    {
        std::lock_guard<std::mutex> locker(lock);
        return histogram;
    }

    GeometryBenchReader reader;
    std::function<void(OptionList&)> configure;
    std::mutex lock;
    std::unique_ptr<ProcessingSettings> snapshot;
    BaseAssetPtr stacks[8];
    BaseAssetPtr histogram;

private:
    BaseAssetPtr m_reader;
};

// Waits for every tile the way the program's view frames do: one task
// queues every tile on its first run, passing on its priority, then walks
// them and, at the first that is not done, waits on its list and is queued
// again when it completes; only the caller's own wait blocks a thread.
class TileGather : public Asset
{
public:
    explicit TileGather(const QList<AssetPtr<StackTile>>& tiles) : Asset(BaseAssetPtr(), allocator()), m_tiles(tiles)
    {
    }
    static AnonAllocator* allocator()
    {
        static AnonAllocator* made = new AnonAllocator(nullptr, 1000000, true, QStringLiteral("BenchGather"));
        return made;
    }
    bool valid() override { return m_done.load(); }
    TMReturnStatus run() override
    {
        if (!m_started) {
            m_started = true;
            for (const AssetPtr<StackTile>& tile : m_tiles) {
                tile->addDependent(this, 1);
                tile->waitRedispatch()->unlock();
            }
        }
        // Back from a wait on tile m_next: a failed tile is counted and passed.
        if (m_waited && lastWaitError() != 0) {
            m_failed = true;
            ++m_next;
        }
        m_waited = false;
        for (; m_next < m_tiles.size(); ++m_next) {
            TMWaitList* list = m_tiles[m_next]->waitRedispatch();
            if (!m_tiles[m_next]->valid()) {
                m_waited = true;
                return TMReturnStatus(TMReturnStatus::Wait, list);
            }
            list->unlock();
        }
        m_done.store(true);
        TMWaitList* own = waitList();
        own->lock();
        own->setError(m_failed ? 1 : 0);
        return TMReturnStatus(TMReturnStatus::Done, own);
    }
    void dequeued() override
    {
        for (const AssetPtr<StackTile>& tile : m_tiles)
            tile->removeDependent(this);
        Asset::dequeued();
    }

private:
    QList<AssetPtr<StackTile>> m_tiles;
    int m_next = 0;
    bool m_started = false;
    bool m_waited = false;
    bool m_failed = false;
    std::atomic<bool> m_done{false};
};

// In batches that the tile cache holds with their sources: a batch larger
// than it would see its first tiles purged before they are visited. False
// when a tile failed.
bool waitAll(const QList<AssetPtr<StackTile>>& tiles)
{
    constexpr int kBatch = 512;
    for (int first = 0; first < tiles.size(); first += kBatch) {
        AssetPtr<TileGather> gather(new TileGather(tiles.mid(first, kBatch)));
        AutoUser user;
        if (gather->waitBlock(user) != 0)
            return false;
    }
    return true;
}

void setRate(benchmark::State& state, QSize out)
{
    state.counters["workers"] = benchWorkers();
    state.counters["MPix/s"] = benchmark::Counter(double(out.width()) * out.height() * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// Runs `stage` behind the cached source, with the version's options and
// optional extra settings made by `extra`.
void runStage(benchmark::State& state, PipeFilter* stage, std::function<void(OptionList&)> options,
              std::function<ExtraPipeSettings*()> extra = {}, double xScale = 1, double yScale = 1)
{
    benchWorkers();
    ImageSource source;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(stage, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    auto* version = new BenchVersion; // outlives stacks kept by the allocator
    version->configure = std::move(options);
    version->reader.xScale = xScale;
    version->reader.yScale = yScale;
    AssetPtr<TileStack> stack(new TileStack(pipeline, extra ? extra() : nullptr, version, 0, true));
    version->stacks[0] = stack;
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    if (!waitAll(tiles)) // fills the source's cache
        state.SkipWithError("a tile failed");
    for (auto _ : state) {
        stack->versionSettingsChanged(1);
        if (!waitAll(tiles)) {
            state.SkipWithError("a tile failed");
            break;
        }
    }
    setRate(state, stack->size());
    version->stacks[0] = BaseAssetPtr();
}

PostImageExtraPipeSettings* post(double scale, bool sharpen)
{
    auto* e = new PostImageExtraPipeSettings;
    e->scale = scale;
    e->sharpenOn = sharpen;
    e->sharpenRadius = 0.8;
    e->sharpenThreshold = 0;
    e->sharpenAmount = 100;
    return e;
}

void PostImageResample(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100;
    PostImageFilter stage;
    runStage(state, &stage, {}, [scale] { return post(scale, false); });
}
BENCHMARK(PostImageResample)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void OutputSharpening(benchmark::State& state)
{
    PostImageFilter stage;
    runStage(state, &stage, {}, [] { return post(1.0, true); });
}
BENCHMARK(OutputSharpening)->Unit(benchmark::kMillisecond)->UseRealTime();

void PreScaling(benchmark::State& state)
{
    PreScalingFilter stage;
    runStage(state, &stage, {}, {}, 0.75, 1.5);
}
BENCHMARK(PreScaling)->Unit(benchmark::kMillisecond)->UseRealTime();

void Rotation(benchmark::State& state)
{
    SpatialDistortionFilter stage;
    runStage(state, &stage, [](OptionList& o) { o.setDouble(FactoryOption::rotateangle, 0, 3.0, false); });
}
BENCHMARK(Rotation)->Unit(benchmark::kMillisecond)->UseRealTime();

void setLens(OptionList& o)
{
    o.setBool(FactoryOption::warpon, 0, true, false);
    o.setDouble(FactoryOption::warpa, 0, 0.01, false);
    o.setDouble(FactoryOption::warpb, 0, -0.03, false);
    o.setDouble(FactoryOption::warpc, 0, 0.02, false);
    o.setBool(FactoryOption::warpresize, 0, true, false);
    o.setBool(FactoryOption::warpcaon, 0, true, false);
    o.setDouble(FactoryOption::warpcarc, 0, 3.0, false);
    o.setDouble(FactoryOption::warpcaby, 0, -2.0, false);
}

void LensAndCA(benchmark::State& state)
{
    SpatialDistortionFilter stage;
    runStage(state, &stage, setLens);
}
BENCHMARK(LensAndCA)->Unit(benchmark::kMillisecond)->UseRealTime();

// A centred crop of 5000 × 3000.
void setCrop(OptionList& o)
{
    o.setBool(FactoryOption::cropon, 0, true, false);
    o.setInt(FactoryOption::cropstyle, 0, 1, false);
    o.setDouble(FactoryOption::cropwidth, 0, 5000, false);
    o.setDouble(FactoryOption::cropheight, 0, 3000, false);
    o.setDouble(FactoryOption::cropleft, 0, -1, false);
    o.setDouble(FactoryOption::croptop, 0, -1, false);
}

void Crop(benchmark::State& state)
{
    CropFilter stage;
    runStage(state, &stage, setCrop);
}
BENCHMARK(Crop)->Unit(benchmark::kMillisecond)->UseRealTime();

void Mirror(benchmark::State& state)
{
    MirrorFilter stage;
    runStage(state, &stage, [](OptionList& o) { o.setBool(FactoryOption::bMirrorOn, 0, true, false); });
}
BENCHMARK(Mirror)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes the crop and the mirror write, copied with memcpy on as many
// threads as there are workers.
void MemcpyPeer(benchmark::State& state)
{
    const int threads = benchWorkers();
    const std::vector<quint16>& from = pixels();
    std::vector<quint16> to(from.size());
    const size_t rows = size_t(kGeometryHeight) * 3;
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (size_t r = size_t(t); r < rows; r += size_t(threads))
                    std::memcpy(&to[r * kGeometryWidth], &from[r * kGeometryWidth], size_t(kGeometryWidth) * 2);
            });
        for (std::thread& thread : pool)
            thread.join();
        benchmark::DoNotOptimize(to.data());
    }
    setRate(state, QSize(kGeometryWidth, kGeometryHeight));
}
BENCHMARK(MemcpyPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tabulation and levels on 512-pixel tiles outside the pipe, on as many
// threads as there are workers.
struct LevelTiles
{
    LevelTiles()
    {
        QRandomGenerator random(5);
        for (int i = 0; i < 12 * 8; ++i) {
            auto tile = std::make_unique<BImage>(1, 512, 512, 3, 2, true, 4);
            for (qint64 s = 0; s < tile->planeBytes / 2 * 3; ++s)
                tile->data16[s] = quint16(random.bounded(65536));
            tiles.push_back(std::move(tile));
        }
    }
    std::vector<std::unique_ptr<BImage>> tiles;
};

LevelTiles& levelTiles()
{
    static LevelTiles all;
    return all;
}

template <typename Work> void overLevelTiles(Work work)
{
    LevelTiles& all = levelTiles();
    const int threads = benchWorkers();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = size_t(t); i < all.tiles.size(); i += size_t(threads))
                work(all.tiles[i].get(), t);
        });
    for (std::thread& thread : pool)
        thread.join();
}

void HistogramTabulation(benchmark::State& state)
{
    std::vector<HistogramAssetData> data(static_cast<size_t>(benchWorkers()));
    levelTiles();
    for (auto _ : state)
        overLevelTiles([&](BImage* tile, int t) { data[size_t(t)].tabulateLinear(tile, QSize(512, 512)); });
    setRate(state, QSize(12 * 512, 8 * 512));
}
BENCHMARK(HistogramTabulation)->Unit(benchmark::kMillisecond)->UseRealTime();

void Levels(benchmark::State& state)
{
    bool flip = false;
    levelTiles();
    for (auto _ : state) {
        // Alternating points keep the samples from saturating.
        const int black = flip ? 0 : 512, white = flip ? 65535 : 65279;
        overLevelTiles([&](BImage* tile, int) { HistogramAssetData::applyDataSIMD(tile, QSize(512, 512), black, white, 16); });
        flip = !flip;
    }
    setRate(state, QSize(12 * 512, 8 * 512));
}
BENCHMARK(Levels)->Unit(benchmark::kMillisecond)->UseRealTime();

// From new stacks to the first auto-levelled tile of the 24 MP image, the
// version's mip-4 histogram included.
void FirstAutoLevelledTile(benchmark::State& state)
{
    benchWorkers();
    ImageSource source;
    AutoLevelFilter stage;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    auto* version = new BenchVersion;
    version->configure = [](OptionList& o) {
        o.setBool(FactoryOption::autolevel, 0, true, false);
        o.setDouble(FactoryOption::shadowval, 0, 0.1, false);
        o.setDouble(FactoryOption::highlightval, 0, 0.1, false);
    };
    for (auto _ : state) {
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, version, 0, true));
        AssetPtr<TileStack> small(new TileStack(pipeline, nullptr, version, 4, true));
        {
            std::lock_guard<std::mutex> locker(version->lock);
            version->stacks[0] = stack;
            version->stacks[4] = small;
        }
        // The histogram of the step before the auto-level stage.
        BaseAssetPtr histogram(new HistogramAsset(version, 0, 4));
        {
            std::lock_guard<std::mutex> locker(version->lock);
            version->histogram = histogram;
        }
        if (!waitAll({stack->tileAt(0, 0)})) {
            state.SkipWithError("the tile failed");
            break;
        }
        std::lock_guard<std::mutex> locker(version->lock);
        version->histogram = BaseAssetPtr();
        version->stacks[0] = version->stacks[4] = BaseAssetPtr();
    }
    state.counters["workers"] = benchWorkers();
}
BENCHMARK(FirstAutoLevelledTile)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZANDREL_HAVE_VIPS

struct GeometryVipsPeer
{
    GeometryVipsPeer()
    {
        if (VIPS_INIT("bench_filters"))
            return;
        vips_cache_set_max(0);
        // Interleaved copy of the same pixels.
        const std::vector<quint16>& planes = pixels();
        interleaved.resize(planes.size());
        const size_t plane = size_t(kGeometryWidth) * kGeometryHeight;
        for (size_t i = 0; i < plane; ++i)
            for (size_t k = 0; k < 3; ++k)
                interleaved[i * 3 + k] = planes[k * plane + i];
    }
    VipsImage* open()
    {
        return vips_image_new_from_memory(interleaved.data(), interleaved.size() * 2, kGeometryWidth, kGeometryHeight, 3,
                                          VIPS_FORMAT_USHORT);
    }
    std::vector<quint16> interleaved;
};

GeometryVipsPeer& geometryVipsPeer()
{
    static GeometryVipsPeer peer;
    return peer;
}

// Runs `make` on a fresh input each iteration and writes its output to memory.
void geometryVipsRun(benchmark::State& state, const std::function<int(VipsImage*, VipsImage**)>& make)
{
    vips_concurrency_set(benchWorkers());
    GeometryVipsPeer& peer = geometryVipsPeer();
    QSize out;
    for (auto _ : state) {
        VipsImage* in = peer.open();
        VipsImage* result = nullptr;
        if (make(in, &result)) {
            g_object_unref(in);
            state.SkipWithError("vips failed");
            return;
        }
        out = QSize(vips_image_get_width(result), vips_image_get_height(result));
        size_t size = 0;
        void* data = vips_image_write_to_memory(result, &size);
        g_free(data);
        g_object_unref(result);
        g_object_unref(in);
    }
    setRate(state, out);
}

void VipsResize(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100;
    geometryVipsRun(state, [scale](VipsImage* in, VipsImage** out) {
        return vips_resize(in, out, scale, "kernel", VIPS_KERNEL_CUBIC, nullptr);
    });
}
BENCHMARK(VipsResize)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void GeometryVipsSharpen(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_sharpen(in, out, "sigma", 0.8, nullptr); });
}
BENCHMARK(GeometryVipsSharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsAffine(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) {
        VipsInterpolate* bilinear = vips_interpolate_bilinear_static();
        return vips_affine(in, out, 0.75, 0, 0, 1.5, "interpolate", bilinear, nullptr);
    });
}
BENCHMARK(VipsAffine)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsRotate(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) {
        return vips_rotate(in, out, 3.0, "interpolate", vips_interpolate_bilinear_static(), nullptr);
    });
}
BENCHMARK(VipsRotate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lens and CA mapping of the green channel as a coordinate image, built
// once outside the timing; vips_mapim resamples all three bands with it.
void VipsMapim(benchmark::State& state)
{
    static std::vector<float> map = [] {
        std::vector<float> m(size_t(kGeometryWidth) * kGeometryHeight * 2);
        const double a = 0.01, b = -0.03, c = 0.02, d = 1 - (a + b + c);
        const int cx = kGeometryWidth / 2, cy = kGeometryHeight / 2;
        const float norm = 2.0f / kGeometryHeight;
        for (int y = 0; y < kGeometryHeight; ++y)
            for (int x = 0; x < kGeometryWidth; ++x) {
                const float u = float(cx - x), v = float(cy - y);
                const float r = std::sqrt(u * u + v * v) * norm;
                const float f = float(((a * r + b) * r + c) * r + d);
                m[(size_t(y) * kGeometryWidth + x) * 2] = cx - f * u;
                m[(size_t(y) * kGeometryWidth + x) * 2 + 1] = cy - f * v;
            }
        return m;
    }();
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) {
        VipsImage* index =
            vips_image_new_from_memory(map.data(), map.size() * 4, kGeometryWidth, kGeometryHeight, 2, VIPS_FORMAT_FLOAT);
        const int result = vips_mapim(in, out, index, "interpolate", vips_interpolate_bilinear_static(), nullptr);
        g_object_unref(index);
        return result;
    });
}
BENCHMARK(VipsMapim)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsExtractArea(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_extract_area(in, out, 500, 500, 5000, 3000, nullptr); });
}
BENCHMARK(VipsExtractArea)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsFlip(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_flip(in, out, VIPS_DIRECTION_HORIZONTAL, nullptr); });
}
BENCHMARK(VipsFlip)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsHistFind(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_hist_find(in, out, nullptr); });
    setRate(state, QSize(kGeometryWidth, kGeometryHeight));
}
BENCHMARK(VipsHistFind)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsLevelsLinearCast(benchmark::State& state)
{
    geometryVipsRun(state, [](VipsImage* in, VipsImage** out) {
        VipsImage* scaled = nullptr;
        if (vips_linear1(in, &scaled, 65535.0 / 64767.0, -512.0 * 65535.0 / 64767.0, nullptr))
            return -1;
        const int result = vips_cast_ushort(scaled, out, nullptr);
        g_object_unref(scaled);
        return result;
    });
}
BENCHMARK(VipsLevelsLinearCast)->Unit(benchmark::kMillisecond)->UseRealTime();

#else
ZANDREL_MISSING_ANCHOR(VipsGeometryAnchors, "libvips");
#endif

} // namespace
