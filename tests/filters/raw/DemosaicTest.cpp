// The processor demosaic: flat colours in every phase, photosite placement,
// a vertical edge and clamping.
#include "filters/raw/DemosaicMath.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace DemosaicMath;

namespace {

// Output 12 x 10 with pad 2; mosaic border 6 (shift 4).
struct MosaicRun
{
    static constexpr int kW = 12, kH = 10, kPadOut = 2, kShift = 4;
    static constexpr int kMw = kW + 2 * (kPadOut + kShift), kMh = kH + 2 * (kPadOut + kShift);
    static constexpr int kOw = kW + 2 * kPadOut, kOh = kH + 2 * kPadOut;

    std::vector<quint16> mosaic = std::vector<quint16>(kMw * kMh);
    std::vector<quint16> d = std::vector<quint16>(2 * kMw * kMh);
    std::vector<quint16> out = std::vector<quint16>(3 * kOw * kOh, 0xdead);

    // Mosaic coordinates.
    quint16& m(int x, int y) { return mosaic[size_t(y * kMw + x)]; }
    // Output padded coordinates.
    quint16 o(int c, int x, int y) const { return out[size_t(c * kOw * kOh + y * kOw + x)]; }

    bool run(int grx, int gry, quint32 threshold = 85)
    {
        Plane s{mosaic.data(), kMw, kMw, kMh};
        Plane d0{d.data(), kMw, kMw, kMh};
        Plane d1{d.data() + kMw * kMh, kMw, kMw, kMh};
        Plane planes[3];
        for (int c = 0; c < 3; ++c)
            planes[c] = Plane{out.data() + c * kOw * kOh, kOw, kOw, kOh};
        calcD(s, d0, d1);
        return rawInterpPlanar(planes, s, d0, d1, kShift, grx, gry, threshold);
    }
};

// 0 red, 1 green, 2 blue of the mosaic photosite.
int colourAt(int x, int y, int grx, int gry)
{
    if (((x + y + grx + gry) & 1) == 0)
        return 1;
    return (y & 1) == gry ? 0 : 2;
}

} // namespace

TEST(Demosaic, FlatColourInEveryPhase)
{
    const quint16 rgb[3] = {1000, 2000, 3000};
    for (int grx = 0; grx < 2; ++grx)
        for (int gry = 0; gry < 2; ++gry) {
            SCOPED_TRACE(testing::Message() << "grx " << grx << " gry " << gry);
            MosaicRun r;
            for (int y = 0; y < MosaicRun::kMh; ++y)
                for (int x = 0; x < MosaicRun::kMw; ++x)
                    r.m(x, y) = rgb[colourAt(x, y, grx, gry)];
            ASSERT_TRUE(r.run(grx, gry));
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < MosaicRun::kOh; ++y)
                    for (int x = 0; x < MosaicRun::kOw; ++x)
                        ASSERT_EQ(r.o(c, x, y), rgb[c]) << c << " at " << x << "," << y;
        }
}

TEST(Demosaic, UniformGreyStaysGrey)
{
    MosaicRun r;
    std::fill(r.mosaic.begin(), r.mosaic.end(), quint16(5000));
    ASSERT_TRUE(r.run(0, 1));
    for (quint16 v : r.out)
        ASSERT_EQ(v, 5000);
}

// grx = 1, gry = 0: red at (0, 0), greens at (1, 0) and (0, 1), blue at
// (1, 1) of every cell keep their mosaic values in their own plane.
TEST(Demosaic, PhotositesKeepTheirValuesInTheirPlane)
{
    MosaicRun r;
    std::mt19937 random(7);
    for (quint16& v : r.mosaic)
        v = quint16(random() % 16384);
    ASSERT_TRUE(r.run(1, 0));
    for (int y = 0; y < MosaicRun::kOh; ++y)
        for (int x = 0; x < MosaicRun::kOw; ++x) {
            const int mx = x + MosaicRun::kShift, my = y + MosaicRun::kShift;
            const int expectedPlane = (x & 1) == 0 && (y & 1) == 0 ? 0 : ((x & 1) && (y & 1) ? 2 : 1);
            ASSERT_EQ(colourAt(mx, my, 1, 0), expectedPlane);
            ASSERT_EQ(r.o(expectedPlane, x, y), r.m(mx, my)) << x << "," << y;
        }
}

// A vertical edge: greens at red and blue photosites come from their up and
// down neighbours, so the green plane keeps the edge sharp.
TEST(Demosaic, VerticalEdgeInterpolatesGreenVertically)
{
    MosaicRun r;
    for (int y = 0; y < MosaicRun::kMh; ++y)
        for (int x = 0; x < MosaicRun::kMw; ++x)
            r.m(x, y) = x < MosaicRun::kMw / 2 ? 1000 : 12000;
    ASSERT_TRUE(r.run(0, 0));
    for (int y = 0; y < MosaicRun::kOh; ++y)
        for (int x = 0; x < MosaicRun::kOw; ++x)
            ASSERT_EQ(r.o(1, x, y), x + MosaicRun::kShift < MosaicRun::kMw / 2 ? 1000 : 12000) << x << "," << y;
}

// Strong alternating patterns drive the corrections far below 0 and above
// the white; results are clamped instead of wrapping around.
TEST(Demosaic, CorrectionsAreClamped)
{
    MosaicRun r;
    std::mt19937 random(11);
    for (quint16& v : r.mosaic)
        v = (random() & 1) ? 16383 : 0;
    ASSERT_TRUE(r.run(0, 0));
    int zeros = 0;
    for (int c : {0, 2})
        for (int y = 0; y < MosaicRun::kOh; ++y)
            for (int x = 0; x < MosaicRun::kOw; ++x) {
                ASSERT_LE(r.o(c, x, y), 2 * 16383) << "wrapped at " << c << " " << x << "," << y;
                zeros += r.o(c, x, y) == 0;
            }
    EXPECT_GT(zeros, 0); // some corrections did go negative
}

TEST(Demosaic, TooSmallBorderIsRefused)
{
    MosaicRun r;
    Plane s{r.mosaic.data(), MosaicRun::kMw, MosaicRun::kMw, MosaicRun::kMh};
    Plane d0{r.d.data(), MosaicRun::kMw, MosaicRun::kMw, MosaicRun::kMh};
    Plane planes[3];
    for (int c = 0; c < 3; ++c)
        planes[c] = Plane{r.out.data() + c * MosaicRun::kOw * MosaicRun::kOh, MosaicRun::kOw, MosaicRun::kOw, MosaicRun::kOh};
    EXPECT_FALSE(rawInterpPlanar(planes, s, d0, d0, 2, 0, 0, 85));
    EXPECT_FALSE(rawInterpPlanar(planes, s, d0, d0, 5, 0, 0, 85));
}
