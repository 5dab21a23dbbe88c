#include "color/SLabbyParam.h"

#include "image/CLBuffer.h"

#include "ColorTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <vector>

namespace {

using colortest::ContextOnly;
using colortest::Curve;
using colortest::Profile;
using colortest::rgbProfile;

const QString kColord = QStringLiteral("/usr/share/color/icc/colord/");





} // namespace

TEST(SLabbyParam, WorkingSpacesFromColordProfiles)
{
    const QStringList names = QDir(kColord).entryList({QStringLiteral("*RGB*.icc")}, QDir::Files);
    if (names.isEmpty())
        GTEST_SKIP() << "colord profiles are not installed";
    int checked = 0;
    for (const QString& name : names) {
        SLabbyParam p;
        const QString path = kColord + name;
        ASSERT_TRUE(p.Init(path)) << qPrintable(name);
        // The library's D50, whatever white the profile records.
        EXPECT_NEAR(p.whiteXYZ[0], 0.9642, 1e-4);
        EXPECT_NEAR(p.whiteXYZ[1], 1.0, 1e-4);
        EXPECT_NEAR(p.whiteXYZ[2], 0.8249, 1e-4);
        Profile profile(cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r"));
        const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int c = 0; c < 3; ++c) {
            auto* xyz = static_cast<cmsCIEXYZ*>(cmsReadTag(profile.get(), colorants[c]));
            if (!xyz)
                continue;
            EXPECT_NEAR(p.rgbToXyz[0][c], xyz->X, 2e-3) << qPrintable(name);
            EXPECT_NEAR(p.rgbToXyz[1][c], xyz->Y, 2e-3) << qPrintable(name);
            EXPECT_NEAR(p.rgbToXyz[2][c], xyz->Z, 2e-3) << qPrintable(name);
        }
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += double(p.xyzToRgb[r][k]) * p.rgbToXyz[k][c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5);
            }
            EXPECT_EQ(p.rgbToXyz[r][3], 0.0f);
        }
        EXPECT_TRUE(p.bProfileLut);
        EXPECT_EQ(p.nNumCurves, 1) << qPrintable(name);
        auto* red = static_cast<cmsToneCurve*>(cmsReadTag(profile.get(), cmsSigRedTRCTag));
        EXPECT_FLOAT_EQ(p.fGamma, float(cmsEstimateGamma(red, 0.01)));
        ++checked;
    }
    SLabbyParam adobe;
    if (adobe.Init(kColord + QStringLiteral("AdobeRGB1998.icc"))) {
        EXPECT_NEAR(adobe.fGamma, 2.2, 0.01);
    }
    EXPECT_GE(checked, 5);
    SLabbyParam missing;
    EXPECT_FALSE(missing.Init(kColord + QStringLiteral("missing.icc")));
    EXPECT_FALSE(missing.Init(cmsHPROFILE(nullptr)));
}

