// Tone curves from highlight, midtone and shadow values: the published
// edge cases, the levels operation and the map shapes of the image types.
#include "engine/kernels/PravikUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using HDREngine::PravikUtils;

namespace {

// The detail curve the tone-mapping engine asks for (type 32, one map).
std::vector<int> curve(int highlight, int midtone, int shadow)
{
    PravikUtils::HMS hms = {};
    hms.highlight[0] = highlight;
    hms.midtone[0] = midtone;
    hms.shadow[0] = shadow;
    unsigned char out[256];
    void* result = out;
    EXPECT_TRUE(PravikUtils::u32TuAction(100, 4, &hms, 32, nullptr, nullptr, &result));
    EXPECT_EQ(result, out);  // copied into the caller's buffer
    return std::vector<int>(out, out + 256);
}

} // namespace

TEST(PravikUtils, DetailCurveEdgeCases)
{
    std::vector<int> identity(256);
    for (int i = 0; i < 256; ++i)
        identity[size_t(i)] = i;
    EXPECT_EQ(curve(0, 0, 0), identity);

    // Highlight 50: input white 128; entries above are 255, below about twice.
    std::vector<int> bright = curve(50, 0, 0);
    for (int i = 129; i < 256; ++i)
        ASSERT_EQ(bright[size_t(i)], 255) << i;
    EXPECT_EQ(bright[0], 0);
    EXPECT_EQ(bright[128], 255);
    EXPECT_NEAR(bright[64], 128, 2);

    EXPECT_EQ(curve(-100, 0, 0), std::vector<int>(256, 0));

    // Shadow 50: output black 127, running to 255.
    std::vector<int> lifted = curve(0, 0, 50);
    EXPECT_EQ(lifted[0], 127);
    EXPECT_EQ(lifted[255], 255);
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(lifted[size_t(i)], lifted[size_t(i - 1)]);

    // Shadow -100: input black 255, everything 0.
    EXPECT_EQ(curve(0, 0, -100), std::vector<int>(256, 0));

    // Midtone -1 is the identity gamma; 1 moves the middle up.
    EXPECT_EQ(PravikUtils::gammaPercentOf(-1), 100);
    EXPECT_EQ(PravikUtils::gammaPercentOf(0), 100);
    EXPECT_EQ(PravikUtils::gammaPercentOf(100), 17640);
    EXPECT_EQ(PravikUtils::gammaPercentOf(-100), 12);
    EXPECT_EQ(curve(0, -1, 0), identity);
    std::vector<int> up = curve(0, 1, 0);
    EXPECT_GE(up[128], 128);
    EXPECT_EQ(curve(0, 100, 0)[128], 254);  // the middle input lands at mid = 254
}

TEST(PravikUtils, LevelsOperation)
{
    std::unique_ptr<unsigned char[]> maps(PravikUtils::createArbitraryMap(true, 1, false));
    unsigned char* target = maps.get();
    unsigned char* source = maps.get() + 256;
    // Input 50 ... 150 onto output 10 ... 210 over the identity.
    PravikUtils::level6ToMap(false, 50, 150, 10, 210, source, target, true);
    EXPECT_EQ(target[0], 10);
    EXPECT_EQ(target[49], 10);
    EXPECT_EQ(target[50], 10);
    EXPECT_NEAR(target[100], 110, 2);
    EXPECT_EQ(target[150], 210);
    EXPECT_EQ(target[200], 210);
    // Inverted ends where the output reaches the code range's ends.
    PravikUtils::level6ToMap(true, 50, 150, 0, 255, source, target, false);
    EXPECT_EQ(target[10], 255);
    EXPECT_EQ(target[200], 0);

    std::unique_ptr<unsigned char[]> wide(PravikUtils::createArbitraryMap(true, 1, true));
    auto* t16 = reinterpret_cast<unsigned short*>(wide.get());
    auto* s16 = t16 + 65536;
    PravikUtils::level6ToMap16Bit(false, 0, 255, 0, 255, s16, t16);
    for (int i = 0; i < 65536; i += 257)
        ASSERT_EQ(t16[i], i);
    PravikUtils::level6ToMap16Bit(false, 0, 255, 255, 255, s16, t16);
    EXPECT_EQ(t16[0], 65535);
}

TEST(PravikUtils, ImageTypesAndArguments)
{
    PravikUtils::HMS hms = {};
    hms.shadow[0] = 20;   // master lifts the blacks
    hms.highlight[1] = -50;  // the first channel's map is darkened
    struct
    {
        int type;
        int channels;
        int entries;
    } types[] = {{1, 4, 256}, {2, 3, 256}, {32, 1, 256}, {4096, 1, 65536}, {8192, 3, 65536}};
    for (auto const& t : types) {
        void* result = nullptr;
        ASSERT_TRUE(PravikUtils::u32TuAction(100, 4, &hms, t.type, nullptr, nullptr, &result)) << t.type;
        std::unique_ptr<unsigned char[]> owned(static_cast<unsigned char*>(result));
        ASSERT_NE(result, nullptr);
        const bool wide = t.entries == 65536;
        auto at = [&](int channel, int i) {
            return wide ? reinterpret_cast<unsigned short*>(owned.get())[channel * t.entries + i]
                        : owned[size_t(channel * t.entries + i)];
        };
        const int top = t.entries - 1;
        // Master: black lifted to 20 % (51 in 8-bit codes).
        EXPECT_EQ(at(t.channels - 1, 0), wide ? 13107 : 51) << t.type;
        if (t.channels > 1) { // channel 0 = master over a map whose white is halved
            EXPECT_LT(at(0, top), at(1, top)) << t.type;
        }
    }
    void* result = nullptr;
    EXPECT_FALSE(PravikUtils::u32TuAction(99, 4, &hms, 32, nullptr, nullptr, &result));
    EXPECT_FALSE(PravikUtils::u32TuAction(111, 4, &hms, 32, nullptr, nullptr, &result));
    EXPECT_FALSE(PravikUtils::u32TuAction(100, 4, &hms, 32, nullptr, nullptr, nullptr));
    EXPECT_FALSE(PravikUtils::u32TuAction(100, 4, nullptr, 32, nullptr, nullptr, &result));
    EXPECT_FALSE(PravikUtils::u32TuAction(100, 4, &hms, 4, nullptr, nullptr, &result));  // needs aux
    EXPECT_EQ(result, nullptr);
    EXPECT_DEATH(PravikUtils::u32TuAction(100, 4, &hms, 16, nullptr, nullptr, &result), "Unsupport ImageType");
    EXPECT_DEATH(PravikUtils::u32TuAction(101, 4, &hms, 32, nullptr, nullptr, &result), "Unsupport PravikUtils Mode");
}
