// The merge display and its ghost brush: the pan and brush tools, the merge
// pivot's brushed-phase rule, the enhancement manager's ordering, fit, zoom,
// panning and coordinate mappings on a real merge viewer, and the brush
// controller driving all of them (strokes, tints, source switches, the
// automatic masks, and records that outlive their phase or size).
#include "../../ShellTestSupport.h"

#include "app/controllers/merge/AutoBrushEngineCallableWrapper.h"
#include "app/tools/BrushTool.h"
#include "app/scene/phases/BrushedPhaseImage.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/merge/ImageAutoBrushEngine.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/MergeHDRImageScenePivot.h"
#include "app/tools/PanTool.h"
#include "app/controllers/merge/PreviewBrushEngineCallableWrapper.h"
#include "app/merge/PreviewImageMasksVisualizeEngine.h"
#include "app/tasks/ProgressDelegate.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace hdrtest;

namespace {

// A grey picture with a dark frame, so screenshots show what is where;
// `mean` is its recorded brightness (the merge orders by it).
HDRImage mergePicture(int width, int height, double mean, int level = 150)
{
    HDRImage image = filledImage(width, height, Format8Bit, static_cast<unsigned char>(level));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool frame = x < 6 || y < 6 || x >= width - 6 || y >= height - 6;
            if (frame)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 20;
        }
    }
    image.sharedAttributes()->m_exif.m_brightnessMean = mean;
    return image;
}

QRgb zoomPixel(MergeEnhancementManager& manager, int x, int y)
{
    return manager.zoomImage().toQImage().pixel(x, y);
}

// The merge step as the merge window sets it up: manager, viewer, brush
// controller over its own engine and the step's visualiser.
struct MergeStep
{
    MergeEnhancementManager manager;
    MergeHDRImageViewer viewer;
    PreviewImageMasksVisualizeEngine visualizer;
    PreviewBrushEngineCallableWrapper brush{new PreviewImageBrushEngine, &visualizer};

    explicit MergeStep(QSize view = QSize(840, 640))
    {
        viewer.resize(view);
        viewer.show();
        manager.setImageViewer(&viewer);
        brush.setScenePivot(&manager);
        brush.setBrushInColor(QColor(0, 0, 255));
        brush.setBrushOutColor(QColor(255, 0, 0));
    }

    void select(int previous, int index)
    {
        manager.switchSource(previous, index);
        QCoreApplication::processEvents();
    }

    // A stroke segment in view pixels, as the brush tool reports it.
    void stroke(QPoint from, QPoint to) { emit brush.brushTool()->moved(QVector<QPoint>{from, to}); }

    QRgb shown(int x, int y) { return manager.mainSourceImage().colorAt(unsigned(x), unsigned(y)); }
};

} // namespace

TEST(PanToolTest, CursorZoomAndDrag)
{
    PanTool tool;
    const QCursor cursor = tool.toolCursor();
    ASSERT_FALSE(cursor.pixmap().isNull());
    EXPECT_EQ(cursor.hotSpot(), QPoint(8, 8));
    EXPECT_EQ(tool.cursor().shape(), Qt::ArrowCursor);
    tool.setPanabled(true);
    EXPECT_EQ(tool.cursor().shape(), Qt::BitmapCursor);
    tool.setPanabled(false);
    EXPECT_EQ(tool.cursor().shape(), Qt::ArrowCursor);

    HDRImageScene scene;
    scene.setSceneImage(filledImage(400, 300));
    scene.attachTool(&tool);
    EXPECT_EQ(tool.boundingRect(), QRectF(0, 0, 400, 300));
    QSignalSpy moves(&tool, &PanTool::move);
    auto drag = [&](QPointF from, QPointF to) {
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setPos(from);
        press.setScenePos(from);
        press.setLastPos(from);
        QCoreApplication::sendEvent(&scene, &press);
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setButtons(Qt::LeftButton);
        move.setPos(to);
        move.setScenePos(to);
        move.setLastPos(from);
        move.setLastScenePos(from);
        QCoreApplication::sendEvent(&scene, &move);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setButton(Qt::LeftButton);
        release.setPos(to);
        release.setScenePos(to);
        QCoreApplication::sendEvent(&scene, &release);
    };
    drag(QPointF(100, 100), QPointF(130, 90));  // not pannable: nothing
    EXPECT_TRUE(moves.isEmpty());
    tool.setPanabled(true);
    tool.onZoomFactorChanged(25);
    drag(QPointF(100, 100), QPointF(130, 90));
    ASSERT_EQ(moves.count(), 1);
    // 30 and -10 view pixels at 25 % are 120 and -40 image pixels.
    EXPECT_EQ(moves[0][0].toPointF(), QPointF(120, -40));
    // 50 units to the right at 200 % move the image by 25.
    tool.onZoomFactorChanged(200);
    drag(QPointF(100, 100), QPointF(150, 100));
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves[1][0].toPointF(), QPointF(25, 0));
    scene.detachTool();
}

