// Shape masks through a real tile stack: a layer stage that shows its
// layer's alpha in its output, fed by the version's feathered mask images
// of the stand-in shapes. Each tiling, level, transform and thread count
// must give what the mask rule gives pixel by pixel.
#include "LayerAlphaPipe.h"
#include "MaskVersion.h"
#include "RandomOutlines.h"
#include "RawPipeSupport.h"
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"

#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/stages/LayerFilter.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

using filtertest::FakeShape;
using regionstest::MaskGrid;
using regionstest::MaskVersion;
using regionstest::maskOf;

namespace {

struct LayerCase
{
    QList<CShapeRegion*> shapes; // owned by the case
    bool inverted = false;
    bool hasOpacity = false;
    double opacity = 1.0;
    ~LayerCase() { qDeleteAll(shapes); }
};

void addMaskedLayer(Settings& s, const LayerCase& layerCase)
{
    QMap<int, SettingsRegion*> regions;
    for (CShapeRegion* shape : layerCase.shapes)
        regions.insert(shape->regionid, shape->duplicate());
    auto* options = new OptionList(true);
    options->setBool(QStringLiteral("invertRegions"), 0, layerCase.inverted);
    if (layerCase.hasOpacity)
        options->setDouble(QStringLiteral("layerOpacity"), 0, layerCase.opacity);
    auto* layer = new SettingsLayer(options, regions);
    layer->layerId = 1;
    layer->layerPos = 1;
    s.addLayer(layer);
}

// The stage rig fed with one masked layer.
struct MaskPipe : regionstest::LayerAlphaPipe
{
    using LayerAlphaPipe::LayerAlphaPipe;
    QList<AssetPtr<StackTile>> render(const LayerCase& layerCase, int mip, int tileEdge)
    {
        return LayerAlphaPipe::render([&layerCase](Settings& s) { addMaskedLayer(s, layerCase); }, mip, tileEdge);
    }
};

// The layer alpha at (x, y) of the level as the mask rule gives it, for a
// pixel of the tile whose area is `tileRect`.
class MaskRule
{
public:
    MaskRule(MaskVersion& version, const LayerCase& layerCase, int mip, const QTransform& step)
        : m_case(layerCase), m_mip(mip), m_step(step), m_inverse(step.inverted())
    {
        // Each shape's place, once: the rule is asked for every pixel.
        const int e = 1 << mip;
        const double s = 1.0 / e;
        for (CShapeRegion* shape : layerCase.shapes) {
            Placed placed;
            placed.mask = maskOf(version, shape);
            EXPECT_GT(placed.mask.width, 0);
            CShapeRegion* m = shape->getMipShape(mip);
            m->buildShape();
            const int margin = int(1.5 * m->getFeatherRadius());
            const QRect outline = m->shapePath()->boundingRect().toRect();
            placed.area = QRect(outline.left() - margin + m->getPos().x(), outline.top() - margin + m->getPos().y(),
                                placed.mask.width, placed.mask.height);
            placed.mapped = step.mapRect(placed.area);
            const QRectF b = shape->boundingRect().translated(shape->getPos());
            placed.bounds = step.mapRect(QRectF(b.left() * s, b.top() * s, b.width() * s, b.height() * s));
            placed.add = (shape->blendMode() == SettingsRegion::eAdditive) != layerCase.inverted;
            m_placed.append(placed);
        }
        const double v = layerCase.hasOpacity ? layerCase.opacity : 1.0;
        m_fill = quint16(std::min(std::max(v, 0.0), 1.0) * 65535.0);
        m_factor = layerCase.hasOpacity ? quint32(int(std::min(std::max(v, 0.0), 1.0) * 65536)) : 65536u;
    }

