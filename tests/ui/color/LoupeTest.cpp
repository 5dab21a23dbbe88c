// The loupe: its stored size made square and held between its smallest and
// largest side, the size and zoom steps with their ends writing nothing, key
// presses addressed to it swallowed while others reach their widgets, the
// hovered point of a real version shown in its middle at 1:1 and magnified,
// and, in the real main window, the Magnifier command showing it beside the
// pointer and its shortcuts stepping and storing the zoom.
#include "TaskTestSupport.h"
#include "UiTestSupport.h"
#include "tools/ToolsFixture.h"

#include "tasks/threads/TMMangler.h"
#include "ui/color/CAntKillerView.h"
#include "ui/color/PanelPlacement.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/widgets/CHudWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace toolstest;

namespace {

// Vertical black and white stripes `stripe` pixels wide: a point a few
// pixels off lands on the other colour.
QByteArray stripesJpeg(QSize size, int stripe)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x / stripe) % 2 ? qRgb(250, 250, 250) : qRgb(5, 5, 5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

// Counts the key presses the scene's focus item receives.
class KeyCountingItem : public QGraphicsRectItem
{
public:
    KeyCountingItem() : QGraphicsRectItem(0, 0, 10, 10) { setFlag(QGraphicsItem::ItemIsFocusable); }
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class LoupeTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A screen of its own, larger than any panel, so that placement
        // does not depend on the platform's screen.
        panelplacement::setScreenGeometryHook([](const QPoint&) { return QRect(0, 0, 1600, 1000); });
    }
    void TearDown() override
    {
        m_panel.reset();
        m_window.reset();
        panelplacement::setScreenGeometryHook({});
        ToolsFixture::TearDown();
    }
    CAntKillerView* makeLoupe(bool round = true)
    {
        m_panel = std::make_unique<CHudWidget>(QStringLiteral("Magnifier"), QStringLiteral("antKillerTool"), nullptr,
                                               HudNoTitleBar | HudFreeSize | (round ? unsigned(HudRound) : 0u));
        auto* view = new CAntKillerView(m_panel.get());
        m_panel->setWidget(view);
        return view;
    }
    // Lets the loupe's image item render its tiles.
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; });
            pump();
        }
    }
    static QColor middleOf(CAntKillerView& view)
    {
        const QImage picture = view.grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }
    QVariant stored(const char* key) const { return globals->settings.value(QLatin1String(key)); }

    std::unique_ptr<CHudWidget> m_panel;
    std::unique_ptr<TarvelMainWindow> m_window;
};

TEST_F(LoupeTest, TheStoredSizeOpensSquareWithinItsLimits)
{
    struct Case
    {
        QSize stored;
        int side;
    };
    const Case cases[] = {{QSize(600, 400), 450}, {QSize(100, 300), 150}, {QSize(200, 250), 200},
                          {QSize(451, 451), 450}, {QSize(149, 149), 150}, {QSize(), 300}};
    for (const Case& c : cases) {
        if (c.stored.isValid())
            globals->settings.setValue(QStringLiteral("Magnifier/size"), c.stored);
        else
            globals->settings.remove(QStringLiteral("Magnifier/size"));
        CAntKillerView* view = makeLoupe();
        EXPECT_EQ(view->size(), QSize(c.side, c.side)) << c.stored.width() << "x" << c.stored.height();
        EXPECT_EQ(m_panel->size(), QSize(c.side, c.side));
        EXPECT_EQ(view->sizeHint(), QSize(300, 300));
    }
}

TEST_F(LoupeTest, SizeStepsStopAtTheEndsAndAreStored)
{
    struct Case
    {
        int from;
        bool grow;
        int to;
    };
    const Case cases[] = {{420, true, 450}, {300, true, 350}, {450, true, 450},
                          {180, false, 150}, {300, false, 250}, {150, false, 150}};
    for (const Case& c : cases) {
        globals->settings.setValue(QStringLiteral("Magnifier/size"), QSize(c.from, c.from));
        CAntKillerView* view = makeLoupe();
        globals->settings.remove(QStringLiteral("Magnifier/size"));
        c.grow ? view->increaseSize() : view->decreaseSize();
        EXPECT_EQ(view->size(), QSize(c.to, c.to)) << c.from << (c.grow ? " grown" : " shrunk");
        EXPECT_EQ(m_panel->size(), QSize(c.to, c.to));
        // A step that changes nothing writes nothing.
        if (c.from == c.to) {
            EXPECT_FALSE(stored("Magnifier/size").isValid()) << c.from;
        } else {
            EXPECT_EQ(stored("Magnifier/size").toSize(), QSize(c.to, c.to)) << c.from;
        }
    }
}

