// The alignment engine on rendered brackets with known motions (results,
// crops, residual shifts, refusals, cancellation, numeric failures inside a
// run) and the wrapper that installs aligned frames in the merge pivots.
#include "../../HDRAppTestSupport.h"

#include "../../../engine/AlignScene.h"

#include "app/controllers/merge/AlignEngineCallableWrapper.h"
#include "app/options/ComposeOptions.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/images/PhaseImage.h"
#include "engine/align/CGenMatrix.h"
#include "engine/align/CMultipleLinearRegression.h"
#include "core/state/Globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace hdrtest;

namespace {

using aligntest::Motion;
using aligntest::Scene;

template <typename T>
HDRImage toImage(HDREngine::BaseData<T> const& frame, double exposureTime)
{
    HDRImage image(frame.width(), frame.height(), sizeof(T) == 2 ? Format16Bit : Format8Bit);
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(image.scanLine(y), frame.data() + y * frame.stride(), std::size_t(frame.width()) * 3 * sizeof(T));
    image.sharedAttributes()->m_exif.m_exposureTime = exposureTime;
    return image;
}

template <typename T>
std::unique_ptr<HDREngine::BaseData<T>> toData(HDRImage const& image)
{
    auto frame = std::make_unique<HDREngine::BaseData<T>>();
    frame->create(image.width(), image.height(), 3, true);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame->data() + y * frame->stride(), image.constScanLine(y),
                    std::size_t(image.width()) * 3 * sizeof(T));
    return frame;
}

struct Bracket
{
    QList<HDRImage> images;
    std::vector<double> evs;
};

// −2, 0, +2 EV; the middle frame unmoved.
template <typename T>
Bracket bracket(Scene const& scene, Motion const& first, Motion const& last)
{
    Bracket b;
    const Motion motions[3] = {first, {}, last};
    for (int i = 0; i < 3; ++i) {
        const double ev = 2.0 * (i - 1);
        auto frame = aligntest::expose<T>(scene.render(motions[i]), scene.width(), scene.height(), ev, 1, unsigned(i + 1));
        b.images.append(toImage(*frame, 0.25 * std::pow(2.0, ev)));
        b.evs.push_back(ev);
    }
    return b;
}

QByteArray bytesOf(HDRImage const& image)
{
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<char const*>(image.constScanLine(y)),
                     image.width() * HDRImage::bytesPerPixel(image.format()));
    return bytes;
}

// Where `part` lies inside `whole` (every row equal), or (−1, −1).
QPoint findPart(HDRImage const& part, HDRImage const& whole)
{
    const int bpp = HDRImage::bytesPerPixel(whole.format());
    for (int top = 0; top + part.height() <= whole.height(); ++top)
        for (int left = 0; left + part.width() <= whole.width(); ++left) {
            bool same = true;
            for (int y = 0; same && y < part.height(); ++y)
                same = std::memcmp(part.constScanLine(y), whole.constScanLine(top + y) + left * bpp,
                                   std::size_t(part.width() * bpp)) == 0;
            if (same)
                return {left, top};
        }
    return {-1, -1};
}

class ThrowingDelegate : public RecordingDelegate
{
public:
    int throwAt = 0;
    int kind = 0;
    void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
    {
        RecordingDelegate::reportProgressAsync(v, r, t);
        if (int(calls.size()) < throwAt)
            return;
        switch (kind) {
        case 0:
            throw HDREngine::CGenMatrix::SingularMatrix();
        case 1:
            throw HDREngine::CGenMatrix::IncompatibleMatrix();
        case 2:
            throw HDREngine::CGenMatrix::NonSquareMatrix();
        default:
            throw HDREngine::CMultipleLinearRegression::SingularMatrix();
        }
    }
};

TEST(ImageAlignEngine, RefusesBadFrameLists)
{
    ImageAlignEngine engine;
    const Scene scene(64, 48);
    const HDRImage eight = toImage(*aligntest::expose<unsigned char>(scene.render({}), 64, 48, 0, 0, 1), 1);
    const HDRImage sixteen = toImage(*aligntest::expose<unsigned short>(scene.render({}), 64, 48, 0, 0, 1), 1);
    const HDRImage smaller = toImage(*aligntest::expose<unsigned char>(Scene(60, 48).render({}), 60, 48, 0, 0, 1), 1);
    struct Case
    {
        QList<HDRImage> images;
        QString message;
    } const cases[] = {
        {{}, "null align images"},
        {{HDRImage(), eight}, "null align images"},
        {{eight, smaller}, "argument constrait failed"},
        {{eight, sixteen}, "argument constrait failed"},
        {{sixteen, eight}, "argument constrait failed"},
    };
    for (Case const& c : cases)
        for (auto method : {ImageAlignEngine::EdgeBased, ImageAlignEngine::FeatureBased})
            EXPECT_EQ(failureOf([&] { engine.align(c.images, method, true, nullptr); }), c.message);

    // Cancelled before the method runs: no progress is reported.
    RecordingDelegate cancelled;
    cancelled.cancelled = true;
    EXPECT_THROW(engine.align({eight, eight}, ImageAlignEngine::FeatureBased, false, &cancelled),
                 CancellationException);
    EXPECT_FALSE(cancelled.kinds().contains('P'));
    // Cancelled during the run.
    struct LateCancel : RecordingDelegate
    {
        void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
        {
            RecordingDelegate::reportProgressAsync(v, r, t);
            cancelled = true;
        }
    } late;
    EXPECT_THROW(engine.align({eight, eight}, ImageAlignEngine::EdgeBased, false, &late), CancellationException);
}

