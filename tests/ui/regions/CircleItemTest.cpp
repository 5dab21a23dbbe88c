// The on-image items of a circle and of a circle clone spot on a live
// version: a drag, the bracket keys, the wheel and a source drag become
// undoable settings steps through the program's undo stack; hover shows
// which ring the pointer is on; the items draw only with a region tool
// chosen and keep "[" and "]" from paging while one is.
#include "RegionViewRig.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "regions/CircularRegions.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "SettingsTestSupport.h"
#include "ui/regions/CircularRegionItems.h"
#include "ui/regions/RegionItemKinds.h"
#include "ui/regions/CircleContextViews.h"
#include "ui/regions/RegionContextPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QLabel>
#include <QStandardPaths>

#include <random>

using namespace regionstest;

namespace {

class CircleItem : public RegionViewRig
{
protected:
    static constexpr int kLayer = 1;
    static constexpr int kRegion = 3;
    static constexpr int kSpot = 1;

    void SetUp() override
    {
        // The preferences the wheel writes stay the test's own.
        QStandardPaths::setTestModeEnabled(true);
        RegionViewRig::SetUp();
        settingstest::ensureEnvironment();
        RegionKinds::install();
        RegionItemKinds::install();
        globals->settings.remove(QStringLiteral("regions"));
        m_host->mode = RegionHost::eCircle;

        auto* round = new CircularSettingsRegion;
        round->regionid = kRegion;
        round->regionpos = 0;
        round->setCentre({200, 150});
        round->setRad1(75);
        round->setRad2(200);
        addLayerWith(round, kLayer, 1);
        auto* clone = new CircularCloneRegion;
        clone->regionid = kSpot;
        clone->regionpos = 0;
        clone->setCentre({100, 100});
        clone->setOffset({150, 60});
        addLayerWith(clone, Settings::kHealCloneLayerId, 2);
        ASSERT_NE(circle(), nullptr);
        ASSERT_NE(spot(), nullptr);
    }
    void TearDown() override
    {
        delete m_item;
        m_item = nullptr;
        globals->settings.remove(QStringLiteral("regions"));
        RegionViewRig::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }

    CircularSettingsRegion* circle() const
    {
        return dynamic_cast<CircularSettingsRegion*>(liveRegion(kLayer, kRegion));
    }
    CircularCloneRegion* spot() const
    {
        return dynamic_cast<CircularCloneRegion*>(liveRegion(Settings::kHealCloneLayerId, kSpot));
    }
    // The item of the circle (or of the spot), made as the image item makes
    // it.
    CircularRegionItem* makeItem(bool ofSpot = false)
    {
        delete m_item;
        SettingsRegion* region = ofSpot ? static_cast<SettingsRegion*>(spot()) : circle();
        const int layer = ofSpot ? Settings::kHealCloneLayerId : kLayer;
        m_item = dynamic_cast<CircularRegionItem*>(region->createGraphicsItem(
            m_version, m_version->settingsAsset(), layer, ofSpot ? 2 : 1, region->regionid, &m_scene, m_surface));
        EXPECT_NE(m_item, nullptr);
        return m_item;
    }
    void bracket(int key)
    {
        this->key(key, true);
        this->key(key, false);
    }
    Commander& stack() { return *Commander::instance(); }
    // The newest history step's row for a region.
    QString stepRow(const QString& name) const
    {
        SettingsHistoryRecord* step = m_version->settingsAsset()->currentHistoryRecord();
        if (!step)
            return QString();
        for (const NewSettingsItem& row : step->items())
            if (row.name == name)
                return row.value;
        return QString();
    }

    CircularRegionItem* m_item = nullptr;
};

} // namespace

