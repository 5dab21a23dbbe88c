// The curve's control points, outline, copies, scaling and stored pairs.
#include "RegionTestSetup.h"

#include "options/XmpNamespaces.h"
#include "regions/CBezierRegion.h"
#include "settings/SettingsText.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <memory>

namespace {

using Pairs = CBezierRegion::ControlList;

std::unique_ptr<CBezierRegion> curveThrough(const QList<QPoint>& anchors, int feather = 10)
{
    std::unique_ptr<CBezierRegion> curve(new CBezierRegion);
    for (const QPoint& p : anchors)
        curve->addPoint(p, -1);
    curve->setFeatherRadius(feather);
    curve->setInputMode(CShapeRegion::eEditing);
    curve->regionid = 2;
    curve->regionpos = 0;
    return curve;
}

class BezierRegion : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }
};

} // namespace

TEST_F(BezierRegion, ControlPointsFollowTheAnchors)
{
    const struct
    {
        const char* name;
        QList<QPoint> anchors;
        int index;
        CBezierRegion::ControlPair pair;
    } cases[] = {
        // A quarter side away along the 45-degree tangent, outside.
        {"square corner", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0, {{-18, 18}, {18, -18}}},
        {"square opposite corner", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 2, {{118, 82}, {82, 118}}},
        // Straight through: the controls stay on the line (halves upward).
        {"collinear middle", {{0, 0}, {50, 0}, {100, 0}}, 1, {{38, 0}, {63, 0}}},
        // Two anchors: the segments bulge to opposite sides.
        {"lens start", {{0, 0}, {100, 0}}, 0, {{0, -25}, {0, 25}}},
        {"lens end", {{0, 0}, {100, 0}}, 1, {{100, 25}, {100, -25}}},
        // An anchor on its neighbour is its own control on both sides.
        {"single anchor", {{7, 9}}, 0, {{7, 9}, {7, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto curve = curveThrough(c.anchors);
        ASSERT_EQ(curve->controlPoints().size(), c.anchors.size());
        EXPECT_EQ(curve->controlPoints().at(c.index), c.pair);
    }
    // Clicking twice at one spot adds one anchor.
    auto twice = curveThrough({{0, 0}, {40, 0}, {40, 0}});
    EXPECT_EQ(twice->points().size(), 2);

    // The square's outline is a rounded loop around the square; without
    // pairs it is the polygon itself.
    auto square = curveThrough({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    EXPECT_TRUE(square->contains(QPointF(50, -5)));
    EXPECT_FALSE(square->contains(QPointF(50, -15)));
    square->setControlPoints(Pairs());
    EXPECT_FALSE(square->contains(QPointF(50, -5)));
    EXPECT_TRUE(square->contains(QPointF(1, 1)));
    EXPECT_EQ(square->shapePath()->boundingRect(), QRectF(0, 0, 100, 100));

    CBezierRegion empty;
    empty.buildShape();
    EXPECT_EQ(empty.shapePath(), nullptr);
    EXPECT_FALSE(empty.contains(QPointF(0, 0)));
}

TEST_F(BezierRegion, CopiesAndScaling)
{
    auto curve = curveThrough({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 40);
    curve->setControlPoints({{{-6, 6}, {6, -6}}, {{10, 2}, {3, 5}}, {{0, 0}, {0, 0}}, {{1, 1}, {-2, -2}}});
    std::unique_ptr<CShapeRegion> reduced(curve->createMipShape(2));
    auto* level2 = static_cast<CBezierRegion*>(reduced.get());
    // Halves upward: -1.5 becomes -1, 1.5 becomes 2; -0.5 becomes 0.
    EXPECT_EQ(level2->controlPoints().at(0), CBezierRegion::ControlPair({-1, 2}, {2, -1}));
    EXPECT_EQ(level2->controlPoints().at(3), CBezierRegion::ControlPair({0, 0}, {0, 0}));
    EXPECT_EQ(level2->points().at(1), QPoint(25, 0));
    EXPECT_EQ(level2->getFeatherRadius(), 10);
    std::unique_ptr<SettingsRegion> copy(curve->duplicate());
    EXPECT_EQ(static_cast<CBezierRegion*>(copy.get())->controlPoints(), curve->controlPoints());

    // Scaling by 2 keeps the anchors' centroid and doubles the controls
    // about it.
    auto square = curveThrough({{10, 10}, {110, 10}, {110, 110}, {10, 110}});
    const Pairs before = square->controlPoints();
    square->scale(2);
    EXPECT_EQ(square->points(), (QList<QPoint>{{-40, -40}, {160, -40}, {160, 160}, {-40, 160}}));
    EXPECT_EQ(square->controlPoints().at(0).first, before.at(0).first * 2 - QPoint(60, 60));
    QPointF centre;
    ASSERT_EQ(CShapeRegion::polyCentroid(square->points(), centre), 0);
    EXPECT_EQ(centre, QPointF(60, 60));
    // A collapsed outline stays as it was.
    auto line = curveThrough({{0, 0}, {10, 10}, {20, 20}});
    line->scale(3);
    EXPECT_EQ(line->points(), (QList<QPoint>{{0, 0}, {10, 10}, {20, 20}}));
}

TEST_F(BezierRegion, StoredPairs)
{
    const Pairs two{{{10, 20}, {30, 40}}, {{50, 60}, {70, 80}}};
    EXPECT_EQ(CBezierRegion::controlPointListToString(two), QStringLiteral("10 20, 30 40; 50 60, 70 80"));
    const struct
    {
        const char* text;
        bool ok;
        int pairs;
    } cases[] = {
        {"10 20, 30 40; 50 60, 70 80", true, 2},
        {"10 20, 30 40; 50 60, 70 80; ", true, 2},
        {"", true, 0},
        {"-1000000 0, 0 1000000", true, 1},
        {"1 2, x", false, 0},
        {"1 2, 3", false, 0},
        {"1.5 2, 3 4", false, 0},
        {"1000001 0, 0 0", false, 0},
        {"1 2 3 4", false, 0},
        {"99999999999999999999 0, 0 0", false, 0},
    };
    for (const auto& c : cases) {
        Pairs read;
        EXPECT_EQ(CBezierRegion::controlPointListFromString(QString::fromLatin1(c.text), read), c.ok) << c.text;
        EXPECT_EQ(read.size(), c.pairs) << c.text;
    }
    Pairs read;
    ASSERT_TRUE(CBezierRegion::controlPointListFromString(QStringLiteral("10 20, 30 40; 50 60, 70 80"), read));
    EXPECT_EQ(read, two);

    // The pairs travel with the text form; a count that differs from the
    // anchors', or more pairs than the point limit, fails the load.
    auto curve = curveThrough({{0, 0}, {100, 0}, {50, 90}});
    const QString text = curve->toString();
    EXPECT_EQ(regionstest::storedField(text, "curveVersion"), QStringLiteral("1"));
    EXPECT_EQ(regionstest::storedField(text, "controlPoint_list"), CBezierRegion::controlPointListToString(curve->controlPoints()));
    CBezierRegion back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back.controlPoints(), curve->controlPoints());
    EXPECT_EQ(back.toString(), text);

    QString many;
    for (int i = 0; i < 100000; ++i)
        many += QStringLiteral("1 2, 3 4; ");
    const QString list = CBezierRegion::controlPointListToString(curve->controlPoints());
    const struct
    {
        const char* name;
        QString from, to;
    } hostile[] = {
        {"pairs differ from anchors", list, list.section(QLatin1Char(';'), 0, 1)},
        {"100000 pairs", list, many},
        {"not a number", list, QStringLiteral("1 2, x")},
        {"newer curve version", QStringLiteral("curveVersion=\"1\""), QStringLiteral("curveVersion=\"2\"")},
    };
    for (const auto& h : hostile) {
        QString changed = text;
        changed.replace(h.from, h.to);
        ASSERT_NE(changed, text) << h.name;
        CBezierRegion refused;
        EXPECT_FALSE(refused.fromString(changed)) << h.name;
        EXPECT_TRUE(refused.controlPoints().isEmpty()) << h.name;
    }
}
