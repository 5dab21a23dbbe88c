// The one-click correction: the per-colour correction and its tables, the
// lookup-table filter against the correction evaluated per pixel, the
// sharpening kernel, the analysis's edge cases, and suggestions followed by
// the correction on pictures with a known cast and a known squeeze.
#include "engine/commands/SmartAdjustCommand.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace HDREngine;

namespace {

constexpr double SmartTestScale16 = 65535.9999;

template <typename T>
constexpr int smartTestFull()
{
    return sizeof(T) == 2 ? 65535 : 255;
}

template <typename T>
struct SmartImage
{
    SmartImage(int w, int h) : pixels(nullptr, w, h, 3, true) { pixels.create(w, h, 3, true); }
    T* at(int x, int y) { return pixels.data() + y * pixels.stride() + 3 * x; }
    void set(int x, int y, double r, double g, double b)
    {
        const double full = smartTestFull<T>();
        T* p = at(x, y);
        p[0] = T(std::lround(std::clamp(r, 0.0, 1.0) * full));
        p[1] = T(std::lround(std::clamp(g, 0.0, 1.0) * full));
        p[2] = T(std::lround(std::clamp(b, 0.0, 1.0) * full));
    }
    BaseData<T const> view() const { return BaseData<T const>(pixels.data(), pixels.width(), pixels.height(), 3); }
    BaseData<T> pixels;
};

template <typename T>
void fillRandomSmartImage(SmartImage<T>& image, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < image.pixels.height(); ++y)
        for (int x = 0; x < image.pixels.width(); ++x)
            for (int c = 0; c < 3; ++c)
                image.at(x, y)[c] = T(rng() % (smartTestFull<T>() + 1));
}

SColorSpecRGB smartTestSpec()
{
    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    return spec;
}

// A record as options that never went through the analysis carry, with the
// operation bits the command sets.
SmartAdjust smartTestRecord()
{
    SmartAdjust r;
    std::memset(&r, 0, sizeof r);
    r.m_whitePoint = 100;
    r.m_flags = 31;
    r.m_colorSpec = smartTestSpec();
    return r;
}

struct SmartSettings
{
    int black, white, brightness, shadow, highlight, saturation;
};

void applySmartSettings(SmartAdjust& r, SmartSettings const& s)
{
    r.m_blackPoint = s.black;
    r.m_whitePoint = s.white;
    r.m_brightness = s.brightness;
    r.m_shadow = s.shadow;
    r.m_highlight = s.highlight;
    r.m_saturation = s.saturation;
}

// The correction of one record evaluated directly, as a code.
template <typename T>
void smartPerPixel(SmartAdjust const& prepared, T const* in, int* out)
{
    const double full = smartTestFull<T>();
    double v[3] = {in[0] / full, in[1] / full, in[2] / full};
    adjustImage(v[0], v[1], v[2], prepared.m_flags, prepared.m_balanceSize, prepared.m_balanceR, prepared.m_balanceG,
                prepared.m_balanceB, prepared.m_balanceL, prepared.m_blackPoint, prepared.m_whitePoint,
                prepared.m_brightness, prepared.m_toneCurve, prepared.m_saturation, prepared.m_colorSpec);
    for (int c = 0; c < 3; ++c)
        out[c] = v[c] > 0 ? std::min(smartTestFull<T>(), int(v[c] * (full + 0.9999))) : 0;
}

// Per pixel, the largest difference between the filter and the direct
// correction, in ascending order.
template <typename T>
std::vector<int> smartFilterDeviations(SmartImage<T>& source, SmartAdjust record)
{
    SmartImage<T> result(source.pixels.width(), source.pixels.height());
    const BaseData<T const> view = source.view();
    EXPECT_TRUE(smartAdjustFilter<T>(&view, &result.pixels, record));
    std::vector<int> deviations;
    for (int y = 0; y < source.pixels.height(); ++y)
        for (int x = 0; x < source.pixels.width(); ++x) {
            int want[3], worst = 0;
            smartPerPixel(record, source.at(x, y), want);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(want[c] - int(result.at(x, y)[c])));
            deviations.push_back(worst);
        }
    std::sort(deviations.begin(), deviations.end());
    return deviations;
}

int smartQuantile(std::vector<int> const& sorted, double share)
{
    return sorted[std::size_t(share * double(sorted.size() - 1))];
}

