#include "cameras/base/CameraColorSpace.h"
#include "cameras/base/DNGWriter.h"

#include "CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using cameratest::TestProfile;
using cameratest::TestProfileSource;
using cameratest::TestReader;

namespace {

TEST(TemperatureConversion, TemperatureAndTintToChromaticity)
{
    struct Case
    {
        double kelvin;
        double tint;
        double x;
        double y;
    };
    const Case cases[] = {
        {5000, 0, 0.34510, 0.35162},   // on the 200-mired line
        {6500, 0, 0.31353, 0.32353},
        {6500, 10, 0.31274, 0.32919},
        {4000, -20, 0.37594, 0.36013}, // on the 250-mired line
        {200000, 0, 0.24122, 0.23602}, // hotter than the table: its first two lines
    };
    for (const Case& c : cases) {
        double x = 0;
        double y = 0;
        DNGWriter::get_xy_coord(c.kelvin, c.tint, x, y);
        EXPECT_NEAR(x, c.x, 5e-6) << c.kelvin << " K, tint " << c.tint;
        EXPECT_NEAR(y, c.y, 5e-6) << c.kelvin << " K, tint " << c.tint;
    }
}

TEST(TemperatureConversion, ChromaticityToTemperatureAndTint)
{
    struct Case
    {
        double x;
        double y;
        double kelvin;
        double tint;
        double kelvinTolerance;
        double tintTolerance;
    };
    const Case cases[] = {
        {0.3457, 0.3585, 5000.71, 9.56, 0.005, 0.005},
        {0.3127, 0.3290, 6503.71, 9.77, 0.005, 0.005},
    };
    for (const Case& c : cases) {
        double kelvin = 0;
        double tint = 0;
        DNGWriter::getTemp(c.x, c.y, kelvin, tint);
        EXPECT_NEAR(kelvin, c.kelvin, c.kelvinTolerance) << c.x << ", " << c.y;
        EXPECT_NEAR(tint, c.tint, c.tintTolerance) << c.x << ", " << c.y;
    }
}

TEST(TemperatureConversion, RoundTripsAndTheEndsOfTheTable)
{
    struct Case
    {
        double kelvin;
        double tint;
        double kelvinBack;
        double tintBack;
        double tolerance;
    };
    const Case cases[] = {
        {5000, 0, 5000, 0, 1e-6},
        {4000, -20, 4000, -20, 1e-6},
        {6500, 0, 6500.009, 0, 0.001}, // the two directions are not exact inverses
        {6500, 10, 6500.009, 10, 0.001},
        {1500, 0, 1e6 / 600, 0.495, 0.001},   // beyond the coolest line
        {1000, 0, 1e6 / 600, std::nan(""), 1e-6},
        {200000, 0, 100000, std::nan(""), 1e-6}, // beyond the hottest line
        {1e6, 0, 100000, std::nan(""), 1e-6},
    };
    for (const Case& c : cases) {
        double x = 0;
        double y = 0;
        DNGWriter::get_xy_coord(c.kelvin, c.tint, x, y);
        double kelvin = 0;
        double tint = 0;
        DNGWriter::getTemp(x, y, kelvin, tint);
        EXPECT_NEAR(kelvin, c.kelvinBack, c.tolerance * c.kelvinBack) << c.kelvin << " K, tint " << c.tint;
        if (!std::isnan(c.tintBack)) {
            EXPECT_NEAR(tint, c.tintBack, c.tolerance < 1e-3 ? 1e-4 : 0.001) << c.kelvin << " K, tint " << c.tint;
        }
        EXPECT_GE(kelvin, 1e6 / 600 - 1e-9);
        EXPECT_LE(kelvin, 100000 + 1e-9);
    }
}

// Points of the Planckian locus (published CIE 1931 chromaticities, four
// decimals) come back at their temperature with almost no tint, across the
// whole table.
TEST(TemperatureConversion, AgreesWithThePlanckianLocus)
{
    struct Case
    {
        double kelvin;
        double x;
        double y;
    };
    const Case cases[] = {{2000, 0.5267, 0.4133}, {2500, 0.4770, 0.4137}, {3000, 0.4369, 0.4041},
                          {4000, 0.3805, 0.3768}, {5000, 0.3451, 0.3516}, {10000, 0.2807, 0.2884}};
    for (const Case& c : cases) {
        double kelvin = 0;
        double tint = 0;
        DNGWriter::getTemp(c.x, c.y, kelvin, tint);
        EXPECT_NEAR(kelvin, c.kelvin, c.kelvin * 0.003) << c.kelvin;
        EXPECT_NEAR(tint, 0.0, 1.5) << c.kelvin;
        double x = 0;
        double y = 0;
        DNGWriter::get_xy_coord(c.kelvin, 0.0, x, y);
        EXPECT_NEAR(x, c.x, 3e-4) << c.kelvin;
        EXPECT_NEAR(y, c.y, 3e-4) << c.kelvin;
    }
}

// The matrix of a space must be what Little CMS builds into the colorant
// tags of a matrix profile of the same white and primaries.
TEST(CameraColorSpaceTest, RgbToXyzMatchesLittleCmsColorants)
{
    struct Space
    {
        const char* name;
        cmsCIExyY white;
        cmsCIExyYTRIPLE primaries;
    };
    cmsCIExyY d50;
    cmsXYZ2xyY(&d50, &CameraColorSpace::defaultWhitePoint());
    const Space spaces[] = {
        {"default camera space", d50, CameraColorSpace::defaultPrimaries()},
        {"sRGB primaries, D65", {0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}},
        {"wide primaries, illuminant A", {0.44757, 0.40745, 1.0},
         {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}}},
    };
    for (const Space& space : spaces) {
        cmsMAT3 matrix;
        ASSERT_TRUE(CameraColorSpace::rgbToXyz(space.white, space.primaries, matrix)) << space.name;
        cmsHPROFILE profile = cmsCreateRGBProfile(&space.white, &space.primaries, nullptr);
        ASSERT_NE(profile, nullptr);
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int column = 0; column < 3; ++column) {
            const auto* colorant = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
            ASSERT_NE(colorant, nullptr);
            // The tags hold 16.16 fixed point.
            EXPECT_NEAR(matrix.v[0].n[column], colorant->X, 3e-5) << space.name << " column " << column;
            EXPECT_NEAR(matrix.v[1].n[column], colorant->Y, 3e-5) << space.name << " column " << column;
            EXPECT_NEAR(matrix.v[2].n[column], colorant->Z, 3e-5) << space.name << " column " << column;
        }
        cmsCloseProfile(profile);
    }

    cmsMAT3 unchanged = {};
    const cmsCIExyYTRIPLE collinear = {{0.1, 0.1, 1}, {0.2, 0.2, 1}, {0.3, 0.3, 1}};
    EXPECT_FALSE(CameraColorSpace::rgbToXyz(d50, collinear, unchanged));
    EXPECT_FALSE(CameraColorSpace::rgbToXyz({0.3, 0.0, 1.0}, CameraColorSpace::defaultPrimaries(), unchanged));
    EXPECT_EQ(unchanged.v[0].n[0], 0.0);
}

