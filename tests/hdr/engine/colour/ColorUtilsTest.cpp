// Colour science: the Part's fixed values, lcms2 as an oracle on random
// colours, and the published CIEDE2000 test pairs.
#include "../EngineTestSupport.h"

#include "engine/colour/ColorUtils.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>

namespace {

using HDREngine::ColorUtils;
using HDREngine::SColorSpecRGB;

using enginetest::spec;

TEST(ColorUtils, WhiteGreyAndCodings)
{
    const SColorSpecRGB s = spec();
    double X, Y, Z;
    ColorUtils::RGBYtoXYZ(1, 1, 1, X, Y, Z, s);
    EXPECT_NEAR(X, 0.96421991, 1e-9);
    EXPECT_NEAR(Y, 1.0, 1e-9);
    EXPECT_NEAR(Z, 0.82520699, 1e-9);
    double L, a, b;
    ColorUtils::RGBDtoLab(1, 1, 1, L, a, b, s);
    EXPECT_NEAR(L, 100, 1e-9);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    ColorUtils::RGBYtoLab(0.5, 0.5, 0.5, L, a, b, s);
    EXPECT_NEAR(L, 76.069, 1e-3);

    EXPECT_DOUBLE_EQ(ColorUtils::LtoY(0.08), 0.008856451679035631);
    EXPECT_NEAR(ColorUtils::YtoL(0.008856451679035631), 0.08, 1e-15);
    EXPECT_NEAR(ColorUtils::LtoY(0.5), 0.1841865, 1e-7);
    EXPECT_EQ(ColorUtils::DtoY(-0.5, s), -ColorUtils::DtoY(0.5, s));
    EXPECT_EQ(ColorUtils::YtoL(-0.3), -ColorUtils::YtoL(0.3));

    SColorSpecRGB gamma0 = s, code7 = s;
    gamma0.transfer = 0;
    code7.transfer = 7;
    for (double d : {0.01, 0.2, 0.9}) {
        EXPECT_EQ(ColorUtils::DtoY(d, gamma0), ColorUtils::DtoY(d, s));
        EXPECT_EQ(ColorUtils::YtoD(d, code7), ColorUtils::YtoD(d, s));
        EXPECT_NEAR(ColorUtils::YtoD(ColorUtils::DtoY(d, s), s), d, 1e-12);
    }
}

TEST(ColorUtils, TemperatureAndTint)
{
    const SColorSpecRGB s = spec();
    struct Case
    {
        double r, g, b;
        int T, tint;
    };
    for (const Case& c : {Case{255, 255, 255, 5001, 6}, Case{128, 128, 128, 5001, 6}, Case{255, 0, 0, 0, 0}}) {
        int T = 0, tint = 0;
        ColorUtils::RGBtoTempTint(c.r, c.g, c.b, &T, &tint, s);
        EXPECT_EQ(T, c.T) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(tint, c.tint) << c.r << " " << c.g << " " << c.b;
    }
    double T = 7, tint = 8;
    EXPECT_FALSE(ColorUtils::XYZtoTempTint(0, 0, 0, T, tint));
    EXPECT_EQ(T, 7);
    EXPECT_EQ(tint, 8);

    double x, y;
    EXPECT_FALSE(ColorUtils::TempTinttoxy(1666, 0, x, y));
    ASSERT_TRUE(ColorUtils::TempTinttoxy(1 / 0.0006, 0, x, y));
    const double u = HDREngine::adUVSR[30][0], v = HDREngine::adUVSR[30][1];
    EXPECT_NEAR(x, 3 * u / (2 * u - 8 * v + 4), 1e-12);
    EXPECT_NEAR(y, 2 * v / (2 * u - 8 * v + 4), 1e-12);
    EXPECT_EQ(HDREngine::adUVSR[0][3], 2.2250738585072014e-308);
    EXPECT_EQ(HDREngine::adUVSR[30][3], 0.0006);
    // A point of the locus converts back to its own temperature.
    ASSERT_TRUE(ColorUtils::TempTinttoxy(5000, 0, x, y));
    double X = x / y, Z = (1 - x - y) / y;
    ASSERT_TRUE(ColorUtils::XYZtoTempTint(X, 1, Z, T, tint));
    EXPECT_NEAR(T, 5000, 1);
    EXPECT_NEAR(tint, 0, 1e-6);
}

TEST(ColorUtils, ChromaticityEdgesAndPackings)
{
    double X, Y, Z;
    ColorUtils::uvYtoXYZ(0.2, 0, 1, X, Y, Z, HDREngine::UCS1960);
    EXPECT_EQ(X + Y + Z, 0);
    double x, y;
    ColorUtils::XYZtoxyY(0, 0, 0, x, y, Y, 0.96421991, 1, 0.82520699);
    EXPECT_NEAR(x, 0.96421991 / (0.96421991 + 1 + 0.82520699), 1e-12);
    EXPECT_EQ(Y, 0);
    double u, v;
    ColorUtils::XYZtouvY(0.3, 0.4, 0.5, u, v, Y, 1, 1, 1, HDREngine::UCS1976);
    ColorUtils::uvYtoXYZ(u, v, Y, X, Y, Z, HDREngine::UCS1976);
    EXPECT_NEAR(X, 0.3, 1e-12);
    EXPECT_NEAR(Z, 0.5, 1e-12);

    // Out of gamut: each channel clamped on its own before encoding.
    double r, g, b;
    ColorUtils::XYZ2MonitorRGB(1.0, 0.2, 0.0, r, g, b);
    EXPECT_NEAR(r, 1.0, 1e-12);
    EXPECT_EQ(g, 0.0);
    unsigned char r8, g8, b8;
    ColorUtils::XYZ2MonitorRGB(0.95047, 1.0, 1.08883, r8, g8, b8);
    EXPECT_GE(r8, 254);

    unsigned char L8, a8, bb8;
    ColorUtils::EncodeLab(100, 0, 0, L8, a8, bb8, true);
    EXPECT_EQ((std::array<int, 3>{L8, a8, bb8}), (std::array<int, 3>{255, 128, 128}));
    ColorUtils::EncodeLab(50, -128, 127, L8, a8, bb8, true);
    EXPECT_EQ((std::array<int, 3>{L8, a8, bb8}), (std::array<int, 3>{127, 0, 255}));
    double L, a;
    ColorUtils::DecodeLab(255, 0, 255, L, a, b, true);
    EXPECT_EQ(L, 100);
    EXPECT_EQ(a, -128);
    EXPECT_EQ(b, 127);

    unsigned char rgbe[4];
    ColorUtils::Float2RGBE(rgbe, 1.0f, 0.5f, 0.25f);
    EXPECT_EQ((std::array<int, 4>{rgbe[0], rgbe[1], rgbe[2], rgbe[3]}), (std::array<int, 4>{128, 64, 32, 129}));
    ColorUtils::Float2RGBE(rgbe, 1e-33f, 0, 0);
    EXPECT_EQ((std::array<int, 4>{rgbe[0], rgbe[1], rgbe[2], rgbe[3]}), (std::array<int, 4>{0, 0, 0, 0}));

    // CIECAM02 compression keeps the sign; its inverse goes negative below 0.1.
    const double up = ColorUtils::CAM02NonlinearAdaptation(20, 1);
    EXPECT_NEAR(ColorUtils::CAM02NonlinearAdaptation(-20, 1), -(up - 0.1) + 0.1, 1e-12);
    EXPECT_LT(ColorUtils::InverseCAM02NonlinearAdaptation(0.05, 1), 0);
    EXPECT_NEAR(ColorUtils::InverseCAM02NonlinearAdaptation(up, 1), 20, 1e-6);
}

TEST(ColorUtils, LabAndDeltaEAgreeWithLittleCms)
{
    const cmsCIEXYZ* white = cmsD50_XYZ();
    QRandomGenerator random(2024);
    for (int i = 0; i < 500; ++i) {
        const cmsCIEXYZ xyz{random.bounded(1.0), random.bounded(1.0), random.bounded(1.0)};
        cmsCIELab lab;
        cmsXYZ2Lab(white, &lab, &xyz);
        double L, a, b;
        ColorUtils::XYZtoLab(xyz.X, xyz.Y, xyz.Z, L, a, b, white->X, white->Y, white->Z);
        ASSERT_NEAR(L, lab.L, 1e-9);
        ASSERT_NEAR(a, lab.a, 1e-9);
        ASSERT_NEAR(b, lab.b, 1e-9);

        const cmsCIELab p{random.bounded(100.0), random.bounded(200.0) - 100.0, random.bounded(200.0) - 100.0};
        const cmsCIELab q{random.bounded(100.0), random.bounded(200.0) - 100.0, random.bounded(200.0) - 100.0};
        ASSERT_NEAR(ColorUtils::DeltaE(p.L, p.a, p.b, q.L, q.a, q.b, HDREngine::DeltaE_CMC), cmsCMCdeltaE(&p, &q, 1, 1),
                    1e-6);
        ASSERT_NEAR(ColorUtils::DeltaE(p.L, p.a, p.b, q.L, q.a, q.b, HDREngine::DeltaE_CIEDE2000),
                    cmsCIE2000DeltaE(&p, &q, 1, 1, 1), 1e-6);
        ASSERT_NEAR(ColorUtils::DeltaE(p.L, p.a, p.b, q.L, q.a, q.b, HDREngine::EDeltaEType(7)), cmsDeltaE(&p, &q), 1e-9);
    }
    for (int type : {0, 1, 2, 3, 7})
        EXPECT_EQ(ColorUtils::DeltaE(50, 10, -20, 50, 10, -20, HDREngine::EDeltaEType(type)), 0.0);
}

TEST(ColorUtils, PublishedCiede2000Pairs)
{
    // Sharma, Wu and Dalal (2005), table 1: L1, a1, b1, L2, a2, b2, ΔE00.
    const double pairs[34][7] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    for (const auto& p : pairs)
        EXPECT_NEAR(ColorUtils::DeltaE(p[0], p[1], p[2], p[3], p[4], p[5], HDREngine::DeltaE_CIEDE2000), p[6], 5e-5)
            << p[0] << " " << p[1] << " " << p[2];
}

} // namespace