template <typename T>
SmartAdjust smartSuggest(SmartImage<T> const& image)
{
    SmartAdjust record;
    SmartAdjustCommand<T const>::smartAdjustPreProcess(record, image.view());
    return record;
}

template <typename T>
void smartApply(SmartImage<T> const& source, SmartAdjust const& record, SmartImage<T>& result)
{
    BaseData<T const> view = source.view();
    SmartAdjustCommand<T const> command(&view, &result.pixels);
    command.m_smartAdjust = record;
    ASSERT_TRUE(command.doImpl());
}

// A neutral display value of linear light Y, under per-channel gains.
void smartCastColour(double Y, double const* gains, SColorSpecRGB const& spec, double* rgb)
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = ColorUtils::YtoD(std::min(1.0, Y * gains[c]), spec);
}

} // namespace

TEST(SmartAdjustCorrection, SettingsAtTheirExtremes)
{
    const SColorSpecRGB spec = smartTestSpec();
    SmartAdjust r = smartTestRecord();
    optimizeShadowHighlight(r, false);
    // Shadow and highlight 0: the identity curve.
    for (double x = 0; x <= 1.0; x += 0.125)
        EXPECT_NEAR(smartToneCurveAt(r.m_toneCurve, x), x, 1e-12);

    struct Case
    {
        const char* name;
        int ops;
        SmartSettings settings;
        double r, g, b;
        std::function<void(double, double, double)> check;
    };
    auto lightness = [&](double a, double b, double c) { return ColorUtils::RGBDGetL(a, b, c, spec); };
    const Case cases[] = {
        // Greys take the new lightness exactly (colours approach it softly).
        {"white 50 whitens lightness 0.5 and above", 6, {0, 50, 0, 0, 0, 0}, 0.5, 0.5, 0.5,
         [&](double a, double b, double c) { EXPECT_NEAR(lightness(a, b, c), 1.0, 1e-9); }},
        {"white 50 raises lighter colours", 6, {0, 50, 0, 0, 0, 0}, 0.6, 0.55, 0.5,
         [&](double a, double b, double c) { EXPECT_GT(lightness(a, b, c), 0.9); }},
        {"brightness 100 whitens", 6, {0, 100, 100, 0, 0, 0}, 0.05, 0.05, 0.05,
         [&](double a, double b, double c) { EXPECT_NEAR(lightness(a, b, c), 1.0, 1e-9); }},
        {"brightness -100 blackens", 6, {0, 100, -100, 0, 0, 0}, 0.95, 0.95, 0.95,
         [&](double a, double b, double c) { EXPECT_NEAR(lightness(a, b, c), 0.0, 1e-9); }},
        {"saturation -100 leaves grey", 8, {0, 100, 0, 0, 0, -100}, 0.7, 0.2, 0.4,
         [&](double a, double b, double c) {
             EXPECT_NEAR(a, b, 1e-9);
             EXPECT_NEAR(b, c, 1e-9);
         }},
        {"saturation 100 saturates fully", 8, {0, 100, 0, 0, 0, 100}, 0.5, 0.45, 0.4,
         [&](double a, double b, double c) { EXPECT_NEAR(ColorUtils::RGBDGetSR(a, b, c, spec), 1.0, 1e-6); }},
        {"saturation 100 keeps greys", 8, {0, 100, 0, 0, 0, 100}, 0.4, 0.4, 0.4,
         [&](double a, double b, double c) {
             EXPECT_NEAR(a, 0.4, 1e-9);
             EXPECT_NEAR(b, 0.4, 1e-9);
             EXPECT_NEAR(c, 0.4, 1e-9);
         }},
        {"black 0 and white 100 skip the levels", 2, {0, 100, 0, 0, 0, 0}, 0.3, 0.6, 0.9,
         [&](double a, double b, double c) {
             EXPECT_EQ(a, 0.3);
             EXPECT_EQ(b, 0.6);
             EXPECT_EQ(c, 0.9);
         }},
    };
    for (Case const& c : cases) {
        SmartAdjust s = smartTestRecord();
        applySmartSettings(s, c.settings);
        optimizeShadowHighlight(s, false);
        double red = c.r, green = c.g, blue = c.b;
        adjustImage(red, green, blue, c.ops, 0, nullptr, nullptr, nullptr, nullptr, s.m_blackPoint, s.m_whitePoint,
                    s.m_brightness, s.m_toneCurve, s.m_saturation, spec);
        SCOPED_TRACE(c.name);
        c.check(red, green, blue);
    }
}

