// A shape's on-image item on a live version: drags, point edits, wheel and
// bracket keys become undoable settings steps through the program's undo
// stack; the item follows its shape without posting, draws only with a
// region tool chosen, and leaves the right button to the context menu.
#include "RegionItemRig.h"
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"

#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "ui/regions/CShapeRegionItem.h"
#include "regions/DeleteRegionEvent.h"
#include "settings/CShapeRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QLabel>

#include <random>

using namespace regionstest;

namespace {

class ShapeItem : public RegionItemRig
{
protected:
    Commander& stack() { return *Commander::instance(); }
};

// Collects region removal requests.
class RemovalCatcher : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != DeleteRegionEvent::s_nEventType)
            return QObject::event(e);
        const auto* removal = static_cast<DeleteRegionEvent*>(e);
        requests << qMakePair(removal->layerId, removal->regionId);
        return true;
    }
    QList<QPair<int, int>> requests;
};

} // namespace

TEST_F(ShapeItem, DraggingTheBodyMovesTheShapeAsOneUndoStep)
{
    const int before = stack().count();
    // The body, away from the corners (shape at (20, 30): points from 60, 70).
    press({140, 130});
    move({150.4, 135.6});
    move({170.6, 141.2});
    release({170.6, 141.2});
    EXPECT_EQ(live()->getPos(), QPoint(51, 41));
    EXPECT_EQ(stack().count(), before + 1); // the moves fold into one step
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Shape Region"));
    EXPECT_GT(m_host->changes, 0);

    stack().undo();
    EXPECT_EQ(live()->getPos(), QPoint(20, 30));
    stack().redo();
    EXPECT_EQ(live()->getPos(), QPoint(51, 41));

    // Following the settings moves the item without a step.
    const int steps = stack().count();
    m_item->myUpdate(live(), m_version->settingsAsset()->settings.layerByID(kLayer));
    EXPECT_EQ(m_item->pos(), QPointF(51, 41));
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(ShapeItem, ADrawingShapeTakesPointsAndIsNotDragged)
{
    live()->setInputMode(CShapeRegion::eCreating);
    const int before = stack().count();
    press({150, 120});
    move({190, 160});
    release({190, 160});
    EXPECT_EQ(live()->getPos(), QPoint(20, 30));
    EXPECT_EQ(live()->points().size(), 5);
    EXPECT_EQ(live()->points().last(), QPoint(130, 90));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Add Point"));
    EXPECT_EQ(stack().count(), before + 1);
}

TEST_F(ShapeItem, PointEditsAreStepsOfTheirOwn)
{
    struct Case
    {
        const char* name;
        std::function<void(ShapeItem&)> input;
        const char* undoText;
        QList<QPoint> points;
    };
    const Case cases[] = {
        {"drag a point",
         [](ShapeItem& t) {
             t.hover({220, 70});
             t.press({220, 70});
             t.move({230, 75});
             t.move({240, 80});
             t.release({240, 80});
         },
         "Move Point", {{40, 40}, {220, 50}, {200, 160}, {40, 160}}},
        {"Shift-click near an edge",
         [](ShapeItem& t) {
             t.press({140, 75}, Qt::ShiftModifier);
             t.release({140, 75});
         },
         "Add Point", {{40, 40}, {120, 45}, {200, 40}, {200, 160}, {40, 160}}},
        {"Alt-click a point",
         [](ShapeItem& t) {
             t.press({61, 189}, Qt::AltModifier);
             t.release({61, 189});
         },
         "Remove Point", {{40, 40}, {200, 40}, {200, 160}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPoint> start = live()->points();
        c.input(*this);
        EXPECT_EQ(live()->points(), c.points);
        EXPECT_EQ(stack().undoText(), QString::fromLatin1(c.undoText));
        // The live outline and its cache string follow the new points.
        live()->buildShape();
        EXPECT_EQ(live()->shapePath()->elementCount(), c.points.size() + 1);
        EXPECT_TRUE(live()->getCacheString().endsWith(QStringLiteral("%1, %2; ").arg(c.points.last().x()).arg(c.points.last().y())));
        EXPECT_EQ(live()->getPos(), QPoint(20, 30));
        stack().undo();
        EXPECT_EQ(live()->points(), start);
        m_version->settingsAsset()->closeCurrentHistory();
    }
    // Shift-click 13 pixels off the outline adds nothing.
    const int steps = stack().count();
    press({140, 83}, Qt::ShiftModifier);
    release({140, 83});
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(ShapeItem, WheelAndBracketsScaleTheShapeOrItsFeather)
{
    // Outside the outline (inside the item's bounds): the feather.
    wheel({52, 100}, 120);
    EXPECT_EQ(live()->getFeatherRadius(), 13); // 6 + 120 / 16, truncated
    EXPECT_EQ(stack().undoText(), QStringLiteral("Scale Feather Radius"));
    m_version->settingsAsset()->closeCurrentHistory();
    wheel({52, 100}, 120, Qt::ShiftModifier);
    EXPECT_EQ(live()->getFeatherRadius(), 14); // 13 + 1.875
    m_version->settingsAsset()->closeCurrentHistory();

    // Inside: the shape about its centroid.
    wheel({140, 130}, 120);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Scale Shape"));
    EXPECT_EQ(live()->points().at(0), QPoint(39, 39));
    EXPECT_EQ(live()->points().at(2), QPoint(201, 161));
    m_version->settingsAsset()->closeCurrentHistory();

    // Brackets preview on the live shape; the release posts one step.
    hover({140, 130});
    const int steps = stack().count();
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    EXPECT_EQ(stack().count(), steps);
    EXPECT_EQ(live()->getFeatherRadius(), 16);
    key(Qt::Key_BracketRight, false);
    EXPECT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Scale Feather Radius"));
    EXPECT_FALSE(live()->featherKeyed());
    EXPECT_EQ(live()->getFeatherRadius(), 16);
    // The preview was the live shape's only: undo gives the radius back.
    stack().undo();
    EXPECT_EQ(live()->getFeatherRadius(), 14);
}

TEST_F(ShapeItem, RemovingTheNextToLastPointAsksForTheRegionsRemoval)
{
    RemovalCatcher catcher;
    DeleteRegionEvent::setReceiver(&catcher);
    live()->removePoint(3);
    live()->removePoint(2);
    const int steps = stack().count();
    press({61, 71}, Qt::AltModifier);
    release({61, 71});
    QCoreApplication::sendPostedEvents(&catcher);
    DeleteRegionEvent::setReceiver(nullptr);
    EXPECT_EQ(stack().count(), steps) << stack().undoText().toStdString();
    EXPECT_EQ(catcher.requests, (QList<QPair<int, int>>{{kLayer, kRegion}}));
}

TEST_F(ShapeItem, DrawsOnlyInRegionModesAndLeavesTheRightButton)
{
    hover({140, 130});
    screenshot(QStringLiteral("region-item-polygon-mode-hovered.png"));
    const QImage shown = m_view->grab().toImage();
    m_host->mode = RegionHost::ePan;
    screenshot(QStringLiteral("region-item-pan-mode.png"));
    const QImage hidden = m_view->grab().toImage();
    EXPECT_NE(shown, hidden);
    EXPECT_TRUE(m_item->isVisible());

    // The right button neither moves nor edits; without a context view
    // the menu is the view's.
    m_host->mode = RegionHost::ePolygon;
    const int steps = stack().count();
    press({140, 130}, Qt::NoModifier, Qt::RightButton);
    move({180, 170}, Qt::RightButton);
    release({180, 170}, Qt::RightButton);
    EXPECT_EQ(stack().count(), steps);
    EXPECT_EQ(live()->getPos(), QPoint(20, 30));
    EXPECT_EQ(m_item->contextView(), nullptr);

    int made = 0;
    SettingsRegionItem::setContextViewFactory([&made](SettingsRegion*, int) {
        ++made;
        return new QLabel(QStringLiteral("shape"));
    });
    for (int i = 0; i < 2; ++i) {
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setScreenPos(QPoint(300 + i, 200));
        m_scene.sendEvent(m_item, &event);
        EXPECT_TRUE(event.isAccepted());
    }
    SettingsRegionItem::setContextViewFactory(nullptr);
    EXPECT_EQ(made, 1);
    ASSERT_NE(m_item->contextView(), nullptr);
    EXPECT_EQ(m_item->contextView()->pos(), QPoint(301, 200));
}

TEST_F(ShapeItem, AShapeGoneLeavesAnInertItem)
{
    Settings change(false);
    auto* layer = new SettingsLayer;
    layer->layerId = kLayer;
    layer->layerPos = 1;
    layer->delRegions << kRegion;
    change.addLayer(layer);
    m_version->settingsAsset()->changeSettings(&change);
    EXPECT_EQ(live(), nullptr);
    EXPECT_EQ(m_item->liveShape(), nullptr);
    EXPECT_TRUE(m_item->boundingRect().isEmpty());
    press({140, 130});
    release({140, 130});
}

TEST_F(ShapeItem, RandomEditsUndoAndRedoToTheSameStates)
{
    std::mt19937 random(91);
    QList<QString> states{live()->toString()};
    QList<QPointF> corners;
    for (int step = 0; step < 24; ++step) {
        const QList<QPoint> points = live()->points();
        const QPoint pos = live()->getPos();
        const QPointF corner = QPointF(pos + points.at(int(random() % points.size())));
        const int before = stack().count();
        switch (random() % 5) {
        case 0:
            press({pos.x() + 120.0, pos.y() + 95.0});
            move({pos.x() + 120.0 + int(random() % 20), pos.y() + 95.0 + int(random() % 20)});
            release({pos.x() + 130.0, pos.y() + 100.0});
            break;
        case 1:
            hover(corner);
            press(corner);
            move(corner + QPointF(int(random() % 9) - 4, int(random() % 9) - 4));
            release(corner);
            break;
        case 2:
            wheel({pos.x() + 120.0, pos.y() + 95.0}, random() % 2 ? 120 : -120);
            break;
        case 3:
            wheel({pos.x() + 14.0, pos.y() + 95.0}, random() % 2 ? 120 : -120);
            break;
        default:
            hover({pos.x() + 120.0, pos.y() + 95.0});
            key(Qt::Key_BracketLeft);
            key(Qt::Key_BracketLeft, false);
            break;
        }
        m_item->myUpdate(live(), m_version->settingsAsset()->settings.layerByID(kLayer));
        m_version->settingsAsset()->closeCurrentHistory();
        if (stack().count() == before + 1)
            states.append(live()->toString());
        ASSERT_EQ(stack().count(), states.size()) << step;
    }
    // Walk the stack to random indexes: each shows the state it had.
    for (int i = 0; i < 30; ++i) {
        const int index = 1 + int(random() % states.size());
        stack().setIndex(index);
        ASSERT_EQ(live()->toString(), states.at(index - 1)) << index;
    }
    stack().setIndex(stack().count());
    // The catalog row holds the same text form.
    ASSERT_TRUE(VersionAllocator::instance()->writeSettings(false, {m_version->id()}));
    EXPECT_EQ(optionOf(m_version->id(), QStringLiteral("-region-%1-Polygon").arg(kRegion), kLayer).toString(),
              states.last());
    // And the sidecar of the live settings, read by exiftool, holds the last
    // outline and feather.
    sidecartest::SidecarItem item;
    item.name = QStringLiteral("shape.jpg");
    item.settings = Settings(&m_version->settingsAsset()->settings);
    const sidecartest::ToolRun run = regionstest::exiftoolOfSidecar(item);
    const QString points = CShapeRegion::pointListToString(live()->points());
    EXPECT_TRUE(run.output.contains(QStringLiteral(">%1<").arg(points))) << points.toStdString() << "\n"
                                                                          << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral(">%1<").arg(live()->getFeatherRadius())))
        << run.output.toStdString();
}
