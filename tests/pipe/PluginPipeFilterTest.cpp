#include "TileStackSupport.h"

#include "PipeTestSupport.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/PluginPipeFilter.h"
#include "pipe/PluginTileImpl.h"
#include "plugins/api/PluginFilter_0.h"
#include "plugins/api/PluginPipeSettings_0.h"
#include "tasks/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace pipetest;

namespace {

// A plug-in stage: optionally declares the previous step's tile to its left
// (twice), optionally asks for an undeclared tile while running, and adds
// `add` to every visible sample of its tile.
class StagePlugin : public PluginFilter_0
{
public:
    QString name() override { return QStringLiteral("PluginStage"); }
    bool needsToRun(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return true; }
    bool isSlow(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    bool isLargeRadius(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    bool isPixelSource(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    QTransform transform(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, QSize const&) override
    {
        return QTransform();
    }
    QSize size(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, QSize const& in) override { return in; }
    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe,
                                           PluginTile_0 const& tile) override
    {
        QList<PluginDependency*> wanted{nullptr};
        if (declareLeft && tile.col() > 0)
            for (int twice = 0; twice < 2; ++twice)
                wanted.append(pipe.tileAt(tile.col() - 1, tile.row(), tile.step() - 1));
        return wanted;
    }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe, PluginTile_0& tile) override
    {
        if (declareLeft && tile.col() > 0) {
            PluginTile_0* left = pipe.tileAt(tile.col() - 1, tile.row(), tile.step() - 1);
            if (left && static_cast<PluginTileImpl*>(left)->tile()->image())
                ++leftSeen;
        }
        if (askUndeclared && !pipe.tileAt(tile.col() + 1, tile.row(), tile.step() - 1))
            ++nullSeen;
        BImage* image = static_cast<PluginTileImpl&>(tile).tile()->image();
        const QSize active = tile.activeSize();
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < active.height(); ++y)
                for (int x = 0; x < active.width(); ++x) {
                    auto* sample = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                              + qint64(k) * image->planeBytes + qint64(x) * 2);
                    *sample = quint16(*sample + add);
                }
        return true;
    }

    bool declareLeft = false;
    bool askUndeclared = false;
    quint16 add = 0;
    std::atomic<int> leftSeen{0};
    std::atomic<int> nullSeen{0};
};

// The plug-in's pipe view finds tiles through the version's stack. Left
// alive on purpose: the stack's tiles may be freed after the test ends.
class PluginStageVersion : public FakeVersion
{
public:
    PluginStageVersion() : FakeVersion(true) {}
    BaseAssetPtr tileStack(int mip, bool) override { return mip == 0 ? BaseAssetPtr(stack) : BaseAssetPtr(); }
    TileStack* stack = nullptr;
};

// A source whose tile images have another layout than the stage's: a
// wider pad (copied into the stage's image) or a narrower one (cannot be).
class OtherLayoutSource : public FakeFilter
{
public:
    OtherLayoutSource() : FakeFilter(QStringLiteral("Source"), eSource) {}
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        if (extraPad == 0)
            return tile.setImage(filled(pipe, sourceValue), true);
        const int pad = std::max(0, pipe.pad + extraPad);
        auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pad);
        image->clear(sourceValue, sourceValue, sourceValue);
        tile.setImage(image, true);
    }
    int extraPad = 0;
};

// Source, then the plug-in stage.
struct PluginStagePipe
{
    explicit PluginStagePipe(StagePlugin& plugin) : stage(plugin)
    {
        MemoryManager::instance();
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    AssetPtr<TileStack> stack()
    {
        auto* version = new PluginStageVersion;
        AssetPtr<TileStack> made(new TileStack(pipeline, nullptr, version, 0, false));
        version->stack = made.get();
        return made;
    }

    OtherLayoutSource source;
    PluginPipeFilter stage;
    ImagePipeline pipeline;
};

} // namespace

