// The clone brush controller over a real core and viewer: strokes of real
// mouse events become dabs sharing one stroke pair, and one history record;
// the brush settings, their replay, and the stroke left open mid-gesture.
#include "../UITestSupport.h"
#include "../support/RecordingToolsLink.h"
#include "../support/ToolRig.h"

#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/images/HDRPreviewImage.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRPreviewImageItem.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tools/CloneBrushTool.h"
#include "app/tools/RegionInteractive.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using uitest::AnsweringPrompt;
using uitest::finePicture;
using uitest::RecordingToolsLink;
using uitest::samplesOf;
using uitest::ToolRig;

namespace {

int cloneHistorySize(FineTuneHDRImageScenePivot* pivot)
{
    int n = 0;
    for (auto const& category : pivot->history())
        n += category.count();
    return n;
}

// Right click at `source`, then a stroke from `from` through `moves`.
void cloneStroke(ToolRig& t, QPointF source, QPointF from, std::vector<QPointF> const& moves, bool pick = true)
{
    if (pick)
        t.click(source, Qt::RightButton);
    t.hover(from);
    t.press(from);
    for (QPointF const& p : moves)
        t.drag(p);
    t.release(moves.empty() ? from : moves.back());
}

} // namespace

TEST(CloneControllerTest, AStrokeIsFiveDabsOnOnePairAndOneRecord)
{
    for (quint32 zoom : {50u, 100u, 200u}) {
        SCOPED_TRACE(zoom);
        AnsweringPrompt prompt;
        ToolRig t(finePicture(160, 120, Format8Bit), zoom);
        RecordingToolsLink link(t.rig.controller());
        t.clone->setDoToolsController(&link);
        t.choose(ToolRig::Clone);

        // Before a right click: a warning, nothing to the workflow.
        cloneStroke(t, QPointF(), QPointF(100, 60), {QPointF(110, 70)}, false);
        EXPECT_TRUE(link.calls.empty());
        EXPECT_EQ(prompt.messages.size(), 1);

        const std::vector<int> before = samplesOf(t.rig.pivot()->current());
        const int records = cloneHistorySize(t.rig.pivot());
        cloneStroke(t, QPointF(40, 40), QPointF(100, 60), {QPointF(102, 62), QPointF(106, 66), QPointF(110, 70)});
        ASSERT_EQ(link.calls.size(), 5u);
        const QList<int> states = [&] {
            QList<int> s;
            for (size_t i = 0; i < 5; ++i)
                s << int(link.at<CloneBrushStrokeWrapper>(i).state());
            return s;
        }();
        EXPECT_EQ(states, (QList<int>{1, 2, 2, 2, 3}));
        const auto pair = link.at<CloneBrushStrokeWrapper>(0).stroke();
        ASSERT_TRUE(pair);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(link.at<CloneBrushStrokeWrapper>(i).stroke(), pair);
            EXPECT_TRUE(link.at<CloneBrushStrokeWrapper>(i).record().pixels().isNull());
        }
        QPoint source, destination;
        link.at<CloneBrushStrokeWrapper>(0).record().options().getPoint(source, destination);
        EXPECT_EQ(source, QPoint(40, 40));
        EXPECT_EQ(destination, QPoint(100, 60));
        link.last<CloneBrushStrokeWrapper>().record().options().getPoint(source, destination);
        EXPECT_EQ(source, QPoint(50, 50));
        EXPECT_EQ(destination, QPoint(110, 70));
        EXPECT_EQ(t.clone->strokeRecord().state(), ContinuousOptionsWrapperNS::Idle);
        EXPECT_FALSE(t.clone->strokeRecord().stroke());
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(cloneHistorySize(t.rig.pivot()), records + 1);
        const std::vector<int> painted = samplesOf(t.rig.pivot()->current());
        EXPECT_NE(painted, before);
        if (zoom == 200) {
            EXPECT_TRUE(uitest::saveShot(&t.viewer, "hdr-clone-stroke.png"));
        }

        // The next press makes a new pair; the offset is kept.
        cloneStroke(t, QPointF(), QPointF(130, 90), {}, false);
        ASSERT_EQ(link.calls.size(), 7u);
        EXPECT_NE(link.at<CloneBrushStrokeWrapper>(5).stroke(), pair);
        link.at<CloneBrushStrokeWrapper>(5).record().options().getPoint(source, destination);
        EXPECT_EQ(source, QPoint(70, 70));
        ASSERT_TRUE(t.idle());

        // Undoing both strokes brings the picture back; redo repaints.
        t.undo();
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(samplesOf(t.rig.pivot()->current()), painted);
        t.undo();
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(samplesOf(t.rig.pivot()->current()), before);
        t.redo();
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(samplesOf(t.rig.pivot()->current()), painted);
    }
}

