#include "image/BImage.h"

#include "ImageTestSupport.h"
#include "common/TestSupport.h"
#include "core/base/BString.h"
#include "core/files/JpegErrorExit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Image = std::unique_ptr<BImage>;

// Decodes with libjpeg directly, for reference values.
struct Decoded
{
    int width = 0;
    int height = 0;
    int components = 0;
    int hSampling = 0;
    std::vector<quint8> pixels;
};

Decoded decodeRaw(const QByteArray& jpeg, int denominator = 1)
{
    Decoded out;
    JpegErrorRecord record;
    jpeg_decompress_struct coder;
    coder.err = jpegErrorRecordInit(record);
    jpeg_create_decompress(&coder);
    if (setjmp(record.jump)) {
        jpeg_destroy_decompress(&coder);
        return Decoded();
    }
    jpeg_mem_src(&coder, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&coder, TRUE);
    out.hSampling = coder.comp_info[0].h_samp_factor;
    coder.scale_num = 1;
    coder.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&coder);
    out.width = int(coder.output_width);
    out.height = int(coder.output_height);
    out.components = coder.output_components;
    out.pixels.resize(size_t(out.width) * out.height * out.components);
    while (coder.output_scanline < coder.output_height) {
        JSAMPROW row = &out.pixels[size_t(coder.output_scanline) * out.width * out.components];
        jpeg_read_scanlines(&coder, &row, 1);
    }
    jpeg_finish_decompress(&coder);
    jpeg_destroy_decompress(&coder);
    return out;
}

QByteArray saveToMemory(BImage& image, int quality)
{
    int size = 0;
    unsigned char* bytes = image.saveJpegMemory(quality, true, size);
    if (!bytes)
        return QByteArray();
    QByteArray result(reinterpret_cast<const char*>(bytes), size);
    delete[] bytes;
    return result;
}

Image load(const QByteArray& jpeg, int bits, int denominator = 1, bool planar = true, int stripes = 1,
           bool volatile* cancel = nullptr)
{
    return Image(BImage::loadJpegMemory(reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(), bits,
                                        denominator, stripes, planar, cancel));
}

quint16 gradient(int x, int y, int k)
{
    return quint16(((unsigned(x * 2 + y * 2 + k * 30 + 8) & 0xFFu) << 8) | 0x7Fu);
}

QByteArray noiseJpeg(int width, int height, int quality, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::vector<quint8> pixels(size_t(width) * height * 3);
    for (quint8& p : pixels)
        p = quint8(random());
    return testsupport::encodeJpeg(width, height, 3, JCS_RGB, pixels, quality);
}

struct RoundTripCase
{
    int bytesPerChannel;
    bool planar;
    int stripes;
    int bits;
};

TEST(BImageJpeg, RoundTripKeepsTheImage)
{
    const RoundTripCase cases[] = {
        {2, true, 1, 16}, {2, false, 1, 8}, {1, false, 1, 16}, {1, true, 1, 8}, {2, true, 3, 16},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bpc " << c.bytesPerChannel << " planar " << c.planar << " stripes "
                                        << c.stripes << " bits " << c.bits);
        BImage image(1, 48, 40, 3, c.bytesPerChannel, c.planar, 4);
        image.clear(0, 0, 0);
        imagetest::fillPadded(image, [&](int x, int y, int k) {
            const quint16 g = gradient(x, y, k);
            return quint32(c.bytesPerChannel == 1 ? g >> 8 : g);
        });
        const QByteArray jpeg = saveToMemory(image, 95);
        ASSERT_FALSE(jpeg.isEmpty());
        Image loaded = load(jpeg, c.bits, 1, c.planar, c.stripes);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->isFormat(c.stripes, 48, 40, 3, c.bits / 8, c.planar, 16));
        const Decoded reference = decodeRaw(jpeg);
        int worst = 0;
        const qint64 plane = loaded->stripeImages.first()->planeBytes / loaded->bytesPerChannel;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 48; ++x) {
                for (int k = 0; k < 3; ++k) {
                    const quint8 decoded = reference.pixels[(size_t(y) * 48 + x) * 3 + k];
                    const qint64 at = qint64(x) * loaded->nextPixel + k * plane;
                    const quint32 value = c.bits == 16 ? reinterpret_cast<quint16*>(loaded->rowTable[y])[at]
                                                       : loaded->rowTable[y][at];
                    ASSERT_EQ(value, c.bits == 16 ? quint32(decoded) << 8 : decoded);
                    worst = std::max(worst, std::abs(int(decoded) - int(gradient(x, y, k) >> 8)));
                }
            }
        }
        EXPECT_LE(worst, 8) << "the decoded image is close to the encoded one";
    }
}

