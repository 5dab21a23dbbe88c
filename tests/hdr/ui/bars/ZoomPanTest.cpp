// The zoom slider, the pan action and its navigator thumbnail, and the proxy
// viewers through which the pan action reads and moves a viewer.
#include "../UITestSupport.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "ui/widgets/views/HDRImageProxyViewer.h"
#include "ui/bars/PanAction.h"
#include "ui/widgets/views/PanThumbnailView.h"
#include "ui/widgets/controls/ZoomSlider.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ZoomSliderTest, TipFollowsTheScaleOfFactors)
{
    ZoomSlider slider;
    EXPECT_EQ(slider.value(), 25);
    const struct {
        int position;
        const char* tip;
    } cases[] = {{0, "2%"}, {24, "96%"}, {25, "100%"}, {26, "136%"}, {50, "1000%"}, {1, "4%"}, {49, "964%"}};
    for (auto const& c : cases) {
        slider.setValue(c.position == 25 ? 24 : 25);
        slider.setValue(c.position);
        EXPECT_EQ(slider.toolTip(), c.tip) << c.position;
    }
}

TEST(ZoomSliderTest, ZoomFitFollowsTheViewerWithoutSendingAZoomBack)
{
    const struct {
        quint32 zoom;
        int position;
        const char* tip;
    } cases[] = {{100, 25, "100%"}, {140, 26, "140%"}, {99, 24, "99%"}, {2, 10, "40%"}, {1000, 10, "40%"}};
    for (auto const& c : cases) {
        ZoomSlider slider;
        slider.setValue(10);
        QSignalSpy zoom(&slider, &ZoomSlider::zoomFactorChanged);
        QSignalSpy normal(&slider, &ZoomSlider::normalWindowChecked);
        slider.zoomFit(c.zoom);
        EXPECT_EQ(slider.value(), c.position) << c.zoom;
        EXPECT_EQ(slider.toolTip(), c.tip) << c.zoom;
        EXPECT_EQ(zoom.count(), 0) << c.zoom;
        const bool ignored = c.zoom < 3 || c.zoom > 999;
        EXPECT_EQ(normal.count(), ignored ? 0 : 1) << c.zoom;
    }
}

TEST(ZoomSliderTest, StepsAndNormalView)
{
    ZoomSlider slider;
    QSignalSpy zoom(&slider, &ZoomSlider::zoomFactorChanged);
    QSignalSpy fit(&slider, &ZoomSlider::fitWindowChecked);
    QSignalSpy normal(&slider, &ZoomSlider::normalWindowChecked);
    slider.zoomNormal();
    EXPECT_EQ(zoom.count(), 0);
    ASSERT_EQ(normal.count(), 1);
    EXPECT_TRUE(normal.at(0).at(0).toBool());

    slider.zoomIn();
    EXPECT_EQ(zoom.last().at(0).toUInt(), 136u);
    EXPECT_FALSE(fit.last().at(0).toBool());
    slider.zoomNormal();
    EXPECT_EQ(slider.value(), 25);
    EXPECT_EQ(zoom.last().at(0).toUInt(), 100u);
    EXPECT_TRUE(normal.last().at(0).toBool());

    slider.setValue(50);
    const int before = zoom.count();
    slider.zoomIn();
    slider.setValue(0);
    slider.zoomOut();
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(zoom.count(), before + 1) << "only the move to 0 changed the zoom";
}

TEST(PanThumbnailViewTest, ThumbnailsFitInto276)
{
    EXPECT_EQ(PanThumbnailView::fitSize({4000, 3000}), QSize(276, 207));
    EXPECT_EQ(PanThumbnailView::fitSize({3000, 4000}), QSize(207, 276));
    EXPECT_EQ(PanThumbnailView::fitSize({200, 100}), QSize(200, 100));
    PanThumbnailView view;
    view.setImage(QImage());
    EXPECT_TRUE(view.thumbnail().isNull());
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    view.setImage(big);
    EXPECT_EQ(view.thumbnail().size(), QSize(276, 207));
}

class PanNavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        view.setImage(image);
    }
    QRect rect() const { return view.dragRect()->rect().toRect(); }
    QList<QPair<double, double>> ends(QSignalSpy const& spy)
    {
        QList<QPair<double, double>> out;
        for (auto const& call : spy)
            out << qMakePair(call.at(0).toDouble(), call.at(1).toDouble());
        return out;
    }

    PanThumbnailView view;
};

TEST_F(PanNavigatorTest, RectangleIsTheVisiblePartInThumbnailPixels)
{
    view.setPanSize({4000, 3000}, QRect(0, 0, 1000, 800), 100);
    EXPECT_EQ(rect().size(), QSize(69, 55));
    EXPECT_EQ(view.size(), QSize(282, 213));
    // An empty preview changes nothing.
    view.setPanSize(QSize(), QRect(0, 0, 500, 500), 100);
    EXPECT_EQ(rect().size(), QSize(69, 55));
}