TEST(BrushToolTest, RingCursorAndSegments)
{
    BrushTool tool;
    tool.onZoomFactorChanged(25);
    tool.setBrushWidth(50);
    EXPECT_EQ(tool.interactiveWidth(), 12);  // integer part of 12.5
    EXPECT_EQ(tool.ring()->rect(), QRectF(0, 0, 12, 12));
    EXPECT_EQ(tool.brushWidth(), 50u);
    QSignalSpy cursorChanges(&tool, &HDRTool::toolCursorChanged);
    EXPECT_EQ(tool.toolCursor().hotSpot(), QPoint(0, 16));
    const QImage brushCursor = tool.toolCursor().pixmap().toImage();
    tool.setEraserCursor(true);
    EXPECT_EQ(cursorChanges.count(), 1);
    EXPECT_NE(tool.toolCursor().pixmap().toImage(), brushCursor);

    HDRImageScene scene;
    scene.setSceneImage(filledImage(300, 200));
    scene.attachTool(&tool);
    EXPECT_EQ(tool.ring()->scene(), &scene);
    QSignalSpy moved(&tool, &BrushTool::moved);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setScenePos(QPointF(40.6, 30.2));
    press.setPos(QPointF(40.6, 30.2));
    press.setLastScenePos(QPointF(38.2, 30.2));
    QCoreApplication::sendEvent(&scene, &press);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].value<QVector<QPoint>>(), (QVector<QPoint>{QPoint(38, 30), QPoint(41, 30)}));
    scene.detachTool();
    EXPECT_EQ(tool.ring()->scene(), nullptr);
}

TEST(MergeHDRImageScenePivotTest, BrushedPhaseRule)
{
    MergeHDRImageScenePivot pivot(filledImage(40, 30), new HDRImageScene);
    EXPECT_EQ(pivot.phases(), QList<unsigned>{PhaseHDRImageScenePivot::Initialized});
    EXPECT_EQ(pivot.getHDRScene()->previewItem(), nullptr);  // the manager renders what is shown
    EXPECT_EQ(failureOf([&] { pivot.setImage(nullptr); }), "null phase image");
    pivot.setImage(new BrushedPhaseImage(filledImage(40, 30), PreviewBrushData(QSize(40, 30))));
    EXPECT_FALSE(pivot.isBrushDataEmpty());
    EXPECT_EQ(failureOf([&] { pivot.setImage(new PhaseImage(filledImage(40, 30), PhaseHDRImageScenePivot::Initialized)); }),
              "brushed phase must be cleared before apply other phase image");
    pivot.clearBrushData();
    EXPECT_TRUE(pivot.isBrushDataEmpty());
    pivot.setImage(new PhaseImage(filledImage(40, 30), MergeEnginePhases::Aligned));
    EXPECT_EQ(pivot.phases(), (QList<unsigned>{PhaseHDRImageScenePivot::Initialized, MergeEnginePhases::Aligned}));

    BrushTool brush;
    EXPECT_EQ(failureOf([&] { pivot.detachBrushTool(&brush); }), "NO brush tool can be detached!");
    pivot.setPreviewImage([] {
        HDRPreviewImage p;
        p << filledImage(40, 30);
        return p;
    }());
    RecordingTool other;
    pivot.attachTool(&other);
    pivot.attachBrushTool(&brush);  // replaces the other tool
    EXPECT_TRUE(pivot.hasAttached(&brush));
    EXPECT_EQ(failureOf([&] { pivot.attachBrushTool(&brush); }), "brush tool already attached!");
    pivot.detachBrushTool(&brush);
    EXPECT_FALSE(pivot.isAttached());
    EXPECT_EQ(pivot.previewImage().size(), QSize(40, 30));
}

