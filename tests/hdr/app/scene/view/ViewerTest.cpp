// The image viewers: fitting, zooming, refits on new images, panning, and
// the merge viewer's announcements.
#include "../../ShellTestSupport.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using hdrtest::filledImage;
using hdrtest::RecordingTool;

namespace {

// A gradient with a frame, so a screenshot shows what part is visible.
HDRImage patternImage(int width, int height)
{
    HDRImage image = filledImage(width, height);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool frame = x < 8 || y < 8 || x >= width - 8 || y >= height - 8;
            row[3 * x] = frame ? 255 : (unsigned char)(x * 255 / width);
            row[3 * x + 1] = frame ? 200 : (unsigned char)(y * 255 / height);
            row[3 * x + 2] = frame ? 0 : (unsigned char)(((x / 50 + y / 50) % 2) * 120);
        }
    }
    return image;
}

struct PivotWithImage
{
    DefaultPhaseHDRImageScenePivot pivot{new HDRImageScene};
    explicit PivotWithImage(HDRImage const& image)
    {
        pivot.setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
        QCoreApplication::processEvents();
    }
};

TEST(HDRImageViewerTest, FitTable)
{
    struct Case
    {
        QSize viewer;
        QSize image;
        double scale;
        quint32 zoom;
    };
    const std::vector<Case> cases{
        {{840, 640}, {2000, 1000}, 0.4, 40},   // width rule
        {{1640, 440}, {2000, 1000}, 0.4, 40},  // height rule
        {{840, 420}, {2000, 1000}, 0.4, 40},   // same aspect: width rule
        {{329, 300}, {1000, 100}, 0.289, 28},  // truncated, not rounded
        {{240, 1040}, {100, 500}, 2.0, 200},   // enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.viewer.width()).arg(c.viewer.height()).toStdString());
        PivotWithImage source(filledImage(c.image.width(), c.image.height()));
        HDRImageViewer viewer;
        viewer.resize(c.viewer);
        QSignalSpy fitted(&viewer, &HDRImageViewerBase::fitWindowChecked);
        QSignalSpy zoomed(&viewer, &HDRImageViewerBase::passivelyZoomFactorChanged);
        QSignalSpy viewing(&viewer, &HDRImageViewerBase::imageViewingEnabled);
        viewer.setHDRImageScenePivot(&source.pivot);
        EXPECT_DOUBLE_EQ(viewer.transform().m11(), c.scale);
        EXPECT_DOUBLE_EQ(viewer.transform().m22(), c.scale);
        EXPECT_EQ(viewer.zoomFactor(), c.zoom);
        EXPECT_EQ(viewer.property("m_zoomFactor").toUInt(), c.zoom);
        ASSERT_EQ(fitted.count(), 1);
        EXPECT_TRUE(fitted[0][0].toBool());
        ASSERT_EQ(zoomed.count(), c.zoom == 100 ? 0 : 1);
        ASSERT_EQ(viewing.count(), 1);
        EXPECT_EQ(viewer.viewingImageSize(), c.image);
    }
}

TEST(HDRImageViewerTest, ZoomAndFitAgain)
{
    PivotWithImage source(filledImage(2000, 1000));
    HDRImageViewer viewer;
    viewer.resize(840, 640);
    viewer.setHDRImageScenePivot(&source.pivot);
    RecordingTool tool;
    source.pivot.attachTool(&tool);

    QSignalSpy fitted(&viewer, &HDRImageViewerBase::fitWindowChecked);
    QSignalSpy pan(&viewer, &HDRImageViewerBase::panEnabled);
    viewer.zoomView(100);
    EXPECT_DOUBLE_EQ(viewer.transform().m11(), 1.0);
    EXPECT_EQ(tool.zoom, 100);
    EXPECT_TRUE(tool.visible.isValid());
    EXPECT_FALSE(viewer.fitFlag());
    ASSERT_EQ(fitted.count(), 1);
    EXPECT_FALSE(fitted[0][0].toBool());
    ASSERT_FALSE(pan.isEmpty());
    EXPECT_TRUE(pan.last()[0].toBool()); // 2000 wide at 100 % in 840: pannable
    EXPECT_EQ(viewer.dragMode(), QGraphicsView::ScrollHandDrag);

    // The same zoom again changes nothing and says nothing.
    fitted.clear();
    pan.clear();
    viewer.zoomView(100);
    EXPECT_TRUE(fitted.isEmpty());
    EXPECT_TRUE(pan.isEmpty());

    viewer.fitWindow();
    EXPECT_DOUBLE_EQ(viewer.transform().m11(), 0.4);
    EXPECT_EQ(viewer.zoomFactor(), 40u);
    EXPECT_EQ(tool.zoom, 40);
    EXPECT_TRUE(viewer.fitFlag());
    EXPECT_TRUE(fitted.last()[0].toBool());
    EXPECT_FALSE(pan.last()[0].toBool());

    // Without the fit policy the flag is not kept after fitting.
    viewer.setFitPolicy(false);
    viewer.zoomView(60);
    viewer.fitWindow();
    EXPECT_FALSE(viewer.fitFlag());
    EXPECT_DOUBLE_EQ(viewer.transform().m11(), 0.4);
    source.pivot.detachTool(&tool);
}

