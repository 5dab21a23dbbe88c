// The colour models: expansion and clamping in the cube, saturation ratio,
// luminance with hue kept, HSL and HSY, bias and gain.
#include "../EngineTestSupport.h"

#include "engine/colour/ColorUtils.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using HDREngine::ColorUtils;
using HDREngine::SColorSpecRGB;

using enginetest::spec;

TEST(ColorModels, ExpandAndClampInTheCube)
{
    double r, g, b;
    ColorUtils::ExpandRGBColor3D(0.5, 0.25, 0.25, r, g, b, 0.3);
    EXPECT_NEAR(r, 1.0, 1e-12);
    EXPECT_NEAR(g, 0.125, 1e-12);
    EXPECT_NEAR(b, 0.125, 1e-12);
    ColorUtils::ExpandRGBColor3D(0.3, 0.3, 0.3, r, g, b, 0.3);
    EXPECT_EQ(r, 0.3);
    ColorUtils::ClampRGBColor3D(0.9, 0.1, 0.4, r, g, b, 0.0);
    EXPECT_EQ((std::array<double, 3>{r, g, b}), (std::array<double, 3>{0.9, 0.1, 0.4}));
    ColorUtils::ClampRGBColor3D(1.2, 0.5, 0.5, r, g, b, 0.5);
    EXPECT_NEAR(r, 1.0, 1e-12);
    EXPECT_NEAR(g, 0.5, 1e-12);
    EXPECT_NEAR(b, 0.5, 1e-12);
}

TEST(ColorModels, SaturationRatio)
{
    const SColorSpecRGB s = spec();
    EXPECT_EQ(ColorUtils::RGBYGetSR(0.4, 0.4, 0.4, s), 0.0);
    EXPECT_NEAR(ColorUtils::RGBYGetSR(1, 0, 0, s), 1.0, 1e-12);
    double r, g, b;
    ColorUtils::RGBYSetSR(0.6, 0.3, 0.2, r, g, b, s, 0.5);
    EXPECT_NEAR(ColorUtils::RGBYGetSR(r, g, b, s), 0.5, 1e-9);
    ColorUtils::RGBDSetSR(0.6, 0.3, 0.2, r, g, b, s, 0.25);
    EXPECT_NEAR(ColorUtils::RGBDGetSR(r, g, b, s), 0.25, 1e-9);
}

TEST(ColorModels, SetLuminanceKeepsTheHue)
{
    const SColorSpecRGB s = spec();
    double r, g, b;
    ColorUtils::RGBYSetY(0.3, 0.3, 0.3, r, g, b, s, 0.7, 0.5);
    EXPECT_EQ((std::array<double, 3>{r, g, b}), (std::array<double, 3>{0.7, 0.7, 0.7}));
    // Lower target: proportional scaling.
    ColorUtils::RGBYSetY(0.6, 0.3, 0.2, r, g, b, s, 0.1, -1);
    EXPECT_NEAR(r / g, 2.0, 1e-12);
    EXPECT_NEAR(ColorUtils::RGBYGetY(r, g, b, s), 0.1, 1e-12);

    // Raising: the target luminance is reached and the Lab hue kept, for
    // colours and targets a caller uses (no anchor, so no re-targeting).
    QRandomGenerator random(99);
    for (int i = 0; i < 200; ++i) {
        const double c[3] = {random.bounded(0.5) + 0.05, random.bounded(0.5) + 0.05, random.bounded(0.5) + 0.05};
        const double u = ColorUtils::RGBYGetY(c[0], c[1], c[2], s);
        const double target = u + random.bounded(0.95 - u) * 0.5;
        ColorUtils::RGBYSetY(c[0], c[1], c[2], r, g, b, s, target, -1);
        ASSERT_NEAR(ColorUtils::RGBYGetY(r, g, b, s), target, 2e-4) << i;
        double L0, a0, b0, L1, a1, b1;
        ColorUtils::RGBYtoLab(c[0], c[1], c[2], L0, a0, b0, s);
        ColorUtils::RGBYtoLab(r, g, b, L1, a1, b1, s);
        // The curve runs towards the gamut surface along the same line about grey.
        const double h0 = std::atan2(b0, a0), h1 = std::atan2(b1, a1);
        double dh = std::fabs(h0 - h1);
        dh = std::min(dh, 2 * M_PI - dh);
        ASSERT_LT(dh, 0.35) << i;
    }
    // The lightness wrappers reach the lightness asked.
    ColorUtils::RGBDSetL(0.4, 0.3, 0.2, r, g, b, s, 0.6, 0.5);
    EXPECT_GT(ColorUtils::RGBDGetL(r, g, b, s), ColorUtils::RGBDGetL(0.4, 0.3, 0.2, s));
    ColorUtils::RGBLSetL(0.4, 0.3, 0.2, r, g, b, s, 0.6, -1);
    EXPECT_NEAR(ColorUtils::RGBLGetL(r, g, b, s), 0.6, 1e-3);
}

