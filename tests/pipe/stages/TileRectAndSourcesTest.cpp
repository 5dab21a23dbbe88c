#include "TileStackSupport.h"

#include "pipe/engine/PipeSourceFilters.h"
#include "pipe/stages/TileProcessingRect.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

AssetPtr<TileStack> stackOn(ImagePipeline& pipeline, PipeVersion* version = nullptr)
{
    MemoryManager::instance();
    return AssetPtr<TileStack>(new TileStack(pipeline, nullptr, version, 0, false));
}

// A version whose main-pipe stack is given.
class StackVersion : public FakeVersion
{
public:
    StackVersion() : FakeVersion(false) {}
    BaseAssetPtr tileStack(int, bool) override { return main; }
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    BaseAssetPtr main;
};

} // namespace

TEST(TileProcessingRect, LookupsAndTilesKeptInUse)
{
    FakePipe pipe(1);
    AssetPtr<TileStack> stack = stackOn(pipe.pipeline);
    QList<AssetPtr<StackTile>> tiles{stack->tileAt(0, 0, 0), stack->tileAt(1, 0, 0), stack->tileAt(0, 1, 0),
                                     AssetPtr<StackTile>()};
    for (const auto& tile : tiles) {
        if (tile) {
            ASSERT_EQ(waitTile(tile), 0);
        }
    }
    TileProcessingRect rect(tiles, QSize(256, 256), 4);
    EXPECT_EQ(rect.count(), 3);

    struct Case
    {
        int x, y;
        int column, row; // -1: no tile
    };
    for (const Case& c : {Case{10, 10, 0, 0}, Case{300, 5, 1, 0}, Case{300, 300, -1, -1}, Case{-1000, 5, 0, 0},
                          Case{5, -255, 0, 0}, Case{5, -256, -1, -1}, Case{-3, 511, 0, 1}}) {
        AssetPtr<StackTile> found = rect.tileAtXY(c.x, c.y);
        if (c.column < 0) {
            EXPECT_FALSE(found) << c.x << "," << c.y;
        } else {
            ASSERT_TRUE(found) << c.x << "," << c.y;
            EXPECT_EQ(found.get(), tiles[c.row * 2 + c.column].get()) << c.x << "," << c.y;
        }
    }

    // In use: a purge request leaves the tiles' images alone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(tiles[i]->uses(), 0);
        tiles[i]->doPurge();
        EXPECT_TRUE(tiles[i]->valid());
    }
    QList<BaseAssetPtr> assets{BaseAssetPtr(tiles[0].get()), BaseAssetPtr()};
    {
        TileProcessingRect other(assets, QSize(256, 256), 4);
        EXPECT_EQ(other.count(), 1);
    }
}

TEST(SourceStages, OutputTileTakesTheMainTileBeforeWorkingToMonitor)
{
    for (bool pluginStage : {false, true}) {
        // The main pipe: source, one stage, WorkingToMonitor, one after it.
        std::vector<std::unique_ptr<FakeFilter>> mainFilters;
        mainFilters.push_back(std::make_unique<FakeFilter>(QStringLiteral("Source"), FakeFilter::eSource));
        mainFilters.push_back(std::make_unique<FakeFilter>(QStringLiteral("Exposure"), FakeFilter::eAddOne));
        mainFilters.push_back(std::make_unique<FakeFilter>(QStringLiteral("WorkingToMonitor"), FakeFilter::eAddOne));
        mainFilters.push_back(std::make_unique<FakeFilter>(QStringLiteral("Last"), FakeFilter::eAddOne));
        ImagePipeline mainPipe;
        for (auto& f : mainFilters)
            mainPipe.addFilter(f.get(), ImagePipeline::eEnd, QString());
        FakeFilter plugin(QStringLiteral("Plugin"), FakeFilter::eAddOne);
        if (pluginStage) {
            ASSERT_TRUE(mainPipe.addFilter(&plugin, ImagePipeline::eBefore, QStringLiteral("WorkingToMonitor")));
        }
        mainPipe.numberSteps();

        static StackVersion version; // outlives the stacks the allocator keeps
        AssetPtr<TileStack> main = stackOn(mainPipe);
        version.main = main;

        VersionStackSrcFilter source;
        FakeFilter after(QStringLiteral("After"), FakeFilter::eAddOne);
        ImagePipeline outputPipe;
        outputPipe.addFilter(&source, ImagePipeline::eEnd, QString());
        outputPipe.addFilter(&after, ImagePipeline::eEnd, QString());
        outputPipe.numberSteps();
        AssetPtr<TileStack> output = stackOn(outputPipe, &version);
        EXPECT_EQ(output->steps().stepSizes[0], main->size());

        // The main tile is not computed yet: the output tile waits for it.
        AssetPtr<StackTile> tile = output->tileAt(1, 1);
        ASSERT_EQ(waitTile(tile), 0) << pluginStage;
        const quint16 developed = quint16(1001 + (pluginStage ? 1 : 0));
        EXPECT_TRUE(allSamples(tile->image(), quint16(developed + 1))) << pluginStage;
        AssetPtr<StackTile> mainTile = main->tileAt(1, 1, mainPipe.step(QStringLiteral("WorkingToMonitor")) - 1);
        ASSERT_EQ(waitTile(mainTile), 0);
        EXPECT_TRUE(allSamples(mainTile->image(), developed));
        EXPECT_EQ(mainFilters[2]->count.load(), 0); // WorkingToMonitor never ran
        version.main.reset();
    }
}

TEST(SourceStages, RedeyeBufferPassesThroughAndIsFilledOnlyByItsOwnTile)
{
    FakeFilter sourceStage(QStringLiteral("Source"), FakeFilter::eSource);
    RedeyeBufFilter buffer;
    FakeFilter redeye(QStringLiteral("Redeye"), FakeFilter::eAddOne);
    ImagePipeline pipeline;
    pipeline.addFilter(&sourceStage, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&buffer, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&redeye, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    AssetPtr<TileStack> stack = stackOn(pipeline);
    EXPECT_TRUE(stack->steps().stepCached[1]);

    AssetPtr<StackTile> last = stack->tileAt(0, 0);
    ASSERT_EQ(waitTile(last), 0);
    EXPECT_TRUE(allSamples(last->image(), 1001));
    AssetPtr<StackTile> buffered = stack->getCachedBuffer(1, 0, 0);
    EXPECT_FALSE(buffered->valid()); // not a by-product of the last step's run
    ASSERT_EQ(waitTile(buffered), 0);
    EXPECT_TRUE(allSamples(buffered->image(), 1000));
}