TEST(HDRImageViewerTest, NewImagesRefitWhileFitting)
{
    PivotWithImage source(filledImage(2000, 1000));
    HDRImageViewer viewer;
    viewer.resize(840, 640);
    viewer.show();
    viewer.setHDRImageScenePivot(&source.pivot);
    QSignalSpy changed(&viewer, &HDRImageViewerBase::passivelyImageChanged);

    source.pivot.setImage(new PhaseImage(filledImage(4000, 1000), MergeEnginePhases::Aligned));
    EXPECT_EQ(viewer.zoomFactor(), 40u); // the refit waits for the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.zoomFactor(), 20u);
    EXPECT_EQ(changed.count(), 1);

    // A preview alone does not refit; after a chosen zoom nothing refits.
    HDRPreviewImage preview;
    preview << filledImage(1000, 1000);
    source.pivot.setPreviewImage(preview);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.zoomFactor(), 20u);
    viewer.zoomView(75);
    source.pivot.setImage(new PhaseImage(filledImage(500, 500), MergeEnginePhases::Brushed));
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.zoomFactor(), 75u);
    EXPECT_EQ(changed.count(), 2);
}

TEST(HDRImageViewerTest, PivotChangesAndMisuse)
{
    HDRImageViewer viewer;
    EXPECT_EQ(hdrtest::failureOf([&] { viewer.fitWindow(); }), "no scene can be scrolled");
    MergeHDRImageViewer merge;
    EXPECT_EQ(hdrtest::failureOf([&] { merge.fitWindow(); }), "no scene can be scrolled");
    EXPECT_EQ(viewer.viewingImageSize(), QSize(-1, -1));
    EXPECT_TRUE(viewer.viewingImage().isNull());

    QSignalSpy viewing(&viewer, &HDRImageViewerBase::imageViewingEnabled);
    QSignalSpy pan(&viewer, &HDRImageViewerBase::panEnabled);
    viewer.setHDRImageScenePivot(nullptr); // none before: silent
    EXPECT_TRUE(viewing.isEmpty());

    PivotWithImage source(filledImage(30, 20, Format8Bit, 77));
    viewer.setHDRImageScenePivot(&source.pivot);
    EXPECT_EQ(viewer.scene(), source.pivot.getGraphicsScene());
    const QImage shown = viewer.viewingImage();
    EXPECT_EQ(shown.size(), QSize(30, 20));
    EXPECT_EQ(qRed(shown.pixel(3, 3)), 77);

    viewer.setHDRImageScenePivot(nullptr);
    EXPECT_EQ(viewer.scene(), nullptr);
    ASSERT_EQ(viewing.count(), 2);
    EXPECT_FALSE(viewing.last()[0].toBool());
    EXPECT_FALSE(pan.last()[0].toBool());
}

