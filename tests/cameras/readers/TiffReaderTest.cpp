#include "CameraTestSupport.h"
#include "../JpegTestSupport.h"

#include "cameras/base/CameraColorSpace.h"
#include "cameras/base/DNGWriter.h"
#include "cameras/readers/TiffReader.h"
#include "exif/ExifList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace jpegtest;

namespace {

class TiffReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }

    // A reader over a TIFF written with the options.
    std::unique_ptr<TiffReader> readerFor(const TiffOptions& options, const QString& name = QStringLiteral("t.tif"))
    {
        const QString path = cameratest::writeTempFile(name, QByteArray());
        EXPECT_TRUE(writeTiff(path, options)) << name.toStdString();
        return std::make_unique<TiffReader>(BString(path));
    }

    // A reader over a small TIFF whose directory claims the size: the
    // reader checks the tags only, so no pixels of that size are written.
    std::unique_ptr<TiffReader> readerClaiming(quint32 width, quint32 height)
    {
        const QString path = cameratest::writeTempFile(QStringLiteral("claim.tif"), QByteArray());
        TiffOptions o;
        o.oneStrip = true;
        EXPECT_TRUE(writeTiff(path, o));
        EXPECT_TRUE(patchTiffSize(path, width, height));
        return std::make_unique<TiffReader>(BString(path));
    }
};

TiffOptions sized(quint32 width, quint32 height)
{
    TiffOptions o;
    o.width = width;
    o.height = height;
    o.claimOnly = true;
    return o;
}

} // namespace

TEST_F(TiffReaderTest, RegistryTestsGoByName)
{
    for (const char* ext : {".TIF", ".TIFF"})
        EXPECT_TRUE(TiffReader::handlesExtension(BString(ext))) << ext;
    for (const char* ext : {".JPG", ".TIFX", ".TI"})
        EXPECT_FALSE(TiffReader::handlesExtension(BString(ext))) << ext;
    EXPECT_TRUE(TiffReader::handlesFile(BString("/no/such/scan.Tiff"), BString(), BString()));
    EXPECT_FALSE(TiffReader::handlesFile(BString("/no/such/scan.tif.bak"), BString(), BString()));
}

TEST_F(TiffReaderTest, AcceptsOnlyStripedRgbOf8Or16BitsWithinTheSizeLimits)
{
    auto with = [](TiffOptions o, auto change) {
        change(o);
        return o;
    };
    struct Case
    {
        const char* name;
        TiffOptions options;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"16-bit rgb", with(TiffOptions(), [](TiffOptions& o) { o.bits = 16; }), true, nullptr},
        {"8 x 8", sized(8, 8), true, nullptr},
        {"20000 x 12500", sized(20000, 12500), true, nullptr},
        {"20000 x 12501", sized(20000, 12501), false, "TIFF image is an unsuppoerted size"},
        {"7 x 100", sized(7, 100), false, "TIFF image is an unsuppoerted size"},
        {"100 x 7", sized(100, 7), false, "TIFF image is an unsuppoerted size"},
        {"20001 x 100", sized(20001, 100), false, "TIFF image is an unsuppoerted size"},
        {"alpha", with(TiffOptions(), [](TiffOptions& o) { o.samples = 4; o.bits = 16; }), false,
         "TIFFReader doesn't handle files with 4 number of channels"},
        {"gray", with(TiffOptions(), [](TiffOptions& o) { o.samples = 1; }), false,
         "TIFFReader doesn't handle files with 1 number of channels"},
        {"tiled", with(TiffOptions(), [](TiffOptions& o) { o.tiled = true; }), false,
         "TIFFReader: Tiled TIFFs are not supported."},
        {"lzw", with(TiffOptions(), [](TiffOptions& o) { o.compression = COMPRESSION_LZW; }), true, nullptr},
    };
    for (const Case& c : cases) {
        auto reader = c.options.claimOnly ? readerClaiming(c.options.width, c.options.height) : readerFor(c.options);
        cameratest::DebugLines log;
        ExifList list;
        EXPECT_EQ(reader->parseMaker(&list), c.accepted ? 0 : -1) << c.name;
        EXPECT_EQ(reader->makerParsed, c.accepted) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.message))) << c.name << "\n"
                                                                     << log.lines().join('\n').toStdString();
        }
        if (c.accepted) {
            EXPECT_EQ(reader->rawWidth, qint32(c.options.width)) << c.name;
            EXPECT_EQ(reader->cropRight, qint32(c.options.width) - 1) << c.name;
            EXPECT_EQ(reader->cropBottom, qint32(c.options.height) - 1) << c.name;
            EXPECT_EQ(reader->bitDepth(), int(c.options.bits)) << c.name;
            bool present = false;
            EXPECT_EQ(list.getInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, present), int(c.options.width)) << c.name;
            EXPECT_TRUE(present) << c.name;
        }
    }
}

