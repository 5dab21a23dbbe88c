// The brightness and contrast curve at both depths and its application on
// any number of row threads.
#include "engine/commands/AdjustBrightContrastCommand.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace HDREngine;

TEST(BrightContrast, CurveAtBothDepths)
{
    for (int largest : {255, 65535}) {
        SCOPED_TRACE(largest);
        const int half = largest / 2;
        const auto identity = brightContrastTable(largest, 0, 0);
        for (int v = 0; v <= largest; ++v)
            ASSERT_EQ(identity[std::size_t(v)], v);
        for (int brightness : {-255, 0, 200}) {
            const auto flat = brightContrastTable(largest, brightness, -100);
            for (int v : {0, 1, half, largest})
                EXPECT_EQ(flat[std::size_t(v)], half) << "brightness " << brightness;
        }
        const struct
        {
            int brightness, contrast, v, expected;
        } cases[] = {
            {255, 0, 0, largest},  {255, 0, largest, largest}, {-255, 0, 0, 0}, {-255, 0, largest, 0},
            // Brightness below 255 counts: 128 lifts black by half the range.
            {128, 0, 0, int(128.0 / 255 * (largest + 0.9999))},
            {1, 0, largest / 2, largest / 2 + int(largest / 255.0 + 0.5)},
            // Contrast 100 is nearly a threshold at mid-grey.
            {0, 100, half - largest / 100, 0}, {0, 100, half + largest / 100, largest},
            {0, 100, 0, 0}, {0, 100, largest, largest},
        };
        for (auto const& c : cases)
            EXPECT_EQ(brightContrastTable(largest, c.brightness, c.contrast)[std::size_t(c.v)], c.expected)
                << "brightness " << c.brightness << ", contrast " << c.contrast << ", value " << c.v;
        // Contrast steepens about mid-grey, never reversing the order.
        const auto steep = brightContrastTable(largest, 0, 40);
        const auto soft = brightContrastTable(largest, 0, -40);
        EXPECT_LT(steep[std::size_t(largest / 4)], soft[std::size_t(largest / 4)]);
        EXPECT_GT(steep[std::size_t(3 * largest / 4)], soft[std::size_t(3 * largest / 4)]);
        for (int v = 1; v <= largest; ++v)
            ASSERT_LE(steep[std::size_t(v - 1)], steep[std::size_t(v)]);
    }
}

namespace {

template <typename T>
void checkCommand(int width, int height, int brightness, int contrast)
{
    std::mt19937 random(unsigned(width * 131 + height));
    std::uniform_int_distribution<int> value(0, std::numeric_limits<T>::max());
    // Rows padded as the engine lays them out.
    std::vector<T> pixels(std::size_t(Layout::stride(width * 3, sizeof(T))) * height);
    for (T& p : pixels)
        p = static_cast<T>(value(random));
    const auto table = brightContrastTable(std::numeric_limits<T>::max(), brightness, contrast);
    BaseData<T const> source(pixels.data(), width, height, 3);
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        BaseData<T> result;
        result.create(width, height, 3, true);
        AdjustBrightContrastCommand<T const> command(&source, &result);
        command.m_brightness = brightness;
        command.m_contrast = contrast;
        ASSERT_TRUE(command.doImpl());
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * 3; ++i)
                ASSERT_EQ(result.data()[std::ptrdiff_t(y) * result.stride() + i],
                          table[source.data()[std::ptrdiff_t(y) * source.stride() + i]])
                    << width << "x" << height << " on " << threads << " threads, row " << y;
    }
    Primitives::setRowThreadCount(0);
}

} // namespace

TEST(BrightContrast, EverySampleThroughTheCurveOnAnyThreadCount)
{
    for (auto size : {std::make_pair(1, 1), std::make_pair(1, 17), std::make_pair(23, 1), std::make_pair(37, 29)}) {
        checkCommand<unsigned char>(size.first, size.second, 40, 30);
        checkCommand<unsigned short>(size.first, size.second, -60, -20);
    }
}

TEST(BrightContrast, RefusesSettingsOutOfRangeAndMismatchedSizes)
{
    std::vector<unsigned char> pixels(std::size_t(Layout::stride(4 * 3, 1)) * 3, 100);
    BaseData<unsigned char const> source(pixels.data(), 4, 3, 3);
    const struct
    {
        int brightness, contrast, width;
        bool done;
    } cases[] = {{255, 100, 4, true}, {-255, -100, 4, true}, {256, 0, 4, false}, {-256, 0, 4, false},
                 {0, 101, 4, false},  {0, -101, 4, false},   {0, 0, 5, false}};
    for (auto const& c : cases) {
        BaseData<unsigned char> result;
        result.create(c.width, 3, 3, true);
        AdjustBrightContrastCommand<unsigned char const> command(&source, &result);
        command.m_brightness = c.brightness;
        command.m_contrast = c.contrast;
        EXPECT_EQ(command.doImpl(), c.done) << c.brightness << ", " << c.contrast << ", width " << c.width;
    }
}
