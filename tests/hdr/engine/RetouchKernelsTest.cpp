// The pieces of the retouch commands: the colour-similarity measures and
// their weight tables, the whitening and red-eye colour changes, the radial
// cap, the Bresenham line and the flank comparison of the blemish fixer, and
// the clustering's determinism.
#include "EngineTestSupport.h"

#include "engine/BlemishFixerCommand.h"
#include "engine/CKMeans.h"
#include "engine/FillSelMask.h"
#include "engine/RemovalRedeyeCommand.h"
#include "engine/ToothbrushCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

double compareWith(int mode, double const (&seed)[3], double r, double g, double b, double opacity = 1.0)
{
    SColorCompare c;
    c.mode = mode;
    c.spec = enginetest::spec();
    c.seedOpacity = opacity;
    for (int i = 0; i < 3; ++i)
        c.seed[i] = seed[i];
    return ColorDifference(r, g, b, c);
}

} // namespace

TEST(RetouchColorDifference, EveryMatchMode)
{
    const double seed[3] = {0.6, 0.4, 0.2};
    // The seed itself never differs; a pixel of a different colour does,
    // except where the mode matches everything.
    for (int mode = 0; mode <= 11; ++mode) {
        EXPECT_NEAR(compareWith(mode, seed, 0.6, 0.4, 0.2), 0.0, 1e-9) << mode;
        const double other = compareWith(mode, seed, 0.1, 0.1, 0.9);
        if (mode == 0 || mode == 4 || mode == 5 || mode == 11)
            EXPECT_EQ(other, 0.0) << mode;
        else
            EXPECT_GT(other, 0.05) << mode;
    }
    EXPECT_DOUBLE_EQ(compareWith(1, seed, 0.5, 0.45, 0.2), 0.1);
    EXPECT_NEAR(compareWith(3, seed, 0.6, 0.4, 0.3), 0.011, 1e-12);
    EXPECT_NEAR(compareWith(7, seed, 0.7, 0.3, 0.2), 0.2, 1e-12);  // |dR - dG|
    // Hue wraps past half the circle: hues 0.95 and 0.05 lie 0.1 apart.
    const double wrapSeed[3] = {1.0, 0.0, 0.3};  // hue 0.95
    EXPECT_NEAR(compareWith(6, wrapSeed, 1.0, 0.3, 0.0), 0.2, 1e-9);  // hue 0.05
    EXPECT_NEAR(compareWith(2, wrapSeed, 1.0, 0.3, 0.0), 0.2, 1e-9);
    // Seed opacity 0: no match for the colour modes; the opacity modes
    // answer by the opacity alone.
    for (int mode : {1, 2, 3, 6, 7, 8, 9, 10})
        EXPECT_EQ(compareWith(mode, seed, 0.6, 0.4, 0.2, 0.0), 1.0) << mode;
    EXPECT_EQ(compareWith(4, seed, 0.1, 0.1, 0.1, 0.0), 1.0);
    EXPECT_EQ(compareWith(5, seed, 0.1, 0.1, 0.1, 0.25), 0.75);
    EXPECT_EQ(compareWith(0, seed, 0.1, 0.1, 0.1, 0.0), 0.0);
    // Lab: CIE76 per hundred.
    double L, a, b, L2, a2, bb2;
    const SColorSpecRGB s = enginetest::spec();
    ColorUtils::RGBDtoLab(0.6, 0.4, 0.2, L, a, b, s);
    ColorUtils::RGBDtoLab(0.5, 0.5, 0.5, L2, a2, bb2, s);
    EXPECT_NEAR(compareWith(8, seed, 0.5, 0.5, 0.5),
                0.01 * std::sqrt((L - L2) * (L - L2) + (a - a2) * (a - a2) + (b - bb2) * (b - bb2)), 1e-12);
    // The seed is converted once and stays converted.
    SColorCompare c;
    c.mode = 9;
    c.spec = s;
    c.seed[0] = 0.6, c.seed[1] = 0.4, c.seed[2] = 0.2;
    const double first = ColorDifference(0.3, 0.3, 0.3, c);
    EXPECT_TRUE(c.converted);
    EXPECT_EQ(ColorDifference(0.3, 0.3, 0.3, c), first);
}

