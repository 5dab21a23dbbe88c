// A brush region's item on a live version: strokes painted with the brush
// tool (Shift: eraser) become undoable steps, other tools leave the clicks
// to the items below, the keys and the wheel size the brush without a step,
// and the display shows the committed strokes only while asked to, erasers
// as holes, at the view's scale.
#include "RegionViewRig.h"

#include "CameraTestSupport.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "regions/BrushRegion.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "SettingsTestSupport.h"
#include "ui/regions/BrushRegionItem.h"
#include "ui/regions/RegionItemKinds.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace regionstest;

namespace {

class BrushItem : public RegionViewRig
{
protected:
    static constexpr int kLayer = 1;
    static constexpr int kRegion = 3;

    void SetUp() override
    {
        RegionViewRig::SetUp();
        settingstest::ensureEnvironment();
        RegionKinds::install();
        RegionItemKinds::install();
        m_host->mode = RegionHost::eBrush;
        auto* brush = new CBrushRegion(QSize(400, 300));
        brush->regionid = kRegion;
        brush->regionpos = 0;
        addLayerWith(brush, kLayer, 1);
        ASSERT_NE(live(), nullptr);
        m_item = dynamic_cast<CBrushRegionItem*>(
            live()->createGraphicsItem(m_version, m_version->settingsAsset(), kLayer, 1, kRegion, &m_scene, m_surface));
        ASSERT_NE(m_item, nullptr);
        EXPECT_EQ(m_item->zValue(), -10000);
        m_scene.setFocusItem(m_item);
    }
    void TearDown() override
    {
        delete m_item;
        m_item = nullptr;
        RegionViewRig::TearDown();
    }

    CBrushRegion* live() const { return dynamic_cast<CBrushRegion*>(liveRegion(kLayer, kRegion)); }
    void stroke(const QList<QPointF>& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(points.first(), modifiers);
        for (int i = 1; i < points.size(); ++i)
            move(points.at(i), Qt::LeftButton, modifiers);
        release(points.last());
    }
    QImage grabbed()
    {
        m_view->viewport()->update();
        QApplication::processEvents();
        return m_view->grab().toImage();
    }
    QColor at(const QImage& image, QPointF scene) const { return image.pixelColor(m_view->mapFromScene(scene)); }
    Commander& stack() { return *Commander::instance(); }

    CBrushRegionItem* m_item = nullptr;
};

} // namespace

