#include "cameras/base/CameraReader.h"

#include "CameraTestSupport.h"
#include "cameras/base/DNGWriter.h"
#include "core/base/BError.h"

#include <gtest/gtest.h>

#include <vector>

using cameratest::DebugLines;
using cameratest::PriorityTask;
using cameratest::TestProfile;
using cameratest::TestProfileSource;
using cameratest::TestReader;

namespace {

// A profile matrix under which the white of `kelvin` has the camera colour
// (red, 1, blue).
cmsMAT3 matrixGivingWhite(double kelvin, double red, double blue)
{
    double x = 0;
    double y = 0;
    DNGWriter::get_xy_coord(kelvin, 0.0, x, y);
    const cmsCIExyY chromaticity = {x, y, 1.0};
    cmsCIEXYZ white;
    cmsxyY2XYZ(&white, &chromaticity);
    cmsMAT3 m = {};
    m.v[0].n[0] = red / white.X;
    m.v[1].n[1] = 1.0 / white.Y;
    m.v[2].n[2] = blue / white.Z;
    return m;
}

TEST(ReaderWhiteBalance, PresetMakesTheWhiteOfItsTemperatureNeutral)
{
    TestReader reader;
    reader.reference[0] = 2.0f;
    reader.reference[1] = 1.0f;
    reader.reference[2] = 1.5f;
    const WbValues sunny = reader.createWb(matrixGivingWhite(5200, 0.5, 0.8), 5200);
    EXPECT_EQ(sunny.red, 1.0f);
    EXPECT_EQ(sunny.green, 0.25f);
    EXPECT_EQ(sunny.blue, 0.46875f);
}

TEST(ReaderWhiteBalance, PresetTableFromTheCameraProfile)
{
    TestReader reader;
    EXPECT_TRUE(reader.createWbMap().isEmpty()); // no profile source

    TestProfileSource source;
    auto profile = QSharedPointer<TestProfile>::create(nullptr);
    profile->hasMatrix = true;
    profile->xyzToRgbMatrix = matrixGivingWhite(5200, 0.5, 0.8);
    source.profiles.insert("camera.icc", profile);
    source.profiles.insert("nomatrix.icc", QSharedPointer<TestProfile>::create(nullptr));
    reader.reference[0] = 2.0f;
    reader.reference[2] = 1.5f;

    reader.profile = "missing.icc";
    EXPECT_TRUE(reader.createWbMap().isEmpty());
    reader.profile = "nomatrix.icc";
    EXPECT_TRUE(reader.createWbMap().isEmpty());

    reader.profile = "camera.icc";
    const QMap<CameraReader::eWbMode, WbValues> presets = reader.createWbMap();
    EXPECT_EQ(presets.keys(), (QList<CameraReader::eWbMode>{CameraReader::eIncandescent, CameraReader::eFluorescent,
                                                            CameraReader::eSunny, CameraReader::eCloudy,
                                                            CameraReader::eShady, CameraReader::eFlash}));
    EXPECT_EQ(presets[CameraReader::eSunny].red, 1.0f);
    EXPECT_EQ(presets[CameraReader::eSunny].blue, 0.46875f);
    // Warmer light needs less red gain and more blue gain.
    const CameraReader::eWbMode byTemperature[] = {CameraReader::eIncandescent, CameraReader::eFluorescent,
                                                   CameraReader::eSunny,        CameraReader::eFlash,
                                                   CameraReader::eCloudy,       CameraReader::eShady};
    for (int i = 1; i < 6; ++i) {
        EXPECT_LT(presets[byTemperature[i - 1]].red, presets[byTemperature[i]].red) << i;
        EXPECT_GT(presets[byTemperature[i - 1]].blue, presets[byTemperature[i]].blue) << i;
        EXPECT_EQ(presets[byTemperature[i]].green, 0.25f);
    }
    EXPECT_EQ(source.requested.last(), "camera.icc");
}

// A mosaic of `width` x `height` samples, green-red rows on even rows with
// green in the odd columns (red at even columns), filled with red, green
// and blue levels.
class MosaicTest : public ::testing::Test
{
protected:
    void makeMosaic(int width, int height, unsigned short red, unsigned short green, unsigned short blue)
    {
        reader.rawWidth = width;
        reader.rawHeight = height;
        reader.cropTop = 0;
        reader.cropLeft = 0;
        reader.cropBottom = height - 1;
        reader.cropRight = width - 1;
        reader.gry = 0;
        reader.grx = 1;
        samples.assign(size_t(width) * size_t(height), 0);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const bool greenSite = (c & 1) == ((r & 1) == 0 ? 1 : 0);
                at(r, c) = greenSite ? green : ((r & 1) == 0 ? red : blue);
            }
        }
    }
    unsigned short& at(int row, int column) { return samples[size_t(row) * size_t(reader.rawWidth) + size_t(column)]; }
    // The samples into a strip buffer with the raw width as row length.
    void load()
    {
        data.allocate(samples.size(), reader.rawWidth);
        data.copy(samples.data(), samples.size());
    }
    std::vector<unsigned short> unload()
    {
        std::vector<unsigned short> out(data.size());
        data.copyTo(out.data(), out.size());
        return out;
    }
    void autoWb()
    {
        load();
        reader.calculateAutoWB(data, gains);
    }

    TestReader reader;
    std::vector<unsigned short> samples;
    TBufferedPointer<unsigned short> data;
    float gains[4] = {-1.0f, 7.0f, 8.0f, -1.0f};
};

