#include "color/CLabbyConversion.h"

#include "image/BImage.h"

#include "ColorTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace {

using colortest::Curve;
using colortest::Profile;
using colortest::rgbProfile;

const QString kSrgb = QStringLiteral("/usr/share/color/icc/colord/sRGB.icc");


// A linear (identity-table) destination with the sRGB matrix adapted to D50.
SLabbyParam linearSet()
{
    SLabbyParam p;
    const colortest::Chromaticities srgb;
    const UPixelF white = srgb.white, red = srgb.red, green = srgb.green, blue = srgb.blue;
    p.Init(1.0f, white, red, green, blue, false);
    p.whiteXYZ[0] = 0.9642f;
    p.whiteXYZ[1] = 1.0f;
    p.whiteXYZ[2] = 0.8249f;
    return p;
}

// Sample (x, y) of channel c, counted from the visible origin; the pad
// (negative or beyond the size) only in images of one stripe.
quint16& sample(BImage& image, int x, int y, int c)
{
    quint8* start = y >= 0 && y < image.height ? image.rowTable[y] : image.origin8 + qint64(y) * image.rowBytes;
    quint8* row = start + qint64(x) * image.nextPixel * 2;
    return reinterpret_cast<quint16*>(row + (image.planar ? c * image.planeBytes : 0))[image.planar ? 0 : c];
}

void fillLab(BImage& image, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            sample(image, x, y, 0) = quint16(random.bounded(65281));
            sample(image, x, y, 1) = quint16(random.bounded(65536));
            sample(image, x, y, 2) = quint16(random.bounded(65536));
        }
}

} // namespace

TEST(CLabbyConversion, PixelEncodings)
{
    UPixelF lab;
    UPixel16 lab16;
    lab16.v[0] = 65280; lab16.v[1] = 32768; lab16.v[2] = 32768;
    CLabbyConversion::Lab16ToLabF(lab16, &lab);
    EXPECT_FLOAT_EQ(lab[0], 100.0f);
    EXPECT_FLOAT_EQ(lab[1], 0.0f);
    lab.v[0] = 150.0f; lab.v[1] = 130.0f; lab.v[2] = -300.0f;
    CLabbyConversion::LabFToLab16(lab, &lab16);
    EXPECT_EQ(lab16[0], 65280);
    EXPECT_EQ(lab16[1], 65534); // 127.996 truncated
    EXPECT_EQ(lab16[2], 0);
    CLabbyConversion::LabFToLab16(lab, nullptr);
    UPixelF rgb;
    rgb.v[0] = 0.5f; rgb.v[1] = 1.2f; rgb.v[2] = -0.1f;
    UPixel16 rgb16;
    CLabbyConversion::RGBFToRGB16(rgb, &rgb16);
    EXPECT_EQ(rgb16[0], 32768);
    EXPECT_EQ(rgb16[1], 65535);
    EXPECT_EQ(rgb16[2], 0);

    // Float round trip Lab -> RGB -> Lab through a linear set.
    SLabbyParam p = linearSet();
    lab.v[0] = 60.0f; lab.v[1] = 20.0f; lab.v[2] = -30.0f;
    UPixelF back;
    CLabbyConversion::LabToRGB(lab, &rgb, &p);
    CLabbyConversion::RGBToLab(rgb, &back, &p);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(back[c], lab[c], 0.01f);
}

TEST(CLabbyConversion, ComputedTables)
{
    CLabbyConversion conversion;
    conversion.param = linearSet();
    conversion.InitGammaLut();
    for (int i = 0; i < 65536; i += 101)
        ASSERT_EQ(conversion.pLut[i], i);
    conversion.param.bSRgb = true;
    conversion.InitGammaLut();
    for (int i = 0; i <= 205; ++i) // x <= 0.0031308
        ASSERT_EQ(conversion.pLut[i], quint16(std::floor(12.92f * (i / 65535.0f) * 65535.0f + 0.5f))) << i;
}

TEST(CLabbyConversion, BlackWhiteAndTheTwoForms)
{
    SLabbyParam srgb;
    if (!srgb.Init(kSrgb))
        GTEST_SKIP() << "colord's sRGB profile is not installed";
    for (bool vector : {true, false}) {
        BImage image(1, 2, 1, 3, 2, true, 0);
        sample(image, 0, 0, 0) = 0;
        sample(image, 0, 0, 1) = sample(image, 0, 0, 2) = 32768;
        sample(image, 1, 0, 0) = 65280;
        sample(image, 1, 0, 1) = sample(image, 1, 0, 2) = 32768;
        CLabbyConversion conversion;
        conversion.param = srgb;
        vector ? conversion.ConvertLabToRGBSingle(&image) : conversion.ConvertLabToRGBScalar(&image);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sample(image, 0, 0, c), srgb.pGammaLut[0]);
            // The profile's primaries sum to its D50 white up to its 16-bit
            // fixed-point encoding: white lands on the last table entries.
            EXPECT_GE(sample(image, 1, 0, c), srgb.pGammaLut[65530]) << c;
        }
    }

    // Vector and scalar differ at most where nearest and integer part differ.
    for (bool planar : {true, false}) {
        BImage a(1, 37, 5, 3, 2, planar, 4), b(1, 37, 5, 3, 2, planar, 4);
        fillLab(a, 9);
        fillLab(b, 9);
        CLabbyConversion one, two;
        one.param = linearSet();
        two.param = linearSet();
        one.ConvertLabToRGBSingle(&a);
        two.ConvertLabToRGBScalar(&b);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE(std::abs(sample(a, x, y, c) - sample(b, x, y, c)), 1) << planar << x << y;
    }
}