TEST(SmartAdjustCorrection, BalanceTablesFromBands)
{
    const SColorSpecRGB spec = smartTestSpec();
    // All bands empty: neutral knots, and the balance changes nothing.
    SmartAdjust empty = smartTestRecord();
    optimizeBalance(empty);
    ASSERT_EQ(empty.m_balanceSize, 22);
    double r = 0.7, g = 0.2, b = 0.45;
    doBalance(r, g, b, 22, empty.m_balanceR, empty.m_balanceG, empty.m_balanceB, empty.m_balanceL, spec);
    EXPECT_NEAR(r, 0.7, 1e-5);
    EXPECT_NEAR(g, 0.2, 1e-5);
    EXPECT_NEAR(b, 0.45, 1e-5);

    // One sample in band 12: every other knot matches its band's centre
    // lightness in luminance.
    SmartAdjust one = smartTestRecord();
    one.m_balanceBins[12] = {1, 0.40, 0.33, 0.25};
    optimizeBalance(one);
    for (int k = 0; k < 20; ++k) {
        if (k == 12)
            continue;
        const double Y = ColorUtils::RGBYGetY(ColorUtils::LtoY(one.m_balanceR[k + 1]),
                                              ColorUtils::LtoY(one.m_balanceG[k + 1]),
                                              ColorUtils::LtoY(one.m_balanceB[k + 1]), spec);
        EXPECT_NEAR(ColorUtils::YtoL(Y), (2 * k + 1) / 40.0, 1e-9) << "band " << k;
    }

    // Random bands of tinted samples of their band's lightness: the channel
    // tables rise strictly, so they invert.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 50; ++trial) {
        SmartAdjust t = smartTestRecord();
        for (int k = 0; k < 20; ++k) {
            if (u(rng) > 0.4)
                continue;
            const int count = 1 + int(rng() % 5);
            double sums[3] = {0, 0, 0};
            for (int i = 0; i < count; ++i) {
                const double Y = ColorUtils::LtoY((k + u(rng)) / 20);
                for (double& sum : sums)
                    sum += std::min(1.0, Y * (0.85 + 0.3 * u(rng)));
            }
            t.m_balanceBins[k] = {count, sums[0], sums[1], sums[2]};
        }
        optimizeBalance(t);
        for (double const* table : {t.m_balanceR, t.m_balanceG, t.m_balanceB})
            for (int k = 1; k < 22; ++k)
                ASSERT_GT(table[k], table[k - 1]) << "trial " << trial << " knot " << k;
    }
}

TEST(SmartAdjustCorrection, SplineLookupsInvertEachOther)
{
    const double rising[6] = {0, 0.1, 0.35, 0.4, 0.8, 1};
    const double falling[4] = {1, 0.7, 0.2, 0};
    for (double x = 0.01; x < 1; x += 0.07) {
        EXPECT_NEAR(InvLutCubic(LutCubic(x, rising, 6, SplineUniformCubicB), rising, 6, SplineUniformCubicB), x, 1e-5);
        EXPECT_NEAR(InvLutCubic(LutCubic(x, falling, 4, SplineUniformCubicB), falling, 4, SplineUniformCubicB), x,
                    1e-5);
    }
    EXPECT_EQ(LutCubic(2, rising, 6, SplineUniformCubicB), 1);
    EXPECT_EQ(InvLutCubic(-1, rising, 6, SplineUniformCubicB), 0);
    EXPECT_EQ(InvLutCubic(5, falling, 4, SplineUniformCubicB), 0);
    EXPECT_EQ(InvLutCubic(0.3, rising, 1, SplineUniformCubicB), 0.5);
    EXPECT_DOUBLE_EQ(LutCubic(0.25, falling + 1, 2, SplineUniformCubicB), 0.575);
}

