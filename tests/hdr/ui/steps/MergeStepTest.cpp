// The merge step through its real window, panel, tray and merge core: a
// generated bracket loaded as the program loads it, the panel's states by
// source count, the options store, and Process into step 2 and back.
#include "AdjustmentsRig.h"
#include "BracketFiles.h"
#include "../UITestSupport.h"

#include "app/base/AppEntryEvent.h"
#include "app/CacheManager.h"
#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/controllers/merge/AlignEngineController.h"
#include "app/controllers/merge/MergeCore.h"
#include "app/controllers/merge/PreviewBrushEngineController.h"
#include "app/images/PreviewBrushData.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/sources/Navigator.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "core/state/UserPrompt.h"
#include "ui/panels/MergeControlPanel.h"
#include "ui/panels/MergeControlPanelForm.h"
#include "ui/panels/MergeSlideSourceGuard.h"
#include "ui/steps/MergeStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/panels/ThumbnailSlideBarForm.h"
#include "app/scene/sources/SlideScene.h"
#include "app/scene/sources/SlideThumbnailItem.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMainWindow>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

// The settings store in a temporary folder for the whole test.
struct TemporarySettings
{
    QTemporaryDir dir;
    TemporarySettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    static void write(QString const& key, QString const& value)
    {
        QSettings settings(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
        settings.setValue(QStringLiteral("MergeOpt/") + key, value);
    }
    static QString read(QString const& key)
    {
        QSettings settings(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
        return settings.value(QStringLiteral("MergeOpt/") + key).toString();
    }
};

class MergeStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        merge = new MergeNavigateItem;
        adjustments = new AdjustmentsNavigateItem;
        fineTune = new FineTuneNavigateItem;
        navigator = std::make_unique<Navigator>(QList<NavigateItem*>{merge, adjustments, fineTune});
        pages.reset(navigator->stackedWidget());
        merge->window().leftDock()->setNavigator(navigator.get());
        adjustments->dock()->setNavigator(navigator.get());
        pages->resize(1200, 800);
        pages->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));
    }
    void TearDown() override
    {
        // The loaders' notifiees go with deleteLater and hold their dialog's
        // parent window: they must go before the windows do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        navigator.reset();
        pages.reset();
        CacheManager& cache = CacheManager::getInstance();
        cache.lock();
        cache.stepValue = 5;
        cache.unlock();
    }
    void load(QStringList const& paths)
    {
        QCoreApplication::postEvent(merge->slideWidget(), new AppEntryEvent(paths));
        QCoreApplication::sendPostedEvents(merge->slideWidget());
        QCoreApplication::processEvents();
    }
    void press(QPushButton* button)
    {
        button->click();
        QCoreApplication::sendPostedEvents(navigator.get());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    MergeControlPanel* panel() const { return merge->window().controlPanel(); }
    Ui_MergeControlPanel* ui() const { return panel()->form(); }
    QPushButton* process() const { return merge->window().leftDock()->processButton(); }
    bool editing() const { return ui()->alignPushButton->isEnabled() && ui()->brushInPushButton->isEnabled(); }
    // The tray's order is the repository's.
    SlideView* view() const { return merge->slideWidget()->slideView(); }
    SlideScene* tray() const { return view()->slideScene(); }
    QPushButton* removeButton() const { return merge->slideWidget()->form()->removeThumbnailPushButton; }
    void expectTrayFollowsSources() const
    {
        QStringList sources;
        for (PhaseHDRImageScenePivot* pivot : merge->core()->manager()->allPivots())
            sources << pivot->current().getFilePath();
        EXPECT_EQ(uitest::slidePaths(tray()), sources);
        EXPECT_EQ(tray()->focusIndex() == -1, sources.isEmpty());
    }

    TemporarySettings settings;
    uitest::AnsweringPrompt prompt;
    MergeNavigateItem* merge = nullptr;
    AdjustmentsNavigateItem* adjustments = nullptr;
    FineTuneNavigateItem* fineTune = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<HDRStackedWidget> pages;
    QTemporaryDir dir;
};

