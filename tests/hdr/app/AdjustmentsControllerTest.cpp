// The adjustments step's controllers: preset previews fitted into a size,
// the proxy over a panel, renders on the pool installed when they finish or
// behind the processing dialog, the automatic white point of 8- and 16-bit
// pictures, and previews on pool threads while the stack changes.
#include "HDRAppTestSupport.h"

#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/HDRTypes.h"
#include "app/adjust/ImageAutoWhitePointEngine.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using hdrtest::failureOf;
using P = ExternalOptimizationParams;

// Engines that count their runs and otherwise do the real work.
struct CountingWhiteBalanceEngine : ImageWhiteBalanceEngine
{
    std::atomic<int> runs{0};
    HDRImage apply(HDRImage const& image, WhiteBalanceOptions const& options, ProgressDelegate* delegate) override
    {
        ++runs;
        return ImageWhiteBalanceEngine::apply(image, options, delegate);
    }
};

struct CountingVibrancyEngine : ImageVibrancyEngine
{
    std::atomic<int> runs{0};
    HDRImage apply(HDRImage const& image, int vibrancy, ProgressDelegate* delegate) override
    {
        ++runs;
        return ImageVibrancyEngine::apply(image, vibrancy, delegate);
    }
};

// Every sample (R, G, B) of the picture set to one colour in 8-bit units; a
// 16-bit picture holds the same colour times 257.
HDRImage uniformPicture(QSize const& size, bool sixteen, int red, int green, int blue)
{
    HDRImage image(size.width(), size.height(), sixteen ? Format16Bit : Format8Bit);
    const int rgb[3] = {red, green, blue};
    for (int y = 0; y < size.height(); ++y)
        for (int i = 0; i < size.width() * 3; ++i) {
            if (sixteen)
                reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = static_cast<unsigned short>(rgb[i % 3] * 257);
            else
                image.scanLine(y)[i] = static_cast<unsigned char>(rgb[i % 3]);
        }
    return image;
}

PhaseImage* initializedPhase(QSize const& pictureSize, bool sixteen = false)
{
    return new AdjustmentsInitializedPhaseImage(hdrtest::radianceRamp(48, 32),
                                                uniformPicture(pictureSize, sixteen, 120, 110, 100));
}

class AdjustmentsControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { registerHDRTypes(); }

    ImageOptimizeEngine m_optimize;
    CountingWhiteBalanceEngine m_whiteBalance;
    CountingVibrancyEngine m_vibrancy;
    ImageAutoWhitePointEngine m_autoWhitePoint;
};

// Receives the presets a proxy posts.
class PresetPanel : public QObject
{
public:
    QList<P> applied;
    bool event(QEvent* event) override
    {
        if (event->type() == ExternalParamsApplyEvent::EventType) {
            applied << static_cast<ExternalParamsApplyEvent*>(event)->params();
            return true;
        }
        return QObject::event(event);
    }
};

QSharedPointer<DefaultPhaseHDRImageScenePivot> sharedPivot()
{
    return QSharedPointer<DefaultPhaseHDRImageScenePivot>(new DefaultPhaseHDRImageScenePivot(new HDRImageScene));
}

} // namespace

TEST_F(AdjustmentsControllerTest, PresetPreviewIsFittedAndLeavesThePivot)
{
    const struct
    {
        QSize picture, bounds, fitted;
    } cases[] = {{{3000, 2000}, {160, 120}, {160, 106}},
                 {{2000, 3000}, {160, 120}, {80, 120}},
                 {{1000, 2000}, {100, 150}, {75, 150}},
                 {{300, 300}, {64, 64}, {64, 64}}};
    for (auto const& c : cases)
        EXPECT_EQ(DefaultAdjustmentsEngineController::fitInto(c.picture, c.bounds), c.fitted) << c.picture.width();

    DefaultAdjustmentsEngineController controller(&m_optimize, &m_whiteBalance, &m_vibrancy);
    for (bool sixteen : {false, true}) {
        DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
        controller.setScenePivot(&pivot);
        pivot.setImage(initializedPhase({3000, 2000}, sixteen));
        pivot.setImage(new PhaseImage(uniformPicture({30, 20}, false, 1, 2, 3), AdjustmentsPhases::Optimized));
        PhaseImage const* shown = pivot.topPhase();
        const HDRImage preview = controller.apply(P(), {160, 120});
        EXPECT_EQ(preview.imageSize(), QSize(160, 106));
        EXPECT_EQ(preview.isHDRImage(), sixteen);
        EXPECT_EQ(pivot.topPhase(), shown);
        EXPECT_EQ(pivot.phases(), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized, AdjustmentsPhases::Optimized}));
    }
}

