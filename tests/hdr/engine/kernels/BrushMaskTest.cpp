// Brush tip stamps: the generator and dither table, the tip shapes, their
// symmetry and turns, and the measures the stamping code walks.
#include "engine/kernels/BrushMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

struct BrushStamp
{
    int side = 0;
    std::vector<unsigned char> bytes;

    int at(int row, int column) const { return bytes[std::size_t(row) * std::size_t(side) + std::size_t(column)]; }
    long total() const { return std::accumulate(bytes.begin(), bytes.end(), 0L); }
};

BrushStamp brushStamp(int shape, int size, int hardness, int thickness, int rotation, bool dither)
{
    SBrushTipData tip;
    tip.shape = shape;
    tip.size = size;
    tip.hardness = hardness;
    tip.thickness = thickness;
    tip.rotation = rotation;
    CBrushMask mask;
    mask.setDither(dither);
    mask.InitFromStruct(tip);
    EXPECT_TRUE(mask.InitializeAdjustedMask());
    BrushStamp stamp;
    stamp.side = mask.adjustedMask().actualSize();
    stamp.bytes.assign(mask.adjustedMask().data(),
                       mask.adjustedMask().data() + std::size_t(stamp.side) * std::size_t(stamp.side));
    return stamp;
}

double brushBilinear(BrushStamp const& s, double column, double row)
{
    const int c0 = int(std::floor(column));
    const int r0 = int(std::floor(row));
    const double fc = column - c0;
    const double fr = row - r0;
    auto v = [&](int r, int c) { return r < 0 || c < 0 || r >= s.side || c >= s.side ? 0.0 : double(s.at(r, c)); };
    return (v(r0, c0) * (1 - fc) + v(r0, c0 + 1) * fc) * (1 - fr) + (v(r0 + 1, c0) * (1 - fc) + v(r0 + 1, c0 + 1) * fc) * fr;
}

} // namespace

TEST(BrushMask, GeneratorAndDitherTable)
{
    CRandom random;
    EXPECT_EQ(random.Get(10), 0);  // state 2745024: r = 41
    CRandom seeded(1);
    seeded.Get(10);
    EXPECT_EQ(seeded.Get(32767), random.Get(32767));
    random.Seed(7);
    for (int i = 0; i < 1000; ++i) {
        const int v = random.Get(10);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 10);
    }

    CDitherDeltaLut const& lut = CBrushMaskBuffer::sm_MaskDitherLut();
    auto count = [&](int p) { return std::accumulate(lut.row(p), lut.row(p) + 20, 0); };
    EXPECT_EQ(count(0), 0);
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(count(30), 6);
    EXPECT_EQ(count(99), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lut.row(50)[i], i % 2 == 0 ? 1 : 0);
}

TEST(BrushMask, RoundTipOfTwentyPixelsAndSizeOneTips)
{
    const BrushStamp soft = brushStamp(keRound, 20, 0, 100, 0, false);
    EXPECT_EQ(soft.side, 36);  // 35 made even for an even size
    int peak = 0;
    for (unsigned char v : soft.bytes)
        peak = std::max(peak, int(v));
    EXPECT_LE(peak, 254);  // the centre falls between pixels and is oversampled
    EXPECT_GT(peak, 240);

    CBrushMask one;
    SBrushTipData tip;
    tip.size = 1;
    tip.hardness = 0;
    one.InitFromStruct(tip);
    EXPECT_EQ(one.hardness(), 100);
    ASSERT_TRUE(one.InitializeAdjustedMask());
    CBrushMaskBuffer& buffer = one.adjustedMask();
    for (int i = 0; i < buffer.actualSize() * buffer.actualSize(); ++i)
        EXPECT_TRUE(buffer.data()[i] == 0 || buffer.data()[i] == 255);
}

TEST(BrushMask, HardTipsHaveNoFallOff)
{
    for (int shape : {keRound, keRectangular})
        for (int size : {5, 40, 121}) {
            const BrushStamp hard = brushStamp(shape, size, 100, 70, 20, true);
            for (unsigned char v : hard.bytes)
                ASSERT_TRUE(v == 0 || v == 255) << shape << " " << size;
            EXPECT_GT(hard.total(), 0);
        }
}

