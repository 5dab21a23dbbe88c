// The vibrancy model at single colours and at every node of its table
// (this file may not see BaseData.h).
#include "engine/colour/ColorUtils.h"
#include "engine/colour/VibrancyKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace HDREngine;

namespace {

void map(ColorVibrancyK const& k, unsigned char const* in, unsigned char* out, double* xyz = nullptr)
{
    double X, Y, Z, o[3];
    ColorUtils::MonitorRGB2XYZ(in[0], in[1], in[2], X, Y, Z);
    k.Kernel(X * 100, Y * 100, Z * 100, o[0], o[1], o[2]);
    ColorUtils::XYZ2MonitorRGB(o[0], o[1], o[2], out[0], out[1], out[2]);
    if (xyz)
        std::copy(o, o + 3, xyz);
}

// Colours and how far vibrancy 0 may move them: neutral and muted ones
// hardly, saturated ones more (the adaptation is not undone).
const struct
{
    unsigned char rgb[3];
    int slack;
} colours[] = {{{200, 40, 40}, 10}, {{30, 160, 60}, 12}, {{50, 60, 220}, 30}, {{240, 220, 30}, 4},
               {{128, 128, 128}, 2}, {{90, 70, 50}, 2}, {{255, 255, 255}, 2}, {{20, 200, 200}, 4}};

} // namespace

TEST(VibrancyKernel, GreyKeepsLightnessBlackStaysAndZeroIsClose)
{
    const ColorVibrancyK grey(-100), same(0), double_(100);
    int moved = 0;
    for (auto const& colour : colours) {
        unsigned char const* c = colour.rgb;
        unsigned char out[3];
        double xyz[3];
        map(grey, c, out, xyz);
        EXPECT_LE(std::max({out[0], out[1], out[2]}) - std::min({out[0], out[1], out[2]}), 2)
            << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]);
        double X, Y, Z;
        ColorUtils::MonitorRGB2XYZ(c[0], c[1], c[2], X, Y, Z);
        EXPECT_NEAR(grey.lightness(xyz[0] * 100, xyz[1] * 100, xyz[2] * 100), grey.lightness(X * 100, Y * 100, Z * 100),
                    1.5);
        map(same, c, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c[i], colour.slack) << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]);
            moved += out[i] != c[i];
        }
    }
    EXPECT_GT(moved, 0);  // close, not the same: callers skip 0
    const unsigned char black[3] = {0, 0, 0};
    for (ColorVibrancyK const* k : {&grey, &same, &double_}) {
        unsigned char out[3] = {1, 1, 1};
        map(*k, black, out);
        EXPECT_EQ(out[0] + out[1] + out[2], 0);
    }
}

TEST(VibrancyKernel, EveryNodeFiniteAndWithinTheWhite)
{
    for (int vibrancy : {-100, 0, 100}) {
        const ColorVibrancyK k(vibrancy);
        for (int r = 0; r < 30; ++r)
            for (int g = 0; g < 30; ++g)
                for (int b = 0; b < 30; ++b) {
                    double X, Y, Z, o[3];
                    ColorUtils::MonitorRGB2XYZ(static_cast<unsigned short>(r * 65535 / 29),
                                               static_cast<unsigned short>(g * 65535 / 29),
                                               static_cast<unsigned short>(b * 65535 / 29), X, Y, Z);
                    k.Kernel(X * 100, Y * 100, Z * 100, o[0], o[1], o[2]);
                    ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]) && std::isfinite(o[2]))
                        << vibrancy << ": node " << r << ", " << g << ", " << b;
                    ASSERT_TRUE(o[0] <= 0.9505 && o[1] <= 1 && o[2] <= 1.0891);
                }
    }
}