TEST(SmartAdjustFilter, DefaultsAreTheIdentity)
{
    const int sizes[][2] = {{1, 1}, {1, 17}, {23, 1}, {37, 29}};
    for (auto const& s : sizes) {
        SmartImage<unsigned short> deep(s[0], s[1]);
        fillRandomSmartImage(deep, 3);
        SmartImage<unsigned short> deepOut(s[0], s[1]);
        auto deepView = deep.view();
        SmartAdjust r16 = smartTestRecord();
        ASSERT_TRUE(smartAdjustFilter<unsigned short>(&deepView, &deepOut.pixels, r16));
        SmartImage<unsigned char> flat(s[0], s[1]);
        fillRandomSmartImage(flat, 4);
        SmartImage<unsigned char> flatOut(s[0], s[1]);
        auto flatView = flat.view();
        SmartAdjust r8 = smartTestRecord();
        ASSERT_TRUE(smartAdjustFilter<unsigned char>(&flatView, &flatOut.pixels, r8));
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_LE(std::abs(deepOut.at(x, y)[c] - deep.at(x, y)[c]), 1) << x << "," << y;
                    ASSERT_LE(std::abs(flatOut.at(x, y)[c] - flat.at(x, y)[c]), 1) << x << "," << y;
                }
    }
}

// Between its nodes the table interpolates a correction with creases (the
// levels clamp at the black and white points, colours meeting the cube's
// surface), so pixels near a crease stray further than the interpolation
// error of smooth regions; the median stays at the code.
TEST(SmartAdjustFilter, ModerateSettingsFollowTheCorrectionPerPixel)
{
    const SmartSettings settings[] = {
        {10, 90, 30, -20, 40, 25}, {20, 80, -50, 50, -50, -50}, {0, 100, 15, 10, 0, 50}, {5, 95, 0, -40, 20, -20},
    };
    SmartImage<unsigned short> deep(101, 97);
    fillRandomSmartImage(deep, 21);
    SmartImage<unsigned char> flat(101, 97);
    fillRandomSmartImage(flat, 22);
    for (SmartSettings const& s : settings) {
        for (bool balance : {false, true}) {
            SmartAdjust r = smartTestRecord();
            applySmartSettings(r, s);
            for (int c = 0; c < 3; ++c)
                r.m_channelMax[c] = 1;
            if (balance) {
                r.m_balanceBins[4] = {3, 0.05, 0.04, 0.03};
                r.m_balanceBins[15] = {2, 2 * 0.62, 2 * 0.55, 2 * 0.50};
            }
            const auto d16 = smartFilterDeviations(deep, r);
            const auto d8 = smartFilterDeviations(flat, r);
            std::printf("black %d white %d brightness %d shadow %d highlight %d saturation %d balance %d: 16-bit "
                        "median %d p99 %d max %d; 8-bit median %d p99 %d max %d\n",
                        s.black, s.white, s.brightness, s.shadow, s.highlight, s.saturation, int(balance),
                        smartQuantile(d16, 0.5), smartQuantile(d16, 0.99), d16.back(), smartQuantile(d8, 0.5),
                        smartQuantile(d8, 0.99), d8.back());
            SCOPED_TRACE(testing::Message() << "black " << s.black << " brightness " << s.brightness << " balance "
                                            << balance);
            EXPECT_LE(smartQuantile(d16, 0.5), 64);
            EXPECT_LE(smartQuantile(d16, 0.99), 4096);
            EXPECT_LE(d16.back(), 16384);
            EXPECT_LE(smartQuantile(d8, 0.5), 1);
            EXPECT_LE(smartQuantile(d8, 0.99), 12);
            EXPECT_LE(d8.back(), 48);
        }
    }
}

TEST(SmartAdjustFilter, SteepSettingsAtTheTableNodes)
{
    const SmartSettings steep[] = {
        {0, 100, 100, 0, 0, 0}, {0, 100, -100, 0, 0, 0}, {0, 100, 0, 100, -100, 100}, {0, 100, 0, -100, 100, -100},
    };
    SmartAdjust bounds = smartTestRecord();
    bounds.m_channelMin[0] = 0.1;
    bounds.m_channelMax[0] = 0.6;
    bounds.m_channelMax[1] = bounds.m_channelMax[2] = 1;
    // The filter's nodes for these bounds, every combination one pixel.
    CTetraSamples16 nodes(30, 30, 30, 2, 2);
    for (int c = 0; c < 3; ++c)
        ColorUtils::BuildTetraSamples(nodes, c, bounds.m_colorSpec,
                                      static_cast<unsigned short>(bounds.m_channelMin[c] * SmartTestScale16),
                                      static_cast<unsigned short>(std::min(65535.0, bounds.m_channelMax[c] * SmartTestScale16)));
    SmartImage<unsigned short> grid(900, 30);
    for (int i = 0; i < 27000; ++i) {
        unsigned short* p = grid.at(i % 900, i / 900);
        p[0] = nodes.getSample(0, i % 30);
        p[1] = nodes.getSample(1, i / 30 % 30);
        p[2] = nodes.getSample(2, i / 900);
    }
    for (SmartSettings const& s : steep) {
        SmartAdjust r = bounds;
        applySmartSettings(r, s);
        EXPECT_EQ(smartFilterDeviations(grid, r).back(), 0) << "brightness " << s.brightness << " shadow " << s.shadow;
    }
}

