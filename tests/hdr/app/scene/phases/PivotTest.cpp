// Phase registry, scene, phase pivots and the fine-tune pivot.
#include "../../ShellTestSupport.h"

#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRPreviewImageItem.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/base/UndoCommand.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using hdrtest::filledImage;
using hdrtest::RecordingTool;

namespace {

TEST(PhaseRegistry, StartUpIdsAndTheRegistrationRule)
{
    // registerHDRTypes() ran before the tests, as at start-up.
    EXPECT_EQ(MergeEnginePhases::Aligned, 1001u);
    EXPECT_EQ(MergeEnginePhases::Composed, 1002u);
    EXPECT_EQ(MergeEnginePhases::Optimized, 1003u);
    EXPECT_EQ(MergeEnginePhases::Brushed, 1004u);
    EXPECT_EQ(PhaseHDRImageScenePivot::Initialized, 0u);
    EXPECT_EQ(DefaultPhaseHDRImageScenePivot::PreinitData, 400u);
    EXPECT_EQ(AdjustmentsPhases::Optimized, 3001u);
    EXPECT_EQ(SupportedCommandType::RawSetCommand, 1u);
    EXPECT_EQ(UndoCommand::InitType, 0u);

    // A taken phase gets one above the greatest so far, not the next free.
    EXPECT_EQ(PhaseHDRImageScenePivot::registerPhase(1001), 3002u);
    EXPECT_EQ(PhaseHDRImageScenePivot::registerPhase(5), 5u);
    EXPECT_EQ(PhaseHDRImageScenePivot::registerPhase(5), 3003u);

    // Command types: start-up gave the fine-tune record kinds 1000 and 2000
    // to 2016 (their own test checks the table). A taken id yields one above
    // the greatest, a free one itself.
    std::vector<unsigned int> got;
    got.push_back(UndoCommand::registerCommand(2000));
    got.push_back(UndoCommand::registerCommand(1000));
    got.push_back(UndoCommand::registerCommand(7));
    got.push_back(UndoCommand::registerCommand(7));
    const std::vector<unsigned int> expected{2017, 2018, 7, 2019};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(UndoCommand(7).category(), 0);
    EXPECT_EQ(UndoCommand(7, "x").text(), QString("x"));
}

TEST(HDRImageSceneTest, ImagesItemToolsAndRefitRequests)
{
    HDRImageScene scene;
    QGraphicsView view(&scene);
    RecordingTool tool;

    EXPECT_EQ(hdrtest::failureOf([&] { scene.setSceneImage(HDRImage()); }), "null image given");
    EXPECT_EQ(hdrtest::failureOf([&] { scene.setSceneImage(HDRPreviewImage()); }), "null image given");
    scene.attachTool(&tool); // before the first image: nothing
    EXPECT_TRUE(tool.calls.isEmpty());
    EXPECT_EQ(scene.attachedTool(), nullptr);

    scene.setSceneImage(filledImage(40, 30));
    ASSERT_NE(scene.previewItem(), nullptr);
    EXPECT_EQ(scene.previewItem()->type(), 66536);
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 40, 30));

    QSignalSpy visible(&scene, &HDRImageScene::needChangeVisibleSceneRect);
    scene.attachTool(&tool);
    EXPECT_EQ(tool.calls, QStringList({"attached", "zoom", "target", "preview"}));
    EXPECT_EQ(tool.target, QRectF(0, 0, 40, 30));
    EXPECT_EQ(tool.zoom, 0); // the first view's zoom property; a plain view has none
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(tool.scene(), &scene);
    EXPECT_EQ(scene.previewItem()->cursor().shape(), Qt::CrossCursor);
    // The tool item reaches far beyond the image; the scene stays pinned
    // once it announced its growth.
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 40, 30));

    tool.calls.clear();
    scene.attachTool(&tool); // already attached: no second onAttached
    EXPECT_TRUE(tool.calls.isEmpty());

    tool.cursor = QCursor(Qt::PointingHandCursor);
    emit tool.toolCursorChanged();
    EXPECT_EQ(scene.previewItem()->cursor().shape(), Qt::PointingHandCursor);

    // A new size reaches the tool; the preview variant posts no refit event.
    tool.calls.clear();
    scene.setSceneImage(filledImage(20, 10));
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 20, 10));
    EXPECT_EQ(tool.target, QRectF(0, 0, 20, 10));
    EXPECT_TRUE(tool.calls.contains("preview"));

    scene.detachTool();
    EXPECT_EQ(tool.calls.last(), "detached");
    EXPECT_EQ(tool.scene(), nullptr);
    EXPECT_EQ(scene.previewItem()->cursor().shape(), Qt::OpenHandCursor);

    scene.attachTool(&tool);
    scene.clear(); // the tool is told, but stays registered
    EXPECT_EQ(tool.calls.last(), "detached");
    EXPECT_EQ(scene.attachedTool(), &tool);
    EXPECT_EQ(scene.previewItem(), nullptr);
    scene.detachTool();
}

