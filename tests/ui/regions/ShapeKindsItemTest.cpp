// Polygons, curves and clones on a live version's item: curve anchors are
// inserted within reach of the outline and dragged as one step, a curve
// ended while its rubber band shows stores a pair per anchor, and a clone's
// source is dragged by whole pixels into one "Move Clone" step.
#include "RegionItemRig.h"

#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "ui/regions/CShapeRegionItem.h"
#include "regions/CloneRegions.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>


#include <cmath>

using namespace regionstest;

namespace {

const QList<QPoint> kItemSquare{{40, 40}, {200, 40}, {200, 160}, {40, 160}};

class CurveItem : public RegionItemRig
{
protected:
    CShapeRegion* makeShape() override
    {
        auto* curve = new CBezierRegion;
        for (const QPoint& p : kItemSquare)
            curve->addPoint(p, -1);
        curve->setPos(QPoint(20, 30));
        curve->setFeatherRadius(6);
        curve->setInputMode(CShapeRegion::eEditing);
        return curve;
    }
    CBezierRegion* curve() const { return static_cast<CBezierRegion*>(live()); }
    Commander& stack() { return *Commander::instance(); }

    // A press as the item hands it to its shape, at shape coordinates.
    void pressShape(QPointF at, Qt::KeyboardModifiers modifiers)
    {
        ShapePointer event;
        event.pos = at;
        event.lastPos = at;
        event.modifiers = modifiers;
        live()->mousePressEvent(event, m_item);
    }
};

class PolygonCloneItem : public RegionItemRig
{
protected:
    CShapeRegion* makeShape() override
    {
        auto* clone = new PolygonCloneRegion;
        for (const QPoint& p : kItemSquare)
            clone->addPoint(p, -1);
        clone->setPos(QPoint(20, 30));
        clone->setFeatherRadius(6);
        clone->setInputMode(CShapeRegion::eEditing);
        return clone;
    }
    ICloneRegion* spot() const { return dynamic_cast<ICloneRegion*>(live()); }
    Commander& stack() { return *Commander::instance(); }
};

} // namespace

TEST_F(CurveItem, ShiftClickInsertsWithinReachOfTheOutline)
{
    // The top segment's highest point is (120, 19) (its controls at 45
    // degrees a quarter of the neighbours' distance away).
    int segment = -1;
    EXPECT_NEAR(std::sqrt(curve()->distSquared(QPointF(120, 7), &segment)), 12, 1e-6);
    EXPECT_EQ(segment, 0);
    const int steps = stack().count();
    pressShape({120, 6.5}, Qt::ShiftModifier);
    EXPECT_EQ(stack().count(), steps);
    pressShape({120, 7}, Qt::ShiftModifier);
    ASSERT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Add Point"));
    EXPECT_EQ(curve()->points(), (QList<QPoint>{{40, 40}, {120, 7}, {200, 40}, {200, 160}, {40, 160}}));
    EXPECT_EQ(curve()->controlPoints().size(), 5);
    stack().undo();
    EXPECT_EQ(curve()->points(), kItemSquare);
}

TEST_F(CurveItem, DraggingAnAnchorIsOneMovePointStep)
{
    const int steps = stack().count();
    hover({220, 70});
    press({220, 70});
    const CBezierRegion::ControlList before = curve()->controlPoints();
    move({230, 75});
    // The outline follows the drag at once.
    EXPECT_NE(curve()->controlPoints(), before);
    EXPECT_EQ(stack().count(), steps);
    move({240, 80});
    release({240, 80});
    EXPECT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Point"));
    EXPECT_EQ(curve()->points().at(1), QPoint(220, 50));
    CBezierRegion fresh;
    for (const QPoint& p : curve()->points())
        fresh.addPoint(p, -1);
    EXPECT_EQ(curve()->controlPoints(), fresh.controlPoints());
    hover({240, 80});
    screenshot(QStringLiteral("region-curve-feather-hovered.png"));
    // Undo gives back the anchors with their own controls.
    stack().undo();
    EXPECT_EQ(curve()->points(), kItemSquare);
    EXPECT_EQ(curve()->controlPoints(), before);
}

TEST_F(CurveItem, EndedWhileTheRubberBandShowsItIsStoredAndReadBack)
{
    // A curve being drawn: three anchors, the pointer elsewhere.
    live()->setInputMode(CShapeRegion::eCreating);
    live()->removePoint(3);
    m_version->settingsAsset()->closeCurrentHistory();
    hover({150, 250});
    live()->buildShape();
    screenshot(QStringLiteral("region-curve-drawing-rubber-band.png"));
    key(Qt::Key_Escape);
    EXPECT_EQ(stack().undoText(), QStringLiteral("End shape creation"));
    ASSERT_EQ(live()->inputMode(), CShapeRegion::eEditing);
    EXPECT_EQ(curve()->controlPoints().size(), curve()->points().size());

    // The stored forms read back: the region's own text, the version's
    // settings text and its catalog row.
    CBezierRegion back;
    ASSERT_TRUE(back.fromString(live()->toString()));
    EXPECT_EQ(back.points().size(), 3);
    XQString text;
    ASSERT_TRUE(m_version->settingsAsset()->settings.writeToString(text));
    Settings read(false);
    ASSERT_TRUE(read.readFromString(text));
    ASSERT_NE(read.layerByID(kLayer), nullptr);
    auto* stored = dynamic_cast<CBezierRegion*>(read.layerByID(kLayer)->regions.value(kRegion));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->controlPoints(), curve()->controlPoints());
    ASSERT_TRUE(VersionAllocator::instance()->writeSettings(false, {m_version->id()}));
    EXPECT_EQ(optionOf(m_version->id(), QStringLiteral("-region-%1-Bezier").arg(kRegion), kLayer).toString(),
              live()->toString());
}

TEST_F(PolygonCloneItem, TheSourceIsDraggedByWholePixels)
{
    hover({140, 130});
    screenshot(QStringLiteral("region-polygon-clone-hovered.png"));
    // Inside the source (target + (50, 50)) and outside the target, seen
    // at ten times, so that the pointer moves by tenths.
    m_view->scale(10, 10);
    m_view->centerOn(250, 225);
    const int steps = stack().count();
    press({250, 225});
    EXPECT_TRUE(dynamic_cast<CloneShape<CPolygonRegion>*>(live())->sourceDragged());
    move({260.4, 221.5});
    EXPECT_EQ(spot()->offset(), QPoint(60, 47));
    EXPECT_EQ(stack().count(), steps);
    release({260.4, 221.5});
    EXPECT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Clone"));
    EXPECT_EQ(spot()->offset(), QPoint(60, 47));
    EXPECT_EQ(live()->getPos(), QPoint(20, 30));
    stack().undo();
    EXPECT_EQ(spot()->offset(), QPoint(50, 50));
    stack().redo();
    EXPECT_EQ(spot()->offset(), QPoint(60, 47));
}

TEST_F(PolygonCloneItem, WithoutTheFeatherShownTheSourceIsNotGrabbed)
{
    live()->setDrawFeather(false);
    live()->buildShape();
    const int steps = stack().count();
    press({250, 225});
    move({262, 228});
    release({262, 228});
    EXPECT_EQ(stack().count(), steps);
    EXPECT_EQ(spot()->offset(), QPoint(50, 50));
    EXPECT_EQ(live()->getPos(), QPoint(20, 30));
}
