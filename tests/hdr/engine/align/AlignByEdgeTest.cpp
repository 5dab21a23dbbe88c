// Alignment by edges: working sizes, the pairwise estimate against known
// motions of a rendered scene, the run's warp by turn, scale and shift, the
// box blur and the crop search.
#include "engine/align/AlignByEdge.h"

#include "../AlignScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>

namespace {

using namespace HDREngine;
using aligntest::Motion;
using aligntest::Scene;

struct Estimate
{
    float dx = 0, dy = 0, angle = 0, scale = 1;
};

template <typename T>
Estimate estimate(BaseData<T>& current, BaseData<T>& previous)
{
    std::vector<BaseData<T>*> frames{&current, &previous};
    AlignByEdge<T> aligner(frames, false);
    Estimate e;
    EXPECT_TRUE(aligner.estimateOffset(AlignData<T>(current), AlignData<T>(previous), e.dx, e.dy, e.angle, e.scale));
    return e;
}

TEST(AlignByEdge, WorkingGridSizes)
{
    using Steps = std::vector<std::pair<int, int>>;
    struct Case
    {
        int w, h, bx, by, innerW, innerH;
        Steps steps;
        int W, H;
    } const cases[] = {
        {800, 600, 3, 3, 794, 594, {{1024, 766}, {1024, 1024}}, 1024, 1024},
        {6000, 4000, 3, 3, 5994, 3994, {{2997, 1997}, {2048, 1364}, {2048, 2048}}, 2048, 2048},
        {300, 200, 3, 2, 294, 196, {{1024, 682}, {1024, 1024}}, 1024, 1024},
        // Frames just past 1024 pixels keep the 1024 grid, never a coarser one.
        {1030, 1024, 3, 3, 1024, 1018, {{1024, 1024}}, 1024, 1024},
        {1025, 700, 3, 3, 1019, 694, {{1024, 697}, {1024, 1024}}, 1024, 1024},
        {2047, 1500, 3, 3, 2041, 1494, {{1024, 749}, {1024, 1024}}, 1024, 1024},
        {4100, 3000, 3, 3, 4094, 2994, {{2048, 1497}, {2048, 2048}}, 2048, 2048},
        {4096, 1000, 3, 3, 4090, 994, {{2045, 497}, {1024, 248}, {1024, 256}}, 1024, 256},
    };
    for (Case const& c : cases) {
        const EdgeDetail::EdgeGrid g = EdgeDetail::edgeGrid(c.w, c.h);
        EXPECT_EQ(g.borderX, c.bx) << c.w;
        EXPECT_EQ(g.borderY, c.by) << c.w;
        EXPECT_EQ(g.innerW, c.innerW) << c.w;
        EXPECT_EQ(g.innerH, c.innerH) << c.w;
        EXPECT_EQ(g.steps, c.steps) << c.w;
        EXPECT_EQ(g.W, c.W) << c.w;
        EXPECT_EQ(g.H, c.H) << c.w;
    }
}

// Each motion, at 8 and 16 bits, between a frame two stops off and the
// middle exposure: the shift within half a working cell + 0.1 px (the peak
// has no sub-cell step), the angle within a quarter degree.
TEST(AlignByEdge, EstimatesKnownMotionsAcrossExposures)
{
    const Scene scene(800, 600);
    const std::vector<double> still = scene.render({});
    const Motion motions[] = {{0, 0, 0}, {12, -7, 0}, {-9, 5, 0}, {3.4, -2.7, 0}, {0.5, 0.25, 0}, {0, 0, 0.3}};
    const double cellX = 794.0 / 1024;
    const double cellY = 594.0 / 1024;
    auto reference8 = aligntest::expose<unsigned char>(still, 800, 600, 0, 1, 1);
    auto reference16 = aligntest::expose<unsigned short>(still, 800, 600, 0, 1, 1);
    int k = 0;
    for (Motion const& m : motions) {
        const std::vector<double> moved = scene.render(m);
        const double ev = (k++ % 2) ? 2 : -2;
        auto frame8 = aligntest::expose<unsigned char>(moved, 800, 600, ev, 1, 2);
        auto frame16 = aligntest::expose<unsigned short>(moved, 800, 600, ev, 1, 2);
        for (Estimate const& e : {estimate(*frame8, *reference8), estimate(*frame16, *reference16)}) {
            EXPECT_NEAR(e.dx, -m.dx, cellX / 2 + 0.1) << m.dx << "," << m.dy;
            EXPECT_NEAR(e.dy, -m.dy, cellY / 2 + 0.1) << m.dx << "," << m.dy;
            EXPECT_NEAR(e.angle, -m.degrees, 0.25) << m.degrees;
        }
    }
}

TEST(AlignByEdge, SixteenBitFramesEstimateLikeTheirHighBytes)
{
    const Scene scene(640, 480);
    auto a16 = aligntest::expose<unsigned short>(scene.render({5.5, -3, 0}), 640, 480, 0, 2, 7);
    auto b16 = aligntest::expose<unsigned short>(scene.render({}), 640, 480, 1, 2, 8);
    auto high = [](BaseData<unsigned short> const& f) {
        auto out = std::make_unique<BaseData<unsigned char>>();
        out->create(f.width(), f.height(), 3, true);
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width() * 3; ++x)
                out->data()[y * out->stride() + x] = (unsigned char)(f.data()[y * f.stride() + x] >> 8);
        return out;
    };
    auto a8 = high(*a16);
    auto b8 = high(*b16);
    const Estimate e16 = estimate(*a16, *b16);
    const Estimate e8 = estimate(*a8, *b8);
    EXPECT_EQ(e16.dx, e8.dx);
    EXPECT_EQ(e16.dy, e8.dy);
    EXPECT_EQ(e16.angle, e8.angle);
    EXPECT_EQ(e16.scale, e8.scale);

