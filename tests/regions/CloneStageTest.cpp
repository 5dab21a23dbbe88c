// Polygon and curve clones through the pipe's clone stage: each output
// pixel is its input blended with the pixel at the clone offset (scaled
// to the level) by the clone's feathered mask, clones applied in order.
// Circle spots in Heal mode go through the healing stage instead.
#include "MaskVersion.h"
#include "RandomOutlines.h"
#include "RawPipeSupport.h"
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"

#include "filters/retouch/CloneLayerFilter.h"
#include "filters/retouch/HealingRenderer.h"
#include "image/TileSize.h"
#include "options/OptionList.h"
#include "pipe/engine/TileStack.h"
#include "regions/CircularRegions.h"
#include "regions/CloneRegions.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using regionstest::MaskGrid;
using regionstest::MaskVersion;
using regionstest::maskOf;

namespace {

quint16 clonePattern(int k, int x, int y)
{
    return quint16((x * 53 + y * 97 + k * 7919 + 12345) & 0xFFFF);
}

struct CloneCase
{
    QList<SettingsRegion*> clones; // owned
    ~CloneCase() { qDeleteAll(clones); }
};

// A circle spot's cover at (x, y) of the level: full within the inner
// radius, falling linearly to none at the outer one.
quint32 circleCloneCover(const CircularSettingsRegion* spot, int mip, int x, int y)
{
    const int k = 1 << mip;
    const int R = spot->rad2() / k, r = spot->rad1() / k;
    const qint64 dx = x - spot->centre().x() / k, dy = y - spot->centre().y() / k;
    const int d = int(std::floor(std::sqrt(double(dx * dx + dy * dy))));
    if (d >= R)
        return 0;
    if (d <= r || R == r)
        return 65535;
    return quint32(std::min(65535.0f, float(R - d) / float(R - r) * 65535.0f));
}

// One clone's mask sample at (x, y) of the level, as the mask rule gives it
// for an untransformed step.
quint32 cloneMaskAt(CShapeRegion* clone, const MaskGrid& mask, int mip, int x, int y)
{
    CShapeRegion* m = clone->getMipShape(mip);
    m->buildShape();
    const int margin = int(1.5 * m->getFeatherRadius());
    const QRect outline = m->shapePath()->boundingRect().toRect();
    const QPoint left(outline.left() - margin + m->getPos().x(), outline.top() - margin + m->getPos().y());
    const int e = 1 << mip;
    const qint64 col = qint64(x - left.x()) * e, row = qint64(y - left.y()) * e;
    if (x < left.x() || y < left.y() || col >= mask.width || row >= mask.height)
        return 0;
    return mask.at(int(col), int(row));
}

class CloneStage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        regionstest::ensureRegionKinds();
        MemoryManager::instance();
        source.full = QSize(700, 500);
        source.value = clonePattern;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&clone, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }

    QString check(const CloneCase& c, int mip, int tileEdge)
    {
        version.configure = [&c](Settings& s) {
            QMap<int, SettingsRegion*> regions;
            for (SettingsRegion* clone : c.clones)
                regions.insert(clone->regionid, clone->duplicate());
            auto* layer = new SettingsLayer(new OptionList(true), regions);
            layer->layerId = Settings::kHealCloneLayerId;
            layer->layerPos = s.layers.size();
            s.addLayer(layer);
        };
        QList<MaskGrid> masks;
        for (SettingsRegion* clone : c.clones) {
            auto* shape = dynamic_cast<CShapeRegion*>(clone);
            masks.append(shape ? maskOf(version, shape) : MaskGrid());
            EXPECT_TRUE(!shape || masks.last().width > 0);
        }
        const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
        TileSize::s_width = TileSize::s_height = tileEdge;
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, mip, true));
        TileSize::s_width = oldWidth;
        TileSize::s_height = oldHeight;
        const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
        filtertest::renderTiles(tiles);
        const QSize size = stack->size();
        return filtertest::firstTileDifference(tiles, stack->pipeSettings().pad, [&](int k, int x, int y) {
            quint32 d = clonePattern(k, x, y);
            for (int i = 0; i < c.clones.size(); ++i) {
                if (dynamic_cast<ICloneRegion*>(c.clones[i])->compositionMode() != ICloneRegion::kClone)
                    continue;
                auto* circle = dynamic_cast<CircularSettingsRegion*>(c.clones[i]);
                const quint32 a = circle ? circleCloneCover(circle, mip, x, y)
                                         : cloneMaskAt(static_cast<CShapeRegion*>(c.clones[i]), masks[i], mip, x, y);
                if (a == 0)
                    continue;
                const QPoint o = dynamic_cast<ICloneRegion*>(c.clones[i])->offset();
                const double scale = 1 << mip;
                const int sx = std::clamp(x + int(std::floor(o.x() / scale + 0.5)), 0, size.width() - 1);
                const int sy = std::clamp(y + int(std::floor(o.y() / scale + 0.5)), 0, size.height() - 1);
                d = (d * (65535 - a) + quint32(clonePattern(k, sx, sy)) * a) >> 16;
            }
            return quint16(d);
        });
    }

    filtertest::FunctionSource source;
    CloneLayerFilter clone;
    ImagePipeline pipeline;
    // Stacks released to their allocator may outlive the test.
    MaskVersion& version = *new MaskVersion;
};

} // namespace

