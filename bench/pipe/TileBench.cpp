// Tile throughput of the tile stack on the cpu workers: 6000 x 4000 pixels in
// 256-pixel tiles through a source and three cheap 16-bit stages (one cached),
// every last-step tile requested. The worker count is the process's (CORES);
// the anchors run on as many threads: a memcpy of the bytes the stages write
// (the floor), and the same stage functions called per tile on a thread
// pool without the pipe, into images made once, as the pipe's are.
#include "BenchTasks.h"

#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kTileWidth = 6000;
constexpr int kTileHeight = 4000;

int workers()
{
    return benchWorkers();
}

void fillTile(BImage* image, quint16 value)
{
    image->clear(value, value, value);
}

// One cheap pass over the visible samples; `heavy` adds arithmetic per
// sample to make the stage compute-bound.
void addOne(BImage* image, int heavy)
{
    for (int k = 0; k < image->numChannels; ++k)
        for (int y = 0; y < image->height; ++y) {
            auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                   + qint64(k) * image->planeBytes);
            for (int x = 0; x < image->width; ++x) {
                quint16 v = quint16(row[x] + 1);
                for (int i = 0; i < heavy; ++i)
                    v = quint16(std::sqrt(float(v) * float(v) + 1.0f));
                row[x] = v;
            }
        }
}

class SourceStage : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Source"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return QSize(kTileWidth, kTileHeight); }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        BImage* image = tile.image();
        if (!image || !image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad)) {
            delete image;
            image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
            tile.setImage(image, true);
        }
        fillTile(image, 1000);
    }
};

class AddStage : public PipeFilter
{
public:
    AddStage(const QString& name, bool slow, int heavy) : m_name(name), m_slow(slow), m_heavy(heavy) {}
    QString name() override { return m_name; }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isSlow(ProcessingSettings const&, PipeSettings const&) override { return m_slow; }
    void run(ProcessingSettings const&, PipeSettings const&, StackTile& tile) override
    {
        addOne(tile.image(), m_heavy);
    }

private:
    QString m_name;
    bool m_slow;
    int m_heavy;
};

struct BenchPipe
{
    explicit BenchPipe(int heavy)
        : add0(QStringLiteral("Add0"), false, heavy), add1(QStringLiteral("Add1"), true, heavy),
          add2(QStringLiteral("Add2"), false, heavy)
    {
        for (PipeFilter* f : std::initializer_list<PipeFilter*>{&source, &add0, &add1, &add2})
            pipeline.addFilter(f, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    SourceStage source;
    AddStage add0, add1, add2;
    ImagePipeline pipeline;
};

int tileCount()
{
    const int w = TileSize::s_width, h = TileSize::s_height;
    return ((kTileWidth + w - 1) / w) * ((kTileHeight + h - 1) / h);
}

void pipeThroughput(benchmark::State& state, int heavy)
{
    const int n = workers();
    static BenchPipe* pipes[2] = {new BenchPipe(0), new BenchPipe(1)};
    BenchPipe& pipe = *pipes[heavy ? 1 : 0];
    AssetPtr<TileStack> stack(new TileStack(pipe.pipeline, nullptr, nullptr, 0, false));
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(0, 0, kTileWidth, kTileHeight));

    // Twice as many waiting threads as workers keeps every worker busy.
    const int waiters = 2 * n;
    for (auto _ : state) {
        stack->versionSettingsChanged(0);
        if (!requestTiles(tiles, waiters))
            state.SkipWithError("a tile failed");
    }
    state.counters["workers"] = n;
    state.counters["tiles/s"] = benchmark::Counter(double(tiles.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_PipeTiles(benchmark::State& state)
{
    pipeThroughput(state, 0);
}
BENCHMARK(BM_PipeTiles)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_PipeTilesComputeBound(benchmark::State& state)
{
    pipeThroughput(state, 1);
}
BENCHMARK(BM_PipeTilesComputeBound)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same stage functions per tile without the pipe: the bound the pipe's
// scheduling is measured against. As in the pipe, every tile's images are
// made once and written again on later iterations (a fresh image per tile
// and iteration measured page faults, not the stages), and the threads
// persist: one task per thread claims tiles in order from a counter.
void directCalls(benchmark::State& state, int heavy)
{
    const int n = workers();
    const int count = tileCount();
    const int w = TileSize::s_width, h = TileSize::s_height, pad = TileSize::s_pad;
    QThreadPool pool;
    pool.setMaxThreadCount(n);
    // Results held like the pipe holds its cached and last-step tiles.
    std::vector<std::unique_ptr<BImage>> cached(static_cast<size_t>(count)), last(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        cached[size_t(i)].reset(new BImage(1, w, h, 3, 2, true, pad));
        last[size_t(i)].reset(new BImage(1, w, h, 3, 2, true, pad));
        fillTile(cached[size_t(i)].get(), 0);
        fillTile(last[size_t(i)].get(), 0);
    }
    for (auto _ : state) {
        std::atomic<int> next{0};
        for (int t = 0; t < n; ++t)
            pool.start([&] {
                for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                    BImage* image = last[size_t(i)].get();
                    fillTile(image, 1000);
                    addOne(image, heavy);
                    addOne(image, heavy);
                    cached[size_t(i)]->copy(image);
                    addOne(image, heavy);
                }
            });
        pool.waitForDone();
        benchmark::DoNotOptimize(last.front()->origin8);
    }
    state.counters["workers"] = n;
    state.counters["tiles/s"] = benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DirectTiles(benchmark::State& state)
{
    directCalls(state, 0);
}
BENCHMARK(BM_DirectTiles)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_DirectTilesComputeBound(benchmark::State& state)
{
    directCalls(state, 1);
}
BENCHMARK(BM_DirectTilesComputeBound)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The floor: a memcpy of the bytes the four stages write, on as many threads.
void BM_MemcpyFloor(benchmark::State& state)
{
    const int n = workers();
    const int count = tileCount();
    const size_t tileBytes = size_t(TileSize::s_width + 2 * TileSize::s_pad)
                             * size_t(TileSize::s_height + 2 * TileSize::s_pad) * 3 * 2;
    const size_t perThread = tileBytes * 4 * size_t(count) / size_t(n);
    const size_t chunk = tileBytes;
    // Sixteen tiles per thread: more than the caches hold, as the tiles are.
    constexpr size_t kRing = 16;
    std::vector<std::vector<char>> from(size_t(n), std::vector<char>(chunk * kRing, 1)),
        to(size_t(n), std::vector<char>(chunk * kRing, 0));
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t)
            threads.emplace_back([&, t] {
                size_t slot = 0;
                for (size_t done = 0; done < perThread; done += chunk, slot = (slot + 1) % kRing) {
                    std::memcpy(to[size_t(t)].data() + slot * chunk, from[size_t(t)].data() + slot * chunk, chunk);
                    benchmark::ClobberMemory();
                }
            });
        for (auto& thread : threads)
            thread.join();
    }
    state.counters["workers"] = n;
}
BENCHMARK(BM_MemcpyFloor)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
