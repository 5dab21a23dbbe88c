// Binning of a Bayer mosaic into reduced-level RGB tiles.
#include "../BinTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bintest::Sensor;
using bintest::Tile;

// Red, green and blue sites of the phase (grx, gry) hold their own value.
Sensor colourSites(int w, int h, int grx, int gry, quint16 red, quint16 green, quint16 blue)
{
    Sensor s{w, h, std::vector<quint16>(size_t(w) * h)};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const bool redRow = (r & 1) == gry;
            const bool greenSite = ((c & 1) == grx) == redRow;
            s.at(r, c) = greenSite ? green : (redRow ? red : blue);
        }
    return s;
}

BinSensor geometry(const Sensor& s, int grx, int gry, int top = 0, int left = 0)
{
    BinSensor g;
    g.rawWidth = s.width;
    g.rawHeight = s.height;
    g.cropTop = top;
    g.cropLeft = left;
    g.cropBottom = s.height - 1;
    g.cropRight = s.width - 1;
    g.grx = grx;
    g.gry = gry;
    return g;
}

} // namespace

// Every phase, with even and odd active-area origins, at several levels:
// each output pixel must carry the red, green and blue of its cell, edges
// and filled border included (all kernels' weights sum to their divisor).
TEST(RawBinning, EveryPhaseAndOriginGivesTheSitesColours)
{
    for (int grx = 0; grx < 2; ++grx)
        for (int gry = 0; gry < 2; ++gry)
            for (int origin = 0; origin < 2; ++origin)
                for (int mip = 1; mip <= 3; ++mip) {
                    SCOPED_TRACE(testing::Message() << "grx " << grx << " gry " << gry << " origin " << origin
                                                    << " mip " << mip);
                    Sensor s = colourSites(70, 54, grx, gry, 1000, 2000, 3000);
                    Tile t(8, 6, 4, mip);
                    t.view.x = 0;
                    t.view.y = 0;
                    ASSERT_TRUE(binBayerTile(geometry(s, grx, gry, origin, origin), s.reader(), t.view));
                    for (int i = -4; i < 6 + 4; ++i)
                        for (int j = -4; j < 8 + 4; ++j) {
                            ASSERT_EQ(t.at(0, i, j), 1000) << i << "," << j;
                            ASSERT_EQ(t.at(1, i, j), 2000) << i << "," << j;
                            ASSERT_EQ(t.at(2, i, j), 3000) << i << "," << j;
                        }
                }
}

// A horizontal ramp (100 per column): red lands on the red column, green on
// the cell's middle and blue on the blue column, one block per output pixel,
// so column j reads source column 2j at level 1; the pad columns left of the
// frame are filled from column 0 and the left-edge kernel only shifts the
// first pixel by its missing left samples.
TEST(RawBinning, RampKeepsColumnPositions)
{
    Sensor s{40, 20, std::vector<quint16>(800)};
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 40; ++c)
            s.at(r, c) = quint16(100 * c);
    Tile t(8, 4, 4, 1);
    ASSERT_TRUE(binBayerTile(geometry(s, 1, 0), s.reader(), t.view));
    for (int j = 1; j < 8; ++j) {
        const int k = 2 * j;
        EXPECT_EQ(t.at(0, 0, j), 100 * k) << j;
        EXPECT_EQ(t.at(1, 0, j), 100 * k + 50) << j;
        EXPECT_EQ(t.at(2, 0, j), 100 * (k + 1)) << j;
    }
    // Left edge: red (5*0 + 200 + 0 + 0 + 4) >> 3 = 25.
    EXPECT_EQ(t.at(0, 0, 0), 25);
    for (int j = -4; j < 0; ++j)
        EXPECT_EQ(t.at(0, 0, j), t.at(0, 0, 0));
}

// Rows past the sensor's last usable row and columns past the active area
// are filled from the nearest written pixel; nothing keeps the old contents.
TEST(RawBinning, UnwrittenBorderIsFilledFromNearestPixel)
{
    Sensor s{24, 18, std::vector<quint16>(24 * 18)};
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 24; ++c)
            s.at(r, c) = quint16(r * 64 + c);
    Tile t(8, 8, 4, 1);
    BinSensor g = geometry(s, 0, 0);
    g.cropRight = 15;
    ASSERT_TRUE(binBayerTile(g, s.reader(), t.view));
    for (int c = 0; c < 3; ++c)
        for (int i = -4; i < 12; ++i)
            for (int j = -4; j < 12; ++j)
                ASSERT_NE(t.at(c, i, j), 0xdead) << c << " " << i << " " << j;
    // Column 8 would read source column 17, past the area's right edge 15.
    EXPECT_EQ(t.at(0, 2, 9), t.at(0, 2, 7));
    EXPECT_EQ(t.at(0, 11, 3), t.at(0, 8, 3)); // source row 16 > 18 - 2: last written row is 8 (16)
}

TEST(RawBinning, UnsetGreenPhaseFails)
{
    Sensor s = colourSites(16, 16, 0, 0, 1, 2, 3);
    Tile t(4, 4, 2, 1);
    EXPECT_FALSE(binBayerTile(geometry(s, -1, -1), s.reader(), t.view));
    EXPECT_EQ(t.at(0, 0, 0), 0xdead);
}
