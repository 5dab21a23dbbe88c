// Previews, thumbnails and the 16-to-8-bit conversion.
#include "app/base/HDRException.h"
#include "app/images/HDRPreviewImage.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

void setPixel16(HDRImage& image, int x, int y, quint16 r, quint16 g, quint16 b)
{
    unsigned char* p = image.scanLine(y) + x * 6;
    qToLittleEndian(r, p);
    qToLittleEndian(g, p + 2);
    qToLittleEndian(b, p + 4);
}

HDRImage filled16(int w, int h, quint16 value)
{
    HDRImage image(w, h, Format16Bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel16(image, x, y, value, value, value);
    return image;
}

} // namespace

TEST(PreviewImage, HighBytesOfSixteenBitSamples)
{
    HDRImage image = filled16(3, 2, 0);
    setPixel16(image, 0, 0, 0x1234, 0xFFFF, 0x00FF);
    HDRPreviewImage preview;
    preview << image;
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(3, 2));
    EXPECT_EQ(preview.pointQImage()->format(), QImage::Format_RGB888);
    unsigned char const* first = preview.constScanLine(0);
    EXPECT_EQ(first[0], 0x12);
    EXPECT_EQ(first[1], 0xFF);
    EXPECT_EQ(first[2], 0x00);
    EXPECT_EQ(preview.getFilePath(), image.getFilePath());

    // Rows long enough for the wide byte pick: every sample's high byte.
    HDRImage wide(21, 2, Format16Bit);
    for (int x = 0; x < 21; ++x)
        setPixel16(wide, x, 1, quint16((3 * x) << 8 | 0xEE), quint16((3 * x + 1) << 8 | 0x11),
                   quint16((3 * x + 2) << 8));
    HDRPreviewImage widePreview;
    widePreview << wide;
    HDRImage wideEight;
    ConversionManipulater<HDRImage>(Format8Bit, &wideEight) << wide;
    for (int i = 0; i < 63; ++i) {
        ASSERT_EQ(widePreview.constScanLine(1)[i], i) << i;
        ASSERT_EQ(wideEight.constScanLine(1)[i], i) << i;
    }

    // The same through the 8-bit image conversion.
    HDRImage eight;
    ConversionManipulater<HDRImage>(Format8Bit, &eight) << image;
    EXPECT_EQ(eight.format(), unsigned(Format8Bit));
    EXPECT_EQ(eight.constScanLine(0)[0], 0x12);
    EXPECT_EQ(eight.constScanLine(0)[1], 0xFF);
    EXPECT_THROW(ConversionManipulater<HDRImage>(Format16Bit, &eight) << image, LogicException);
    EXPECT_THROW(ConversionManipulater<HDRImage>(Format8Bit, nullptr) << image, LogicException);
    EXPECT_THROW(ConversionManipulater<HDRImage>(Format8Bit, &eight) << HDRImage(), InvalidArgumentException);
}

TEST(PreviewImage, RegionRefreshKeepsTheRestAndTheRecord)
{
    HDRImage image = filled16(40, 30, 0x1000);
    HDRPreviewImage preview;
    preview << image;
    HDRImage other = filled16(40, 30, 0x8000);
    HDRPreviewImage shared = preview;  // copies show the same QImage
    ConversionManipulater<HDRPreviewImage>(&preview, QRect(QPoint(10, 10), QPoint(19, 19))) << other;
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            changed += shared.constScanLine(y)[x * 3] == 0x80;
    EXPECT_EQ(changed, 100);
    EXPECT_EQ(preview.sharedAttributes(), image.sharedAttributes());

    // Right < left (not null): nothing happens.
    ConversionManipulater<HDRPreviewImage>(&preview, QRect(QPoint(20, 0), QPoint(5, 5))) << other;
    EXPECT_EQ(preview.constScanLine(0)[25 * 3], 0x10);

    // A preview of another size is replaced by a full-size new image first.
    HDRImage bigger = filled16(50, 30, 0x2000);
    ConversionManipulater<HDRPreviewImage>(&preview, QRect(QPoint(0, 0), QPoint(1, 1))) << bigger;
    EXPECT_EQ(preview.size(), QSize(50, 30));
    EXPECT_EQ(preview.sharedAttributes(), bigger.sharedAttributes());
    EXPECT_EQ(shared.size(), QSize(40, 30));  // the old copy keeps its image
}

TEST(PreviewImage, FitImageTable)
{
    using HDRImageConversionManipulaterHelper::fitImage;
    struct
    {
        QSize image, bound, expected;
    } cases[] = {
        {{400, 300}, {40, 40}, {40, 30}}, {{300, 400}, {40, 40}, {30, 40}}, {{30, 60}, {40, 40}, {20, 40}},
        {{60, 30}, {100, 20}, {60, 30}},  {{40, 40}, {40, 40}, {40, 40}},
    };
    for (auto const& c : cases) {
        QImage image(c.image, QImage::Format_RGB888);
        image.fill(Qt::blue);
        EXPECT_EQ(fitImage(image, c.bound).size(), c.expected) << c.image.width() << "x" << c.image.height();
    }
    try {
        fitImage(QImage(), QSize(40, 40));
        FAIL() << "no exception";
    } catch (InvalidArgumentException const& e) {
        EXPECT_EQ(e.message(), QStringLiteral("src pixmap is null"));
    }
}

TEST(PreviewImage, ThumbnailSharesTheImagesRecord)
{
    HDRImage image(4000, 3000, Format8Bit);
    ASSERT_FALSE(image.isNull());
    HDRThumbnailImage thumbnail;
    thumbnail << image;
    EXPECT_EQ(thumbnail.image().size(), QSize(40, 30));
    EXPECT_EQ(thumbnail.width(), 4000);
    EXPECT_EQ(thumbnail.sharedAttributes(), image.sharedAttributes());
}

TEST(PreviewImage, ResamplingAPreviewAveragesAreas)
{
    HDRImage image(4, 2, Format8Bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                image.scanLine(y)[x * 3 + k] = (x % 2) ? 200 : 100;
    HDRPreviewImage full;
    full << image;
    HDRPreviewImage half;
    ConversionManipulater<HDRPreviewImage>(&half, QRect(), QSize(2, 1)) << full;
    ASSERT_EQ(half.size(), QSize(2, 1));
    EXPECT_NEAR(half.constScanLine(0)[0], 150, 1);
    EXPECT_NEAR(half.constScanLine(0)[3], 150, 1);

    HDRPreviewImage zoom(image, new QImage(4, 4, QImage::Format_RGB888));
    zoom.pointQImage()->fill(Qt::black);
    ASSERT_TRUE(ImageReSampleEngine::ReSample(zoom, QRect(0, 0, 10, 10), full, QRectF(0, 0, 2, 2)));
    EXPECT_EQ(zoom.constScanLine(0)[0], 100);  // left source column doubled
    EXPECT_EQ(zoom.constScanLine(3)[3 * 3], 200);
}
