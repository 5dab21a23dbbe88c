// The shape base: point edits and their signals, reduced copies for the
// pyramid levels, the cache identity, geometry helpers and the area limit
// of a posted change.
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"

#include "image/BImage.h"
#include "image/ICacheableItem.h"
#include "regions/CShapeCache.h"
#include "regions/CShapeRegionImpl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTransform>

#include <memory>

using filtertest::FakeShape;

namespace {

FakeShape* triangle(int feather = 10)
{
    return new FakeShape({{0, 0}, {40, 0}, {0, 30}}, QPoint(100, 50), feather);
}

} // namespace

TEST(ShapeRegion, PointEditsIgnoreWhatChangesNothing)
{
    FakeShape shape(QList<QPoint>(), QPoint(), 5);
    shape.setInputMode(CShapeRegion::eCreating);
    QSignalSpy changed(&shape, &CShapeRegion::shapeChanged);

    shape.addPoint({3, 4});
    shape.addPoint({3, 4}); // a second click on the same pixel
    shape.addPoint({9, 9});
    shape.addPoint({1, 1}, 1); // inserted before index 1
    EXPECT_EQ(shape.points(), (QList<QPoint>{{3, 4}, {1, 1}, {9, 9}}));
    EXPECT_EQ(changed.count(), 3);

    shape.setTempPoint({9, 9}); // the last point again while creating
    EXPECT_FALSE(shape.tempPointShown());
    shape.setTempPoint({20, 20});
    EXPECT_TRUE(shape.tempPointShown());

    const int before = changed.count();
    shape.setPoint(3, {0, 0});
    shape.setPoint(-1, {0, 0});
    shape.removePoint(7);
    shape.setFeatherRadius(1);
    EXPECT_EQ(shape.getFeatherRadius(), 5);
    EXPECT_EQ(shape.points().size(), 3);
    EXPECT_EQ(changed.count(), before + 1); // only the feather setter signals
    shape.setPoint(1, {2, 2});
    EXPECT_EQ(shape.points().at(1), QPoint(2, 2));
    EXPECT_EQ(shape.tempIndex(), -1);
    shape.removePoint(0);
    shape.removeLastPoint();
    shape.removeLastPoint();
    const int emptied = changed.count();
    shape.removeLastPoint();
    EXPECT_TRUE(shape.points().isEmpty());
    EXPECT_EQ(changed.count(), emptied);
}

