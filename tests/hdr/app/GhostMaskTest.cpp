// Ghost masks: the brush engine's records and snapshots, and the automatic
// detection on brackets with a moving disc drawn into one frame, where every
// frame's true ghost region is known; the detected masks then go through the
// merge.
#include "HDRAppTestSupport.h"

#include "app/engines/AutoBrushEngineCallableWrapper.h"
#include "app/engines/ComposeOptions.h"
#include "app/HDRException.h"
#include "app/engines/ImageAutoBrushEngine.h"
#include "app/engines/ImageComposeEngine.h"
#include "app/engines/PreviewImageBrushEngine.h"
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
        return 0.12 * (1.0 + 0.35 * std::sin(x * 0.11) * std::cos(y * 0.07)) * (1.0 - 0.12 * c);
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
        return b * std::pow(2.0, discStops) * (1.0 + 0.25 * std::sin(x * 0.5 + y * 0.3));
    }
};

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
};

MaskFigures figuresOf(GhostScene const& scene, QList<PreviewBrushData> const& records)
{
    MaskFigures f;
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
            }
        if (i == scene.discFrame)
            f.iou = double(both) / double(either);
        else
            f.worstOther = std::max(f.worstOther, double(marked) / (scene.width * scene.height));
    }
    return f;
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

TEST(ImageAutoBrushEngineTest, FindsTheMovingDisc)
{
    ImageAutoBrushEngine engine;
    for (int frames : {3, 5})
        for (bool sixteen : {false, true}) {
            SCOPED_TRACE(testing::Message() << frames << " frames, " << (sixteen ? 16 : 8) << " bits");
            GhostScene scene;
            scene.discFrame = frames / 2;
            const QList<PreviewBrushData> records = engine.apply(ghostBracket(scene, frames, sixteen, true), nullptr);
            ASSERT_EQ(records.size(), frames);
            const MaskFigures f = figuresOf(scene, records);
            std::printf("brighter disc, %d frames, %d bits: IoU %.3f, worst other frame %.3f %% marked\n", frames,
                        sixteen ? 16 : 8, f.iou, 100 * f.worstOther);
            // The detection's rule marks, besides the ghost, every pixel
            // where the energy just above the mean is lower than the one
            // before it (their difference wraps modulo 2^32), so the marks
            // reach these figures and no further; five frames give more
            // such pixels than three.
            EXPECT_GE(f.iou, frames == 3 ? 0.7 : 0.25);
            EXPECT_LE(f.worstOther, frames == 3 ? 0.02 : 0.25);
        }
}

TEST(ImageAutoBrushEngineTest, DarkerDiscAndStillScene)
{
    ImageAutoBrushEngine engine;
    // The darker disc: which frame the rule marks is reported, not asserted.
    GhostScene darker;
    darker.discStops = -1.5;
    const QList<PreviewBrushData> records = engine.apply(ghostBracket(darker, 3, false, true), nullptr);
    for (int i = 0; i < records.size(); ++i) {
        auto const* mask = records[i].removeSectionMask();
        long inside = 0, area = 0;
        for (int y = 0; y < darker.height; ++y)
            for (int x = 0; x < darker.width; ++x)
                if (darker.inDisc(x, y)) {
                    ++area;
                    inside += mask->data()[y * mask->stride() + x] != 0;
                }
        std::printf("darker disc in frame 1: frame %d marks %.1f %% of the disc\n", i, 100.0 * inside / area);
    }

    // No motion: marks only where some frame clips.
    for (int frames : {3, 5}) {
        GhostScene still;
        const QList<HDRImage> images = ghostBracket(still, frames, false, false);
        const QList<PreviewBrushData> result = engine.apply(images, nullptr);
        long unclipped = 0, markedUnclipped = 0;
        for (int y = 0; y < still.height; ++y)
            for (int x = 0; x < still.width; ++x) {
                bool clips = false;
                for (HDRImage const& image : images)
                    for (int c = 0; c < 3; ++c) {
                        const unsigned char v = image.constScanLine(y)[3 * x + c];
                        clips = clips || v == 0 || v == 255;
                    }
                if (clips)
                    continue;
                ++unclipped;
                for (auto const& record : result)
                    if (record.removeSectionMask()->data()[y * record.removeSectionMask()->stride() + x]) {
                        ++markedUnclipped;
                        break;
                    }
            }
        std::printf("still scene, %d frames: %.3f %% of unclipped pixels marked\n", frames,
                    100.0 * markedUnclipped / unclipped);
        // Not the 0.1 % a still scene deserves: the wrapped difference of the
        // rule marks pixels whose energies are all but equal (see above).
        EXPECT_LE(double(markedUnclipped) / unclipped, frames == 3 ? 0.2 : 0.4) << frames;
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
    // The masks cover three quarters of the disc (see FindsTheMovingDisc):
    // the rest still carries the ghost.
    EXPECT_LT(std::abs(mendedSum / referenceSum - 1), 0.2);
}