    // Identical frames: no motion.
    const Estimate same = estimate(*a8, *a8);
    EXPECT_EQ(same.dx, 0);
    EXPECT_EQ(same.dy, 0);
    EXPECT_EQ(same.angle, 0);
    EXPECT_EQ(same.scale, 1);
    // Frames of different sizes are refused, outputs untouched.
    auto other = aligntest::expose<unsigned char>(Scene(40, 30).render({}), 40, 30, 0, 0, 1);
    std::vector<BaseData<unsigned char>*> frames{a8.get(), other.get()};
    AlignByEdge<unsigned char> aligner(frames, false);
    float dx = 7, dy = 7, angle = 7, scale = 7;
    EXPECT_FALSE(aligner.estimateOffset(AlignData<unsigned char>(*a8), AlignData<unsigned char>(*other), dx, dy,
                                        angle, scale));
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(scale, 7);
}

// A bright window over a dim room, the window's corner shifted by (dx, dy):
// a picture of two long edges and little else, at `ev` stops.
std::unique_ptr<BaseData<unsigned char>> windowOverRoom(int w, int h, double ev, int dx, int dy)
{
    auto frame = std::make_unique<BaseData<unsigned char>>();
    frame->create(w, h, 3, true);
    const double gain = std::pow(2.0, ev);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool window = x > w / 2 + dx && y < h / 2 + dy;
            const double v = (window ? 0.9 : 0.04 + 0.08 * x / w) * gain;
            const auto level = (unsigned char)(255 * std::pow(std::min(1.0, v), 1 / 2.2));
            for (int c = 0; c < 3; ++c)
                frame->data()[y * frame->stride() + x * 3 + c] = level;
        }
    return frame;
}