TEST_F(CloneStage, PolygonAndCurveClonesCopyFromTheirOffset)
{
    CloneCase c;
    auto* polygon = new PolygonCloneRegion;
    for (const QPoint& p : {QPoint(0, 0), QPoint(140, 20), QPoint(90, 120)})
        polygon->addPoint(p, -1);
    polygon->setPos(QPoint(60, 80));
    polygon->setFeatherRadius(12);
    polygon->setOffset(QPoint(301, -37));
    auto* curve = new BezierCloneRegion;
    for (const QPoint& p : {QPoint(0, 0), QPoint(160, -30), QPoint(200, 110), QPoint(30, 140)})
        curve->addPoint(p, -1);
    curve->setPos(QPoint(330, 260));
    curve->setFeatherRadius(25);
    curve->setOffset(QPoint(-250, -190));
    int id = 1;
    for (CShapeRegion* shape : {static_cast<CShapeRegion*>(polygon), static_cast<CShapeRegion*>(curve)}) {
        shape->setInputMode(CShapeRegion::eEditing);
        shape->regionid = shape->regionpos = id++;
        c.clones << shape;
    }
    // Inside each outline the clone copies fully, outside nothing.
    EXPECT_EQ(cloneMaskAt(polygon, maskOf(version, polygon), 0, 60 + 80, 80 + 40), 65535u);
    EXPECT_EQ(cloneMaskAt(curve, maskOf(version, curve), 0, 330 + 100, 260 + 60), 65535u);
    EXPECT_EQ(cloneMaskAt(curve, maskOf(version, curve), 0, 330 - 60, 260 + 60), 0u);
    for (int mip : {0, 1, 2})
        for (int edge : {256, 512}) {
            SCOPED_TRACE(testing::Message() << "level " << mip << ", tiles of " << edge);
            EXPECT_EQ(check(c, mip, edge), QString());
        }
}

TEST_F(CloneStage, RandomClonesInEveryTilingAndLevel)
{
    std::mt19937 random(606);
    for (int round = 0; round < 4; ++round) {
        CloneCase c;
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i)
            c.clones << regionstest::randomOutline(random, random() % 2 ? SettingsRegion::eBezierClone
                                                                          : SettingsRegion::ePolygonClone,
                                                   i + 1, QSize(700, 500));
        for (int mip : {0, 1, 2})
            for (int edge : {256, 512, 1024}) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", level " << mip << ", tiles of " << edge);
                EXPECT_EQ(check(c, mip, edge), QString());
            }
    }
}

