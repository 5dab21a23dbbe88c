// The plane operations of the noise removal: box and directional means
// against naive mirrored sums (across band boundaries and thread counts), the
// directional sums of squares, the recursive Gaussian, the luma/chroma
// conversions, the float resize against a double-precision evaluation of its
// definition, and the bit-level reciprocal square root.
#include "engine/base/FloatPlane.h"
#include "engine/noise/NoiseImageUtils.h"
#include "primitives/Planes.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using HDREngine::FloatPlane;
namespace IU = HDREngine::ImageUtils;
namespace NM = HDREngine::NoiseMath;

namespace {

FloatPlane noiseUtilsRandomPlane(int w, int h, unsigned seed)
{
    FloatPlane p(w, h);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-50.0f, 200.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y][x] = uniform(random);
    return p;
}

int noiseUtilsMirror(int i, int n)
{
    while (i < 0 || i >= n)
        i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

struct RowThreadsGuard
{
    ~RowThreadsGuard() { Primitives::setRowThreadCount(0); }
};

} // namespace

TEST(NoiseImageUtils, BoxAndDirectionalMeansMatchNaiveMirroredSums)
{
    RowThreadsGuard guard;
    struct Case
    {
        int w, h, rx, ry;
    };
    // Heights above the fixed band height, radii up to below the sides.
    const Case cases[] = {{37, 29, 3, 3}, {150, 141, 10, 6}, {23, 210, 1, 20}, {64, 9, 7, 4}, {5, 5, 0, 0}, {7, 40, 3, 2}};
    for (Case const& c : cases) {
        FloatPlane in = noiseUtilsRandomPlane(c.w, c.h, unsigned(c.w * 31 + c.h));
        FloatPlane box(c.w, c.h);
        IU::averaging(c.w, c.h, c.rx, c.ry, in, box);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                double s = 0;
                for (int j = -c.ry; j <= c.ry; ++j)
                    for (int i = -c.rx; i <= c.rx; ++i)
                        s += in[noiseUtilsMirror(y + j, c.h)][noiseUtilsMirror(x + i, c.w)];
                ASSERT_NEAR(box[y][x], s / ((2 * c.rx + 1) * (2 * c.ry + 1)), 1e-3)
                    << c.w << "x" << c.h << " at " << x << "," << y;
            }
        const int r = std::min(c.rx + 1, std::min(c.w, c.h) - 1);
        static const int steps[4][2] = {{1, 0}, {1, 1}, {0, 1}, {1, -1}};
        for (int d = 0; d < 4; ++d) {
            FloatPlane along(c.w, c.h);
            IU::averageAnisotropic(c.w, c.h, r, d, in, along);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    double s = 0;
                    for (int t = -r; t <= r; ++t)
                        s += in[noiseUtilsMirror(y + t * steps[d][1], c.h)][noiseUtilsMirror(x + t * steps[d][0], c.w)];
                    ASSERT_NEAR(along[y][x], s / (2 * r + 1), 1e-3) << "direction " << d << " at " << x << "," << y;
                }
            // The bits do not depend on the thread count.
            for (int threads : {1, 3}) {
                Primitives::setRowThreadCount(threads);
                FloatPlane again(c.w, c.h);
                IU::averageAnisotropic(c.w, c.h, r, d, in, again);
                ASSERT_EQ(std::vector<float>(again.data(), again.data() + c.w * c.h),
                          std::vector<float>(along.data(), along.data() + c.w * c.h));
            }
            Primitives::setRowThreadCount(0);
        }
    }
}

TEST(NoiseImageUtils, SmallCasesOfTheMeansAndSums)
{
    FloatPlane row(3, 1);
    row[0][0] = 1;
    row[0][1] = 2;
    row[0][2] = 3;
    FloatPlane out(3, 1);
    IU::averageAnisotropic(3, 1, 1, 0, row, out);
    EXPECT_NEAR(out[0][0], 5.0f / 3, 1e-6);
    EXPECT_NEAR(out[0][1], 2.0f, 1e-6);
    EXPECT_NEAR(out[0][2], 7.0f / 3, 1e-6);
    // The left neighbour of (0, 0) is clamped to the first sample.
    EXPECT_EQ(IU::pixelAverage(3, 1, 0, 0, 1, 0, row, true), 6.0f);
    EXPECT_EQ(IU::pixelAverage(3, 1, 0, 0, -1, 0, row, true), 0.0f);
    EXPECT_EQ(IU::pixelAverage(3, 1, 0, 0, 1, 4, row, true), 0.0f);
    // A constant plane keeps its value everywhere, borders included.
    FloatPlane flat(40, 33), mean(40, 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 40; ++x)
            flat[y][x] = 93.25f;
    IU::averaging(40, 33, 16, 16, flat, mean);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_NEAR(mean[y][x], 93.25f, 1e-4);
}