// The numeric classes' own exceptions, raised inside a run, come out as a
// failed alignment, for both methods and sample depths.
TEST(ImageAlignEngine, NumericFailuresInsideARunBecomeHDRExceptions)
{
    ImageAlignEngine engine;
    const Scene scene(80, 60);
    const QList<HDRImage> eight{toImage(*aligntest::expose<unsigned char>(scene.render({}), 80, 60, 0, 0, 1), 1),
                                toImage(*aligntest::expose<unsigned char>(scene.render({1, 0, 0}), 80, 60, 0, 0, 2), 1)};
    const QList<HDRImage> sixteen{toImage(*aligntest::expose<unsigned short>(scene.render({}), 80, 60, 0, 0, 1), 1),
                                  toImage(*aligntest::expose<unsigned short>(scene.render({}), 80, 60, 0, 0, 2), 1)};
    for (int kind = 0; kind < 4; ++kind)
        for (auto method : {ImageAlignEngine::EdgeBased, ImageAlignEngine::FeatureBased})
            for (auto const* images : {&eight, &sixteen}) {
                ThrowingDelegate delegate;
                delegate.kind = kind;
                delegate.throwAt = 2;
                EXPECT_EQ(failureOf([&] { engine.align(*images, method, true, &delegate); }), QString())
                    << kind << " " << method;
            }
}

TEST(ImageAlignEngine, ResultsKeepSizeFormatAndAttributesAndLeaveInputsAlone)
{
    ImageAlignEngine engine;
    const Scene scene(160, 120);
    const Bracket b = bracket<unsigned short>(scene, {3, -2, 0}, {-2, 1, 0});
    std::vector<QByteArray> before;
    for (HDRImage const& image : b.images)
        before.push_back(bytesOf(image));
    RecordingDelegate delegate;
    const QList<HDRImage> edges = engine.align(b.images, ImageAlignEngine::EdgeBased, false, &delegate);
    ASSERT_EQ(edges.size(), 3);
    EXPECT_EQ(delegate.calls.back().kind, 'F');
    EXPECT_EQ(delegate.calls.back().value, 100);
    const QList<HDRImage> features = engine.align(b.images, ImageAlignEngine::FeatureBased, false, nullptr);
    const QList<HDRImage> other = engine.align(b.images, ImageAlignEngine::AlignMethod(2), false, nullptr);
    for (int i = 0; i < 3; ++i) {
        for (HDRImage const& r : {edges[i], features[i]}) {
            EXPECT_EQ(r.imageSize(), QSize(160, 120));
            EXPECT_EQ(r.format(), Format16Bit);
            EXPECT_EQ(r.shutterSpeedEx(), b.images[i].shutterSpeedEx());
            EXPECT_EQ(r.sharedAttributes()->m_exif.m_exposureTime, 0.25 * std::pow(2.0, b.evs[std::size_t(i)]));
        }
        EXPECT_EQ(bytesOf(other[i]), bytesOf(features[i]));
        EXPECT_EQ(bytesOf(b.images[i]), before[std::size_t(i)]);
    }
    // Alignment by edges never moves the first frame; by features, the middle one.
    EXPECT_EQ(bytesOf(edges[0]), before[0]);
    EXPECT_EQ(bytesOf(features[1]), before[1]);
    EXPECT_NE(bytesOf(edges[2]), before[2]);
}

