// The pieces of the retouch commands: the colour-similarity measures and
// their weight tables, the whitening and red-eye colour changes, the radial
// cap, the Bresenham line and the flank comparison of the blemish fixer, and
// the clustering's determinism.
#include "../EngineTestSupport.h"

#include "engine/retouch/BlemishFixerCommand.h"
#include "engine/kernels/CKMeans.h"
#include "engine/kernels/FillSelMask.h"
#include "engine/retouch/RemovalRedeyeCommand.h"
#include "engine/retouch/ToothbrushCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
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
        if (mode == 0 || mode == 4 || mode == 5 || mode == 11) {
            EXPECT_EQ(other, 0.0) << mode;
        } else {
            EXPECT_GT(other, 0.05) << mode;
        }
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

TEST(RetouchBlemish, EqualDirectionsKeepTheLowerPosition)
{
    // Colour A with one row of colour B through the centre, and a spot of an
    // unrelated colour. Along rows (the position-R direction) every copy sees
    // the same colour on both sides; along columns (position 3R and its
    // neighbours) every copy through the spot crosses the B row inside it,
    // so it sees A on both sides: both differences are exactly 0. The rows
    // rebuild the spot with a B line, the columns with A alone.
    const int side = 41, R = 10, r = 5, c = side / 2;
    const unsigned short A[3] = {40000, 30000, 20000}, B[3] = {10000, 12000, 14000}, spot[3] = {2000, 60000, 3000};
    BaseData<unsigned short> data;
    data.create(side, side, 3, true);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned short const* colour = std::hypot(x - c, y - c) <= r ? spot : y == c ? B : A;
            std::copy(colour, colour + 3, data.data() + y * data.stride() + 3 * x);
        }
    BaseData<unsigned short const> source(data.data(), side, side, 3);
    BlemishFixerCommand<unsigned short const> command(&source, &data);
    ASSERT_TRUE(command.spotRemove(&data, {c, c}, {c, c}, R, r, 1.0f));
    auto near = [&](int x, int y, unsigned short const* colour) {
        unsigned short const* p = data.data() + y * data.stride() + 3 * x;
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(p[i]) - int(colour[i])) > 2)
                return false;
        return true;
    };
    for (int x = c - r; x <= c + r; ++x)
        EXPECT_TRUE(near(x, c, B)) << "centre row at " << x;  // the rows' rebuild was taken
    EXPECT_TRUE(near(c, c - 3, A));
    EXPECT_TRUE(near(c, c + 3, A));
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

namespace {

unsigned char tableWeight(CTetra16 const& table, unsigned short const* row, unsigned char const* diff, int x)
{
    return GetMaskValue(nullptr, nullptr, row, &table, diff, x, 3);
}

unsigned char tableWeight(CTetra8 const& table, unsigned char const* row, unsigned char const* diff, int x)
{
    return GetMaskValue(row, &table, nullptr, nullptr, diff, x, 3);
}

// The selection written out from its definition: the 4-connected area,
// grown from the seed and the pixel below it, of pixels inside the bounds
// whose weight (through the same table, pixel by pixel) is not 0, found
// breadth first.
template <typename T>
int referenceSelection(BaseData<T> const& image, HDRPoint<int> seed, HDRRect<int> bounds,
                       BaseData<unsigned char> const* limitMask, HDRRect<int> limitRect, int mode, int tolerance,
                       int softness, std::vector<unsigned char>& mask, HDRRect<int>& box)
{
    typedef typename std::conditional<sizeof(T) == 2, CTetra16, CTetra8>::type Table;
    typedef typename std::conditional<sizeof(T) == 2, CTetraSamples16, CTetraSamples8>::type Samples;
    typedef typename std::conditional<sizeof(T) == 2, ColorDifference16, ColorDifference08>::type Functor;
    const int channels = 3;
    const double top = double(std::numeric_limits<T>::max());
    T const* seedPixel = image.data() + std::ptrdiff_t(seed.y) * image.stride() + seed.x * channels;
    const T s0 = seedPixel[0], s1 = seedPixel[1], s2 = seedPixel[2];
    SColorCompare compare;
    compare.mode = mode;
    compare.spec = enginetest::spec();
    compare.seed[0] = s0 / top;
    compare.seed[1] = s1 / top;
    compare.seed[2] = s2 / top;
    const int format = image.format();
    Functor functor(compare, format);
    Samples samples(2, 2, 2, 2, 2);
    CreateSamples(samples, format, mode, compare.spec, tolerance, softness, s0, s1, s2);
    Table table(channels, 1, samples, functor);
    std::vector<unsigned char> diff(size_t(top) + 1);
    BuildDiffToMaskTable(tolerance, softness, diff.data(), sizeof(T) == 2);
    auto weight = [&](int x, int y) -> unsigned char {
        if (x < bounds.left || y < bounds.top || x >= bounds.right || y >= bounds.bottom)
            return 0;
        if (limitMask) {
            const int lx = x - limitRect.left, ly = y - limitRect.top;
            if (lx < 0 || ly < 0 || lx >= limitMask->width() || ly >= limitMask->height() ||
                !limitMask->data()[ly * limitMask->stride() + lx])
                return 0;
        }
        return tableWeight(table, image.data() + std::ptrdiff_t(y) * image.stride(), diff.data(), x);
    };
    const int w = image.width();
    mask.assign(size_t(w) * size_t(image.height()), 0);
    box = HDRRect<int>{w, image.height(), 0, 0};
    std::vector<HDRPoint<int>> queue;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= image.height() || mask[size_t(y) * size_t(w) + size_t(x)])
            return;
        const unsigned char value = weight(x, y);
        if (!value)
            return;
        mask[size_t(y) * size_t(w) + size_t(x)] = value;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
        queue.push_back({x, y});
    };
    // The fill starts on the seed's row and on the row below it.
    visit(seed.x, seed.y);
    visit(seed.x, seed.y + 1);
    for (size_t i = 0; i < queue.size(); ++i) {
        const HDRPoint<int> p = queue[i];
        visit(p.x - 1, p.y);
        visit(p.x + 1, p.y);
        visit(p.x, p.y - 1);
        visit(p.x, p.y + 1);
    }
    return int(queue.size());
}