TEST(RetouchColorDifference, ToothbrushWeightTablesAgree)
{
    std::vector<unsigned char> t16(65536), t8(256);
    BuildDiffToMaskTable(15, 10, t16.data(), true);
    BuildDiffToMaskTable(15, 10, t8.data(), false);
    const struct {
        int at, weight;
    } points16[] = {{0, 255}, {1638, 255}, {2000, 241}, {3000, 202}, {4915, 128}, {6000, 85},
                    {8000, 7}, {8167, 1}, {8168, 0}, {65535, 0}};
    for (auto const& p : points16)
        EXPECT_EQ(t16[size_t(p.at)], p.weight) << p.at;
    EXPECT_EQ(t8[6], 255);
    EXPECT_EQ(t8[7], 246);
    EXPECT_EQ(t8[8], 237);
    EXPECT_EQ(t8[9], 227);
    EXPECT_EQ(t8[32], 9);
    EXPECT_EQ(t8[33], 0);
    // The 8-bit thresholds agree with the 16-bit ones within one 8-bit step.
    // (last full weight, last non-zero weight)
    int full16 = 0, zero16 = 0, full8 = 0, zero8 = 0;
    while (t16[size_t(full16 + 1)] == 255)
        ++full16;
    while (t16[size_t(zero16 + 1)] != 0)
        ++zero16;
    while (t8[size_t(full8 + 1)] == 255)
        ++full8;
    while (t8[size_t(zero8 + 1)] != 0)
        ++zero8;
    EXPECT_LE(std::abs(full16 / 257.0 - full8), 1.0);
    EXPECT_LE(std::abs(zero16 / 257.0 - zero8), 1.0);
    // The ramp never rises.
    for (int i = 1; i < 65536; ++i)
        ASSERT_LE(t16[size_t(i)], t16[size_t(i - 1)]) << i;
}

TEST(RetouchColorDifference, TableNodesSitAtTheSeedAndAlongTheRules)
{
    const SColorSpecRGB s = enginetest::spec();
    auto axis = [](CTetraSamples16 const& samples, int a) {
        std::vector<int> v;
        for (int i = 0; i < samples.getSampleCount(a); ++i)
            v.push_back(samples.getSample(a, i));
        return v;
    };
    // Rule K (mode 10): the seed and 30 lightness steps on every axis.
    CTetraSamples16 k(2, 2, 2, 2, 2);
    CreateSamples(k, 6, 10, s, 15, 10, 40000, 30000, 12345);
    const int seeds[3] = {40000, 30000, 12345};
    for (int a = 0; a < 3; ++a) {
        const std::vector<int> v = axis(k, a);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        EXPECT_NE(std::find(v.begin(), v.end(), seeds[a]), v.end());
        EXPECT_EQ(v.front(), 0);
        EXPECT_EQ(v.back(), 65535);
        EXPECT_GE(v.size(), 31u);
    }
    // Rule I (mode 3): steps of 2048 from the seed; rule A (mode 0): none.
    CTetraSamples16 i(2, 2, 2, 2, 2);
    CreateSamples(i, 6, 3, s, 15, 10, 10000, 10000, 10000);
    const std::vector<int> steps = axis(i, 0);
    EXPECT_NE(std::find(steps.begin(), steps.end(), 10000 - 2048), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), 10000 + 2048 * 26), steps.end());
    CTetraSamples16 none(2, 2, 2, 2, 2);
    CreateSamples(none, 6, 0, s, 15, 10, 10000, 10000, 10000);
    EXPECT_EQ(axis(none, 0), (std::vector<int>{0, 65535}));
    // Rule E (mode 1): the tolerance distance D and D + C around the seed.
    CTetraSamples8 e(2, 2, 2, 2, 2);
    CreateSamples(e, 3, 1, s, 15, 10, 100, 100, 100);
    std::vector<int> nodes;
    for (int n = 0; n < e.getSampleCount(0); ++n)
        nodes.push_back(e.getSample(0, n));
    for (int expected : {100, 100 + 19, 100 - 19, 100 + 32, 100 - 32})
        EXPECT_NE(std::find(nodes.begin(), nodes.end(), expected), nodes.end()) << expected;
}