// On such a picture the correlation grows as the frame is enlarged, with no
// top: the scale stays 1 and the turn 0 instead of climbing away, and the
// shift of a moved frame is still found.
TEST(AlignByEdge, FewLongEdgesGiveNoScaleOrTurn)
{
    for (std::pair<int, int> size : {std::make_pair(120, 80), std::make_pair(360, 240)}) {
        const int w = size.first;
        const int h = size.second;
        auto reference = windowOverRoom(w, h, 0, 0, 0);
        auto still = windowOverRoom(w, h, -2, 0, 0);
        auto moved = windowOverRoom(w, h, 2, 3, -2);
        const Estimate e = estimate(*still, *reference);
        EXPECT_EQ(e.scale, 1) << w;
        EXPECT_EQ(e.angle, 0) << w;
        EXPECT_NEAR(e.dx, 0, 0.25) << w;
        EXPECT_NEAR(e.dy, 0, 0.25) << w;
        const Estimate m = estimate(*moved, *reference);
        EXPECT_EQ(m.scale, 1) << w;
        EXPECT_NEAR(m.angle, 0, 0.25) << w;
        EXPECT_NEAR(m.dx, -3, 0.5) << w;
        EXPECT_NEAR(m.dy, 2, 0.5) << w;
    }
}

// Five frames drifting right by 25 px each on a 300 px wide frame: the
// cumulated motion passes 0.2 × W (60 px) at frame 3, so frames 1 … 3 are
// registered on frame 0 and frame 4 only on frame 3's original position.
TEST(AlignByEdge, CumulationStopsPastAFifthOfTheFrame)
{
    const Scene scene(300, 200);
    std::vector<std::unique_ptr<BaseData<unsigned char>>> owned;
    std::vector<BaseData<unsigned char>*> frames;
    for (int i = 0; i < 5; ++i) {
        owned.push_back(aligntest::expose<unsigned char>(scene.render({25.0 * i, 0, 0}), 300, 200, 0, 1, unsigned(i)));
        frames.push_back(owned.back().get());
    }
    AlignByEdge<unsigned char> aligner(frames, false);
    ASSERT_TRUE(aligner());
    struct Case
    {
        int frame;
        double seenAt;  // the shift of the view the warped frame should show
    } const cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 75}};
    for (Case const& c : cases) {
        auto ideal = aligntest::expose<unsigned char>(scene.render({c.seenAt, 0, 0}), 300, 200, 0, 0, 9);
        double sx = 0, sy = 0;
        ASSERT_TRUE(aligntest::residualShift(*owned[std::size_t(c.frame)], *ideal, 10, sx, sy)) << c.frame;
        EXPECT_LT(std::hypot(sx, sy), 0.5) << "frame " << c.frame << ": " << sx << "," << sy;
    }
}

// A patch of a frame as a frame of its own.
std::unique_ptr<BaseData<unsigned char>> patchOf(BaseData<unsigned char> const& frame, int left, int top, int w, int h)
{
    auto out = std::make_unique<BaseData<unsigned char>>();
    out->create(w, h, 3, true);
    for (int y = 0; y < h; ++y)
        std::copy_n(frame.data() + std::ptrdiff_t(top + y) * frame.stride() + left * 3, w * 3,
                    out->data() + std::ptrdiff_t(y) * out->stride());
    return out;
}

