// The quarter turn against a pixel-by-pixel reference: sizes that cut its
// tiles at both ends, both directions, several channel counts, both depths,
// any number of row threads.
#include "engine/base/BaseData.h"
#include "engine/transform/Rotate90Command.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace HDREngine;

namespace {

struct QuarterTurnThreadsReset
{
    ~QuarterTurnThreadsReset() { Primitives::setRowThreadCount(0); }
};

template <typename T>
void quarterTurnsMatchTheReference()
{
    std::mt19937 random(17);
    QuarterTurnThreadsReset reset;
    const struct {
        int width, height, channels;
    } cases[] = {{131, 70, 3}, {70, 131, 3}, {1, 67, 3}, {65, 1, 3}, {129, 3, 1}, {5, 130, 4}};
    for (auto const& c : cases) {
        BaseData<T> source;
        source.create(c.width, c.height, c.channels, true);
        for (int y = 0; y < c.height; ++y)
            for (int i = 0; i < c.width * c.channels; ++i)
                source.data()[y * source.stride() + i] = T(random());
        BaseData<T const> view(source.data(), c.width, c.height, c.channels);
        for (int direction : {0, 1}) {
            for (int threads : {1, 2, 3, 8}) {
                Primitives::setRowThreadCount(threads);
                BaseData<T> result;
                result.create(c.height, c.width, c.channels, true);
                BaseData<T>* out = &result;
                Rotate90Command<T const> command(&out, &view, nullptr);
                command.m_direction = direction;
                ASSERT_TRUE(command.doImpl());
                for (int y = 0; y < c.width; ++y)
                    for (int x = 0; x < c.height; ++x) {
                        // Counter-clockwise: result row y is source column
                        // W − 1 − y top down; clockwise: column y bottom up.
                        const int sx = direction == 1 ? c.width - 1 - y : y;
                        const int sy = direction == 1 ? x : c.height - 1 - x;
                        for (int ch = 0; ch < c.channels; ++ch)
                            ASSERT_EQ(result.data()[y * result.stride() + x * c.channels + ch],
                                      source.data()[sy * source.stride() + sx * c.channels + ch])
                                << c.width << "x" << c.height << "x" << c.channels << " direction " << direction
                                << " threads " << threads << " at " << x << "," << y;
                    }
            }
        }
    }
}

} // namespace

TEST(QuarterTurn, EqualsThePixelByPixelTurnAtBothDepths)
{
    quarterTurnsMatchTheReference<unsigned char>();
    quarterTurnsMatchTheReference<unsigned short>();
}