TEST(RetouchColorDifference, WhiteningMovesTowardsTheBrightestChannel)
{
    unsigned short r = 65535, g = 0, b = 0;
    ToothbrushCommand<unsigned short const>::teethWhiteColor(r, g, b, 1.0);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 65535);
    EXPECT_EQ(b, 65535);
    unsigned char grey[3] = {90, 90, 90};
    ToothbrushCommand<unsigned char const>::teethWhiteColor(grey[0], grey[1], grey[2], 0.7);
    EXPECT_EQ(grey[0], 90);
    EXPECT_EQ(grey[2], 90);
    unsigned char c[3] = {200, 100, 50};
    ToothbrushCommand<unsigned char const>::teethWhiteColor(c[0], c[1], c[2], 0.5);
    EXPECT_EQ(c[0], 200);
    EXPECT_EQ(c[1], 150);
    EXPECT_EQ(c[2], 125);
    unsigned char same[3] = {200, 100, 50};
    ToothbrushCommand<unsigned char const>::teethWhiteColor(same[0], same[1], same[2], 0.0);
    EXPECT_EQ(same[1], 100);
}

TEST(RetouchRedEye, ColourChangeAndRadialCap)
{
    SColorSpecRGB s = enginetest::spec();
    typedef RemovalRedeyeCommand<unsigned short const> Command;
    // A neutral pixel keeps its value; a fully weighted red becomes a grey.
    double r = 0.4, g = 0.4, b = 0.4;
    Command::removeRedEyeColor(r, g, b, 1.0, s);
    EXPECT_NEAR(r, 0.4, 1e-9);
    EXPECT_NEAR(b, 0.4, 1e-9);
    r = 0.7, g = 0.1, b = 0.12;
    Command::removeRedEyeColor(r, g, b, 1.0, s);
    EXPECT_NEAR(r, g, 1e-9);
    EXPECT_NEAR(g, b, 1e-9);
    double L0 = ColorUtils::RGBDGetL(0.7, 0.1, 0.12, s);
    EXPECT_LT(ColorUtils::RGBDGetL(r, g, b, s), L0);
    // Strength 0 leaves the colour; half strength lies between.
    double r0 = 0.7, g0 = 0.1, b0 = 0.12;
    Command::removeRedEyeColor(r0, g0, b0, 0.0, s);
    EXPECT_NEAR(r0, 0.7, 1e-9);
    double rh = 0.7, gh = 0.1, bh = 0.12;
    Command::removeRedEyeColor(rh, gh, bh, 0.5, s);
    EXPECT_LT(rh, 0.7);
    EXPECT_GT(rh, r);

    // Radius 10 in a 22 x 22 mask: full within 5, none from 10 on.
    CMask08 cap(22, 22, 255, 0, 0);
    Command::attenuateMask(cap, 10, 11, 11, true);
    EXPECT_EQ(cap(11, 11), 255);
    EXPECT_EQ(cap(16, 11), 255);
    EXPECT_EQ(cap(21, 11), 0);
    EXPECT_EQ(cap(11 + 7, 11), int(std::trunc((7 - 10) / (5.0 - 10) * 255.9999)));
    // Sides 2 and 3 (radius 0): the cap is 0.5 everywhere.
    for (int side : {2, 3}) {
        CMask08 small(side, side, 255, 0, 0);
        Command::attenuateMask(small, side / 2 - 1, side / 2, side / 2, true);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                EXPECT_EQ(small(x, y), 127);
    }
    CMask08 hard(9, 9, 200, 0, 0);
    Command::attenuateMask(hard, 3, 4, 4, false);
    EXPECT_EQ(hard(4, 7), 200);
    EXPECT_EQ(hard(4, 8), 0);
}

TEST(RetouchBlemish, BresenhamLineAndFlanks)
{
    typedef BlemishFixerCommand<unsigned char const> Command;
    int xs[64], ys[64];
    // x major (ties too), both ends included, the end stored last.
    EXPECT_EQ(Command::GetBresenhamPoints(0, 4, 8, 0, xs, ys), 9);
    EXPECT_EQ(xs[8], 8);
    EXPECT_EQ(ys[8], 0);
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(xs[i], xs[i - 1] + 1);
        EXPECT_LE(std::abs(ys[i] - ys[i - 1]), 1);
    }
    EXPECT_EQ(Command::GetBresenhamPoints(3, 0, 0, 10, xs, ys), 11);
    EXPECT_EQ(xs[10], 0);
    EXPECT_EQ(ys[10], 10);
    EXPECT_EQ(Command::GetBresenhamPoints(5, 5, 5, 5, xs, ys), 1);
    EXPECT_EQ(Command::GetBresenhamPoints(0, 0, 6, 6, xs, ys), 7);
    EXPECT_EQ(ys[3], 3);

    // Equal flanks measure 0; a brighter right flank its squared offset
    // along the grey direction; a line without spot reports none.
    const unsigned char labels[] = {0, 1, 1, 2, 2, 1, 1, 0};
    double r[8] = {0, .2, .2, .9, .9, .2, .2, 0}, g[8], b[8];
    std::copy(r, r + 8, g);
    std::copy(r, r + 8, b);
    double d = -1;
    ASSERT_TRUE(Command::MeasureDifference1D(8, r, g, b, labels, d));
    EXPECT_NEAR(d, 0.0, 1e-12);
    for (double* p : {r, g, b})
        p[5] = p[6] = 0.3;
    ASSERT_TRUE(Command::MeasureDifference1D(8, r, g, b, labels, d));
    EXPECT_NEAR(d, 3 * 0.01, 1e-12);  // (0.1 x sqrt 3)^2 along (1, 1, 1) / sqrt 3
    const unsigned char none[] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(Command::MeasureDifference1D(8, r, g, b, none, d));
    // The difference of the standard deviations counts too.
    const double left[4] = {0.2, 0.4, 0.2, 0.4}, right[4] = {0.3, 0.3, 0.3, 0.3};
    EXPECT_NEAR(Command::MeasureColorDifference(4, left, right, right, 4, right, right, right), 0.01, 1e-12);
}