TEST_F(BrushItem, StrokesArePaintedAsUndoableStepsShiftErases)
{
    stroke({{100, 100}, {150.4, 120.6}, {200, 150}});
    ASSERT_EQ(live()->strokes().size(), 1);
    const CBrushStroke* first = live()->strokes().first();
    EXPECT_EQ(first->points(), (QVector<QPoint>{{100, 100}, {150, 121}, {200, 150}}));
    EXPECT_EQ(first->paintMode(), CBrushStroke::eNormal);
    EXPECT_EQ(first->brushSize(), 80);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Add brush stroke"));
    EXPECT_TRUE(live()->points().isEmpty());
    EXPECT_TRUE(m_item->liveTiles().isEmpty());
    // Strokes fold into one history step until another edit closes it.
    m_version->settingsAsset()->closeCurrentHistory();

    live()->setBrushSize(30);
    stroke({{100, 150}, {250, 150}}, Qt::ShiftModifier);
    ASSERT_EQ(live()->strokes().size(), 2);
    EXPECT_EQ(live()->strokes()[1]->paintMode(), CBrushStroke::eEraser);
    EXPECT_EQ(live()->strokes()[1]->brushSize(), 30);
    EXPECT_FALSE(live()->eraserThisStroke());

    stack().undo();
    ASSERT_EQ(live()->strokes().size(), 1);
    stack().redo();
    ASSERT_EQ(live()->strokes().size(), 2);

    // Another tool leaves the clicks to the items below.
    m_host->mode = RegionHost::ePolygon;
    const int steps = stack().count();
    stroke({{50, 50}, {120, 60}});
    EXPECT_EQ(live()->strokes().size(), 2);
    EXPECT_TRUE(live()->points().isEmpty());
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(BrushItem, KeysAndTheWheelSizeTheBrushWithoutASteps)
{
    const struct
    {
        int from;
        QList<int> deltas;
        Qt::KeyboardModifiers modifiers;
        int want;
    } cases[] = {
        {80, {120}, Qt::NoModifier, 87},
        {80, {-120}, Qt::NoModifier, 72},
        {5, {-120}, Qt::NoModifier, 2},
        {80, {120}, Qt::ShiftModifier, 81},
        {80, {-120}, Qt::ShiftModifier, 78},
        {398, {120}, Qt::NoModifier, 400},
        // A touchpad's small steps add up to a notch's.
        {80, {30, 30, 30, 30}, Qt::NoModifier, 87},
    };
    const int steps = stack().count();
    for (const auto& c : cases) {
        live()->setBrushSize(c.from);
        for (int d : c.deltas)
            wheel({200, 150}, d, c.modifiers);
        EXPECT_EQ(live()->brushSize(), c.want) << c.from << " by " << c.deltas.size();
    }
    live()->setBrushSize(80);
    key(Qt::Key_BracketLeft);
    EXPECT_EQ(live()->brushSize(), 79);
    key(Qt::Key_BracketLeft, false);
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    EXPECT_EQ(live()->brushSize(), 81);
    key(Qt::Key_BracketRight, false);
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(BrushItem, CommittedStrokesShowOnlyWhenAskedAndErasersLeaveHoles)
{
    live()->setIntensity(1.0);
    live()->setBrushSize(40);
    stroke({{50, 100}, {350, 100}});
    live()->setBrushSize(20);
    stroke({{200, 40}, {200, 160}}, Qt::ShiftModifier);
    ASSERT_EQ(live()->strokes().size(), 2);
    const QColor background = at(grabbed(), {120, 250});

    // Hidden: only the outline would show, and the pointer is elsewhere.
    QImage shown = grabbed();
    EXPECT_EQ(at(shown, {120, 100}), background);
    // Space shows them until it is released.
    key(Qt::Key_Space);
    shown = grabbed();
    EXPECT_NE(at(shown, {120, 100}), background);
    EXPECT_EQ(at(shown, {200, 100}), background); // erased
    key(Qt::Key_Space, false);
    EXPECT_EQ(at(grabbed(), {120, 100}), background);

    // Shown, at 200 %: tiles at image resolution, magnified; the eraser's
    // pixels are transparent in them.
    live()->setShowStrokes(true);
    m_view->scale(2, 2);
    m_view->centerOn(200, 100);
    shown = grabbed();
    EXPECT_NE(at(shown, {120, 100 + 17}), background); // size 40: 20 either side
    EXPECT_EQ(at(shown, {120, 100 + 23}), background);
    const QImageTile* tile = m_item->strokeTiles().value(QImageTile::keyForXY(0, 0));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(qAlpha(tile->image->pixel(200, 100)), 0);
    EXPECT_GT(qAlpha(tile->image->pixel(120, 100)), 200);
    // A paint at the same scale reuses the composed tiles.
    grabbed();
    EXPECT_EQ(m_item->strokeTiles().value(QImageTile::keyForXY(0, 0)), tile);

    // At 50 % the dabs are stamped at half size in device pixels.
    m_view->resetTransform();
    m_view->scale(0.5, 0.5);
    shown = grabbed();
    EXPECT_NE(at(shown, {120, 100 + 14}), background);
    EXPECT_EQ(at(shown, {120, 100 + 28}), background);
    screenshot(QStringLiteral("region-item-brush-strokes.png"));
}

TEST_F(BrushItem, ADragAsLongAsAStoredStrokeGoesOnInANewOne)
{
    press({20, 20});
    const int n = CShapeRegion::kMaxPoints + 50;
    for (int i = 1; i <= n; ++i)
        move({20.0 + i % 350, 20.0 + i / 350});
    release({20.0 + n % 350, 20.0 + n / 350});
    ASSERT_EQ(live()->strokes().size(), 2);
    EXPECT_EQ(live()->strokes()[0]->points().size(), CShapeRegion::kMaxPoints);
    // The second begins where the first ended: no gap in the paint.
    EXPECT_EQ(live()->strokes()[1]->points().first(), live()->strokes()[0]->points().last());
    // Both read back from the stored form.
    CBrushRegion back;
    ASSERT_TRUE(back.fromString(live()->toString()));
    EXPECT_EQ(back.strokes().size(), 2);
}

TEST_F(BrushItem, AStrokeOnFiftyMegapixelsIsKept)
{
    Version big = ready(versionOf(QStringLiteral("big.jpg"), cameratest::makeJpeg(10000, 5000)));
    ASSERT_TRUE(big);
    ASSERT_EQ(big->mipSize(0), QSize(10000, 5000));
    std::swap(m_version, big);
    auto* brush = new CBrushRegion(QSize(10000, 5000));
    brush->regionid = kRegion;
    brush->regionpos = 0;
    addLayerWith(brush, kLayer, 1);
    delete m_item;
    m_item = dynamic_cast<CBrushRegionItem*>(
        live()->createGraphicsItem(m_version, m_version->settingsAsset(), kLayer, 1, kRegion, &m_scene, m_surface));
    ASSERT_NE(m_item, nullptr);
    stroke({{50, 50}, {300, 200}});
    EXPECT_EQ(live()->strokes().size(), 1);
    delete m_item;
    m_item = nullptr;
    std::swap(m_version, big);
}