TEST_F(TiffReaderTest, BitDepthOtherThan8Or16IsRejected)
{
    TiffOptions o;
    o.bits = 32;
    auto reader = readerFor(o);
    cameratest::DebugLines log;
    EXPECT_EQ(reader->parseMaker(nullptr), -1);
    EXPECT_TRUE(log.contains("TIFFReader doesn't handle files with bit depth  32"));
}

TEST_F(TiffReaderTest, NamesTheEmbeddedProfileOrFallsBackToTheDefault)
{
    struct Case
    {
        const char* name;
        QByteArray icc;
        QString profileName;
        bool keepsData;
    };
    const Case cases[] = {
        {"no profile", {}, "srgb.icm", false},
        {"maker and model", rgbProfile("Acme", "Scan", "Described"), "Acme - Scan", true},
        {"maker only", rgbProfile("Acme", nullptr, "Described"), "Acme", true},
        {"description only", rgbProfile(nullptr, nullptr, "Scanner RGB"), "Scanner RGB", true},
        {"no texts", rgbProfile(), "Unknown - WhitePoint: 0.964203, 1, 0.824905", true},
        {"unreadable", QByteArray(300, 'z'), "srgb.icm", false},
        {"gray (no sRGB transform)", grayProfile(), "", false},
    };
    for (const Case& c : cases) {
        TiffOptions o;
        o.icc = c.icc;
        auto reader = readerFor(o);
        ASSERT_EQ(reader->parseMaker(nullptr), 0) << c.name;
        EXPECT_EQ(reader->getCameraProfile().toQString(), c.profileName) << c.name;
        EXPECT_EQ(reader->profileData(), c.keepsData ? c.icc : QByteArray()) << c.name;
    }
}

TEST_F(TiffReaderTest, KeepsTheXmpPacketAndReadsExif)
{
    TiffOptions o;
    o.width = 24;
    o.height = 10;
    o.xmp = "<x:xmpmeta>tiff</x:xmpmeta>";
    auto reader = readerFor(o);
    std::unique_ptr<ExifList> list(reader->readExif());
    ASSERT_TRUE(list);
    bool present = false;
    EXPECT_EQ(list->getInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, present), 24);
    EXPECT_EQ(list->getInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, present), 10);
    EXPECT_EQ(reader->embeddedXmp, o.xmp);
    EXPECT_EQ(reader->dataFormat, 2);
    EXPECT_EQ(reader->fileType().toQString(), QStringLiteral("TIFF"));

    // A second list still gets the size.
    std::unique_ptr<ExifList> again(reader->readExif());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, present), 10);
    EXPECT_TRUE(present);
}

TEST_F(TiffReaderTest, UnreadableFilesGiveNoListAndNoThumbnail)
{
    TiffReader missing(BString("/no/such/file.tif"));
    EXPECT_EQ(missing.readExif(), nullptr);
    char* data = nullptr;
    int size = 0;
    EXPECT_FALSE(missing.extractJpegThumb(&data, &size));

    TiffReader notTiff(BString(cameratest::writeTempFile(QStringLiteral("text.tif"), "not a tiff at all")));
    EXPECT_EQ(notTiff.parseMaker(nullptr), -1);
    EXPECT_EQ(notTiff.readExif(), nullptr);
}

