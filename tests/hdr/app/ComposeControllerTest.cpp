// Starting a merge through the compose controllers: the quick merge size,
// what the pivot holds afterwards, and that failures and cancels leave it.
#include "HDRAppTestSupport.h"

#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/images/ComposedDataSet.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/HDRTypes.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/tasks/ProgressDelegate.h"
#include "core/state/Globals.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using hdrtest::failureOf;

// Three exposures (a quarter, one, four units of time) of a three-decade ramp.
QList<HDRImage> controllerBracket(int width, int height)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-1, 1);
    QList<HDRImage> images;
    for (double time : {0.25, 1.0, 4.0}) {
        HDRImage image(width, height, Format8Bit);
        for (int y = 0; y < height; ++y) {
            unsigned char* row = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    hdrtest::writeExposedSample(row, x * 3 + c, std::pow(10.0, -3.0 + 3.0 * x / (width - 1)) * time * (1 - 0.1 * c),
                                                false, noise(random));
        }
        image.sharedAttributes()->m_exif.m_exposureTime = time;
        image.sharedAttributes()->m_exif.m_isoSpeed = 100;
        image.sharedAttributes()->m_exif.m_fStop = 8;
        images << image;
    }
    return images;
}

class ComposeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerHDRTypes();
        Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
    }
};

QList<unsigned int> phasesOf(DefaultPhaseHDRImageScenePivot const& pivot)
{
    return pivot.phases();
}

} // namespace

TEST_F(ComposeControllerTest, QuickMergeSizeAndInstalledPhases)
{
    struct Case
    {
        int width, height, mergedWidth, mergedHeight;
    };
    for (Case const& c : {Case{1000, 200, 1000, 200}, Case{4000, 3000, 300, 210}}) {
        DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
        std::unique_ptr<Private::NonDialogComposeEngineCallableWrapper> controller(
            ComposeEngineController::acquireNonDialog(&pivot));
        controller->compose(controllerBracket(c.width, c.height), ComposeOptions(), {});
        EXPECT_EQ(phasesOf(pivot), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized, AdjustmentsPhases::Optimized}))
            << c.width;
        const auto* initialized =
            dynamic_cast<AdjustmentsInitializedPhaseImage*>(pivot.phaseImageByPhase(PhaseHDRImageScenePivot::Initialized));
        ASSERT_NE(initialized, nullptr);
        ASSERT_TRUE(initialized->dataSet().isValid());
        EXPECT_EQ(initialized->dataSet().data()->m_radiance->width(), c.mergedWidth);
        EXPECT_EQ(initialized->dataSet().data()->m_radiance->height(), c.mergedHeight);
        EXPECT_EQ(initialized->sourceSize(), QSize(c.width, c.height));
        EXPECT_EQ(pivot.topPhase()->phase(), AdjustmentsPhases::Optimized);
        EXPECT_EQ(pivot.current().width(), c.width);
        EXPECT_EQ(pivot.current().height(), c.height);
    }
}

TEST_F(ComposeControllerTest, FailuresAndCancelsLeaveThePivot)
{
    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    pivot.setImage(new PhaseImage(HDRImage(8, 8, Format8Bit), PhaseHDRImageScenePivot::Initialized));
    const QList<unsigned int> before = phasesOf(pivot);
    const QList<HDRImage> bracket = controllerBracket(320, 240);

    std::unique_ptr<ComposeEngineCallableWrapper> dialog(ComposeEngineController::acquireDefault(&pivot));
    std::unique_ptr<Private::NonDialogComposeEngineCallableWrapper> direct(ComposeEngineController::acquireNonDialog(&pivot));
    // A mask list of another count makes the engine refuse.
    const QList<ImageMasks> wrongMasks{ImageMasks()};
    EXPECT_EQ(failureOf([&] { direct->compose(bracket, ComposeOptions(), wrongMasks); }),
              "masks and image count not matched");
    EXPECT_EQ(failureOf([&] { dialog->compose(bracket, ComposeOptions(), wrongMasks); }),
              "masks and image count not matched");
    EXPECT_EQ(phasesOf(pivot), before);

    // Cancelled: the delegates report cancellation from the start.
    setBroadcastCancelled(true);
    bool cancelled = false;
    try {
        dialog->compose(bracket, ComposeOptions(), {});
    } catch (CancellationException const&) {
        cancelled = true;
    }
    setBroadcastCancelled(false);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(phasesOf(pivot), before);

    ComposeEngineCallableWrapper unbound(nullptr);
    EXPECT_EQ(failureOf([&] { unbound.compose(bracket, ComposeOptions(), {}); }), "pivot is null");

    // Bound again, the dialog wrapper installs the merge.
    dialog->compose(bracket, ComposeOptions(), {});
    EXPECT_EQ(phasesOf(pivot), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized, AdjustmentsPhases::Optimized}));
}

TEST_F(ComposeControllerTest, OptionsChainAndStayIndependent)
{
    ComposeOptions a;
    // The default curve is kept absolute: the working directory is not the
    // resources folder here.
    EXPECT_EQ(a.getCCFFile(), ComposeOptions::defaultCCFFile());
    EXPECT_FLOAT_EQ(a.fStop(), 1.0f);
    ComposeOptions b = a;
    b.setFStop(2.0f).setComposeRect(QRect(QPoint(0, 0), QPoint(209, 299)));
    EXPECT_FLOAT_EQ(a.fStop(), 1.0f);
    EXPECT_FLOAT_EQ(b.fStop(), 2.0f);
    EXPECT_TRUE(QDir::isAbsolutePath(b.getCCFFile()));
    const auto& rect = b.data()->m_composeRect;
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 210);
}

// The two-part progress dialog while a merge runs (saved for review).
TEST_F(ComposeControllerTest, ProgressDialogMidCompose)
{
    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    std::unique_ptr<ComposeEngineCallableWrapper> controller(ComposeEngineController::acquireDefault(&pivot));
    bool grabbed = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (grabbed || !dialog || !dialog->isVisible())
            return;
        auto* bar = dialog->findChild<QProgressBar*>();
        if (!bar || bar->value() <= bar->minimum())
            return;
        grabbed = dialog->grab().save(hdrtest::screenshotPath(QStringLiteral("hdr-compose-progress.png")));
    });
    poll.start();
    controller->compose(controllerBracket(4000, 3000), ComposeOptions(), {});
    poll.stop();
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(pivot.topPhase()->phase(), AdjustmentsPhases::Optimized);
}