TEST_F(MergeStepTest, PanelStatesFollowTheNumberOfSources)
{
    EXPECT_FALSE(process()->isEnabled());
    EXPECT_FALSE(ui()->curveProfileComboBox->isEnabled());
    EXPECT_FALSE(editing());
    expectTrayFollowsSources();

    // Loaded brightest first: the tray still orders darkest to brightest.
    const QStringList frames = brackettest::writeBracket(dir.path(), {2, 0, -2});
    load({frames[1]});
    EXPECT_TRUE(process()->isEnabled()) << "one photo is enough to process";
    EXPECT_TRUE(ui()->curveProfileComboBox->isEnabled());
    // The generated frames carry exposure times but no exposure bias.
    EXPECT_TRUE(ui()->evIntervalHSlider->isVisibleTo(panel()));
    panel()->onScenePivotHasExposureImage();
    EXPECT_FALSE(ui()->evIntervalHSlider->isVisibleTo(panel()));
    EXPECT_FALSE(editing());
    EXPECT_FALSE(ui()->previewAliCheckBox->isEnabled());
    expectTrayFollowsSources();

    load({frames[0], frames[2]});
    ASSERT_EQ(tray()->slides().size(), 3);
    EXPECT_TRUE(editing());
    EXPECT_TRUE(ui()->previewAliCheckBox->isEnabled());
    expectTrayFollowsSources();
    EXPECT_TRUE(uitest::slidePaths(tray()).first().endsWith(QFileInfo(frames[2]).fileName()));
    EXPECT_NE(merge->pivot(), nullptr);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_merge_step_three.png"));

    // Choosing a tool; a second click on it changes nothing.
    PreviewBrushEngineController* brush = panel()->previewBrushController();
    ui()->brushOutPushButton->click();
    EXPECT_EQ(panel()->currentToolButton(), ui()->brushOutPushButton);
    ui()->brushOutPushButton->click();
    EXPECT_EQ(panel()->currentToolButton(), ui()->brushOutPushButton);
    EXPECT_TRUE(ui()->brushOutPushButton->isChecked());
    EXPECT_EQ(brush->brushState(), PreviewBrushEngineController::BrushState(2));
    EXPECT_TRUE(ui()->brushstrokesCheckBox->isChecked()) << "picking a tool shows the strokes";

    // The stack preview: every slide selected, editing and the tray's
    // import and removal off until it ends.
    MergeSlideSourceGuard* guard = merge->slideWidget()->findChild<MergeSlideSourceGuard*>();
    ASSERT_NE(guard, nullptr);
    QSignalSpy importEnabled(guard, &SlideSourceGuard::importEnableChanged);
    ui()->previewAliCheckBox->click();
    EXPECT_EQ(tray()->selectPolicy(), SlideController::MultipleSelection);
    EXPECT_EQ(tray()->selectedItems().size(), 3);
    EXPECT_FALSE(removeButton()->isEnabled());
    QList<int> chosen = merge->core()->manager()->selectedIndex();
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, QList<int>({0, 1, 2}));
    EXPECT_FALSE(editing());
    ASSERT_EQ(importEnabled.count(), 1);
    EXPECT_FALSE(importEnabled[0][0].toBool());
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_merge_step_preview.png"));
    ui()->previewAliCheckBox->click();
    EXPECT_EQ(tray()->selectPolicy(), SlideController::SingleSelection);
    EXPECT_EQ(tray()->selectedItems().size(), 1);
    EXPECT_TRUE(removeButton()->isEnabled());
    EXPECT_TRUE(editing());
    EXPECT_TRUE(importEnabled.last()[0].toBool());

    // Down to one source: brushing off and the tool forgotten; back to two:
    // no tool until the user picks one.
    merge->core()->manager()->removeSource(2);
    merge->core()->manager()->removeSource(1);
    EXPECT_FALSE(editing());
    EXPECT_EQ(panel()->currentToolButton(), nullptr);
    EXPECT_FALSE(ui()->brushOutPushButton->isChecked());
    merge->core()->manager()->insertSource(merge->core()->manager()->first());
    EXPECT_TRUE(editing());
    EXPECT_EQ(panel()->currentToolButton(), nullptr);
    EXPECT_EQ(brush->brushState(), PreviewBrushEngineController::BrushState(0));
}