TEST(MergeEnhancementManagerTest, OrderConstraintAndSwitching)
{
    MergeEnhancementManager manager;
    QSignalSpy counts(&manager, &PhasePivotsRepository::scenePivotCountChanged);
    QSignalSpy first(&manager, &PhasePivotsRepository::scenePivotEmptyChanged);
    EXPECT_EQ(manager.insertSource(mergePicture(60, 40, 0.5)), 0);
    EXPECT_EQ(manager.insertSource(mergePicture(60, 40, 0.2)), 0);
    EXPECT_EQ(manager.insertSource(mergePicture(60, 40, 0.8)), 2);
    EXPECT_EQ(manager.insertSource(mergePicture(60, 40, 0.5)), 2);  // equal goes after
    EXPECT_EQ(first.count(), 1);
    ASSERT_EQ(counts.count(), 4);
    EXPECT_EQ(counts[1][0].toInt(), 0);
    EXPECT_EQ(counts[1][1].toInt(), 2);
    QList<double> means;
    for (HDRImage const& image : manager.allHDRImages())
        means << image.brightnessMean();
    EXPECT_EQ(means, (QList<double>{0.2, 0.5, 0.5, 0.8}));
    EXPECT_EQ(failureOf([&] { manager.insertSource(mergePicture(61, 40, 0.3)); }), "argument constrait failed");
    EXPECT_EQ(manager.allPivots().size(), 4);

    EXPECT_EQ(failureOf([&] { manager.switchSource(2, 2); }), "previous slide item is equal to current");
    QSignalSpy switched(&manager, &PhasePivotsRepository::scenePivotIndexChanged);
    manager.switchSource(-1, 1);
    EXPECT_EQ(manager.activatedPivot(), manager.allPivots()[1]);
    EXPECT_EQ(manager.selectedIndex(), QList<int>{1});
    EXPECT_EQ(manager.mainSourceImage().size(), QSize(60, 40));
    manager.switchSource(1, -1);
    EXPECT_EQ(manager.activatedPivot(), nullptr);
    EXPECT_TRUE(manager.selectedIndex().isEmpty());
    EXPECT_EQ(switched.count(), 2);
}