    quint16 at(int x, int y, const QRect& tileRect) const
    {
        quint32 d = m_case.inverted ? m_fill : 0;
        const int e = 1 << m_mip;
        for (const Placed& placed : m_placed) {
            if (!m_case.inverted && !placed.bounds.intersects(QRectF(tileRect)))
                continue;
            const MaskGrid& mask = placed.mask;
            const QRect& a = placed.area;
            const QRect& mapped = placed.mapped;
            quint32 s = 0;
            if (m_step.type() <= QTransform::TxTranslate) {
                if (!mapped.contains(x, y))
                    continue;
                const qint64 col = qint64(x - mapped.left()) * e, row = qint64(y - mapped.top()) * e;
                if (col >= mask.width || row >= mask.height)
                    continue;
                s = mask.at(int(col), int(row));
            } else {
                if (!mapped.contains(x, y))
                    continue;
                const QPointF u = m_inverse.map(QPointF(x, y));
                const double mx = u.x() * e - double(a.left()) * e, my = u.y() * e - double(a.top()) * e;
                if (mx < 0 || my < 0 || mx >= mask.width - 1 || my >= mask.height - 1)
                    continue;
                const int ix = int(mx), iy = int(my);
                const double fx = mx - ix, fy = my - iy;
                s = quint32((1 - fy) * ((1 - fx) * mask.at(ix, iy) + fx * mask.at(ix + 1, iy))
                            + fy * ((1 - fx) * mask.at(ix, iy + 1) + fx * mask.at(ix + 1, iy + 1)));
            }
            d = placed.add ? std::max(d, (s * m_factor) >> 16) : std::min(d, ((65535u - s) * m_factor) >> 16);
        }
        return quint16(d);
    }

private:
    // A shape's mask grid, its area in the level before the step (`area`)
    // and after it (`mapped`), and its outline's bounds after the step.
    struct Placed
    {
        MaskGrid mask;
        QRect area;
        QRect mapped;
        QRectF bounds;
        bool add = true;
    };

    const LayerCase& m_case;
    const int m_mip;
    const QTransform m_step;
    const QTransform m_inverse;
    QList<Placed> m_placed;
    quint16 m_fill = 65535;
    quint32 m_factor = 65536;
};

// The first pixel (pads left out) where the tiles differ from the rule;
// `partial` counts the pixels strictly between none and full.
QString firstDifference(const QList<AssetPtr<StackTile>>& tiles, const PipeSettings& pipe, const MaskRule& rule,
                        qint64* partial = nullptr)
{
    for (const AssetPtr<StackTile>& tile : tiles) {
        BImage* image = tile->image();
        if (!image)
            return QStringLiteral("tile %1,%2 failed").arg(tile->column()).arg(tile->row());
        const QRect area(tile->x(), tile->y(), pipe.tileSize.width(), pipe.tileSize.height());
        const QSize active = tile->activeSize();
        for (int y = 0; y < active.height(); ++y)
            for (int x = 0; x < active.width(); ++x) {
                const quint16 got = filtertest::sample(image, 0, x, y);
                const quint16 want = rule.at(tile->x() + x, tile->y() + y, area);
                if (partial && got > 0 && got < 65535)
                    ++*partial;
                if (got != want)
                    return QStringLiteral("(%1, %2): %3, want %4").arg(tile->x() + x).arg(tile->y() + y).arg(got).arg(want);
            }
    }
    return QString();
}

FakeShape* randomShape(std::mt19937& random, int id, QSize full)
{
    std::uniform_int_distribution<int> count(3, 7), feather(2, 200), spread(-60, 60), place(-150, 150);
    const QPoint pos(std::uniform_int_distribution<int>(-100, full.width() + 50)(random),
                     std::uniform_int_distribution<int>(-100, full.height() + 50)(random));
    QList<QPoint> points;
    const int n = count(random);
    for (int i = 0; i < n; ++i)
        points << QPoint(place(random) + spread(random), place(random));
    auto* shape = new FakeShape(points, pos, feather(random));
    shape->regionid = id;
    shape->regionpos = id;
    shape->setBlendMode(random() % 3 == 0 ? SettingsRegion::eSubtractive : SettingsRegion::eAdditive);
    return shape;
}

class ShapeMask : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }
};

} // namespace

TEST_F(ShapeMask, RandomLayersMatchTheRuleInEveryTilingLevelAndTransform)
{
    const QSize full(600, 420);
    std::mt19937 random(20261219);
    qint64 partial = 0, compared = 0;
    for (int round = 0; round < 10; ++round) {
        LayerCase layer;
        const int shapes = 1 + int(random() % 11);
        for (int i = 0; i < shapes; ++i)
            layer.shapes << randomShape(random, i, full);
        layer.inverted = random() % 3 == 0;
        layer.hasOpacity = random() % 2 == 0;
        layer.opacity = std::uniform_real_distribution<double>(0.2, 1.0)(random);
        const int mip = int(random() % 4);
        const bool turned = random() % 2 == 0;
        for (int tileEdge : {256, 512, 2048}) {
            SCOPED_TRACE(QStringLiteral("round %1, %2 shapes, level %3, %4, tiles of %5%6")
                             .arg(round)
                             .arg(shapes)
                             .arg(mip)
                             .arg(turned ? "turned" : "straight")
                             .arg(tileEdge)
                             .arg(layer.inverted ? ", inverted" : "")
                             .toStdString());
            MaskPipe pipe(full);
            if (turned)
                pipe.probe.turn = QTransform().translate(300, 210).rotate(3).translate(-300, -210);
            const QList<AssetPtr<StackTile>> tiles = pipe.render(layer, mip, tileEdge);
            const QTransform step = pipe.stack->steps().stepTransforms.last();
            const MaskRule rule(pipe.version, layer, mip, step);
            EXPECT_EQ(firstDifference(tiles, pipe.stack->pipeSettings(), rule, &partial), QString());
            compared += qint64(pipe.stack->size().width()) * pipe.stack->size().height();
        }
    }
    // The cases reach the feathered edges, not only empty or full layers.
    EXPECT_GT(partial, compared / 20);
}