TEST(BImageJpeg, GreyBecomesThreeEqualChannels)
{
    std::vector<quint8> grey(32 * 24);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = quint8(i * 7);
    const QByteArray jpeg = testsupport::encodeJpeg(32, 24, 1, JCS_GRAYSCALE, grey);
    const Decoded reference = decodeRaw(jpeg);
    Image image = load(jpeg, 16, 0, false);
    ASSERT_TRUE(image);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(imagetest::visible16(*image, x, y, k), reference.pixels[size_t(y) * 32 + x] << 8);
}

TEST(BImageJpeg, CmykIsConvertedToRgb)
{
    // Adobe CMYK is stored inverted: 255 is no ink. Full magenta and yellow
    // without black make red.
    std::vector<quint8> cmyk;
    for (int i = 0; i < 16 * 16; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    const QByteArray jpeg = testsupport::encodeJpeg(16, 16, 4, JCS_CMYK, cmyk);
    ASSERT_FALSE(jpeg.isEmpty());
    Image image = load(jpeg, 16);
    ASSERT_TRUE(image);
    EXPECT_GE(imagetest::visible16(*image, 5, 5, 0) >> 8, 250);
    EXPECT_LE(imagetest::visible16(*image, 5, 5, 1) >> 8, 5);
    EXPECT_LE(imagetest::visible16(*image, 5, 5, 2) >> 8, 5);
}

TEST(BImageJpeg, ScaledDecoding)
{
    struct Case
    {
        int width, height, denominator, outWidth, outHeight;
    };
    const Case cases[] = {
        {31, 1000, 4, 31, 1000}, // narrower than 32: never scaled
        {64, 48, 2, 32, 24},
        {64, 48, 0, 64, 48},
        {160, 97, 16, 10, 7}, // an eighth, then 2 x 2 averaging
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.denominator);
        const QByteArray jpeg = noiseJpeg(c.width, c.height, 90);
        Image image = load(jpeg, 8, c.denominator, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.outWidth);
        EXPECT_EQ(image->height, c.outHeight);
    }
    // The 1/16 result averages the 1/8 decode in 2 x 2 blocks.
    const QByteArray jpeg = noiseJpeg(160, 97, 90);
    const Decoded eighth = decodeRaw(jpeg, 8);
    ASSERT_EQ(eighth.width, 20);
    ASSERT_EQ(eighth.height, 13);
    Image image = load(jpeg, 16, 16, true);
    ASSERT_TRUE(image);
    auto at = [&](int x, int y, int k) { return int(eighth.pixels[(size_t(y) * 20 + x) * 3 + k]); };
    for (int y = 0; y < 7; ++y) {
        const int y1 = std::min(2 * y + 1, 12);
        for (int x = 0; x < 10; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int sum = at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, y1, k) + at(2 * x + 1, y1, k);
                ASSERT_EQ(imagetest::visible16(*image, x, y, k) >> 8, (sum + 2) / 4) << x << "," << y;
            }
        }
    }
}

