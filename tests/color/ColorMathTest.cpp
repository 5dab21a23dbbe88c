#include "color/ColorMath.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QRandomGenerator>

#include <cmath>

TEST(ColorMath, TransferCurvesAndTheirBranchEnds)
{
    EXPECT_DOUBLE_EQ(DtoY(-0.5), -DtoY(0.5));
    EXPECT_DOUBLE_EQ(YtoD(0.0031308), 0.0031308 * 12.92);
    EXPECT_DOUBLE_EQ(DtoY(0.04045), 0.04045 / 12.92);
    EXPECT_DOUBLE_EQ(YtoL(1.0), 1.0);
    EXPECT_DOUBLE_EQ(LtoY(0.08), 8.0 * 27.0 / 24389.0);
    EXPECT_DOUBLE_EQ(YtoL(216.0 / 24389.0), 216.0 / 24389.0 * 24389.0 / 27.0 / 100.0);
    EXPECT_DOUBLE_EQ(LtoY(-0.5), -LtoY(0.5));
    for (double v : {-0.7, -0.01, 0.0, 0.002, 0.03, 0.2, 0.5, 0.99, 1.0, 1.2}) {
        EXPECT_NEAR(YtoD(DtoY(v)), v, 1e-12) << v;
        EXPECT_NEAR(LtoY(YtoL(v)), v, 1e-12) << v;
        EXPECT_NEAR(LtoD(DtoL(v)), v, 1e-12) << v;
    }
    double r, g, b;
    RGBDtoRGBY(0.5, 0.0, 1.0, r, g, b);
    EXPECT_DOUBLE_EQ(r, DtoY(0.5));
    RGBYtoRGBL(r, g, b, r, g, b);
    EXPECT_DOUBLE_EQ(r, DtoL(0.5));
    EXPECT_DOUBLE_EQ(RGBLGetL(1.0, 1.0, 1.0), YtoL(RGBYGetY(1.0, 1.0, 1.0)));
}

TEST(ColorMath, HueModels)
{
    double h, s, v;
    RGBtoHSV(1, 0, 0, &h, &s, &v);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(v, 1.0);
    RGBtoHSV(0, 0, 0, &h, &s, &v);
    EXPECT_EQ(h + s + v, 0.0);
    RGBtoHSV(1, 0, 0.5, &h, &s, &v);
    EXPECT_DOUBLE_EQ(h, 330.0);

    double r, g, b;
    HSVtoRGB(&r, &g, &b, 360.0, 1.0, 1.0); // sector 6 is sector 5
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(b, 1.0);

    QRandomGenerator random(3);
    for (int i = 0; i < 200; ++i) {
        const double c[3] = {random.generateDouble(), random.generateDouble(), random.generateDouble()};
        RGBtoHSV(c[0], c[1], c[2], &h, &s, &v);
        HSVtoRGB(&r, &g, &b, h, s, v);
        EXPECT_NEAR(r, c[0], 1e-12);
        EXPECT_NEAR(g, c[1], 1e-12);
        EXPECT_NEAR(b, c[2], 1e-12);
        double l;
        RGBtoHSL(c[0], c[1], c[2], &h, &s, &l);
        HSLtoRGB(&r, &g, &b, h, s, l);
        EXPECT_NEAR(r, c[0], 1e-12);
        EXPECT_NEAR(g, c[1], 1e-12);
        EXPECT_NEAR(b, c[2], 1e-12);
    }
    RGBtoHSL(0.2, 0.2, 0.2, nullptr, nullptr, &h);
    EXPECT_DOUBLE_EQ(h, 0.2);
    HSLtoRGB(nullptr, &g, nullptr, 0.0, 0.0, 0.3);
    EXPECT_DOUBLE_EQ(g, 0.3);
}