TEST_F(AdjustmentsControllerTest, PresetPreviewRunsOnlyThePresetsSteps)
{
    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    pivot.setImage(initializedPhase({90, 60}));
    DefaultAdjustmentsEngineController controller(&m_optimize, &m_whiteBalance, &m_vibrancy);
    controller.setScenePivot(&pivot);

    P plain;
    P whitePointOnly;  // a white point, but white balance not enabled
    whitePointOnly.setValue(P::WBWhitePointR, 255);
    whitePointOnly.setValue(P::WBWhitePointG, 200);
    whitePointOnly.setValue(P::WBWhitePointB, 150);
    P warm = whitePointOnly;
    warm.setValue(P::EnableWhiteBalance, 1);
    P vivid;
    vivid.setValue(P::Vibrance, 60);

    const std::vector<int> reference = hdrtest::pictureSamples(controller.apply(plain, {90, 60}));
    EXPECT_EQ(hdrtest::pictureSamples(controller.apply(whitePointOnly, {90, 60})), reference);
    EXPECT_EQ(m_whiteBalance.runs, 0);
    EXPECT_EQ(m_vibrancy.runs, 0);
    EXPECT_NE(hdrtest::pictureSamples(controller.apply(warm, {90, 60})), reference);
    EXPECT_EQ(m_whiteBalance.runs, 1);
    EXPECT_NE(hdrtest::pictureSamples(controller.apply(vivid, {90, 60})), reference);
    EXPECT_EQ(m_vibrancy.runs, 1);
    EXPECT_EQ(m_whiteBalance.runs, 1);
}

TEST_F(AdjustmentsControllerTest, PresetPreviewAndProxyRefusals)
{
    DefaultAdjustmentsEngineController controller(&m_optimize, &m_whiteBalance, &m_vibrancy);
    EXPECT_EQ(failureOf([&] { controller.apply(P(), {10, 10}); }), "pivot is null");
    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    controller.setScenePivot(&pivot);
    EXPECT_EQ(failureOf([&] { controller.apply(P(), {10, 10}); }), "no initialized image");
    // An Initialized phase without radiance data is not the adjustments source.
    pivot.setImage(new PhaseImage(uniformPicture({8, 8}, false, 9, 9, 9), PhaseHDRImageScenePivot::Initialized));
    EXPECT_EQ(failureOf([&] { controller.apply(P(), {10, 10}); }), "no initialized image");

    PresetPanel panel;
    AdjustmentsEngineControllerProxyImpl proxy(&panel);
    EXPECT_EQ(failureOf([&] { proxy.apply(P(), {10, 10}); }), "proxy controller is null");
    pivot.setImage(initializedPhase({40, 20}));
    proxy.setProxyController(&controller);
    EXPECT_EQ(hdrtest::pictureSamples(proxy.apply(P(), {20, 20})),
              hdrtest::pictureSamples(controller.apply(P(), {20, 20})));
    EXPECT_EQ(proxy.apply(P(), {20, 20}).imageSize(), QSize(20, 10));
}