TEST_F(MergeStepTest, ProcessMergesIntoStepTwoAndBackReloadsTheTray)
{
    load(brackettest::writeBracket(dir.path(), {-2, 0, 2}));
    ui()->curveProfileComboBox->setCurrentText(QStringLiteral("Leica"));
    ui()->evIntervalHSlider->setValue(20);
    ui()->methodComboBox->setCurrentIndex(1);
    ui()->autoCropCheckBox->setChecked(true);
    ui()->brushInButton->onColorPicked(QColor(0, 0, 255));
    ui()->brushSizeSpinBox->setValue(77);

    press(process());
    ASSERT_EQ(navigator->currentIndex(), 1);
    EXPECT_TRUE(process()->isEnabled()) << "the navigator's notifier re-enables Process";
    const HDRImage merged = adjustments->phasePivot()->current();
    ASSERT_FALSE(merged.isNull());
    EXPECT_EQ(merged.width(), 360);
    EXPECT_EQ(merged.height(), 240);
    // Step 2 answered: step 1 let go of the pixels but kept the files.
    for (PhaseHDRImageScenePivot* pivot : merge->core()->manager()->allPivots())
        EXPECT_EQ(pivot->topPhase(), nullptr);
    EXPECT_EQ(uitest::slidePaths(tray()).size(), 3);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_merge_step_two_standin.png"));

    // Written before the compose started, as the next start reads them.
    EXPECT_EQ(TemporarySettings::read("CurveProfile"), "Leica");
    EXPECT_EQ(TemporarySettings::read("EVInterval"), "2");
    EXPECT_EQ(TemporarySettings::read("IsMethodEdgeBased"), "0");
    EXPECT_EQ(TemporarySettings::read("IsAutoCrop"), "1");
    EXPECT_EQ(TemporarySettings::read("BrushInColor"), QString::number(int(QColor(0, 0, 255).rgb())));
    EXPECT_EQ(TemporarySettings::read("BrushSize"), "200") << "the brush size is not remembered";

    ASSERT_TRUE(uitest::settleAdjustments(adjustments));
    press(adjustments->dock()->backButton());
    ASSERT_EQ(navigator->currentIndex(), 0);
    EXPECT_EQ(CacheManager::getInstance().stepValue, 0);
    const auto pivots = merge->core()->manager()->allPivots();
    ASSERT_EQ(pivots.size(), 3);
    for (PhaseHDRImageScenePivot* pivot : pivots)
        EXPECT_EQ(pivot->current().width(), 360) << "reloaded from its file";
    expectTrayFollowsSources();

    // Another start of the panel shows the stored choices.
    MergeControlPanel again;
    EXPECT_EQ(again.form()->curveProfileComboBox->currentText(), "Leica");
    EXPECT_EQ(again.form()->evIntervalHSlider->value(), 20);
    EXPECT_EQ(again.form()->methodComboBox->currentIndex(), 1);
    EXPECT_TRUE(again.form()->autoCropCheckBox->isChecked());
    EXPECT_EQ(again.form()->brushInButton->pickedColor(), QColor(0, 0, 255));
    EXPECT_EQ(again.form()->brushSizeSpinBox->value(), 200);
}

