// Codes answered from a table of each code's first input are the codes the
// mapping itself computes: display mappings of the tone-mapping engine and
// the preview's curve, over random parameters and inputs.
#include "engine/commands/OptimizatedCommand.h"
#include "engine/commands/RenderingCommand.h"
#include "primitives/CodeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

// Inputs across the whole float range, the specials, and dense runs of
// neighbouring floats where the codes change fastest.
std::vector<float> inputs(std::mt19937& random, int count)
{
    std::vector<float> xs = {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(), 1.0f};
    std::uniform_real_distribution<double> exponent(-12, 4);
    for (int i = 0; i < count; ++i) {
        float x = float(std::pow(10.0, exponent(random)));
        xs.push_back(x);
        for (int k = 0; k < 3; ++k)
            xs.push_back(x = std::nextafter(x, 0.0f));
    }
    return xs;
}

template <typename T>
void checkDisplay(std::mt19937& random, int rounds, int count)
{
    std::uniform_real_distribution<float> unit(0, 1);
    const float powers[] = {1.0f, 2.0f, 3.0f, 0.5f, 0.76923078f, 1.7f};
    for (int round = 0; round < rounds; ++round) {
        const float compression = -0.9f * unit(random);
        const float hi = 4 * unit(random) - 1;
        const float lo = hi - 0.5f - 6 * unit(random);
        const float black = 0.2f * unit(random) - 0.1f;
        const float white = 0.8f + 0.2f * unit(random);
        const float power = powers[round % 6];
        const DisplayMapping<T> display(compression, lo, hi, black, white, power, true);
        SCOPED_TRACE(testing::Message() << "compression " << compression << ", range " << lo << " ... " << hi
                                        << ", black " << black << ", white " << white << ", power " << power);
        // An even power folds the negative bases of the darkest inputs back
        // up: then the mapping falls and must not use a table.
        const bool folds = power == 2.0f && (0.0f - std::pow(std::pow(10.0f, (1 + compression) * (lo - hi)), 4.0f / 9)) *
                                                          (white - black) + black < -1e-3f;
        if (folds) {
            EXPECT_FALSE(display.tabled());
        }
        if (power != 2.0f) {
            EXPECT_TRUE(display.tabled());
        }
        for (float x : inputs(random, count))
            ASSERT_EQ(display(x), display.compute(x)) << "input " << x;
    }
}

} // namespace

TEST(CodeTable, DisplayMappingAnswersItsOwnCodes)
{
    std::mt19937 random(4646);
    checkDisplay<unsigned char>(random, 24, 5000);
    checkDisplay<unsigned short>(random, 6, 5000);
}

TEST(CodeTable, CodesOfAStepFunction)
{
    // Code = the number of the thresholds 0.5, 1, 1, 3e10 at or below x.
    const Primitives::CodeTable table(5, [](float x) { return int(x >= 0.5f) + 2 * int(x >= 1.0f) + int(x >= 3e10f); });
    const struct
    {
        float x;
        int code;
    } cases[] = {{0.0f, 0}, {std::nextafter(0.5f, 0.0f), 0}, {0.5f, 1}, {std::nextafter(1.0f, 0.0f), 1}, {1.0f, 3},
                 {3e10f, 4}, {std::numeric_limits<float>::infinity(), 4}};
    for (auto const& c : cases)
        EXPECT_EQ(table(c.x), c.code) << c.x;
    EXPECT_FALSE(Primitives::CodeTable::covers(-0.0f));
    EXPECT_FALSE(Primitives::CodeTable::covers(std::numeric_limits<float>::quiet_NaN()));
}

// The preview maps a large rectangle from its table and single rows (too
// few samples for one) by computing: the same codes.
TEST(CodeTable, PreviewRowsMatchTheWholeRectangle)
{
    std::mt19937 random(64);
    std::uniform_real_distribution<float> unit(0, 1);
    const int width = 120, height = 50;
    for (int round = 0; round < 8; ++round) {
        const float maximum = std::pow(10.0f, 6 * unit(random) - 3);
        BaseData<float> in;
        in.create(width, height, 3, true);
        std::vector<float> const xs = inputs(random, width * height * 3 / 4);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * 3; ++i)
                in.data()[std::ptrdiff_t(y) * in.stride() + i] =
                    xs[std::size_t(y * width * 3 + i) % xs.size()] * maximum;
        const float shift = 6 * unit(random) - 3;
        const float high = maximum * (0.05f + unit(random));
        const float black = 0.3f * unit(random);
        RenderingCommand command;
        BaseData<unsigned char> whole;
        whole.create(width, height, 3, true);
        ASSERT_TRUE(command.toneMapping_ChangeExposure_Partial(&whole, &in, HDRRect<int>{0, 0, width, height}, shift,
                                                               high, maximum, black));
        for (int y = 0; y < height; ++y) {
            BaseData<unsigned char> row;
            row.create(width, 1, 3, true);
            ASSERT_TRUE(command.toneMapping_ChangeExposure_Partial(&row, &in, HDRRect<int>{0, y, width, y + 1}, shift,
                                                                   high, maximum, black));
            for (int i = 0; i < width * 3; ++i)
                ASSERT_EQ(whole.data()[std::ptrdiff_t(y) * whole.stride() + i], row.data()[i])
                    << "round " << round << ", row " << y << ", sample " << i;
        }
    }
}