TEST(ShapeRegion, ReducedCopiesDivideAndRoundHalvesUp)
{
    struct Case
    {
        int level;
        int feather;
        QList<QPoint> points;
        QPoint pos;
        int wantFeather;
        QList<QPoint> wantPoints;
        QPoint wantPos;
    };
    const Case cases[] = {
        {1, 10, {{3, -3}, {5, 7}}, {101, -101}, 5, {{2, -1}, {3, 4}}, {51, -50}},
        {2, 10, {{6, -6}, {-10, 2}}, {10, 0}, 2, {{2, -1}, {-2, 1}}, {3, 0}},
        {3, 10, {{12, -12}, {100, 4}}, {-20, 44}, 2, {{2, -1}, {13, 1}}, {-2, 6}},
        {3, 40, {{8, 8}, {0, 0}}, {0, 0}, 5, {{1, 1}, {0, 0}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        FakeShape shape(c.points, c.pos, c.feather);
        CShapeRegion* copy = shape.getMipShape(c.level);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy, shape.getMipShape(c.level)); // made once
        EXPECT_EQ(copy->mipLevel(), c.level);
        EXPECT_EQ(copy->getFeatherRadius(), c.wantFeather);
        EXPECT_EQ(copy->points(), c.wantPoints);
        EXPECT_EQ(copy->getPos(), c.wantPos);
        EXPECT_EQ(copy->cacheUuid(), shape.cacheUuid());
        EXPECT_TRUE(copy->isDirty());
        EXPECT_FALSE(copy->isChanged());
    }
    FakeShape shape({{1, 1}}, QPoint(), 3);
    EXPECT_EQ(shape.getMipShape(0), &shape);
}

TEST(ShapeRegion, CacheStringFollowsTheOutlineOnlyWhenRebuilt)
{
    std::unique_ptr<FakeShape> shape(new FakeShape({{1, 2}, {3, 4}}, QPoint(9, 9), 7));
    shape->setInvertsAlpha(true);
    const QString id = shape->cacheUuid().toString();
    EXPECT_EQ(shape->getCacheID(), QStringLiteral("MIP = 0; ") + id);
    shape->buildShape();
    EXPECT_EQ(shape->getCacheString(),
              QStringLiteral("MIP = 0; %1; feather = 7; inverted = true; 1, 2; 3, 4; ").arg(id));

    // The same object: the edit shows after the next rebuild.
    shape->addPoint({5, 6});
    EXPECT_FALSE(shape->getCacheString().contains(QStringLiteral("5, 6")));
    shape->buildShape();
    EXPECT_TRUE(shape->getCacheString().endsWith(QStringLiteral("3, 4; 5, 6; ")));

    // A copy after an edit starts with its own string; the position is not
    // part of it, the feather is.
    std::unique_ptr<CShapeRegion> copy(shape->createMipShape(0));
    copy->setPoint(0, {0, 0});
    copy->setPos({500, 500});
    EXPECT_TRUE(copy->getCacheString().contains(QStringLiteral("; 0, 0; 3, 4; 5, 6; ")));
    std::unique_ptr<CShapeRegion> moved(shape->createMipShape(0));
    moved->setPos({-40, 7});
    moved->buildShape();
    EXPECT_EQ(moved->getCacheString(), shape->getCacheString());

    shape->resetCacheID();
    EXPECT_NE(shape->cacheUuid().toString(), id);
}

TEST(ShapeRegion, AMaskRecordHoldsBothFormsAndFreesThemWithItself)
{
    std::unique_ptr<FakeShape> shape(triangle());
    shape->buildShape();
    auto* image = new BImage(1, 64, 44, 1, 2, false, 0);
    QImage* picture = shape->createSourceAlphaImg();
    ASSERT_TRUE(picture);
    // A cache drops its entries through their base; the sanitizer run sees
    // an image left behind.
    std::unique_ptr<ICacheableItem> entry(new CShapeCache(image, picture, shape->getCacheString()));
    const auto* record = static_cast<const CShapeCache*>(entry.get());
    EXPECT_EQ(record->image(), image);
    EXPECT_EQ(record->qimage(), picture);
    EXPECT_EQ(record->cacheString(), shape->getCacheString());
    entry.reset();
    const CShapeCache empty(nullptr, nullptr, QString());
    EXPECT_EQ(empty.image(), nullptr);
    EXPECT_EQ(empty.qimage(), nullptr);
}

TEST(ShapeRegion, CentroidAndScale)
{
    struct Case
    {
        const char* name;
        QList<QPoint> points;
        int result;
        QPointF centre;
    };
    const Case cases[] = {
        {"none", {}, 1, {}},
        {"one", {{4, 5}}, 0, {4, 5}},
        {"two", {{0, 0}, {4, 6}}, 0, {2, 3}},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 2, {}},
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointF centre;
        double area = 0;
        EXPECT_EQ(CShapeRegion::polyCentroid(c.points, centre, &area), c.result);
        if (c.result == 0) {
            EXPECT_EQ(centre, c.centre);
        }
    }

    FakeShape line({{0, 0}, {1, 1}, {2, 2}}, QPoint(), 3);
    line.scale(2.0);
    EXPECT_EQ(line.points(), (QList<QPoint>{{0, 0}, {1, 1}, {2, 2}}));

    FakeShape square({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, QPoint(), 3);
    square.scale(2.0);
    EXPECT_EQ(square.points(), (QList<QPoint>{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}));
}

TEST(ShapeRegion, GeometryHelpers)
{
    EXPECT_TRUE(CShapeRegion::linesIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_FALSE(CShapeRegion::linesIntersect({0, 0}, {10, 10}, {20, 0}, {30, 10}));
    EXPECT_TRUE(CShapeRegion::linesIntersectY({0, 0}, {0, 10}, 5));
    EXPECT_FALSE(CShapeRegion::linesIntersectY({0, 0}, {0, 10}, 10.5));
    EXPECT_EQ(CShapeRegion::findXIntersect({0, 0}, {10, 10}, 4.9), 4);
    EXPECT_EQ(CShapeRegion::nearestPointToLine({0, 0}, {10, 0}, {5, 5}), QPointF(5, 0));
    EXPECT_EQ(CShapeRegion::nearestPointToLine({0, 0}, {10, 0}, {-5, 5}), QPointF(0, 0));
    EXPECT_EQ(CShapeRegion::nearestPointToLine({3, 3}, {3, 3}, {9, 9}), QPointF(3, 3));
    // In image coordinates (y down) this square runs clockwise on screen.
    EXPECT_TRUE(CShapeRegion::isClockwise({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    EXPECT_FALSE(CShapeRegion::isClockwise({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

    FakeShape shape({{0, 0}, {40, 0}, {60, 0}}, QPoint(), 3);
    EXPECT_EQ(shape.findPointIndex({11, -11}), 0);
    EXPECT_EQ(shape.findPointIndex({12, 0}), -1);
    EXPECT_EQ(shape.findPointIndex({30, 5}), 1);
    EXPECT_EQ(shape.findPointIndex({50, 5}), 1); // the first match wins
    EXPECT_EQ(shape.findPointIndex({52, 5}), 2);
}

TEST(ShapeRegion, TransformsMapPointsAsImagePositions)
{
    std::unique_ptr<FakeShape> shape(triangle());
    QTransform turn;
    turn.rotate(90);
    shape->applyTransform(turn);
    // (100, 50) + p turned by 90 degrees: (x, y) -> (-y, x).
    EXPECT_EQ(shape->getPos(), QPoint(-50, 100));
    EXPECT_EQ(shape->points(), (QList<QPoint>{{0, 0}, {0, 40}, {-30, 0}}));
    shape->applyTransform(QTransform::fromTranslate(5, -5));
    EXPECT_EQ(shape->getPos(), QPoint(-45, 95));
    EXPECT_EQ(shape->points().at(1), QPoint(0, 40));
}

TEST(ShapeRegion, AreaLimitOfAPostedChange)
{
    struct Case
    {
        const char* name;
        QSizeF bounds;
        QSize image;
        SettingsRegion::RegionType type;
        bool allowed;
    };
    const Case cases[] = {
        {"small", {100, 100}, {200, 200}, SettingsRegion::ePolygon, true},
        {"three images", {300, 400}, {200, 200}, SettingsRegion::ePolygon, true},
        {"over three images", {301, 400}, {200, 200}, SettingsRegion::ePolygon, false},
        {"40 MP polygon", {8000, 5000}, {8000, 6000}, SettingsRegion::ePolygon, false},
        {"just under 40 MP", {7999, 5000}, {8000, 6000}, SettingsRegion::ePolygon, true},
        // A brush covers its image: on a 48 MP image its strokes still post.
        {"48 MP brush", {8000, 6000}, {8000, 6000}, SettingsRegion::eBrush, true},
        {"brush over three images", {8000, 6000}, {1000, 1000}, SettingsRegion::eBrush, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CShapeRegionImpl::areaAllowed(QRectF(QPointF(-10, -10), c.bounds), c.image, c.type), c.allowed);
    }
}

TEST(ShapeRegion, SourceMaskIsTheFilledOutlineWithItsBand)
{
    // The base's own raster, as the concrete shapes draw it.
    class Plain : public FakeShape
    {
    public:
        using FakeShape::FakeShape;
        QImage* createSourceAlphaImg() override { return CShapeRegion::createSourceAlphaImg(); }
    };
    Plain shape({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, QPoint(7, 7), 8);
    std::unique_ptr<QImage> mask(shape.createSourceAlphaImg());
    ASSERT_TRUE(mask && !mask->isNull());
    EXPECT_EQ(mask->format(), QImage::Format_Mono);
    // The outline grown by 1.5 x the feather on each side.
    EXPECT_EQ(mask->size(), QSize(64, 44));
    auto on = [&](int x, int y) { return mask->pixelIndex(x, y) == 1; };
    int set = 0;
    for (int y = 0; y < mask->height(); ++y)
        for (int x = 0; x < mask->width(); ++x)
            set += on(x, y);
    EXPECT_GT(set, 800) << "only " << set;
    EXPECT_TRUE(on(12 + 20, 12 + 10)); // inside
    EXPECT_TRUE(on(12 - 1, 12 + 10));  // within the quarter-feather band
    EXPECT_FALSE(on(12 - 4, 12 + 10)); // beyond it
    EXPECT_FALSE(on(0, 0));

    Plain empty(QList<QPoint>(), QPoint(), 4);
    std::unique_ptr<QImage> none(empty.createSourceAlphaImg());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isNull());

    // A stored shape from outside input may be huge: no raster then.
    Plain huge({{0, 0}, {9000, 0}, {9000, 9000}}, QPoint(), 2);
    EXPECT_EQ(huge.createSourceAlphaImg(), nullptr);
}
