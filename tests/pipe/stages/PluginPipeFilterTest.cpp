#include "TileStackSupport.h"

#include "PipeTestSupport.h"

#include "common/PlainPluginFilter.h"
#include "core/base/BError.h"
#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/stages/PluginPipeFilter.h"
#include "pipe/engine/PluginTileImpl.h"
#include "plugins/api/PluginFilter_0.h"
#include "plugins/api/PluginImage_0.h"
#include "plugins/api/PluginPipeSettings_0.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <cstdio>
#include <random>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace pipetest;

namespace {

// A plug-in stage: optionally declares the previous step's tile to its left
// (twice), optionally asks for an undeclared tile while running, and adds
// `add` to every visible sample of its tile.
class StagePlugin : public PlainPluginFilter
{
public:
    QString name() override { return QStringLiteral("PluginStage"); }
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

namespace {

// A value of every pixel's place in the whole image, so that a tile that
// read the wrong neighbour, or none, shows.
quint16 patternSample(int x, int y, int k)
{
    return quint16((x * 31 + y * 17 + k * 5003) & 0x7FFF);
}

class PatternSource : public FakeFilter
{
public:
    PatternSource() : FakeFilter(QStringLiteral("Source"), eSource) { sourceSize = QSize(1500, 1100); }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        auto* image = filled(pipe, 0);
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                    *reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                + qint64(k) * image->planeBytes + qint64(x) * 2) =
                        patternSample(tile.x() + x, tile.y() + y, k);
        tile.setImage(image, true);
    }
};

// Adds, to every sample, the sample of the same row at the right edge of
// the left neighbour's tile (read through the run-phase view).
class LeftEdgePlugin : public StagePlugin
{
public:
    LeftEdgePlugin() { declareLeft = true; }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe, PluginTile_0& tile) override
    {
        PluginTile_0* left = tile.col() > 0 ? pipe.tileAt(tile.col() - 1, tile.row(), tile.step() - 1) : nullptr;
        if (tile.col() > 0 && !left)
            return false;
        PluginImage_0* own = tile.image();
        PluginImage_0* from = left ? left->image() : nullptr;
        const QSize active = tile.activeSize();
        for (int y = 0; y < active.height(); ++y)
            for (int k = 0; k < 3; ++k) {
                unsigned short* row = own->scanLine16(y) + k * own->planeWords();
                const unsigned short edge =
                    from ? from->scanLine16(y)[k * from->planeWords() + pipe.tileSize().width() - 1] : 0;
                for (int x = 0; x < active.width(); ++x)
                    row[x] = quint16(row[x] + edge);
            }
        return true;
    }
};

} // namespace