TEST_F(MergeStepTest, RefusedMovesStayOnStepOne)
{
    load(brackettest::writeBracket(dir.path(), {-2, 2}));
    for (auto [next, message] : {std::pair<NavigateItem*, char const*>{nullptr, "null navigate item"},
                                 {fineTune, "current navigate item not support"}}) {
        try {
            merge->forwardTransfer(next);
            ADD_FAILURE() << message;
        } catch (InvalidArgumentException const& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    // Process twice: one request, one move.
    process()->click();
    EXPECT_FALSE(process()->isEnabled());
    process()->click();
    QCoreApplication::sendPostedEvents(navigator.get());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(navigator->currentIndex(), 1);

    // A photo of another size is refused and leaves no slide.
    ASSERT_TRUE(uitest::settleAdjustments(adjustments));
    press(adjustments->dock()->backButton());
    load(brackettest::writeBracket(dir.path() + "/", {0}, 200, 100));
    EXPECT_EQ(tray()->slides().size(), 2);
    EXPECT_EQ(prompt.messages.size(), 1);
    expectTrayFollowsSources();
}

// Random imports (some of another size), removals by button and Delete,
// clicks and rubber bands on the tray, the stack preview on and off: after
// each action the tray is the repository.
TEST_F(MergeStepTest, SeededActionsKeepTheTrayAndTheSourcesTogether)
{
    const QStringList frames = brackettest::writeBracket(dir.path(), {-3, -2, -1, 0, 1, 2}, 60, 40);
    QTemporaryDir other;
    const QStringList odd = brackettest::writeBracket(other.path(), {0}, 50, 30);
    std::mt19937 random(1907);
    MergeEnhancementManager* manager = merge->core()->manager();
    QWidget* viewport = view()->viewport();
    auto pointOn = [&](SlideThumbnailItem* slide) {
        view()->ensureVisible(slide, 0, 0);
        return view()->mapFromScene(slide->sceneBoundingRect().center());
    };
    bool preview = false;
    for (int step = 0; step < 150; ++step) {
        QList<SlideThumbnailItem*> const slides = tray()->slides();
        const int count = slides.size();
        switch (random() % 6) {
        case 0:
            if (!preview && count < 8)
                load({random() % 5 == 0 ? odd.first() : frames[random() % frames.size()]});
            break;
        case 1:
            removeButton()->click();
            break;
        case 2:
            QTest::keyClick(merge->slideWidget(), Qt::Key_Delete);
            break;
        case 3:
            if (count > 0)
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointOn(slides[random() % count]));
            break;
        case 4:
            // A rubber band from the empty end of the strip back over the
            // last slides.
            if (count > 0) {
                view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->maximum());
                const QPoint end = view()->mapFromScene(slides.last()->sceneBoundingRect().topRight()) + QPoint(20, 10);
                const QPoint start = view()->mapFromScene(slides[random() % count]->sceneBoundingRect().center());
                uitest::sendMouse(viewport, QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton);
                uitest::sendMouse(viewport, QEvent::MouseMove, start, Qt::NoButton, Qt::LeftButton);
                uitest::sendMouse(viewport, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
            }
            break;
        default:
            if (ui()->previewAliCheckBox->isEnabled() || preview) {
                ui()->previewAliCheckBox->click();
                preview = ui()->previewAliCheckBox->isChecked();
            }
            break;
        }
        QCoreApplication::processEvents();
        SCOPED_TRACE(step);
        expectTrayFollowsSources();
        const int now = tray()->slides().size();
        EXPECT_EQ(process()->isEnabled(), now > 0);
        EXPECT_EQ(ui()->previewAliCheckBox->isEnabled(), now >= 2 || preview);
        if (!preview && tray()->focusIndex() >= 0) {
            EXPECT_EQ(manager->activatedPivot(), manager->allPivots()[tray()->focusIndex()]);
        }
        QList<int> selected;
        for (QGraphicsItem* item : tray()->selectedItems())
            selected << tray()->slides().indexOf(static_cast<SlideThumbnailItem*>(item));
        std::sort(selected.begin(), selected.end());
        if (now == 0 || preview) {
            EXPECT_FALSE(removeButton()->isEnabled());
        } else if (!selected.isEmpty()) {
            EXPECT_TRUE(removeButton()->isEnabled());
        }
        if (preview && !selected.isEmpty()) {
            // Clicks toggle slides; the repository holds the selected set.
            QList<int> chosen = manager->selectedIndex();
            std::sort(chosen.begin(), chosen.end());
            EXPECT_EQ(chosen, selected);
        }
        if (HasFailure())
            break;
    }
    EXPECT_FALSE(prompt.messages.isEmpty()) << "the odd size was refused at least once";
}

// Counts alignments; throws the given error instead when told.
class CountingAlign : public AlignEngineController
{
public:
    void align(AlignMethod method, bool autoCrop) override
    {
        if (failing || !failure.isEmpty())
            throw HDRException(failure);
        aligned << QStringLiteral("%1/%2").arg(int(method)).arg(autoCrop);
    }
    void revertAlignment() override { ++reverted; }
    QString failure;
    bool failing = false; // with an empty failure: an error that says nothing
    QStringList aligned;
    int reverted = 0;
};

TEST_F(MergeStepTest, QuestionsBeforeStrokesOrAlignmentAreThrownAway)
{
    load(brackettest::writeBracket(dir.path(), {-2, 0, 2}));
    CountingAlign align;
    panel()->setAlignEngineController(&align);
    PreviewBrushEngineController* brush = panel()->previewBrushController();
    ASSERT_NE(brush, nullptr);
    auto paint = [&] {
        const QSize size = merge->core()->manager()->first().imageSize();
        brush->setBrushData({PreviewBrushData(size), PreviewBrushData(size), PreviewBrushData(size)});
        ASSERT_TRUE(panel()->hasBrushData());
    };
    const QString strokesCleared = "\nExisting brushstrokes will be cleared. Do you want to continue?\n";

    // Declined: strokes kept, nothing aligned, the button as before.
    paint();
    prompt.answer = false;
    ui()->alignPushButton->click();
    EXPECT_FALSE(ui()->alignPushButton->isChecked());
    EXPECT_TRUE(align.aligned.isEmpty());
    EXPECT_TRUE(panel()->hasBrushData());
    ASSERT_EQ(prompt.questions, QStringList({strokesCleared}));
    EXPECT_EQ(prompt.titles.last(), "Zandrel HDR");

    // Yes: strokes cleared, aligned with the chosen method and crop.
    prompt.answer = true;
    ui()->methodComboBox->setCurrentIndex(1);
    ui()->autoCropCheckBox->setChecked(true);
    ui()->alignPushButton->click();
    EXPECT_TRUE(ui()->alignPushButton->isChecked());
    EXPECT_EQ(align.aligned, QStringList({"1/1"}));
    EXPECT_FALSE(panel()->hasBrushData());
    EXPECT_TRUE(editing());

    // The tray asks before an import would undo the alignment.
    MergeSlideSourceGuard* guard = merge->slideWidget()->findChild<MergeSlideSourceGuard*>();
    prompt.answer = false;
    EXPECT_THROW(guard->tryImport(), CancellationException);
    EXPECT_TRUE(ui()->alignPushButton->isChecked());
    EXPECT_EQ(prompt.questions.last(),
              "\nThis action will reset the aligment and clear brushstrokes.Do you want to continue?\n");
    prompt.answer = true;
    guard->tryRemove();
    EXPECT_FALSE(ui()->alignPushButton->isChecked());
    EXPECT_EQ(align.reverted, 1);
    const int asked = prompt.questions.size();
    guard->tryImport(); // nothing left to lose: no question
    EXPECT_EQ(prompt.questions.size(), asked);

    // Clear asks its own question.
    paint();
    ui()->clearPushButton->click();
    EXPECT_EQ(prompt.questions.last(), "\nAre you sure that you want to clear all brushstrokes?\n");
    EXPECT_FALSE(panel()->hasBrushData());

    // A failing alignment stays in the panel: a box, editing back on, the
    // button unchecked.
    align.failure = "the photos have too little in common";
    ui()->alignPushButton->click();
    EXPECT_FALSE(ui()->alignPushButton->isChecked());
    EXPECT_TRUE(editing());
    ASSERT_FALSE(prompt.messages.isEmpty());
    EXPECT_EQ(prompt.messages.last(), align.failure);

    // An error with no text of its own still says which step failed, with
    // either method, and the photos stay loaded.
    align.failure.clear();
    align.failing = true;
    const struct
    {
        int method;
        const char* named;
    } failures[] = {{0, "aligned by their edges"}, {1, "aligned by their features"}};
    for (const auto& failure : failures) {
        ui()->methodComboBox->setCurrentIndex(failure.method);
        const int shown = prompt.messages.size();
        ui()->alignPushButton->click();
        EXPECT_FALSE(ui()->alignPushButton->isChecked());
        EXPECT_TRUE(editing());
        ASSERT_EQ(prompt.messages.size(), shown + 1);
        EXPECT_TRUE(prompt.messages.last().startsWith("The alignment failed")) << prompt.messages.last().toStdString();
        EXPECT_TRUE(prompt.messages.last().contains(failure.named)) << prompt.messages.last().toStdString();
        EXPECT_EQ(merge->core()->manager()->allPivots().size(), 3);
        EXPECT_EQ(uitest::slidePaths(tray()).size(), 3);
    }
}

// The automatic ghost removal as a user meets it: five JPEG frames (coded
// with a plain 2.2 gamma, not sRGB) where a disc shows in the +1 EV frame
// only. Auto brush marks that frame's disc and nothing else, and the merge
// with those marks shows the disc's area as the ghost-free bracket's merge
// does; the same bracket still gets no marks.
TEST_F(MergeStepTest, AutoBrushFindsTheGhostAndTheMergeLeavesItOut)
{
    const int width = 360, height = 240;
    const std::vector<int> evs{-2, -1, 0, 1, 2};
    const int ghostFrame = 3;
    // The merged image's mean over the disc (all channels, 0 ... 1).
    auto discMean = [&](HDRImage const& image) {
        double sum = 0;
        long count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (brackettest::inGhostDisc(x, y, width, height))
                    for (int c = 0; c < 3; ++c, ++count)
                        sum += image.isHDRImage() ? reinterpret_cast<unsigned short const*>(image.constScanLine(y))[3 * x + c] / 65535.0
                                                  : image.constScanLine(y)[3 * x + c] / 255.0;
        return sum / double(count);
    };
    // Loads a bracket, presses Auto brush when asked, and merges: the marks
    // and the merge's disc mean.
    auto run = [&](QString const& folder, int ghost, bool autoBrush, QList<PreviewBrushData>& marks) {
        QDir().mkpath(folder);
        load(brackettest::writeBracket(folder, evs, width, height, ghost));
        EXPECT_EQ(merge->core()->manager()->allPivots().size(), 5);
        if (autoBrush) {
            press(ui()->autoBrushPushButton);
            marks = panel()->previewBrushController()->brushData();
            EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("; ").toStdString();
        }
        if (ghost >= 0 && autoBrush) {
            // The ghost's frame, clicked in the tray, shows its marks.
            SlideThumbnailItem* slide = tray()->slides().at(ghost);
            view()->ensureVisible(slide, 0, 0);
            QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view()->mapFromScene(slide->sceneBoundingRect().center()));
            QCoreApplication::processEvents();
            EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_merge_auto_brush.png"));
        }
        press(process());
        EXPECT_EQ(navigator->currentIndex(), 1);
        const double mean = discMean(adjustments->phasePivot()->current());
        // A fresh step for the next bracket, once the adjustments step's
        // renders have ended.
        EXPECT_TRUE(uitest::settleAdjustments(adjustments));
        TearDown();
        SetUp();
        return mean;
    };
    QList<PreviewBrushData> stillMarks, ghostMarks, none;
    const double truth = run(dir.path() + "/still", -1, true, stillMarks);
    const double masked = run(dir.path() + "/ghost", ghostFrame, true, ghostMarks);
    const double unmasked = run(dir.path() + "/plain", ghostFrame, false, none);

    ASSERT_EQ(stillMarks.size(), 5);
    ASSERT_EQ(ghostMarks.size(), 5);
    for (int i = 0; i < 5; ++i) {
        long stillMarked = 0, marked = 0, both = 0, either = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto at = [&](PreviewBrushData const& r) {
                    return r.removeSectionMask()->data()[y * r.removeSectionMask()->stride() + x] != 0;
                };
                const bool m = at(ghostMarks[i]), d = i == ghostFrame && brackettest::inGhostDisc(x, y, width, height);
                stillMarked += at(stillMarks[i]);
                marked += m;
                both += m && d;
                either += m || d;
            }
        SCOPED_TRACE(i);
        EXPECT_LE(stillMarked, width * height / 1000);
        if (i == ghostFrame)
            EXPECT_GE(double(both) / double(either), 0.8);
        else
            EXPECT_LE(marked, width * height / 200);
    }
    std::printf("merged disc mean: ghost-free %.4f, with auto brush %.4f, without %.4f\n", truth, masked, unmasked);
    EXPECT_GT(std::abs(unmasked - truth), 0.02);
    EXPECT_LT(std::abs(masked - truth), 0.25 * std::abs(unmasked - truth));
}

