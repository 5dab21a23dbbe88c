// The raw source stage run through a real tile stack: image form, layout
// properties, window contents at full size, binning at reduced levels and
// three-value data.
#include "RawPipeSupport.h"

#include "filters/raw/CDemosaic.h"
#include "filters/raw/DemosaicFilter.h"
#include "image/CImage.h"
#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/engine/StackTile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using filtertest::sample;

// The source stage, with the demosaic behind it when asked.
struct Fixture : filtertest::RawPipe
{
    Fixture(int dataFormat, int width, int height, int runLength, bool withDemosaic = false)
        : RawPipe(dataFormat, width, height, runLength)
    {
        if (withDemosaic)
            add(&demosaic);
    }
    DemosaicFilter demosaic;
};

} // namespace

TEST(UncompressedRawDataFilter, FullSizeMosaicWindowAndLayout)
{
    Fixture f(0, 40, 30, 40);
    f.reader.cropLeft = 1;
    f.reader.cropTop = 2;
    f.reader.cropRight = 38;
    f.reader.cropBottom = 29;
    f.reader.grx = 0;
    f.reader.gry = 1;
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numChannels, 1);
    EXPECT_EQ(image->padRows, 2 * TileSize::s_pad);
    EXPECT_EQ(tile->property(QStringLiteral("dataFormat")).toInt(), 0);
    EXPECT_EQ(tile->property(QStringLiteral("grx")).toInt(), 1); // odd left flips
    EXPECT_EQ(tile->property(QStringLiteral("gry")).toInt(), 1); // even top keeps
    EXPECT_EQ(f.stack->size(), QSize(38, 28));
    EXPECT_EQ(sample(image, 0, 0, 0), 2 * 40 + 1);
    EXPECT_EQ(sample(image, 0, 37, 27), 29 * 40 + 38);
    EXPECT_EQ(sample(image, 0, -2, 0), 2 * 40 + 1);  // frame column -1 mirrors column 1
    EXPECT_EQ(sample(image, 0, 39, 0), 2 * 40 + 38); // frame column 40 mirrors column 38
    EXPECT_EQ(sample(image, 0, 0, 28), 28 * 40 + 1); // frame row 30 mirrors row 28
}

TEST(UncompressedRawDataFilter, ReducedLevelIsBinnedToThreeChannels)
{
    Fixture f(0, 64, 48, 64);
    f.reader.cropRight = 63;
    f.reader.cropBottom = 47;
    f.reader.grx = 1;
    f.reader.gry = 0;
    AssetPtr<StackTile> tile = f.run(1);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numChannels, 3);
    EXPECT_EQ(image->padRows, TileSize::s_pad);
    EXPECT_EQ(f.stack->size(), QSize(32, 24));
    // Samples are their element index: red at (row 2, column 2) of the full
    // kernel is exact on such a ramp.
    EXPECT_EQ(sample(image, 0, 1, 1), 2 * 64 + 2);
}

TEST(UncompressedRawDataFilter, ThreeValueDataKeepsPlainPadAndNoPhase)
{
    Fixture f(1, 10, 6, 3 * 10);
    f.reader.cropRight = 9;
    f.reader.cropBottom = 5;
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numChannels, 3);
    EXPECT_EQ(image->padRows, TileSize::s_pad);
    EXPECT_FALSE(tile->property(QStringLiteral("grx")).isValid());
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(sample(image, ch, 3, 2), 2 * 30 + ch * 10 + 3);
        EXPECT_EQ(sample(image, ch, 10, 2), 2 * 30 + ch * 10 + 9); // right of the area repeats the last column
    }
}

// Source and demosaic in one pipe: a flat-coloured mosaic with an odd active
// area origin comes out as three flat planes with the plain pad, the pad
// included (the mosaic's mirrored border keeps every photosite's colour).
TEST(UncompressedRawDataFilter, DemosaicOfTheSourceTileGivesFlatColour)
{
    Fixture f(0, 48, 40, 48, true);
    f.reader.cropLeft = 1;
    f.reader.cropTop = 1;
    f.reader.cropRight = 46;
    f.reader.cropBottom = 38;
    f.reader.grx = 1;
    f.reader.gry = 0;
    // Red at even columns of even rows, blue at odd columns of odd rows.
    std::vector<quint16> samples(48 * 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 48; ++c)
            samples[size_t(r * 48 + c)] = ((r + c) & 1) ? 2000 : ((r & 1) ? 3000 : 1000);
    f.fill(samples);
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->numChannels, 3);
    EXPECT_EQ(image->padRows, TileSize::s_pad);
    const int pad = TileSize::s_pad;
    for (int c = 0; c < 3; ++c)
        for (int y = -pad; y < 38 + pad; ++y)
            for (int x = -pad; x < 46 + pad; ++x)
                ASSERT_EQ(sample(image, c, x, y), 1000 * (c + 1)) << c << " at " << x << "," << y;
}

// The copy into an OpenCL image's host memory gives the same window as the
// source stage's copy into its 16-bit image.
TEST(UncompressedRawDataFilter, WindowCopyIntoAnOpenCLImageMatchesTheTileCopy)
{
    filtertest::ManagerScope scope(true);
    Fixture f(0, 40, 30, 40);
    f.reader.cropLeft = 1;
    f.reader.cropRight = 38;
    f.reader.cropBottom = 29;
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* mosaic = tile->image();
    ASSERT_TRUE(mosaic && mosaic->numChannels == 1);
    const int side = mosaic->width + 2 * mosaic->padColumns;
    auto* image = new CImage(side, mosaic->height + 2 * mosaic->padRows, 1, 2, true, CLBufferManager::HostBuffer);
    ASSERT_TRUE(image->buffer && image->buffer->hostPtr);
    tile->setCLImage(image);
    CDemosaic demosaic;
    ASSERT_TRUE(demosaic.extractRawDataCL(f.data, &f.reader, tile.get()));
    const auto* copied = static_cast<const quint16*>(image->buffer->hostPtr);
    const int pad = mosaic->padRows;
    for (int y = -pad; y < mosaic->height + pad; ++y)
        for (int x = -pad; x < mosaic->width + pad; ++x)
            ASSERT_EQ(copied[(y + pad) * side + x + pad], sample(mosaic, 0, x, y)) << x << "," << y;
    tile->setCLImage(nullptr);
}
