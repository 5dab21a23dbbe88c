// The stand-in steps driven through the navigator: a generated bracket from
// its thumbnails to the merged preview and on to the fine-tune window.
#include "BracketFiles.h"
#include "UITestSupport.h"

#include "app/AppEntryEvent.h"
#include "app/CacheManager.h"
#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/images/HDRImageReader.h"
#include "app/HDRStackedWidget.h"
#include "app/scene/Navigator.h"
#include "app/images/CancellableFile.h"
#include "ui/AreaChartView.h"
#include "ui/StatusBar.h"
#include "ui/StepItems.h"

#include <memory>

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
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

// The stand-in first step (the split one) with steps 2 and 3 behind a
// navigator, in a window of their own.
class StandInStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        merge = new SplitNavigateItem;
        adjustments = new AdjustmentsNavigateItem;
        fineTune = new FineTuneNavigateItem;
        navigator = std::make_unique<Navigator>(QList<NavigateItem*>{merge, adjustments, fineTune});
        pages.reset(navigator->stackedWidget());
        for (TitledNavigateItem* item : {static_cast<TitledNavigateItem*>(merge),
                                         static_cast<TitledNavigateItem*>(adjustments),
                                         static_cast<TitledNavigateItem*>(fineTune)})
            item->dock()->setNavigator(navigator.get());
        pages->resize(1100, 760);
        pages->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));
    }
    void TearDown() override
    {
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
    void press(QPushButton* button)
    {
        button->click();
        QCoreApplication::sendPostedEvents(navigator.get());
        // The compose event, then its collect answer.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void settleChart()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    SlideNavigateItem* merge = nullptr;
    AdjustmentsNavigateItem* adjustments = nullptr;
    FineTuneNavigateItem* fineTune = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<HDRStackedWidget> pages;
    QTemporaryDir dir;
};

TEST_F(StandInStepsTest, BracketFromThumbnailsToFineTuneAndBack)
{
    load(brackettest::writeBracket(dir.path(), {-2, 0, 2}));
    SlideStrip* strip = merge->slideWidget()->strip();
    ASSERT_EQ(strip->images().size(), 3);
    EXPECT_EQ(strip->count(), 3);
    EXPECT_EQ(strip->currentRow(), 0);
    ASSERT_NE(merge->pivot(), nullptr);
    EXPECT_EQ(merge->pivot()->current().width(), 360);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_merge.png"));

    press(merge->dock()->processButton());
    ASSERT_EQ(navigator->currentIndex(), 1);
    EXPECT_TRUE(merge->dock()->processButton()->isEnabled()) << "re-enabled by the navigator";
    EXPECT_EQ(merge->collectCount(), 1) << "step 2 answered the compose event";
    const HDRImage merged = adjustments->resultPivot()->current();
    ASSERT_FALSE(merged.isNull());
    EXPECT_EQ(merged.width(), 360);
    EXPECT_EQ(CacheManager::getInstance().stepValue, 3);
    settleChart();
    EXPECT_TRUE(adjustments->chartView()->chartScene()->hasSeries(3));
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_adjustments.png"));

    press(adjustments->dock()->processButton());
    ASSERT_EQ(navigator->currentIndex(), 2);
    EXPECT_EQ(fineTune->finePivot()->current().constBits(), merged.constBits());
    EXPECT_EQ(fineTune->finePivot()->property("ColorFormat").toString(), "RGB");
    EXPECT_TRUE(fineTune->statusBar()->imageInfoLabel()->text().contains("360"));
    EXPECT_EQ(CacheManager::getInstance().stepValue, 2);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_finetune.png"));

    press(fineTune->dock()->backButton());
    EXPECT_EQ(navigator->currentIndex(), 1);
    press(adjustments->dock()->backButton());
    EXPECT_EQ(navigator->currentIndex(), 0);
    EXPECT_EQ(CacheManager::getInstance().stepValue, 1);
}

TEST_F(StandInStepsTest, AThrowingTransferKeepsStepOne)
{
    load(brackettest::writeBracket(dir.path(), {0}));
    ASSERT_EQ(merge->slideWidget()->strip()->images().size(), 1);
    press(merge->dock()->processButton());
    EXPECT_EQ(navigator->currentIndex(), 0);
    EXPECT_EQ(pages->currentWidget(), merge->itemWidget());
    EXPECT_TRUE(merge->dock()->processButton()->isEnabled());
    EXPECT_TRUE(adjustments->resultPivot()->current().isNull());
}

// Split mode opens on the same strip under its own title; its Process
// merges into the adjustments step like the merge step's.
TEST(SplitStandInStepTest, ShowsItsThumbnailsAndMergesOnward)
{
    QTemporaryDir dir;
    auto* split = new SplitNavigateItem;
    auto* adjustments = new AdjustmentsNavigateItem;
    auto navigator = std::make_unique<Navigator>(QList<NavigateItem*>{split, adjustments, new FineTuneNavigateItem});
    std::unique_ptr<HDRStackedWidget> pages(navigator->stackedWidget());
    split->dock()->setNavigator(navigator.get());
    pages->resize(1100, 760);
    pages->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));
    EXPECT_EQ(static_cast<StepPage*>(split->itemWidget())->titleLabel()->text(), "Split");
    QCoreApplication::postEvent(split->slideWidget(), new AppEntryEvent(brackettest::writeBracket(dir.path(), {-2, 2})));
    QCoreApplication::sendPostedEvents(split->slideWidget());
    ASSERT_EQ(split->slideWidget()->strip()->count(), 2);
    ASSERT_NE(split->pivot(), nullptr);
    EXPECT_EQ(split->pivot()->current().width(), 360);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr_ui_step_split.png"));

    split->dock()->processButton()->click();
    QCoreApplication::sendPostedEvents(navigator.get());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(navigator->currentIndex(), 1);
    EXPECT_FALSE(adjustments->resultPivot()->current().isNull());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    CacheManager& cache = CacheManager::getInstance();
    cache.lock();
    cache.stepValue = 5;
    cache.unlock();
    navigator.reset();
    pages.reset();
}

} // namespace