TEST(NoiseImageUtils, RecursiveGaussianPreservesLevelsAndIsSymmetric)
{
    const int w = 101, h = 61;
    for (bool mirrored : {false, true}) {
        FloatPlane flat(w, h), out(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                flat[y][x] = 77.0f;
        IU::gaussianBlurRec(mirrored, w, h, 4.0, 8.0, flat, out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_NEAR(out[y][x], 77.0f, 1e-3) << mirrored;
        // An impulse away from the borders spreads symmetrically and keeps
        // its sum.
        FloatPlane impulse(w, h);
        impulse[30][50] = 1000.0f;
        IU::gaussianBlurRec(mirrored, w, h, 1.3, 1.3, impulse, impulse);
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sum += impulse[y][x];
        EXPECT_NEAR(sum, 1000.0, 0.5);
        for (int k = 1; k < 8; ++k) {
            EXPECT_NEAR(impulse[30][50 - k], impulse[30][50 + k], 2e-3 * impulse[30][50]) << k;
            EXPECT_NEAR(impulse[30 - k][50], impulse[30 + k][50], 2e-3 * impulse[30][50]) << k;
        }
        EXPECT_GT(impulse[30][50], impulse[30][51]);
        EXPECT_GT(impulse[30][51], impulse[30][53]);
    }
    // Zero sigmas copy, or leave the plane alone in place.
    FloatPlane in = noiseUtilsRandomPlane(9, 7, 5), copy(9, 7);
    IU::gaussianBlurRec(true, 9, 7, 0, 0, in, copy);
    EXPECT_EQ(std::vector<float>(copy.data(), copy.data() + 63), std::vector<float>(in.data(), in.data() + 63));
    IU::gaussianBlurRec(true, 9, 7, 0, 0, in, in);
    EXPECT_EQ(std::vector<float>(copy.data(), copy.data() + 63), std::vector<float>(in.data(), in.data() + 63));
}

TEST(NoiseImageUtils, LumaChromaConversions)
{
    // An 8-bit grey gives its level as luma and neutral chroma.
    unsigned char grey[4] = {100, 100, 100, 0};
    const HDREngine::BaseData<unsigned char const> greyView(grey, 1, 1, 3);
    FloatPlane plane(1, 1);
    const float expected[3] = {100.0f, 127.5f, 127.5f};
    for (int ch = 0; ch < 3; ++ch) {
        IU::converToYCrCB(greyView, ch, plane, {0, 0, 1, 1});
        EXPECT_NEAR(plane[0][0], expected[ch], 1e-3) << ch;
    }
    // Back to RGB: 128, 128, 128 are luma 128 with both chroma 0.5 above neutral.
    unsigned char ycc[4] = {128, 128, 128, 0};
    HDREngine::BaseData<unsigned char> yccData(ycc, 1, 1, 3, false);
    IU::convertToRGB(yccData);
    EXPECT_EQ(ycc[0], 129);
    EXPECT_EQ(ycc[1], 127);
    EXPECT_EQ(ycc[2], 129);
    // 16-bit samples are on the 257 scale of the 8-bit ones: a neutral grey
    // stored as it is in 16 bits comes back the same as its 8-bit twin, × 257.
    unsigned short ycc16[4] = {100 * 257, 32768, 32768, 0};
    HDREngine::BaseData<unsigned short> ycc16Data(ycc16, 1, 1, 3, false);
    IU::convertToRGB(ycc16Data);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(ycc16[c], 100 * 257, 200) << c;
    // Pixels outside the image part of a rectangle are not written.
    FloatPlane two(2, 2);
    two[1][1] = -7.0f;
    IU::converToYCrCB(greyView, 0, two, {0, 0, 2, 2});
    EXPECT_NEAR(two[0][0], 100.0f, 1e-3);
    EXPECT_EQ(two[1][1], -7.0f);
}

TEST(NoiseImageUtils, FloatResizeFollowsItsDefinition)
{
    RowThreadsGuard guard;
    // Pixel centres map onto pixel centres, edges replicated; linear or the
    // cubic B-spline.
    auto reference = [](std::vector<float> const& src, int sw, int sh, int dw, int dh, bool cubic, int x, int y) {
        auto tapWeights = [cubic](double t, double* w) {
            if (!cubic) {
                w[0] = 0;
                w[1] = 1 - t;
                w[2] = t;
                w[3] = 0;
                return;
            }
            auto b = [](double d) {
                d = std::fabs(d);
                return d < 1 ? (3 * d * d * d - 6 * d * d + 4) / 6 : (d < 2 ? (2 - d) * (2 - d) * (2 - d) / 6 : 0);
            };
            for (int k = 0; k < 4; ++k)
                w[k] = b(t - (k - 1));
        };
        const double px = (x + 0.5) * sw / dw - 0.5, py = (y + 0.5) * sh / dh - 0.5;
        const int bx = int(std::floor(px)), by = int(std::floor(py));
        double wx[4], wy[4];
        tapWeights(px - bx, wx);
        tapWeights(py - by, wy);
        double v = 0;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const int sx = std::clamp(bx - 1 + i, 0, sw - 1), sy = std::clamp(by - 1 + j, 0, sh - 1);
                v += wx[i] * wy[j] * src[std::size_t(sy) * sw + sx];
            }
        return v;
    };
    struct Case
    {
        int sw, sh, dw, dh;
        bool cubic;
    };
    const Case cases[] = {{101, 77, 35, 26, false}, {35, 26, 101, 77, true}, {50, 40, 100, 80, true}, {9, 3, 4, 1, false}};
    for (Case const& c : cases) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(0, 255);
        // Source rows with a wider pitch than the width, as the filter's planes have.
        const int pitch = c.sw + 5;
        std::vector<float> src(std::size_t(pitch) * c.sh), packed(std::size_t(c.sw) * c.sh);
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x)
                packed[std::size_t(y) * c.sw + x] = src[std::size_t(y) * pitch + x] = uniform(random);
        std::vector<float> dst(std::size_t(c.dw) * c.dh);
        Primitives::resize32f(src.data(), c.sw, c.sh, pitch, dst.data(), c.dw, c.dh, c.dw,
                              c.cubic ? Primitives::PlaneInterpolation::CubicBSpline
                                      : Primitives::PlaneInterpolation::Linear);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                ASSERT_NEAR(dst[std::size_t(y) * c.dw + x], reference(packed, c.sw, c.sh, c.dw, c.dh, c.cubic, x, y),
                            1e-3)
                    << c.sw << "->" << c.dw << " at " << x << "," << y;
        Primitives::setRowThreadCount(2);
        std::vector<float> again(dst.size());
        Primitives::resize32f(src.data(), c.sw, c.sh, pitch, again.data(), c.dw, c.dh, c.dw,
                              c.cubic ? Primitives::PlaneInterpolation::CubicBSpline
                                      : Primitives::PlaneInterpolation::Linear);
        EXPECT_EQ(again, dst);
        Primitives::setRowThreadCount(0);
    }
}

TEST(NoiseImageUtils, RoundingAndReciprocalSquareRoot)
{
    EXPECT_EQ(NM::roundHalfAway(2.5f), 3);
    EXPECT_EQ(NM::roundHalfAway(-2.5f), -3);
    EXPECT_EQ(NM::roundHalfAway(-2.4f), -2);
    EXPECT_EQ(NM::roundHalfAway(std::nanf("")), 0);
    EXPECT_EQ(NM::tableIndex(1e30f, 0, 255), 255);
    EXPECT_EQ(NM::tableIndex(-3.0f, 0, 255), 0);
    for (float v : {1e-6f, 0.25f, 1.0f, 2.0f, 1234.5f, 1e8f})
        EXPECT_NEAR(NM::rsqrt(v) * std::sqrt(v), 1.0f, 2e-3) << v;
    // One Newton step leaves the approximation's own rounding: not exact.
    EXPECT_NE(NM::rsqrt(2.0f), 1.0f / std::sqrt(2.0f));
}