TEST_F(CircleItem, DraggingMovesTheCircleAsOneUndoStep)
{
    makeItem();
    EXPECT_EQ(m_item->pos(), QPointF(200, 150));
    const int before = stack().count();
    press({200, 150});
    move({210.4, 155.6});
    move({230.6, 161.2});
    release({230.6, 161.2});
    EXPECT_EQ(circle()->centre(), QPoint(231, 161));
    EXPECT_EQ(circle()->rad2(), 200);
    EXPECT_EQ(stack().count(), before + 1); // the moves fold into one step
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Circular Region"));
    EXPECT_GT(m_host->changes, 0);

    stack().undo();
    EXPECT_EQ(circle()->centre(), QPoint(200, 150));
    stack().redo();
    EXPECT_EQ(circle()->centre(), QPoint(231, 161));

    // Following the settings moves the item without a step.
    const int steps = stack().count();
    m_item->myUpdate(circle(), m_version->settingsAsset()->settings.layerByID(kLayer));
    EXPECT_EQ(m_item->pos(), QPointF(231, 161));
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(CircleItem, BracketKeysWidenAndNarrowTheFeather)
{
    makeItem();
    m_scene.setFocusItem(m_item);
    const int before = stack().count();
    for (int i = 0; i < 5; ++i)
        bracket(Qt::Key_BracketLeft);
    EXPECT_EQ(circle()->rad2(), 195);
    EXPECT_EQ(circle()->rad1(), 75);
    EXPECT_GT(stack().count(), before);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Scale Circular Feather"));
    while (stack().index() > before)
        stack().undo();
    EXPECT_EQ(circle()->rad2(), 200);

    // The outer radius stays two pixels out of the inner one.
    circle()->setRad2(77);
    bracket(Qt::Key_BracketLeft);
    EXPECT_EQ(circle()->rad2(), 77);
    bracket(Qt::Key_BracketRight);
    EXPECT_EQ(circle()->rad2(), 78);

    // While a region tool is chosen the brackets belong to the item, not to
    // the image paging shortcuts; in pan mode they page.
    for (int mode : {int(RegionHost::eCircle), int(RegionHost::ePan)}) {
        m_host->mode = mode;
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"));
        override.ignore();
        QApplication::sendEvent(m_view.get(), &override);
        EXPECT_EQ(override.isAccepted(), mode == RegionHost::eCircle) << mode;
    }
}

TEST_F(CircleItem, FeatherKeysOnASpotKeepItsSource)
{
    makeItem(true);
    m_scene.setFocusItem(m_item);
    bracket(Qt::Key_BracketRight);
    ASSERT_NE(spot(), nullptr);
    EXPECT_EQ(spot()->rad2(), 46);
    EXPECT_EQ(spot()->offset(), QPoint(150, 60));
    // The step's row, which a replay reads back, holds the clone fields.
    const QString row = stepRow(QStringLiteral("-region-1-CircleClone"));
    EXPECT_TRUE(row.contains(QStringLiteral("150 60"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("compositionMode"))) << row.toStdString();
}

TEST_F(CircleItem, TheWheelScalesTheCircleOrItsFeather)
{
    const struct
    {
        const char* what;
        QPointF at; // scene
        int delta;
        Qt::KeyboardModifiers modifiers;
        int rad1, rad2, wantRad1, wantRad2;
    } cases[] = {
        {"inner area", {210, 150}, 120, Qt::NoModifier, 75, 200, 82, 207},
        {"on the ring", {200 + 120, 150}, 120, Qt::NoModifier, 75, 200, 75, 207},
        {"inner area, Shift", {210, 150}, 120, Qt::ShiftModifier, 75, 200, 76, 201},
        {"notch down", {210, 150}, -120, Qt::NoModifier, 75, 200, 67, 192},
        // The inner radius would go below zero: it becomes 5.
        {"negative", {200, 150}, -240, Qt::NoModifier, 10, 40, 5, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        circle()->setRad1(c.rad1);
        circle()->setRad2(c.rad2);
        makeItem();
        wheel(c.at, c.delta, c.modifiers);
        EXPECT_EQ(circle()->rad1(), c.wantRad1);
        EXPECT_EQ(circle()->rad2(), c.wantRad2);
        EXPECT_EQ(stack().undoText(), QStringLiteral("Scale Circular Region"));
    }
    // The last size is what new circles start with.
    CircularSettingsRegion next;
    next.loadPrefs();
    EXPECT_EQ(QPoint(next.rad1(), next.rad2()), QPoint(5, 25));
}

TEST_F(CircleItem, HealSpotsKeepTheirLimitsUnderTheWheel)
{
    const struct
    {
        const char* what;
        double dx; // from the spot's centre
        int rad1, rad2, delta, wantRad1, wantRad2;
        bool posts;
    } cases[] = {
        {"inner at 50 does not grow", 0, 50, 80, 120, 50, 80, false},
        {"feather at 75 does not widen", 60, 20, 95, 120, 20, 95, false},
        {"a scaled spot keeps its feather", 0, 20, 95, 120, 27, 102, true},
        {"inner capped at 50", 0, 45, 60, 120, 50, 67, true},
        {"feather capped at 75", 40, 10, 83, 120, 10, 85, true},
        {"shrinking is allowed", 0, 50, 125, -120, 42, 117, true},
    };
    spot()->setCompositionMode(ICloneRegion::kHeal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spot()->setRad1(c.rad1);
        spot()->setRad2(c.rad2);
        makeItem(true);
        // Each case's step on its own (the wheel's steps fold together).
        stack().clear();
        wheel({100 + c.dx, 100}, c.delta);
        EXPECT_EQ(spot()->rad1(), c.wantRad1);
        EXPECT_EQ(spot()->rad2(), c.wantRad2);
        EXPECT_EQ(stack().count(), c.posts ? 1 : 0);
        EXPECT_EQ(spot()->compositionMode(), ICloneRegion::kHeal);
    }
}

TEST_F(CircleItem, HoverShowsWhichRingThePointerIsOn)
{
    circle()->setRad1(20);
    circle()->setRad2(45);
    makeItem();
    // The tolerance is in image pixels: the same at every zoom.
    for (double zoom : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        m_view->resetTransform();
        m_view->scale(zoom, zoom);
        m_view->centerOn(200, 150);
        const struct
        {
            double dx;
            Qt::CursorShape shape;
        } cases[] = {{22, Qt::SizeFDiagCursor}, // 2 outside the inner ring
                     {32, Qt::OpenHandCursor},
                     {44, Qt::SizeFDiagCursor},
                     {10, Qt::OpenHandCursor}};
        for (const auto& c : cases) {
            m_item->unsetCursor();
            hover({200 + c.dx, 150});
            EXPECT_EQ(m_item->cursor().shape(), c.shape) << c.dx;
        }
    }
    // Outside the outer ring the hover is left to the items below.
    m_view->resetTransform();
    QGraphicsSceneHoverEvent outside(QEvent::GraphicsSceneHoverMove);
    outside.setPos(QPointF(100, 0));
    outside.setAccepted(true);
    m_scene.sendEvent(m_item, &outside);
    EXPECT_FALSE(outside.isAccepted());
}

TEST_F(CircleItem, DraggingASourceMovesItAloneAsOneStep)
{
    makeItem(true);
    EXPECT_TRUE(m_item->boundingRect().contains(QPointF(150, 60))); // the source is covered
    const int before = stack().count();
    // The source is at (250, 160).
    press({250, 160});
    move({255.4, 163.6});
    move({262.6, 170.2});
    release({262.6, 170.2});
    EXPECT_EQ(spot()->offset(), QPoint(163, 70));
    EXPECT_EQ(spot()->centre(), QPoint(100, 100));
    EXPECT_EQ(stack().count(), before + 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Clone"));
    stack().undo();
    EXPECT_EQ(spot()->offset(), QPoint(150, 60));
    stack().redo();
    EXPECT_EQ(spot()->offset(), QPoint(163, 70));

    // A heal spot shows no source: a press there moves the whole spot
    // (here the source overlaps the spot).
    spot()->setCompositionMode(ICloneRegion::kHeal);
    spot()->setOffset({30, 0});
    makeItem(true);
    press({128, 100});
    move({138, 104});
    release({138, 104});
    EXPECT_EQ(spot()->offset(), QPoint(30, 0));
    EXPECT_EQ(spot()->centre(), QPoint(110, 104));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Move Circular Region"));
}

TEST_F(CircleItem, ItemsDrawOnlyInRegionModesAndTheSourceOnlyForClones)
{
    auto imageOf = [this](int mode) {
        m_host->mode = mode;
        m_view->viewport()->update();
        QApplication::processEvents();
        return m_view->grab().toImage();
    };
    makeItem(true);
    const QImage pan = imageOf(RegionHost::ePan);
    const QImage brush = imageOf(RegionHost::eBrush);
    EXPECT_NE(pan, brush);
    for (int mode : {7, 8, 9})
        EXPECT_EQ(imageOf(mode), brush) << mode;
    // The source ring at (250, 160) is drawn red for a clone spot.
    const QPoint ring = m_view->mapFromScene(QPointF(250 + 25, 160));
    const QColor c = brush.pixelColor(ring);
    EXPECT_GT(c.red(), c.green() + 60) << c.name().toStdString();
    screenshot(QStringLiteral("region-item-circles.png"));

    spot()->setCompositionMode(ICloneRegion::kHeal);
    const QImage heal = imageOf(RegionHost::eCircle);
    const QColor h = heal.pixelColor(ring);
    EXPECT_LT(h.red(), h.green() + 30) << h.name().toStdString();
}

TEST_F(CircleItem, TheContextMenuOpensTheRegionsViewAndAGoneRegionLeavesAnInertItem)
{
    makeItem();
    for (int i = 0; i < 2; ++i) {
        QGraphicsSceneContextMenuEvent menu(QEvent::GraphicsSceneContextMenu);
        menu.setScreenPos(QPoint(300 + i, 200));
        menu.ignore();
        m_scene.sendEvent(m_item, &menu);
        EXPECT_TRUE(menu.isAccepted());
    }
    // The popup is made once, then reused and moved.
    auto* popup = qobject_cast<RegionContextPopup*>(m_item->contextView());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("CircleContextHud"));
    EXPECT_NE(dynamic_cast<CircleContextView*>(popup->view()), nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), QPoint(301, 200));

    // The layer drops the region: the item draws nothing and takes nothing.
    auto* change = new Settings(false);
    auto* layer = new SettingsLayer;
    layer->layerId = kLayer;
    layer->layerPos = 1;
    layer->delRegions = {kRegion};
    change->addLayer(layer);
    QList<DbID> ids{m_version->id()};
    ASSERT_TRUE(stack().push(new SettingsChangedCmd(ids, change, QStringLiteral("Delete Region"), {})));
    EXPECT_EQ(circle(), nullptr);
    EXPECT_EQ(m_item->liveRegion(), nullptr);
    EXPECT_TRUE(m_item->boundingRect().isEmpty());
    const int steps = stack().count();
    wheel({200, 150}, 120);
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(CircleItem, RandomEditsUndoAndRedoGiveBackEachStateExactly)
{
    std::mt19937 random(1231);
    // The text forms of both regions at each undo index, as first seen.
    QMap<int, QString> seen;
    auto state = [this] { return circle()->toString() + spot()->toString(); };
    auto check = [&](const char* what, int round) {
        const int index = stack().index();
        const QString now = state();
        if (!seen.contains(index))
            seen.insert(index, now);
        else {
            EXPECT_EQ(now, seen.value(index)) << what << " at round " << round << ", index " << index;
        }
    };
    m_version->settingsAsset()->closeCurrentHistory();
    // The layers the regions came with stay.
    const int base = stack().index();
    check("start", -1);
    int deepest = base;
    for (int round = 0; round < 40; ++round) {
        const bool onSpot = random() % 2;
        const QPointF centre = onSpot ? QPointF(spot()->centre()) : QPointF(circle()->centre());
        makeItem(onSpot);
        m_scene.setFocusItem(m_item);
        const int op = int(random() % 7);
        const QPointF d(int(random() % 21) - 10, int(random() % 21) - 10);
        switch (op) {
        case 0: // a drag of the whole circle
            press(centre);
            move(centre + d / 2);
            move(centre + d);
            release(centre + d);
            break;
        case 1: // the wheel inside or on the ring
            wheel(centre + QPointF(random() % 2 ? 0 : 70, 0), random() % 2 ? 120 : -120);
            break;
        case 2: // feather keys
            for (int i = int(random() % 3); i >= 0; --i)
                bracket(random() % 2 ? Qt::Key_BracketLeft : Qt::Key_BracketRight);
            break;
        case 3: // the spot's source
            if (onSpot) {
                const QPointF source = centre + QPointF(spot()->offset());
                press(source);
                move(source + d);
                release(source + d);
            }
            break;
        case 4:
            if (stack().index() > base)
                stack().undo();
            break;
        case 5:
            stack().redo();
            break;
        default:
            stack().setIndex(base + int(random() % (stack().count() - base + 1)));
            break;
        }
        // Each step closes, as another edit between them would.
        m_version->settingsAsset()->closeCurrentHistory();
        if (op < 4) {
            // An edit replaces the state here and drops those after it.
            while (!seen.isEmpty() && seen.lastKey() >= stack().index())
                seen.remove(seen.lastKey());
            check("edit", round);
        } else {
            check("move along the stack", round);
        }
        deepest = std::max(deepest, stack().index());
    }
    // The edits made steps to go back and forth over.
    EXPECT_GT(deepest - base, 5);
}