// A frame 1 % larger and one 1 % smaller and turned by a degree: the run
// must warp them by the scale it found, not only by the turn and shift. A
// scale left out shows at the corners, which a 1 % change moves by 4 px in
// opposite directions; each corner patch of every warped frame must lie
// within half a pixel of the first frame's view, and the crop must hold no
// pixel without source.
TEST(AlignByEdge, ScaledFramesAreWarpedByTheirScale)
{
    const int w = 800;
    const int h = 600;
    const Scene scene(w, h);
    const Motion motions[3] = {{}, {0, 0, 0, 1.01}, {0, 0, 1, 0.99}};
    std::vector<std::unique_ptr<BaseData<unsigned char>>> owned;
    std::vector<BaseData<unsigned char>*> frames;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(aligntest::expose<unsigned char>(scene.render(motions[i]), w, h, 0, 1, unsigned(i + 1)));
        frames.push_back(owned.back().get());
    }
    AlignByEdge<unsigned char> aligner(frames, true);
    ASSERT_TRUE(aligner());
    auto ideal = aligntest::expose<unsigned char>(scene.render({}), w, h, 0, 0, 9);
    const int pw = 160;
    const int ph = 120;
    const int corners[4][2] = {{30, 30}, {w - 30 - pw, 30}, {30, h - 30 - ph}, {w - 30 - pw, h - 30 - ph}};
    for (int i = 1; i < 3; ++i)
        for (auto const& corner : corners) {
            auto got = patchOf(*owned[std::size_t(i)], corner[0], corner[1], pw, ph);
            auto want = patchOf(*ideal, corner[0], corner[1], pw, ph);
            double sx = 0, sy = 0;
            ASSERT_TRUE(aligntest::residualShift(*got, *want, 6, sx, sy)) << i;
            EXPECT_LT(std::hypot(sx, sy), 0.5) << "frame " << i << " patch at " << corner[0] << "," << corner[1]
                                               << ": " << sx << "," << sy;
        }
    HDRRect<int> const& crop = aligner.cropRect();
    ASSERT_FALSE(crop.isEmpty());
    for (int i = 1; i < 3; ++i)
        for (int y = crop.top; y < crop.bottom; ++y)
            for (int x = crop.left; x < crop.right; ++x) {
                unsigned char const* p = owned[std::size_t(i)]->data() + y * owned[std::size_t(i)]->stride() + x * 3;
                ASSERT_FALSE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "frame " << i << " at " << x << "," << y;
            }
}

TEST(AlignByEdge, WarpsPlanesAndRefusesWildTransforms)
{
    const int w = 9;
    const int h = 7;
    std::vector<unsigned short> source(w * h);
    for (int i = 0; i < w * h; ++i)
        source[std::size_t(i)] = (unsigned short)(1000 + 37 * i);
    using Edge = AlignByEdge<unsigned short>;
    struct Case
    {
        float dx, dy;
    } const shifts[] = {{2, 1}, {-3, 0}, {0, -2}, {1, 1}};
    for (Case const& c : shifts) {
        std::vector<unsigned short> plane(source);
        ASSERT_TRUE(Edge::imageTransformation(plane.data(), w, h, 1, 1, 0, c.dx, c.dy));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x - int(c.dx);
                const int sy = y - int(c.dy);
                const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
                EXPECT_EQ(plane[std::size_t(y * w + x)], inside ? source[std::size_t(sy * w + sx)] : 0)
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
    }
    // A half-pixel shift interpolates.
    std::vector<unsigned short> half(source);
    Edge::imageTransformation(half.data(), w, h, 1, 1, 0, 0.5f, 0);
    EXPECT_EQ(half[std::size_t(3 * w + 4)], (source[std::size_t(3 * w + 3)] + source[std::size_t(3 * w + 4)]) / 2);
    // Identity, wild scale or shift, or several channels: unchanged.
    for (auto const& t : std::vector<std::array<float, 5>>{
             {1, 1, 0, 0, 0}, {1, 11, 0, 2, 0}, {1, -1, 0, 2, 0}, {1, 1, 0, 1001, 0}, {1, 1, 0, 0, 1001}, {3, 1, 0, 2, 0}}) {
        std::vector<unsigned short> plane(source);
        Edge::imageTransformation(plane.data(), w, h, int(t[0]), t[1], t[2], t[3], t[4]);
        EXPECT_EQ(plane, source);
    }
}