class ReleaseHookTool : public HDRTool
{
public:
    QStringList* log;
    QCursor toolCursor() const override { return QCursor(Qt::CrossCursor); }
    void onAttached() override {}
    void onDetached() override {}
    void onTargetRectChanged(QRectF const&) override {}
    void doMouseRelease(QGraphicsSceneMouseEvent*) override { *log << "crop"; }
};

// An item that notes the releases the scene passes on to it.
class ReleaseItem : public QGraphicsRectItem
{
public:
    QStringList* log;
    using QGraphicsRectItem::QGraphicsRectItem;
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent*) override { *log << "item"; }
};

TEST(HDRImageSceneTest, TheAttachedToolSeesReleasesFirst)
{
    for (bool crop : {true, false}) {
        HDRImageScene scene;
        scene.setSceneImage(filledImage(50, 50));
        QStringList log;
        ReleaseHookTool cropTool;
        RecordingTool other;
        cropTool.log = &log;
        scene.attachTool(crop ? static_cast<HDRTool*>(&cropTool) : &other);
        auto* item = new ReleaseItem(0, 0, 50, 50);
        item->log = &log;
        item->setZValue(10);
        scene.addItem(item);
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setScenePos(QPointF(10, 10));
        press.setButton(Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &press);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setScenePos(QPointF(10, 10));
        release.setButton(Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &release);
        EXPECT_EQ(log, crop ? QStringList({"crop", "item"}) : QStringList({"item"}));
        scene.detachTool();
    }
}

// Counts the refit requests a view receives.
class CountingView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;
    int imageSets = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == HDRImageScene::ImageSetEvent)
            ++imageSets;
        return QGraphicsView::event(e);
    }
};

TEST(HDRImageSceneTest, OnlyFullImagesAskTheViewsToRefit)
{
    HDRImageScene scene;
    CountingView first(&scene), second(&scene);
    const HDRImage image = filledImage(8, 8);
    HDRPreviewImage preview;
    preview << image;
    scene.setSceneImage(preview);
    QCoreApplication::processEvents();
    EXPECT_EQ(first.imageSets, 0);
    scene.setSceneImage(image);
    QCoreApplication::processEvents();
    EXPECT_EQ(first.imageSets, 1);
    EXPECT_EQ(second.imageSets, 1);
}

// The phase ids of the stack, bottom first.
QList<unsigned int> stackOf(DefaultPhaseHDRImageScenePivot const& pivot)
{
    return pivot.phases();
}

PhaseImage* phase(unsigned int id, int width = 10)
{
    return new PhaseImage(filledImage(width, 10), id);
}