TEST(MergeEnhancementManagerTest, FitZoomPanAndMappings)
{
    MergeEnhancementManager manager;
    MergeHDRImageViewer viewer;
    viewer.resize(840, 640);
    viewer.show();
    manager.setImageViewer(&viewer);
    EXPECT_EQ(viewer.scenePivot(), manager.mainPivot());
    QSignalSpy pan(&viewer, &HDRImageViewerBase::panEnabled);
    manager.insertSource(mergePicture(4000, 3000, 0.5));
    manager.switchSource(-1, 0);
    QCoreApplication::processEvents();

    // 4000 × 3000 fits 840 × 640 at 20 %: the fitted zoom reaches the viewer.
    EXPECT_EQ(viewer.zoomFactor(), 20u);
    EXPECT_EQ(manager.zoomImageSize(), QSize(800, 600));
    EXPECT_EQ(manager.zoomImage().size(), QSize(800, 600));
    EXPECT_EQ(manager.visibleRect(), QRectF(0, 0, 4000, 3000));
    EXPECT_FALSE(manager.panTool()->isPanabled());
    EXPECT_TRUE(manager.mainPivot()->hasAttached(manager.panTool()));
    ASSERT_FALSE(pan.isEmpty());
    EXPECT_FALSE(pan.last()[0].toBool());
    QSize fitted;
    EXPECT_EQ(manager.calculateFitSize(QSize(0, 640), QSize(4000, 3000), fitted), 0);

    // 100 %: the view's size of image pixels around the previous centre.
    viewer.zoomView(100);
    EXPECT_EQ(manager.zoomImageSize(), QSize(840, 640));
    EXPECT_EQ(manager.visibleRect(), QRectF(2000 - 420, 1500 - 320, 840, 640));
    EXPECT_TRUE(manager.panTool()->isPanabled());
    EXPECT_TRUE(pan.last()[0].toBool());
    EXPECT_EQ(viewer.mapImageRect(), manager.visibleRect());
    // The shown pixels are the source's: (0, 0) of the zoom image is image
    // pixel (1580, 1180), away from the frame.
    EXPECT_EQ(qRed(zoomPixel(manager, 0, 0)), 150);

    // Dragging beyond the edge stops there.
    manager.onImageViewerMove(QPointF(5000, 5000));
    EXPECT_EQ(manager.offset(), QPointF(0, 0));
    EXPECT_EQ(qRed(zoomPixel(manager, 2, 2)), 20);  // the frame
    emit manager.panTool()->move(QPointF(-99999, -99999));
    EXPECT_EQ(manager.visibleRect(), QRectF(4000 - 840, 3000 - 640, 840, 640));

    // Mappings: a round trip stays within one image pixel's view size.
    viewer.zoomView(37);
    manager.onImageViewerMove(QPointF(-123.4, -56.7));
    const double z = 0.37;
    for (QPointF view : {QPointF(0, 0), QPointF(17.5, 400.25), QPointF(839, 1)}) {
        QPointF p = view;
        manager.viewToImage(p);
        manager.imageToView(p);
        EXPECT_NEAR(p.x(), view.x(), 1e-9);
        EXPECT_NEAR(p.y(), view.y(), 1e-9);
        const QPoint image = manager.viewToImage(view.toPoint());
        QPointF back(image);
        manager.imageToView(back);
        EXPECT_LE(std::abs(back.x() - view.toPoint().x()), z);
        EXPECT_LE(std::abs(back.y() - view.toPoint().y()), z);
    }
    QRectF r(10, 20, 100, 50);
    manager.imageToView(r);
    manager.viewToImage(r, false);
    EXPECT_NEAR(r.x(), 10, 1e-9);
    EXPECT_NEAR(r.width(), 100, 1e-9);
    QRectF outside(-5000, -5000, 20000, 20000);
    manager.viewToImage(outside, true);
    EXPECT_EQ(outside, QRectF(0, 0, 4000, 3000));
    EXPECT_EQ(MergeEnhancementManager::scale(QSize(4000, 3000), 0.2), QSize(800, 600));

    // Back to fit.
    viewer.fitWindow();
    EXPECT_EQ(viewer.zoomFactor(), 20u);
    EXPECT_FALSE(manager.panTool()->isPanabled());
}