TEST(SmartAdjustFilter, SharpeningKernelsMeetAtHalfway)
{
    double k50[25], k51[25], k100[25], k1[25];
    sharpeningKernel(50, k50);
    sharpeningKernel(51, k51);
    sharpeningKernel(100, k100);
    sharpeningKernel(1, k1);
    for (double const* k : {k1, k50, k51, k100}) {
        double sum = 0;
        for (int i = 0; i < 25; ++i)
            sum += k[i];
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(k50[i], k51[i], 0.35 / 50 + 1e-12) << i;
    EXPECT_NEAR(k50[12], 10.0 / 6, 1e-12);
    EXPECT_NEAR(k50[7], -1.0 / 6, 1e-12);
    EXPECT_NEAR(k50[0], 0, 1e-12);
    EXPECT_NEAR(k100[12], 2.0, 1e-12);
    EXPECT_NEAR(k100[6], -6.0 / 96, 1e-12);
    EXPECT_NEAR(k100[0], -3.0 / 96, 1e-12);

    // A flat picture stays flat; an edge gets an overshoot on both sides.
    SmartImage<unsigned char> edge(9, 5), out(9, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            edge.set(x, y, x < 4 ? 0.3 : 0.7, x < 4 ? 0.3 : 0.7, 0.5);
    ASSERT_TRUE(sharpening<unsigned char>(&edge.pixels, &out.pixels, 80));
    EXPECT_LT(out.at(3, 2)[0], edge.at(3, 2)[0]);
    EXPECT_GT(out.at(4, 2)[0], edge.at(4, 2)[0]);
    EXPECT_EQ(out.at(0, 2)[0], edge.at(0, 2)[0]);
    EXPECT_EQ(out.at(8, 2)[2], edge.at(8, 2)[2]);
}

TEST(SmartAdjustAnalysis, FlatPicturesAndReferenceColours)
{
    // Uniform mid grey: nothing clips, nothing to suggest for the range.
    SmartImage<unsigned short> grey(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            grey.set(x, y, 0.5, 0.5, 0.5);
    const SmartAdjust g = smartSuggest(grey);
    EXPECT_EQ(g.m_suggestedBlackPoint, 0);
    EXPECT_EQ(g.m_suggestedWhitePoint, 100);
    EXPECT_EQ(g.m_refCount, 0);  // mid grey is far from white
    EXPECT_EQ(g.m_blackPoint, g.m_suggestedBlackPoint);
    EXPECT_EQ(g.m_sharpening, g.m_suggestedSharpening);

    // Near-white pixels give the bright reference; clipped ones never do.
    for (bool clipped : {false, true}) {
        SmartImage<unsigned short> picture(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                picture.set(x, y, 0.1 + 0.4 * x / 40, 0.1 + 0.4 * x / 40, 0.1 + 0.4 * x / 40);
        const double white = clipped ? 1.0 : 0.97;
        picture.set(5, 5, white, white, white);
        picture.set(21, 15, white, white, white);  // nearer the centre (20, 15)
        const SmartAdjust r = smartSuggest(picture);
        if (clipped) {
            EXPECT_EQ(r.m_refCount, 0);
            EXPECT_EQ(r.m_channelMax[0], 1.0);  // still in the bounds
        } else {
            ASSERT_GE(r.m_refCount, 1);
            EXPECT_EQ(r.m_refs[0].x, 21);
            EXPECT_EQ(r.m_refs[0].y, 15);
        }
    }
}

TEST(SmartAdjustAnalysis, SaturationAndYellowHighlights)
{
    SmartAdjust r = smartTestRecord();
    auto scratch = std::make_unique<SPreProcessColorData>();
    std::memset(scratch.get(), 0, sizeof *scratch);
    SmartImage<unsigned char> tiny(1, 1);
    tiny.set(0, 0, 0.5, 0.5, 0.5);

    // Fully saturated colours: nothing more to add.
    scratch->m_colorHistogram[31 + 32 * 0 + 1024 * 0] = 0.5;  // red
    scratch->m_colorHistogram[0 + 32 * 31 + 1024 * 0] = 0.5;  // green
    r.m_suggestedWhitePoint = 100;
    SmartAdjustCommand<unsigned char const>::FindSaturationSuggestedSettings(r, *scratch, tiny.view());
    EXPECT_EQ(r.m_suggestedSaturation, 0);

    // A little bright yellow lowers the highlight by 10 (unless it is -21
    // or lower) and raises a white point below 100 by 1.
    struct Case
    {
        double share;
        int highlight, white, wantHighlight, wantWhite;
    } const cases[] = {
        {0.001, 0, 95, -10, 96}, {0.001, -21, 100, -21, 100}, {0.001, -20, 99, -30, 100}, {0.00005, 0, 95, 0, 95},
    };
    for (auto const& c : cases) {
        std::memset(scratch.get(), 0, sizeof *scratch);
        scratch->m_colorHistogram[28 + 32 * 28 + 1024 * 1] = c.share;
        scratch->m_colorHistogram[16 + 32 * 16 + 1024 * 16] = 1 - c.share;
        SmartAdjust s = smartTestRecord();
        s.m_suggestedHighlight = c.highlight;
        s.m_suggestedWhitePoint = c.white;
        SmartAdjustCommand<unsigned char const>::FindSaturationSuggestedSettings(s, *scratch, tiny.view());
        EXPECT_EQ(s.m_suggestedHighlight, c.wantHighlight) << c.share << " " << c.highlight;
        EXPECT_EQ(s.m_suggestedWhitePoint, c.wantWhite) << c.share << " " << c.highlight;
        // A grey picture wants more saturation.
        EXPECT_GT(s.m_suggestedSaturation, 0);
    }
}

namespace {

// A neutral ramp under a warm cast (linear gains 1.15, 1, 0.85) with a white
// patch of display value 0.9 (its red stays below clipping: clipped pixels
// never serve as the bright reference) and a dark grey patch; 16- or 8-bit.
template <typename T>
void warmCastPicture(SmartImage<T>& image)
{
    const SColorSpecRGB spec = smartTestSpec();
    const double gains[3] = {1.15, 1.0, 0.85};
    double rgb[3];
    for (int y = 0; y < image.pixels.height(); ++y)
        for (int x = 0; x < image.pixels.width(); ++x) {
            double Y = 0.02 + 0.68 * x / image.pixels.width();
            if (x >= 20 && x < 60 && y >= 10 && y < 40)
                Y = ColorUtils::DtoY(0.9, spec);
            else if (x >= 100 && x < 140 && y >= 10 && y < 40)
                Y = 0.04;
            smartCastColour(Y, gains, spec, rgb);
            image.set(x, y, rgb[0], rgb[1], rgb[2]);
        }
}

template <typename T>
double patchChroma(SmartImage<T>& image, int x0, int y0)
{
    const SColorSpecRGB spec = smartTestSpec();
    double worst = 0;
    for (int y = y0 + 5; y < y0 + 25; ++y)
        for (int x = x0 + 5; x < x0 + 35; ++x) {
            T const* p = image.at(x, y);
            const double full = smartTestFull<T>();
            double L, a, b;
            ColorUtils::RGBDtoLab(p[0] / full, p[1] / full, p[2] / full, L, a, b, spec);
            worst = std::max(worst, std::hypot(a, b));
        }
    return worst;
}

} // namespace

TEST(SmartAdjustQuality, WarmCastReferencesAndBalance)
{
    SmartImage<unsigned short> picture(200, 60);
    warmCastPicture(picture);
    const SmartAdjust r = smartSuggest(picture);
    ASSERT_EQ(r.m_refCount, 2);
    // The bright reference is the white patch (20..59, 10..39).
    EXPECT_GE(r.m_refs[0].x, 20);
    EXPECT_LT(r.m_refs[0].x, 60);
    EXPECT_GE(r.m_refs[0].y, 10);
    EXPECT_LT(r.m_refs[0].y, 40);
    const double white0 = patchChroma(picture, 20, 10), dark0 = patchChroma(picture, 100, 10);

    // The suggestions come with empty balance bins (the analysis restores
    // them after using the references), so applying them keeps the cast.
    SmartImage<unsigned short> suggested(200, 60);
    smartApply(picture, r, suggested);

    // Balance bins filled from the references remove it.
    SmartAdjust balanced = r;
    const BaseData<unsigned short const> view = picture.view();
    for (int i = 0; i < balanced.m_refCount; ++i) {
        SmartAdjustRefColor const& ref = balanced.m_refs[i];
        EXPECT_TRUE(SmartAdjustCommand<unsigned short const>::addToBalance(balanced, view, ref.x - 7, ref.x + 7,
                                                                          ref.y - 7, ref.y + 7, ref.r, ref.g, ref.b));
    }
    SmartImage<unsigned short> neutral(200, 60);
    smartApply(picture, balanced, neutral);
    // The residue of the balance alone (the spline tables smooth the knots
    // between the white reference and white), before the suggested
    // saturation boost amplifies it.
    SmartAdjust balanceOnly = balanced;
    balanceOnly.m_saturation = 0;
    SmartImage<unsigned short> residue(200, 60);
    smartApply(picture, balanceOnly, residue);
    std::printf("warm cast: white patch C*ab %.2f, suggestions %.2f, reference balance %.2f (without the "
                "saturation of %d: %.2f); dark patch %.2f, %.2f, %.2f (%.2f)\n",
                white0, patchChroma(suggested, 20, 10), patchChroma(neutral, 20, 10), r.m_suggestedSaturation,
                patchChroma(residue, 20, 10), dark0, patchChroma(suggested, 100, 10), patchChroma(neutral, 100, 10),
                patchChroma(residue, 100, 10));
    EXPECT_GT(white0, 5);
    EXPECT_GE(patchChroma(suggested, 20, 10), white0 - 1);
    EXPECT_LE(patchChroma(residue, 20, 10), 1.5);
    EXPECT_LE(patchChroma(residue, 100, 10), 0.5);
    EXPECT_LE(patchChroma(neutral, 20, 10), 4);
    EXPECT_LE(patchChroma(neutral, 100, 10), 0.5);

    // The 8-bit twin gets the same suggestions within 1.
    SmartImage<unsigned char> twin(200, 60);
    warmCastPicture(twin);
    const SmartAdjust t = smartSuggest(twin);
    const int a16[7] = {r.m_suggestedBlackPoint, r.m_suggestedWhitePoint, r.m_suggestedBrightness, r.m_suggestedShadow,
                        r.m_suggestedHighlight, r.m_suggestedSaturation, r.m_suggestedSharpening};
    const int a8[7] = {t.m_suggestedBlackPoint, t.m_suggestedWhitePoint, t.m_suggestedBrightness, t.m_suggestedShadow,
                       t.m_suggestedHighlight, t.m_suggestedSaturation, t.m_suggestedSharpening};
    std::printf("16-bit / 8-bit suggestions:");
    for (int i = 0; i < 7; ++i)
        std::printf(" %d/%d", a16[i], a8[i]);
    std::printf("\n");
    for (int i = 0; i < 7; ++i)
        EXPECT_LE(std::abs(a16[i] - a8[i]), 1) << "suggestion " << i << ": " << a16[i] << " vs " << a8[i];
    EXPECT_EQ(t.m_refCount, 2);
}

namespace {

template <typename T>
std::vector<double> smartLightnesses(SmartImage<T>& image)
{
    const SColorSpecRGB spec = smartTestSpec();
    std::vector<double> out;
    const double full = smartTestFull<T>();
    for (int y = 0; y < image.pixels.height(); ++y)
        for (int x = 0; x < image.pixels.width(); ++x) {
            T const* p = image.at(x, y);
            out.push_back(ColorUtils::RGBDGetL(p[0] / full, p[1] / full, p[2] / full, spec));
        }
    std::sort(out.begin(), out.end());
    return out;
}

double smartSpan(std::vector<double> const& sorted)
{
    const auto at = [&](double share) { return sorted[std::size_t(share * double(sorted.size() - 1))]; };
    return at(0.999) - at(0.0075);
}

} // namespace

TEST(SmartAdjustQuality, SqueezedLightnessSpreads)
{
    const SColorSpecRGB spec = smartTestSpec();
    SmartImage<unsigned short> picture(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // Lightness 0.15 ... 0.85 in smooth gradients, mildly coloured.
            const double L = 0.15 + 0.7 * (0.5 + 0.5 * std::sin(x / 17.0) * std::cos(y / 23.0));
            double r = ColorUtils::LtoD(L, spec);
            double g = r, b = r;
            ColorUtils::RGBDSetSR(r * (1 + 0.1 * std::sin(y / 9.0)), g, b * (1 - 0.1 * std::cos(x / 11.0)), r, g, b,
                                  spec, 0.2);
            ColorUtils::RGBDSetL(r, g, b, r, g, b, spec, L, 0.5 * L);
            picture.set(x, y, r, g, b);
        }
    const SmartAdjust s = smartSuggest(picture);
    SmartImage<unsigned short> result(160, 120);
    smartApply(picture, s, result);
    const auto before = smartLightnesses(picture), after = smartLightnesses(result);
    int clipped = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c)
                clipped += result.at(x, y)[c] == 0 || result.at(x, y)[c] == 65535;
    std::printf("squeezed: black %d white %d brightness %d shadow %d highlight %d saturation %d sharpening %d; "
                "span %.3f -> %.3f (x%.2f), clipped samples %.3f %%\n",
                s.m_suggestedBlackPoint, s.m_suggestedWhitePoint, s.m_suggestedBrightness, s.m_suggestedShadow,
                s.m_suggestedHighlight, s.m_suggestedSaturation, s.m_suggestedSharpening, smartSpan(before),
                smartSpan(after), smartSpan(after) / smartSpan(before), 100.0 * clipped / (160 * 120 * 3));
    EXPECT_GE(smartSpan(after), 1.1 * smartSpan(before));
    EXPECT_LE(clipped, 160 * 120 * 3 / 1000);
}

TEST(SmartAdjustThreads, SameSuggestionsAndPicturesForAnyThreadCount)
{
    SmartImage<unsigned short> picture(97, 301);
    warmCastPicture(picture);
    for (int y = 0; y < 301; y += 7)
        for (int x = 0; x < 97; x += 5)
            picture.set(x, y, 0.9, 0.2, 0.1);
    std::vector<std::vector<unsigned char>> records;
    std::vector<std::vector<unsigned short>> pictures;
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        SmartAdjust r = smartSuggest(picture);
        records.emplace_back(reinterpret_cast<unsigned char const*>(&r),
                             reinterpret_cast<unsigned char const*>(&r) + sizeof r);
        SmartImage<unsigned short> result(97, 301);
        r.m_sharpening = 60;
        smartApply(picture, r, result);
        pictures.emplace_back(result.pixels.data(), result.pixels.data() + result.pixels.size());
    }
    Primitives::setRowThreadCount(0);
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_TRUE(records[i] == records[0]) << "record, thread set " << i << " first difference at byte "
                                              << std::distance(records[0].begin(),
                                                               std::mismatch(records[0].begin(), records[0].end(),
                                                                             records[i].begin())
                                                                   .first);
        EXPECT_TRUE(pictures[i] == pictures[0]) << "picture, thread set " << i;
    }
}

TEST(SmartAdjustThreads, TwoCorrectionsAtOnce)
{
    SmartImage<unsigned short> deep(80, 130);
    warmCastPicture(deep);
    SmartImage<unsigned char> flat(80, 130);
    warmCastPicture(flat);
    auto run = [](auto& picture, SmartAdjust& record, auto& result) {
        record = smartSuggest(picture);
        record.m_sharpening = 40;
        smartApply(picture, record, result);
    };
    SmartAdjust deepAlone, flatAlone, deepTogether, flatTogether;
    SmartImage<unsigned short> deepOut(80, 130), deepOut2(80, 130);
    SmartImage<unsigned char> flatOut(80, 130), flatOut2(80, 130);
    run(deep, deepAlone, deepOut);
    run(flat, flatAlone, flatOut);
    std::thread one([&] { run(deep, deepTogether, deepOut2); });
    std::thread two([&] { run(flat, flatTogether, flatOut2); });
    one.join();
    two.join();
    EXPECT_EQ(std::memcmp(&deepAlone, &deepTogether, sizeof deepAlone), 0);
    EXPECT_EQ(std::memcmp(&flatAlone, &flatTogether, sizeof flatAlone), 0);
    EXPECT_TRUE(std::equal(deepOut.pixels.data(), deepOut.pixels.data() + deepOut.pixels.size(), deepOut2.pixels.data()));
    EXPECT_TRUE(std::equal(flatOut.pixels.data(), flatOut.pixels.data() + flatOut.pixels.size(), flatOut2.pixels.data()));
}