TEST(PhasePivotTest, StackOperations)
{
    const unsigned I = PhaseHDRImageScenePivot::Initialized, A = MergeEnginePhases::Aligned,
                   B = MergeEnginePhases::Brushed, O = AdjustmentsPhases::Optimized,
                   P = DefaultPhaseHDRImageScenePivot::PreinitData;
    struct Case
    {
        const char* name;
        QList<unsigned> start;
        std::function<void(DefaultPhaseHDRImageScenePivot&)> op;
        QList<unsigned> stack;
        QString failure;
    };
    const std::vector<Case> cases{
        {"Initialized empties", {I, A, B}, [&](auto& p) { p.setImage(phase(I, 99)); }, {I}, {}},
        {"Preinit empties", {I, A}, [&](auto& p) { p.setImage(phase(P, 99)); }, {P}, {}},
        {"a phase set again moves up", {I, A, B}, [&](auto& p) { p.setImage(phase(A, 99)); }, {I, B, A}, {}},
        {"null image", {I}, [&](auto& p) { p.setImage(nullptr); }, {I}, "null phase image"},
        {"revertBy bottom", {I, A, B}, [&](auto& p) { p.revertByPhase(I); }, {}, {}},
        {"revertBy middle", {I, A, B}, [&](auto& p) { p.revertByPhase(A); }, {I}, {}},
        {"revertBy absent", {I, A}, [&](auto& p) { p.revertByPhase(B); }, {I, A}, {}},
        {"revertTo", {I, O}, [&](auto& p) { p.revertToPhase(I); }, {I}, {}},
        {"revertTo absent", {I}, [&](auto& p) { p.revertToPhase(O); }, {I}, "no such phase"},
        {"switchTo", {I, A, B}, [&](auto& p) { p.switchToPhase(I); }, {A, B, I}, {}},
        {"switchTo absent", {I}, [&](auto& p) { p.switchToPhase(A); }, {I}, "no such phase"},
        {"replaceBy", {I, A, B}, [&](auto& p) { p.replaceByPhase(I); }, {A, I}, {}},
        {"replaceBy the top", {I, A}, [&](auto& p) { p.replaceByPhase(A); }, {I, A}, {}},
        {"replaceBy absent", {I}, [&](auto& p) { p.replaceByPhase(B); }, {I}, "no such phase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
        for (int i = 0; i < c.start.size(); ++i)
            pivot.setImage(phase(c.start[i], 10 + i));
        EXPECT_EQ(hdrtest::failureOf([&] { c.op(pivot); }), c.failure.isEmpty() ? "<no failure>" : c.failure);
        EXPECT_EQ(stackOf(pivot), c.stack);
        // The scene shows the top image, or nothing for an empty stack.
        HDRPreviewImageItem* item = pivot.getHDRScene()->previewItem();
        if (c.stack.isEmpty()) {
            EXPECT_TRUE(pivot.current().isNull());
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->boundingRect().width(), pivot.current().width());
            EXPECT_EQ(pivot.topPhase()->phase(), c.stack.last());
        }
    }
}

TEST(PhasePivotTest, RandomOperationsKeepOnePhaseEachAndShowTheTop)
{
    const unsigned ids[] = {PhaseHDRImageScenePivot::Initialized, MergeEnginePhases::Aligned,
                            MergeEnginePhases::Brushed, AdjustmentsPhases::Optimized};
    QRandomGenerator random(20261217);
    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    for (int step = 0; step < 400; ++step) {
        const unsigned id = ids[random.bounded(4)];
        const int width = 5 + step % 30;
        try {
            switch (random.bounded(5)) {
            case 0: pivot.setImage(phase(id, width)); break;
            case 1: pivot.revertByPhase(id); break;
            case 2: pivot.revertToPhase(id); break;
            case 3: pivot.switchToPhase(id); break;
            case 4: pivot.replaceByPhase(id); break;
            }
        } catch (InvalidArgumentException const& e) {
            ASSERT_EQ(e.message(), "no such phase");
        }
        const QList<unsigned> stack = pivot.phases();
        ASSERT_EQ(QSet<unsigned>(stack.begin(), stack.end()).size(), stack.size());
        HDRPreviewImageItem* item = pivot.getHDRScene()->previewItem();
        if (stack.isEmpty()) {
            ASSERT_TRUE(pivot.current().isNull());
        } else {
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(int(item->boundingRect().width()), pivot.current().width());
            for (unsigned s : stack)
                ASSERT_EQ(pivot.phaseImageByPhase(s)->phase(), s);
        }
    }
}

