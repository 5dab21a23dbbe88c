#include "cameras/base/CWbLut.h"

#include "CameraTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Restores the developer switches whatever a test did with them.
class CWbLutTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CWbLut::s_subtractBlack = true;
        CWbLut::s_scaleInput = true;
        CWbLut::s_applyGains = true;
    }
};

TEST_F(CWbLutTest, MapsToFourteenBitsWithBlackWhiteAndGain)
{
    struct Case
    {
        int bits;
        int black;
        int white;
        float gain;
        int input;
        int expected;
    };
    const Case cases[] = {
        {12, 0, 4095, 1.0f, 0, 0},
        {12, 0, 4095, 1.0f, 2048, 8192},
        {12, 0, 4095, 1.0f, 4095, 16380},
        {12, 0, 4095, 1.0f, 5000, 16380},  // clipped to the white level
        {12, 256, 4095, 1.0f, 200, 0},     // below the black level
        {12, 0, 4095, 2.0f, 4095, 32760},  // a gain lifts the clip point
        {12, 0, 4095, 2.0f, 8191, 32760},
        {12, 0, 4095, 20.0f, 8191, 65535}, // limited to 16 bits
        {14, 0, 16383, 1.0f, 16383, 16383},
        {14, 128, 4095, 1.0f, 512, 0},      // 12-bit levels: black 512, white 16380
        {14, 128, 4095, 1.0f, 16380, 16382}, // single-precision slope 16383 / 15868
        {14, 128, 4095, 1.0f, 20000, 16383},
        {16, 0, 65535, 1.0f, 65535, 16383}, // deeper data shifts right
        {16, 0, 65535, 1.0f, 1000, 250},
        {8, 0, 255, 1.0f, 255, 16320},
    };
    for (const Case& c : cases) {
        CWbLut lut;
        const float gains[4] = {c.gain, c.gain, c.gain, c.gain};
        ASSERT_TRUE(lut.init(c.bits, c.black, c.white, gains)) << c.bits << " " << c.white;
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(lut.table[lut.channelOffset[channel] + quint32(c.input)], c.expected)
                << c.bits << " bits, black " << c.black << ", white " << c.white << ", gain " << c.gain << ", input "
                << c.input;
        }
    }
}

TEST_F(CWbLutTest, LayoutAndTwelveBitLevelsOfDeeperData)
{
    CWbLut lut;
    const unsigned int blacks[4] = {128, 130, 132, 134};
    const float gains[4] = {1.0f, 1.5f, 1.5f, 2.0f};
    ASSERT_TRUE(lut.init(14, blacks, 4095, gains));
    EXPECT_EQ(lut.white, 16380);
    EXPECT_EQ(lut.black[0], 512u);
    EXPECT_EQ(lut.black[3], 536u);
    EXPECT_EQ(lut.maxValue, 16383);
    EXPECT_EQ(lut.size, 32768);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(lut.channelOffset[c], quint32(c * 32768));
    // Each channel uses its own black level and gain.
    EXPECT_EQ(lut.channel(0)[512], 0);
    EXPECT_GT(lut.channel(0)[520], 0);
    EXPECT_EQ(lut.channel(3)[536], 0);
    EXPECT_EQ(lut.channel(3)[32767], 32766); // clip point 2 x 16383
}

TEST_F(CWbLutTest, DeveloperSwitches)
{
    const float gains[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    const float unity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    CWbLut lut;

    // Black subtraction off: starts at 0, keeps the slope 4095 / 3995.
    CWbLut::s_subtractBlack = false;
    ASSERT_TRUE(lut.init(12, 100, 4095, unity));
    EXPECT_EQ(lut.channel(0)[0], 0);
    EXPECT_EQ(lut.channel(0)[100], 408);
    CWbLut::s_subtractBlack = true;

    // Input scaling off: slope 1, white at the full range.
    CWbLut::s_scaleInput = false;
    ASSERT_TRUE(lut.init(12, 100, 2000, unity));
    EXPECT_EQ(lut.white, 4095);
    EXPECT_EQ(lut.channel(1)[1100], 4000);
    CWbLut::s_scaleInput = true;

    // Gains off: every channel as with gain 1.
    CWbLut::s_applyGains = false;
    ASSERT_TRUE(lut.init(12, 0, 4095, gains));
    EXPECT_EQ(lut.channel(2)[4095], 16380);
    EXPECT_EQ(lut.channel(2)[2048], 8192);
}

TEST_F(CWbLutTest, SecondInitReplacesTheTable)
{
    const float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    CWbLut lut;
    ASSERT_TRUE(lut.init(16, 0, 65535, gains));
    ASSERT_TRUE(lut.init(12, 0, 4095, gains));
    EXPECT_EQ(lut.size, 8192);
    EXPECT_EQ(lut.channelOffset[3], 3u * 8192u);
    EXPECT_EQ(lut.channel(3)[4095], 16380);
}

TEST_F(CWbLutTest, RefusesLevelsThatWouldDivideByZeroAndUnusableDepths)
{
    const float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct Case
    {
        int bits;
        int black;
        int white;
    };
    const Case cases[] = {{12, 4095, 4095}, {12, 5000, 4095}, {12, 0, 0}, {12, -1, 4095}, {0, 0, 4095}, {17, 0, 4095}};
    for (const Case& c : cases) {
        CWbLut lut;
        ASSERT_TRUE(lut.init(12, 0, 4095, gains));
        cameratest::DebugLines log;
        EXPECT_FALSE(lut.init(c.bits, c.black, c.white, gains)) << c.bits << " " << c.black << " " << c.white;
        EXPECT_EQ(lut.table, nullptr);
        EXPECT_TRUE(log.contains("CWbLut::init"));
    }
    CWbLut lut;
    const unsigned int blacks[4] = {0, 0, 0, 4095};
    EXPECT_FALSE(lut.init(12, blacks, 4095, gains)); // one channel is enough
}

} // namespace
