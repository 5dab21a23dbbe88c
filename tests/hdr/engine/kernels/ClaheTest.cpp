// Contrast-limited adaptive histogram equalisation: block geometry (with the
// clamped block counts), clipping and redistribution, the lookup tables and
// the equalisation of whole images.
#include "../EngineTestSupport.h"

#include "engine/kernels/Clahe.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

using namespace HDREngine;

namespace {
using Table = std::unique_ptr<VTetra, void (*)(VTetra*)>;

// Lightness code of an 8-bit pixel through the same table the class uses.
int lightnessOf(VTetra const* table, unsigned char const* rgb)
{
    unsigned char l = 0;
    ClaheDetail::transform(table, rgb, &l, 1, 3, 1);
    return l;
}
} // namespace

TEST(Clahe, BlockGeometryAndClampedCounts)
{
    struct
    {
        int width, height, blocksX, blocksY;
        int expectX, expectY, blockWidth, blockHeight;
    } cases[] = {
        {1000, 500, 8, 4, 8, 4, 125, 125},
        {1001, 500, 8, 4, 8, 4, 125, 125},  // the rightmost column belongs to no histogram
        {600, 40, 0, 50, 1, 40, 600, 1},    // 0 blocks -> 1, more blocks than rows -> one per row
        {1000, 300, 300, 3, 256, 3, 3, 100},  // at most 256 across
    };
    for (auto const& c : cases) {
        CClahe<unsigned char> clahe(c.width, c.height, c.blocksX, c.blocksY);
        EXPECT_EQ(clahe.m_blocksX, c.expectX);
        EXPECT_EQ(clahe.m_blocksY, c.expectY);
        EXPECT_EQ(clahe.m_blockWidth, c.blockWidth);
        EXPECT_EQ(clahe.m_blockHeight, c.blockHeight);
        EXPECT_EQ(clahe.m_lastBlockX, c.expectX - 1);
        EXPECT_EQ(clahe.m_histograms.size(), size_t(c.expectX * c.expectY * 256));
        EXPECT_EQ(clahe.m_luts.size(), size_t(c.expectX * c.expectY * 2560));
    }
    // An empty image is left alone.
    CClahe<unsigned char> empty(0, 10, 4, 4);
    BaseData<unsigned char> nothing;
    nothing.create(0, 0, 3, true);
    SColorSpecRGB s = enginetest::spec();
    EXPECT_TRUE(empty.BuildBlockHistograms(nothing, s));
    EXPECT_TRUE(empty.BuildBlockLUTs(3));
    EXPECT_TRUE(empty.ProcessImage0(nothing, nullptr, nullptr, nullptr, nullptr));
}

TEST(Clahe, ClippingAndRedistribution)
{
    CClahe<unsigned char> clahe(16, 16, 1, 1);
    clahe.m_histograms[0] = 256;  // every pixel in bin 0
    double h[256];
    ASSERT_TRUE(clahe.ClipLimitBlockHistogram(0, 0, 4, h));
    // Limit 4, excess 252, increment 252/256 to every other bin; what is
    // left (252/256) goes in whole steps to bin 0, which is at the limit.
    const double increment = 252.0 / 256;
    EXPECT_DOUBLE_EQ(h[0], 5);
    for (int i = 1; i < 256; ++i)
        ASSERT_DOUBLE_EQ(h[i], increment) << i;
    EXPECT_EQ(clahe.m_histograms[0], 256);  // the stored histogram is kept

    // A clip so high that no bin exceeds the limit changes nothing.
    clahe.m_histograms[0] = 100;
    clahe.m_histograms[77] = 156;
    ASSERT_TRUE(clahe.ClipLimitBlockHistogram(0, 0, 1000, h));
    EXPECT_DOUBLE_EQ(h[0], 100);
    EXPECT_DOUBLE_EQ(h[77], 156);
    EXPECT_DOUBLE_EQ(std::accumulate(h, h + 256, 0.0), 256);
}

TEST(Clahe, LookupTablesAndEmptyBins)
{
    CClahe<unsigned char> clahe(16, 16, 1, 1);
    double h[256] = {};
    h[200] = 256;
    ASSERT_TRUE(clahe.CalculateBlockwLUT(0, 0, h));
    unsigned short const* lut = clahe.lut(0, 0);
    // Bins 1 ... 199 hold nobody: their shares read 0.1, not 0.
    EXPECT_EQ(lut[0], 6553);
    EXPECT_EQ(lut[10 * 198 + 9], 6553);
    EXPECT_GE(lut[10 * 199], 65534);  // share 1 (may come out one lower)
    EXPECT_EQ(lut[2550], 65535);
    EXPECT_EQ(lut[2551], 0);
    EXPECT_EQ(lut[2559], 0);

    double ramp[256];
    std::fill(ramp, ramp + 256, 1.0);
    ASSERT_TRUE(clahe.CalculateBlockwLUT(0, 0, ramp));
    // Lightness 127 reads the share up to and including the next bin.
    EXPECT_EQ(lut[10 * 127], int((129.0 / 256) * 65535));
}