TEST_F(AdjustmentsControllerTest, ProxyReachesTheLivePanelOnly)
{
    EXPECT_NE(ExternalParamsApplyEvent::EventType, QEvent::None);
    EXPECT_NE(ExternalParamsUnapplyEvent::EventType, QEvent::None);
    EXPECT_NE(ExternalParamsApplyEvent::EventType, ExternalParamsUnapplyEvent::EventType);
    EXPECT_NE(ExternalParamsUnapplyEvent::EventType, TaskCompletedNotifieeEvent::PartCompletedType);
    EXPECT_EQ(ExternalParamsUnapplyEvent().type(), ExternalParamsUnapplyEvent::EventType);

    auto* panel = new PresetPanel;
    QPointer<PresetPanel> watch(panel);
    AdjustmentsEngineControllerProxyImpl proxy(panel);
    P preset;
    preset.setValue(P::Vibrance, 17);
    proxy.delegateApply(preset);
    preset.setValue(P::Vibrance, 99);  // the event carries a copy
    QCoreApplication::sendPostedEvents(panel);
    ASSERT_EQ(panel->applied.size(), 1);
    EXPECT_EQ(panel->applied.first().value(P::Vibrance), 17);

    // The property the panel offers, of the preset's type or another.
    EXPECT_EQ(proxy.delegateGet(), P());
    panel->setProperty("externalOptimizationParams", QVariant::fromValue(preset));
    EXPECT_EQ(proxy.delegateGet(), preset);
    panel->setProperty("externalOptimizationParams", 5);
    EXPECT_EQ(proxy.delegateGet(), P());

    panel->setProperty("externalOptimizationParams", QVariant::fromValue(preset));
    delete panel;
    ASSERT_TRUE(watch.isNull());
    proxy.delegateApply(preset);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(proxy.delegateGet(), P());
}

TEST_F(AdjustmentsControllerTest, AsyncRendersAreInstalledWhenTheyFinish)
{
    const QSharedPointer<DefaultPhaseHDRImageScenePivot> pivot = sharedPivot();
    pivot->setImage(initializedPhase({90, 60}));
    const QSharedPointer<TaskNotifiee> prototype(new AdjustmentsAsyncTaskNotifiee(pivot));
    AsyncAdjustmentsEngineCallableWrapper controller(&m_optimize, &m_whiteBalance, &m_vibrancy, &m_autoWhitePoint);
    controller.setScenePivot(pivot.data());
    controller.setNotifiee(prototype);

    const struct
    {
        QRect rect;
        QSize size;
        int vibrance;
        bool whiteBalance;
        int whiteBalanceRuns, vibrancyRuns;
    } cases[] = {{QRect(), {90, 60}, 0, false, 0, 0},
                 {QRect(5, 5, 40, 30), {40, 30}, 25, false, 0, 1},
                 {QRect(0, 0, 64, 48), {64, 48}, -10, true, 1, 2}};
    for (auto const& c : cases) {
        const QSharedPointer<TaskNotifiee> running =
            controller.asyncOptimize(OptimizationOptions(), WhiteBalanceOptions(), c.vibrance, c.whiteBalance, c.rect);
        ASSERT_NE(running, prototype);
        bool finished = false;
        QObject::connect(running.data(), &TaskNotifiee::finished, [&] { finished = true; });
        ASSERT_TRUE(hdrtest::waitUntil([&] { return finished; }, 20000));
        EXPECT_EQ(running->state(), TaskNotifiee::Completed) << running->exceptionText().toStdString();
        // The new render replaces the one before and is shown.
        EXPECT_EQ(pivot->phases(), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized, AdjustmentsPhases::Optimized}));
        EXPECT_EQ(pivot->current().imageSize(), c.size);
        EXPECT_EQ(m_whiteBalance.runs, c.whiteBalanceRuns);
        EXPECT_EQ(m_vibrancy.runs, c.vibrancyRuns);
    }
    // The white balance shortcut always includes that step.
    const QSharedPointer<TaskNotifiee> balanced =
        controller.asyncApplyWhiteBalance(OptimizationOptions(), WhiteBalanceOptions(), 0, QRect());
    ASSERT_TRUE(hdrtest::waitUntil([&] { return balanced->state() == TaskNotifiee::Completed; }, 20000));
    EXPECT_EQ(m_whiteBalance.runs, 2);

    controller.revertToPhase();
    EXPECT_EQ(pivot->phases(), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized}));
}