// The alignment methods' list shows each text whole: a row's text, elided
// to the room the open list gives it, is the text.
TEST_F(MergeStepTest, MethodListShowsItsTextsWhole)
{
    load(brackettest::writeBracket(dir.path(), {-2, 0, 2}));
    QComboBox* box = ui()->methodComboBox;
    ASSERT_EQ(box->count(), 2);
    box->showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(view->isVisible());
    const QFontMetrics metrics(view->font());
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    QStringList shown;
    for (int row = 0; row < box->count(); ++row) {
        const QModelIndex index = view->model()->index(row, box->modelColumn(), view->rootIndex());
        // The row's text room as far as the list shows it.
        const int room = view->visualRect(index).intersected(view->viewport()->rect()).width() - 2 * margin;
        shown << metrics.elidedText(index.data().toString(), view->textElideMode(), room);
    }
    box->hidePopup();
    EXPECT_EQ(shown, QStringList({"Edge-based", "Feature-based"}));
}

TEST(MergeOptionsTest, StoredValuesAndTheEVControls)
{
    TemporarySettings settings;
    {
        MergeControlPanel first;
        EXPECT_EQ(first.form()->curveProfileComboBox->currentText(), "Auto Select");
        EXPECT_EQ(first.form()->evIntervalHSlider->value(), 10);
        EXPECT_EQ(first.form()->evIntervalDoubleSpinBox->value(), 1.0);
        EXPECT_EQ(first.form()->brushInButton->pickedColor(), QColor(0, 255, 0));
        EXPECT_EQ(first.form()->brushOutButton->pickedColor(), QColor(255, 0, 0));
        EXPECT_EQ(first.form()->methodComboBox->currentIndex(), 0);
        EXPECT_FALSE(first.form()->autoCropCheckBox->isChecked());

        // Typed values become whole EVs; the slider gives tenths.
        first.form()->evIntervalDoubleSpinBox->setValue(2.7);
        EXPECT_EQ(first.form()->evIntervalDoubleSpinBox->value(), 2.0);
        EXPECT_EQ(first.form()->evIntervalHSlider->value(), 20);
        first.form()->evIntervalHSlider->setValue(27);
        EXPECT_DOUBLE_EQ(first.form()->evIntervalDoubleSpinBox->value(), 2.7);
    }
    TemporarySettings::write("EVInterval", "2.5");
    TemporarySettings::write("IsAutoCrop", "true");
    TemporarySettings::write("CurveProfile", "leica");
    MergeControlPanel panel;
    EXPECT_EQ(panel.form()->evIntervalHSlider->value(), 25);
    EXPECT_DOUBLE_EQ(panel.form()->evIntervalDoubleSpinBox->value(), 2.5);
    EXPECT_FALSE(panel.form()->autoCropCheckBox->isChecked()) << "only \"1\" is true";
    EXPECT_EQ(panel.form()->curveProfileComboBox->currentIndex(), 0) << "names match case-sensitively";
}