TEST_F(PanNavigatorTest, WholeImageOpensInsetByOneAndAnyDragPinsItAtTheOrigin)
{
    QSignalSpy spy(&view, &PanThumbnailView::panAtChanged);
    view.setPanSize({4000, 3000}, QRect(0, 0, 1000, 800), 10);
    view.setPanPosition(QPoint(300, 100), 0.0, 0.0);
    EXPECT_EQ(view.dragRect()->rect(), QRectF(1, 1, 275, 206));
    view.selectionEnd();
    uitest::sendMouse(&view, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view.dragRect()->rect().topLeft(), QPointF(0, 0));
    uitest::sendMouse(&view, QEvent::MouseButtonRelease, QPoint(200, 150), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ends(spy), (QList<QPair<double, double>>{{1.0, 1.0}, {0.0, 0.0}}));
}

TEST_F(PanNavigatorTest, DragStopsOnePixelShortOfTheRightEdge)
{
    QSignalSpy spy(&view, &PanThumbnailView::panAtChanged);
    view.setPanSize({4000, 3000}, QRect(0, 0, 1000, 800), 100);
    view.setPanPosition(QPoint(300, 100), 0.0, 0.0);
    const int W1 = 68, H1 = 54;
    EXPECT_EQ(rect(), QRect(1, 1, W1, H1));
    view.selectionEnd();
    uitest::sendMouse(&view, QEvent::MouseMove, QPoint(5000, 5000), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(rect().topLeft(), QPoint(276 - 1 - W1, 207 - 1 - H1));
    view.selectionEnd();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 1.0 / (276 - W1));
    EXPECT_DOUBLE_EQ(spy.at(0).at(1).toDouble(), 1.0 / (207 - H1));
    EXPECT_DOUBLE_EQ(spy.at(1).at(0).toDouble(), double(276 - 1 - W1) / (276 - W1));
    EXPECT_LT(spy.at(1).at(0).toDouble(), 1.0);
}

TEST_F(PanNavigatorTest, PressNearTheWindowBottomLiftsThePopUp)
{
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view.setPanSize({4000, 3000}, QRect(0, 0, 1000, 800), 100);
    const int bottom = window.pos().y() + window.height() - 1;
    const QPoint press(400, bottom - 150);
    view.setPanPosition(press, 0.0, 0.0);
    const int m = -150 + 207 + 10;
    // The pop-up ends 10 pixels above the window's bottom...
    EXPECT_EQ(view.pos().y(), press.y() - m);
    EXPECT_EQ(view.pos().y() + 207 + 10, bottom);
    // ...and the rectangle moved down by as much, staying under the mouse.
    EXPECT_EQ(rect().top(), int(m - 55 / 2.0) + 1);
}

TEST_F(PanNavigatorTest, WithoutAnActiveWindowThePrimaryScreenIsTheLimit)
{
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int bottom = area.y() + area.height() - 1;
    view.setPanSize({4000, 3000}, QRect(0, 0, 1000, 800), 100);
    const QPoint press(200, bottom - 100);
    view.setPanPosition(press, 0.0, 0.0);
    EXPECT_EQ(view.pos().y() + 207 + 10, bottom);
}

// A viewer that shows a large scene in a small window, so it scrolls.
struct ScrollingViewer
{
    ScrollingViewer()
    {
        scene.setSceneRect(0, 0, 2000, 1000);
        viewer.setScene(&scene);
        viewer.resize(400, 300);
        viewer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewer.show();
    }
    QGraphicsScene scene;
    HDRImageViewer viewer;
};

TEST(HDRImageProxyViewerTest, ScrollsByRatiosAndOutlivesItsViewer)
{
    auto holder = std::make_unique<ScrollingViewer>();
    HDRImageProxyViewer proxy(&holder->viewer);
    QScrollBar* h = holder->viewer.horizontalScrollBar();
    ASSERT_GT(h->maximum(), h->minimum());
    proxy.scrollTo(0.5, 1.0);
    EXPECT_EQ(h->value(), int((h->maximum() - h->minimum()) * 0.5) + h->minimum());
    EXPECT_EQ(holder->viewer.verticalScrollBar()->value(), holder->viewer.verticalScrollBar()->maximum());
    EXPECT_NEAR(proxy.xScrollRatio(), 0.5, 0.01);
    EXPECT_EQ(proxy.viewportRect(), QRect(QPoint(0, 0), holder->viewer.size()));
    holder.reset();
    EXPECT_EQ(proxy.zoomFactor(), 100u);
    EXPECT_TRUE(proxy.viewportRect().isNull());
    EXPECT_FALSE(proxy.previewImageSize().isValid());
    EXPECT_TRUE(proxy.previewImage().isNull());
    EXPECT_EQ(proxy.xScrollRatio(), 0.0);
    proxy.scrollTo(0.3, 0.3);
}