TEST(BImageJpeg, QualityFrom85KeepsFullChroma)
{
    BImage image(1, 32, 32, 3, 2, true, 4);
    image.clear(0x8000, 0x4000, 0x2000);
    EXPECT_EQ(decodeRaw(saveToMemory(image, 85)).hSampling, 1);
    EXPECT_EQ(decodeRaw(saveToMemory(image, 84)).hSampling, 2);
}

TEST(BImageJpeg, OutputLargerThanTheFirstBufferGrowsIt)
{
    // Noise at quality 100 encodes to more than three bytes per pixel plus
    // the 16 KiB allowance.
    const int side = 256;
    BImage image(1, side, side, 3, 1, false, 0);
    std::mt19937 random(11);
    imagetest::fillPadded(image, [&](int, int, int) { return quint32(random() & 0xFF); });
    const QByteArray jpeg = saveToMemory(image, 100);
    ASSERT_GT(jpeg.size(), side * side * 3 + 16384);
    const Decoded decoded = decodeRaw(jpeg);
    EXPECT_EQ(decoded.width, side);
    EXPECT_EQ(decoded.height, side);
}

TEST(BImageJpeg, TruncatedAndCorruptInputFailCleanly)
{
    const QByteArray jpeg = noiseJpeg(64, 64, 90);
    for (int length : {0, 2, 20, 200, jpeg.size() / 2, jpeg.size() - 100})
        EXPECT_FALSE(load(jpeg.left(length), 16)) << length;
    EXPECT_TRUE(load(jpeg.left(jpeg.size() - 2), 16)) << "only the end marker missing";
    EXPECT_FALSE(BImage::loadJpegMemory(nullptr, 10, 16, 1, 1, true, nullptr));
    EXPECT_FALSE(load(jpeg, 12)) << "only 8 or 16 bits";

    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        QByteArray corrupt = jpeg;
        for (int k = 0; k < 4; ++k)
            corrupt[int(random() % unsigned(corrupt.size()))] = char(random());
        // Either an error or a whole image; never a crash or a partial one.
        Image image = load(corrupt, 8, int(random() % 3) * 2);
        if (image) {
            EXPECT_NE(image->rowTable, nullptr);
        }
    }
}

TEST(BImageJpeg, CancelAndFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    BImage image(1, 40, 30, 3, 2, true, 4);
    image.clear(0x1000, 0x8000, 0xF000);
    ASSERT_TRUE(image.saveJpeg(BString(path), 90, false));

    Image loaded(BImage::loadJpeg(BString(path), 16, 1, 1, true, nullptr));
    ASSERT_TRUE(loaded);
    EXPECT_NEAR(imagetest::visible16(*loaded, 20, 15, 1) >> 8, 0x80, 3);

    bool volatile cancel = true;
    EXPECT_FALSE(BImage::loadJpeg(BString(path), 16, 1, 1, true, &cancel));
    EXPECT_FALSE(load(saveToMemory(image, 90), 16, 1, true, 1, &cancel));
    EXPECT_FALSE(BImage::loadJpeg(BString(""), 16, 1, 1, true, nullptr));
    EXPECT_FALSE(BImage::loadJpeg(BString(dir.filePath(QStringLiteral("missing.jpg"))), 16, 1, 1, true, nullptr));

    // A path below a file cannot be opened.
    EXPECT_FALSE(image.saveJpeg(BString(path + QStringLiteral("/below.jpg")), 90, false));
    BImage grey(1, 8, 8, 1, 2, true, 0);
    int size = -1;
    EXPECT_EQ(grey.saveJpegMemory(90, false, size), nullptr);
    EXPECT_EQ(size, 0);
}

struct TiffCase
{
    int bytesPerChannel;
    bool planar;
    int channels;
    int photometric;
};