// A tray that answers only the primary source's EXIF record.
class ExifOnlyTray : public SlideController
{
public:
    void addSlideThumbnailItem(HDRImage const&, SlideThumbnailItem* item) override { delete item; }
    void reloadSlideThumbnailItem(HDRImage const&, int) override {}
    void removeSlideThumbnailItem(SlideThumbnailItem*) override {}
    void rearrange() override {}
    void rearrangeAfter(SlideThumbnailItem*) override {}
    void setManipulatable(PhasePivotsManipulatable*) override {}
    void setSelectPolicy(SelectPolicy) override {}
    void selectAll() override {}
    void selectFocus() override {}
    void switchFocusAfterAddItems() override {}
    void switchFocusAfterReloadItems() override {}
    QSharedPointer<ExifInfo> primaryImageEXIFInfo() const override { return exif; }
    QSharedPointer<ExifInfo> exif;
};

TEST(MergeOptionsTest, AutoSelectPicksTheCurveByCameraMake)
{
    TemporarySettings settings;
    MergeControlPanel panel;
    ExifOnlyTray tray;
    panel.setSlideController(&tray);
    const QString fallback = ComposeOptions().setDefaultCCFFile().getCCFFile();
    struct Case
    {
        char const* make;
        QString curve;
    };
    for (Case const& c : {Case{"NIKON", "Nikon"}, Case{"canon", "Canon"}, Case{"Konica Minolta", "Konica Minolta"},
                          Case{"NIKON CORPORATION", fallback}, Case{"", fallback}}) {
        tray.exif = QSharedPointer<ExifInfo>::create();
        tray.exif->m_make = QString::fromLatin1(c.make);
        EXPECT_EQ(panel.composeOptions().getCCFFile(), ComposeOptions().setCCFFile(c.curve).getCCFFile()) << c.make;
    }
    tray.exif.reset();
    EXPECT_EQ(panel.composeOptions().getCCFFile(), fallback) << "no EXIF record";
    panel.form()->curveProfileComboBox->setCurrentIndex(8);
    EXPECT_EQ(panel.composeOptions().getCCFFile(), ComposeOptions().setCCFFile("Olympus").getCCFFile());
}

} // namespace