TEST(PreviewBrushControllerTest, StrokesTintAndSwitches)
{
    MergeStep step;
    const HDRImage white = mergePicture(1600, 1000, 0.9, 255);
    step.manager.insertSource(white);
    step.select(-1, 0);
    // One source: the brush stays off.
    step.brush.setBrushState(PreviewBrushEngineController::NoBrush);
    step.brush.setBrushState(PreviewBrushEngineController::BrushOut);
    step.stroke(QPoint(100, 100), QPoint(120, 100));
    EXPECT_FALSE(step.brush.isEnabled());
    EXPECT_TRUE(step.brush.brushData().isEmpty());
    EXPECT_TRUE(step.brush.masks().isEmpty());

    step.manager.insertSource(mergePicture(1600, 1000, 0.3, 90));  // darker: goes first
    EXPECT_TRUE(step.brush.isEnabled());
    step.select(0, 1);  // the white one, now second
    EXPECT_EQ(step.viewer.zoomFactor(), 50u);
    step.brush.setBrushState(PreviewBrushEngineController::NoBrush);
    step.brush.setBrushState(PreviewBrushEngineController::BrushOut);
    EXPECT_TRUE(step.manager.mainPivot()->hasAttached(step.brush.brushTool()));
    step.brush.setBrushSize(100);

    // A stroke outside the picture paints nothing and makes no records.
    step.stroke(QPoint(-200, -200), QPoint(-150, -200));
    EXPECT_TRUE(step.brush.brushData().isEmpty());
    EXPECT_FALSE(step.brush.hasBrushData());

    // View (200, 150) at 50 % is image (400, 300).
    step.stroke(QPoint(200, 150), QPoint(200, 150));
    ASSERT_EQ(step.brush.brushData().size(), 2);
    EXPECT_TRUE(step.brush.hasBrushData());
    EXPECT_EQ(step.shown(400, 300), qRgb(255, 77, 77));
    EXPECT_EQ(step.shown(400, 400), qRgb(255, 255, 255));  // outside the dab
    EXPECT_EQ(qRed(zoomPixel(step.manager, 200, 150)), 255);
    EXPECT_LT(qGreen(zoomPixel(step.manager, 200, 150)), 90);
    EXPECT_EQ(step.brush.dirtyRect(), QRect(350, 250, 100, 100));
    const QList<ImageMasks> masks = step.brush.masks();
    ASSERT_EQ(masks.size(), 2);
    EXPECT_EQ(masks[1]->m_removeSection.data()[300 * masks[1]->m_removeSection.stride() + 400], 255);
    EXPECT_EQ(masks[0]->m_removeSection.data()[300 * masks[0]->m_removeSection.stride() + 400], 0);

    // A colour change re-tints from untinted pixels: tints never pile up.
    step.brush.setBrushOutColor(QColor(0, 255, 0));
    EXPECT_EQ(step.shown(400, 300), qRgb(77, 255, 77));
    step.brush.setBrushOutColor(QColor(255, 0, 0));
    EXPECT_EQ(step.shown(400, 300), qRgb(255, 77, 77));

    // The stroke display off shows the untinted picture, on again re-tints.
    step.brush.setBrushStrokeEnabled(false);
    EXPECT_EQ(step.shown(400, 300), qRgb(255, 255, 255));
    EXPECT_EQ(zoomPixel(step.manager, 200, 150), qRgb(255, 255, 255));
    step.brush.setBrushStrokeEnabled(true);
    EXPECT_EQ(step.shown(400, 300), qRgb(255, 77, 77));

    // Switching to the other source gives it a brushed phase of its own with
    // its record (nothing painted there yet).
    step.select(1, 0);
    auto* pivot0 = static_cast<MergeHDRImageScenePivot*>(step.manager.allPivots()[0]);
    EXPECT_FALSE(pivot0->isBrushDataEmpty());
    EXPECT_EQ(qRed(step.shown(400, 300)), 90);
    // Brushing it in there leaves the white source out there too.
    step.brush.setBrushState(PreviewBrushEngineController::BrushIn);
    step.stroke(QPoint(300, 150), QPoint(300, 150));
    EXPECT_EQ(step.shown(600, 300), qRgb(90 * 77 / 255, qGreen(step.shown(600, 300)), (90 * 77 + 255 * 178) / 255));
    const QList<ImageMasks> both = step.brush.masks();
    EXPECT_EQ(both[0]->m_addSection.data()[300 * both[0]->m_addSection.stride() + 600], 255);
    EXPECT_EQ(both[1]->m_removeSection.data()[300 * both[1]->m_removeSection.stride() + 600], 255);

    // Clearing drops every brushed phase and record.
    step.brush.clearAll();
    EXPECT_FALSE(step.brush.hasBrushData());
    EXPECT_TRUE(step.brush.masks().isEmpty());
    for (PhaseHDRImageScenePivot* p : step.manager.allPivots())
        EXPECT_EQ(p->topPhase()->phase(), PhaseHDRImageScenePivot::Initialized);

    // Down to one source: everything cleared, the tool detached.
    step.stroke(QPoint(300, 150), QPoint(300, 150));
    EXPECT_TRUE(step.brush.hasBrushData());
    step.manager.switchSource(0, 1);
    step.manager.removeSource(0);
    EXPECT_FALSE(step.brush.isEnabled());
    EXPECT_FALSE(step.brush.hasBrushData());
    EXPECT_EQ(step.brush.currentIndex(), -1);
    EXPECT_FALSE(step.manager.mainPivot()->hasAttached(step.brush.brushTool()));
}