TEST_F(AdjustmentsControllerTest, AsyncControllerRefusals)
{
    const QSharedPointer<DefaultPhaseHDRImageScenePivot> pivot = sharedPivot();
    AsyncAdjustmentsEngineCallableWrapper controller(&m_optimize, &m_whiteBalance, &m_vibrancy, &m_autoWhitePoint);
    const auto async = [&] {
        controller.asyncOptimize(OptimizationOptions(), WhiteBalanceOptions(), 0, false, QRect());
    };
    const auto blocking = [&] { controller.optimize(OptimizationOptions(), WhiteBalanceOptions(), 0, false, QRect()); };
    WhiteBalanceOptions whiteBalance;
    const auto automatic = [&] { controller.applyAutoWhiteBalance(OptimizationOptions(), &whiteBalance, 0, QRect()); };

    EXPECT_EQ(failureOf(async), "null notifiee");
    {
        const QSharedPointer<TaskNotifiee> prototype(new AdjustmentsAsyncTaskNotifiee(pivot));
        controller.setNotifiee(prototype);
        EXPECT_EQ(failureOf(async), "pivot is null");
    }
    EXPECT_EQ(failureOf(async), "null notifiee");  // the prototype is gone
    const QSharedPointer<TaskNotifiee> prototype(new AdjustmentsAsyncTaskNotifiee(pivot));
    controller.setNotifiee(prototype);
    EXPECT_EQ(failureOf(blocking), "pivot is null");
    EXPECT_EQ(failureOf(automatic), "null pivots repo");
    EXPECT_EQ(failureOf([&] { controller.revertToPhase(); }), "pivot is null");

    controller.setScenePivot(pivot.data());
    for (auto const& call : {std::function<void()>(async), std::function<void()>(blocking),
                             std::function<void()>(automatic)})
        EXPECT_EQ(failureOf(call), "no initialized image");
    EXPECT_EQ(failureOf([&] { controller.revertToPhase(); }), "no such phase");
    EXPECT_EQ(failureOf([&] { controller.applyAutoWhiteBalance(OptimizationOptions(), nullptr, 0, QRect()); }),
              "null white balance options");

    pivot->setImage(initializedPhase({30, 20}));
    QString elsewhere[2];
    std::thread other([&] {
        elsewhere[0] = failureOf(async);
        elsewhere[1] = failureOf(blocking);
    });
    other.join();
    EXPECT_EQ(elsewhere[0], "calling thread must be same to pivot living thread");
    EXPECT_EQ(elsewhere[1], "calling thread must be same to pivot living thread");
    EXPECT_EQ(pivot->phases(), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized}));
}

TEST_F(AdjustmentsControllerTest, RenderTaskWeighsItsSteps)
{
    const ComposedDataSet data = hdrtest::radianceRamp(40, 30);
    const struct
    {
        bool whiteBalance;
        int vibrance;
        int total;
    } cases[] = {{false, 0, 100}, {true, 0, 110}, {false, 30, 120}, {true, 30, 130}};
    for (bool sixteen : {false, true})
        for (auto const& c : cases) {
            Private::OptimizationAsyncTask task(&m_optimize, OptimizationOptions(), data,
                                                uniformPicture({40, 30}, sixteen, 1, 1, 1));
            if (c.whiteBalance)
                task.setWhiteBalance(&m_whiteBalance, WhiteBalanceOptions());
            if (c.vibrance)
                task.setVibrancy(&m_vibrancy, c.vibrance);
            auto* recording = new hdrtest::RecordingDelegate;
            const QScopedPointer<ProgressDelegate> delegate(recording);
            std::unique_ptr<PhaseImage> image(task.onRunning(delegate).value<PhaseImage*>());
            ASSERT_TRUE(image);
            EXPECT_EQ(image->phase(), AdjustmentsPhases::Optimized);
            EXPECT_EQ(image->image().imageSize(), QSize(40, 30));
            EXPECT_EQ(image->image().isHDRImage(), sixteen);
            ASSERT_FALSE(recording->calls.empty());
            int last = -1;
            for (auto const& call : recording->calls) {
                EXPECT_EQ(call.max, c.total) << c.total;
                EXPECT_GE(call.value, last);
                last = call.value;
            }
            EXPECT_EQ(recording->calls.back().kind, 'F') << recording->kinds().toStdString();
            EXPECT_EQ(recording->calls.back().value, c.total);
        }
    // Without a delegate nothing is reported, and the result is the same.
    Private::OptimizationAsyncTask quiet(&m_optimize, OptimizationOptions(), data, uniformPicture({40, 30}, false, 1, 1, 1));
    quiet.setOutputRect(QRect(0, 0, 20, 10));
    const QScopedPointer<ProgressDelegate> none;
    std::unique_ptr<PhaseImage> small(quiet.onRunning(none).value<PhaseImage*>());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image().imageSize(), QSize(20, 10));
}