TEST(HDRImageViewerTest, DragPolicyOffNeverPans)
{
    for (bool policy : {true, false}) {
        SCOPED_TRACE(policy);
        PivotWithImage source(filledImage(2000, 1000));
        HDRImageViewer viewer;
        viewer.resize(400, 300);
        viewer.setDragPolicy(policy);
        viewer.show();
        viewer.setHDRImageScenePivot(&source.pivot);
        viewer.zoomView(100);
        EXPECT_EQ(viewer.dragMode(), policy ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
        const int before = viewer.horizontalScrollBar()->value();
        QWidget* port = viewer.viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 150));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 150), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        if (policy) {
            EXPECT_NE(viewer.horizontalScrollBar()->value(), before);
        } else {
            EXPECT_EQ(viewer.horizontalScrollBar()->value(), before);
            EXPECT_EQ(port->cursor().shape(), Qt::ArrowCursor);
        }
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(100, 150));
    }
}

TEST(MergeHDRImageViewerTest, AnnouncesInsteadOfScaling)
{
    PivotWithImage source(filledImage(2000, 1000));
    MergeHDRImageViewer viewer;
    viewer.resize(840, 640);
    // The merge step answers a fit request with the zoom it computed.
    QObject::connect(&viewer, &HDRImageViewerBase::doFitImage, [&] { viewer.setFittedZoomFactor(33); });
    QSignalSpy fit(&viewer, &HDRImageViewerBase::doFitImage);
    QSignalSpy zoom(&viewer, &HDRImageViewerBase::doZoomImage);
    QSignalSpy resize(&viewer, &HDRImageViewerBase::doResizeImage);
    QSignalSpy zoomed(&viewer, &HDRImageViewerBase::passivelyZoomFactorChanged);
    QSignalSpy checked(&viewer, &HDRImageViewerBase::fitWindowChecked);

    viewer.setHDRImageScenePivot(&source.pivot);
    EXPECT_EQ(fit.count(), 1);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed[0][0].toUInt(), 33u);
    EXPECT_TRUE(viewer.transform().isIdentity());

    viewer.zoomView(33); // equal: nothing
    EXPECT_TRUE(zoom.isEmpty());
    viewer.zoomView(50);
    EXPECT_EQ(zoom.count(), 1);
    EXPECT_FALSE(checked.last()[0].toBool());
    EXPECT_TRUE(viewer.transform().isIdentity());

    // Not fitting: a new image or a resize asks for a re-render at the zoom.
    viewer.show();
    QCoreApplication::processEvents();
    resize.clear();
    source.pivot.setImage(new PhaseImage(filledImage(1000, 1000), MergeEnginePhases::Aligned));
    QCoreApplication::processEvents();
    EXPECT_EQ(resize.count(), 1);
    EXPECT_EQ(fit.count(), 1);

    viewer.fitWindow();
    EXPECT_EQ(fit.count(), 2);
    EXPECT_TRUE(checked.last()[0].toBool());

    viewer.updateMapRect(QRectF(10, 20, 300, 200));
    EXPECT_EQ(viewer.mapImageRect(), QRectF(10, 20, 300, 200));
}

TEST(MergeHDRImageViewerTest, WheelNeverScrolls)
{
    PivotWithImage source(filledImage(2000, 2000));
    MergeHDRImageViewer merge;
    HDRImageViewer plain;
    for (HDRImageViewerBase* viewer : std::vector<HDRImageViewerBase*>{&merge, &plain}) {
        viewer->resize(300, 300);
        viewer->show();
        viewer->setHDRImageScenePivot(&source.pivot);
        viewer->zoomView(100);
        const int before = viewer->verticalScrollBar()->value();
        QWheelEvent wheel(QPointF(150, 150), viewer->mapToGlobal(QPoint(150, 150)), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewer->viewport(), &wheel);
        // The plain viewer scrolls, which shows the wheel event arrives.
        if (viewer == &merge) {
            EXPECT_EQ(viewer->verticalScrollBar()->value(), before);
        } else {
            EXPECT_NE(viewer->verticalScrollBar()->value(), before);
        }
        viewer->setHDRImageScenePivot(nullptr);
    }
}

TEST(HDRImageViewerTest, Screenshots)
{
    PivotWithImage source(patternImage(1600, 1000));
    HDRImageViewer viewer;
    viewer.resize(640, 480);
    viewer.show();
    viewer.setHDRImageScenePivot(&source.pivot);
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer.grab().save(hdrtest::screenshotPath("hdr-viewer-fitted.png")));
    viewer.zoomView(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer.grab().save(hdrtest::screenshotPath("hdr-viewer-100.png")));
}

} // namespace