// The outline is drawn once per size and shape and laid over every paint:
// with nothing shown the loupe must look as if each paint filled the view and
// stroked the outline under and over the (absent) picture itself, also after
// a size step and for either shape.
TEST_F(LoupeTest, TheOutlineFollowsTheShapeAndEverySizeStep)
{
    for (const bool round : {true, false}) {
        globals->settings.setValue(QStringLiteral("Magnifier/size"), QSize(300, 300));
        CAntKillerView* view = makeLoupe(round);
        for (const bool grown : {false, true}) {
            SCOPED_TRACE(std::string(round ? "round" : "square") + (grown ? ", grown" : ""));
            if (grown)
                view->increaseSize();
            const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage drawn(view->size(), QImage::Format_RGB32);
            drawn.fill(view->palette().brush(QPalette::AlternateBase).color());
            {
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(QPen(QColor(QStringLiteral("#A4A4A4")), 3));
                const QRectF frame(0, 0, view->width(), view->height());
                for (int layer = 0; layer < 2; ++layer) {
                    if (round)
                        painter.drawEllipse(frame);
                    else
                        painter.drawRoundedRect(frame, 7, 7);
                }
            }
            ASSERT_EQ(shown.size(), drawn.size());
            int worst = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = shown.pixel(x, y);
                    const QRgb b = drawn.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, 2);
            // The outline runs along the middle of the top edge.
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, 0).red(), 0xA4);
        }
    }
}

TEST_F(LoupeTest, ZoomStepsWalkTheTableAndItsEndsWriteNothing)
{
    const Version v = hotVersion(QStringLiteral("zoom.jpg"), stripesJpeg(QSize(400, 300), 6));
    ASSERT_TRUE(v);
    CAntKillerView* view = makeLoupe();
    m_panel->show();
    view->versionHover(v->id(), QPointF(100, 100), true);
    EXPECT_EQ(view->largestZoomIndex(), 6);

    globals->settings.remove(QStringLiteral("Magnifier/zoomIdx"));
    view->decreaseZoom();
    EXPECT_EQ(view->zoomIndex(), 0);
    EXPECT_FALSE(stored("Magnifier/zoomIdx").isValid());
    for (int step = 1; step <= 6; ++step) {
        view->increaseZoom();
        EXPECT_EQ(view->zoomIndex(), step);
        EXPECT_EQ(stored("Magnifier/zoomIdx").toInt(), step);
        EXPECT_EQ(view->viewportItem()->zoomLevel(), step);
    }
    globals->settings.remove(QStringLiteral("Magnifier/zoomIdx"));
    view->increaseZoom();
    EXPECT_EQ(view->zoomIndex(), 6);
    EXPECT_FALSE(stored("Magnifier/zoomIdx").isValid());

    // The next loupe opens at the stored index.
    view->decreaseZoom();
    m_panel.reset();
    EXPECT_EQ(makeLoupe()->zoomIndex(), 5);
}

TEST_F(LoupeTest, KeysAddressedToTheLoupeAreSwallowedOthersPass)
{
    CAntKillerView* view = makeLoupe();
    auto* item = new KeyCountingItem;
    view->scene()->addItem(item);
    m_panel->show();
    view->scene()->setFocusItem(item);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_EQ(item->keys, 0);
    // Without the loupe's filter the same key reaches the item.
    qApp->removeEventFilter(view);
    QApplication::sendEvent(view, &press);
    EXPECT_EQ(item->keys, 1);
    qApp->installEventFilter(view);

    QLineEdit edit;
    edit.show();
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.text(), QStringLiteral("a"));
    view->scene()->removeItem(item);
    delete item;
}