TEST(CLabbyConversion, EveryStripeOnceAndThreeTables)
{
    BImage whole(1, 40, 30, 3, 2, true, 4), striped(3, 40, 30, 3, 2, true, 4);
    fillLab(whole, 4);
    fillLab(striped, 4);
    CLabbyConversion one, two;
    one.param = linearSet();
    two.param = linearSet();
    one.ConvertLabToRGBSingle(&whole);
    two.ConvertLabToRGBSingle(&striped);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(sample(whole, x, y, c), sample(striped, x, y, c)) << x << "," << y;

    // A destination with three channel tables encodes each channel with its own.
    cmsToneCurve* g22 = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* g10 = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {g22, g10, g22};
    cmsCIExyY d50;
    cmsWhitePointFromTemp(&d50, 5003);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    Profile mixed(cmsCreateRGBProfile(&d50, &primaries, curves));
    SLabbyParam three;
    ASSERT_TRUE(three.Init(mixed.get()));
    ASSERT_EQ(three.nNumCurves, 3);
    BImage image(1, 8, 1, 3, 2, true, 0);
    fillLab(image, 12);
    std::vector<UPixelF> expected;
    for (int x = 0; x < 8; ++x) {
        UPixel16 lab16;
        for (int c = 0; c < 3; ++c)
            lab16.v[c] = sample(image, x, 0, c);
        UPixelF lab, xyz;
        CLabbyConversion::Lab16ToLabF(lab16, &lab);
        CLabbyConversion::LabToXYZ(lab, &xyz, &three);
        expected.push_back(xyz);
    }
    CLabbyConversion conversion;
    conversion.param = three;
    conversion.ConvertLabToRGBScalar(&image);
    const quint16* tables[3] = {three.pGammaLut, three.pGammaLutG, three.pGammaLutB};
    for (int x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) {
            const float v = three.xyzToRgb[c][0] * expected[x][0] + three.xyzToRgb[c][1] * expected[x][1]
                            + three.xyzToRgb[c][2] * expected[x][2];
            const int index = int(std::min(std::max(v, 0.0f), 1.0f) * 65535.0f);
            EXPECT_NEAR(sample(image, x, 0, c), tables[c][index], 2) << x << " " << c;
        }
    cmsFreeToneCurve(g22);
    cmsFreeToneCurve(g10);
}