TEST_F(ShapeMask, RandomPolygonsAndCurvesMatchTheRuleInEveryTilingAndLevel)
{
    const QSize full(640, 480);
    std::mt19937 random(1812);
    for (int round = 0; round < 6; ++round) {
        LayerCase layer;
        const int shapes = 1 + int(random() % 6);
        for (int i = 0; i < shapes; ++i)
            layer.shapes << regionstest::randomOutline(random, random() % 2 ? SettingsRegion::eBezier
                                                                              : SettingsRegion::ePolygon,
                                                       i, full);
        layer.inverted = random() % 4 == 0;
        for (int mip : {0, 1, 2})
            for (int tileEdge : {256, 512, 1024}) {
                SCOPED_TRACE(QStringLiteral("round %1, level %2, tiles of %3").arg(round).arg(mip).arg(tileEdge).toStdString());
                MaskPipe pipe(full);
                const QList<AssetPtr<StackTile>> tiles = pipe.render(layer, mip, tileEdge);
                const MaskRule rule(pipe.version, layer, mip, pipe.stack->steps().stepTransforms.last());
                EXPECT_EQ(firstDifference(tiles, pipe.stack->pipeSettings(), rule), QString());
            }
    }
}

TEST_F(ShapeMask, OpacityOutsideTheRangeIsClamped)
{
    // A large square whose inside is at full scale in its mask: 16-bit
    // (feather above 100) or 8-bit, which reaches full scale as well.
    const struct
    {
        double opacity;
        int feather;
        quint16 inside;
    } cases[] = {{2.0, 101, 65535}, {-1.0, 101, 0}, {0.5, 101, 32767}, {1.0, 4, 65535}, {0.5, 4, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opacity << ", feather " << c.feather);
        LayerCase layer;
        auto* square = new FakeShape({{0, 0}, {500, 0}, {500, 500}, {0, 500}}, QPoint(50, 50), c.feather);
        square->regionid = square->regionpos = 0;
        layer.shapes << square;
        layer.hasOpacity = true;
        layer.opacity = c.opacity;
        MaskPipe pipe(QSize(600, 600));
        const QList<AssetPtr<StackTile>> tiles = pipe.render(layer, 0, 2048);
        ASSERT_EQ(tiles.size(), 1);
        EXPECT_EQ(filtertest::sample(tiles[0]->image(), 0, 300, 300), c.inside);
    }
}

TEST_F(ShapeMask, MovedShapeReusesItsMaskAndDrawingShapesTouchNothing)
{
    LayerCase layer;
    auto* shape = new FakeShape({{0, 0}, {80, 0}, {40, 60}}, QPoint(40, 40), 6);
    shape->regionid = shape->regionpos = 0;
    layer.shapes << shape;
    MaskPipe pipe(QSize(400, 300));
    QList<AssetPtr<StackTile>> tiles = pipe.render(layer, 0, 256);
    EXPECT_EQ(shape->rasters->load(), 1);
    const quint16 before = filtertest::sample(tiles[0]->image(), 0, 80, 60);
    EXPECT_GT(before, 60000);

    shape->setPos({240, 180});
    tiles = pipe.render(layer, 0, 256);
    EXPECT_EQ(shape->rasters->load(), 1); // the same mask, placed anew
    const MaskRule rule(pipe.version, layer, 0, QTransform());
    EXPECT_EQ(firstDifference(tiles, pipe.stack->pipeSettings(), rule), QString());
    EXPECT_EQ(filtertest::sample(tiles[0]->image(), 0, 80, 60), 0);

    // A shape still being drawn is left out of every tile.
    shape->setInputMode(CShapeRegion::eCreating);
    tiles = pipe.render(layer, 0, 256);
    for (const AssetPtr<StackTile>& tile : tiles)
        for (int y = 0; y < tile->activeSize().height(); y += 7)
            for (int x = 0; x < tile->activeSize().width(); x += 7)
                ASSERT_EQ(filtertest::sample(tile->image(), 0, x, y), 0);
}