// The running-mean box blur against a direct sum with replicated ends.
TEST(AlignByEdge, BoxBlurMatchesADirectMean)
{
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> value(0, 255);
    struct Case
    {
        int w, h, window;
    } const cases[] = {{64, 32, 5}, {40, 50, 19}, {16, 16, 31}, {1, 9, 3}, {33, 7, 18}};
    for (Case const& c : cases) {
        std::vector<std::uint8_t> plane(std::size_t(c.w * c.h));
        for (auto& v : plane)
            v = std::uint8_t(value(gen));
        auto line = [&](std::vector<int> in) {
            const int n = int(in.size());
            if (n < 2)
                return in;
            const int length = std::min(c.window, n);
            std::vector<int> out(in.size());
            for (int x = 0; x < n; ++x) {
                int sum = 0;
                for (int k = 0; k < length; ++k)
                    sum += in[std::size_t(std::clamp(x - c.window / 2 + k, 0, n - 1))];
                out[std::size_t(x)] = (sum + length / 2) / length;
            }
            return out;
        };
        std::vector<int> expected(plane.begin(), plane.end());
        for (int pass = 0; pass < 3; ++pass)
            for (int y = 0; y < c.h; ++y) {
                std::vector<int> row(expected.begin() + y * c.w, expected.begin() + (y + 1) * c.w);
                row = line(row);
                std::copy(row.begin(), row.end(), expected.begin() + y * c.w);
            }
        for (int pass = 0; pass < 3; ++pass)
            for (int x = 0; x < c.w; ++x) {
                std::vector<int> col;
                for (int y = 0; y < c.h; ++y)
                    col.push_back(expected[std::size_t(y * c.w + x)]);
                col = line(col);
                for (int y = 0; y < c.h; ++y)
                    expected[std::size_t(y * c.w + x)] = col[std::size_t(y)];
            }
        AlignByEdge<unsigned char>::avgBlur_8u_C1(3, plane.data(), c.w, c.h, c.w, c.window);
        EXPECT_EQ(std::vector<int>(plane.begin(), plane.end()), expected) << c.w << "x" << c.h << " " << c.window;
    }
}

TEST(AlignByEdge, CropRectanglesOfWarpedFrames)
{
    using Edge = AlignByEdge<unsigned char>;
    using T = Edge::affine_transform;
    std::vector<BaseData<unsigned char>*> none;
    Edge aligner(none, true);
    struct Case
    {
        std::vector<T> transforms;
        HDRRect<int> expected;
    } const cases[] = {
        {{{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, {0, 0, 40, 30}},
        {{{1, 0, 0, 0}, {1, 0, 6, 0}}, {6, 0, 40, 30}},
        {{{1, 0, 0, 0}, {1, 0, -4, 3}}, {0, 3, 36, 30}},
        {{{1, 0, 0, 0}, {1, 0, 5, 0}, {1, 0, 0, -2}}, {5, 0, 40, 28}},
        {{{1, 0, 0, 0}}, {0, 0, 40, 30}},
        // Nothing covered by every frame: the search keeps its first guess and
        // the repairs shrink it to a strip.
        {{{1, 0, 0, 0}, {1, 0, 40, 0}}, {0, 0, 39, 1}},
    };
    for (Case const& c : cases) {
        HDRRect<int> rect{9, 9, 9, 9};
        ASSERT_TRUE(aligner.getAutoCropRect(rect, int(c.transforms.size()), 40, 30, c.transforms.data()));
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
    HDRRect<int> untouched{1, 2, 3, 4};
    EXPECT_FALSE(aligner.getAutoCropRect(untouched, 2, 40, 30, nullptr));
    EXPECT_EQ(untouched.right, 3);

    // A turned frame: every pixel of the rectangle has a source.
    const std::vector<T> turned{{1, 0, 0, 0}, {1, 2.0f, 3, -1}};
    HDRRect<int> rect{};
    aligner.getAutoCropRect(rect, 2, 200, 150, turned.data());
    EXPECT_GT(rect.width() * rect.height(), 150 * 120);
    int uncovered = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            float c, r;
            uncovered += !Edge::sourceOf(turned[1], 200, 150, x, y, c, r);
        }
    // The repairs may leave the last column or row uncovered by one pixel.
    EXPECT_LE(uncovered, rect.width() + rect.height());
}

} // namespace
