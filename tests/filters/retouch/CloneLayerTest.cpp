// Clone spots: pixels copied from an offset through the spot's mask, over a
// real tile stack.
#include "RawPipeSupport.h"
#include "RegionTestSupport.h"

#include "filters/retouch/CloneLayerFilter.h"
#include "image/TileSize.h"
#include "pipe/engine/TileStack.h"
#include "options/OptionList.h"
#include "settings/ICloneRegion.h"
#include "settings/SettingsRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>

using filtertest::FakeSpot;

namespace {

// The stage's input: a value for every position, pad positions included.
quint16 pattern(int k, int x, int y)
{
    return quint16((x * 37 + y * 101 + k * 7919 + 40000) & 0xFFFF);
}

using Spots = QList<FakeSpot*>;

struct Render
{
    int mip = 0;
    int tile = 256;
    bool flatInput = false;
    bool layerEnabled = true;
};

// What the stage should give at (x, y) of the level, from the definition.
quint16 expected(const Spots& spots, const Render& r, QSize size, int k, int x, int y)
{
    auto input = [&](int sx, int sy) { return r.flatInput ? 65535u : quint32(pattern(k, sx, sy)); };
    quint32 d = input(x, y);
    for (FakeSpot* spot : spots) {
        if (!spot->enabled() || spot->mode != ICloneRegion::kClone || !spot->inside(x, y, r.mip))
            continue;
        const double scale = 1 << r.mip;
        const int sx = std::clamp(x + int(std::floor(spot->offset().x() / scale + 0.5)), 0, size.width() - 1);
        const int sy = std::clamp(y + int(std::floor(spot->offset().y() / scale + 0.5)), 0, size.height() - 1);
        const quint32 a = spot->weight;
        d = (d * (65535 - a) + input(sx, sy) * a) >> 16;
    }
    return quint16(d);
}

struct ClonePipe
{
    explicit ClonePipe(QSize full)
    {
        MemoryManager::instance();
        source.full = full;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&clone, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }

    // Renders every tile; returns the first sample that differs from the
    // definition, empty when none.
    QString check(const Spots& spots, const Render& r)
    {
        source.value = [&r](int k, int x, int y) { return r.flatInput ? quint16(65535) : pattern(k, x, y); };
        version.configure = [&](Settings& s) { filtertest::addSpotLayer(s, spots, r.layerEnabled); };
        const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
        TileSize::s_width = TileSize::s_height = r.tile;
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, r.mip, true));
        TileSize::s_width = oldWidth;
        TileSize::s_height = oldHeight;
        const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
        filtertest::renderTiles(tiles);
        const QSize size = stack->size();
        return filtertest::firstTileDifference(tiles, stack->pipeSettings().pad, [&](int k, int x, int y) {
            return expected(spots, r, size, k, x, y);
        });
    }

    filtertest::FunctionSource source;
    CloneLayerFilter clone;
    ImagePipeline pipeline;
    // Stacks released to their allocator may outlive the test.
    filtertest::RawVersion& version = *new filtertest::RawVersion;
};

std::unique_ptr<ProcessingSettings> cloneLayerSettingsWith(const Spots& spots, bool enabled = true)
{
    filtertest::RawVersion version;
    version.configure = [&](Settings& s) { filtertest::addSpotLayer(s, spots, enabled); };
    return std::unique_ptr<ProcessingSettings>(version.processingSettingsAcquire());
}

} // namespace

TEST(CloneLayer, SourceRectangleAtReducedLevels)
{
    const struct
    {
        QPoint offset;
        int mip;
        QPoint moved;
    } cases[] = {
        {{10, -7}, 2, {3, -2}}, // 2.5 up to 3, -1.75 to -2
        {{-6, 0}, 2, {-1, 0}},  // -1.5 up to -1
        {{-6, 5}, 0, {-6, 5}},
        {{-3, 3}, 1, {-1, 2}},
    };
    ClonePipe pipe(QSize(600, 300));
    AssetPtr<TileStack> stack(new TileStack(pipe.pipeline, nullptr, &pipe.version, 0, true));
    const AssetPtr<StackTile> tile = stack->tileAt(1, 1, 1);
    PipeSettings& settings = stack->pipeSettings();
    const QRect destination = pipe.clone.calculateROI(settings, *tile, nullptr);
    EXPECT_EQ(destination, QRect(256 - settings.pad, 256 - settings.pad, 256 + 2 * settings.pad, 44 + 2 * settings.pad));
    for (const auto& c : cases) {
        FakeSpot spot(1, QPointF(), 1, c.offset);
        settings.mip = c.mip;
        EXPECT_EQ(pipe.clone.calculateROI(settings, *tile, &spot), destination.translated(c.moved)) << c.offset.x();
    }
    settings.mip = 0;
}

TEST(CloneLayer, WhenTheStageRuns)
{
    FakeSpot clone(1, QPointF(50, 50), 10, QPoint(30, 0));
    FakeSpot heal(2, QPointF(50, 50), 10, QPoint(30, 0));
    heal.mode = ICloneRegion::kHeal;
    FakeSpot disabledClone(3, QPointF(50, 50), 10, QPoint(30, 0));
    disabledClone.setEnabled(false);
    const struct
    {
        Spots spots;
        bool layerEnabled;
        bool runs;
    } cases[] = {
        {{&clone}, true, true},
        {{&heal}, true, false},
        {{&heal, &disabledClone}, true, true}, // a disabled clone spot counts
        {{&clone}, false, false},
        {{}, true, false},
    };
    ClonePipe pipe(QSize(100, 100));
    PipeSettings pipeSettings(0, true, nullptr, nullptr);
    for (const auto& c : cases) {
        const auto settings = cloneLayerSettingsWith(c.spots, c.layerEnabled);
        EXPECT_EQ(pipe.clone.needsToRun(*settings, pipeSettings), c.runs);
        EXPECT_EQ(pipe.clone.isLargeRadius(*settings, pipeSettings), c.runs);
    }
    filtertest::RawVersion plain;
    std::unique_ptr<ProcessingSettings> none(plain.processingSettingsAcquire());
    EXPECT_FALSE(pipe.clone.needsToRun(*none, pipeSettings));
}