TEST(ColorMath, LabAgainstLittleCms)
{
    double L, a, b;
    RGBYtoLab(1, 1, 1, L, a, b);
    EXPECT_NEAR(L, 100.0, 1e-9);
    EXPECT_NEAR(a, 0.0, 1e-9);
    EXPECT_NEAR(b, 0.0, 1e-9);
    EXPECT_EQ(RGBYGetC(0.5, 0.5, 0.5), 0.0);
    EXPECT_GT(RGBYGetC(0.5, 0.4, 0.5), 0.0);

    const cmsCIEXYZ white = {0.9642791748046875, 0.999969482421875, 0.8250885009765625};
    QRandomGenerator random(5);
    for (int i = 0; i < 300; ++i) {
        // Include the dark linear branch.
        const double scale = i % 3 == 0 ? 0.01 : 1.0;
        const double rgb[3] = {random.generateDouble() * scale, random.generateDouble() * scale,
                               random.generateDouble() * scale};
        cmsCIEXYZ xyz;
        RGBYtoXYZ(rgb[0], rgb[1], rgb[2], xyz.X, xyz.Y, xyz.Z);
        cmsCIELab expected;
        cmsXYZ2Lab(&white, &expected, &xyz);
        RGBYtoLab(rgb[0], rgb[1], rgb[2], L, a, b);
        EXPECT_NEAR(L, expected.L, 1e-6);
        EXPECT_NEAR(a, expected.a, 1e-6);
        EXPECT_NEAR(b, expected.b, 1e-6);
        double back[3];
        LabtoRGBY(L, a, b, back[0], back[1], back[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], rgb[k], 1e-9);
        cmsCIEXYZ lcmsBack;
        cmsLab2XYZ(&white, &lcmsBack, &expected);
        double X, Y, Z;
        LabtoXYZ(L, a, b, &X, &Y, &Z, white.X, white.Y, white.Z);
        EXPECT_NEAR(X, lcmsBack.X, 1e-6);
        EXPECT_NEAR(Z, lcmsBack.Z, 1e-6);
    }
    RGBDtoLab(1, 1, 1, L, a, b);
    EXPECT_NEAR(L, 100.0, 1e-9);
    double r, g, bl;
    LabtoRGBL(50.0, 0.0, 0.0, r, g, bl);
    EXPECT_NEAR(r, 0.5, 1e-6);
}

TEST(ColorMath, EightBitLabAndDaylight)
{
    unsigned char L8, a8, b8;
    EncodeLab(100, 0, 0, L8, a8, b8, true);
    EXPECT_EQ(int(L8), 255);
    EXPECT_EQ(int(a8), 128);
    EXPECT_EQ(int(b8), 128);
    EncodeLab(-5, -200, 300, L8, a8, b8, false);
    EXPECT_EQ(int(L8), 0);
    EXPECT_EQ(int(a8), 0);
    EXPECT_EQ(int(b8), 255);
    double L, a, b;
    DecodeLab(255, 128, 0, L, a, b, true);
    EXPECT_DOUBLE_EQ(L, 100.0);
    EXPECT_DOUBLE_EQ(a, 0.0);
    EXPECT_DOUBLE_EQ(b, -128.0);
    EXPECT_EQ(int(CastReal64toFF(1.0)), 255);
    EXPECT_EQ(int(CastReal64toFF(0.5)), 127);
    EXPECT_EQ(int(CastReal64toFF(-1.0)), 0);
    EXPECT_DOUBLE_EQ(CastFFtoReal64(51), 0.2);

    double x, y;
    calcXYFromTemp(6504, x, y);
    EXPECT_NEAR(x, 0.3127, 5e-4); // D65
    EXPECT_NEAR(y, 0.3291, 5e-4);
    calcXYFromTemp(0, x, y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    double u, v;
    calcUVFromTemp(6504, u, v);
    calcXYFromTemp(6504, x, y);
    EXPECT_DOUBLE_EQ(u, 2 * x / (6 * y - x + 1.5));
    EXPECT_DOUBLE_EQ(v, 3 * y / (6 * y - x + 1.5));
}
