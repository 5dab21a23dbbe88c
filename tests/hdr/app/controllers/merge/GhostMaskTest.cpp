// Ghost masks: the brush engine's records and snapshots, and the automatic
// detection on brackets with a moving disc drawn into one frame, where every
// frame's true ghost region is known; the detected masks then go through the
// merge.
#include "../../HDRAppTestSupport.h"

#include "app/controllers/merge/AutoBrushEngineCallableWrapper.h"
#include "app/options/ComposeOptions.h"
#include "app/base/HDRException.h"
#include "app/merge/ImageAutoBrushEngine.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/merge/PreviewImageBrushEngine.h"
#include "core/state/Globals.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace hdrtest;

namespace {

std::vector<unsigned char> maskBytes(HDREngine::BaseData<unsigned char> const& mask)
{
    std::vector<unsigned char> v;
    for (int y = 0; y < mask.height(); ++y)
        v.insert(v.end(), mask.data() + y * mask.stride(), mask.data() + y * mask.stride() + mask.width());
    return v;
}

// A textured mid-tone scene; a disc (present in one frame only) brighter or
// darker than what lies behind it by `discStops`.
struct GhostScene
{
    int width = 320;
    int height = 200;
    double discStops = 1.5;
    int discFrame = 1;

    double background(int x, int y, int c) const
    {
        const double sx = x * 320.0 / width, sy = y * 200.0 / height;
        return 0.12 * (1.0 + 0.35 * std::sin(sx * 0.11) * std::cos(sy * 0.07)) * (1.0 - 0.12 * c);
    }
    bool inDisc(int x, int y) const
    {
        const double dx = x - width * 0.55, dy = y - height * 0.5, r = height * 0.22;
        return dx * dx + dy * dy <= r * r;
    }
    double radiance(int x, int y, int c, bool withDisc) const
    {
        const double b = background(x, y, c);
        if (!withDisc || !inDisc(x, y))
            return b;
        const double sx = x * 320.0 / width, sy = y * 200.0 / height;
        return b * std::pow(2.0, discStops) * (1.0 + 0.25 * std::sin(sx * 0.5 + sy * 0.3));
    }
};

// Frames from -2 EV to +2 EV in equal steps.
QList<HDRImage> ghostBracket(GhostScene const& scene, int frames, bool sixteen, bool withDisc)
{
    std::mt19937 random(11);
    QList<HDRImage> images;
    for (int i = 0; i < frames; ++i) {
        const double ev = -2.0 + 4.0 * i / (frames - 1);
        const bool disc = withDisc && i == scene.discFrame;
        const double time = std::pow(2.0, ev);
        images.append(exposeRadiance(
            scene.width, scene.height, [&scene, disc](int x, int y, int c) { return scene.radiance(x, y, c, disc); },
            time, sixteen, random, time));
    }
    return images;
}

struct MaskFigures
{
    double iou = 0;          // of the disc frame's mask with the disc
    double worstOther = 0;   // the largest share of pixels marked in another frame
    double anyMarked = 0;    // the share of pixels marked in some frame
};

MaskFigures figuresOf(GhostScene const& scene, QList<PreviewBrushData> const& records)
{
    MaskFigures f;
    std::vector<unsigned char> any(std::size_t(scene.width) * std::size_t(scene.height), 0);
    for (int i = 0; i < records.size(); ++i) {
        auto const* mask = records[i].removeSectionMask();
        long both = 0, either = 0, marked = 0;
        for (int y = 0; y < scene.height; ++y)
            for (int x = 0; x < scene.width; ++x) {
                const bool m = mask->data()[y * mask->stride() + x] != 0;
                const bool d = scene.inDisc(x, y);
                both += m && d;
                either += m || d;
                marked += m;
                any[std::size_t(y) * std::size_t(scene.width) + std::size_t(x)] |= m ? 1 : 0;
            }
        if (i == scene.discFrame)
            f.iou = either ? double(both) / double(either) : 0.0;
        else
            f.worstOther = std::max(f.worstOther, double(marked) / (double(scene.width) * scene.height));
    }
    f.anyMarked = double(std::count(any.begin(), any.end(), 1)) / double(any.size());
    return f;
}

// The 90th percentile, over the disc's samples, of how far a merge lies from
// the ghost-free merge (a ratio of at least 1 either way).
double discErrorP90(GhostScene const& scene, std::vector<float> const& merged, std::vector<float> const& truth)
{
    std::vector<double> ratios;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            if (scene.inDisc(x, y))
                for (int c = 0; c < 3; ++c) {
                    const std::size_t i = std::size_t((y * scene.width + x) * 3 + c);
                    const double m = std::max(1e-9, double(merged[i])), t = std::max(1e-9, double(truth[i]));
                    ratios.push_back(std::max(m / t, t / m));
                }
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() * 9 / 10), ratios.end());
    return ratios[ratios.size() * 9 / 10];
}