TEST_F(CloneStage, CircleSpotsCopyFromTheirOffsetWithTheirFalloff)
{
    CloneCase c;
    const struct
    {
        QPoint centre, offset;
        int rad1, rad2;
    } spots[] = {{{200, 150}, {250, 120}, 40, 90}, {{520, 380}, {-300, -200}, 25, 45}, {{100, 420}, {30, -380}, 60, 60}};
    int id = 1;
    for (const auto& spot : spots) {
        auto* circle = new CircularCloneRegion;
        circle->setCentre(spot.centre);
        circle->setOffset(spot.offset);
        circle->setRad1(spot.rad1);
        circle->setRad2(spot.rad2);
        circle->regionid = circle->regionpos = id++;
        c.clones << circle;
    }
    // A heal spot is left to the healing stage.
    auto* heal = new CircularCloneRegion;
    heal->setCentre({600, 100});
    heal->setCompositionMode(ICloneRegion::kHeal);
    heal->regionid = heal->regionpos = id++;
    c.clones << heal;
    for (int mip : {0, 1, 2})
        for (int edge : {256, 512}) {
            SCOPED_TRACE(testing::Message() << "level " << mip << ", tiles of " << edge);
            EXPECT_EQ(check(c, mip, edge), QString());
        }
}

namespace {

// Stands for the stages after the healing stage.
class AfterHeal : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("AfterHeal"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
};

} // namespace

TEST(HealStage, AHealSpotSmoothsAwayADotAndLeavesTheRestAndCloneSpots)
{
    regionstest::ensureRegionKinds();
    MemoryManager::instance();
    auto gradient = [](int k, int x, int y) { return quint16(std::clamp(8000 + 60 * x + 25 * y + 500 * k, 0, 65535)); };
    // A dark dot at (150, 90) and a bright one at (60, 60).
    auto dotted = [gradient](int k, int x, int y) {
        if ((x - 150) * (x - 150) + (y - 90) * (y - 90) <= 9)
            return quint16(300);
        if ((x - 60) * (x - 60) + (y - 60) * (y - 60) <= 9)
            return quint16(65000);
        return gradient(k, x, y);
    };
    filtertest::FunctionSource source;
    source.full = QSize(300, 200);
    source.value = dotted;
    HealRendererFilter heal;
    AfterHeal after;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&heal, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&after, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    // Stacks released to their allocator may outlive the test.
    MaskVersion& version = *new MaskVersion;
    version.configure = [](Settings& s) {
        auto* healing = new CircularCloneRegion;
        healing->setCentre({150, 90});
        healing->setRad1(8);
        healing->setRad2(12);
        healing->setCompositionMode(ICloneRegion::kHeal);
        healing->regionid = healing->regionpos = 0;
        // A Clone spot is the clone stage's: the healing stage leaves it.
        auto* cloning = new CircularCloneRegion;
        cloning->setCentre({60, 60});
        cloning->setRad1(8);
        cloning->setRad2(12);
        cloning->setOffset({100, 60});
        cloning->regionid = cloning->regionpos = 1;
        QMap<int, SettingsRegion*> regions{{0, healing}, {1, cloning}};
        auto* layer = new SettingsLayer(new OptionList(true), regions);
        layer->layerId = Settings::kHealCloneLayerId;
        layer->layerPos = s.layers.size();
        s.addLayer(layer);
    };
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, true));
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    filtertest::renderTiles(tiles);
    auto at = [&](int k, int x, int y) -> int {
        for (const AssetPtr<StackTile>& tile : tiles)
            if (QRect(tile->x(), tile->y(), tile->image()->width, tile->image()->height).contains(x, y))
                return filtertest::sample(tile->image(), k, x - tile->x(), y - tile->y());
        ADD_FAILURE() << "no tile holds " << x << "," << y;
        return -1;
    };
    int worst = 0;
    for (int y = 85; y <= 95; ++y)
        for (int x = 145; x <= 155; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(at(k, x, y) - gradient(k, x, y)));
    EXPECT_LE(worst, 655) << "the dot is not healed to within 1 % of the gradient";
    // Beyond the outer radius and the ring the passes read, and on the Clone
    // spot, every sample is the input's.
    for (const QPoint& p : {QPoint(150, 70), QPoint(175, 90), QPoint(10, 190), QPoint(290, 10), QPoint(60, 60),
                            QPoint(62, 58)})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(at(k, p.x(), p.y()), dotted(k, p.x(), p.y())) << p.x() << "," << p.y() << " channel " << k;
}
