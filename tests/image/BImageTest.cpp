#include "image/BImage.h"

#include "ImageTestSupport.h"
#include "image/BImagePool.h"
#include "image/PluginImageImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

using imagetest::sample;
using imagetest::sampleAddress;
using imagetest::setSample;

namespace {

struct LayoutCase
{
    bool planar;
    int bytesPerChannel;
    int channels;
    int width;
    int height;
    int pad;
    qint64 rowBytes;
    qint64 planeBytes;
    qint64 originOffset;
    qint64 totalBytes;
    quint32 requested; // bytes asked of the pool, when it lands in a pool piece
};

TEST(BImageLayout, StridesOffsetsAndRowTable)
{
    const LayoutCase cases[] = {
        {true, 2, 3, 256, 256, 4, 528, 139392, 2120, 418176, 420279},
        {false, 2, 3, 256, 256, 4, 1584, 2, 6360, 418176, 420279},
        {false, 1, 3, 31, 5, 2, 112, 1, 230, 1008, 0},
        {true, 1, 1, 10, 3, 0, 16, 48, 0, 48, 0},
        {false, 2, 4, 7, 9, 3, 112, 2, 360, 1680, 0},
        {true, 4, 3, 5, 5, 1, 32, 224, 36, 672, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " planar " << c.planar << " bpc "
                                        << c.bytesPerChannel << " channels " << c.channels);
        BImage image(1, c.width, c.height, c.channels, c.bytesPerChannel, c.planar, c.pad);
        EXPECT_EQ(image.rowBytes, c.rowBytes);
        EXPECT_EQ(image.planeBytes, c.planeBytes);
        EXPECT_EQ(image.originOffset, c.originOffset);
        EXPECT_EQ(image.totalBytes, c.totalBytes);
        EXPECT_EQ(image.nextPixel, c.planar ? 1 : c.channels);
        EXPECT_EQ(image.nextPixel16, image.nextPixel);
        EXPECT_EQ(image.padRows, c.pad);
        EXPECT_EQ(image.padColumns, c.pad);
        if (c.requested) {
            EXPECT_EQ(BImagePool::head(image.block)->requested, c.requested);
        }

        EXPECT_EQ(reinterpret_cast<quintptr>(image.data8) % 16, 0u);
        EXPECT_EQ(image.rowBytes % 16, 0);
        EXPECT_EQ(static_cast<void*>(image.data16), static_cast<void*>(image.data8));
        EXPECT_EQ(image.origin8, image.data8 + c.originOffset);
        EXPECT_EQ(image.parent, &image);
        ASSERT_EQ(image.stripeImages.size(), 1);
        EXPECT_EQ(image.stripeImages.first(), &image);
        for (int r = 0; r < c.height; ++r)
            ASSERT_EQ(image.rowTable[r], image.origin8 + r * c.rowBytes) << r;
        EXPECT_EQ(image.rowTable[c.height], image.rowTable[c.height - 1]);
        quint64 marker = 0;
        std::memcpy(&marker, reinterpret_cast<const char*>(image.rowTable) - 8, sizeof marker);
        EXPECT_EQ(marker, 0xBAADF00Du);

        // Every padded sample is addressable without touching the row table.
        imagetest::fillPadded(image, [](int x, int y, int k) { return quint32(x * 7 + y * 13 + k + 100); });
        const quint32 mask = c.bytesPerChannel == 1 ? 0xFF : 0xFFFF;
        EXPECT_EQ(sample(image, -c.pad, -c.pad, c.channels - 1), quint32(100 - c.pad * 20 + c.channels - 1) & mask);
    }
}

TEST(BImageLayout, StripesHaveTheirOwnPadsInsideTheOwnersBlock)
{
    // 10 rows in 3 stripes of 4 rows, the last holding 2 real rows.
    BImage image(3, 40, 10, 3, 2, true, 2);
    ASSERT_EQ(image.numStripes, 3);
    EXPECT_EQ(image.rowsPerStripe, 4);
    const qint64 stripePlane = (2 * 2 + 4) * image.rowBytes;
    EXPECT_EQ(image.planeBytes, stripePlane);
    ASSERT_EQ(image.stripeImages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        BImage* stripe = image.stripeImages[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(stripe->parent, &image);
        EXPECT_EQ(stripe->block, nullptr);
        EXPECT_EQ(stripe->height, 4);
        EXPECT_EQ(stripe->firstRow, 4 * i);
        EXPECT_EQ(stripe->data8, image.data8 + i * 3 * stripePlane);
        EXPECT_EQ(stripe->totalBytes, 3 * stripePlane);
        EXPECT_EQ(stripe->rowTable[4], stripe->rowTable[3]);
        imagetest::fillPadded(*stripe, [i](int x, int y, int k) { return quint32(i * 1000 + y * 50 + x + k * 7); });
    }
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(image.rowTable[r], image.stripeImages[r / 4]->rowTable[r % 4]) << r;
    EXPECT_EQ(image.rowTable[10], image.rowTable[9]);
    // Visible pixels written through the owner's table land in the stripes.
    imagetest::fillVisible16(image, [](int x, int y, int k) { return quint16(y * 100 + x + k * 7000); });
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(sample(*image.stripeImages[r / 4], 5, r % 4, 2), quint32(r * 100 + 5 + 14000)) << r;
}

TEST(BImageLayout, RefusedFormats)
{
    for (int stripes : {0, 11}) {
        BImage image(stripes, 8, 10, 3, 2, true, 4);
        EXPECT_EQ(image.block, nullptr) << stripes;
        EXPECT_EQ(image.rowTable, nullptr) << stripes;
        EXPECT_TRUE(image.stripeImages.isEmpty()) << stripes;
    }
    struct Bad
    {
        int width, height, channels, bpc, pad;
    };
    for (const Bad& b : {Bad{-1, 10, 3, 2, 4}, Bad{10, 10, 0, 2, 4}, Bad{10, 10, 3, 3, 4}, Bad{10, 10, 3, 2, -1},
                         Bad{1 << 30, 1 << 30, 4, 4, 0}}) {
        EXPECT_THROW(BImage(1, b.width, b.height, b.channels, b.bpc, true, b.pad), std::bad_alloc) << b.width;
    }
}

TEST(BImageLayout, PlanesBeyondTwoGigabytesAreAddressed)
{
    // One 16-bit plane of 40000 x 30000 pixels spans more than 2^31 bytes.
    BImage image(1, 40000, 30000, 1, 2, true, 4);
    EXPECT_EQ(image.rowBytes, 80016);
    EXPECT_EQ(image.totalBytes, qint64(30008) * 80016);
    EXPECT_GT(image.totalBytes, qint64(1) << 31);
    const qint64 last = qint64(29999) * 80016;
    EXPECT_EQ(image.rowTable[29999] - image.origin8, last);
    setSample(image, 39999, 29999, 0, 0xBEEF);
    EXPECT_EQ(reinterpret_cast<quint16*>(image.rowTable[29999])[39999], 0xBEEF);
}

quint32 pattern(int bytesPerChannel, int x, int y, int k)
{
    const quint32 value = quint32((x + 8) * 37 + (y + 8) * 1013 + k * 7919 + 3);
    return bytesPerChannel == 1 ? value & 0xFF : value & 0xFFFF;
}

struct Format
{
    int bytesPerChannel;
    bool planar;
};

struct ConversionCase
{
    int channels;
    Format destination;
    Format source;
    bool supported;
};

TEST(BImageCopy, ConversionsBetweenSampleSizesAndLayouts)
{
    const ConversionCase cases[] = {
        {3, {1, false}, {2, true}, true},   {3, {2, false}, {2, true}, true},   {3, {2, true}, {2, false}, true},
        {3, {1, false}, {2, false}, true},  {3, {2, true}, {1, false}, true},   {3, {2, true}, {1, true}, true},
        {1, {1, true}, {2, true}, true},    {1, {2, false}, {1, false}, true},  {3, {1, false}, {1, true}, false},
        {3, {1, true}, {2, true}, false},   {3, {2, false}, {1, false}, false}, {2, {2, true}, {1, true}, false},
        {4, {2, true}, {2, false}, false},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels: " << c.destination.bytesPerChannel << "/"
                                        << c.destination.planar << " <- " << c.source.bytesPerChannel << "/"
                                        << c.source.planar);
        BImage source(1, 10, 7, c.channels, c.source.bytesPerChannel, c.source.planar, 2);
        BImage destination(1, 10, 7, c.channels, c.destination.bytesPerChannel, c.destination.planar, 2);
        imagetest::fillPadded(source, [&](int x, int y, int k) { return pattern(c.source.bytesPerChannel, x, y, k); });
        imagetest::fillPadded(destination, [](int, int, int) { return 0x11u; });
        ASSERT_EQ(destination.copy(&source), c.supported);
        for (int y = -2; y < 9; ++y) {
            for (int x = -2; x < 12; ++x) {
                for (int k = 0; k < c.channels; ++k) {
                    quint32 expected = 0x11;
                    if (c.supported) {
                        const quint32 s = sample(source, x, y, k);
                        const quint32 wide = c.source.bytesPerChannel == 1 ? s << 8 : s;
                        expected = c.destination.bytesPerChannel == 1 ? wide >> 8 : wide;
                    }
                    ASSERT_EQ(sample(destination, x, y, k), expected) << x << "," << y << "," << k;
                }
            }
        }
    }
}

TEST(BImageCopy, SamePaddedSizeCopiesTheWholePaddedArea)
{
    for (bool planar : {true, false}) {
        // Pads differ, padded sizes agree: the memory is copied unchanged.
        BImage source(1, 10, 10, 3, 2, planar, 4);
        BImage destination(1, 12, 12, 3, 2, planar, 3);
        imagetest::fillPadded(source, [](int x, int y, int k) { return pattern(2, x, y, k); });
        ASSERT_TRUE(destination.copy(&source)) << planar;
        for (int y = -4; y < 14; ++y) {
            for (int x = -4; x < 14; ++x) {
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(sample(destination, x + 1, y + 1, k), sample(source, x, y, k)) << planar;
            }
        }
    }
}

TEST(BImageCopy, LargerSourceCopiesTheWindowAroundTheOrigin)
{
    for (bool planar : {true, false}) {
        BImage source(1, 20, 16, 3, 2, planar, 4);
        BImage destination(1, 10, 8, 3, 2, planar, 2);
        imagetest::fillPadded(source, [](int x, int y, int k) { return pattern(2, x, y, k); });
        ASSERT_TRUE(destination.copy(&source)) << planar;
        for (int y = -2; y < 10; ++y) {
            for (int x = -2; x < 12; ++x) {
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(sample(destination, x, y, k), sample(source, x, y, k)) << planar;
            }
        }
    }
}

TEST(BImageCopy, RefusedCopiesLeaveTheDestinationUntouched)
{
    struct Case
    {
        const char* what;
        int sourceWidth, sourceHeight, sourcePad, sourceStripes;
        int destinationWidth, destinationHeight, destinationPad, destinationStripes;
    };
    const Case cases[] = {
        {"smaller source", 8, 8, 2, 1, 10, 10, 2, 1},
        {"window outside a thin source pad", 20, 20, 0, 1, 10, 10, 4, 1},
        {"different stripes", 10, 10, 2, 2, 10, 10, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BImage source(c.sourceStripes, c.sourceWidth, c.sourceHeight, 3, 2, true, c.sourcePad);
        BImage destination(c.destinationStripes, c.destinationWidth, c.destinationHeight, 3, 2, true,
                           c.destinationPad);
        imagetest::fillVisible16(source, [](int, int, int) { return quint16(7); });
        destination.clear(1, 2, 3);
        EXPECT_FALSE(destination.copy(&source));
        EXPECT_FALSE(destination.copy(nullptr));
        EXPECT_EQ(imagetest::visible16(destination, 0, 0, 2), 3);
    }
}

TEST(BImageCopy, StripedImagesCopyBetweenIdenticalLayouts)
{
    BImage source(3, 12, 9, 3, 2, true, 2);
    BImage destination(3, 12, 9, 3, 2, true, 2);
    imagetest::fillVisible16(source, [](int x, int y, int k) { return quint16(x + 16 * y + 256 * k); });
    ASSERT_TRUE(destination.copy(&source));
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(imagetest::visible16(destination, 11, y, 2), quint16(11 + 16 * y + 512));
}

TEST(BImageFormat, IsFormatComparesAllSevenAndCopiesFollowTheFormat)
{
    BImage image(1, 30, 20, 3, 2, true, 4);
    EXPECT_TRUE(image.isFormat(1, 30, 20, 3, 2, true, 4));
    EXPECT_FALSE(image.isFormat(1, 30, 20, 3, 2, true, 3)) << "pad only";
    EXPECT_FALSE(image.isFormat(2, 30, 20, 3, 2, true, 4));
    EXPECT_FALSE(image.isFormat(1, 31, 20, 3, 2, true, 4));
    EXPECT_FALSE(image.isFormat(1, 30, 21, 3, 2, true, 4));
    EXPECT_FALSE(image.isFormat(1, 30, 20, 4, 2, true, 4));
    EXPECT_FALSE(image.isFormat(1, 30, 20, 3, 1, true, 4));
    EXPECT_FALSE(image.isFormat(1, 30, 20, 3, 2, false, 4));

    EXPECT_EQ(BImage::imageWithFormat(nullptr), nullptr);
    EXPECT_EQ(BImage::createCopy(nullptr), nullptr);
    imagetest::fillPadded(image, [](int x, int y, int k) { return pattern(2, x, y, k); });
    std::unique_ptr<BImage> copy(BImage::createCopy(&image));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isFormat(1, 30, 20, 3, 2, true, 4));
    EXPECT_NE(copy->data8, image.data8);
    EXPECT_EQ(std::memcmp(copy->data8, image.data8, size_t(image.totalBytes)), 0);
}

TEST(BImageClear, FillsThePaddedAreaPerChannel)
{
    struct Case
    {
        int channels;
        int bytesPerChannel;
        bool planar;
        quint32 expected[4]; // 0xDEAD: left alone
    };
    const Case cases[] = {
        {3, 2, true, {0x1234, 0x5678, 0x9ABC, 0}},
        {3, 2, false, {0x1234, 0x5678, 0x9ABC, 0}},
        {4, 2, false, {0x1234, 0x5678, 0x9ABC, 0xDEAD}},
        {1, 2, true, {0x1234, 0, 0, 0}},
        {3, 1, false, {0x34, 0x78, 0xBC, 0}},
        {2, 2, true, {0x1234, 0x5678, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bytesPerChannel << " bytes");
        BImage image(1, 9, 5, c.channels, c.bytesPerChannel, c.planar, 3);
        imagetest::fillPadded(image, [](int, int, int) { return 0xDEADu; });
        EXPECT_TRUE(image.clear(0x1234, 0x5678, 0x9ABC));
        for (int y = -3; y < 8; ++y) {
            for (int x = -3; x < 12; ++x) {
                for (int k = 0; k < c.channels; ++k) {
                    const quint32 mask = c.bytesPerChannel == 1 ? 0xFF : 0xFFFF;
                    ASSERT_EQ(sample(image, x, y, k), c.expected[k] & mask) << x << "," << y << "," << k;
                }
            }
        }
    }
    BImage striped(2, 6, 6, 3, 2, true, 1);
    EXPECT_TRUE(striped.clear(1, 2, 3));
    for (BImage* stripe : striped.stripeImages)
        EXPECT_EQ(sample(*stripe, -1, 3, 2), 3u);
}

class ForeignImage : public PluginImage_0
{
public:
    unsigned char* data8() override { return nullptr; }
    unsigned short* data16() override { return nullptr; }
    int width() override { return 0; }
    int height() override { return 0; }
    int paddedWidth() override { return 0; }
    int paddedHeight() override { return 0; }
    int pad() override { return 0; }
    int bytesPerChannel() override { return 2; }
    int numChannels() override { return 3; }
    bool planer() override { return true; }
    int rowBytes() override { return 0; }
    int planeBytes() override { return 0; }
    int rowWords() override { return 0; }
    int planeWords() override { return 0; }
    int nextPixel() override { return 1; }
    int nextPixel16() override { return 1; }
    unsigned char* scanLine(int) override { return nullptr; }
    unsigned short* scanLine16(int) override { return nullptr; }
    float* scanLineF32(int) override { return nullptr; }
    bool copy(PluginImage_0*) override { return false; }
};

TEST(PluginImageView, ShowsTheImagesLayoutAndCopiesOnlyHostImages)
{
    BImage image(1, 20, 10, 3, 2, false, 4);
    PluginImage_0* view = image.proxy();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->data8(), image.data8);
    EXPECT_EQ(view->scanLine(0), view->data8() + 4 * view->rowBytes() + 4 * view->bytesPerChannel() * view->nextPixel());
    EXPECT_EQ(view->scanLine(view->height()), view->scanLine(view->height() - 1));
    EXPECT_EQ(static_cast<void*>(view->scanLine16(3)), static_cast<void*>(view->scanLine(3)));
    EXPECT_EQ(view->paddedWidth(), 28);
    EXPECT_EQ(view->paddedHeight(), 18);
    EXPECT_EQ(view->pad(), 4);
    EXPECT_EQ(view->rowWords(), view->rowBytes() / 2);
    EXPECT_EQ(view->planeWords(), 1);
    EXPECT_EQ(view->nextPixel16(), 3);
    EXPECT_FALSE(view->planer());

    image.clear(5, 6, 7);
    ForeignImage foreign;
    EXPECT_FALSE(view->copy(&foreign));
    EXPECT_FALSE(view->copy(nullptr));
    EXPECT_EQ(sample(image, 0, 0, 1), 6u);

    BImage other(1, 20, 10, 3, 2, false, 4);
    other.clear(9, 9, 9);
    EXPECT_TRUE(view->copy(other.proxy()));
    EXPECT_EQ(sample(image, 19, 9, 1), 9u);
}

} // namespace