TEST(Clahe, EqualisationStretchesALowContrastImage)
{
    SColorSpecRGB s = enginetest::spec();
    Table lightness8(ClaheDetail::newLightnessTable8(s), &ClaheDetail::destroy);
    Table colour8(ClaheDetail::newColourTable8(s, 17), &ClaheDetail::destroy);
    // A grey ramp from 100 to 140 across a 120 x 60 image.
    const int w = 120, h = 60;
    BaseData<unsigned char> image;
    image.create(w, h, 3, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::fill_n(image.data() + y * image.stride() + 3 * x, 3, static_cast<unsigned char>(100 + x / 3));
    for (int blocks : {1, 4}) {
        BaseData<unsigned char> copy;
        copy.copy(&image, true);
        CClahe<unsigned char> clahe(w, h, blocks, 2);
        ASSERT_TRUE(clahe.BuildBlockHistograms(copy, s));
        double counted = 0;
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < clahe.m_blocksX; ++bx)
                counted += std::accumulate(clahe.histogram(bx, by), clahe.histogram(bx, by) + 256, 0.0);
        EXPECT_EQ(counted, double(w * h));
        ASSERT_TRUE(clahe.BuildBlockLUTs(100));
        ASSERT_TRUE(clahe.ProcessImage0(copy, lightness8.get(), colour8.get(), nullptr, nullptr));
        // Lightness grows along the ramp and spans far more than before.
        unsigned char const* row = copy.data() + 30 * copy.stride();
        const int first = lightnessOf(lightness8.get(), row);
        const int last = lightnessOf(lightness8.get(), row + 3 * (w - 1));
        const int before = lightnessOf(lightness8.get(), image.data() + 3 * (w - 1))
            - lightnessOf(lightness8.get(), image.data());
        EXPECT_GT(last - first, 3 * before) << blocks;
        if (blocks == 1) {
            int previous = -1;
            for (int x = 0; x < w; ++x) {
                const int l = lightnessOf(lightness8.get(), row + 3 * x);
                ASSERT_GE(l + 1, previous) << x;  // monotonic within table rounding
                previous = l;
            }
        }
        // Grey stays grey.
        EXPECT_NEAR(row[3 * 60], row[3 * 60 + 2], 2);
    }
}

TEST(Clahe, SixteenBitImagesReadTheSameTables)
{
    SColorSpecRGB s = enginetest::spec();
    Table lightness8(ClaheDetail::newLightnessTable8(s), &ClaheDetail::destroy);
    Table colour8(ClaheDetail::newColourTable8(s, 17), &ClaheDetail::destroy);
    Table lightness16(ClaheDetail::newLightnessTable16(s), &ClaheDetail::destroy);
    Table colour16(ClaheDetail::newColourTable16(s, 17), &ClaheDetail::destroy);
    const int w = 90, h = 30;
    BaseData<unsigned char> eight;
    eight.create(w, h, 3, true);
    BaseData<unsigned short> sixteen;
    sixteen.create(w, h, 3, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = 90 + x / 2;
            std::fill_n(eight.data() + y * eight.stride() + 3 * x, 3, static_cast<unsigned char>(v));
            std::fill_n(sixteen.data() + y * sixteen.stride() + 3 * x, 3, static_cast<unsigned short>(v * 257));
        }
    CClahe<unsigned char> c8(w, h, 2, 1);
    CClahe<unsigned short> c16(w, h, 2, 1);
    ASSERT_TRUE(c8.BuildBlockHistograms(eight, s));
    ASSERT_TRUE(c16.BuildBlockHistograms(sixteen, s));
    ASSERT_TRUE(c8.BuildBlockLUTs(3));
    ASSERT_TRUE(c16.BuildBlockLUTs(3));
    ASSERT_TRUE(c8.ProcessImage0(eight, lightness8.get(), colour8.get(), lightness16.get(), colour16.get()));
    ASSERT_TRUE(c16.ProcessImage0(sixteen, lightness8.get(), colour8.get(), lightness16.get(), colour16.get()));
    int worst = 0;
    for (int x = 0; x < w; ++x)
        worst = std::max(worst, std::abs(int(eight.data()[3 * x]) - int(sixteen.data()[3 * x] / 257)));
    // The 8-bit path reads one entry per lightness code and truncates twice;
    // the 16-bit path reads the entries between. A wrong index (L / 257,
    // 10 x L) would be off by tens of codes.
    EXPECT_LE(worst, 6);
}

TEST(Clahe, BlockHistogramsCountEveryPixelOnceForAnyThreadCount)
{
    // Noise, odd sides (uncounted strips right and below), bands that cut
    // block rows anywhere: each block's counts are those of a plain count.
    SColorSpecRGB s = enginetest::spec();
    Table lightness8(ClaheDetail::newLightnessTable8(s), &ClaheDetail::destroy);
    const int w = 211, h = 157;
    BaseData<unsigned char> image;
    image.create(w, h, 3, true);
    std::srand(12);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i)
            image.data()[y * image.stride() + i] = static_cast<unsigned char>(std::rand() & 255);
    const int blocksX = 5, blocksY = 6;
    CClahe<unsigned char> plain(w, h, blocksX, blocksY);
    std::vector<double> expected(std::size_t(blocksX * blocksY) * 256, 0.0);
    for (int y = 0; y < plain.m_blocksY * plain.m_blockHeight; ++y)
        for (int x = 0; x < plain.m_blocksX * plain.m_blockWidth; ++x) {
            const int bx = std::min(x / plain.m_blockWidth, plain.m_lastBlockX);
            const int by = std::min(y / plain.m_blockHeight, plain.m_lastBlockY);
            expected[std::size_t(by * blocksX + bx) * 256 +
                     std::size_t(lightnessOf(lightness8.get(), image.data() + y * image.stride() + 3 * x))] += 1;
        }
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        CClahe<unsigned char> clahe(w, h, blocksX, blocksY);
        ASSERT_TRUE(clahe.BuildBlockHistograms(image, s));
        for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
                ASSERT_TRUE(std::equal(clahe.histogram(bx, by), clahe.histogram(bx, by) + 256,
                                       &expected[std::size_t(by * blocksX + bx) * 256]))
                    << threads << " threads, block " << bx << ", " << by;
    }
    Primitives::setRowThreadCount(0);
}