// Each aligned frame's residual shift against the reference frame's view of
// the scene (the first frame's by edges, the middle one's by features) at its
// own exposure, and the auto crop: crop-sized results that are the aligned
// frames' common part, without black borders over one pixel.
template <typename T>
void checkBracket(ImageAlignEngine::AlignMethod method, Motion const& first, Motion const& last, double tolerance)
{
    ImageAlignEngine engine;
    const Scene scene(800, 600);
    const Bracket b = bracket<T>(scene, first, last);
    const QList<HDRImage> aligned = engine.align(b.images, method, false, nullptr);
    const QList<HDRImage> cropped = engine.align(b.images, method, true, nullptr);
    const std::vector<double> still = scene.render(method == ImageAlignEngine::EdgeBased ? first : Motion{});
    for (int i = 0; i < 3; ++i) {
        auto ideal = aligntest::expose<T>(still, 800, 600, b.evs[std::size_t(i)], 0, 9);
        auto moved = toData<T>(aligned[i]);
        double sx = 0, sy = 0;
        ASSERT_TRUE(aligntest::residualShift(*moved, *ideal, 40, sx, sy));
        // By edges, frame i carries the errors of the i pairs cumulated to it.
        const int pairs = method == ImageAlignEngine::EdgeBased ? std::max(i, 1) : 1;
        EXPECT_LT(std::hypot(sx, sy), pairs * tolerance) << "frame " << i << " method " << method << " " << sx << "," << sy;
    }
    const QSize crop = cropped[0].imageSize();
    EXPECT_LT(crop.width(), 800);
    EXPECT_GT(crop.width(), 760);
    EXPECT_GT(crop.height(), 570);
    QPoint at(-2, -2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cropped[i].imageSize(), crop);
        const QPoint here = findPart(cropped[i], aligned[i]);
        EXPECT_NE(here, QPoint(-1, -1));
        if (i > 0) {
            EXPECT_EQ(here, at);
        }
        at = here;
        // No black pixel (the scene has none) inside a one-pixel border.
        auto data = toData<T>(cropped[i]);
        int black = 0;
        for (int y = 1; y < data->height() - 1; ++y)
            for (int x = 1; x < data->width() - 1; ++x) {
                T const* p = data->data() + y * data->stride() + x * 3;
                black += p[0] == 0 && p[1] == 0 && p[2] == 0;
            }
        EXPECT_EQ(black, 0) << "frame " << i << " method " << method;
    }
}

TEST(ImageAlignEngine, EdgeBracketsRegisterWithinHalfACell)
{
    // A working cell is 794/1024 × 594/1024 px: half of its diagonal + 0.1
    // for each pair.
    const double goal = 0.5 * std::hypot(794.0 / 1024, 594.0 / 1024) + 0.1;
    checkBracket<unsigned char>(ImageAlignEngine::EdgeBased, {12, -7, 0}, {-9, 5, 0}, goal);
    checkBracket<unsigned short>(ImageAlignEngine::EdgeBased, {3.4, -2.7, 0}, {0.5, 0.25, 0}, goal);
}

TEST(ImageAlignEngine, FeatureBracketsRegisterWithinAPixel)
{
    checkBracket<unsigned char>(ImageAlignEngine::FeatureBased, {0.5, 0.25, 0}, {-9, 5, 0}, 1.0);
    checkBracket<unsigned short>(ImageAlignEngine::FeatureBased, {12, -7, 0}, {3.4, -2.7, 0}, 1.0);
}

// A bracket moved by whole pixels, encoded with the sRGB curve the merge's
// shipped camera curve stands for, aligned with auto crop, then merged: the
// radiance inside the crop follows the scene (median of radiance / truth per
// half decade, after one scale) within the merge's own 5 %.
TEST(ImageAlignEngine, AlignedIntegerShiftBracketMergesToTheScene)
{
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
    const Scene scene(400, 300);
    const Motion motions[3] = {{6, -4, 0}, {}, {-5, 3, 0}};
    QList<HDRImage> images;
    for (int i = 0; i < 3; ++i) {
        const double t = 0.25 * std::pow(2.0, 2.0 * (i - 1));
        const std::vector<double> radiance = scene.render(motions[i]);
        HDRImage image(400, 300, Format8Bit);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                for (int c = 0; c < 3; ++c)
                    image.scanLine(y)[x * 3 + c] = (unsigned char)std::clamp(
                        std::round(256.0 * srgbEncode(std::min(1.0, radiance[std::size_t(y * 400 + x)] * t)) - 0.5),
                        0.0, 255.0);
        image.sharedAttributes()->m_exif.m_exposureTime = t;
        images.append(image);
    }
    ImageAlignEngine engine;
    const QList<HDRImage> cropped = engine.align(images, ImageAlignEngine::FeatureBased, true, nullptr);
    const QList<HDRImage> whole = engine.align(images, ImageAlignEngine::FeatureBased, false, nullptr);
    const QPoint at = findPart(cropped[1], whole[1]);
    ASSERT_NE(at, QPoint(-1, -1));
    ComposeOptions options;
    options.setFStop(2);
    const ComposedDataSet set = ImageComposeEngine().compose(cropped, options);
    ASSERT_TRUE(set.isValid());
    auto const* map = set.data()->m_radiance;
    ASSERT_EQ(map->width(), cropped[1].width());
    const std::vector<double> truth = scene.render({});
    std::map<int, std::vector<double>> bands;
    std::vector<double> all;
    for (int y = 0; y < map->height(); ++y)
        for (int x = 0; x < map->width(); ++x) {
            const double l = truth[std::size_t((y + at.y()) * 400 + x + at.x())];
            const double ratio = map->data()[y * map->stride() + x * 3 + 1] / l;
            bands[int(std::floor(2 * std::log10(l)))].push_back(ratio);
            all.push_back(ratio);
        }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double scale = median(all);
    for (auto& band : bands) {
        if (band.second.size() > 100) {
            EXPECT_LT(std::abs(median(band.second) / scale - 1.0), 0.05) << "band " << band.first;
        }
    }
    // Pixel by pixel too: unaligned frames would spread three times wider.
    std::vector<double> spread;
    for (double r : all)
        spread.push_back(std::abs(r / scale - 1.0));
    EXPECT_LT(median(spread), 0.005);
}

