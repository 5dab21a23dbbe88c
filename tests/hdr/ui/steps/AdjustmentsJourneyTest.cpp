// The three merge-mode steps driven through the navigator: a generated
// bracket from its thumbnails through the adjustments step to the fine-tune
// window and back.
#include "AdjustmentsRig.h"
#include "BracketFiles.h"
#include "StepsJourney.h"
#include "../UITestSupport.h"

#include "app/CacheManager.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/images/HDRImageReader.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/sources/Navigator.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/images/CancellableFile.h"
#include "ui/widgets/controls/StatusBar.h"
#include "ui/steps/MergeStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/steps/AdjustmentsCore.h"
#include "ui/panels/AdjustmentsControlPanel.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/images/ComposedDataSet.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "app/scene/sources/SlideScene.h"

#include <memory>

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
class AdjustmentsJourneyTest : public ::testing::Test, public uitest::StepsJourney
{
protected:
    void SetUp() override { ASSERT_TRUE(exposed()); }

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
