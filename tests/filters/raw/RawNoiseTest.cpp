// The raw noise stage: derived threshold values, the impulse and smoothing
// passes on small mosaics, and the stage's run conditions through a tile
// stack.
#include "RawPipeSupport.h"

#include "core/base/BError.h"
#include "filters/raw/RawNoiseFilter.h"
#include "filters/raw/RawNoiseMath.h"
#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace RawNoiseMath;

namespace {

// A 16 x 16 mosaic plane, flat unless set; green where x + y is even
// (grx = gry = 0).
struct Mosaic
{
    static constexpr int kSide = 16;
    std::vector<quint16> samples = std::vector<quint16>(kSide * kSide, 1000);
    quint16& at(int x, int y) { return samples[size_t(y * kSide + x)]; }
    Plane plane() { return Plane{samples.data(), kSide, kSide, kSide}; }
};

} // namespace

TEST(RawNoise, DerivedThresholds)
{
    struct Case
    {
        bool exif;
        int iso, exponent;
        bool smooth, haveLimit;
        int limitOption;
        int t, b, l;
    } cases[] = {
        {true, 1600, 0, true, true, 50, 800, 50, 400},
        {false, 1600, 100, true, true, 50, 400, 50, 200}, // no EXIF: the exponent has no effect
        {true, 1600, 50, true, true, 50, 1600, 50, 800},
        {true, 1600, -300, true, true, 50, 200, 50, 100}, // exponent clamped to -100
        {true, 0, 0, true, true, 50, 0, 50, 0},
        {true, 1, 0, true, true, 50, 0, 50, 0},
        {true, 1601, 0, true, true, 0, 800, 100, 800},   // limit 0: L = T
        {true, 1600, 0, true, true, 150, 800, 0, 0},      // blend clamped to 0
        {true, 1600, 0, false, true, 0, 800, 50, 400},    // smoothing off: blend 50
        {true, 1600, 0, true, false, 0, 800, 50, 400},    // absent limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "iso " << c.iso << " exponent " << c.exponent << " limit " << c.limitOption);
        const int t = threshold(c.exif, c.iso, c.exponent);
        const int b = blendPercentage(c.smooth, c.haveLimit, c.limitOption);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(lowerLimit(b, t), c.l);
    }
}

// A spike is pulled to its same-colour neighbours' range; photosites of the
// same colour that are not among the eight neighbours do not count.
TEST(RawNoise, ImpulsePassClampsToSameColourNeighbours)
{
    struct Case
    {
        int x, y;          // the spike (green when x + y is even)
        quint16 value;
        int nx, ny;        // one neighbour raised or lowered
        quint16 neighbour;
        int ox, oy;        // a same-colour photosite outside the neighbourhood
        quint16 expected;
    } cases[] = {
        {6, 6, 16000, 6, 4, 1050, 8, 8, 1050},  // hot green: (0,-2) counts, (2,2) does not
        {6, 6, 16000, 5, 7, 1070, 6, 10, 1070}, // hot green, diagonal neighbour
        {6, 6, 0, 8, 6, 950, 4, 4, 950},        // dead green lifted to the smallest
        {7, 6, 16000, 9, 8, 1040, 8, 7, 1040},  // hot red/blue: (2,2) counts, the green (1,1) not
        {7, 6, 0, 7, 4, 960, 7, 10, 960},       // dead red/blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spike " << c.value << " at " << c.x << "," << c.y);
        Mosaic m;
        m.at(c.x, c.y) = c.value;
        m.at(c.nx, c.ny) = c.neighbour;
        m.at(c.ox, c.oy) = c.value; // as extreme as the spike, but not a neighbour
        Plane p = m.plane();
        impulse(p, 0, 0);
        EXPECT_EQ(m.at(c.x, c.y), c.expected);
    }
}