template <typename T>
void checkSelectionsAgainstTheDefinition(unsigned seedValue)
{
    std::mt19937 random(seedValue);
    const int top = std::numeric_limits<T>::max();
    const int modes[] = {MatchChromaticityLightness, MatchRGB, MatchLuma, MatchLab, MatchHue};
    for (int round = 0; round < 40; ++round) {
        const int w = 5 + int(random() % 70), h = 3 + int(random() % 50);
        const int channels = 3;
        // Ragged regions: a few base colours chosen by a wavy field, with
        // noise, so the areas have holes, tongues and diagonal contacts.
        BaseData<T> image;
        image.create(w, h, channels, true);
        double base[3][3];
        for (auto& colour : base)
            for (double& c : colour)
                c = 0.1 + 0.8 * (random() % 1000) / 1000.0;
        const double fx = 0.2 + (random() % 100) / 100.0, fy = 0.2 + (random() % 100) / 100.0;
        std::normal_distribution<double> noise(0.0, 0.02);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double field = std::sin(fx * x) + std::cos(fy * y + 0.3 * x);
                const int which = field > 0.6 ? 0 : field > -0.4 ? 1 : 2;
                for (int c = 0; c < channels; ++c) {
                    const double v = std::min(1.0, std::max(0.0, base[which][c] + noise(random)));
                    image.data()[y * image.stride() + x * channels + c] = T(v * top + 0.5);
                }
            }
        const HDRPoint<int> seed{int(random() % unsigned(w)), int(random() % unsigned(h))};
        const int mode = modes[random() % 5];
        const int tolerance = 5 + int(random() % 40), softness = int(random() % 30);
        // Every third round inside a limit mask (a random stencil over part
        // of the image).
        BaseData<unsigned char> limit;
        HDRRect<int> limitRect{0, 0, 0, 0};
        const bool limited = round % 3 == 2;
        if (limited) {
            limitRect = HDRRect<int>{int(random() % 4) - 2, int(random() % 4) - 2, w - int(random() % 5),
                                     h - int(random() % 5)};
            limit.create(limitRect.width(), limitRect.height(), 1, true);
            for (int i = 0; i < limit.width() * limit.height(); ++i)
                limit.data()[i] = random() % 8 ? 1 : 0;
        }
        const HDRRect<int> bounds = limited ? HDRRect<int>{std::max(0, limitRect.left), std::max(0, limitRect.top),
                                                           std::min(w, limitRect.right), std::min(h, limitRect.bottom)}
                                            : HDRRect<int>{0, 0, w, h};
        std::vector<unsigned char> expected;
        HDRRect<int> expectedBox{0, 0, 0, 0};
        const int expectedCount = referenceSelection(image, seed, bounds, limited ? &limit : nullptr, limitRect,
                                                     mode, tolerance, softness, expected, expectedBox);

        BaseData<unsigned char> mask;
        mask.create(w, h, 1, true);
        HDRRect<int> box{0, 0, 0, 0};
        const int count = CGenerateFillSelMask<T>::BuildContiguousMatchColorMask(
            seed, image, mask, limitRect, limited ? &limit : nullptr, mode, tolerance, softness,
            DataRowIterator<T>(image, seed.y, seed.x), box, enginetest::spec());
        ASSERT_EQ(count, expectedCount) << "round " << round;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(mask.data()[y * mask.stride() + x], expected[size_t(y) * size_t(w) + size_t(x)])
                    << "round " << round << " at " << x << "," << y;
        if (count) {
            EXPECT_EQ(box.left, expectedBox.left);
            EXPECT_EQ(box.top, expectedBox.top);
            EXPECT_EQ(box.right, expectedBox.right);
            EXPECT_EQ(box.bottom, expectedBox.bottom);
        }
    }
}

} // namespace

TEST(RetouchFillSelection, EqualsTheFourConnectedAreaOfNonZeroWeights)
{
    checkSelectionsAgainstTheDefinition<unsigned short>(21);
    checkSelectionsAgainstTheDefinition<unsigned char>(22);
}