TEST(RetouchBlemish, OneLineRebuildBlendsBothSidesInLinearLight)
{
    typedef BlemishFixerCommand<unsigned char const> Command;
    const SColorSpecRGB s = enginetest::spec();
    const unsigned char labels[] = {0, 1, 1, 2, 2, 2, 1, 1, 0};
    unsigned char r[9] = {0, 100, 100, 10, 10, 10, 200, 200, 0}, g[9], b[9];
    std::copy(r, r + 9, g);
    std::copy(r, r + 9, b);
    Command::Clone1D(9, r, g, b, labels, s);
    // Ends take mostly their own side, the middle the linear-light mean.
    const double mid = ColorUtils::YtoD(0.5 * ColorUtils::DtoY(100 / 255.0, s) +
                                            0.5 * ColorUtils::DtoY(200 / 255.0, s),
                                        s);
    EXPECT_EQ(r[3], 100);
    EXPECT_EQ(r[4], int(std::trunc(mid * 255.9999)));
    EXPECT_EQ(r[5], 200);
    EXPECT_EQ(r[1], 100);
    EXPECT_EQ(g[4], r[4]);
    // Spot colours inside the reference's hull (here its centroid) stay.
    unsigned char inside[9] = {0, 100, 200, 150, 150, 150, 110, 190, 0};
    unsigned char ig[9] = {0, 120, 180, 150, 150, 150, 190, 110, 0};
    unsigned char ib[9] = {0, 90, 210, 150, 150, 150, 100, 200, 0};
    Command::Clone1D(9, inside, ig, ib, labels, s);
    EXPECT_EQ(inside[4], 150);
    EXPECT_EQ(ig[3], 150);
    EXPECT_EQ(ib[5], 150);
}

TEST(RetouchKMeans, SameInputSameClustersAndZeroThresholdRunsEveryPass)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-50, 50);
    std::vector<double> v(300 * 3);
    for (double& x : v)
        x = u(rng);
    CKMeans a(300, 5, 3), b(300, 5, 3);
    a.addNewVectors(300, v.data());
    b.addNewVectors(300, v.data());
    a.runKMeans(0.001);
    b.runKMeans(0.001);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(a.getMeanID(i), b.getMeanID(i));
    // Given all k means, nothing is drawn: the result equals a hand-run of
    // 50 passes from them at threshold 0.
    const double start[15] = {-40, 0, 0, 40, 0, 0, 0, -40, 0, 0, 40, 0, 0, 0, 40};
    CKMeans given(300, 5, 3), manual(300, 5, 3);
    given.addNewVectors(300, v.data());
    manual.addNewVectors(300, v.data());
    given.addNewMeans(5, start);
    manual.addNewMeans(5, start);
    given.runKMeans(0.0);
    for (int pass = 0; pass < 50; ++pass) {
        manual.assignMeansToVectors();
        manual.computeNewMeans();
    }
    for (int m = 0; m < 5; ++m) {
        double x[3], y[3];
        given.getMean(m, x);
        manual.getMean(m, y);
        EXPECT_EQ(std::vector<double>(x, x + 3), std::vector<double>(y, y + 3));
    }
    EXPECT_EQ(given.getMeanID(-1), -1);
    EXPECT_EQ(given.getMeanID(300), -1);
}