TEST_F(MosaicTest, AutoWhiteBalanceOfAUniformMosaic)
{
    makeMosaic(64, 64, 1000, 2000, 500);
    DebugLines log;
    autoWb();
    EXPECT_EQ(gains[0], 2.0f);
    EXPECT_EQ(gains[3], 4.0f);
    EXPECT_EQ(gains[1], 7.0f); // the greens are left alone
    EXPECT_EQ(gains[2], 8.0f);
    EXPECT_TRUE(log.contains("---------------- Auto White Balance: 0.5, 0.25, 1"));
}

TEST_F(MosaicTest, AutoWhiteBalanceSamplesEveryEighthRowPairAndEvery32ndColumnPair)
{
    // Active area of 100 x 100 from row 3: rows 8, 9, 16, 17 ... 96, 97 are
    // sampled, and in each the column pairs starting at 1, 33, 65 and 97.
    makeMosaic(110, 110, 1000, 2000, 500);
    reader.cropTop = 3;
    reader.cropBottom = 102;
    reader.cropLeft = 0;
    reader.cropRight = 99;
    for (int r : {3, 4, 10, 98, 104, 105})
        at(r, 2) = at(r, 34) = 60000; // rows that are not sampled
    for (int c : {0, 3, 4, 32, 35, 99, 100})
        at(96, c) = 60000; // columns that are not sampled
    autoWb();
    EXPECT_EQ(gains[0], 2.0f);
    EXPECT_EQ(gains[3], 4.0f);

    // One sampled red site: red maximum 4000, 48 red samples summing to
    // 47 x 1000 + 4000 (average 1062 by integer division).
    at(96, 34) = 4000;
    autoWb();
    EXPECT_FLOAT_EQ(gains[0], (2000.0f / 4000.0f + 2000.0f / 1062.0f) * 0.5f);
    EXPECT_EQ(gains[3], 4.0f);
}

TEST_F(MosaicTest, AutoWhiteBalanceWithoutUsableSamples)
{
    // A black red channel would divide by zero: the gain stays finite.
    makeMosaic(64, 64, 0, 2000, 500);
    autoWb();
    EXPECT_TRUE(std::isfinite(gains[0]));
    EXPECT_EQ(gains[3], 4.0f);

    // An empty active area: all averages and maxima count as balanced.
    makeMosaic(64, 64, 1000, 2000, 500);
    reader.cropBottom = reader.cropTop;
    autoWb();
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_EQ(gains[3], 1.0f);

    // Nothing to measure: the gains are not touched.
    gains[0] = gains[3] = -1.0f;
    TBufferedPointer<unsigned short> empty;
    reader.calculateAutoWB(empty, gains);
    reader.calculateAutoWB(data, nullptr);
    reader.rawWidth = 0;
    reader.calculateAutoWB(data, gains);
    EXPECT_EQ(gains[0], -1.0f);
    EXPECT_EQ(gains[3], -1.0f);
}