TEST_F(TiffReaderTest, FindsThePhotoshopThumbnailBehindOddResources)
{
    const QByteArray thumb = cameratest::makeJpeg(40, 30);
    struct Case
    {
        const char* name;
        QByteArray block;
        bool found;
    };
    const QByteArray odd = photoshopResource(0x03ED, "abc", QByteArray(5, 'r'))
        + photoshopResource(0x0404, "", QByteArray(7, 'i'));
    QByteArray truncated = odd + photoshopThumbnail(thumb);
    truncated.chop(thumb.size() / 2);
    QByteArray oversized = photoshopThumbnail(thumb);
    oversized[11] = char(0x7F); // data size far beyond the block
    const Case cases[] = {
        {"after odd names and sizes", odd + photoshopThumbnail(thumb), true},
        {"no thumbnail", odd, false},
        {"bad signature first", QByteArray("XXXX") + photoshopThumbnail(thumb), false},
        {"cut short", truncated, false},
        {"size beyond the block", oversized, false},
        {"header only", photoshopResource(0x040C, "", QByteArray(28, '\0')), false},
    };
    for (const Case& c : cases) {
        TiffOptions o;
        o.photoshop = c.block;
        auto reader = readerFor(o);
        char* data = nullptr;
        int size = 0;
        ASSERT_EQ(reader->extractJpegThumb(&data, &size), c.found) << c.name;
        if (!c.found)
            continue;
        std::unique_ptr<char[]> owner(data);
        // The stream runs to the padded end of the resource.
        const QByteArray stream(data, size);
        EXPECT_EQ(stream.left(thumb.size()), thumb) << c.name;
        EXPECT_EQ(size, thumb.size() + (thumb.size() % 2)) << c.name;
        EXPECT_EQ(cameratest::jpegSize(stream), QSize(40, 30)) << c.name;
    }
}

TEST_F(TiffReaderTest, TemperatureOfTheMultipliersInTheDefaultSpace)
{
    TiffReader reader(BString("x.tif"));
    int temperature = 0;
    int tint = 0;
    ASSERT_TRUE(reader.calcTemp(1.0f, 1.0f, 1.0f, &temperature, &tint));
    // Equal channels are the white point of the space, D50.
    const cmsCIEXYZ& white = CameraColorSpace::defaultWhitePoint();
    const double sum = white.X + white.Y + white.Z;
    double expectedT = 0;
    double expectedTint = 0;
    DNGWriter::getTemp(white.X / sum, white.Y / sum, expectedT, expectedTint);
    EXPECT_NEAR(temperature, int(expectedT), 1);
    EXPECT_NEAR(tint, int(expectedTint), 1);

    EXPECT_FALSE(reader.calcTemp(0.0f, 1.0f, 1.0f, &temperature, &tint));
    EXPECT_FALSE(reader.calcTemp(1.0f, 1.0f, 0.0f, &temperature, &tint));

    // Green of 5 saturates alone: the same as any green above 4.
    int t5 = 0, tint5 = 0, t9 = 0, tint9 = 0;
    ASSERT_TRUE(reader.calcTemp(1.0f, 5.0f, 1.0f, &t5, &tint5));
    ASSERT_TRUE(reader.calcTemp(1.0f, 9.0f, 1.0f, &t9, &tint9));
    EXPECT_EQ(t5, t9);
    EXPECT_EQ(tint5, tint9);
    EXPECT_NE(tint5, tint);

    // Null outputs go to the as-shot fields.
    ASSERT_TRUE(reader.calcTemp(0.5f, 1.0f, 2.0f, nullptr, nullptr));
    int t = 0, ti = 0;
    reader.calcTemp(0.5f, 1.0f, 2.0f, &t, &ti);
    EXPECT_EQ(reader.asShotKelvin, t);
    EXPECT_EQ(reader.asShotTint, ti);
}
