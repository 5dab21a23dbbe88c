// The small on-image tools over a real viewer: the pressed tool, the colour
// picker and colour identity tools with their readout window, and the
// straighten line, driven by mouse and hover events through the view.
#include "../../ShellTestSupport.h"

#include "app/tools/ColorIdentityTool.h"
#include "app/tools/ColorIdentityWidget.h"
#include "app/tools/ColorPickerTool.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/view/HDRPreviewImageItem.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/tools/StraightenTool.h"

#include <QFrame>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using hdrtest::filledImage;
using hdrtest::screenshotPath;

namespace {

// Every pixel tells where it is: red and green are x and y modulo 256, blue
// their high bits, so a sampled colour names the pixel read.
HDRImage whereImage(int width, int height)
{
    HDRImage image = filledImage(width, height);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(x & 255);
            row[3 * x + 1] = static_cast<unsigned char>(y & 255);
            row[3 * x + 2] = static_cast<unsigned char>((x >> 8) | ((y >> 8) << 4));
        }
    }
    return image;
}

QColor whereColor(int x, int y)
{
    return QColor(x & 255, y & 255, (x >> 8) | ((y >> 8) << 4));
}

// A picture for screenshots: a tilted horizon between sky and ground.
HDRImage horizonImage(int width, int height)
{
    HDRImage image = filledImage(width, height);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool sky = y < height / 2 + (x - width / 2) * 0.06;
            row[3 * x] = static_cast<unsigned char>(sky ? 110 + y / 6 : 70 + (x * 7 % 40));
            row[3 * x + 1] = static_cast<unsigned char>(sky ? 150 + y / 5 : 90 + (y % 30));
            row[3 * x + 2] = static_cast<unsigned char>(sky ? 210 : 50);
        }
    }
    return image;
}

// A real viewer over a real scene pivot, with a tool attached at a zoom.
struct ToolView
{
    DefaultPhaseHDRImageScenePivot pivot {new HDRImageScene};
    HDRImageViewer viewer;

    ToolView(HDRImage const& image, HDRTool* tool, quint32 zoom = 100, QSize size = QSize(900, 640))
    {
        pivot.setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
        viewer.resize(size);
        viewer.show();
        viewer.setHDRImageScenePivot(&pivot);
        QCoreApplication::processEvents();
        viewer.zoomView(zoom);
        if (tool)
            pivot.attachTool(tool);
        QCoreApplication::processEvents();
    }
    // Tools outlive the view; the scene must not delete them.
    ~ToolView() { scene()->detachTool(); }
    HDRImageScene* scene() { return pivot.getWritableHDRScene(); }
    QWidget* port() { return viewer.viewport(); }
    QPoint at(QPointF scenePoint) { return viewer.mapFromScene(scenePoint); }

