// The readout's number texts against QString::asprintf's output for the
// same formats: the edges of each (widths, signs, negative zero, rounding
// ties, the largest values) and a seeded random sweep of the ranges a
// readout meets.
#include "ui/color/ReadoutText.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <random>

namespace {

void expectAsprintfTexts(int integer, double real)
{
    EXPECT_EQ(readoutInteger(integer), QString::asprintf("%3d", integer)) << integer;
    EXPECT_EQ(readoutPercent(real), QString::asprintf("%3.1f%%", real)) << real;
    EXPECT_EQ(readoutHundredths(real), QString::asprintf("%3.2f", real)) << real;
    EXPECT_EQ(readoutPosition(integer, -integer), QString::asprintf("X %4.4d  Y %4.4d", integer, -integer)) << integer;
}

TEST(ReadoutTextTest, EachTextIsWhatAsprintfWritesForItsFormat)
{
    const struct
    {
        int integer;
        double real;
    } cases[] = {
        {0, 0.0},
        {7, -0.0},
        {-7, 0.05},
        {99, 0.15},
        {100, 0.25},
        {255, 2.675},
        {999, 9.995},
        {1000, 99.95},
        {9999, 100.0},
        {10000, -0.004},
        {65535, -0.005},
        {-10000, -127.5},
        {std::numeric_limits<int>::max(), 1e300},
        {std::numeric_limits<int>::min(), -std::numeric_limits<double>::max()},
        {42, std::numeric_limits<double>::infinity()},
        {-42, -std::numeric_limits<double>::infinity()},
        {1, std::nan("")},
    };
    for (const auto& c : cases)
        expectAsprintfTexts(c.integer, c.real);
}

TEST(ReadoutTextTest, SeededValuesOverTheReadoutsRangesMatchAsprintf)
{
    std::mt19937 random(161);
    std::uniform_int_distribution<int> component(-70000, 70000);
    std::uniform_int_distribution<int> sixteenBit(0, 65535);
    std::uniform_real_distribution<double> lab(-130.0, 130.0);
    for (int i = 0; i < 20000; ++i) {
        // The percent of a 16-bit value, as the readout computes it, and a
        // Lab component; then values on the hundredths' rounding ties.
        expectAsprintfTexts(component(random), sixteenBit(random) / 65535.0 * 100.0);
        expectAsprintfTexts(sixteenBit(random), lab(random));
        expectAsprintfTexts(i, (component(random) + 0.5) / 100.0);
    }
}

} // namespace