TEST(CameraColorSpaceTest, QuantisesLikeASixteenBitSample)
{
    struct Case
    {
        float value;
        quint16 expected;
    };
    const Case cases[] = {{16384.0f, 16384}, {16384.9f, 16384}, {65535.0f, 65535}, {65536.0f, 65535},
                          {1.0e9f, 65535},   {-1.0f, 65535},    {-65537.5f, 65535}, {std::nanf(""), 0},
                          {-std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CameraColorSpace::quantise(c.value), c.expected) << c.value;
}

class CalcTempTest : public ::testing::Test
{
protected:
    // The reader's reference multipliers.
    void SetUp() override
    {
        reader.reference[0] = 2.0f;
        reader.reference[1] = 1.0f;
        reader.reference[2] = 1.5f;
    }

    static void temperatureOfColour(const cmsMAT3& matrix, double r, double g, double b, int& kelvin, int& tint)
    {
        const double rgb[3] = {r, g, b};
        ASSERT_TRUE(CameraColorSpace::temperatureOf(matrix, rgb, kelvin, tint));
    }

    TestReader reader;
};

TEST_F(CalcTempTest, NeutralMultipliersGiveTheWhitePointOfTheDefaultSpace)
{
    int kelvin = 0;
    int tint = 0;
    ASSERT_TRUE(reader.calcTemp(2.0f, 1.0f, 1.5f, &kelvin, &tint));
    // Equal channels (16384 / 65535 each) are the D50 white: about 5000.7 K
    // and tint 9.6, truncated.
    EXPECT_EQ(kelvin, 5000);
    EXPECT_EQ(tint, 9);

    // Scaling all multipliers alike keeps the colour neutral.
    ASSERT_TRUE(reader.calcTemp(1.0f, 0.5f, 0.75f, &kelvin, &tint));
    EXPECT_EQ(kelvin, 5000);
    EXPECT_EQ(tint, 9);
}

TEST_F(CalcTempTest, MultipliersSetTheColourOfTheLight)
{
    int kelvin = 0;
    int tint = 0;
    int expectedKelvin = 0;
    int expectedTint = 0;
    // Half the reference red: red 32768 / 65535, the others 16384 / 65535.
    ASSERT_TRUE(reader.calcTemp(1.0f, 1.0f, 1.5f, &kelvin, &tint));
    temperatureOfColour(CameraColorSpace::defaultRgbToXyz(), 32768 / 65535.0, 16384 / 65535.0, 16384 / 65535.0,
                        expectedKelvin, expectedTint);
    EXPECT_EQ(kelvin, expectedKelvin);
    EXPECT_EQ(tint, expectedTint);
    EXPECT_LT(kelvin, 5000); // more red: warmer light

    // More than four times below the reference, a channel saturates at
    // 65535, that is 1.0: a fifth and an eighth of the red give the same.
    int fifthKelvin = 0;
    int fifthTint = 0;
    ASSERT_TRUE(reader.calcTemp(0.4f, 1.0f, 1.5f, &fifthKelvin, &fifthTint));
    ASSERT_TRUE(reader.calcTemp(0.25f, 1.0f, 1.5f, &kelvin, &tint));
    EXPECT_EQ(kelvin, fifthKelvin);
    EXPECT_EQ(tint, fifthTint);
    temperatureOfColour(CameraColorSpace::defaultRgbToXyz(), 1.0, 16384 / 65535.0, 16384 / 65535.0, expectedKelvin,
                        expectedTint);
    EXPECT_EQ(kelvin, expectedKelvin);
}

TEST_F(CalcTempTest, RefusesRedOrBlueNotAboveZeroAndWritesNothing)
{
    const float refused[][3] = {{0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, -1.0f}, {std::nanf(""), 1.0f, 1.0f}};
    for (const auto& m : refused) {
        int kelvin = 1234;
        int tint = 56;
        EXPECT_FALSE(reader.calcTemp(m[0], m[1], m[2], &kelvin, &tint));
        EXPECT_FALSE(reader.calcTemp(m[0], m[1], m[2], nullptr, nullptr));
        EXPECT_EQ(kelvin, 1234);
        EXPECT_EQ(tint, 56);
        EXPECT_EQ(reader.asShotKelvin, 5000);
        EXPECT_EQ(reader.asShotTint, 0);
    }
    // A zero reference gives no colour at all.
    reader.reference[0] = reader.reference[1] = reader.reference[2] = 0.0f;
    int kelvin = 1234;
    EXPECT_FALSE(reader.calcTemp(1.0f, 1.0f, 1.0f, &kelvin, nullptr));
    EXPECT_EQ(kelvin, 1234);
    EXPECT_EQ(reader.asShotKelvin, 5000);
}

TEST_F(CalcTempTest, NullOutputsWriteTheAsShotFields)
{
    int kelvin = 0;
    int tint = 0;
    ASSERT_TRUE(reader.calcTemp(1.0f, 1.0f, 1.5f, &kelvin, &tint));
    EXPECT_EQ(reader.asShotKelvin, 5000);
    EXPECT_EQ(reader.asShotTint, 0);

    ASSERT_TRUE(reader.calcTemp(1.0f, 1.0f, 1.5f, nullptr, &tint));
    EXPECT_EQ(reader.asShotKelvin, kelvin);
    EXPECT_EQ(reader.asShotTint, 0);
    ASSERT_TRUE(reader.calcTemp(2.0f, 1.0f, 1.5f, &kelvin, nullptr));
    EXPECT_EQ(reader.asShotTint, 9);
}

TEST_F(CalcTempTest, UsesTheCameraProfileColorantsElseTheDefaultSpace)
{
    TestProfileSource source;
    auto srgb = QSharedPointer<TestProfile>::create(cameratest::createSrgbPrimariesProfile());
    source.profiles.insert("camera.icc", srgb);
    source.profiles.insert("gray.icc", QSharedPointer<TestProfile>::create(cmsCreateGrayProfile(cmsD50_xyY(), nullptr)));

    // The colorant tags, used directly as the matrix's columns.
    cmsMAT3 colorants;
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb->handle(), tags[column]));
        ASSERT_NE(xyz, nullptr);
        colorants.v[0].n[column] = xyz->X;
        colorants.v[1].n[column] = xyz->Y;
        colorants.v[2].n[column] = xyz->Z;
    }
    int expectedKelvin = 0;
    int expectedTint = 0;
    temperatureOfColour(colorants, 32768 / 65535.0, 16384 / 65535.0, 12288 / 65535.0, expectedKelvin, expectedTint);

    reader.profile = "camera.icc";
    int kelvin = 0;
    int tint = 0;
    ASSERT_TRUE(reader.calcTemp(1.0f, 1.0f, 2.0f, &kelvin, &tint));
    EXPECT_NEAR(kelvin, expectedKelvin, 1);
    EXPECT_NEAR(tint, expectedTint, 1);
    EXPECT_EQ(source.requested, QStringList("camera.icc"));
    EXPECT_EQ(srgb->locks, 1);
    EXPECT_EQ(srgb->unlocks, 1);

    // A profile without colorants, and a name no profile has, fall back.
    int defaultKelvin = 0;
    int defaultTint = 0;
    temperatureOfColour(CameraColorSpace::defaultRgbToXyz(), 32768 / 65535.0, 16384 / 65535.0, 12288 / 65535.0,
                        defaultKelvin, defaultTint);
    EXPECT_NE(defaultKelvin, expectedKelvin);
    for (const char* name : {"gray.icc", "missing.icc"}) {
        reader.profile = name;
        ASSERT_TRUE(reader.calcTemp(1.0f, 1.0f, 2.0f, &kelvin, &tint)) << name;
        EXPECT_EQ(kelvin, defaultKelvin) << name;
        EXPECT_EQ(tint, defaultTint) << name;
    }
}

} // namespace
