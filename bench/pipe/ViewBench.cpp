// One 2560 x 1440 view frame at zoom 0.43 of a 6000 x 4000 version whose
// level-1 tiles are all rendered, on the CORES cpu workers: each iteration a
// settings revision makes every view tile render again. The anchor reads the
// same level-1 tiles once on as many threads. A second benchmark reports the
// times to the first (coarser) frame and to the refined frame when level 1
// must still be rendered. Run them apart from benchmarks that fill the image
// pool (the source passes): purged level tiles make them report an error.
#include "BenchTasks.h"

#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kViewWidth = 6000;
constexpr int kViewHeight = 4000;
constexpr double kZoom = 0.43;
const QRect kRoi(0, 0, 2560, 1440);

class LevelSource : public PipeFilter
{
public:
    explicit LevelSource(QSize size) : m_size(size) {}
    QString name() override { return QStringLiteral("Level"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return m_size; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
        image->clear(quint16(tile.x() * 3), quint16(tile.y() * 5), 30000);
        tile.setImage(image, true);
    }

private:
    QSize m_size;
};

struct Level
{
    explicit Level(int mip) : source(QSize(kViewWidth >> mip, kViewHeight >> mip))
    {
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, nullptr, mip, false));
    }
    LevelSource source;
    ImagePipeline pipeline;
    AssetPtr<TileStack> stack;
};

class LevelsVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    BaseAssetPtr tileStack(int mip, bool) override
    {
        return mip < int(levels.size()) ? BaseAssetPtr(levels[size_t(mip)]->stack.get()) : BaseAssetPtr();
    }
    std::vector<std::unique_ptr<Level>> levels;
};

void renderLevel(const AssetPtr<TileStack>& stack)
{
    const QSize size = stack->size();
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(0, 0, size.width(), size.height()));
    for (const AssetPtr<StackTile>& tile : tiles)
        tile->waitRedispatch()->unlock();
    for (const AssetPtr<StackTile>& tile : tiles) {
        AutoUser user;
        tile->waitBlock(user);
    }
}

// Levels 1 and 2 finished. Rendered again at every call: benchmarks that
// ran since the last one may have purged tiles of them from the cache (a
// whole run of the program did), and a frame would then come from another
// level; tiles still there cost only a look.
LevelsVersion& finishedVersion()
{
    static LevelsVersion version;
    if (version.levels.empty()) {
        for (int mip = 0; mip < 4; ++mip)
            version.levels.push_back(std::make_unique<Level>(mip));
    }
    renderLevel(version.levels[1]->stack);
    renderLevel(version.levels[2]->stack);
    return version;
}

// The level-1 stack tiles under the frame.
QList<AssetPtr<StackTile>> tilesUnderFrame(ViewImage& view)
{
    const int recent = (view.nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames;
    ViewTileList* list = view.frame(recent)->tileList();
    const QRectF area = list->association().mapRect(QRectF(kRoi));
    return list->tileStack()->tilesIn(area.toAlignedRect());
}

void BM_ViewFrameFromFinishedLevel1(benchmark::State& state)
{
    benchWorkers();
    LevelsVersion& version = finishedVersion();
    ViewImage view;
    view.setVersion(&version);
    for (auto _ : state) {
        view.settingsUpdated();
        const AssetPtr<ViewFrame>& frame = view.blockOnFrame(kRoi, kZoom, false);
        if (frame->tileList()->spec().mip != 1 || frame->failed())
            state.SkipWithError("not served from level 1");
    }
    state.counters["viewTiles"] = double(view.frame((view.nextSlot() + 11) % 12)->coreTiles().size());
}
BENCHMARK(BM_ViewFrameFromFinishedLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLevel1TilesOnWorkers(benchmark::State& state)
{
    const int threads = benchWorkers();
    LevelsVersion& version = finishedVersion();
    ViewImage view;
    view.setVersion(&version);
    // A frame served from another level would time the wrong tiles.
    if (view.blockOnFrame(kRoi, kZoom, false)->tileList()->spec().mip != 1) {
        state.SkipWithError("level 1 is not under the frame");
        return;
    }
    const QList<AssetPtr<StackTile>> tiles = tilesUnderFrame(view);
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<quint64> total{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                quint64 sum = 0;
                for (int i = next++; i < tiles.size(); i = next++) {
                    BImage* image = tiles[i]->image();
                    for (int k = 0; k < 3; ++k)
                        for (int y = 0; y < image->height; ++y) {
                            const auto* row = reinterpret_cast<const quint16*>(
                                image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes);
                            for (int x = 0; x < image->width; ++x)
                                sum += row[x];
                        }
                }
                total += sum;
            });
        for (std::thread& thread : pool)
            thread.join();
        benchmark::DoNotOptimize(total.load());
    }
    state.counters["stackTiles"] = double(tiles.size());
}
BENCHMARK(BM_ReadLevel1TilesOnWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Level 1 not rendered yet (a fresh stack each time), level 2 finished: the
// first frame comes from level 2, the refined one from level 1.
void BM_FirstAndRefinedFrame(benchmark::State& state)
{
    benchWorkers();
    double first = 0.0, refined = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        LevelsVersion version;
        for (int mip = 0; mip < 4; ++mip)
            version.levels.push_back(std::make_unique<Level>(mip));
        renderLevel(version.levels[2]->stack);
        ViewImage view;
        view.setVersion(&version);
        QElapsedTimer clock;
        double firstMs = -1.0, refinedMs = -1.0;
        QObject::connect(&view, &ViewImage::betterFrameAvailable, [&] {
            const int recent = (view.nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames;
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (firstMs < 0.0)
                firstMs = ms;
            if (view.frame(recent)->tileList()->spec().mip == 1)
                refinedMs = ms;
        });
        state.ResumeTiming();
        clock.start();
        view.prepareFrame(kRoi, kZoom, false);
        while (refinedMs < 0.0 && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        first += firstMs;
        refined += refinedMs;
    }
    state.counters["firstMs"] = first / double(state.iterations());
    state.counters["refinedMs"] = refined / double(state.iterations());
}
BENCHMARK(BM_FirstAndRefinedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