TEST_F(AdjustmentsControllerTest, BlockingRenderInstallsOrLeavesThePivot)
{
    const QSharedPointer<DefaultPhaseHDRImageScenePivot> pivot = sharedPivot();
    pivot->setImage(initializedPhase({90, 60}));
    AsyncAdjustmentsEngineCallableWrapper controller(&m_optimize, &m_whiteBalance, &m_vibrancy, &m_autoWhitePoint);
    controller.setScenePivot(pivot.data());

    controller.optimize(OptimizationOptions(), WhiteBalanceOptions(), 20, true, QRect(0, 0, 60, 40));
    EXPECT_EQ(pivot->phases(), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized, AdjustmentsPhases::Optimized}));
    EXPECT_EQ(pivot->current().imageSize(), QSize(60, 40));
    EXPECT_EQ(m_whiteBalance.runs, 1);
    EXPECT_EQ(m_vibrancy.runs, 1);
    PhaseImage const* shown = pivot->topPhase();

    setBroadcastCancelled(true);
    bool cancelled = false;
    try {
        controller.optimize(OptimizationOptions(), WhiteBalanceOptions(), 0, false, QRect());
    } catch (CancellationException const&) {
        cancelled = true;
    }
    setBroadcastCancelled(false);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pivot->topPhase(), shown);
    EXPECT_EQ(pivot->current().imageSize(), QSize(60, 40));
}

// A 16-bit picture's white point lies above 32767 in its own units; read
// back it must still give the 8-bit twin's white point.
TEST_F(AdjustmentsControllerTest, AutomaticWhitePointOfSixteenBitPictureMatchesEightBit)
{
    AsyncAdjustmentsEngineCallableWrapper controller(&m_optimize, &m_whiteBalance, &m_vibrancy, &m_autoWhitePoint);
    const int colours[][3] = {{230, 205, 180}, {200, 200, 200}, {150, 160, 175}};
    for (auto const& colour : colours) {
        int found[2][3];
        for (bool sixteen : {false, true}) {
            const QSharedPointer<DefaultPhaseHDRImageScenePivot> pivot = sharedPivot();
            pivot->setImage(new AdjustmentsInitializedPhaseImage(
                hdrtest::radianceRamp(48, 32), uniformPicture({48, 32}, sixteen, colour[0], colour[1], colour[2])));
            controller.setScenePivot(pivot.data());
            WhiteBalanceOptions whiteBalance;
            controller.applyAutoWhiteBalance(OptimizationOptions(), &whiteBalance, 0, QRect());
            whiteBalance.getRGBWhitePoint(found[sixteen][0], found[sixteen][1], found[sixteen][2]);
            EXPECT_EQ(pivot->topPhase()->phase(), AdjustmentsPhases::Optimized);
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(found[0][c], found[1][c], 1) << colour[0] << " channel " << c;
            EXPECT_NEAR(found[0][c], colour[c], 1) << colour[0] << " channel " << c;
        }
    }
}

TEST_F(AdjustmentsControllerTest, AutomaticWhitePointStaysWhenTheRenderIsCancelled)
{
    const QSharedPointer<DefaultPhaseHDRImageScenePivot> pivot = sharedPivot();
    pivot->setImage(new AdjustmentsInitializedPhaseImage(hdrtest::radianceRamp(48, 32),
                                                         uniformPicture({48, 32}, true, 210, 200, 190)));
    AsyncAdjustmentsEngineCallableWrapper controller(&m_optimize, &m_whiteBalance, &m_vibrancy, &m_autoWhitePoint);
    controller.setScenePivot(pivot.data());
    WhiteBalanceOptions whiteBalance;
    setBroadcastCancelled(true);
    bool cancelled = false;
    try {
        controller.applyAutoWhiteBalance(OptimizationOptions(), &whiteBalance, 0, QRect());
    } catch (CancellationException const&) {
        cancelled = true;
    }
    setBroadcastCancelled(false);
    EXPECT_TRUE(cancelled);
    int rgb[3] = {0, 0, 0};
    whiteBalance.getRGBWhitePoint(rgb[0], rgb[1], rgb[2]);
    EXPECT_NEAR(rgb[0], 210, 1);
    EXPECT_NEAR(rgb[1], 200, 1);
    EXPECT_NEAR(rgb[2], 190, 1);
    EXPECT_EQ(pivot->phases(), (QList<unsigned int>{PhaseHDRImageScenePivot::Initialized}));
}