TEST(CloneControllerTest, TipSettersSizeTheOutlineByTheMask)
{
    ToolRig t(finePicture(80, 60, Format8Bit));
    auto* c = t.clone.get();
    CloneBrushTool* tool = c->tool();
    QList<QSignalSpy*> spies;
    for (auto sig : {&CloneBrushEngineController::sizeChanged, &CloneBrushEngineController::hardnessChanged,
                     &CloneBrushEngineController::opacityChanged, &CloneBrushEngineController::densityChanged,
                     &CloneBrushEngineController::thicknessChanged, &CloneBrushEngineController::rotationChanged,
                     &CloneBrushEngineController::stepChanged})
        spies << new QSignalSpy(c, sig);
    QSignalSpy shapes(c, &CloneBrushEngineController::shapeChanged);
    QSignalSpy blends(c, &CloneBrushEngineController::blendModeChanged);

    const QSize defaultMask = c->options().maskSize();
    c->setSize(32); // the current size
    EXPECT_EQ(c->options().maskSize(), defaultMask);
    EXPECT_EQ(tool->destinationOutline()->interactiveSize(), 32u);

    c->setThickness(40);
    c->setRotation(30);
    c->setSize(50);
    const QSize mask = ImageCloneBrushEngine::getMaskSize(0, 50, 40, 50, 30);
    EXPECT_EQ(c->options().maskSize(), mask);
    const unsigned side = unsigned(std::max(mask.width(), mask.height()));
    EXPECT_EQ(tool->destinationOutline()->interactiveSize(), side);
    EXPECT_NE(side, 50u);
    EXPECT_EQ(tool->destinationOutline()->interactiveThickness(), 40u);
    EXPECT_EQ(tool->sourceOutline()->interactiveRotation(), 30u);

    c->setSquareShape();
    EXPECT_EQ(c->options().shape(), 1);
    EXPECT_FALSE(tool->destinationOutline()->interactiveCircleShape());
    const QSize squareMask = c->options().maskSize();
    EXPECT_EQ(squareMask, ImageCloneBrushEngine::getMaskSize(1, 50, 40, 50, 30));
    tool->setInteractiveCircleShape(true); // a second call must not touch it
    c->setSquareShape();
    EXPECT_TRUE(tool->destinationOutline()->interactiveCircleShape());
    tool->setInteractiveCircleShape(false);
    c->setRoundShape();
    EXPECT_TRUE(tool->destinationOutline()->interactiveCircleShape());
    EXPECT_EQ(c->options().maskSize(), mask);

    c->setHardness(90);
    EXPECT_EQ(tool->sourceOutline()->interactiveHardness(), 90u);
    EXPECT_EQ(c->options().maskSize(), ImageCloneBrushEngine::getMaskSize(0, 50, 40, 90, 30));
    c->setOpacity(70);
    c->setDensity(60);
    c->setStep(25);
    EXPECT_EQ(c->options().opacity(), 70);
    EXPECT_EQ(c->options().density(), 60);
    EXPECT_EQ(c->options().step(), 25);

    // Blend positions map to mode numbers.
    const struct
    {
        int stored;
        int chosen;
        int expected;
    } blendCases[] = {{3, 3, 17}, {4, 4, 3}, {0, 11, 7}, {7, 21, 21}};
    for (auto const& b : blendCases) {
        c->setBlendMode(CloneBrushEngineControllerImpl::blendListIndex(b.stored));
        ASSERT_EQ(c->options().blendMode(), b.stored);
        c->setBlendMode(b.chosen);
        EXPECT_EQ(c->options().blendMode(), b.expected) << b.chosen;
    }
    c->setBlendMode(22);
    c->setBlendMode(-1);
    EXPECT_EQ(c->options().blendMode(), 21);

    // No setter signals.
    for (QSignalSpy* spy : spies)
        EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(shapes.count(), 0);
    EXPECT_EQ(blends.count(), 0);
    qDeleteAll(spies);
}