TEST(PluginPipeFilter, PassesThroughAddsAndAsksThePlugin)
{
    for (quint16 add : {quint16(0), quint16(7)}) {
        StagePlugin plugin;
        plugin.add = add;
        PluginStagePipe pipe(plugin);
        EXPECT_EQ(pipe.stage.name(), QStringLiteral("PluginStage"));
        AssetPtr<TileStack> stack = pipe.stack();
        for (int col = 0; col < 4; ++col) {
            AssetPtr<StackTile> tile = stack->tileAt(col, 1, 1);
            ASSERT_EQ(waitTile(tile), 0) << col;
            // The source's value everywhere the plug-in wrote, plus its add.
            const QSize active = stack->activeSize(col, 1, 1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(sampleAt(tile->image(), k, 0, 0), 1000 + add);
                EXPECT_EQ(sampleAt(tile->image(), k, active.width() - 1, active.height() - 1), 1000 + add);
            }
        }
    }
}

TEST(PluginPipeFilter, ADeclaredNeighbourIsListedWithItsStackOnceAndReachedWhileRunning)
{
    StagePlugin plugin;
    plugin.declareLeft = true;
    PluginStagePipe pipe(plugin);
    AssetPtr<TileStack> stack = pipe.stack();
    AssetPtr<StackTile> tile = stack->tileAt(2, 0, 1);
    ASSERT_EQ(waitTile(tile), 0);
    EXPECT_EQ(plugin.leftSeen.load(), 1);
    // The neighbour twice (as declared), the null skipped, the stack once.
    ProcessingSettings settings;
    const QList<BaseAssetPtr> list = pipe.stage.prerequisites(settings, stack->pipeSettings(), *tile);
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < 2; ++i) {
        auto* neighbour = dynamic_cast<StackTile*>(list[i].get());
        ASSERT_TRUE(neighbour) << i;
        EXPECT_EQ(QPoint(neighbour->column(), neighbour->row()), QPoint(1, 0));
        EXPECT_EQ(neighbour->step(), 0);
    }
    EXPECT_EQ(list[2].get(), static_cast<Asset*>(stack.get()));
    // The first column has no left neighbour: no prerequisites at all.
    EXPECT_TRUE(pipe.stage.prerequisites(settings, stack->pipeSettings(), *stack->tileAt(0, 0, 1)).isEmpty());
}

TEST(PluginPipeFilter, AnUndeclaredTileWhileRunningFailsTheTileWithOldTileList)
{
    StagePlugin plugin;
    plugin.askUndeclared = true;
    PluginStagePipe pipe(plugin);
    AssetPtr<TileStack> stack = pipe.stack();
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, 1);
    MessageCatcher catcher;
    // The stack tile takes "Old tile list" as stale and tries again, each
    // time with the same undeclared look-up.
    EXPECT_EQ(waitTile(tile), StackTile::eStale);
    EXPECT_GE(catcher.count(QStringLiteral("Old tile list")), 1);
    EXPECT_GE(plugin.nullSeen.load(), 1);
}

TEST(PluginPipeFilter, AnImageOfAnotherLayoutIsCopiedIntoTheStagesFormatOrFailsTheTile)
{
    StagePlugin plugin;
    plugin.add = 5;
    PluginStagePipe pipe(plugin);
    pipe.source.extraPad = 4;
    AssetPtr<TileStack> stack = pipe.stack();
    const PipeSettings& settings = stack->pipeSettings();
    AssetPtr<StackTile> tile = stack->tileAt(1, 1, 1);
    ASSERT_EQ(waitTile(tile), 0);
    EXPECT_TRUE(tile->image()->isFormat(1, settings.tileSize.width(), settings.tileSize.height(), 3, 2, true,
                                        settings.pad));
    EXPECT_TRUE(allSamples(tile->image(), 1005));

    // Without a pad the image is smaller than the stage's and cannot be
    // copied: the tile fails instead of running on undefined samples.
    ASSERT_GT(settings.pad, 0);
    pipe.source.extraPad = -settings.pad;
    AssetPtr<TileStack> narrow = pipe.stack();
    MessageCatcher catcher;
    EXPECT_EQ(waitTile(narrow->tileAt(0, 0, 1)), StackTile::eFailed);
    EXPECT_EQ(catcher.count(QStringLiteral("cannot be converted")), 1);
}
