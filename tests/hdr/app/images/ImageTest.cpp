// The image model: geometry, strides, sharing, reallocation and errors.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

using hdrtest::failureOf;

TEST(HDRImage, DefaultIsNull)
{
    HDRImage image;
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.imageSize(), QSize(-1, -1));
    EXPECT_EQ(image.format(), 0u);
    EXPECT_EQ(image.scanLine(0), nullptr);
    EXPECT_EQ(image.bits(), nullptr);
}

TEST(HDRImage, RowLengthsAndStrides)
{
    struct Case
    {
        int width;
        HDRImageFormat format;
        unsigned rowBytes;
        unsigned stride;
    };
    const Case cases[] = {{5, Format8Bit, 15, 16}, {5, Format16Bit, 30, 32}, {4, Format8Bit, 12, 12}, {1, Format16Bit, 6, 8}};
    for (const Case& c : cases) {
        HDRImage image(c.width, 3, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.imageData().rowBytes(), c.rowBytes);
        EXPECT_EQ(image.imageData().stride(), c.stride);
        EXPECT_EQ(image.scanLine(1) - image.scanLine(0), std::ptrdiff_t(c.stride));
        EXPECT_EQ(image.isHDRImage(), c.format == Format16Bit);
    }
    EXPECT_EQ(HDRImage(100, 50, Format16Bit).imageRawSize(), QSize(600, 50));
}

TEST(HDRImage, ErrorTexts)
{
    EXPECT_EQ(failureOf([] { HDRImage(0, 10, Format16Bit); }), "invalid width or height to be allocated");
    EXPECT_EQ(failureOf([] { HDRImage(10, 10, HDRImageFormat(12)); }), "unknown HDRImage format");
    HDRImage image(4, 3, Format8Bit);
    EXPECT_EQ(failureOf([&] { image.scanLine(3); }), "access line out of bound");
    EXPECT_EQ(failureOf([&] { image.constScanLine(-1); }), "access line out of bound");
    EXPECT_NE(image.scanLine(2), nullptr);
    // Too large for one buffer: a null image, not a crash.
    EXPECT_TRUE(HDRImage(70000, 70000, Format16Bit).isNull());
}

TEST(HDRImage, CopiesShareAndReallocReplacesOnlyItsOwnBuffer)
{
    HDRImage image(4, 4, Format8Bit);
    image.scanLine(0)[0] = 7;
    HDRImage copy = image;
    EXPECT_EQ(copy.bits(), image.bits());
    copy.scanLine(0)[0] = 9;
    EXPECT_EQ(image.scanLine(0)[0], 9);

    unsigned char* before = image.bits();
    image.realloc(4, 4, Format8Bit);
    EXPECT_EQ(image.bits(), before);

    image.realloc(8, 6, Format8Bit);
    EXPECT_NE(image.bits(), before);
    EXPECT_EQ(copy.bits(), before);
    // The record is shared: the old copy reports the new geometry over its old,
    // smaller buffer, so its rows are refused instead of overrunning it.
    EXPECT_EQ(copy.imageSize(), QSize(8, 6));
    EXPECT_FALSE(copy.geometryFitsBuffer());
    EXPECT_EQ(failureOf([&] { copy.scanLine(0); }), "access line out of bound");
    EXPECT_EQ(failureOf([&] { copy.constScanLine(5); }), "access line out of bound");
    EXPECT_TRUE(image.geometryFitsBuffer());
    EXPECT_NE(image.scanLine(5), nullptr);
    // A realloc of the old copy to the geometry it reports gives it a fitting buffer.
    copy.realloc(8, 6, Format8Bit);
    EXPECT_TRUE(copy.geometryFitsBuffer());
    EXPECT_NE(copy.bits(), before);
}

TEST(HDRImage, CloneAttributesAndWrapping)
{
    HDRImage source(10, 8, Format16Bit);
    source.sharedAttributes()->m_filePath = "/photos/a.tif";
    source.sharedAttributes()->m_hasExposure = true;
    source.sharedAttributes()->m_exif.m_isoSpeed = 200;
    source.sharedAttributes()->m_exif.m_make = "Maker";

    HDRImage clone = source.clone();
    EXPECT_NE(clone.bits(), source.bits());
    EXPECT_EQ(clone.getFilePath(), "/photos/a.tif");
    EXPECT_EQ(clone.imageData().rowBytes(), 60u);
    EXPECT_TRUE(HDRImage().clone().isNull());

    HDRImage small(3, 2, Format8Bit);
    small.updateAttributesIgnoreSizeAndFormat(source);
    EXPECT_EQ(small.imageSize(), QSize(3, 2));
    EXPECT_EQ(small.format(), unsigned(Format8Bit));
    EXPECT_EQ(small.isoSpeed(), 200);
    EXPECT_EQ(small.exifMake(), "Maker");
    EXPECT_TRUE(small.hasExposure());
    EXPECT_EQ(small.getSharedEXIFInfo()->m_isoSpeed, 200);

    HDRImage sized(6, 2, Format8Bit, source);
    EXPECT_EQ(sized.getFilePath(), "/photos/a.tif");
    EXPECT_EQ(sized.width(), 6);

    // Callers hand over byte buffers laid out with the derived stride, 16-bit ones too.
    auto* bytes = new unsigned char[2 * 20]();
    bytes[20] = 5;
    HDRImage wrapped(bytes, 3, 2, 0, Format16Bit, source);
    EXPECT_EQ(wrapped.imageData().stride(), 20u);
    EXPECT_EQ(wrapped.constScanLine(1)[0], 5);
    EXPECT_EQ(wrapped.getFilePath(), "/photos/a.tif");
}

TEST(HDRImage, TravelsInsideAVariant)
{
    HDRImage image(2, 2, Format8Bit);
    const QVariant v = QVariant::fromValue(image);
    EXPECT_EQ(qvariant_cast<HDRImage>(v).bits(), image.bits());
    EXPECT_TRUE(qvariant_cast<HDRImage>(QVariant(5)).isNull());
    EXPECT_EQ(QMetaType::type("HDRImage"), qMetaTypeId<HDRImage>());
    EXPECT_EQ(QMetaType::type("HDRImages"), qMetaTypeId<HDRImages>());
}

} // namespace