TEST(CloneControllerTest, ReplaySignalsWhatDiffersAndPassesTheRecordOn)
{
    ToolRig t(finePicture(80, 60, Format8Bit));
    auto* c = t.clone.get();
    RecordingToolsLink side;
    QSignalSpy blends(c, &CloneBrushEngineController::blendModeChanged);
    QSignalSpy sizes(c, &CloneBrushEngineController::sizeChanged);
    QSignalSpy shapes(c, &CloneBrushEngineController::shapeChanged);
    QSignalSpy opacities(c, &CloneBrushEngineController::opacityChanged);

    // Equal settings: no signal, the record still goes on, idle and pairless.
    CloneBrushOptions same = c->options();
    same.setPoint(QPoint(1, 2), QPoint(3, 4));
    c->invoke(&side, UndoPixelOptionsWrapper<CloneBrushOptions>(same, HDRPixels(), QPoint(7, 8)));
    EXPECT_EQ(blends.count() + sizes.count() + shapes.count() + opacities.count(), 0);
    ASSERT_EQ(side.calls.size(), 1u);
    EXPECT_EQ(side.calls[0].slot, "clone");
    auto passed = side.last<CloneBrushStrokeWrapper>();
    EXPECT_EQ(passed.state(), ContinuousOptionsWrapperNS::Idle);
    EXPECT_FALSE(passed.stroke());
    EXPECT_EQ(passed.record().origin(), QPoint(7, 8));

    // A "Color" stroke while "Normal" shows: list position 7.
    CloneBrushOptions color;
    color.setBlendMode(7).setSize(70).setShape(1).setOpacity(40).setThickness(50).setHardness(10);
    c->invoke(&side, UndoPixelOptionsWrapper<CloneBrushOptions>(color));
    ASSERT_EQ(blends.count(), 1);
    EXPECT_EQ(blends[0][0].toInt(), 7);
    EXPECT_EQ(sizes[0][0].toInt(), 70);
    EXPECT_EQ(shapes[0][0].toBool(), true);
    EXPECT_EQ(opacities[0][0].toInt(), 40);
    // The ring takes the record's size, not the mask's larger side.
    EXPECT_EQ(c->tool()->destinationOutline()->interactiveSize(), 70u);
    EXPECT_FALSE(c->tool()->destinationOutline()->interactiveCircleShape());
    EXPECT_EQ(c->options().blendMode(), 19);
    EXPECT_EQ(c->strokeRecord().state(), ContinuousOptionsWrapperNS::Idle);
    // Echoes from the panel find the values equal.
    c->setBlendMode(7);
    c->setSize(70);
    c->setSquareShape();
    EXPECT_EQ(c->tool()->destinationOutline()->interactiveSize(), 70u);
}

TEST(CloneControllerTest, MovesAndReleasesWithoutAnOpenStrokeAreIgnored)
{
    ToolRig t(finePicture(80, 60, Format8Bit));
    RecordingToolsLink link;
    t.clone->setDoToolsController(&link);
    t.choose(ToolRig::Clone);
    t.click(QPointF(20, 20), Qt::RightButton);
    // The tool has a source but no press opened a stroke.
    emit t.clone->tool()->moved();
    emit t.clone->tool()->released();
    EXPECT_TRUE(link.calls.empty());
    cloneStroke(t, QPointF(), QPointF(40, 30), {QPointF(42, 30)}, false);
    ASSERT_EQ(link.calls.size(), 3u);
    emit t.clone->tool()->released(); // after the stroke ended
    EXPECT_EQ(link.calls.size(), 3u);
}

