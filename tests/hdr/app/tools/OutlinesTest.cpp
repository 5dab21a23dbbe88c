// The brush outlines and the clone brush tool over a real viewer, driven by
// real mouse and hover events through the viewport; what the outlines draw
// is measured on grabs of the view.
#include "../ShellTestSupport.h"

#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/tools/CloneBrushTool.h"
#include "app/tools/RegionInteractive.h"
#include "app/tools/RegionInteractivePressedTool.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using hdrtest::filledImage;
using hdrtest::screenshotPath;

namespace {

// Records every message; answers nothing else.
class OutlinePrompt : public UserPrompt
{
public:
    OutlinePrompt() { install(this); }
    ~OutlinePrompt() override { install(nullptr); }
    void inform(Severity, QString const& title, QString const& text) override
    {
        titles << title;
        messages << text;
    }
    bool confirm(QString const&, QString const&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList titles;
    QStringList messages;
};

// A black picture in a real viewer, a tool attached, at a zoom.
struct OutlineView
{
    DefaultPhaseHDRImageScenePivot pivot{new HDRImageScene};
    HDRImageViewer viewer;

    OutlineView(HDRTool* tool, quint32 zoom = 100, QSize picture = QSize(300, 240))
    {
        pivot.setImage(new PhaseImage(filledImage(picture.width(), picture.height(), Format8Bit, 0),
                                      PhaseHDRImageScenePivot::Initialized));
        viewer.resize(700, 560);
        viewer.show();
        viewer.setHDRImageScenePivot(&pivot);
        QCoreApplication::processEvents();
        viewer.zoomView(zoom);
        QCoreApplication::processEvents();
        if (tool)
            pivot.attachTool(tool);
        QCoreApplication::processEvents();
    }
    ~OutlineView()
    {
        if (pivot.getWritableHDRScene()->attachedTool())
            pivot.getWritableHDRScene()->detachTool();
    }
    QGraphicsScene* scene() { return pivot.getGraphicsScene(); }
    QWidget* port() { return viewer.viewport(); }