    void mouse(QEvent::Type type, QPointF scenePoint, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint p = at(scenePoint);
        QMouseEvent event(type, p, port()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port(), &event);
    }
    void hover(QPointF p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void drag(QPointF p, Qt::MouseButtons b = Qt::LeftButton) { mouse(QEvent::MouseMove, p, Qt::NoButton, b); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
};

// The readout's labels and swatches by their object names.
struct IdentityLabels
{
    explicit IdentityLabels(QWidget* w)
        : currentRedValue(w->findChild<QLabel*>("currentRedValue")),
          currentGreenValue(w->findChild<QLabel*>("currentGreenValue")),
          originalRedValue(w->findChild<QLabel*>("originalRedValue")),
          originalGreenValue(w->findChild<QLabel*>("originalGreenValue")),
          originalBlueValue(w->findChild<QLabel*>("originalBlueValue")),
          currentColorFrame(w->findChild<QFrame*>("currentColorFrame")),
          originalColorFrame(w->findChild<QFrame*>("originalColorFrame"))
    {}
    QLabel *currentRedValue, *currentGreenValue, *originalRedValue, *originalGreenValue, *originalBlueValue;
    QFrame *currentColorFrame, *originalColorFrame;
};

// A press straight into the scene at a fractional position.
void scenePress(QGraphicsScene* scene, QPointF p, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(button);
    press.setButtons(button);
    press.setScenePos(p);
    press.setPos(p);
    QCoreApplication::sendEvent(scene, &press);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(button);
    release.setScenePos(p);
    QCoreApplication::sendEvent(scene, &release);
}

void sceneHover(QGraphicsScene* scene, QPointF p)
{
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setScenePos(p);
    move.setLastScenePos(p);
    QCoreApplication::sendEvent(scene, &move);
}

} // namespace

TEST(PressedToolTest, PressesCoverTheTargetAndEveryButton)
{
    PressedTool tool;
    EXPECT_TRUE(tool.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(tool.boundingRect(), QRectF(0, 0, 0, 0));
    QSignalSpy cursorChanges(&tool, &HDRTool::toolCursorChanged);
    tool.setToolCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(tool.toolCursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(tool.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(cursorChanges.count(), 0);
    tool.onTargetRectChanged(QRectF(10, 10, -5, 20)); // kept as given
    EXPECT_EQ(tool.boundingRect(), QRectF(10, 10, -5, 20));

    ToolView view(filledImage(801, 533), &tool);
    EXPECT_EQ(tool.boundingRect(), QRectF(0, 0, 801, 533));
    QSignalSpy pressed(&tool, &PressedTool::pressed);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        view.press(QPointF(40, 30), b);
        view.release(QPointF(40, 30), b);
    }
    ASSERT_EQ(pressed.count(), 3);
    EXPECT_EQ(pressed[2][0].toPointF(), QPointF(40, 30));
    // Outside the preview the tool is not under the pointer.
    view.press(QPointF(820, 30));
    EXPECT_EQ(pressed.count(), 3);
}

TEST(ColorToolsTest, ButtonsRoundingAndEdges)
{
    ColorPickerTool picker;
    ColorIdentityTool identity;
    const QCursor dropper = picker.toolCursor();
    ASSERT_EQ(dropper.pixmap().size(), QSize(16, 16));
    EXPECT_EQ(dropper.hotSpot(), QPoint(8, 8));
    EXPECT_EQ(picker.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(identity.toolCursor().hotSpot(), QPoint(8, 8));
    EXPECT_FALSE(identity.hasCursor()); // only the scene's preview item shows it
    EXPECT_TRUE(picker.acceptHoverEvents() && identity.acceptHoverEvents());

    // Odd sizes, so the last row and column are no multiple of anything.
    ToolView view(whereImage(801, 533), nullptr);
    HDRImageScene* scene = view.scene();
    struct Case
    {
        HDRTool* tool;
        Qt::MouseButton button;
        int presses;
    } cases[] = {
        {&picker, Qt::LeftButton, 1},
        {&picker, Qt::RightButton, 0},
        {&picker, Qt::MiddleButton, 0},
        {&identity, Qt::LeftButton, 1},
        {&identity, Qt::RightButton, 1},
        {&identity, Qt::MiddleButton, 1},
    };
    for (const Case& c : cases) {
        view.pivot.attachTool(c.tool);
        EXPECT_EQ(scene->previewItem()->cursor().hotSpot(), QPoint(8, 8));
        QSignalSpy colors(c.tool, c.tool == &picker ? SIGNAL(onColorPressed(QColor)) : SIGNAL(onColorPressed(QColor)));
        view.press(QPointF(120, 77), c.button);
        view.release(QPointF(120, 77), c.button);
        ASSERT_EQ(colors.count(), c.presses) << c.button;
        if (c.presses) {
            EXPECT_EQ(colors[0][0].value<QColor>(), whereColor(120, 77));
        }
    }

    // Rounding to the nearest pixel, halves upward; positions rounding
    // outside the preview read its nearest edge pixel.
    const struct
    {
        QPointF pos;
        QPoint pixel;
    } samples[] = {
        {{10.5, 3.49}, {11, 3}},
        {{2.5, 7.5}, {3, 8}},
        {{800.6, 200}, {800, 200}},
        {{300, 532.5}, {300, 532}},
        {{-0.7, 100}, {0, 100}},
        {{100, -3.2}, {100, 0}},
        {{-40, 900}, {0, 532}},
        {{800.49, 532.49}, {800, 532}},
    };
    for (HDRTool* tool : {static_cast<HDRTool*>(&picker), static_cast<HDRTool*>(&identity)}) {
        view.pivot.attachTool(tool);
        QSignalSpy pressedColors(tool, SIGNAL(onColorPressed(QColor)));
        QSignalSpy hoveredColors(tool, SIGNAL(onColorHovered(QColor)));
        int inside = 0;
        for (const auto& s : samples) {
            const QColor expected = whereColor(s.pixel.x(), s.pixel.y());
            scenePress(scene, s.pos, Qt::LeftButton);
            // Presses reach the tool where it lies under the pointer.
            if (QRectF(0, 0, 801, 533).contains(s.pos)) {
                ++inside;
                ASSERT_EQ(pressedColors.count(), inside);
                EXPECT_EQ(pressedColors.last()[0].value<QColor>(), expected) << s.pos.x() << "," << s.pos.y();
            }
            // Straight to the item: the scene sends hovers only over it.
            QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
            hover.setPos(s.pos);
            scene->sendEvent(tool->graphicsItem(), &hover);
            ASSERT_FALSE(hoveredColors.isEmpty());
            EXPECT_EQ(hoveredColors.last()[0].value<QColor>(), expected) << s.pos.x() << "," << s.pos.y();
        }
        EXPECT_EQ(inside, 5);
        EXPECT_EQ(pressedColors[0][0].value<QColor>(), whereColor(11, 3));
    }
    view.scene()->detachTool();
}

TEST(ColorToolsTest, NullPreviewReportsNothing)
{
    ColorPickerTool picker;
    ColorIdentityTool identity;
    for (HDRTool* tool : {static_cast<HDRTool*>(&picker), static_cast<HDRTool*>(&identity)}) {
        tool->onTargetRectChanged(QRectF(0, 0, 50, 50));
        QSignalSpy hovered(tool, SIGNAL(onColorHovered(QColor)));
        QSignalSpy pressed(tool, SIGNAL(onColorPressed(QColor)));
        QGraphicsScene scene;
        scene.addItem(tool->graphicsItem());
        QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
        hover.setPos(QPointF(10, 10));
        scene.sendEvent(tool->graphicsItem(), &hover);
        EXPECT_TRUE(hover.isAccepted());
        scenePress(&scene, QPointF(10, 10), Qt::LeftButton);
        EXPECT_EQ(hovered.count() + pressed.count(), 0);
        scene.removeItem(tool->graphicsItem());
    }
    // The window still shows and hides with the pointer.
    QGraphicsScene scene;
    identity.onTargetRectChanged(QRectF(0, 0, 50, 50));
    scene.addItem(&identity);
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene.sendEvent(&identity, &enter);
    EXPECT_TRUE(identity.identityWidget()->isVisible());
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene.sendEvent(&identity, &leave);
    EXPECT_FALSE(identity.identityWidget()->isVisible());
    scene.removeItem(&identity);
}

TEST(ColorIdentityTest, WindowFollowsThePointerAndShowsBothColumns)
{
    ColorIdentityWidget widget;
    EXPECT_EQ(widget.windowFlags() & (Qt::Tool | Qt::FramelessWindowHint), Qt::Tool | Qt::FramelessWindowHint);
    EXPECT_EQ(widget.objectName(), "ColorIdentityWidget");
    EXPECT_EQ(widget.findChild<QLabel*>("label")->text(), "Current:");
    EXPECT_EQ(widget.findChild<QLabel*>("label_2")->text(), "Original:");
    EXPECT_EQ(widget.findChild<QFrame*>("currentColorFrame")->minimumSize(), QSize(35, 35));
    EXPECT_EQ(widget.findChild<QFrame*>("originalColorFrame")->frameShape(), QFrame::Panel);
    widget.resize(91, 89);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        QPoint pointer;
        QPoint expected;
    } places[] = {
        {{100, 120}, {110, 130}},
        {{available.width() - 20, available.height() - 20},
            {available.width() - 20 - 91 - 5, available.height() - 20 - 89 - 5}},
        {{available.width() - 20, 50}, {available.width() - 20 - 91 - 5, 60}},
        {{30, available.height() - 40}, {40, available.height() - 40 - 89 - 5}},
    };
    for (const auto& p : places) {
        widget.setPosition(p.pointer);
        EXPECT_EQ(widget.pos(), p.expected) << p.pointer.x() << "," << p.pointer.y();
    }

    // A black pixel, then any hover move: both columns alike.
    HDRImage image = whereImage(300, 200);
    std::memset(image.scanLine(50) + 3 * 60, 0, 3);
    ColorIdentityTool tool;
    QSignalSpy moves(&tool, &ColorIdentityTool::onColorMove);
    QSignalSpy hovered(&tool, &ColorIdentityTool::onColorHovered);
    ToolView view(image, &tool);
    const IdentityLabels ui(tool.identityWidget());
    view.hover(QPointF(20, 20));
    EXPECT_TRUE(tool.identityWidget()->isVisible());
    view.hover(QPointF(60, 50));
    ASSERT_GE(hovered.count(), 1);
    EXPECT_EQ(hovered.last()[0].value<QColor>(), QColor(0, 0, 0));
    for (QLabel* l : {ui.currentRedValue, ui.originalRedValue})
        EXPECT_EQ(l->text(), "R:0");
    EXPECT_EQ(ui.currentGreenValue->text(), "G:0");
    EXPECT_EQ(ui.originalBlueValue->text(), "B:0");
    EXPECT_EQ(ui.currentColorFrame->palette().color(QPalette::Active, QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(ui.originalColorFrame->palette().color(QPalette::Inactive, QPalette::Window), QColor(0, 0, 0));
    view.hover(QPointF(255, 77));
    EXPECT_EQ(ui.currentRedValue->text(), "R:255");
    EXPECT_EQ(ui.originalRedValue->text(), "R:255");
    EXPECT_EQ(ui.currentGreenValue->text(), ui.originalGreenValue->text());
    EXPECT_EQ(ui.currentColorFrame->palette().color(QPalette::Window), whereColor(255, 77));
    // Beside the pointer, 10 pixels below and right of it.
    const QPoint global = view.port()->mapToGlobal(view.at(QPointF(255, 77)));
    EXPECT_EQ(tool.identityWidget()->pos(), global + QPoint(10, 10));

    // The screenshot: the viewer with the window drawn where it floats.
    QPixmap shot = view.viewer.grab();
    {
        QPainter painter(&shot);
        const QPoint local = view.viewer.mapFromGlobal(tool.identityWidget()->pos());
        painter.drawPixmap(local, tool.identityWidget()->grab());
        const QPoint pointer = view.viewer.mapFromGlobal(global);
        painter.drawPixmap(pointer - QPoint(8, 8), tool.toolCursor().pixmap());
    }
    EXPECT_TRUE(shot.save(screenshotPath("hdr-colour-identity.png")));
    view.hover(QPointF(500, 500)); // off the picture
    EXPECT_FALSE(tool.identityWidget()->isVisible());
    EXPECT_EQ(moves.count(), 0);
    view.scene()->detachTool();
}

namespace {
struct StraightenView : ToolView
{
    StraightenTool tool;
    explicit StraightenView(HDRImage const& image = filledImage(800, 600)) : ToolView(image, nullptr)
    {
        pivot.attachTool(&tool);
        QCoreApplication::processEvents();
    }
    ~StraightenView() { scene()->detachTool(); }
};
} // namespace

TEST(StraightenToolTest, DefaultLineAndEndDrag)
{
    StraightenView view;
    StraightenTool& tool = view.tool;
    EXPECT_EQ(tool.zValue(), 99);
    EXPECT_EQ(tool.boundingRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(tool.line(), QLineF(160, 300, 640, 300));
    EXPECT_EQ(tool.angle(), 0);
    EXPECT_EQ(tool.line().length(), 480);
    EXPECT_EQ(
        tool.lineGrabRegion(), QPolygon({QPoint(160, 310), QPoint(170, 300), QPoint(650, 300), QPoint(640, 310)}));

    QSignalSpy angles(&tool, &StraightenTool::angleChanged);
    QSignalSpy lines(&tool, &StraightenTool::lineChanged);
    view.hover(QPointF(642, 303));
    EXPECT_EQ(tool.activeGrab(), StraightenTool::SecondEnd);
    EXPECT_EQ(tool.cursor().shape(), Qt::BitmapCursor);
    view.press(QPointF(642, 303));
    for (int dy = 1; dy <= 10; ++dy)
        view.drag(QPointF(642, 303 + dy));
    // One signal per move, each a new angle; the last one is 1.19.
    ASSERT_EQ(angles.count(), 10);
    EXPECT_DOUBLE_EQ(angles.last()[0].toDouble(), 1.19);
    EXPECT_DOUBLE_EQ(tool.angle(), 1.19);
    view.drag(QPointF(642, 313)); // no change: no signal
    EXPECT_EQ(angles.count(), 10);
    view.release(QPointF(642, 313));
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines[0][0].toPointF(), QPointF(400.0 / 800, 305.0 / 600));
    EXPECT_DOUBLE_EQ(lines[0][1].toDouble(), std::sqrt(480.0 * 480 + 100) / 800);
    EXPECT_NEAR(lines[0][1].toDouble(), 0.6001, 1e-4);
    EXPECT_EQ(tool.line(), QLineF(160, 300, 640, 310));

    // The whole line: no angle, a new place.
    view.hover(QPointF(400, 309));
    EXPECT_EQ(tool.activeGrab(), StraightenTool::WholeLine);
    view.press(QPointF(400, 309));
    view.drag(QPointF(410, 320));
    view.drag(QPointF(420, 339));
    view.release(QPointF(420, 339));
    EXPECT_EQ(angles.count(), 10);
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(tool.line(), QLineF(180, 330, 660, 340));
    EXPECT_EQ(lines[1][0].toPointF(), QPointF(420.0 / 800, 335.0 / 600));

    // A press outside every grab, with its moves and release, changes nothing.
    view.hover(QPointF(50, 50));
    EXPECT_EQ(tool.activeGrab(), StraightenTool::NoGrab);
    EXPECT_EQ(tool.cursor().shape(), Qt::ArrowCursor);
    view.press(QPointF(50, 50));
    view.drag(QPointF(90, 80));
    view.release(QPointF(90, 80));
    EXPECT_EQ(tool.line(), QLineF(180, 330, 660, 340));
    EXPECT_EQ(angles.count() + lines.count(), 12);

    // reset: the default place, reported as the fixed centre and length.
    tool.reset();
    EXPECT_EQ(tool.line(), QLineF(160, 300, 640, 300));
    ASSERT_EQ(angles.count(), 11);
    EXPECT_EQ(angles.last()[0].toDouble(), 0);
    EXPECT_EQ(lines.last()[0].toPointF(), QPointF(0.5, 0.5));
    EXPECT_EQ(lines.last()[1].toDouble(), 0.5);
    view.scene()->detachTool();
}

TEST(StraightenToolTest, AnglesLinesAndBands)
{
    StraightenView view;
    StraightenTool& tool = view.tool;
    QSignalSpy angles(&tool, &StraightenTool::angleChanged);
    QSignalSpy lines(&tool, &StraightenTool::lineChanged);
    const struct
    {
        double set;
        double stored;
    } turns[] = {{370, 10}, {-5, -5}, {45, 45}, {-45, -45}, {12.3456, 12.34}, {-725.5, -5.5}, {1e30, 0}};
    for (const auto& t : turns) {
        tool.setAngle(0);
        tool.onTargetRectChanged(QRectF(0, 0, 800, 600)); // the default line again
        tool.setAngle(t.set);
        if (t.set != 1e30) {
            EXPECT_DOUBLE_EQ(tool.currentAngle(), t.stored) << t.set;
        }
        EXPECT_GT(tool.currentAngle(), -360);
        EXPECT_LT(tool.currentAngle(), 360);
        const QLineF l = tool.line();
        // Clockwise on screen, about the midpoint, within rounding.
        const double shown = std::fmod(360 - l.angle(), 360.0);
        const double expected = std::fmod(tool.currentAngle() + 360, 360.0);
        EXPECT_LT(std::abs(std::remainder(shown - expected, 360.0)), 0.3) << t.set;
        EXPECT_NEAR(l.center().x(), 400, 1) << t.set;
        EXPECT_NEAR(l.center().y(), 300, 1) << t.set;
        EXPECT_NEAR(l.length(), 480, 1.5) << t.set;
    }
    tool.setAngle(10);
    EXPECT_GT(tool.line().p2().y(), tool.line().p1().y()); // 10 degrees clockwise: the right end lower

    // The band reaches 5 pixels each side of a level line, about 7 at 45
    // degrees, rising or falling.
    for (double a : {0.0, 45.0, -45.0, 90.0}) {
        tool.setAngle(a);
        const QPolygon band = tool.lineGrabRegion();
        ASSERT_EQ(band.size(), 4);
        const QLineF q(tool.line().p1() + QPointF(5, 5), tool.line().p2() + QPointF(5, 5));
        const QPointF n = QPointF(-q.dy(), q.dx()) / q.length();
        for (const QPoint& v : band) {
            const double distance = std::abs(QPointF::dotProduct(QPointF(v) - q.p1(), n));
            EXPECT_NEAR(distance, (a == 45.0 || a == -45.0) ? 7.07 : 5.0, 0.2) << a;
        }
    }

    // setLine: a fraction of the target, at the current angle.
    tool.setAngle(0);
    tool.setLine(QPointF(0.5, 0.5), 0.5);
    EXPECT_EQ(tool.line(), QLineF(200, 300, 600, 300));
    // Non-finite values change nothing; huge ones stay within range.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    tool.setAngle(nan);
    tool.setAngle(-inf);
    tool.setLine(QPointF(nan, 0.5), 0.5);
    tool.setLine(QPointF(0.5, 0.5), inf);
    EXPECT_EQ(tool.line(), QLineF(200, 300, 600, 300));
    EXPECT_EQ(tool.currentAngle(), 0);
    tool.setLine(QPointF(1e300, -1e300), 1e300);
    EXPECT_TRUE(std::isfinite(tool.line().length()));
    EXPECT_LE(std::abs(tool.line().p1().x()), 16777216.0 + 10);
    EXPECT_EQ(angles.count() + lines.count(), 0); // setters are silent

    // A new target keeps the angle and puts the line back to its place.
    tool.setAngle(10);
    view.pivot.setImage(new PhaseImage(filledImage(1000, 500), PhaseHDRImageScenePivot::Initialized));
    QCoreApplication::processEvents();
    EXPECT_EQ(tool.boundingRect(), QRectF(0, 0, 1000, 500));
    EXPECT_NEAR(tool.line().center().x(), 500, 1);
    EXPECT_NEAR(tool.line().center().y(), 250, 1);
    EXPECT_NEAR(tool.angle(), 10, 0.3);
    view.scene()->detachTool();
}

TEST(StraightenToolTest, NoFractionsWithoutATarget)
{
    for (QRectF target : {QRectF(0, 0, 0, 0), QRectF(0, 0, 0, 600), QRectF(0, 0, 800, 0)}) {
        StraightenTool tool;
        QGraphicsScene scene;
        scene.addItem(&tool);
        tool.onTargetRectChanged(QRectF(0, 0, 800, 600));
        QSignalSpy lines(&tool, &StraightenTool::lineChanged);
        sceneHover(&scene, QPointF(642, 303));
        tool.onTargetRectChanged(target);
        // The end's grab is still under the pointer where the target was.
        tool.setLine(QPointF(0, 0), 0);
        EXPECT_TRUE(std::isfinite(tool.line().length()));
        scene.removeItem(&tool);
        EXPECT_EQ(lines.count(), 0);
    }
}

TEST(StraightenToolTest, Screenshots)
{
    StraightenView view(horizonImage(800, 533));
    view.viewer.zoomView(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.viewer.grab().save(screenshotPath("hdr-straighten-level.png")));
    // Lay the line along the horizon: the right end 0.06 × 480 ≈ 29 lower.
    const QPointF end = view.tool.line().p2();
    view.hover(end + QPointF(2, 2));
    view.press(end + QPointF(2, 2));
    view.drag(end + QPointF(2, 16));
    view.drag(end + QPointF(2, 16 + 15));
    view.release(end + QPointF(2, 16 + 15));
    view.hover(QPointF(400, 600));
    QCoreApplication::processEvents();
    EXPECT_NEAR(view.tool.angle(), std::atan(29.0 / 480) * 180 / M_PI, 0.5);
    EXPECT_TRUE(view.viewer.grab().save(screenshotPath("hdr-straighten-dragged.png")));
    view.scene()->detachTool();
}