TEST(ColorModels, IntegerHsl)
{
    struct Case8
    {
        int r, g, b, H, S, L;
    };
    for (const Case8& c : {Case8{255, 0, 0, 0, 255, 128}, Case8{0, 0, 255, 171, 255, 128}, Case8{255, 0, 1, 0, 255, 127},
                           Case8{255, 255, 255, 0, 0, 255}}) {
        unsigned char H, S, L;
        ColorUtils::RGB_to_HSL((unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b, H, S, L);
        EXPECT_EQ((std::array<int, 3>{H, S, L}), (std::array<int, 3>{c.H, c.S, c.L})) << c.r << " " << c.g << " " << c.b;
    }
    unsigned short H, S, L;
    ColorUtils::RGB_to_HSL((unsigned short)65535, (unsigned short)0, (unsigned short)0, H, S, L);
    EXPECT_EQ((std::array<int, 3>{H, S, L}), (std::array<int, 3>{0, 65535, 32768}));
    ColorUtils::RGB_to_HSL((unsigned short)0, (unsigned short)65535, (unsigned short)0, H, S, L);
    EXPECT_EQ(H, 21844);
}

TEST(ColorModels, ClassicHslRoundTrips)
{
    QRandomGenerator random(5);
    for (int i = 0; i < 300; ++i) {
        const double r = random.bounded(1.0), g = random.bounded(1.0), b = random.bounded(1.0);
        double H, S, L, r2, g2, b2;
        ColorUtils::ClassicRGBtoHSL(r, g, b, H, S, L);
        ColorUtils::ClassicHSLtoRGB(H, S, L, r2, g2, b2);
        if (S == 0)
            continue;  // greys (b − g tiny) come back as L
        ASSERT_NEAR(r2, r, 1e-9) << i;
        ASSERT_NEAR(g2, g, 1e-9) << i;
        ASSERT_NEAR(b2, b, 1e-9) << i;
    }
    double r, g, b, H, S, L;
    ColorUtils::ClassicHSLtoRGB(0.3, 0.0, 0.4, r, g, b);
    EXPECT_EQ((std::array<double, 3>{r, g, b}), (std::array<double, 3>{0.4, 0.4, 0.4}));
    ColorUtils::ClassicRGBtoHSL(0.2, 0.2, 0.2000005, H, S, L);
    EXPECT_EQ(S, 0.0);
    EXPECT_EQ(L, 0.2);
}

TEST(ColorModels, HsyFractionsRoundTrip)
{
    long H, S, Y;
    ColorUtils::RGB_to_HSY_Fract(255, 0, 0, &H, &S, &Y);
    EXPECT_EQ((std::array<long, 3>{H, S, Y}), (std::array<long, 3>{0, 4080, 1224}));
    unsigned char r, g, b;
    ColorUtils::HSY_Fract_to_RGB(0, 4080, 1224, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 0, 0}));
    ColorUtils::RGB_to_HSY_Fract(128, 128, 128, &H, &S, &Y);
    EXPECT_EQ(H, -1);
    EXPECT_EQ(Y, 2048);
    ColorUtils::HSY_Fract_to_RGB(H, S, Y, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{128, 128, 128}));
    // Round trips of the primaries and secondaries.
    for (auto c : {std::array<long, 3>{0, 255, 0}, std::array<long, 3>{0, 0, 255}, std::array<long, 3>{255, 255, 0},
                   std::array<long, 3>{0, 255, 255}, std::array<long, 3>{255, 0, 255}}) {
        ColorUtils::RGB_to_HSY_Fract(c[0], c[1], c[2], &H, &S, &Y);
        ColorUtils::HSY_Fract_to_RGB(H, S, Y, &r, &g, &b);
        EXPECT_NEAR(r, c[0], 1);
        EXPECT_NEAR(g, c[1], 1);
        EXPECT_NEAR(b, c[2], 1);
    }
}

TEST(ColorModels, BiasAndGainCurves)
{
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.8, 1.0}) {
        EXPECT_NEAR(ColorUtils::Brightness(x, 0.5), x, 1e-12);
        EXPECT_NEAR(ColorUtils::Contrast(x, 0.5), x, 1e-12);
    }
    EXPECT_EQ(ColorUtils::Brightness(0.3, 0), 0.0);
    EXPECT_EQ(ColorUtils::Brightness(1.0, 0), 1.0);
    EXPECT_EQ(ColorUtils::Brightness(0.3, 1), 1.0);
    EXPECT_EQ(ColorUtils::Brightness(0.0, 1), 0.0);
    EXPECT_GT(ColorUtils::Brightness(0.3, 0.7), 0.3);
    EXPECT_LT(ColorUtils::Contrast(0.3, 0.7), 0.3);  // more gain: darks darker
}

} // namespace