TEST(SLabbyParam, CurveCountsAndTableLayouts)
{
    Curve linear(cmsBuildGamma(nullptr, 1.0));
    Curve g22(cmsBuildGamma(nullptr, 2.2));
    Curve g18(cmsBuildGamma(nullptr, 1.8));

    Profile flat = rgbProfile(linear.get(), linear.get(), linear.get());
    SLabbyParam p;
    ASSERT_TRUE(p.Init(flat.get()));
    ASSERT_TRUE(p.InitInverseGamma(flat.get()));
    ASSERT_TRUE(p.Init8bitGamma(flat.get()));
    EXPECT_EQ(p.nNumCurves, 1);
    EXPECT_FLOAT_EQ(p.fGamma, 1.0f);
    EXPECT_EQ(p.pGammaLutG, nullptr);
    for (int i = 0; i < 65536; i += 97) {
        ASSERT_EQ(p.pGammaLut[i], i);
        ASSERT_EQ(p.pInvGammaLut[i], i);
    }
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(p.pGammaLut8[i], i);
        ASSERT_EQ(p.pInvGammaLut8[i], i);
    }

    Profile mixed = rgbProfile(g22.get(), g18.get(), g22.get());
    SLabbyParam q;
    ASSERT_TRUE(q.Init(mixed.get()));
    ASSERT_TRUE(q.InitInverseGamma(mixed.get()));
    ASSERT_TRUE(q.Init8bitGamma(mixed.get()));
    EXPECT_EQ(q.nNumCurves, 3);
    ASSERT_NE(q.pGammaLutG, nullptr);
    EXPECT_EQ(q.pGammaLutG, q.pGammaLut + 65536);
    EXPECT_EQ(q.pInvGammaLutB, q.pInvGammaLut + 131072);
    EXPECT_EQ(q.pGammaLut8B, q.pGammaLut8 + 512);
    EXPECT_EQ(q.pInvGammaLut[32768], cmsEvalToneCurve16(g22.get(), 32768));
    EXPECT_EQ(q.pInvGammaLutG[32768], cmsEvalToneCurve16(g18.get(), 32768));
    EXPECT_NE(q.pGammaLut[16384], q.pGammaLutG[16384]);
    EXPECT_EQ(q.pInvGammaLut8G[128], quint8(std::floor(cmsEvalToneCurve16(g18.get(), 128 * 257) / 257.0 + 0.5)));

    // Deep copies: separate tables, equal contents, no device copy.
    SLabbyParam copy(q);
    EXPECT_NE(copy.pGammaLut, q.pGammaLut);
    EXPECT_EQ(copy.pGammaLutG, copy.pGammaLut + 65536);
    EXPECT_EQ(std::vector<quint16>(copy.pGammaLut, copy.pGammaLut + 196608),
              std::vector<quint16>(q.pGammaLut, q.pGammaLut + 196608));
    EXPECT_EQ(copy.pInvGammaLut8B[200], q.pInvGammaLut8B[200]);
    EXPECT_EQ(copy.clGammaLut, nullptr);
    const quint16* before = copy.pGammaLut;
    copy = copy;
    EXPECT_EQ(copy.pGammaLut, before);
    copy = p;
    EXPECT_EQ(copy.nNumCurves, 1);
    EXPECT_EQ(copy.pGammaLutG, nullptr);
    EXPECT_EQ(copy.pGammaLut[1234], 1234);
}

TEST(SLabbyParam, FromChromaticities)
{
    // sRGB's primaries and D65 white, adapted to D50: the matrix of sRGB profiles.
    SLabbyParam p;
    const colortest::Chromaticities srgb;
    const UPixelF white = srgb.white, red = srgb.red, green = srgb.green, blue = srgb.blue;
    ASSERT_TRUE(p.Init(2.2f, white, red, green, blue, true));
    const double expected[3][3] = {{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.rgbToXyz[r][c], expected[r][c], 1e-3);
    EXPECT_TRUE(p.bSRgb);
    EXPECT_FALSE(p.bProfileLut);
    EXPECT_NEAR(p.whiteXYZ[0], 0.3127 / 0.3290, 1e-4);

    SLabbyParam singular;
    EXPECT_FALSE(singular.Init(2.2f, white, red, red, red, false));

    FMatrixType m;
    m[0][0] = 2.0f;
    SLabbyParam given;
    EXPECT_TRUE(given.Init(1.8f, 0.9f, 1.0f, 0.8f, &m, false));
    EXPECT_EQ(given.xyzToRgb[0][0], 2.0f);
    cmsMAT3 asDouble;
    SLabbyParam::toCmsMAT3(asDouble, given.xyzToRgb);
    EXPECT_EQ(asDouble.v[0].n[0], 2.0);
}

TEST(SLabbyParam, DeviceCopyOfTheEncodingTable)
{
    Curve g22(cmsBuildGamma(nullptr, 2.2));
    Curve g18(cmsBuildGamma(nullptr, 1.8));
    Profile mixed = rgbProfile(g22.get(), g18.get(), g22.get());
    SLabbyParam p;
    ASSERT_TRUE(p.Init(mixed.get()));

    CLBufferManager::install(nullptr);
    EXPECT_EQ(p.gammaLutCL(), nullptr); // no OpenCL: null, and the next call tries again

    ContextOnly manager;
    if (!manager.context())
        GTEST_SKIP() << "no OpenCL device";
    CLBufferManager::install(&manager);
    cl_mem buffer = p.gammaLutCL();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(p.gammaLutCL(), buffer);
    size_t size = 0;
    clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof(size), &size, nullptr);
    EXPECT_EQ(size, 393216u);
    cl_command_queue queue = clCreateCommandQueue(manager.context(), manager.device, 0, nullptr);
    std::vector<quint16> back(196608);
    ASSERT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, size, back.data(), 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(back, std::vector<quint16>(p.pGammaLut, p.pGammaLut + 196608));
    clReleaseCommandQueue(queue);
    SLabbyParam copy(p);
    EXPECT_EQ(copy.clGammaLut, nullptr);
    CLBufferManager::install(nullptr);
}