TEST(BrushMask, StampsArePointSymmetricAndDitherKeepsTheTotal)
{
    struct Case
    {
        int shape, size, hardness, thickness, rotation;
    } const cases[] = {{keRound, 32, 50, 100, 0}, {keRound, 45, 0, 40, 33},  {keRectangular, 30, 20, 60, 45},
                       {keRectangular, 9, 80, 100, 0}, {keRound, 200, 30, 75, 300}, {keRectangular, 64, 0, 25, -70}};
    for (Case const& c : cases) {
        for (bool dither : {false, true}) {
            const BrushStamp s = brushStamp(c.shape, c.size, c.hardness, c.thickness, c.rotation, dither);
            for (int r = 0; r < s.side; ++r)
                for (int col = 0; col < s.side; ++col)
                    ASSERT_EQ(s.at(r, col), s.at(s.side - 1 - r, s.side - 1 - col)) << c.size << " " << dither;
        }
        const long plain = brushStamp(c.shape, c.size, c.hardness, c.thickness, c.rotation, false).total();
        const long dithered = brushStamp(c.shape, c.size, c.hardness, c.thickness, c.rotation, true).total();
        EXPECT_NEAR(double(dithered), double(plain), 0.01 * plain) << c.size;
    }
}

TEST(BrushMask, ATurnedTipIsTheUnturnedTipTurned)
{
    const BrushStamp upright = brushStamp(keRound, 40, 0, 50, 0, false);
    for (int rotation : {30, 90, 135}) {
        const BrushStamp turned = brushStamp(keRound, 40, 0, 50, rotation, false);
        ASSERT_EQ(turned.side, upright.side);
        const double centre = (turned.side - 1) * 0.5;
        const double theta = (360.0 - rotation) / 180.0 * 3.14159;
        int worst = 0;
        for (int r = 0; r < turned.side; ++r)
            for (int c = 0; c < turned.side; ++c) {
                const double dx = centre - c;
                const double dy = centre - r;
                const double u = dx * std::cos(theta) - dy * std::sin(theta);
                const double v = dy * std::cos(theta) + dx * std::sin(theta);
                const double expected = brushBilinear(upright, centre - u, centre - v);
                worst = std::max(worst, int(std::lround(std::fabs(expected - turned.at(r, c)))));
            }
        EXPECT_LE(worst, 2) << rotation;
    }
}

TEST(BrushMask, TightRectanglesImpressionsAndRowExtents)
{
    // A turned rectangle fits its buffer with room on every side.
    SBrushTipData tip;
    tip.shape = keRectangular;
    tip.size = 50;
    tip.hardness = 60;
    tip.thickness = 30;
    tip.rotation = 45;
    CBrushMask turned;
    turned.InitFromStruct(tip);
    ASSERT_TRUE(turned.InitializeAdjustedMask());
    const int n = turned.adjustedMask().actualSize();
    HDRRect<int> impression{0, 0, 0, 0};
    ASSERT_TRUE(turned.AdjustImpressionRect(impression, true));
    EXPECT_GT(impression.left, 0);
    EXPECT_LT(impression.right, n);
    EXPECT_GT(impression.top, 0);
    EXPECT_LT(impression.bottom, n);

    CBrushMaskBuffer& buffer = turned.adjustedMask();
    EXPECT_TRUE(buffer.rowInfoDirty());
    buffer.InitRowInfo();
    EXPECT_FALSE(buffer.rowInfoDirty());
    for (int row = 0; row < n; ++row) {
        int first = -1, length = -1;
        unsigned char const* line = buffer.GetRow(row, &first, &length);
        if (row < impression.top || row >= impression.bottom) {
            EXPECT_EQ(first, 0);
            EXPECT_EQ(length, 0);
            continue;
        }
        ASSERT_GT(length, 0) << row;
        EXPECT_NE(line[first], 0);
        EXPECT_NE(line[first + length - 1], 0);
        for (int c = 0; c < first; ++c)
            EXPECT_EQ(line[c], 0);
        for (int c = first + length; c < n; ++c)
            EXPECT_EQ(line[c], 0);
    }

    // A hard round tip touches all four borders: nothing to narrow.
    SBrushTipData disc;
    disc.size = 12;
    disc.hardness = 100;
    CBrushMask full;
    full.InitFromStruct(disc);
    ASSERT_TRUE(full.InitializeAdjustedMask());
    HDRRect<int> whole{0, 0, 0, 0};
    EXPECT_FALSE(full.AdjustImpressionRect(whole, true));
    EXPECT_EQ(whole.right, full.adjustedMask().actualSize());
    EXPECT_EQ(whole.left, 0);

    const unsigned char zeros[9] = {0};
    HDRRect<int> none{1, 1, 1, 1};
    bool empty = false;
    EXPECT_TRUE(GetTightMaskRect(zeros, 3, 3, none, &empty));
    EXPECT_TRUE(empty);
    EXPECT_EQ(none.right, 0);
    const unsigned char dot[12] = {0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetTightMaskRect(dot, 4, 3, none, &empty));
    EXPECT_FALSE(empty);
    EXPECT_EQ(none.left, 2);
    EXPECT_EQ(none.top, 1);
    EXPECT_EQ(none.right, 3);
    EXPECT_EQ(none.bottom, 2);
}

