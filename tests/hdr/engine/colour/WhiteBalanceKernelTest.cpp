// The white balance model at single colours (this file may not see
// BaseData.h, which the command's tests include).
#include "engine/colour/ColorUtils.h"
#include "engine/colour/WhiteBalanceKernel.h"

#include <gtest/gtest.h>

using namespace HDREngine;

TEST(WhiteBalanceKernel, LuminanceFactorAndTheFadeInTheHighlights)
{
    EXPECT_NEAR(CWhiteBalanceKernel::luminanceFactor(90), 0.76631, 5e-6);
    // A white far from the reference: mid-tones move, full white does not
    // adapt (only the level factor and the clamps act on it).
    double Rw, Gw, Bw;
    ColorUtils::XYZ2CAT02(Rw, Gw, Bw, 1.1, 1.0, 0.4);
    const CWhiteBalanceKernel full(1.0, Rw, Gw, Bw, 100, 90);
    const CWhiteBalanceKernel none(1.0, Rw, Gw, Bw, 0, 90);
    double a[3], b[3];
    full.Kernel(0.2, 0.18, 0.15, a[0], a[1], a[2]);
    none.Kernel(0.2, 0.18, 0.15, b[0], b[1], b[2]);
    EXPECT_GT(std::abs(a[2] - b[2]), 0.01);
    full.Kernel(0.9505, 1.0, 1.0891, a[0], a[1], a[2]);
    none.Kernel(0.9505, 1.0, 1.0891, b[0], b[1], b[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(a[i], b[i]);
}
