#include "TileStackSupport.h"

#include "TaskTestSupport.h"

#include "pipe/engine/Renderer.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

// Delivers every queued tile filled with 500, once its gate is open, at the
// revision it saw when the run began.
class FakeRenderer : public Renderer
{
public:
    FakeRenderer(AssetPtr<TileStack> const& stack, int step) : Renderer(stack, step, tasktest::plainAllocator()) {}
    bool valid() override { return false; }
    TMReturnStatus run() override
    {
        runs.fetch_add(1);
        started.open();
        gate.wait();
        AssetPtr<TileStack> owner = stack();
        const int revision = owner->revision() - (deliverStale ? 1 : 0);
        for (auto it : queuedTiles().toStdMap()) {
            AssetPtr<StackTile> tile = it.second;
            tile->waitList()->lock();
            removeTile(it.first.first, it.first.second);
            tile->setImage(FakeFilter::filled(owner->pipeSettings(), 500), true);
            tile->setRenderedRevision(revision, 0);
        }
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
    tasktest::Gate started, gate;
    std::atomic<int> runs{0};
    bool deliverStale = false;
};

} // namespace

TEST(Renderer, RequestsDeliveryAndStaleDelivery)
{
    for (bool stale : {false, true}) {
        FakePipe pipe(0);
        MemoryManager::instance();
        AssetPtr<TileStack> stack(new TileStack(pipe.pipeline, nullptr, nullptr, 0, false));
        auto* renderer = new FakeRenderer(stack, 0);
        renderer->deliverStale = stale;
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(renderer));

        renderer->queueTile(1, 0);
        ASSERT_TRUE(renderer->started.wait());
        renderer->queueTile(1, 0); // the same position: one entry
        renderer->queueTile(2, 1); // while queued: not queued again
        renderer->removeTile(3, 3); // not queued: nothing
        EXPECT_EQ(renderer->queuedTiles().size(), 2);
        EXPECT_TRUE(renderer->dependents().contains(stack->tileAt(1, 0).get()));
        EXPECT_EQ(renderer->dependents().value(stack->tileAt(1, 0).get()), Renderer::kDependentOffset);
        renderer->gate.open();
        ASSERT_TRUE(tasktest::waitUntil([&] { return !renderer->isQueued(); }));
        EXPECT_EQ(renderer->runs.load(), 1);
        EXPECT_TRUE(renderer->queuedTiles().isEmpty());
        EXPECT_TRUE(renderer->dependents().isEmpty());
        for (AssetPtr<StackTile> tile : {stack->tileAt(1, 0), stack->tileAt(2, 1)}) {
            tile->waitList()->lock();
            EXPECT_EQ(tile->waitList()->wakeError(), stale ? int(StackTile::eStale) : 0);
            tile->waitList()->unlock();
            EXPECT_EQ(tile->valid(), !stale);
            EXPECT_TRUE(allSamples(tile->image(), 500));
        }

    }
    // Giving a request up moves it aside and drops the dependency.
    FakePipe pipe(0);
    AssetPtr<TileStack> stack(new TileStack(pipe.pipeline, nullptr, nullptr, 0, false));
    auto* renderer = new FakeRenderer(stack, 0);
    BaseAssetPtr held(renderer);
    renderer->queueTile(0, 0);
    ASSERT_TRUE(renderer->started.wait());
    renderer->waitList()->lock();
    renderer->abortTile(0, 0);
    renderer->abortTile(5, 5);
    renderer->waitList()->unlock();
    EXPECT_TRUE(renderer->queuedTiles().isEmpty());
    EXPECT_EQ(renderer->abortedTiles().size(), 1);
    EXPECT_TRUE(renderer->dependents().isEmpty());
    renderer->gate.open();
    ASSERT_TRUE(tasktest::waitUntil([&] { return !renderer->isQueued(); }));
}
