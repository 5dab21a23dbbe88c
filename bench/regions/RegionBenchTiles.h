// What the region mask benchmarks share: every tile of a 6000 x 4000 layer
// at a level, straight or through a 3-degree turn of the source stage, the
// process CPU clock, and running a body over the tiles from a few threads.
#pragma once

#include "RawPipeSupport.h"
#include "RegionTestSupport.h"

#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QTransform>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace regionbench {

constexpr int kWidth = 6000, kHeight = 4000, kTile = 512;

// The source stage: its own transform is the step transform the tiles of
// step 0 give the regions.
class TurnedSource : public filtertest::FunctionSource
{
public:
    QTransform transform(ProcessingSettings const&, PipeSettings const& pipe, QSize) override
    {
        if (!turned)
            return QTransform();
        const double s = 1.0 / (1 << pipe.mip);
        const QTransform turn = QTransform().translate(3000, 2000).rotate(3).translate(-3000, -2000);
        return QTransform::fromScale(1 / s, 1 / s) * turn * QTransform::fromScale(s, s);
    }
    bool turned = false;
};

// Every tile of the level for a version.
struct TileGrid
{
    TileGrid(PipeVersion* version, int mip, bool turned)
    {
        source.full = QSize(kWidth, kHeight);
        source.turned = turned;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
        TileSize::s_width = TileSize::s_height = kTile;
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, version, mip, true));
        TileSize::s_width = oldWidth;
        TileSize::s_height = oldHeight;
        tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()), 0);
        step = stack->steps().stepTransforms.value(0);
    }
    TurnedSource source;
    ImagePipeline pipeline;
    AssetPtr<TileStack> stack;
    QList<AssetPtr<StackTile>> tiles;
    QTransform step;
};

inline double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Runs `perTile(index)` over all tiles from `threads` threads.
template <class Body>
void overTiles(int count, int threads, Body perTile)
{
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                perTile(i);
        });
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace regionbench
