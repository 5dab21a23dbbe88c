// The three merge-mode steps driven through the navigator: a generated
// bracket from its thumbnails through the adjustments step to the fine-tune
// window and back.
#include "AdjustmentsRig.h"
#include "BracketFiles.h"
#include "../UITestSupport.h"

#include "app/base/AppEntryEvent.h"
#include "app/CacheManager.h"
#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/images/HDRImageReader.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/Navigator.h"
#include "app/scene/PhaseHDRImageScenePivot.h"
#include "app/images/CancellableFile.h"
#include "ui/widgets/StatusBar.h"
#include "ui/steps/MergeStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/steps/AdjustmentsCore.h"
#include "ui/panels/AdjustmentsControlPanel.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/images/ComposedDataSet.h"
#include "ui/widgets/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "app/scene/SlideScene.h"

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

TEST(BracketFilesTest, FramesCarryTheirExposureTimes)
{
    QTemporaryDir dir;
    const QStringList paths = brackettest::writeBracket(dir.path(), {-2, 0, 2});
    ASSERT_EQ(paths.size(), 3);
    HDRImageReader reader;
    CancellableFile file(paths[0]);
    const HDRImage image = reader.read(&file);
    EXPECT_NEAR(image.sharedAttributes()->m_exif.m_exposureTime, 1.0 / 240, 1e-6);
}

// The merge, adjustments and fine-tune steps behind a navigator, in a window
// of their own.
class AdjustmentsJourneyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The merge panel reads and writes its options in the user's store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        merge = new MergeNavigateItem;
        adjustments = new AdjustmentsNavigateItem;
        fineTune = new FineTuneNavigateItem;
        navigator = std::make_unique<Navigator>(QList<NavigateItem*>{merge, adjustments, fineTune});
        pages.reset(navigator->stackedWidget());
        merge->window().leftDock()->setNavigator(navigator.get());
        adjustments->dock()->setNavigator(navigator.get());
        fineTune->window().leftDock()->setNavigator(navigator.get());
        pages->resize(1100, 760);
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
        // The steps stamped the process-wide cache; leave it as a fresh one.
        CacheManager& cache = CacheManager::getInstance();
        cache.lock();
        cache.stepValue = 5;
        cache.unlock();
    }
    void load(QStringList const& paths)
    {
        QCoreApplication::postEvent(merge->slideWidget(), new AppEntryEvent(paths));
        QCoreApplication::sendPostedEvents(merge->slideWidget());
    }
    // Clicks `button` and waits until the navigator has answered.
    // Presses the button and lets the step change happen: the compose
    // event, its collect answer and any work they start on the pool, until
    // the navigator shows `step` (10 s at most on a loaded machine).
    void press(QPushButton* button, int step)
    {
        QElapsedTimer clock;
        clock.start();
        // The controls enable once the photos' loading has told them.
        while (!button->isEnabled() && clock.elapsed() < 10000) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone(10);
        }
        button->click();
        clock.restart();
        do {
            QCoreApplication::sendPostedEvents(navigator.get());
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone(10);
        } while (navigator->currentIndex() != step && clock.elapsed() < 10000);
    }

    MergeNavigateItem* merge = nullptr;
    AdjustmentsNavigateItem* adjustments = nullptr;
    FineTuneNavigateItem* fineTune = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<HDRStackedWidget> pages;
    QTemporaryDir settings;
    QTemporaryDir dir;
};

TEST_F(AdjustmentsJourneyTest, BracketFromThumbnailsToFineTuneAndBack)
{
    load(brackettest::writeBracket(dir.path(), {-2, 0, 2}));
    SlideScene* tray = merge->slideWidget()->slideView()->slideScene();
    ASSERT_EQ(tray->slides().size(), 3);
    EXPECT_EQ(tray->focusIndex(), 0);
    ASSERT_NE(merge->pivot(), nullptr);
    EXPECT_EQ(merge->pivot()->current().width(), 360);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_merge.png"));

    press(merge->window().leftDock()->processButton(), 1);
    ASSERT_EQ(navigator->currentIndex(), 1);
    EXPECT_TRUE(merge->window().leftDock()->processButton()->isEnabled()) << "re-enabled by the navigator";
    EXPECT_EQ(CacheManager::getInstance().stepValue, 3);
    ASSERT_TRUE(uitest::settleAdjustments(adjustments));
    const HDRImage merged = adjustments->phasePivot()->current();
    ASSERT_FALSE(merged.isNull());
    EXPECT_EQ(merged.width(), 360);
    EXPECT_TRUE(adjustments->dock()->processButton()->isEnabled()) << "idle after the compose";
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_adjustments.png"));

    press(adjustments->dock()->processButton(), 2);
    ASSERT_EQ(navigator->currentIndex(), 2);
    // The hand-over is the full-size 16-bit render of the step's data with
    // the panel's settings.
    AdjustmentsControlPanel* panel = adjustments->window().controlPanel();
    const HDRImage expected = ImageOptimizeEngine().optimize(*adjustments->core()->dataSet(), QSize(360, 240),
                                                             panel->optimizationOptions(), nullptr, true);
    const HDRImage handed = fineTune->finePivot()->current();
    ASSERT_EQ(handed.width(), 360);
    ASSERT_EQ(handed.height(), 240);
    ASSERT_TRUE(handed.isHDRImage());
    EXPECT_TRUE(uitest::samePixels(handed, expected));
    EXPECT_EQ(fineTune->finePivot()->property("ColorFormat").toString(), "RGB");
    EXPECT_TRUE(fineTune->statusBar()->imageInfoLabel()->text().contains("360"));
    EXPECT_TRUE(fineTune->statusBar()->imageInfoLabel()->text().contains("16 bits/channel"));
    EXPECT_TRUE(fineTune->window().leftDock()->backButton()->isEnabled());
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_finetune.png"));

    press(fineTune->window().leftDock()->backButton(), 1);
    EXPECT_EQ(navigator->currentIndex(), 1);
    EXPECT_EQ(adjustments->phasePivot()->current().width(), 360) << "rendered again on the way back";
    // Entered again: the history starts anew from one initial record.
    press(adjustments->dock()->processButton(), 2);
    ASSERT_EQ(navigator->currentIndex(), 2);
    ASSERT_EQ(fineTune->finePivot()->history().size(), 1u);
    EXPECT_EQ(fineTune->finePivot()->history().front().count(), 1);
    EXPECT_FALSE(fineTune->finePivot()->canUndo());
    press(fineTune->window().leftDock()->backButton(), 1);
    press(adjustments->dock()->backButton(), 0);
    EXPECT_EQ(navigator->currentIndex(), 0);
    EXPECT_EQ(CacheManager::getInstance().stepValue, 0);
}

// One photo is enough to process: the merge step hands it on to step 2.
TEST_F(AdjustmentsJourneyTest, OnePhotoIsEnoughToProcess)
{
    load(brackettest::writeBracket(dir.path(), {0}));
    ASSERT_EQ(merge->slideWidget()->slideView()->slideScene()->slides().size(), 1);
    press(merge->window().leftDock()->processButton(), 1);
    EXPECT_EQ(navigator->currentIndex(), 1);
    ASSERT_TRUE(uitest::settleAdjustments(adjustments));
    EXPECT_FALSE(adjustments->phasePivot()->current().isNull());
}

} // namespace