TEST(MergeHDRImageProxyViewerTest, RatiosOfTheShownPartAndTheMoveThatScrolls)
{
    MergeHDRImageViewer viewer;
    MergeHDRImageProxyViewer proxy(&viewer);
    // Without an image the size is -1 x -1; a part as wide as that is whole.
    viewer.updateMapRect(QRectF(0, 0, -1, -1));
    EXPECT_EQ(proxy.xScrollRatio(), 0.0);
    EXPECT_EQ(proxy.yScrollRatio(), 0.0);
    viewer.updateMapRect(QRectF(10, 20, 5, 3));
    EXPECT_DOUBLE_EQ(proxy.xScrollRatio(), 10.0 / (-1 - 5));
    QSignalSpy moves(&viewer, &HDRImageViewerBase::doImageViewMove);
    proxy.scrollTo(0.5, 0.0);
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0).at(0).toPointF(), QPointF(10 - (-1 - 5) * 0.5, 20));
}

TEST(PanActionTest, OnlyALeftPressWithTheNavigatorOnOpensIt)
{
    QMainWindow window;
    PanAction action;
    action.setEnabled(true);
    PanToolButton* button = action.toolButton();
    button->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy triggered(&action, &QAction::triggered);
    QSignalSpy pressed(button, &QToolButton::pressed);

    action.setShowProxyViewEnable(false);
    uitest::sendMouse(button, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(action.isViewWindowHidden());
    uitest::sendMouse(button, QEvent::MouseButtonRelease, QPoint(4, 4), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_FALSE(triggered.at(0).at(0).toBool());

    action.setShowProxyViewEnable(true);
    uitest::sendMouse(button, QEvent::MouseButtonPress, QPoint(4, 4), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(action.isViewWindowHidden());
    uitest::sendMouse(button, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(action.isViewWindowHidden());
    EXPECT_EQ(pressed.count(), 0);
    action.navigatorView()->hide();

    EXPECT_THROW(action.setProxyView(nullptr), InvalidArgumentException);
}

TEST(PanActionTest, PopUpFromAZoomedViewerScrollsItOnRelease)
{
    HDRImage image(2000, 1000, Format8Bit);
    for (int y = 0; y < 1000; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < 2000; ++x) {
            row[3 * x] = (unsigned char)(x * 255 / 2000);
            row[3 * x + 1] = (unsigned char)(y * 255 / 1000);
            row[3 * x + 2] = ((x / 200 + y / 200) % 2) ? 160 : 40;
        }
    }
    DefaultPhaseHDRImageScenePivot pivot{new HDRImageScene};
    pivot.setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
    QCoreApplication::processEvents();
    HDRImageViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    viewer.setHDRImageScenePivot(&pivot);
    viewer.zoomView(100);
    QScrollBar* h = viewer.horizontalScrollBar();
    ASSERT_GT(h->maximum(), h->minimum());

    PanAction action;
    action.setShowProxyViewEnable(true);
    action.setEnabled(true);
    action.setProxyView(new HDRImageProxyViewer(&viewer));
    action.onViewImageChanged();
    QSignalSpy panned(action.navigatorView(), &PanThumbnailView::panAtChanged);
    action.onViewWindowPopUp(QPoint(300, 200));
    ASSERT_FALSE(action.isViewWindowHidden());
    EXPECT_EQ(action.navigatorView()->thumbnail().size(), QSize(276, 138));
    EXPECT_EQ(action.navigatorView()->dragRect()->rect().size().toSize(), QSize(54, 40));
    EXPECT_TRUE(uitest::saveShot(action.navigatorView(), "hdr_ui_pan_popup.png"));
    // Drag the rectangle to the far right, then release there.
    uitest::sendMouse(action.navigatorView(), QEvent::MouseMove, QPoint(270, 5), Qt::NoButton, Qt::LeftButton);
    uitest::sendMouse(action.navigatorView(), QEvent::MouseButtonRelease, QPoint(270, 5), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(panned.count(), 1);
    EXPECT_GT(panned.at(0).at(0).toDouble(), 0.9);
    EXPECT_TRUE(action.isViewWindowHidden());
    EXPECT_GT(h->value(), (h->maximum() - h->minimum()) * 9 / 10);
    EXPECT_EQ(viewer.verticalScrollBar()->value(), 0);
}

} // namespace
