// The colour dropper: a release before any move over a widget and Escape
// both end the pick with no colour, other keys reach their widgets, the
// pick is the pixel the widget under the pointer draws there (an image view
// with its overlays too), and, for the dropper and the loupe alike, seeded
// pointer paths over random screens: the window never covers the pointer,
// keeps its distance, turns at most 3 degrees a move, follows rigidly in the
// middle of the screen and is placed even at the screen's very centre.
#include "TaskTestSupport.h"
#include "UiTestSupport.h"
#include "tools/ToolsFixture.h"

#include "tasks/threads/TMMangler.h"
#include "ui/color/CAntKillerView.h"
#include "ui/color/CColorDropper.h"
#include "ui/color/PanelPlacement.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/widgets/CHudWidget.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace toolstest;

namespace {

// Paints four coloured quarters.
class QuartersWidget : public QWidget
{
public:
    QuartersWidget() { resize(80, 60); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, 40, 30, QColor(200, 30, 30));
        painter.fillRect(40, 0, 40, 30, QColor(30, 200, 30));
        painter.fillRect(0, 30, 40, 30, QColor(30, 30, 200));
        painter.fillRect(40, 30, 40, 30, QColor(220, 220, 40));
    }
};

void moveOver(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void click(QWidget* widget, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class ColorDropperTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        panelplacement::setScreenGeometryHook([](const QPoint&) { return QRect(0, 0, 1600, 1000); });
    }
    void TearDown() override
    {
        panelplacement::setScreenGeometryHook({});
        ToolsFixture::TearDown();
    }
};

TEST_F(ColorDropperTest, AReleaseBeforeAnyMoveAndEscapeEndWithoutAColour)
{
    CColorDropper dropper;
    QSignalSpy closed(&dropper, &CColorDropper::closed);
    QuartersWidget target;
    target.show();

    dropper.show();
    ASSERT_TRUE(dropper.isVisible());
    EXPECT_EQ(dropper.size(), QSize(35, 35));
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(5, 5), target.mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(dropper.pickedColor().isValid());
    EXPECT_FALSE(dropper.isVisible());

    // A pick that got a colour, then Escape: no colour again.
    dropper.show();
    moveOver(&target, QPoint(10, 10));
    dropper.repaint();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &escape);
    EXPECT_EQ(closed.count(), 2);
    EXPECT_FALSE(dropper.pickedColor().isValid());
    EXPECT_FALSE(dropper.isVisible());
}

TEST_F(ColorDropperTest, OtherKeysPassAndPressesAreSwallowedWhilePicking)
{
    CColorDropper dropper;
    QLineEdit edit;
    edit.show();
    dropper.show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(&edit, &key);
    EXPECT_EQ(edit.text(), QStringLiteral("b"));
    EXPECT_TRUE(dropper.isVisible());

    int presses = 0;
    struct Counter : QWidget
    {
        int* count;
        explicit Counter(int* c) : count(c) {}
        void mousePressEvent(QMouseEvent*) override { ++*count; }
    } counter(&presses);
    counter.resize(50, 50);
    counter.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), counter.mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&counter, &press);
    EXPECT_EQ(presses, 0);
    dropper.hide();
    QApplication::sendEvent(&counter, &press);
    EXPECT_EQ(presses, 1);
}

TEST_F(ColorDropperTest, ThePickIsThePixelTheWidgetDrawsUnderThePointer)
{
    CColorDropper dropper;
    QuartersWidget target;
    target.show();
    struct Case
    {
        QPoint at;
        QColor colour;
    };
    // Next to the quarters' edges as well: one pixel off picks the
    // neighbour.
    const Case cases[] = {{QPoint(10, 10), QColor(200, 30, 30)}, {QPoint(39, 29), QColor(200, 30, 30)},
                          {QPoint(40, 29), QColor(30, 200, 30)}, {QPoint(39, 30), QColor(30, 30, 200)},
                          {QPoint(70, 50), QColor(220, 220, 40)}};
    for (const Case& c : cases) {
        dropper.show();
        moveOver(&target, c.at);
        dropper.repaint();
        click(&target, c.at);
        EXPECT_EQ(dropper.pickedColor(), c.colour) << c.at.x() << "," << c.at.y();
        EXPECT_FALSE(dropper.isVisible());
    }
    // The window shows the five-fold pixels with its cross-hair.
    dropper.show();
    moveOver(&target, QPoint(40, 30));
    dropper.repaint();
    EXPECT_EQ(dropper.capturedImage().size(), QSize(35, 35));
    EXPECT_EQ(dropper.capturedImage().pixelColor(17, 17), QColor(220, 220, 40));
    EXPECT_EQ(dropper.capturedImage().pixelColor(12, 12), QColor(200, 30, 30));
    uitest::saveScreenshot(dropper, QStringLiteral("color-dropper"));
    dropper.hide();
}