std::vector<float> ghostRadiance(ComposedDataSet const& set)
{
    auto const* r = set.data()->m_radiance;
    return std::vector<float>(r->data(), r->data() + r->size());
}

} // namespace

TEST(PreviewImageBrushEngineTest, StrokesRecordsAndSnapshots)
{
    PreviewImageBrushEngine engine;
    EXPECT_EQ(failureOf([&] { engine.setBrushDataSet({}); }), "data set is empty");
    EXPECT_EQ(failureOf([&] { engine.updateBrushData(0, {QPoint(1, 1), QPoint(1, 1)}, PreviewImageBrushEngine::BrushOut, 10); }),
              "primary index out of range");
    const QList<PreviewBrushData> records{PreviewBrushData(QSize(100, 80)), PreviewBrushData(QSize(100, 80))};
    engine.setBrushDataSet(records);
    EXPECT_EQ(engine.brushDataSet(), records);  // shared, not copied
    for (int size : {0, 1025})
        EXPECT_EQ(failureOf([&] { engine.updateBrushData(0, {QPoint(1, 1), QPoint(1, 1)}, PreviewImageBrushEngine::BrushOut, size); }),
                  "brush size out of range");
    EXPECT_EQ(failureOf([&] { engine.updateBrushData(2, {QPoint(1, 1), QPoint(1, 1)}, PreviewImageBrushEngine::BrushOut, 10); }),
              "primary index out of range");

    // A snapshot taken before a stroke keeps what it saw.
    const ImageMasks before = records[1].acquireImageMasks();
    engine.updateBrushData(1, {QPoint(50, 40), QPoint(50, 40)}, PreviewImageBrushEngine::BrushOut, 20);
    EXPECT_EQ(records[1].removeSectionMask()->data()[40 * records[1].removeSectionMask()->stride() + 50], 255);
    EXPECT_EQ(before->m_removeSection.data()[40 * before->m_removeSection.stride() + 50], 0);
    const ImageMasks after = records[1].acquireImageMasks();
    EXPECT_EQ(maskBytes(after->m_removeSection), maskBytes(*records[1].removeSectionMask()));
    EXPECT_EQ(maskBytes(after->m_addSection), maskBytes(*records[1].addSectionMask()));
    EXPECT_NE(after->m_removeSection.data(), records[1].removeSectionMask()->data());

    // Sizes above 600 pass the range test and paint with 600.
    const QList<PreviewBrushData> big{PreviewBrushData(QSize(900, 700))}, capped{PreviewBrushData(QSize(900, 700))};
    PreviewImageBrushEngine a, b;
    a.setBrushDataSet(big);
    b.setBrushDataSet(capped);
    a.updateBrushData(0, {QPoint(450, 350), QPoint(455, 350)}, PreviewImageBrushEngine::BrushOut, 800);
    b.updateBrushData(0, {QPoint(450, 350), QPoint(455, 350)}, PreviewImageBrushEngine::BrushOut, 600);
    EXPECT_EQ(maskBytes(*big[0].removeSectionMask()), maskBytes(*capped[0].removeSectionMask()));

    // Reset drops the records.
    engine.reset();
    EXPECT_TRUE(engine.brushDataSet().isEmpty());
}