TEST(PreviewBrushControllerTest, MouseDragThroughTheViewer)
{
    MergeStep step;
    step.manager.insertSource(mergePicture(1600, 1000, 0.2, 90));
    step.manager.insertSource(mergePicture(1600, 1000, 0.9, 255));
    step.select(-1, 1);
    step.brush.setBrushState(PreviewBrushEngineController::NoBrush);
    step.brush.setBrushState(PreviewBrushEngineController::BrushOut);
    step.brush.setBrushSize(60);
    QWidget* port = step.viewer.viewport();
    const QPoint origin = step.viewer.mapFromScene(QPointF(0, 0));
    QTest::mousePress(port, Qt::LeftButton, {}, origin + QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, origin + QPoint(160, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, origin + QPoint(160, 100));
    // View 100 … 160 on row 100 is image 200 … 320 on row 200.
    for (int x : {200, 260, 320})
        EXPECT_EQ(step.shown(x, 200), qRgb(255, 77, 77)) << x;
    EXPECT_EQ(step.shown(260, 260), qRgb(255, 255, 255));
}

TEST(PreviewBrushControllerTest, RecordsFromOutsideAndStaleRecords)
{
    MergeStep step;
    for (double mean : {0.2, 0.5, 0.8})
        step.manager.insertSource(mergePicture(400, 300, mean, int(60 + 150 * mean)));
    EXPECT_TRUE(step.brush.brushData().isEmpty());
    step.brush.setBrushData({PreviewBrushData(QSize(400, 300))});  // no source current: ignored
    step.select(-1, 2);
    EXPECT_EQ(failureOf([&] { step.brush.setBrushData({PreviewBrushData(QSize(400, 300))}); }), "size not matched");
    EXPECT_EQ(failureOf([&] {
                  step.brush.setBrushData(
                      {PreviewBrushData(QSize(400, 300)), PreviewBrushData(QSize(400, 300)), PreviewBrushData(QSize(300, 300))});
              }),
              "size not matched");
    EXPECT_FALSE(step.brush.hasBrushData());

    // Masks as the automatic detection gives them: the whole preview is tinted.
    QList<PreviewBrushData> records;
    for (int i = 0; i < 3; ++i)
        records.append(PreviewBrushData(QSize(400, 300)));
    for (int y = 100; y < 150; ++y)
        std::memset(records[2].removeSectionMask()->data() + y * records[2].removeSectionMask()->stride() + 50, 255, 30);
    step.brush.setBrushData(records);
    EXPECT_TRUE(step.brush.hasBrushData());
    EXPECT_EQ(step.brush.dirtyRect(), QRect(0, 0, 400, 300));
    const int level = 60 + 120;
    EXPECT_EQ(step.shown(60, 120), qRgb((level * 77 + 255 * 178) / 255, qGreen(step.shown(60, 120)), level * 77 / 255));
    EXPECT_EQ(qRed(step.shown(60, 160)), level);

    // Reverting an earlier phase through the pivot deletes the brushed phase
    // above it: the controller no longer finds it and hands out nothing.
    step.brush.clearAll();
    auto* active = static_cast<MergeHDRImageScenePivot*>(step.manager.activatedPivot());
    active->setImage(new PhaseImage(mergePicture(400, 300, 0.8, 180), MergeEnginePhases::Aligned));
    step.manager.updateMainPivotImages();
    QCoreApplication::processEvents();
    step.brush.setBrushData(records);
    ASSERT_EQ(active->phases(), (QList<unsigned>{PhaseHDRImageScenePivot::Initialized, MergeEnginePhases::Aligned,
                                                 MergeEnginePhases::Brushed}));
    active->revertByPhase(MergeEnginePhases::Aligned);
    EXPECT_TRUE(step.brush.masks().isEmpty());
    step.brush.setBrushOutColor(QColor(0, 0, 0));  // a redraw finds no phase: nothing happens
    step.stroke(QPoint(50, 50), QPoint(50, 50));   // a new stroke starts afresh
    EXPECT_EQ(step.brush.masks().size(), 3);

    // An auto-cropped alignment makes the sources smaller: the old records no
    // longer fit and are dropped before anything reads them.
    step.brush.clearAll();
    step.stroke(QPoint(50, 50), QPoint(50, 50));
    ASSERT_EQ(step.brush.brushData().size(), 3);
    step.manager.switchSource(2, 0);
    for (int i = 1; i < 3; ++i)  // sources not switched to carry no brushed phase
        if (static_cast<MergeHDRImageScenePivot*>(step.manager.allPivots()[i])->isBrushDataEmpty())
            step.manager.allPivots()[i]->setImage(new PhaseImage(mergePicture(380, 290, 0.5), MergeEnginePhases::Aligned));
    step.manager.allPivots()[0]->revertByPhase(MergeEnginePhases::Brushed);
    step.manager.allPivots()[0]->setImage(new PhaseImage(mergePicture(380, 290, 0.5), MergeEnginePhases::Aligned));
    step.manager.allPivots()[2]->revertByPhase(MergeEnginePhases::Brushed);
    step.manager.allPivots()[2]->setImage(new PhaseImage(mergePicture(380, 290, 0.5), MergeEnginePhases::Aligned));
    step.manager.updateMainPivotImages();
    QCoreApplication::processEvents();
    for (PreviewBrushData const& record : step.brush.brushData())
        EXPECT_EQ(record.size(), QSize(380, 290));
    step.select(0, 1);
    EXPECT_TRUE(step.brush.brushData().isEmpty());
    step.stroke(QPoint(50, 50), QPoint(50, 50));
    ASSERT_EQ(step.brush.brushData().size(), 3);
    EXPECT_EQ(step.brush.brushData()[0].size(), QSize(380, 290));
    EXPECT_EQ(step.brush.masks().size(), 3);
}

TEST(PreviewBrushControllerTest, OutlivesItsManager)
{
    PreviewImageMasksVisualizeEngine visualizer;
    PreviewBrushEngineCallableWrapper brush(new PreviewImageBrushEngine, &visualizer);
    {
        MergeEnhancementManager manager;
        MergeHDRImageViewer viewer;
        viewer.resize(400, 300);
        viewer.show();
        manager.setImageViewer(&viewer);
        brush.setScenePivot(&manager);
        manager.insertSource(mergePicture(200, 150, 0.2));
        manager.insertSource(mergePicture(200, 150, 0.8));
        manager.switchSource(-1, 0);
        QCoreApplication::processEvents();
        brush.setBrushState(PreviewBrushEngineController::NoBrush);
        brush.setBrushState(PreviewBrushEngineController::BrushOut);
        emit brush.brushTool()->moved(QVector<QPoint>{QPoint(50, 50), QPoint(60, 50)});
        ASSERT_TRUE(brush.hasBrushData());
    }
    // The display scenes died with the manager; the tool was taken out first.
    EXPECT_EQ(brush.brushTool()->scene(), nullptr);
    EXPECT_FALSE(brush.hasBrushData());
    EXPECT_TRUE(brush.masks().isEmpty());
    emit brush.brushTool()->moved(QVector<QPoint>{QPoint(50, 50), QPoint(60, 50)});
}

TEST(AutoBrushEngineCallableWrapperTest, RunsBehindTheProcessingDialog)
{
    ImageAutoBrushEngine engine;
    AutoBrushEngineCallableWrapper wrapper(&engine);
    EXPECT_EQ(failureOf([&] { wrapper.apply(); }), "null pivots");

    MergeStep step;
    for (double mean : {0.2, 0.8})
        step.manager.insertSource(mergePicture(300, 200, mean, int(60 + 150 * mean)));
    wrapper.setScenePivot(&step.manager);
    step.select(-1, 1);
    step.brush.setBrushState(PreviewBrushEngineController::NoBrush);
    step.brush.setBrushState(PreviewBrushEngineController::BrushOut);
    step.stroke(QPoint(40, 40), QPoint(40, 40));
    const QList<PreviewBrushData> before = step.brush.brushData();
    ASSERT_EQ(before.size(), 2);

    // A cancel before the run leaves the records as they were.
    setBroadcastCancelled(true);
    EXPECT_THROW(wrapper.apply(), CancellationException);
    setBroadcastCancelled(false);
    EXPECT_EQ(step.brush.brushData(), before);

    const QList<PreviewBrushData> found = wrapper.apply();
    ASSERT_EQ(found.size(), 2);
    // The brighter frame is darker than the darker one nowhere: no marks.
    const QList<PreviewBrushData> direct = engine.apply(step.manager.allHDRImages(), nullptr);
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < 200; ++y)
            EXPECT_EQ(0, std::memcmp(found[i].removeSectionMask()->data() + y * found[i].removeSectionMask()->stride(),
                                     direct[i].removeSectionMask()->data() + y * direct[i].removeSectionMask()->stride(),
                                     300));
    step.brush.setBrushData(found);
    EXPECT_TRUE(step.brush.hasBrushData());
}

