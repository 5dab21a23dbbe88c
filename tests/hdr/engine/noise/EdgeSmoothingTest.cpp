// The edge-directed smoothing of the noise filter: the border rule's ties,
// lines kept along their length, flat detail staying flat, and the running,
// banded sums of the whole plane against a direct evaluation of the
// definition (sums from pixelAverage) at several thread counts.
#include "engine/noise/CISONR.h"
#include "engine/base/FloatPlane.h"
#include "engine/noise/NoiseImageUtils.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using HDREngine::FloatPlane;
namespace IU = HDREngine::ImageUtils;
namespace NM = HDREngine::NoiseMath;

namespace {

struct EdgeSmoothingSetup
{
    EdgeSmoothingSetup(int w, int h) : width(w), height(h), mH(w, h), mD(w, h), mV(w, h), mA(w, h), luma(w, h),
                                        detail(w, h), result(w, h)
    {
        for (int k = 0; k < 256; ++k) {
            noise[k] = 2.0f;
            attenuation[k] = float(std::exp(-std::pow(std::log(256.0 / (256.0 - k)), 3) * 1.778));
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                luma[y][x] = 100.0f;
        filter.m_cutoffSquared = 221 * 221;
    }
    void run(int radius)
    {
        filter.smoothingAlongEdges(width, height, radius, mH, mD, mV, mA, luma, detail, result, noise, attenuation);
    }
    int width, height;
    FloatPlane mH, mD, mV, mA, luma, detail, result;
    float noise[256];
    float attenuation[256];
    HDREngine::CISONR<unsigned char> filter;
};

// The smoothing of one pixel evaluated from its definition with direct sums.
float edgeSmoothingReference(EdgeSmoothingSetup& s, int radius, int x, int y)
{
    const int W = s.width, H = s.height;
    float** means[4] = {s.mH, s.mD, s.mV, s.mA};
    const int r = std::min(std::min(W, H) - 1, radius);
    const float inv = 1.0f / (float(r) + float(r) + 1.0f);
    float M[4], E[4];
    for (int d = 0; d < 4; ++d) {
        M[d] = means[d][y][x];
        E[d] = IU::pixelAverage(W, H, x, y, r, d, s.detail, true) * inv;
    }
    // By direction: C_H = S(M_H, vertical), C_D = S(M_D, anti-diagonal),
    // C_V = S(M_V, horizontal), C_A = S(M_A, diagonal).
    const float C[4] = {IU::pixelAverage(W, H, x, y, r, 2, s.mH, true) * inv,
                        IU::pixelAverage(W, H, x, y, r, 3, s.mD, true) * inv,
                        IU::pixelAverage(W, H, x, y, r, 0, s.mV, true) * inv,
                        IU::pixelAverage(W, H, x, y, r, 1, s.mA, true) * inv};
    const float value = s.detail[y][x];
    const bool interior = x >= r + 1 && x <= W - 2 - r && y >= r + 1 && y <= H - 2 - r;
    if (!interior)
        return s.filter.combine(s.luma[y][x], value, s.noise, s.attenuation, M[0], M[1], M[2], M[3], E[0], E[1], E[2],
                                E[3], C[2], C[3], C[0], C[1]);
    int w = 2, sec = 3;
    if (C[3] > C[2])
        std::swap(w, sec);
    for (int d : {0, 1}) {
        if (C[d] > C[w]) {
            sec = w;
            w = d;
        } else if (C[d] > C[sec]) {
            sec = d;
        }
    }
    const float q = C[sec] / C[w];
    const float q3 = q * q * q;
    const float B = q > 0.5f && std::isfinite(q3) ? (q3 * M[sec] + M[w]) / (q3 + 1) : M[w];
    const float var = E[w] - M[w] * M[w];
    const float n = s.noise[NM::tableIndex(s.luma[y][x], 0, 255)];
    if (n * n > float(s.filter.m_cutoffSquared) * var)
        return B;
    const float g = s.attenuation[NM::tableIndex(n * NM::rsqrt(var), 0, 255)];
    return g * value + (1 - g) * B;
}

} // namespace

TEST(EdgeSmoothing, BorderRuleTiesAndDecisions)
{
    HDREngine::CISONR<unsigned char> filter;
    filter.m_cutoffSquared = 4;
    float noise[256], attenuation[256];
    for (int k = 0; k < 256; ++k) {
        noise[k] = 1.0f;
        attenuation[k] = 0.5f;
    }
    // Means H, D, V, A = 1, 2, 3, 4; large moments so the noise does not
    // dominate, gain 0.5 against the value 10.
    auto pick = [&](float cV, float cA, float cH, float cD) {
        return filter.combine(50, 10, noise, attenuation, 1, 2, 3, 4, 100, 100, 100, 100, cV, cA, cH, cD);
    };
    EXPECT_EQ(pick(1, 1, 1, 1), 0.5f * 1 + 0.5f * 10);  // all equal: horizontal
    EXPECT_EQ(pick(1, 1, 2, 2), 0.5f * 1 + 0.5f * 10);  // H = D above V = A: horizontal
    EXPECT_EQ(pick(1, 1, 1, 2), 0.5f * 2 + 0.5f * 10);  // diagonal
    EXPECT_EQ(pick(3, 1, 2, 2), 0.5f * 3 + 0.5f * 10);  // vertical
    EXPECT_EQ(pick(3, 4, 2, 2), 0.5f * 4 + 0.5f * 10);  // anti-diagonal
    // The noise explains the variation: the mean alone. Equality is not
    // enough (attenuated, not dropped).
    EXPECT_EQ(filter.combine(50, 10, noise, attenuation, 1, 2, 3, 4, 1.2f, 0, 0, 0, 1, 1, 1, 1), 1.0f);
    EXPECT_EQ(filter.combine(50, 10, noise, attenuation, 2, 2, 3, 4, 4.25f, 0, 0, 0, 1, 1, 1, 1), 0.5f * 2 + 0.5f * 10);
}

TEST(EdgeSmoothing, FlatDetailStaysFlatAndLinesAreKept)
{
    EdgeSmoothingSetup zero(40, 30);
    zero.run(3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(zero.result[y][x], 0.0f);
    // A one-sample vertical line in zero detail keeps its value, its flat
    // neighbours stay 0.
    EdgeSmoothingSetup line(41, 31);
    for (int y = 0; y < 31; ++y)
        line.detail[y][20] = 30.0f;
    line.run(3);
    for (int y = 0; y < 31; ++y) {
        EXPECT_NEAR(line.result[y][20], 30.0f, 1e-4) << y;
        for (int x : {17, 18, 19, 21, 22, 23})
            EXPECT_NEAR(line.result[y][x], 0.0f, 1e-4) << x << "," << y;
    }
    // A side of one sample: radius 0, every sum the pixel's own square.
    EdgeSmoothingSetup thin(1, 9);
    for (int y = 0; y < 9; ++y)
        thin.detail[y][0] = float(y) - 4;
    thin.run(3);
    for (int y = 0; y < 9; ++y)
        EXPECT_NEAR(thin.result[y][0], thin.detail[y][0], 1e-5) << y;
}

TEST(EdgeSmoothing, RunningBandedSumsMatchTheDefinitionAtAnyThreadCount)
{
    // Odd sizes spanning several bands; random detail with a few structures.
    for (auto size : {std::pair<int, int>{53, 47}, {120, 37}, {9, 70}}) {
        const int w = size.first, h = size.second;
        EdgeSmoothingSetup s(w, h);
        std::mt19937 random(unsigned(w * h));
        std::normal_distribution<float> normal(0.0f, 3.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                s.detail[y][x] = normal(random) + ((x + y) % 11 == 0 ? 15.0f : 0.0f);
                s.luma[y][x] = float(x * 255 / w);
            }
        for (int k = 0; k < 256; ++k)
            s.noise[k] = 1.0f + 0.02f * k;
        std::vector<float> first;
        for (int threads : {1, 2, 3, 8}) {
            Primitives::setRowThreadCount(threads);
            s.run(3);
            std::vector<float> bits(s.result.data(), s.result.data() + w * h);
            if (first.empty())
                first = bits;
            ASSERT_EQ(bits, first) << threads << " threads, " << w << "x" << h;
        }
        Primitives::setRowThreadCount(0);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float expected = edgeSmoothingReference(s, 3, x, y);
                if (std::fabs(s.result[y][x] - expected) > 1e-3f * (1 + std::fabs(expected)))
                    ++differing;
            }
        // Sums equal up to float rounding may flip a near-tie; nothing more.
        EXPECT_LE(differing, w * h / 500) << w << "x" << h;
    }
}