TEST(CloneControllerTest, NoUndoWhileAStrokeIsOpen)
{
    ToolRig t(finePicture(120, 90, Format16Bit));
    t.choose(ToolRig::Clone);
    FineTuneHDRImageScenePivot* pivot = t.rig.pivot();
    QSignalSpy undoEnabled(t.rig.records(), &UndoRecords::undoEnableChanged);
    cloneStroke(t, QPointF(20, 20), QPointF(60, 40), {QPointF(64, 44)});
    ASSERT_TRUE(t.idle());
    const std::vector<int> afterFirst = samplesOf(pivot->current());
    ASSERT_TRUE(pivot->canUndo());
    const int records = cloneHistorySize(pivot);

    // Mid-stroke: neither undo nor redo is offered, and the actions' undo
    // does nothing.
    t.hover(QPointF(80, 50));
    t.press(QPointF(80, 50));
    t.drag(QPointF(84, 54));
    ASSERT_TRUE(t.idle());
    EXPECT_FALSE(pivot->canUndo());
    EXPECT_FALSE(pivot->canRedo());
    EXPECT_FALSE(t.rig.records()->canUndo());
    ASSERT_FALSE(undoEnabled.isEmpty());
    EXPECT_FALSE(undoEnabled.last()[0].toBool());
    const std::vector<int> midStroke = samplesOf(pivot->current());
    EXPECT_TRUE(uitest::saveShot(&t.viewer, "hdr-clone-mid-stroke.png"));
    t.undo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(pivot->current()), midStroke);
    t.drag(QPointF(88, 58));
    t.release(QPointF(88, 58));
    ASSERT_TRUE(t.idle());
    EXPECT_TRUE(pivot->canUndo());
    EXPECT_EQ(cloneHistorySize(pivot), records + 1);
    const std::vector<int> afterSecond = samplesOf(pivot->current());

    // Undoing the second stroke brings back every pixel it touched.
    t.undo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(pivot->current()), afterFirst);
    t.redo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(pivot->current()), afterSecond);

    // A stroke still open when the tool is switched off ends there.
    RecordingToolsLink link(t.rig.controller());
    t.clone->setDoToolsController(&link);
    t.hover(QPointF(30, 70));
    t.press(QPointF(30, 70));
    t.drag(QPointF(36, 72));
    ASSERT_TRUE(t.idle());
    EXPECT_FALSE(pivot->canUndo());
    t.choose(ToolRig::RedEye);
    ASSERT_EQ(link.calls.size(), 3u);
    auto last = link.last<CloneBrushStrokeWrapper>();
    EXPECT_EQ(last.state(), ContinuousOptionsWrapperNS::Released);
    EXPECT_EQ(last.stroke(), link.at<CloneBrushStrokeWrapper>(0).stroke());
    QPoint source, destination;
    last.record().options().getPoint(source, destination);
    EXPECT_EQ(destination, QPoint(36, 72));
    EXPECT_FALSE(t.clone->strokeRecord().stroke());
    ASSERT_TRUE(t.idle());
    EXPECT_TRUE(pivot->canUndo());
    EXPECT_EQ(cloneHistorySize(pivot), records + 2);
    t.undo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(pivot->current()), afterSecond);
}

TEST(CloneControllerTest, DabsRefreshOnlyTheirRectangleAndMatchAFullPreview)
{
    for (HDRImageFormat format : {Format8Bit, Format16Bit}) {
        SCOPED_TRACE(int(format));
        ToolRig t(finePicture(150, 110, format));
        t.choose(ToolRig::Clone);
        t.clone->setSize(20);
        auto preview = [&] { return t.rig.pivot()->getHDRScene()->previewItem()->preview().toQImage(); };
        auto fullPreview = [&] {
            HDRPreviewImage full;
            full << t.rig.pivot()->current();
            return full.toQImage();
        };
        const QImage before = preview();
        t.click(QPointF(30, 30), Qt::RightButton);
        t.hover(QPointF(90, 60));
        t.press(QPointF(90, 60));
        t.drag(QPointF(96, 66));
        ASSERT_TRUE(t.idle());
        // Mid-stroke the shown preview is the picture's, and outside the
        // dabs' rectangles nothing was touched.
        const QImage mid = preview();
        EXPECT_EQ(mid, fullPreview());
        EXPECT_NE(mid, before);
        EXPECT_EQ(mid.copy(0, 0, 150, 30), before.copy(0, 0, 150, 30));
        t.drag(QPointF(120, 80));
        t.release(QPointF(120, 80));
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(preview(), fullPreview());
        t.undo();
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(preview(), before);
    }
}
