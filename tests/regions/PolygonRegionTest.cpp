// The polygon's geometry: offset polygons, edge hexagons, bounds, distance
// and feather queries, the outline while drawing, and the scan-line
// queries over the edge hexagons.
#include "RegionTestSetup.h"

#include "regions/CPolygonRegion.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<CPolygonRegion> editedPolygon(const QList<QPoint>& points, int feather)
{
    std::unique_ptr<CPolygonRegion> polygon(new CPolygonRegion(points));
    polygon->setFeatherRadius(feather);
    polygon->setInputMode(CShapeRegion::eEditing);
    return polygon;
}

const QList<QPoint> kSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

} // namespace

TEST(PolygonRegion, OffsetPolygons)
{
    QList<QPoint> reversed = kSquare;
    std::reverse(reversed.begin(), reversed.end());
    const struct
    {
        const char* name;
        QList<QPoint> in;
        double dist;
        bool fill;
        QList<QPoint> out;
    } cases[] = {
        {"square", kSquare, 10, false, {{-7, -7}, {107, -7}, {107, 107}, {-7, 107}}},
        {"square the other way round", reversed, 10, false, {{-7, 107}, {107, 107}, {107, -7}, {-7, -7}}},
        {"square shrunk", kSquare, -10, false, {{7, 7}, {92, 7}, {92, 92}, {7, 92}}},
        // A vertex on a straight edge moves along the edge's normal.
        {"vertex on an edge", {{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, 10, false,
         {{-7, -7}, {50, -10}, {107, -7}, {107, 107}, {-7, 107}}},
        // A coinciding neighbour gets no corner of its own.
        {"zero-length edge", {{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, 10, false,
         {{-7, -7}, {107, -7}, {107, 107}, {-7, 107}}},
        {"one distinct vertex", {{5, 5}, {5, 5}}, 10, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPoint> out;
        CPolygonRegion::createScaledPolygon(c.in, out, c.dist, c.fill);
        EXPECT_EQ(out, c.out);
    }

    // A sharp spike: the filled form keeps the plain corners in order and
    // adds, around each corner whose offset edges pass nearer than the
    // distance, points at the distance from the input corner.
    const QList<QPoint> spike{{0, 0}, {200, 90}, {0, 100}};
    QList<QPoint> plain, filled;
    CPolygonRegion::createScaledPolygon(spike, plain, 10, false);
    CPolygonRegion::createScaledPolygon(spike, filled, 10, true);
    ASSERT_GT(filled.size(), plain.size());
    int corner = -1;
    for (const QPoint& q : qAsConst(filled)) {
        if (corner + 1 < plain.size() && q == plain.at(corner + 1)) {
            ++corner;
            continue;
        }
        // The extra point belongs to the corner before or after it.
        double nearest = 1e9;
        for (int k : {corner, corner + 1}) {
            const QPointF d = QPointF(q) - QPointF(spike.at((k + 3) % 3));
            nearest = std::min(nearest, std::abs(std::sqrt(d.x() * d.x() + d.y() * d.y()) - 10));
        }
        EXPECT_LT(nearest, 1.5) << q.x() << "," << q.y();
    }
    EXPECT_EQ(corner, plain.size() - 1);
    EXPECT_TRUE(filled.contains(QPoint(204, 80))); // the tip's first extra point, worked by hand

    // scaledPolygon fills a polygon with the same points.
    auto square = editedPolygon(kSquare, 10);
    CPolygonRegion grown;
    square->scaledPolygon(grown, 10, false);
    EXPECT_EQ(grown.points(), cases[0].out);
}

TEST(PolygonRegion, EdgeHexagonsAndBounds)
{
    auto edge = editedPolygon({{0, 0}, {100, 0}, {50, 80}}, 10);
    CPolygonRegion hexagon;
    edge->buildPolygon(0, 1, hexagon, 15);
    EXPECT_EQ(hexagon.points(), (QList<QPoint>{{0, -15}, {-15, 0}, {0, 15}, {100, 15}, {115, 0}, {100, -15}}));

    for (const auto& c : {std::make_pair(10, 15), std::make_pair(11, 16)}) {
        auto square = editedPolygon(kSquare, c.first);
        EXPECT_EQ(square->baseBoundingRect(), QRectF(-c.second, -c.second, 100 + 2 * c.second, 100 + 2 * c.second));
        EXPECT_EQ(square->boundingRect(), square->baseBoundingRect().adjusted(-1, -1, 1, 1));
    }
    auto empty = editedPolygon({}, 10);
    EXPECT_EQ(empty->baseBoundingRect(), QRectF(-15, -15, 30, 30));
    EXPECT_FALSE(empty->contains(QPointF(0, 0)));

    // The scan-line queries over the edge hexagons: row 50 of the square
    // meets the hexagons of the left and right edges, and the crossings of
    // those edges are the square's sides.
    auto square = editedPolygon(kSquare, 10);
    QMultiMap<int, CPolygonRegion*> map;
    square->buildIntersectMap(map, 50);
    EXPECT_EQ(map.uniqueKeys(), (QList<int>{-15, 15, 85, 115}));
    QList<int> xs;
    square->buildShapeIntersectList(map, xs, 50);
    EXPECT_EQ(xs, (QList<int>{0, 100}));
    QList<CPolygonRegion*> near = map.values(85);
    EXPECT_DOUBLE_EQ(square->featheredDistForPolys(near, 95, 50), std::pow(1 - 25.0 / 100, 3));
    // The hexagons are rebuilt after an edit.
    square->setPoint(2, QPoint(100, 200));
    map.clear();
    square->buildIntersectMap(map, 150);
    xs.clear();
    square->buildShapeIntersectList(map, xs, 150);
    EXPECT_EQ(xs, (QList<int>{50, 100}));
}

TEST(PolygonRegion, DistanceAndFeatherQueries)
{
    auto square = editedPolygon(kSquare, 10);
    const struct
    {
        QPointF p;
        double feathered;
        double dist2;
        int segment;
    } cases[] = {
        {{50, 50}, 1.0, 2500, 3},      // inside; all edges as near: the closing one
        {{50, -5}, 0.5625, 25, 0},     // half the radius from edge 0
        {{50, -10}, 0.0, 100, 0},      // at the radius
        {{-30, 50}, 0.0, 900, 3},      // beyond it, the closing edge
        {{-5, -5}, std::pow(1 - 0.5, 2), 50, 3}, // as near to edge 0 as to the closing edge
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(square->featheredDist(c.p), c.feathered) << c.p.x() << "," << c.p.y();
        int segment = -7;
        EXPECT_DOUBLE_EQ(square->distSquared(c.p, &segment), c.dist2);
        EXPECT_EQ(segment, c.segment);
    }
    EXPECT_EQ(square->distSquared(QPointF(50, 50), nullptr), 0);
    EXPECT_FALSE(*square == *square);
}

TEST(PolygonRegion, WhileDrawingTheOutlineRunsThroughThePointer)
{
    CPolygonRegion polygon({{0, 0}, {100, 0}});
    polygon.setFeatherRadius(10);
    polygon.setTempPoint(QPoint(50, 70));
    polygon.buildShape();
    const QPainterPath* outline = polygon.shapePath();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->toFillPolygon(), QPolygonF({{0, 0}, {100, 0}, {50, 70}, {0, 0}}));
    EXPECT_EQ(polygon.points().size(), 2);
    EXPECT_EQ(polygon.featherPath(), nullptr);
    // The item takes the pointer far around a shape being drawn.
    EXPECT_EQ(polygon.boundingRect(), QRectF(-1015, -1015, 2130, 2100));

    // Editing: the dragged vertex previews in the outline, the feather path
    // is built.
    auto square = editedPolygon(kSquare, 10);
    square->buildShape();
    ASSERT_NE(square->featherPath(), nullptr);
    EXPECT_EQ(square->featherPath()->boundingRect(), QRectF(-10, -10, 120, 120));
    EXPECT_TRUE(square->shape().contains(QPointF(-5, 50)));
}

// Hard-mask spans start and end at every bit of a byte: across the middle
// rows of a rectangle each row is exactly the outline widened by the
// quarter-feather band (f / 4 = k, whole), pixel centres inside.
TEST(PolygonRegion, HardMaskRowsAreExactSpans)
{
    for (int k : {1, 2, 3, 5, 8})
        for (int w : {1, 2, 3, 7, 8, 9, 15, 16, 17, 40}) {
            SCOPED_TRACE(testing::Message() << "band " << k << ", width " << w);
            const int h = 12;
            auto rectangle = editedPolygon({{0, 0}, {w, 0}, {w, h}, {0, h}}, 4 * k);
            std::unique_ptr<QImage> mask(rectangle->createSourceAlphaImg());
            ASSERT_TRUE(mask && !mask->isNull());
            // Shape x 0 lands on image x 1.5 f = 6k.
            const int first = 5 * k, last = 7 * k + w - 1;
            ASSERT_LT(last + 1, mask->width());
            for (int j = 6 * k; j < 6 * k + h; ++j) {
                const uchar* row = mask->constScanLine(j);
                for (int i = 0; i < mask->width(); ++i) {
                    const bool set = (row[i >> 3] >> (7 - (i & 7))) & 1;
                    ASSERT_EQ(set, i >= first && i <= last) << "row " << j << ", pixel " << i;
                }
            }
        }
}
