// The split step: its panel's exposure steps and limits, the tray's states,
// and a generated DNG split into three exposures and merged into step 2.
#include "AdjustmentsRig.h"
#include "BracketFiles.h"
#include "RawTestFiles.h"
#include "../UITestSupport.h"

#include "app/CacheManager.h"
#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/controllers/merge/SplitEngineController.h"
#include "app/scene/sources/Navigator.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/PhasePivotsRepository.h"
#include "core/state/UserPrompt.h"
#include "ui/widgets/controls/HDRSlider.h"
#include "ui/steps/SplitStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/panels/ThumbnailSlideBarForm.h"
#include "app/scene/sources/SlideScene.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

class SplitPrompt : public UserPrompt
{
public:
    SplitPrompt() { install(this); }
    ~SplitPrompt() override { install(nullptr); }
    void inform(Severity, QString const&, QString const& text) override { messages << text; }
    bool confirm(QString const&, QString const& text) override
    {
        questions << text;
        return answer;
    }
    bool chooseFolders(QString&, QString&) override { return true; }
    bool question(Question const& q) override
    {
        labels << q.acceptLabel + "/" + q.cancelLabel;
        questions << q.text;
        return answer;
    }
    bool answer = true;
    QStringList questions;
    QStringList labels;
    QStringList messages;
};

QDoubleSpinBox* spinOf(SplitControlPanel& panel, char const* name)
{
    return panel.findChild<QDoubleSpinBox*>(name);
}

TickSlider* sliderOf(SplitControlPanel& panel, char const* name)
{
    return panel.findChild<TickSlider*>(name);
}

TEST(SplitPanelTest, ExposureStepsAndLimits)
{
    SplitControlPanel panel;
    QDoubleSpinBox* interval = spinOf(panel, "evIntervalDoubleSpinBox");
    QDoubleSpinBox* centre = spinOf(panel, "centerExposureDoubleSpinBox");
    TickSlider* intervalSlider = sliderOf(panel, "evIntervalSlider");
    ASSERT_TRUE(interval && centre && intervalSlider);
    // The scale shows 1.0 before any signal of the spin box fired.
    EXPECT_EQ(panel.intervalControl()->intervalThirds(), 3);

    struct Typed
    {
        double typed;
        double shown;
        int position;
    };
    for (Typed const& t : {Typed{1.2, 1.3, 3}, Typed{1.1, 1.0, 2}, Typed{1.6, 1.7, 4}, Typed{0.3, 0.3, 0},
                           Typed{3.0, 3.0, 8}}) {
        interval->setValue(t.typed);
        EXPECT_DOUBLE_EQ(interval->value(), t.shown) << t.typed;
        EXPECT_EQ(intervalSlider->value(), t.position) << t.typed;
    }
    interval->setValue(1.3);
    interval->stepUp(); // 1.6 becomes 1.7
    EXPECT_DOUBLE_EQ(interval->value(), 1.7);

    // Centre ±1 allows intervals up to 2.0, centre −2 up to 1.0.
    interval->setValue(2.7);
    for (double c : {1.0, -1.0}) {
        centre->setValue(c);
        EXPECT_EQ(intervalSlider->maximum(), 5) << c;
        EXPECT_DOUBLE_EQ(interval->maximum(), 2.0) << c;
    }
    centre->setValue(-2.0);
    EXPECT_EQ(intervalSlider->maximum(), 2);
    EXPECT_DOUBLE_EQ(interval->value(), 1.0);
    EXPECT_EQ(panel.intervalControl()->centreThirds(), -6);
    EXPECT_EQ(panel.intervalControl()->intervalThirds(), 3); // markers at −90, −60, −30
    centre->setValue(0.4);
    EXPECT_DOUBLE_EQ(centre->value(), 0.3);

    int position = 0;
    double snapped = 0;
    EXPECT_FALSE(panel.CenterExposureValidator(0.4, position, snapped));
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(panel.CenterExposureValidator(-1.7, position, snapped));
    EXPECT_EQ(position, -5);

    auto* curves = panel.findChild<QComboBox*>("autoSelectComboBox");
    EXPECT_EQ(panel.composeOptions().getCCFFile(), ComposeOptions().setDefaultCCFFile().getCCFFile());
    curves->setCurrentText("Sony");
    EXPECT_EQ(panel.composeOptions().getCCFFile(), ComposeOptions().setCCFFile("Sony").getCCFFile());

    // Without a controller the button does nothing visible.
    EXPECT_THROW(panel.splitCurrentImage(), LogicException);
    panel.onSplitClicked();
    EXPECT_TRUE(uitest::saveShot(&panel, "hdr_ui_split_panel.png"));
}

class SplitStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        split = new SplitNavigateItem;
        adjustments = new AdjustmentsNavigateItem;
        navigator = std::make_unique<Navigator>(QList<NavigateItem*>{split, adjustments, new FineTuneNavigateItem});
        pages.reset(navigator->stackedWidget());
        split->window().leftDock()->setNavigator(navigator.get());
        adjustments->dock()->setNavigator(navigator.get());
        pages->resize(1200, 800);
        pages->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));
        hdrtest::TestDng dng;
        dng.width = 300;
        dng.height = 200;
        raw = dir.filePath("shot.dng");
        ASSERT_TRUE(hdrtest::writeFile(raw, hdrtest::dngBytes(dng)));
    }
    void TearDown() override
    {
        // The loaders' notifiees go with deleteLater and hold their dialog's
        // parent: they must go before the windows do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        navigator.reset();
        pages.reset();
        SplitSlideView::fileQuery() = nullptr;
        CacheManager& cache = CacheManager::getInstance();
        cache.lock();
        cache.stepValue = 5;
        cache.unlock();
    }
    void pressProcess()
    {
        split->window().leftDock()->processButton()->click();
        QCoreApplication::sendPostedEvents(navigator.get());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
    SplitSlideView* view() const { return split->window().slideView(); }
    QPushButton* importButton() const { return split->slideWidget()->form()->importThumbnailPushButton; }
    int slideCount() const { return view()->slideScene()->slides().size(); }
    QStringList sourcePaths() const
    {
        QStringList paths;
        for (PhaseHDRImageScenePivot* pivot : split->core()->manager()->allPivots())
            paths << pivot->current().getFilePath();
        return paths;
    }

    QTemporaryDir settings;
    QTemporaryDir dir;
    QString raw;
    SplitPrompt prompt;
    SplitNavigateItem* split = nullptr;
    AdjustmentsNavigateItem* adjustments = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<HDRStackedWidget> pages;
};

TEST_F(SplitStepTest, TrayStatesFromEmptyToSplitAndBack)
{
    // State 0: refusals, and lists that are not one path are ignored.
    EXPECT_THROW(view()->removeSelected(), LogicException);
    EXPECT_THROW(view()->onSplitStarted(), LogicException);
    EXPECT_THROW(view()->importFromSplitedImages({HDRImage()}), LogicException);
    EXPECT_THROW(split->beforeForwardNavigateOut(), LogicException);
    view()->importFormPathList({raw, raw});
    view()->importFormPathList({QString()});
    EXPECT_EQ(view()->state(), 0);
    EXPECT_EQ(slideCount(), 0);

    // A file that is no RAW file: a box, still empty.
    const QString broken = dir.filePath("broken.dng");
    ASSERT_TRUE(hdrtest::writeFile(broken, "not a raw file"));
    view()->importFormPathList({broken});
    EXPECT_EQ(view()->state(), 0);
    EXPECT_EQ(prompt.messages.size(), 1);

    // The add dialog opens in the folder of the last file chosen.
    QStringList folders;
    SplitSlideView::fileQuery() = [&](QWidget*, QString const&, QString const& folder, QString const& filter) {
        folders << folder;
        EXPECT_TRUE(filter.startsWith("RAW Camera Data(*.dng *.crw *.cr2);;"));
        return raw;
    };
    QSignalSpy importEnabled(view(), &SplitSlideView::importEnableStateChanged);
    view()->importFromFileSystem();
    EXPECT_EQ(view()->state(), 1);
    EXPECT_EQ(slideCount(), 1);
    EXPECT_EQ(sourcePaths(), QStringList({raw}));
    EXPECT_TRUE(split->window().leftDock()->processButton()->isEnabled());
    ASSERT_EQ(importEnabled.count(), 1);
    EXPECT_FALSE(importEnabled[0][0].toBool());
    EXPECT_FALSE(importButton()->isEnabled());
    EXPECT_THROW(view()->importFromFileSystem(), LogicException);
    EXPECT_EQ(QSettings("Moxlet", "Zandrel HDR").value("OpenCurrentDir").toString(), dir.path());
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_split_step_raw.png"));

    // Process with the RAW file unsplit asks; No stays on step 1.
    prompt.answer = false;
    pressProcess();
    EXPECT_EQ(navigator->currentIndex(), 0);
    EXPECT_TRUE(prompt.questions.last().startsWith("You have changed your settings without clicking"));
    EXPECT_EQ(slideCount(), 1);
    EXPECT_TRUE(split->window().leftDock()->processButton()->isEnabled());

    // Splitting twice leaves the second split's three images.
    split->window().controlPanel()->onSplitClicked();
    EXPECT_EQ(view()->state(), 2);
    ASSERT_EQ(slideCount(), 3);
    split->window().controlPanel()->findChild<QDoubleSpinBox*>("evIntervalDoubleSpinBox")->setValue(2.0);
    split->window().controlPanel()->onSplitClicked();
    ASSERT_EQ(slideCount(), 3);
    EXPECT_EQ(split->core()->manager()->allPivots().size(), 3);
    const QList<HDRImage> exposures = split->core()->manager()->allHDRImages();
    EXPECT_LT(exposures[0].brightnessMean(), exposures[2].brightnessMean());
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_split_step_split.png"));

    // Remove in state 2: Cancel keeps them, "Removed" empties the tray.
    view()->removeSelected();
    EXPECT_EQ(prompt.labels.last(), "Removed/Cancel");
    EXPECT_EQ(slideCount(), 3);
    prompt.answer = true;
    view()->removeSelected();
    EXPECT_EQ(view()->state(), 0);
    EXPECT_EQ(slideCount(), 0);
    EXPECT_TRUE(sourcePaths().isEmpty());
    EXPECT_TRUE(importEnabled.last()[0].toBool());
    EXPECT_TRUE(importButton()->isEnabled());
    EXPECT_FALSE(split->window().leftDock()->processButton()->isEnabled());

    // Again from the dialog, which now starts in the RAW file's folder.
    view()->importFromFileSystem();
    EXPECT_EQ(folders, QStringList({"", dir.path()}));
    EXPECT_EQ(view()->state(), 1);
}