// The merge step's manager as far as the alignment uses it: real phase
// pivots, and a count of preview rebuilds.
class FakeManager : public MergeEnhancementManager
{
public:
    void add(HDRImage const& image)
    {
        auto* pivot = new DefaultPhaseHDRImageScenePivot(new HDRImageScene);
        pivot->setParent(this);
        pivot->setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
        pivots.append(pivot);
    }
    QList<PhaseHDRImageScenePivot*> allPivots() const override
    {
        QList<PhaseHDRImageScenePivot*> list;
        for (DefaultPhaseHDRImageScenePivot* p : pivots)
            list.append(p);
        return list;
    }
    QList<PhaseHDRImageScenePivot*> selectedPivots() const override { return allPivots(); }
    QList<int> selectedIndex() const override { return {}; }
    PhaseHDRImageScenePivot* activatedPivot() const override { return nullptr; }
    void updateMainPivotImages() override { ++updates; }

    QList<DefaultPhaseHDRImageScenePivot*> pivots;
    int updates = 0;
};

TEST(AlignEngineCallableWrapper, InstallsAndRevertsTheAlignedPhase)
{
    ImageAlignEngine engine;
    AlignEngineCallableWrapper wrapper(&engine);
    EXPECT_EQ(failureOf([&] { wrapper.align(AlignEngineController::EdgeBased, false); }), "null pivots repo");
    EXPECT_EQ(failureOf([&] { wrapper.revertAlignment(); }), "empty pivots");

    FakeManager manager;
    wrapper.setScenePivot(&manager);
    EXPECT_EQ(failureOf([&] { wrapper.align(AlignEngineController::EdgeBased, false); }), "empty images");
    EXPECT_EQ(failureOf([&] { wrapper.revertAlignment(); }), "empty pivots");

    const Bracket b = bracket<unsigned char>(Scene(200, 150), {2, -1, 0}, {-3, 2, 0});
    for (HDRImage const& image : b.images)
        manager.add(image);

    // A cancel leaves every pivot as it was.
    setBroadcastCancelled(true);
    EXPECT_THROW(wrapper.align(AlignEngineController::FeatureBased, true), CancellationException);
    setBroadcastCancelled(false);
    for (DefaultPhaseHDRImageScenePivot* p : manager.pivots)
        EXPECT_EQ(p->phases().size(), 1);
    EXPECT_EQ(manager.updates, 0);

    wrapper.align(AlignEngineController::FeatureBased, true);
    const QList<HDRImage> expected = engine.align(b.images, ImageAlignEngine::FeatureBased, true, nullptr);
    for (int i = 0; i < 3; ++i) {
        DefaultPhaseHDRImageScenePivot const& p = *manager.pivots[i];
        ASSERT_EQ(p.phases().size(), 2);
        EXPECT_EQ(p.topPhase()->phase(), MergeEnginePhases::Aligned);
        EXPECT_EQ(bytesOf(p.current()), bytesOf(expected[i]));
    }
    EXPECT_EQ(manager.updates, 1);

    wrapper.revertAlignment();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager.pivots[i]->phases().size(), 1);
        EXPECT_EQ(bytesOf(manager.pivots[i]->current()), bytesOf(b.images[i]));
    }
    EXPECT_EQ(manager.updates, 2);
    // Reverting without an aligned phase changes no pivot but rebuilds the preview.
    wrapper.revertAlignment();
    EXPECT_EQ(manager.pivots[0]->phases().size(), 1);
    EXPECT_EQ(manager.updates, 3);
}

} // namespace