// ISO 1600, t = 0: T = 800, L = 400. A green spanning 300 is blended half
// way to its median and takes its red or blue partner along; one spanning
// 900 is kept, and so is its partner.
TEST(RawNoise, SmoothingBlendsFlatNeighbourhoods)
{
    struct Case
    {
        quint16 greenSpread; // the largest green neighbour (others 1000..1100)
        int limit;
        int t;
        quint16 green, partner;
    } cases[] = {
        // nine greens 1000 x4, 1100 x2, 1150, 1200, 1300: median 1100, range
        // 300 -> r = 400: (1100 x 400 + 1150 x 400) / 800. Partner: eight
        // 2000 and itself 2100, range 100 -> (2000 x 400 + 2100 x 400) / 800.
        {1300, 400, 800, 1125, 2050},
        {1900, 400, 800, 1150, 2100},  // range 900 reaches T: both kept
        {1300, 800, 800, 1150, 2100},  // L = T: every photosite keeps its value
        {1300, 0, 800, 1100 + 50 * 300 / 800, 2000 + 100 * 100 / 800},
        {1300, 400, 0, 1150, 2100},    // T = 0 smooths nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spread " << c.greenSpread << " L " << c.limit << " T " << c.t);
        Mosaic m;
        // The pair at row 6: green at column 6, red/blue at column 7 (pairs
        // start at column 2).
        const int gx = 6, gy = 6;
        const int green[8][2] = {{0, -2}, {-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}, {0, 2}};
        const quint16 values[8] = {1000, 1000, 1000, 1000, 1100, 1100, 1200, c.greenSpread};
        for (int i = 0; i < 8; ++i)
            m.at(gx + green[i][0], gy + green[i][1]) = values[i];
        m.at(gx, gy) = 1150;
        for (int dy = -2; dy <= 2; dy += 2)
            for (int dx = -2; dx <= 2; dx += 2)
                m.at(7 + dx, gy + dy) = 2000;
        m.at(7, gy) = 2100;
        Mosaic copy = m;
        Plane p = m.plane();
        smooth(p, copy.plane(), c.t, c.limit, 0, 0);
        EXPECT_EQ(m.at(gx, gy), c.green);
        EXPECT_EQ(m.at(7, gy), c.partner);
    }
}

// The exchange network against a full sort, over random nine-sample sets
// with many ties.
TEST(RawNoise, MedianNetworkFindsMinimumMedianAndMaximum)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> value(0, 12);
    for (int round = 0; round < 5000; ++round) {
        int p[9];
        for (int& v : p)
            v = value(random);
        int sorted[9];
        std::copy(p, p + 9, sorted);
        std::sort(sorted, sorted + 9);
        median9(p);
        ASSERT_EQ(p[0], sorted[0]);
        ASSERT_EQ(p[4], sorted[4]);
        ASSERT_EQ(p[8], sorted[8]);
    }
}

namespace {

void setRawNoiseOptions(Settings& settings, bool enabled, bool smooth)
{
    OptionList* options = settings.layerByID(0)->options;
    options->setBool(FactoryOption::rn_enabled, 0, enabled, false);
    options->setBool(FactoryOption::rn_smooth_enabled, 0, smooth, false);
}

} // namespace

TEST(RawNoise, RunsOnlyWhenEnabledAtFullSize)
{
    filtertest::RawVersion version;
    RawNoiseFilter filter;
    struct Case
    {
        bool set, enabled;
        int mip;
        bool runs;
    } cases[] = {{false, false, 0, false}, {true, true, 0, true}, {true, false, 0, false}, {true, true, 1, false}};
    for (const Case& c : cases) {
        version.configure = [&c](Settings& s) {
            if (c.set)
                setRawNoiseOptions(s, c.enabled, false);
        };
        std::unique_ptr<ProcessingSettings> settings(version.processingSettingsAcquire());
        PipeSettings pipe(c.mip, false, nullptr, nullptr);
        EXPECT_EQ(filter.needsToRun(*settings, pipe), c.runs) << c.set << c.enabled << c.mip;
    }
    Settings noLayers(false);
    PipeSettings pipe(0, false, nullptr, nullptr);
    try {
        filter.needsToRun(ProcessingSettings(&noLayers), pipe);
        ADD_FAILURE() << "no base layer accepted";
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eNullLayer);
    }
}

// Through a tile stack: a hot photosite of the sensor data is gone after
// the stage; three-value data passes untouched.
TEST(RawNoise, StageCleansTheMosaicTileAndLeavesThreeValueData)
{
    for (int dataFormat : {0, 1}) {
        SCOPED_TRACE(dataFormat);
        const int run = dataFormat ? 3 * 24 : 24;
        filtertest::RawPipe f(dataFormat, 24, 20, run);
        f.reader.cropRight = 23;
        f.reader.cropBottom = 19;
        std::vector<quint16> samples(size_t(run) * 20, 3000);
        samples[size_t(10 * run + 10)] = 16000;
        f.fill(samples);
        RawNoiseFilter filter;
        f.add(&filter);
        f.iso = 800;
        f.version.configure = [](Settings& s) { setRawNoiseOptions(s, true, true); };
        AssetPtr<StackTile> tile = f.run(0);
        ASSERT_EQ(tile->status(), 0);
        EXPECT_EQ(filtertest::sample(tile->image(), 0, 10, 10), dataFormat ? 16000 : 3000);
    }
}