    void mouse(QEvent::Type type, QPointF scenePoint, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint p = viewer.mapFromScene(scenePoint);
        QMouseEvent event(type, p, port()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port(), &event);
    }
    void hover(QPointF p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void drag(QPointF p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }

    // The box, in scene pixels, of everything drawn brighter than the black
    // picture; null when nothing is.
    QRect litBox()
    {
        const QRect box = litPortBox();
        if (box.isNull())
            return box;
        const double z = viewer.zoomFactor() / 100.0;
        const QPointF origin = viewer.mapToScene(box.topLeft());
        return QRect(qRound(origin.x()), qRound(origin.y()), qRound(box.width() / z), qRound(box.height() / z));
    }
    // The same box in viewport pixels.
    QRect litPortBox()
    {
        QCoreApplication::processEvents();
        const QImage shot = port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect picture = pictureOnPort();
        QRect box;
        for (int y = picture.top(); y <= picture.bottom() && y < shot.height(); ++y)
            for (int x = picture.left(); x <= picture.right() && x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 24)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    // The viewport pixels that show the picture.
    QRect pictureOnPort()
    {
        return QRect(viewer.mapFromScene(QPointF(0, 0)),
                     viewer.mapFromScene(QPointF(pivot.current().width(), pivot.current().height())) - QPoint(1, 1));
    }
    // Lit pixels of the picture along the scene row y, as scene columns.
    std::vector<int> litColumns(int y)
    {
        QCoreApplication::processEvents();
        const QImage shot = port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<int> columns;
        const int row = viewer.mapFromScene(QPointF(0, y)).y();
        const QRect picture = pictureOnPort();
        for (int x = picture.left(); x <= picture.right(); ++x)
            if (qGray(shot.pixel(x, row)) > 24)
                columns.push_back(qRound(viewer.mapToScene(QPoint(x, row)).x()));
        return columns;
    }
};

void sendToItem(QGraphicsItem* item, QEvent::Type type, QPointF scenePos, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setPos(scenePos);
    event.setButton(button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    item->scene()->sendEvent(item, &event);
}

} // namespace

TEST(RegionOutlineTest, ShapesDrawWhatTheirSizesSay)
{
    // Each case hovers the outline to (150, 120) over a black picture and
    // measures the box of what it drew. The pen adds up to one pixel.
    struct Case
    {
        const char* name;
        std::function<RegionInteractive*()> make;
        QSize drawn;
    };
    std::vector<std::unique_ptr<RegionInteractive> > keep;
    auto ring = [](unsigned w) {
        auto* r = new InteractiveRing;
        r->setInteractiveWidth(w);
        return r;
    };
    auto dual = [](unsigned w) {
        auto* r = new InteractiveConcentricDualRing;
        r->setInteractiveWidth(w);
        return r;
    };
    auto variant = [](unsigned size, unsigned thickness, unsigned rotation, bool circle) {
        auto* v = new InteractiveVariantShape;
        v->setInteractiveSize(size);
        v->setInteractiveThickness(thickness);
        v->setInteractiveRotation(rotation);
        v->setInteractiveCircleShape(circle);
        return v;
    };
    const Case cases[] = {
        {"ring 31", [&] { return ring(31); }, QSize(31, 31)},
        {"dual ring 40", [&] { return dual(40); }, QSize(40, 40)},
        {"dual ring 5", [&] { return dual(5); }, QSize(5, 5)},
        {"variant 60 at 50 %", [&] { return variant(60, 50, 0, true); }, QSize(30, 60)},
        {"variant 60 at 0 %", [&] { return variant(60, 0, 0, true); }, QSize(1, 60)},
        {"square 40 at 100 %", [&] { return variant(40, 100, 0, false); }, QSize(40, 40)},
        {"variant 60 at 50 % turned 90", [&] { return variant(60, 50, 90, true); }, QSize(60, 30)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RegionInteractivePressedTool tool;
        OutlineView view(&tool);
        keep.emplace_back(c.make());
        tool.setInternal(keep.back().get());
        view.hover(QPointF(150, 120));
        view.hover(QPointF(150, 121));
        view.hover(QPointF(150, 120));
        const QRect box = view.litBox();
        ASSERT_FALSE(box.isNull());
        EXPECT_NEAR(box.width(), c.drawn.width(), 1.0);
        EXPECT_NEAR(box.height(), c.drawn.height(), 1.0);
        EXPECT_NEAR(box.center().x(), 150, 1.0);
        EXPECT_NEAR(box.center().y(), 120, 1.0);
        view.hover(QPointF(400, 120)); // off the picture: hidden
        EXPECT_TRUE(view.litBox().isNull());
    }
}

TEST(RegionOutlineTest, DualRingDrawsBothCirclesOnItsCentre)
{
    // Shapes outlive the tool that shows them, as in their controllers.
    InteractiveConcentricDualRing dual;
    RegionInteractivePressedTool tool;
    OutlineView view(&tool);
    dual.setInteractiveWidth(40);
    EXPECT_EQ(dual.interactiveWidth(), 40u);
    tool.setInternal(&dual);
    view.hover(QPointF(150, 120));
    view.hover(QPointF(150, 121));
    view.hover(QPointF(150, 120));
    // Along the middle row: the outer circle's two sides and the inner's.
    std::vector<int> cols = view.litColumns(120);
    ASSERT_GE(cols.size(), 4u);
    EXPECT_NEAR(cols.front(), 130, 1);
    EXPECT_NEAR(cols.back(), 169, 1);
    std::vector<int> inner;
    for (int x : cols)
        if (x > 132 && x < 167)
            inner.push_back(x);
    ASSERT_GE(inner.size(), 2u);
    EXPECT_NEAR(inner.front(), 140, 1);
    EXPECT_NEAR(inner.back(), 159, 1);
    EXPECT_EQ(dual.interactiveRingShape()->boundingRect(), QRectF(-20, -20, 40, 40));
    // Width 5: diameters 5 and 5 div 2.
    dual.setInteractiveWidth(5);
    auto* item = static_cast<InteractiveConcentricDualRing::ConcentricDualRing*>(dual.interactiveRingShape());
    EXPECT_EQ(item->outerCircle(), QRect(-2, -2, 5, 5));
    EXPECT_EQ(item->innerCircle(), QRect(-1, -1, 2, 2));
}

TEST(RegionOutlineTest, ToolWithoutShapeAndShapeSwaps)
{
    InteractiveRing ring;
    InteractiveConcentricDualRing dual;
    RegionInteractivePressedTool tool;
    EXPECT_EQ(tool.interactiveWidth(), 0u);
    EXPECT_EQ(tool.interactiveRingShape(), nullptr);
    EXPECT_EQ(tool.interactiveMode(), -1);
    EXPECT_FALSE(tool.acceptHoverEvents());
    tool.setInteractiveWidth(12); // nothing to pass it to
    OutlineView view(&tool);
    view.hover(QPointF(150, 120));
    EXPECT_TRUE(view.litBox().isNull());

    ring.setInteractiveWidth(31);
    EXPECT_EQ(static_cast<QGraphicsEllipseItem*>(ring.interactiveRingShape())->rect(), QRectF(-15, -15, 31, 31));
    EXPECT_EQ(ring.interactiveWidth(), 31u);
    tool.setInternal(&ring);
    EXPECT_TRUE(tool.acceptHoverEvents());
    EXPECT_EQ(ring.interactiveRingShape()->scene(), view.scene());
    EXPECT_EQ(tool.interactiveWidth(), 31u);
    EXPECT_EQ(tool.interactiveMode(), -1);
    tool.setInternal(&dual); // swapped at once while attached
    EXPECT_EQ(ring.interactiveRingShape()->scene(), nullptr);
    EXPECT_EQ(dual.interactiveRingShape()->scene(), view.scene());
    tool.setInteractiveWidth(40);
    EXPECT_EQ(dual.interactiveWidth(), 40u);
    tool.setInternal(nullptr);
    EXPECT_EQ(dual.interactiveRingShape()->scene(), nullptr);
    EXPECT_FALSE(tool.acceptHoverEvents());

    // Detaching forgets the shape; attaching again shows none.
    tool.setInternal(&ring);
    view.pivot.detachTool(&tool);
    EXPECT_EQ(tool.internal(), nullptr);
    EXPECT_EQ(ring.interactiveRingShape()->scene(), nullptr);
    view.pivot.attachTool(&tool);
    view.hover(QPointF(150, 120));
    view.hover(QPointF(151, 120));
    EXPECT_TRUE(view.litBox().isNull());
    // Outside a scene only the pointer changes; attaching adds the item.
    view.pivot.detachTool(&tool);
    tool.setInternal(&ring);
    EXPECT_EQ(ring.interactiveRingShape()->scene(), nullptr);
    view.pivot.attachTool(&tool);
    EXPECT_EQ(ring.interactiveRingShape()->scene(), view.scene());
}

TEST(RegionOutlineTest, VariantShapeGeometry)
{
    InteractiveVariantShape v;
    EXPECT_EQ(v.interactiveWidth(), 32u);
    v.setInteractiveSize(10);
    EXPECT_EQ(v.interactiveWidth(), 20u);
    v.setInteractiveSize(60);
    v.setInteractiveThickness(50);
    EXPECT_EQ(v.variantItem()->outlineRect(), QRect(-15, -30, 30, 60));
    v.setInteractiveThickness(0);
    EXPECT_EQ(v.variantItem()->outlineRect().width(), 1);
    v.setInteractiveRotation(45);
    // The square (-30, -30, 60, 60) turned 45 degrees: about 84.85 across.
    EXPECT_NEAR(v.interactiveRingShape()->boundingRect().width(), 60 * std::sqrt(2.0), 1e-9);

    const struct
    {
        unsigned hardness;
        int roundness;
    } corners[] = {{100, 0}, {1, 99}, {50, 50}, {0, 99}, {101, 99}};
    for (auto const& c : corners) {
        v.setInteractiveHardness(c.hardness);
        EXPECT_EQ(v.variantItem()->roundness(), c.roundness) << c.hardness;
    }

    InteractiveVariantShape crossed;
    crossed.setCross(true);
    crossed.setInteractiveSize(70);
    crossed.setInteractiveCircleShape(false);
    crossed.interactiveRingShape()->setPos(5, 6);
    v.copyAttribute(crossed);
    EXPECT_FALSE(v.cross());
    EXPECT_EQ(v.interactiveSize(), 70u);
    EXPECT_EQ(v.interactiveWidth(), 70u);
    EXPECT_FALSE(v.interactiveCircleShape());
    EXPECT_EQ(v.interactiveRingShape()->pos(), QPointF(0, 0));
}

TEST(RegionOutlineTest, HardSquareHasSharpCorners)
{
    // A hardness-100 square lights its corner pixel; a hardness-0 one does not.
    for (unsigned hardness : {100u, 0u}) {
        SCOPED_TRACE(hardness);
        InteractiveVariantShape v;
        RegionInteractivePressedTool tool;
        OutlineView view(&tool);
        v.setInteractiveSize(40);
        v.setInteractiveCircleShape(false);
        v.setInteractiveHardness(hardness);
        tool.setInternal(&v);
        view.hover(QPointF(150, 120));
        view.hover(QPointF(150, 121));
        view.hover(QPointF(150, 120));
        const QRect box = view.litPortBox();
        ASSERT_FALSE(box.isNull());
        EXPECT_NEAR(box.width(), 40, 1);
        const QImage shot = view.port()->grab().toImage();
        EXPECT_EQ(qGray(shot.pixel(box.topLeft())) > 24, hardness == 100);
    }
}

TEST(CloneBrushToolTest, SourceOffsetAndSignals)
{
    OutlinePrompt prompt;
    CloneBrushTool tool;
    EXPECT_EQ(tool.zValue(), 99);
    EXPECT_TRUE(tool.flags() & QGraphicsItem::ItemIsSelectable);
    const QCursor cursor = tool.toolCursor();
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 16));
    OutlineView view(&tool);
    QSignalSpy pressed(&tool, &CloneBrushTool::pressed);
    QSignalSpy moved(&tool, &CloneBrushTool::moved);
    QSignalSpy released(&tool, &CloneBrushTool::released);

    // No source yet: a warning and nothing else, the drag included.
    view.press(QPointF(100, 60));
    view.drag(QPointF(110, 70));
    view.release(QPointF(110, 70));
    ASSERT_EQ(prompt.messages, QStringList{QStringLiteral("\nRight-click to select source.\n")});
    EXPECT_EQ(prompt.titles, QStringList{QStringLiteral("Zandrel HDR")});
    EXPECT_EQ(pressed.count() + moved.count() + released.count(), 0);
    EXPECT_FALSE(tool.isRightClick());

    view.press(QPointF(40, 40), Qt::RightButton);
    view.release(QPointF(40, 40), Qt::RightButton);
    EXPECT_TRUE(tool.isRightClick());
    EXPECT_EQ(pressed.count() + moved.count() + released.count(), 0);
    view.press(QPointF(100, 60));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(tool.destinationPoint(), QPoint(100, 60));
    EXPECT_EQ(tool.sourcePoint(), QPoint(40, 40));
    view.drag(QPointF(110, 70));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(tool.sourcePoint(), QPoint(50, 50));
    EXPECT_EQ(tool.sourceOutline()->interactiveRingShape()->pos(), QPointF(50, 50));
    view.release(QPointF(110, 70));
    EXPECT_EQ(released.count(), 1);
    // A move without the button signals nothing but moves the outlines.
    view.hover(QPointF(120, 90));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(tool.destinationPoint(), QPoint(120, 90));

    // The offset stays over the next stroke.
    view.press(QPointF(200, 200));
    EXPECT_EQ(tool.sourcePoint(), QPoint(140, 180));
    view.release(QPointF(200, 200));
    // A new right click picks a new source, fixed by the next left press.
    view.press(QPointF(10, 10), Qt::RightButton);
    view.press(QPointF(30, 50));
    EXPECT_EQ(tool.sourcePoint(), QPoint(10, 10));
    view.release(QPointF(30, 50));
    // Other buttons do nothing.
    view.press(QPointF(60, 60), Qt::MiddleButton);
    EXPECT_EQ(pressed.count(), 3);

    // Truncated toward zero, not rounded.
    sendToItem(&tool, QEvent::GraphicsSceneMousePress, QPointF(10.9, -0.5), Qt::LeftButton);
    EXPECT_EQ(tool.destinationPoint(), QPoint(10, 0));
    sendToItem(&tool, QEvent::GraphicsSceneMouseRelease, QPointF(10.9, -0.5), Qt::LeftButton);

    // Attaching again forgets the source: the next left press warns.
    view.pivot.detachTool(&tool);
    EXPECT_EQ(tool.scene(), nullptr);
    EXPECT_EQ(tool.destinationOutline()->interactiveRingShape()->scene(), nullptr);
    view.pivot.attachTool(&tool);
    EXPECT_FALSE(tool.isRightClick());
    const int before = pressed.count();
    view.press(QPointF(100, 60));
    EXPECT_EQ(pressed.count(), before);
    EXPECT_EQ(prompt.messages.size(), 2);
}

TEST(CloneBrushToolTest, OutlinesFollowAndOnlyTheSourceHasTheCross)
{
    OutlinePrompt prompt;
    CloneBrushTool tool;
    tool.setInteractiveSize(40);
    tool.setInteractiveCircleShape(false);
    tool.setInteractiveThickness(60);
    tool.setInteractiveRotation(30);
    tool.setInteractiveHardness(80);
    OutlineView view(&tool);
    InteractiveVariantShape* dest = tool.destinationOutline();
    InteractiveVariantShape* source = tool.sourceOutline();
    EXPECT_FALSE(source->interactiveRingShape()->isVisible());
    EXPECT_TRUE(source->cross());
    EXPECT_FALSE(dest->cross());

    view.hover(QPointF(80, 80));
    view.press(QPointF(80, 80), Qt::RightButton);
    view.release(QPointF(80, 80), Qt::RightButton);
    EXPECT_TRUE(source->interactiveRingShape()->isVisible());
    for (InteractiveVariantShape* s : {dest, source}) {
        EXPECT_EQ(s->interactiveSize(), 40u);
        EXPECT_FALSE(s->interactiveCircleShape());
        EXPECT_EQ(s->interactiveThickness(), 60u);
        EXPECT_EQ(s->interactiveRotation(), 30u);
        EXPECT_EQ(s->interactiveHardness(), 80u);
    }
    // Picked but unused: the source stays where it was picked.
    view.hover(QPointF(200, 150));
    EXPECT_EQ(source->interactiveRingShape()->pos(), QPointF(80, 80));
    EXPECT_EQ(dest->interactiveRingShape()->pos(), QPointF(200, 150));
    view.press(QPointF(200, 150));
    view.drag(QPointF(210, 150));
    view.release(QPointF(210, 150));
    view.hover(QPointF(400, 150)); // off the picture while aligned: both hide
    EXPECT_FALSE(dest->interactiveRingShape()->isVisible());
    EXPECT_FALSE(source->interactiveRingShape()->isVisible());
    view.hover(QPointF(220, 160));
    EXPECT_TRUE(dest->interactiveRingShape()->isVisible());
    EXPECT_TRUE(source->interactiveRingShape()->isVisible());
    EXPECT_EQ(source->interactiveRingShape()->pos(), QPointF(100, 90));

    // The cross sits on the source outline only: lit pixels at the source's
    // centre, none at the brush's (the outlines are hollow).
    const QImage shot = view.port()->grab().toImage();
    auto lit = [&](QPointF p) { return qGray(shot.pixel(view.viewer.mapFromScene(p))) > 24; };
    EXPECT_TRUE(lit(QPointF(100, 90)));
    EXPECT_FALSE(lit(QPointF(220, 160)));
    EXPECT_TRUE(view.viewer.grab().save(screenshotPath("hdr-clone-outlines.png")));
}
