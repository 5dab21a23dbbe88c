// Demosaicing and binning of X-Trans sensors: colour patches keep their
// colour at full size and at reduced levels, in the right place, pad
// included; an unusable sensor is refused.
#include "../BinTestSupport.h"

#include "cameras/base/XTransInterpolation.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using bintest::Sensor;
using bintest::Tile;

namespace {

// 8 red, 20 green and 8 blue positions; no row or column without red and
// blue.
constexpr char kPattern[6][7] = {"GGRGGB", "GGBGGR", "BRGRBG", "GGBGGR", "GGRGGB", "RBGBRG"};

XTransSensor xTransInterpolationGeometry(int width, int height, int left, int top, int right, int bottom)
{
    XTransSensor s;
    s.rawWidth = width;
    s.rawHeight = height;
    s.cropLeft = left;
    s.cropTop = top;
    s.cropRight = right;
    s.cropBottom = bottom;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            s.pattern[size_t(r)][size_t(c)] = kPattern[r][c] == 'R' ? 0 : (kPattern[r][c] == 'G' ? 1 : 2);
    return s;
}

using Colour = std::array<quint16, 3>;

// Square patches of `side` photosites (from the active area's corner), each
// of its own colour.
Colour patchColour(int ax, int ay, int side)
{
    const int px = ax / side, py = ay / side;
    return {quint16(1000 + 700 * px + 300 * py), quint16(4000 + 200 * px), quint16(9000 - 500 * py)};
}

Sensor patchSensor(const XTransSensor& g, int side)
{
    Sensor s{g.rawWidth, g.rawHeight, std::vector<quint16>(size_t(g.rawWidth) * g.rawHeight, 0)};
    for (int y = g.cropTop; y <= g.cropBottom; ++y)
        for (int x = g.cropLeft; x <= g.cropRight; ++x) {
            const int ax = x - g.cropLeft, ay = y - g.cropTop;
            s.at(y, x) = patchColour(ax, ay, side)[size_t(g.pattern[size_t(ay % 6)][size_t(ax % 6)])];
        }
    return s;
}

// Calls check(image x, image y, tile column, tile row) over the tile, pad
// included.
void forEachPixel(const Tile& t, const std::function<void(int, int, int, int)>& check)
{
    for (int j = -t.pad; j < t.view.height + t.pad; ++j)
        for (int i = -t.pad; i < t.view.width + t.pad; ++i)
            check(t.view.x + i, t.view.y + j, i, j);
}

} // namespace

TEST(XTransInterpolation, FullSizePatchesKeepTheirColourInPlace)
{
    constexpr int kSide = 12;
    const XTransSensor g = xTransInterpolationGeometry(75, 62, 1, 2, 72, 59);
    Sensor s = patchSensor(g, kSide);
    struct Case
    {
        int x, y;
    } origins[] = {{0, 0}, {12, 6}, {31, 17}};
    for (const Case& o : origins) {
        SCOPED_TRACE(testing::Message() << "tile at " << o.x << "," << o.y);
        Tile t(30, 24, 4, 0);
        t.view.x = o.x;
        t.view.y = o.y;
        ASSERT_TRUE(xTransDemosaicTile(g, s.reader(), t.view));
        int checked = 0;
        forEachPixel(t, [&](int ax, int ay, int i, int j) {
            // Three photosites inside a patch (and the active area), every
            // neighbour read is the patch's.
            const int inX = ax % kSide, inY = ay % kSide;
            if (ax < 0 || ay < 0 || ax > 71 || ay > 57 || inX < 3 || inX > kSide - 4 || inY < 3 || inY > kSide - 4)
                return;
            const Colour want = patchColour(ax, ay, kSide);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(t.at(c, j, i), want[size_t(c)]) << "channel " << c << " at " << ax << "," << ay;
            ++checked;
        });
        EXPECT_GT(checked, 100);
    }
}

TEST(XTransInterpolation, ReducedLevelsAverageEachColourOfTheBlock)
{
    constexpr int kSide = 48;
    const XTransSensor g = xTransInterpolationGeometry(200, 150, 3, 1, 196, 146);
    Sensor s = patchSensor(g, kSide);
    for (int mip = 1; mip <= 3; ++mip) {
        SCOPED_TRACE(testing::Message() << "mip " << mip);
        const int step = 1 << mip;
        const int size = std::max(step, 6);
        const int lead = (size - step) / 2;
        Tile t(16, 12, 2, mip);
        t.view.x = 2;
        t.view.y = 1;
        ASSERT_TRUE(xTransBinTile(g, s.reader(), t.view));
        int checked = 0;
        forEachPixel(t, [&](int px, int py, int i, int j) {
            // The window of the pixel, in active-area photosites.
            const int x0 = px * step - lead, y0 = py * step - lead;
            if (x0 < 0 || y0 < 0 || x0 / kSide != (x0 + size - 1) / kSide || y0 / kSide != (y0 + size - 1) / kSide)
                return;
            const Colour want = patchColour(x0, y0, kSide);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(t.at(c, j, i), want[size_t(c)]) << "channel " << c << " at " << px << "," << py;
            ++checked;
        });
        EXPECT_GT(checked, 50);
    }
}

// A flat field beyond the active area's edges: the mirrored photosites keep
// their colours, so the pad and the pixels past the area are flat too.
TEST(XTransInterpolation, EdgesReadMirroredPhotosites)
{
    const XTransSensor g = xTransInterpolationGeometry(40, 30, 2, 3, 37, 26);
    Sensor s = patchSensor(g, 1000);
    const Colour want = patchColour(0, 0, 1000);
    for (int mip = 0; mip <= 2; ++mip) {
        SCOPED_TRACE(testing::Message() << "mip " << mip);
        Tile t(24, 20, 4, mip);
        t.view.x = mip ? 0 : 20;
        t.view.y = mip ? 0 : 10;
        ASSERT_TRUE(mip ? xTransBinTile(g, s.reader(), t.view) : xTransDemosaicTile(g, s.reader(), t.view));
        forEachPixel(t, [&](int, int, int i, int j) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(t.at(c, j, i), want[size_t(c)]) << "channel " << c << " at " << i << "," << j;
        });
    }
}

TEST(XTransInterpolation, UnusableSensorsAndLevelsAreRefused)
{
    Sensor s{12, 12, std::vector<quint16>(144, 100)};
    Tile t(4, 4, 1, 1);
    EXPECT_FALSE(xTransDemosaicTile(xTransInterpolationGeometry(12, 12, 5, 0, 4, 11), s.reader(), t.view)); // empty area
    EXPECT_FALSE(xTransBinTile(xTransInterpolationGeometry(12, 12, 0, 0, 11, 12), s.reader(), t.view));     // past the frame
    t.view.mip = 0;
    EXPECT_FALSE(xTransBinTile(xTransInterpolationGeometry(12, 12, 0, 0, 11, 11), s.reader(), t.view));
    t.view.mip = 1;
    EXPECT_TRUE(xTransBinTile(xTransInterpolationGeometry(12, 12, 0, 0, 11, 11), s.reader(), t.view));
}