TEST_F(SplitStepTest, ProcessSplitsOnYesAndMergesIntoStepTwo)
{
    view()->importFormPathList({raw});
    ASSERT_EQ(view()->state(), 1);
    prompt.answer = true;
    pressProcess();
    ASSERT_EQ(navigator->currentIndex(), 1);
    EXPECT_EQ(view()->state(), 2);
    EXPECT_EQ(slideCount(), 3);
    const HDRImage merged = adjustments->phasePivot()->current();
    ASSERT_FALSE(merged.isNull());
    EXPECT_EQ(merged.imageSize(), QSize(300, 200));
    EXPECT_EQ(CacheManager::getInstance().stepValue, 3);
    // Step 2 answered: the exposures' pixels are released until Back.
    for (PhaseHDRImageScenePivot* pivot : split->core()->manager()->allPivots())
        EXPECT_EQ(pivot->topPhase(), nullptr);
}

// Back from step 2 loads the split exposures again from the RAW file, each
// at its own offset.
TEST_F(SplitStepTest, BackReloadsTheExposuresFromTheRawFile)
{
    view()->importFormPathList({raw});
    split->window().controlPanel()->onSplitClicked();
    ASSERT_EQ(view()->state(), 2);
    QList<double> means;
    for (HDRImage const& image : split->core()->manager()->allHDRImages())
        means << image.brightnessMean();
    ASSERT_EQ(means.size(), 3);
    ASSERT_LT(means[0], means[1]);
    ASSERT_LT(means[1], means[2]);
    pressProcess();
    ASSERT_EQ(navigator->currentIndex(), 1);
    ASSERT_EQ(split->core()->manager()->allPivots().first()->topPhase(), nullptr);

    ASSERT_TRUE(uitest::settleAdjustments(adjustments));
    adjustments->dock()->backButton()->click();
    QCoreApplication::sendPostedEvents(navigator.get());
    EXPECT_EQ(navigator->currentIndex(), 0);
    EXPECT_EQ(CacheManager::getInstance().stepValue, 1);
    EXPECT_EQ(slideCount(), 3);
    const QList<HDRImage> reloaded = split->core()->manager()->allHDRImages();
    ASSERT_EQ(reloaded.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(reloaded[k].brightnessMean(), means[k]) << k;
    EXPECT_EQ(view()->state(), 2);

    for (auto [next, message] : {std::pair<NavigateItem*, char const*>{nullptr, "null navigate item"},
                                 {navigator->items().last(), "current navigate item not support"}}) {
        try {
            split->forwardTransfer(next);
            ADD_FAILURE() << message;
        } catch (InvalidArgumentException const& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

} // namespace