// Eight threads ask for random tiles of a stack in random order while the
// plug-in's step is rendered again now and then: every tile that completes
// equals the direct computation, and every request ends (no deadlock).
TEST(PluginPipeFilter, RandomConcurrentRequestsRenderWhatTheDirectComputationGives)
{
    LeftEdgePlugin plugin;
    PatternSource source;
    PluginPipeFilter stage(plugin);
    ImagePipeline pipeline;
    MemoryManager::instance();
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    auto* version = new PluginStageVersion; // outlives the stacks the allocator keeps
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, version, 0, false));
    version->stack = stack.get();
    const int tileW = stack->pipeSettings().tileSize.width(), tileH = stack->pipeSettings().tileSize.height();
    const int cols = (1500 + tileW - 1) / tileW, rows = (1100 + tileH - 1) / tileH;

    auto matches = [&](const AssetPtr<StackTile>& tile) {
        BImage* image = tile->image();
        const QSize active = stack->activeSize(tile->column(), tile->row(), 1);
        const int x0 = tile->column() * tileW, y0 = tile->row() * tileH;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < active.height(); y += 7)
                for (int x = 0; x < active.width(); x += 5) {
                    const quint16 edge = tile->column() > 0 ? patternSample(x0 - 1, y0 + y, k) : 0;
                    if (sampleAt(image, k, x, y) != quint16(patternSample(x0 + x, y0 + y, k) + edge))
                        return false;
                }
        return true;
    };
    std::atomic<int> completed{0}, wrong{0}, unfinished{0};
    // Settings changes come from one thread at a time, as the program
    // applies them on its GUI thread; the renders run on all eight. A use
    // keeps a tile from being purged, not from being rendered again after a
    // change, which writes its image anew: a tile is read here only while no
    // change can come.
    std::shared_mutex changing;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(0xC0FFEE + t);
            for (int i = 0; i < 40; ++i) {
                if (random() % 16 == 0) {
                    std::unique_lock<std::shared_mutex> locker(changing);
                    stack->versionSettingsChanged(1);
                }
                const AssetPtr<StackTile> tile = stack->tileAt(int(random() % cols), int(random() % rows), 1);
                const int error = waitTile(tile);
                if (error == 0) {
                    completed.fetch_add(1);
                    std::shared_lock<std::shared_mutex> reading(changing);
                    AutoUser user;
                    if (tile->waitBlock(user) == 0 && !matches(tile))
                        wrong.fetch_add(1);
                } else if (error != StackTile::eStale) {
                    unfinished.fetch_add(1);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(unfinished.load(), 0);
    EXPECT_GT(completed.load(), 200);
}

namespace {

// Renders the pattern source, alone or followed by a plug-in stage that
// leaves every sample as it is, at the tile edge given, with eight threads
// asking for the tiles at once; the whole image in raster order.
std::vector<quint16> renderPattern(int edge, bool withStage)
{
    TileSize::s_width = TileSize::s_height = edge;
    StagePlugin plugin;
    PatternSource source;
    PluginPipeFilter stage(plugin);
    ImagePipeline pipeline;
    MemoryManager::instance();
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    if (withStage)
        pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    auto* version = new PluginStageVersion; // outlives the stacks the allocator keeps
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, version, 0, false));
    version->stack = stack.get();
    if (stack->pipeSettings().tileSize != QSize(edge, edge))
        return {};
    const int step = withStage ? 1 : 0;
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(0, 0, 1500, 1100), step);
    std::vector<quint16> whole(size_t(1500) * 1100 * 3, 0);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < tiles.size(); i += 8) {
                const AssetPtr<StackTile>& tile = tiles.at(i);
                AutoUser user;
                if (waitTile(tile) != 0 || tile->waitBlock(user) != 0 || !tile->image()) {
                    failed.fetch_add(1);
                    continue;
                }
                const QSize active = stack->activeSize(tile->column(), tile->row(), step);
                for (int k = 0; k < 3; ++k)
                    for (int y = 0; y < active.height(); ++y)
                        for (int x = 0; x < active.width(); ++x)
                            whole[(size_t(tile->y() + y) * 1500 + size_t(tile->x() + x)) * 3 + size_t(k)] =
                                sampleAt(tile->image(), k, x, y);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return failed.load() ? std::vector<quint16>() : whole;
}

} // namespace

// Run as a child by the test below, with the worker count (CORES) and the
// tile edge of its environment.
TEST(DISABLED_PassThroughChild, PrintsWhetherTheImageIsThePattern)
{
    const int edge = qEnvironmentVariableIntValue("ZANDREL_TEST_TILE");
    ASSERT_GT(edge, 0);
    for (bool withStage : {false, true}) {
        const std::vector<quint16> whole = renderPattern(edge, withStage);
        ASSERT_FALSE(whole.empty()) << "a tile failed or the tile edge did not take";
        size_t wrong = 0;
        for (int y = 0; y < 1100; ++y)
            for (int x = 0; x < 1500; ++x)
                for (int k = 0; k < 3; ++k)
                    wrong += whole[(size_t(y) * 1500 + size_t(x)) * 3 + size_t(k)] != patternSample(x, y, k);
        std::printf("%s wrong %zu\n", withStage ? "stage" : "plain", wrong);
    }
    std::fflush(stdout);
}

// A stage that passes its tiles through changes nothing, whatever the tile
// edge and however many workers render: the whole image, with the stage and
// without, equals the pattern computed directly.
TEST(PluginPipeFilter, APassThroughStageIsBitIdenticalAtEveryTileSizeAndWorkerCount)
{
    for (int edge : {256, 512})
        for (int cores : {1, 8}) {
            SCOPED_TRACE(QStringLiteral("tile %1, %2 workers").arg(edge).arg(cores).toStdString());
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ZANDREL_TEST_TILE"), QString::number(edge));
            environment.insert(QStringLiteral("CORES"), QString::number(cores));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_also_run_disabled_tests",
                         "--gtest_filter=DISABLED_PassThroughChild.PrintsWhetherTheImageIsThePattern"});
            ASSERT_TRUE(child.waitForFinished(120000));
            const QByteArray output = child.readAllStandardOutput();
            EXPECT_EQ(child.exitCode(), 0) << output.constData();
            EXPECT_TRUE(output.contains("plain wrong 0\n")) << output.constData();
            EXPECT_TRUE(output.contains("stage wrong 0\n")) << output.constData();
        }
}