TEST(CLabbyConversion, AgainstLittleCms)
{
    // sRGB primaries and curve with a D50 white, so Little CMS's relative
    // colorimetric transform and the own conversion share their white.
    const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    Profile rgb(cmsCreateRGBProfile(&d50, &primaries, curves));
    cmsFreeToneCurve(curve);
    SLabbyParam srgb;
    ASSERT_TRUE(srgb.Init(rgb.get()));
    Profile lab(cmsCreateLab2Profile(nullptr));
    cmsHTRANSFORM transform = cmsCreateTransform(lab.get(), TYPE_LabV2_16, rgb.get(), TYPE_RGB_16,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(transform, nullptr);

    // In-gamut Lab: moderate chroma at mid lightness.
    const int width = 64, height = 16;
    BImage image(1, width, height, 3, 2, false, 0);
    std::vector<quint16> input(size_t(width * height * 3));
    QRandomGenerator random(21);
    for (size_t i = 0; i < input.size(); i += 3) {
        input[i] = quint16((20.0 + random.bounded(70.0)) * 652.8);
        input[i + 1] = quint16(((random.bounded(40.0) - 20.0) + 128) * 256);
        input[i + 2] = quint16(((random.bounded(40.0) - 20.0) + 128) * 256);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                sample(image, x, y, c) = input[size_t((y * width + x) * 3 + c)];
    std::vector<quint16> reference(input.size());
    cmsDoTransform(transform, input.data(), reference.data(), cmsUInt32Number(width * height));
    cmsDeleteTransform(transform);

    // The same in double precision: Little CMS's Lab to XYZ, the set's matrix
    // and the curve's exact inverse.
    const double inverseParams[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* forward = cmsBuildParametricToneCurve(nullptr, 4, inverseParams);
    cmsToneCurve* encode = cmsReverseToneCurve(forward);
    std::vector<double> exact(input.size());
    for (size_t i = 0; i < input.size(); i += 3) {
        const cmsCIELab lab = {input[i] / 652.8, input[i + 1] / 256.0 - 128.0, input[i + 2] / 256.0 - 128.0};
        cmsCIEXYZ xyz;
        cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
        for (int c = 0; c < 3; ++c) {
            const double v = srgb.xyzToRgb[c][0] * xyz.X + srgb.xyzToRgb[c][1] * xyz.Y + srgb.xyzToRgb[c][2] * xyz.Z;
            exact[i + size_t(c)] = cmsEvalToneCurveFloat(encode, float(std::min(std::max(v, 0.0), 1.0))) * 65535.0;
        }
    }
    cmsFreeToneCurve(encode);
    cmsFreeToneCurve(forward);

    CLabbyConversion conversion;
    conversion.param = srgb;
    conversion.ConvertLabToRGBSingle(&image);
    int worst = 0;
    double worstExact = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = size_t((y * width + x) * 3 + c);
                worst = std::max(worst, std::abs(sample(image, x, y, c) - reference[i]));
                worstExact = std::max(worstExact, std::abs(sample(image, x, y, c) - exact[i]));
            }
    // Against the same arithmetic in double precision: single precision, the
    // rounded CIE constants and the truncated table index stay within 0.1 %.
    EXPECT_LE(worstExact, 66.0) << "worst difference from the exact result " << worstExact;
    // Little CMS's own 16-bit transform lands up to about 0.7 % off the exact
    // result here (systematically in red); stated tolerance 1.1 %.
    EXPECT_LE(worst, 720) << "worst channel difference " << worst;
}

TEST(CLabbyConversion, MatrixRgbToLab)
{
    // A linear RGB space with D50 white: Little CMS is the oracle.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE romm = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    Profile space(cmsCreateRGBProfile(&d50, &romm, curves));
    cmsFreeToneCurve(linear);
    SLabbyParam p;
    ASSERT_TRUE(p.Init(space.get()));
    cmsMAT3 matrix;
    SLabbyParam::toCmsMAT3(matrix, p.rgbToXyz);
    const cmsCIEXYZ white = {p.whiteXYZ[0], p.whiteXYZ[1], p.whiteXYZ[2]};

    const int width = 16, height = 4;
    BImage image(1, width, height, 3, 2, true, 2);
    std::vector<quint16> input;
    QRandomGenerator random(8);
    for (int y = -2; y < height + 2; ++y)
        for (int x = -2; x < width + 2; ++x)
            for (int c = 0; c < 3; ++c)
                sample(image, x, y, c) = quint16(random.bounded(65536));
    sample(image, -2, -2, 0) = sample(image, -2, -2, 1) = sample(image, -2, -2, 2) = 0;
    sample(image, 5, 3, 0) = sample(image, 5, 3, 1) = sample(image, 5, 3, 2) = 65535;
    for (int y = -2; y < height + 2; ++y)
        for (int x = -2; x < width + 2; ++x)
            for (int c = 0; c < 3; ++c)
                input.push_back(sample(image, x, y, c));

    Profile lab(cmsCreateLab2Profile(nullptr));
    cmsHTRANSFORM transform = cmsCreateTransform(space.get(), TYPE_RGB_16, lab.get(), TYPE_LabV2_16,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    std::vector<quint16> reference(input.size());
    cmsDoTransform(transform, input.data(), reference.data(), cmsUInt32Number(input.size() / 3));
    cmsDeleteTransform(transform);

    CLabbyConversion::ConvertMatrixRgbToLab(&image, white, matrix, 0, 0);
    // The pad is converted too: the corner is black.
    EXPECT_EQ(sample(image, -2, -2, 0), 0);
    EXPECT_EQ(sample(image, -2, -2, 1), 32768);
    EXPECT_EQ(sample(image, -2, -2, 2), 32768);
    EXPECT_NEAR(sample(image, 5, 3, 0), 65280, 1);
    int worst = 0;
    size_t i = 0;
    for (int y = -2; y < height + 2; ++y)
        for (int x = -2; x < width + 2; ++x)
            for (int c = 0; c < 3; ++c, ++i)
                worst = std::max(worst, std::abs(sample(image, x, y, c) - reference[i]));
    // The CIE f() comes from a 65536-entry table indexed by the rounded
    // relative X, Y, Z, in single precision; saturated random colours stay
    // within 0.5 % of Little CMS (about one a* or b* unit).
    EXPECT_LE(worst, 330) << "worst channel difference " << worst;

    CLabbyConversion::ConvertMatrixRgbToLab(nullptr, white, matrix, 0, 0);
}