TEST_F(ColorDropperTest, OverTheImageViewThePickIsTheRenderedPixel)
{
    const Version v = hotVersion(QStringLiteral("dropper.jpg"), sceneJpeg(160, 120));
    ASSERT_TRUE(v);
    QGraphicsScene scene;
    auto* item = new ImageItem();
    scene.addItem(item);
    item->setImage(v);
    QGraphicsView view(&scene);
    view.resize(200, 160);
    view.show();
    for (int i = 0; i < 20; ++i) {
        tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; });
        pump();
    }
    // Something drawn over the image is picked as drawn.
    auto* overlay = scene.addRect(QRectF(20, 20, 6, 6), Qt::NoPen, QColor(10, 240, 250));
    pump();
    const QImage shown = view.viewport()->grab().toImage();
    CColorDropper dropper;
    for (const QPoint at : {QPoint(22, 22), QPoint(30, 100), QPoint(120, 40), QPoint(80, 70)}) {
        dropper.show();
        moveOver(view.viewport(), at);
        dropper.repaint();
        click(view.viewport(), at);
        EXPECT_EQ(dropper.pickedColor().rgb(), shown.pixelColor(at).rgb()) << at.x() << "," << at.y();
    }
    EXPECT_EQ(dropper.pickedColor().isValid(), true);
    scene.removeItem(overlay);
    delete overlay;
    scene.removeItem(item);
    delete item;
}

// The angle from the pointer to a window's centre, degrees.
double angleTo(QPoint pointer, QRect placed)
{
    const QPointF d = QRectF(placed).center() - QPointF(pointer);
    double a = qRadiansToDegrees(std::atan2(d.y(), d.x()));
    return a < 0 ? a + 360 : a;
}

double turn(double from, double to)
{
    double d = std::fmod(std::abs(to - from), 360.0);
    return d > 180 ? 360 - d : d;
}

TEST_F(ColorDropperTest, SeededPointerPathsKeepBothWindowsBesideThePointer)
{
    std::mt19937 random(20261231);
    for (int run = 0; run < 40; ++run) {
        const QRect screen(int(random() % 200), int(random() % 200), 800 + int(random() % 1600), 600 + int(random() % 900));
        panelplacement::setScreenGeometryHook([screen](const QPoint&) { return screen; });
        const int kind = run % 3; // round loupe, square loupe, dropper
        const int side = 150 + int(random() % 301);
        std::unique_ptr<CHudWidget> panel;
        std::unique_ptr<CColorDropper> dropper;
        CAntKillerView* loupe = nullptr;
        if (kind < 2) {
            globals->settings.setValue(QStringLiteral("Magnifier/size"), QSize(side, side));
            panel = std::make_unique<CHudWidget>(QString(), QStringLiteral("antKillerTool"), nullptr,
                                                 HudNoTitleBar | HudFreeSize | (kind == 0 ? unsigned(HudRound) : 0u));
            loupe = new CAntKillerView(panel.get());
            panel->setWidget(loupe);
        } else {
            dropper = std::make_unique<CColorDropper>();
        }
        const QSize size = loupe ? panel->size() : dropper->size();
        const double w = size.width();
        const double diagonal = std::hypot(w, double(size.height()));
        const double distance = kind == 0 ? w / 2 + 60 : kind == 1 ? diagonal / 2 + 60 : w / 2 + 20;
        auto place = [&](QPoint p, bool smooth) {
            return QRect(loupe ? loupe->optimalDisplayPoint(p, smooth) : dropper->optimalDisplayPoint(p, smooth), size);
        };

        // The first placement may come with the pointer at the very centre.
        QPoint pointer = run % 5 == 0 ? QPoint(screen.left() + screen.width() / 2, screen.top() + screen.height() / 2)
                                      : QPoint(screen.left() + int(random() % screen.width()),
                                               screen.top() + int(random() % screen.height()));
        QRect placed = place(pointer, false);
        auto stored = [&] { return loupe ? loupe->placement().angle : dropper->placement().angle; };
        double angle = stored();
        for (int step = 0; step < 300; ++step) {
            const QPoint previous = pointer;
            pointer += QPoint(int(random() % 61) - 30, int(random() % 61) - 30);
            pointer.setX(std::clamp(pointer.x(), screen.left(), screen.right()));
            pointer.setY(std::clamp(pointer.y(), screen.top(), screen.bottom()));
            const QRect before = placed;
            placed = place(pointer, true);
            const QPointF centre = QRectF(placed).center();
            const double reach = QLineF(QPointF(pointer), centre).length();
            ASSERT_TRUE(std::isfinite(reach)) << run << "/" << step;
            ASSERT_NEAR(reach, distance, 2.5) << "run " << run << " step " << step;
            // A round loupe covers its circle only, the others their square.
            if (kind == 0) {
                ASSERT_GT(reach, w / 2 + 50) << "run " << run << " step " << step;
            } else {
                ASSERT_FALSE(placed.contains(pointer)) << "run " << run << " step " << step;
            }
            const double now = stored();
            ASSERT_TRUE(now >= 0 && now <= 360) << now;
            ASSERT_LE(turn(angle, now), 3.0 + 1e-9) << "run " << run << " step " << step;
            // The window stands where the angle says, but for the rounding
            // to whole pixels.
            ASSERT_LE(turn(angleTo(pointer, placed), now), qRadiansToDegrees(std::atan2(2.5, distance)))
                << "run " << run << " step " << step;
            angle = now;
            // Well inside the screen the window keeps its offset.
            const double margin = kind == 0 ? w + 60 : kind == 1 ? diagonal + 60 : w + 20;
            const QRect safe(int(screen.left() + margin), int(screen.top() + margin), int(screen.width() - 2 * margin),
                             int(screen.height() - 2 * margin));
            if (safe.contains(pointer) && !safe.isEmpty()) {
                ASSERT_EQ(placed.topLeft() - pointer, before.topLeft() - previous) << "run " << run << " step " << step;
            }
        }
    }
}

} // namespace