TEST(ImageAutoBrushEngineTest, TwoSourcesAndEdgeCases)
{
    ImageAutoBrushEngine engine;
    auto flat = [](int w, int h, bool sixteen, int value) {
        HDRImage image(w, h, sixteen ? Format16Bit : Format8Bit);
        std::memset(image.bits(), 0, std::size_t(image.imageData().stride()) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
                if (sixteen)
                    reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = static_cast<unsigned short>(value);
                else
                    image.scanLine(y)[i] = static_cast<unsigned char>(value);
            }
        return image;
    };
    EXPECT_EQ(failureOf([&] { engine.apply({flat(8, 6, false, 100)}, nullptr); }),
              "not enough source images to perform auto brush");
    EXPECT_EQ(failureOf([&] { engine.apply({flat(8, 6, false, 100), flat(9, 6, false, 100)}, nullptr); }),
              "argument constrait failed");
    EXPECT_EQ(failureOf([&] { engine.apply({flat(8, 6, false, 100), flat(8, 6, true, 100)}, nullptr); }),
              "argument constrait failed");

    // S1 darker than S0 in blue at one pixel: 11 levels marks it, 10 does not.
    for (int drop : {10, 11}) {
        HDRImage s0 = flat(8, 6, false, 100), s1 = flat(8, 6, false, 100);
        s1.scanLine(2)[3 * 5 + 2] = static_cast<unsigned char>(100 - drop);
        const QList<PreviewBrushData> result = engine.apply({s0, s1}, nullptr);
        ASSERT_EQ(result.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const auto add = maskBytes(*result[i].addSectionMask());
            EXPECT_TRUE(std::all_of(add.begin(), add.end(), [](unsigned char v) { return v == 0; }));
        }
        const auto m1 = maskBytes(*result[1].removeSectionMask());
        EXPECT_EQ(std::count(m1.begin(), m1.end(), 255), drop == 11 ? 1 : 0);
        EXPECT_EQ(m1[2 * 8 + 5], drop == 11 ? 255 : 0);
        const auto m0 = maskBytes(*result[0].removeSectionMask());
        EXPECT_EQ(std::count(m0.begin(), m0.end(), 0), 48);
    }
    // 16 bits: only the high byte counts.
    {
        HDRImage s0 = flat(8, 6, true, 100 * 256 + 255), s1 = flat(8, 6, true, 100 * 256);
        for (auto const& record : engine.apply({s0, s1}, nullptr)) {
            const auto m = maskBytes(*record.removeSectionMask());
            EXPECT_EQ(std::count(m.begin(), m.end(), 0), 48);
        }
    }
    // Identical sources, two or more: nothing is marked.
    for (int n : {2, 3, 5}) {
        QList<HDRImage> same;
        for (int i = 0; i < n; ++i)
            same.append(flat(8, 6, false, 120));
        const QList<PreviewBrushData> result = engine.apply(same, nullptr);
        ASSERT_EQ(result.size(), n);
        for (auto const& record : result) {
            const auto m = maskBytes(*record.removeSectionMask());
            EXPECT_EQ(std::count(m.begin(), m.end(), 0), 48) << n;
        }
    }
    // A cancel before the analysis ends the call.
    RecordingDelegate cancelled;
    cancelled.cancelled = true;
    EXPECT_THROW(engine.apply({flat(8, 6, false, 100), flat(8, 6, false, 90)}, &cancelled), CancellationException);
}

// Brackets of 3, 5 and 9 frames with a disc brighter or darker than the
// scene in one frame only (the middle one, or one at an end), and the same
// brackets still. Masks are compared with the disc's true region, and the
// merge with them with the merge of the ghost-free bracket (set
// ZANDREL_GHOST_FULL_SIZE=1 to run the cases at 1800 x 1200 too).
//
// A still scene is marked nowhere (at most 0.1 %), at most 0.5 % of any frame
// without the disc is marked, the disc's frame has an IoU of at least 0.8
// with the disc, and the merge with the masks lies no further from the truth
// in the disc than the merge without them.
TEST(ImageAutoBrushEngineTest, MasksAgainstTheTrueGhost)
{
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
    ImageAutoBrushEngine engine;
    ImageComposeEngine compose;
    struct Case
    {
        int frames;
        int discFrame;
        double stops;
    };
    const Case cases[] = {
        {3, 1, 1.5}, {3, 1, -1.5}, {5, 2, 1.5}, {5, 2, -1.5}, {9, 4, 1.5}, {9, 4, -1.5},
        // The disc off the middle frame, the one the others are scaled to;
        // at the bright end it is clipped.
        {3, 0, 1.5}, {3, 2, 1.5}, {3, 0, -1.5}, {5, 0, 1.5}, {5, 4, -1.5}, {5, 4, 1.5},
    };
    std::vector<QSize> sizes{QSize(320, 200)};
    if (qEnvironmentVariableIsSet("ZANDREL_GHOST_FULL_SIZE"))
        sizes.push_back(QSize(1800, 1200));
    for (QSize const& size : sizes)
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << ", " << c.frames
                                            << " frames, disc " << c.stops << " stops in frame " << c.discFrame);
            GhostScene scene;
            scene.width = size.width();
            scene.height = size.height();
            scene.discStops = c.stops;
            scene.discFrame = c.discFrame;
            const QList<HDRImage> clean = ghostBracket(scene, c.frames, false, false);
            const QList<HDRImage> ghosted = ghostBracket(scene, c.frames, false, true);
            const QList<PreviewBrushData> records = engine.apply(ghosted, nullptr);
            ASSERT_EQ(records.size(), c.frames);
            const MaskFigures f = figuresOf(scene, records);
            const MaskFigures still = figuresOf(scene, engine.apply(clean, nullptr));
            QList<ImageMasks> masks;
            for (auto const& record : records)
                masks.append(record.acquireImageMasks());
            const auto truth = ghostRadiance(compose.compose(clean, ComposeOptions()));
            const double unmasked = discErrorP90(scene, ghostRadiance(compose.compose(ghosted, ComposeOptions())), truth);
            const double masked = discErrorP90(scene, ghostRadiance(compose.compose(ghosted, masks, ComposeOptions())), truth);
            std::printf("%dx%d, %d frames, disc %+.1f stops in frame %d: IoU %.3f, worst other frame %.3f %%, still scene %.3f %%, "
                        "disc p90 error masked %.3f unmasked %.3f\n",
                        scene.width, scene.height, c.frames, c.stops, c.discFrame, f.iou, 100 * f.worstOther, 100 * still.anyMarked,
                        masked, unmasked);
            EXPECT_LE(still.anyMarked, 0.001);
            EXPECT_GE(f.iou, 0.8);
            EXPECT_LE(f.worstOther, 0.005);
            EXPECT_LE(masked, unmasked);
        }
}