TEST(BImageTiff, WritesTheVisibleAreaAsContiguousSamples)
{
    QTemporaryDir dir;
    const TiffCase cases[] = {
        {2, true, 3, PHOTOMETRIC_RGB},
        {2, false, 3, PHOTOMETRIC_RGB},
        {1, false, 3, PHOTOMETRIC_RGB},
        {1, true, 1, PHOTOMETRIC_MINISBLACK},
        {2, false, 4, PHOTOMETRIC_RGB},
    };
    int n = 0;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(n);
        BImage image(1, 13, 7, c.channels, c.bytesPerChannel, c.planar, 2);
        imagetest::fillPadded(image, [&](int x, int y, int k) {
            const quint32 v = quint32(x * 400 + y * 9000 + k * 77 + 5);
            return c.bytesPerChannel == 1 ? v & 0xFF : v & 0xFFFF;
        });
        const QString path = dir.filePath(QStringLiteral("image%1.tif").arg(n++));
        ASSERT_TRUE(image.saveTiff(path));

        TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_NE(tiff, nullptr);
        quint32 width = 0, height = 0;
        quint16 bits = 0, samples = 0, photometric = 0, config = 0, compression = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &config);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(width, 13u);
        EXPECT_EQ(height, 7u);
        EXPECT_EQ(bits, 8 * c.bytesPerChannel);
        EXPECT_EQ(samples, c.channels);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(config, PLANARCONFIG_CONTIG);
        EXPECT_EQ(compression, COMPRESSION_NONE);
        std::vector<quint8> line(size_t(TIFFScanlineSize(tiff)));
        for (int y = 0; y < 7; ++y) {
            ASSERT_EQ(TIFFReadScanline(tiff, line.data(), quint32(y), 0), 1);
            for (int x = 0; x < 13; ++x) {
                for (int k = 0; k < c.channels; ++k) {
                    const size_t i = size_t(x) * c.channels + k;
                    const quint32 value =
                        c.bytesPerChannel == 1 ? line[i] : reinterpret_cast<const quint16*>(line.data())[i];
                    ASSERT_EQ(value, imagetest::sample(image, x, y, k)) << x << "," << y << "," << k;
                }
            }
        }
        TIFFClose(tiff);
    }
}

TEST(BImageTiff, SuffixAndFailures)
{
    QTemporaryDir dir;
    BImage image(1, 4, 4, 3, 2, true, 0);
    image.clear(1, 2, 3);
    struct Case
    {
        const char* given;
        const char* written;
    };
    for (const Case& c : {Case{"a.png", "a.png.tiff"}, Case{"b.TIF", "b.TIF"}, Case{"c.tiff", "c.tiff"},
                          Case{"d", "d.tiff"}}) {
        EXPECT_TRUE(image.saveTiff(dir.filePath(QString::fromLatin1(c.given)))) << c.given;
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(c.written)))) << c.given;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.png"))));
    EXPECT_FALSE(image.saveTiff(dir.filePath(QStringLiteral("c.tiff/below.tif"))));
}

TEST(BImageWarn, MarksClippedChannels)
{
    struct Case
    {
        quint16 in[3];
        quint16 out[3];
    };
    const Case cases[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0x8000}},
        {{0x0000, 0x0000, 0x0000}, {0x8000, 0, 0}},
        {{0xFF00, 0x8000, 0x00FF}, {0, 0x8000, 0xFF00}},
        {{0x8000, 0x7000, 0x6000}, {0x8000, 0x7000, 0x6000}},
        {{0xFE00, 0xFF00, 0x0100}, {0xFE00, 0, 0x0100}},
    };
    for (bool planar : {true, false}) {
        BImage image(1, int(std::size(cases)), 2, 3, 2, planar, 1);
        imagetest::fillVisible16(image, [&](int x, int, int k) { return cases[x].in[k]; });
        image.warnImage(1, 254);
        for (int x = 0; x < int(std::size(cases)); ++x)
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(imagetest::visible16(image, x, y, k), cases[x].out[k]) << x << "," << k << "," << planar;
    }
}

} // namespace