TEST(PhasePivotTest, SplitPivotHoldsOneImage)
{
    const unsigned I = PhaseHDRImageScenePivot::Initialized, A = MergeEnginePhases::Aligned;
    SplitHDRImageScenePivot pivot(filledImage(12, 9), new HDRImageScene);
    EXPECT_EQ(pivot.getHDRScene()->parent(), &pivot);
    EXPECT_EQ(pivot.current().width(), 12);
    EXPECT_EQ(pivot.phaseImageByPhase(I), pivot.topPhase());
    EXPECT_EQ(pivot.phaseImageByPhase(A), nullptr);
    for (auto op : {&PhaseHDRImageScenePivot::switchToPhase, &PhaseHDRImageScenePivot::revertToPhase,
                    &PhaseHDRImageScenePivot::replaceByPhase, &PhaseHDRImageScenePivot::revertByPhase}) {
        EXPECT_EQ(hdrtest::failureOf([&] { (pivot.*op)(A); }), "unknown phase");
        EXPECT_EQ(hdrtest::failureOf([&] { (pivot.*op)(I); }), "<no failure>");
        if (op != &PhaseHDRImageScenePivot::revertByPhase) {
            EXPECT_EQ(pivot.current().width(), 12);
        }
    }
    // revertByPhase(Initialized) emptied it: now no phase is refused.
    EXPECT_EQ(pivot.topPhase(), nullptr);
    EXPECT_EQ(pivot.getHDRScene()->previewItem(), nullptr);
    EXPECT_EQ(hdrtest::failureOf([&] { pivot.switchToPhase(A); }), "<no failure>");
    EXPECT_EQ(hdrtest::failureOf([&] { pivot.setImage(nullptr); }), "null phase image");
    pivot.setImage(new PhaseImage(filledImage(7, 7), A)); // any phase is kept
    EXPECT_EQ(pivot.topPhase()->phase(), A);
    EXPECT_EQ(pivot.getHDRScene()->sceneRect(), QRectF(0, 0, 7, 7));

    SplitHDRImageScenePivot empty;
    EXPECT_TRUE(empty.current().isNull());
    EXPECT_EQ(empty.getHDRScene()->parent(), &empty);
}

TEST(PhasePivotTest, ToolsThroughThePivot)
{
    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    pivot.setImage(phase(PhaseHDRImageScenePivot::Initialized));
    RecordingTool first, second;
    EXPECT_EQ(hdrtest::failureOf([&] { pivot.attachTool(nullptr); }), "null tool");
    pivot.attachTool(&first);
    EXPECT_TRUE(pivot.hasAttached(&first));
    pivot.attachTool(&first); // attached again: detached first
    EXPECT_EQ(first.calls.filter("attached").size(), 2);
    pivot.attachTool(&second);
    EXPECT_FALSE(pivot.hasAttached(&first));
    EXPECT_TRUE(pivot.hasAttached(&second));
    EXPECT_EQ(hdrtest::failureOf([&] { pivot.detachTool(&first); }), "NO tool can be detached!");
    pivot.detachTool(&second);
    EXPECT_FALSE(pivot.hasAttached(&second));
    EXPECT_EQ(hdrtest::failureOf([&] { pivot.detachTool(&second); }), "NO tool can be detached!");
}

TEST(PhasePivotTest, AdjustmentsSourceCarriesItsData)
{
    const AdjustmentsInitializedPhaseImage plain(ComposedDataSet(), filledImage(4, 4));
    EXPECT_EQ(plain.phase(), PhaseHDRImageScenePivot::Initialized);
    EXPECT_EQ(plain.sourceSize(), QSize(-1, -1));
    const AdjustmentsInitializedPhaseImage sized(ComposedDataSet(), filledImage(4, 4), QSize(400, 300));
    EXPECT_EQ(sized.sourceSize(), QSize(400, 300));
}

TEST(FineTunePivotTest, ImageInformationLine)
{
    FineTuneHDRImageScenePivot pivot;
    pivot.setProperty("ColorFormat", "RGB");
    QSignalSpy info(&pivot, &FineTuneHDRImageScenePivot::imageInfoChanged);
    pivot.setImageUndoCommand(new UndoCommand(UndoCommand::InitType), filledImage(4000, 3000, Format16Bit, 0));
    pivot.setProperty("ColorFormat", "Grey");
    pivot.setImageUndoCommand(new UndoCommand(UndoCommand::InitType), filledImage(64, 48, Format8Bit, 0));
    ASSERT_EQ(info.count(), 2);
    EXPECT_EQ(info[0][0].toString(), "Image: 4000 x 3000 x RGB - 16 bits/channel");
    EXPECT_EQ(info[1][0].toString(), "Image: 64 x 48 x Grey - 8 bits/channel");
    EXPECT_EQ(pivot.currentRef().width(), 64);
    EXPECT_EQ(pivot.getHDRScene()->sceneRect(), QRectF(0, 0, 64, 48));
}

} // namespace