TEST(ImageAutoBrushEngineTest, SameMasksForTwinsAndThreadCounts)
{
    ImageAutoBrushEngine engine;
    GhostScene scene;
    const QList<HDRImage> wide = ghostBracket(scene, 5, true, true);
    // The 8-bit twin holds the high bytes.
    QList<HDRImage> narrow;
    for (HDRImage const& image : wide) {
        HDRImage twin(image.width(), image.height(), Format8Bit);
        for (int y = 0; y < image.height(); ++y)
            for (int i = 0; i < image.width() * 3; ++i)
                twin.scanLine(y)[i] =
                    static_cast<unsigned char>(reinterpret_cast<unsigned short const*>(image.constScanLine(y))[i] >> 8);
        narrow.append(twin);
    }
    std::vector<std::vector<unsigned char>> reference;
    for (auto const& record : engine.apply(narrow, nullptr))
        reference.push_back(maskBytes(*record.removeSectionMask()));
    for (int threads : {1, 4}) {
        Primitives::setRowThreadCount(threads);
        for (QList<HDRImage> const* images : {&wide, static_cast<QList<HDRImage> const*>(&narrow)}) {
            const QList<PreviewBrushData> result = engine.apply(*images, nullptr);
            for (int i = 0; i < result.size(); ++i)
                EXPECT_EQ(maskBytes(*result[i].removeSectionMask()), reference[std::size_t(i)]) << threads << " " << i;
        }
    }
    Primitives::setRowThreadCount(0);
}

TEST(ImageAutoBrushEngineTest, MergeWithTheDetectedMasksLeavesTheGhostOut)
{
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
    GhostScene scene;
    const QList<HDRImage> clean = ghostBracket(scene, 3, false, false);
    const QList<HDRImage> ghosted = ghostBracket(scene, 3, false, true);
    QList<ImageMasks> masks;
    for (auto const& record : ImageAutoBrushEngine().apply(ghosted, nullptr))
        masks.append(record.acquireImageMasks());
    ImageComposeEngine compose;
    auto radiance = [](ComposedDataSet const& set) {
        auto const* r = set.data()->m_radiance;
        return std::vector<float>(r->data(), r->data() + r->size());
    };
    const auto reference = radiance(compose.compose(clean, ComposeOptions()));
    const auto ghost = radiance(compose.compose(ghosted, ComposeOptions()));
    const auto mended = radiance(compose.compose(ghosted, masks, ComposeOptions()));
    double ghostSum = 0, mendedSum = 0, referenceSum = 0;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            if (scene.inDisc(x, y))
                for (int c = 0; c < 3; ++c) {
                    const std::size_t i = std::size_t((y * scene.width + x) * 3 + c);
                    referenceSum += reference[i];
                    ghostSum += ghost[i];
                    mendedSum += mended[i];
                }
    std::printf("disc radiance against the ghost-free merge: ghosted %+.1f %%, with the detected masks %+.1f %%\n",
                100 * (ghostSum / referenceSum - 1), 100 * (mendedSum / referenceSum - 1));
    EXPECT_GT(std::abs(ghostSum / referenceSum - 1), 0.5);
    // What is left comes from the values the merge predicts for the masked
    // frame, not from the ghost.
    EXPECT_LT(std::abs(mendedSum / referenceSum - 1), 0.1);
}