// Preset thumbnails render on pool threads while the GUI thread replaces and
// deletes the phases: every preview is some source's exact render, or the
// refusal of a moment without a source.
TEST_F(AdjustmentsControllerTest, PreviewsOnOtherThreadsWhileTheStackChanges)
{
    // Sources told apart by their shapes, which fit 60 x 60 differently.
    const QSize shapes[] = {{300, 200}, {200, 300}, {240, 240}};
    std::vector<ComposedDataSet> sets;
    std::vector<HDRImage> pictures;
    for (int i = 0; i < 3; ++i) {
        sets.push_back(hdrtest::radianceRamp(30 + 8 * i, 20 + 6 * i));
        pictures.push_back(uniformPicture(shapes[i], false, 100, 100, 100));
    }
    P preset;
    preset.setValue(P::Vibrance, 30);
    ImageVibrancyEngine vibrancy;
    ImageWhiteBalanceEngine whiteBalance;
    DefaultAdjustmentsEngineController controller(&m_optimize, &whiteBalance, &vibrancy);
    std::map<std::pair<int, int>, std::vector<int>> expected;
    for (int i = 0; i < 3; ++i) {
        DefaultPhaseHDRImageScenePivot alone(new HDRImageScene);
        alone.setImage(new AdjustmentsInitializedPhaseImage(sets[size_t(i)], pictures[size_t(i)]));
        controller.setScenePivot(&alone);
        const HDRImage reference = controller.apply(preset, {60, 60});
        expected[{reference.width(), reference.height()}] = hdrtest::pictureSamples(reference);
    }
    ASSERT_EQ(expected.size(), 3u);

    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    pivot.setImage(new AdjustmentsInitializedPhaseImage(sets[0], pictures[0]));
    controller.setScenePivot(&pivot);
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0}, refused{0}, wrong{0};
    std::vector<std::thread> previewers;
    for (int t = 0; t < 3; ++t)
        previewers.emplace_back([&] {
            while (!stop) {
                // Snapshots are quick, so many of them meet the changes.
                for (int i = 0; i < 200; ++i) {
                    const InitializedPhaseSnapshot source = pivot.initializedSnapshot();
                    if (source.m_present && (!source.m_dataSet.isValid() || source.m_image.width() < 200))
                        ++wrong;
                }
                try {
                    const HDRImage preview = controller.apply(preset, {60, 60});
                    const auto it = expected.find({preview.width(), preview.height()});
                    if (it == expected.end() || hdrtest::pictureSamples(preview) != it->second)
                        ++wrong;
                    else
                        ++renders;
                } catch (LogicException const& e) {
                    if (e.message() == QLatin1String("no initialized image"))
                        ++refused;
                    else
                        ++wrong;
                }
            }
        });

    std::mt19937 random(13);
    // The changes go on until the previewers have rendered enough to judge;
    // on a crowded machine they may get few turns, so the bound is a
    // generous time rather than a number of steps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int step = 0; step < 3000 || (renders < 60 && std::chrono::steady_clock::now() < deadline); ++step) {
        const size_t k = random() % 3;
        switch (random() % 5) {
        case 0:
        case 1:
            pivot.setImage(new AdjustmentsInitializedPhaseImage(sets[k], pictures[k]));
            break;
        case 2:
            pivot.setImage(new PhaseImage(pictures[k], AdjustmentsPhases::Optimized));
            break;
        case 3:
            if (pivot.phaseImageByPhase(PhaseHDRImageScenePivot::Initialized))
                pivot.revertToPhase(PhaseHDRImageScenePivot::Initialized);
            break;
        default:
            pivot.revertByPhase(PhaseHDRImageScenePivot::Initialized);
            break;
        }
    }
    stop = true;
    for (std::thread& previewer : previewers)
        previewer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(renders, 60);
    RecordProperty("renders", renders.load());
    RecordProperty("refused", refused.load());
}