TEST(PreviewBrushControllerTest, Screenshots)
{
    MergeStep step(QSize(960, 640));
    step.manager.insertSource(mergePicture(1600, 1000, 0.3, 110));
    step.manager.insertSource(mergePicture(1600, 1000, 0.7, 200));
    step.select(-1, 1);
    step.brush.setBrushState(PreviewBrushEngineController::NoBrush);
    step.brush.setBrushState(PreviewBrushEngineController::BrushOut);
    step.brush.setBrushSize(160);
    for (int x = 150; x < 400; x += 10)
        step.stroke(QPoint(x, 150), QPoint(x + 10, 160));
    step.brush.setBrushState(PreviewBrushEngineController::BrushIn);
    for (int y = 250; y < 450; y += 10)
        step.stroke(QPoint(600, y), QPoint(610, y + 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(step.viewer.grab().save(screenshotPath("merge-brush-fit.png")));
    step.viewer.zoomView(100);
    step.manager.onImageViewerMove(QPointF(5000, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(step.viewer.grab().save(screenshotPath("merge-brush-100.png")));

    // The automatic result on a bracket with a bright square in the middle frame.
    MergeStep automatic(QSize(960, 640));
    for (int i = 0; i < 3; ++i) {
        HDRImage frame = mergePicture(1600, 1000, 0.2 + 0.3 * i, 70 + 60 * i);
        if (i == 1)
            for (int y = 350; y < 650; ++y)
                for (int x = 600; x < 1000; ++x)
                    frame.scanLine(y)[3 * x] = frame.scanLine(y)[3 * x + 1] = frame.scanLine(y)[3 * x + 2] = 250;
        automatic.manager.insertSource(frame);
    }
    automatic.select(-1, 1);
    ImageAutoBrushEngine engine;
    automatic.brush.setBrushData(engine.apply(automatic.manager.allHDRImages(), nullptr));
    QCoreApplication::processEvents();
    EXPECT_TRUE(automatic.viewer.grab().save(screenshotPath("merge-brush-automatic.png")));
}