TEST(BrushMask, TipSettingsFromFilesAreKeptInRangeAndBuildsAreDeterministic)
{
    SBrushTipData wild;
    wild.size = 5000000;
    wild.hardness = -40;
    wild.thickness = 0;
    CBrushMask mask;
    mask.InitFromStruct(wild);
    EXPECT_EQ(mask.size(), 999);
    EXPECT_EQ(mask.hardness(), 0);
    EXPECT_EQ(mask.thickness(), 1);
    wild.size = -3;
    wild.hardness = 400;
    wild.thickness = 900;
    mask.InitFromStruct(wild);
    EXPECT_EQ(mask.size(), 1);
    EXPECT_EQ(mask.thickness(), 100);
    wild.size = 7;
    mask.InitFromStruct(wild);
    EXPECT_EQ(mask.hardness(), 100);

    CBrushMaskBuffer buffer;
    EXPECT_FALSE(buffer.BuildRoundBrush(10, 0, 1, 50, 255, false, true, nullptr));
    EXPECT_EQ(buffer.actualSize(), 0);

    const BrushStamp a = brushStamp(keRound, 33, 40, 80, 10, true);
    const BrushStamp b = brushStamp(keRound, 33, 40, 80, 10, true);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(BrushMask, UnturnedRoundTipsEqualTheGeneralTurnOfAFullCircle)
{
    // Rotation 0 takes the mirrored half-row path; a full turn (360) takes
    // the general one with the same arithmetic (cos 0 = 1, sin 0 = 0), so
    // the stamps, dithered or not, must agree byte for byte.
    std::mt19937 random(29);
    for (int round = 0; round < 60; ++round) {
        const double size = 1 + random() % 300 + (random() % 4) * 0.25;
        const double thickness = round % 3 == 0 ? 1.0 : 0.05 + (random() % 95) / 100.0;
        const int hardness = int(random() % 101);
        const bool dither = round % 2 == 1;
        const bool odd = random() % 2 == 0;
        const unsigned seed = unsigned(random());
        CBrushMaskBuffer mirrored, general;
        CRandom first(seed), second(seed);
        ASSERT_EQ(mirrored.BuildRoundBrush(size, 0, thickness, hardness, 255, odd, dither, &first),
                  general.BuildRoundBrush(size, 360, thickness, hardness, 255, odd, dither, &second));
        ASSERT_EQ(mirrored.actualSize(), general.actualSize());
        const std::size_t bytes = std::size_t(mirrored.actualSize()) * std::size_t(mirrored.actualSize());
        ASSERT_TRUE(std::equal(mirrored.data(), mirrored.data() + bytes, general.data()))
            << "size " << size << " thickness " << thickness << " hardness " << hardness << " dither " << dither;
        ASSERT_EQ(first.Get(1000), second.Get(1000));  // the same numbers were drawn
    }
}