TEST_F(MosaicTest, ScaleColorsByTheMultipliersOfEachColour)
{
    // Colour indices: (0,0) red, (0,1) green, (1,0) second green, (1,1) blue.
    reader.cfaFilters = 0xB4B4B4B4;
    reader.m_bitDepth = 12;
    reader.multipliers[0] = 1.0f;  // red
    reader.multipliers[1] = 0.5f;  // green
    reader.multipliers[2] = 0.25f; // second green
    reader.multipliers[3] = 2.0f;  // blue
    struct Case
    {
        int black;
        unsigned short sample;
        int row;
        int column;
        unsigned short expected;
    };
    const Case cases[] = {
        {0, 4095, 0, 0, 16384},  // white point 2^12 - 1, factor 16384 / 4095
        {256, 4095, 0, 0, 16383}, // single-precision factor 16384 / 3839, truncated
        {256, 200, 0, 0, 0},      // below the black level
        {0, 1000, 0, 0, 4000},
        {0, 1000, 0, 1, 2000},
        {0, 1000, 1, 0, 1000},
        {0, 1000, 1, 1, 8001},
        {0, 9000, 1, 1, 65535}, // limited to 16 bits
    };
    for (const Case& c : cases) {
        makeMosaic(4, 4, 0, 0, 0);
        reader.scaleWhite = -1;
        reader.blackLevel = c.black;
        at(c.row, c.column) = c.sample;
        load();
        reader.scaleColors(&data, nullptr);
        EXPECT_EQ(reader.scaleWhite, 4095);
        EXPECT_EQ(unload()[size_t(c.row) * 4 + size_t(c.column)], c.expected)
            << "black " << c.black << ", sample " << c.sample << " at " << c.row << ", " << c.column;
    }
}

TEST_F(MosaicTest, ScaleColorsWorksInActiveAreaCoordinates)
{
    reader.cfaFilters = 0xB4B4B4B4;
    reader.scaleWhite = 4095;
    reader.multipliers[0] = 1.0f;
    reader.multipliers[1] = 0.5f;
    reader.multipliers[2] = 0.25f;
    reader.multipliers[3] = 2.0f;
    makeMosaic(6, 6, 1000, 1000, 1000);
    reader.cropTop = 1;
    reader.cropLeft = 1;
    reader.cropBottom = 4;
    reader.cropRight = 4;
    load();
    reader.scaleColors(&data, nullptr);
    const std::vector<unsigned short> out = unload();
    EXPECT_EQ(out[0 * 6 + 0], 1000); // outside the active area
    EXPECT_EQ(out[5 * 6 + 5], 1000);
    EXPECT_EQ(out[1 * 6 + 1], 4000); // active (0, 0): red
    EXPECT_EQ(out[1 * 6 + 2], 2000); // active (0, 1): green
    EXPECT_EQ(out[2 * 6 + 1], 1000); // active (1, 0): second green
    EXPECT_EQ(out[2 * 6 + 2], 8001); // active (1, 1): blue
}

TEST_F(MosaicTest, ScaleColorsStopsAtTheNextMultipleOf256RowsOnceCancelled)
{
    reader.cfaFilters = 0x94949494;
    reader.scaleWhite = 4095;
    makeMosaic(4, 700, 1000, 1000, 1000);
    load();
    PriorityTask task;
    task.setPriority(10);
    reader.onColour = [&task](int row, int) {
        if (row == 300)
            task.setPriority(-1);
    };
    try {
        reader.scaleColors(&data, &task);
        FAIL() << "not cancelled";
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eCancelled);
        EXPECT_EQ(error.message(), "decompressRawData cancelled");
    }
    const std::vector<unsigned short> out = unload();
    EXPECT_EQ(out[511 * 4 + 3], 4000); // rows before 512 are scaled
    EXPECT_EQ(out[512 * 4], 1000);     // the rest is not

    // Cancelled from the start: nothing is scaled.
    load();
    task.setPriority(-5);
    EXPECT_THROW(reader.scaleColors(&data, &task), BError);
    EXPECT_EQ(unload()[0], 1000);
}

TEST_F(MosaicTest, ScaleColorsLeavesDataAloneWhenWhiteIsNotAboveBlack)
{
    makeMosaic(4, 4, 1000, 1000, 1000);
    reader.scaleWhite = 500;
    reader.blackLevel = 500;
    load();
    DebugLines log;
    reader.scaleColors(&data, nullptr);
    EXPECT_EQ(unload(), samples);
    EXPECT_TRUE(log.contains("CameraReader::scaleColors"));
}

} // namespace