TEST(CloneLayer, PrerequisitesCoverTheSourcesOfSpotsInTheTile)
{
    ClonePipe pipe(QSize(600, 600));
    FakeSpot near(1, QPointF(100, 100), 20, QPoint(300, 0)); // copies from the next-but-one column
    FakeSpot disabled(2, QPointF(120, 120), 10, QPoint(0, 300));
    disabled.setEnabled(false);
    FakeSpot far(3, QPointF(500, 500), 10, QPoint(-400, 0)); // not in tile (0, 0)
    const auto settings = cloneLayerSettingsWith({&near, &disabled, &far});
    AssetPtr<TileStack> stack(new TileStack(pipe.pipeline, nullptr, &pipe.version, 0, true));
    QList<BaseAssetPtr> assets = pipe.clone.prerequisites(*settings, stack->pipeSettings(), *stack->tileAt(0, 0, 1));
    QSet<QPair<int, int>> cells;
    int own = 0;
    for (const BaseAssetPtr& asset : assets) {
        auto* tile = dynamic_cast<StackTile*>(asset.get());
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->step(), 0);
        cells.insert({tile->column(), tile->row()});
        own += tile->column() == 0 && tile->row() == 0;
    }
    // Own cell; near's source (columns 1 and 2, rows 0 and 1: the pad reaches
    // row 1); disabled's source (columns 0 and 1, rows 1 and 2).
    const QSet<QPair<int, int>> want{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {0, 1}, {0, 2}, {1, 2}};
    EXPECT_EQ(cells, want);
    EXPECT_EQ(own, 1);
}

TEST(CloneLayer, SpotsCopyThroughTheirMasks)
{
    FakeSpot cornerStraddle(1, QPointF(256, 256), 30, QPoint(-40, 70));
    FakeSpot offImage(2, QPointF(20, 280), 18, QPoint(-50, 30)); // source partly left of the image
    FakeSpot sameTile(3, QPointF(400, 100), 12, QPoint(15, -9), 30000);
    FakeSpot overlapLow(4, QPointF(420, 200), 25, QPoint(60, 0));
    FakeSpot overlapHigh(5, QPointF(440, 200), 25, QPoint(-60, 40));
    FakeSpot disabled(6, QPointF(100, 100), 20, QPoint(10, 10));
    disabled.setEnabled(false);
    FakeSpot heal(7, QPointF(300, 60), 20, QPoint(10, 10));
    heal.mode = ICloneRegion::kHeal;
    const Spots spots{&cornerStraddle, &offImage, &sameTile, &overlapLow, &overlapHigh, &disabled, &heal};
    ClonePipe pipe(QSize(600, 330));
    for (int tile : {256, 512, 1024})
        for (int mip : {0, 1})
            EXPECT_EQ(pipe.check(spots, Render{mip, tile}), QString()) << tile << " " << mip;

    // The higher id wins where both masks are full.
    const QSize size(600, 330);
    const int x = 430, y = 200;
    EXPECT_EQ(expected(spots, Render{}, size, 0, x, y), quint16((quint32(pattern(0, x - 60, y + 40)) * 65535) >> 16));
}

TEST(CloneLayer, FullMaskOverFullScaleGivesOneBelow)
{
    FakeSpot spot(1, QPointF(60, 60), 10, QPoint(20, 0));
    ClonePipe pipe(QSize(128, 128));
    Render render;
    render.flatInput = true;
    ASSERT_EQ(pipe.check({&spot}, render), QString());
    EXPECT_EQ(expected({&spot}, render, QSize(128, 128), 1, 60, 60), 65534);
    EXPECT_EQ(expected({&spot}, render, QSize(128, 128), 1, 5, 5), 65535);
}

TEST(CloneLayer, MaskNotReadyRunsTheTileAgain)
{
    FakeSpot spot(1, QPointF(60, 60), 10, QPoint(20, 5));
    spot.notReady = std::make_shared<std::atomic<int>>(2);
    ClonePipe pipe(QSize(128, 128));
    EXPECT_EQ(pipe.check({&spot}, Render{}), QString());
    EXPECT_LT(spot.notReady->load(), 0);
}

TEST(CloneLayer, RandomSpotsMatchTheDefinition)
{
    std::mt19937 random(20261217);
    ClonePipe pipe(QSize(700, 520));
    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<FakeSpot>> owned;
        Spots spots;
        const int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            auto spot = std::make_unique<FakeSpot>(
                int(random() % 50), QPointF(random() % 700, random() % 520), 4 + random() % 60,
                QPoint(int(random() % 400) - 200, int(random() % 400) - 200), quint16(random() % 65536));
            if (random() % 5 == 0)
                spot->setEnabled(false);
            if (random() % 5 == 0)
                spot->mode = ICloneRegion::kHeal;
            bool taken = false;
            for (FakeSpot* other : spots)
                taken = taken || other->regionid == spot->regionid;
            if (taken)
                continue;
            spots.append(spot.get());
            owned.push_back(std::move(spot));
        }
        std::sort(spots.begin(), spots.end(), [](FakeSpot* a, FakeSpot* b) { return a->regionid < b->regionid; });
        const Render render{int(random() % 2), random() % 2 ? 256 : 512};
        EXPECT_EQ(pipe.check(spots, render), QString()) << "round " << round;
    }
}