TEST_F(LoupeTest, TheHoveredPointSitsInTheMiddleAtEveryZoom)
{
    // Stripes 6 pixels wide: the middle of a stripe is 3 pixels from
    // either edge, so the loupe must centre the point to within 2 pixels.
    const Version v = hotVersion(QStringLiteral("stripes.jpg"), stripesJpeg(QSize(400, 300), 6));
    ASSERT_TRUE(v);
    CAntKillerView* view = makeLoupe(false);
    m_panel->show();
    struct Case
    {
        double x;
        bool white;
    };
    const Case cases[] = {{3, false}, {9, true}, {123, false}, {129, true}, {201, true}, {207, false}};
    for (int zoom : {0, 2}) {
        while (view->zoomIndex() < zoom)
            view->increaseZoom();
        for (const Case& c : cases) {
            hub().sendMouseHover(v->id(), QPointF(c.x, 150));
            settle();
            const QColor middle = middleOf(*view);
            EXPECT_EQ(middle.lightness() > 128, c.white) << "x " << c.x << " zoom " << zoom << " lightness "
                                                         << middle.lightness();
        }
        uitest::saveScreenshot(*m_panel, QStringLiteral("loupe-square-zoom%1").arg(zoom));
    }
    EXPECT_EQ(view->shownVersion(), v->id());
}

TEST_F(LoupeTest, HiddenItOnlyRemembersTheHoverAndShowingLoadsIt)
{
    const Version v = hotVersion(QStringLiteral("hidden.jpg"), sceneJpeg(320, 240));
    ASSERT_TRUE(v);
    CAntKillerView* view = makeLoupe();
    hub().sendMouseHover(v->id(), QPointF(40, 50));
    EXPECT_EQ(view->lastHoverPos(), QPointF(40, 50));
    EXPECT_FALSE(view->shownVersion().isComplete());
    EXPECT_FALSE(view->viewportItem()->imageItem());

    m_panel->show();
    EXPECT_EQ(view->shownVersion(), v->id());
    ASSERT_TRUE(view->viewportItem()->imageItem());
    settle();
    uitest::saveScreenshot(*m_panel, QStringLiteral("loupe-round-zoom0"));
    view->increaseZoom();
    view->increaseZoom();
    view->increaseZoom();
    view->viewportItem()->timeLine()->setCurrentTime(view->viewportItem()->timeLine()->duration());
    settle();
    uitest::saveScreenshot(*m_panel, QStringLiteral("loupe-round-zoom3"));
}

TEST_F(LoupeTest, TheWindowsMagnifierShowsBesideThePointerAndItsShortcutsStepIt)
{
    m_window = std::make_unique<TarvelMainWindow>();
    const Version v = hotVersion(QStringLiteral("window.jpg"), sceneJpeg(320, 240));
    ASSERT_TRUE(v);
    QCursor::setPos(700, 500);
    hub().sendMouseHover(v->id(), QPointF(60, 60));
    m_window->action(TarvelMainWindow::MagnifierMenuAction)->trigger();
    CHudWidget* panel = m_window->magnifierPanel();
    ASSERT_TRUE(panel->isVisible());
    auto* view = qobject_cast<CAntKillerView*>(panel->widget());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->shownVersion(), v->id());
    // Beside the pointer, not over it and not in the window's corner.
    const QPoint pointer = QCursor::pos();
    const QRect placed(panel->pos(), panel->size());
    EXPECT_FALSE(placed.contains(pointer)) << placed.x() << "," << placed.y();
    EXPECT_NE(panel->pos(), QPoint(0, 0));
    const QPoint middle = placed.center();
    EXPECT_NEAR(QLineF(pointer, middle).length(), panel->width() / 2 + 60, 2);

    const int zoom = view->zoomIndex();
    m_window->action(92)->trigger();
    EXPECT_EQ(view->zoomIndex(), zoom + 1);
    EXPECT_EQ(stored("Magnifier/zoomIdx").toInt(), zoom + 1);
    const QSize size = view->size();
    m_window->action(90)->trigger();
    EXPECT_EQ(view->size(), size + QSize(50, 50));
    EXPECT_EQ(stored("Magnifier/size").toSize(), size + QSize(50, 50));

    m_window->action(TarvelMainWindow::MagnifierMenuAction)->trigger();
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
