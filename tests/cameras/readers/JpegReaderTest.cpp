#include "CameraTestSupport.h"
#include "../JpegTestSupport.h"

#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/jpeg/JpegMarkers.h"
#include "cameras/readers/JpegReader.h"
#include "exif/ExifList.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace jpegtest;

namespace {

QString goexifSample(const QString& name)
{
    return QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples/") + name;
}

// A JPEG whose frame header claims another size; only the header is read.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// An IIM block with one City dataset (2:90).
QByteArray iptcCity(const QByteArray& city)
{
    QByteArray iim("\x1C\x02\x5A", 3);
    iim += char(city.size() >> 8);
    iim += char(city.size() & 0xFF);
    return iim + city;
}

void writeIptc(jpeg_compress_struct* cinfo, const QByteArray& resources)
{
    write_iptc_profile(cinfo, reinterpret_cast<const unsigned char*>(resources.constData()),
                       unsigned(resources.size()));
}

class JpegReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }

    static std::unique_ptr<JpegReader> readerFor(const QByteArray& jpeg, const QString& name = "r.jpg")
    {
        return std::make_unique<JpegReader>(BString(cameratest::writeTempFile(name, jpeg)));
    }

    static int field(ExifList& list, int id)
    {
        bool present = false;
        const int value = list.getInt(id, 0, present);
        return present ? value : -1;
    }

    // The thumbnail's size and the first entry of its luminance table.
    static QSize thumbnailOf(JpegReader& reader, int* firstQuant = nullptr)
    {
        char* data = nullptr;
        int size = 0;
        if (!reader.extractJpegThumb(&data, &size))
            return QSize();
        std::unique_ptr<char[]> owner(data);
        const QByteArray thumb(data, size);
        if (firstQuant)
            for (const auto& segment : segments(thumb))
                if (segment.first == 0xDB)
                    *firstQuant = uchar(segment.second[1]);
        return cameratest::jpegSize(thumb);
    }
};

} // namespace

TEST_F(JpegReaderTest, RegisteredAsTheGenericReaderOfJpegAndTiffNames)
{
    EXPECT_TRUE(JpegReader::handlesExtension(BString(".JPEG")));
    EXPECT_TRUE(JpegReader::handlesExtension(BString(".JPG")));
    EXPECT_FALSE(JpegReader::handlesExtension(BString(".JPE")));
    EXPECT_TRUE(JpegReader::handlesFile(BString("/no/such/photo.JPEG"), BString(), BString()));

    registerCameraReaders();
    for (const auto& pair : {std::make_pair("/no/such/photo.JPEG", "GenericJpeg"),
                             std::make_pair("/no/such/scan.tiff", "GenericTiff")}) {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(pair.first)));
        ASSERT_TRUE(reader) << pair.first;
        EXPECT_EQ(reader->qualName.toQString(), QString(pair.second));
        EXPECT_EQ(reader->dataFormat, 2);
    }
}

TEST_F(JpegReaderTest, CameraFilesGiveOrientationSizeAndExifThumbnail)
{
    struct Case
    {
        const char* file;
        int orientation;
        QSize size;
        int thumbLength; // 0: none
    };
    const Case cases[] = {
        {"f1-exif.jpg", 1, {40, 80}, 0},  {"f3-exif.jpg", 3, {40, 80}, 0},
        {"f6-exif.jpg", 6, {80, 40}, 0},  {"f8-exif.jpg", 8, {80, 40}, 0},
        {"has-lens-info.jpg", 6, {205, 102}, 10875},
    };
    for (const Case& c : cases) {
        JpegReader reader{BString(goexifSample(c.file))};
        std::unique_ptr<ExifList> list(reader.readExif());
        ASSERT_TRUE(list) << c.file;
        EXPECT_EQ(field(*list, ExifList::kTIFFTAG_ORIENTATION), c.orientation) << c.file;
        EXPECT_EQ(QSize(field(*list, ExifList::kTIFFTAG_IMAGEWIDTH), field(*list, ExifList::kTIFFTAG_IMAGELENGTH)),
                  c.size)
            << c.file;
        reader.setupFromExif(list.get());
        EXPECT_EQ(reader.thumbLength, c.thumbLength) << c.file;
        if (c.thumbLength == 0)
            continue;
        char* data = nullptr;
        int size = 0;
        ASSERT_TRUE(reader.extractJpegThumb(&data, &size)) << c.file;
        std::unique_ptr<char[]> owner(data);
        EXPECT_EQ(size, c.thumbLength);
        EXPECT_TRUE(cameratest::jpegSize(QByteArray(data, size)).isValid()) << c.file;
    }
}

TEST_F(JpegReaderTest, ExifOfAFileWithoutImageDataStillGivesItsThumbnail)
{
    // The sample keeps only its EXIF segment: the header read fails, the
    // EXIF block and its thumbnail are still there.
    JpegReader reader{BString(goexifSample("2006-08-03-16-29-38-sep-2006-08-03-16-29-38a.jpg"))};
    EXPECT_EQ(reader.readExif(), nullptr);
    ExifList list;
    ASSERT_EQ(list.loadExifCommon(reader.openTiff()), 0);
    EXPECT_EQ(reader.exifOffset, 12);
    EXPECT_EQ(field(list, ExifList::kTIFFTAG_ORIENTATION), 6);
    reader.setupFromExif(&list);
    EXPECT_EQ(reader.thumbOffset, 5108 + 12);
    EXPECT_EQ(reader.thumbLength, 4323);
    char* data = nullptr;
    int size = 0;
    ASSERT_TRUE(reader.extractJpegThumb(&data, &size));
    std::unique_ptr<char[]> owner(data);
    EXPECT_TRUE(cameratest::jpegSize(QByteArray(data, size)).isValid());
}

TEST_F(JpegReaderTest, OpenHandleTiffFindsTheExifSegmentBehindOthers)
{
    const QByteArray tiff = cameratest::makeTiff({{274, 3, {3}, {}}});
    const QByteArray jpeg = encodeJpeg({16, 16, 3, [&](jpeg_compress_struct* cinfo) {
                                            writeMarker(cinfo, JPEG_APP0 + 1,
                                                        QByteArray("http://ns.adobe.com/xap/1.0/", 29) + "<x/>");
                                            writeMarker(cinfo, JPEG_APP0 + 1, QByteArray("Exif\0\0", 6) + tiff);
                                        }});
    auto reader = readerFor(jpeg);
    std::unique_ptr<QFile> file(reader->openHandleTiff());
    ASSERT_TRUE(file);
    const int expected = jpeg.indexOf(tiff);
    EXPECT_EQ(reader->exifOffset, expected);
    EXPECT_EQ(file->pos(), expected);

    std::unique_ptr<ExifList> list(reader->readExif());
    ASSERT_TRUE(list);
    EXPECT_EQ(field(*list, ExifList::kTIFFTAG_ORIENTATION), 3);
    EXPECT_EQ(reader->embeddedXmp, QByteArray("<x/>"));

    // No EXIF segment, or no JPEG at all: no handle.
    for (const QByteArray& other : {encodeJpeg({16, 16}), tiff}) {
        auto plain = readerFor(other, "plain.jpg");
        EXPECT_EQ(plain->openHandleTiff(), nullptr);
        EXPECT_EQ(plain->openTiff(), nullptr);
    }
}

TEST_F(JpegReaderTest, ParseMakerTakesSizeMetadataAndProfile)
{
    const QByteArray profile = rgbProfile("Acme", "Scan", "Described");
    const QByteArray resources = photoshopResource(0x03ED, "x", QByteArray(3, 'r'))
        + photoshopResource(0x0404, "", iptcCity("Lyon"));
    const QByteArray jpeg = encodeJpeg({20, 12, 3, [&](jpeg_compress_struct* cinfo) {
                                            writeIccChunks(cinfo, profile, profile.size() / 3 + 1, {3, 1, 2});
                                            writeIptc(cinfo, resources);
                                        }});
    auto reader = readerFor(jpeg);
    std::unique_ptr<ExifList> list(reader->readExif());
    ASSERT_TRUE(list);
    EXPECT_EQ(field(*list, ExifList::kTIFFTAG_IMAGEWIDTH), 20);
    EXPECT_EQ(field(*list, ExifList::kTIFFTAG_IMAGELENGTH), 12);
    EXPECT_EQ(list->getString(QStringLiteral("City")).toQString(), QStringLiteral("Lyon"));
    EXPECT_EQ(reader->getCameraProfile().toQString(), QStringLiteral("Acme - Scan"));
    EXPECT_EQ(reader->profileData(), profile);
    EXPECT_EQ(reader->cropRight, 19);
    EXPECT_EQ(reader->cropBottom, 11);
    EXPECT_EQ(reader->fileType().toQString(), QStringLiteral("JPEG"));
}

TEST_F(JpegReaderTest, ProfilesThatCannotServeAreDropped)
{
    struct Case
    {
        const char* name;
        int components;
        QByteArray profile;
        const char* message;
    };
    const Case cases[] = {
        {"no profile", 3, {}, nullptr},
        {"gray profile in gray image", 1, grayProfile(), "JpegReader::parseMaker() Ignoring grayscale profile"},
        {"unreadable", 3, QByteArray(200, 'q'), nullptr},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = encodeJpeg({16, 16, c.components, [&](jpeg_compress_struct* cinfo) {
                                                if (!c.profile.isEmpty())
                                                    writeIccChunks(cinfo, c.profile, 65000, {1});
                                            }});
        auto reader = readerFor(jpeg);
        cameratest::DebugLines log;
        ASSERT_EQ(reader->parseMaker(nullptr), 0) << c.name;
        EXPECT_TRUE(reader->getCameraProfile().isEmpty()) << c.name;
        EXPECT_TRUE(reader->profileData().isEmpty()) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.name;
        }
    }
}

TEST_F(JpegReaderTest, RejectsCmykAndSizesOutsideTheLimits)
{
    cameratest::DebugLines log;
    EXPECT_EQ(readerFor(encodeJpeg({16, 16, 4}))->parseMaker(nullptr), -1);
    EXPECT_TRUE(log.contains("Unsupported JPEG color space"));

    struct Case
    {
        int width;
        int height;
        bool accepted;
    };
    const QByteArray small = encodeJpeg({16, 16});
    for (const Case& c : {Case{20000, 12500, true}, Case{20000, 12501, false}, Case{7, 100, false},
                          Case{100, 7, false}, Case{20001, 100, false}, Case{8, 8, true}}) {
        auto reader = readerFor(withFrameSize(small, c.width, c.height));
        ExifList list;
        cameratest::DebugLines sizeLog;
        EXPECT_EQ(reader->parseMaker(&list), c.accepted ? 0 : -1) << c.width << "x" << c.height;
        EXPECT_EQ(sizeLog.contains("JPEG image is an unsupported size"), !c.accepted) << c.width << "x" << c.height;
        // The size is recorded before the check.
        EXPECT_EQ(field(list, ExifList::kTIFFTAG_IMAGEWIDTH), c.width);
        EXPECT_EQ(field(list, ExifList::kTIFFTAG_IMAGELENGTH), c.height);
    }
}

TEST_F(JpegReaderTest, ReducedThumbnailScalesToAtMost255PerSide)
{
    struct Case
    {
        QSize image;
        QSize thumb;
    };
    for (const Case& c : {Case{{6000, 4000}, {375, 250}}, Case{{300, 200}, {150, 100}}, Case{{255, 255}, {255, 255}},
                          Case{{4000, 9}, {250, 1}}}) {
        auto reader = readerFor(encodeJpeg({c.image.width(), c.image.height()}), "big.jpg");
        int quant = 0;
        EXPECT_EQ(thumbnailOf(*reader, &quant), c.thumb) << c.image.width();
        EXPECT_EQ(quant, 10) << "quality 70";
    }
    // Gray images come out as RGB thumbnails too.
    auto gray = readerFor(encodeJpeg({100, 60, 1}), "gray.jpg");
    EXPECT_EQ(thumbnailOf(*gray), QSize(100, 60));
}

TEST_F(JpegReaderTest, PhotoshopThumbnailIsPreferredToReducingTheImage)
{
    const QByteArray thumb = cameratest::makeJpeg(33, 21);
    const QByteArray resources = photoshopResource(0x0404, "", iptcCity("Nice")) + photoshopThumbnail(thumb);
    auto reader = readerFor(encodeJpeg({300, 200, 3, [&](jpeg_compress_struct* cinfo) { writeIptc(cinfo, resources); }}));
    char* data = nullptr;
    int size = 0;
    ASSERT_TRUE(reader->extractJpegThumb(&data, &size));
    std::unique_ptr<char[]> owner(data);
    EXPECT_EQ(QByteArray(data, size), thumb);
}

TEST_F(JpegReaderTest, FailuresGiveNoThumbnail)
{
    char* data = nullptr;
    int size = 0;
    JpegReader missing{BString("/no/such/photo.jpg")};
    EXPECT_FALSE(missing.extractJpegThumb(&data, &size));
    EXPECT_EQ(missing.parseMaker(nullptr), -1);
    EXPECT_FALSE(readerFor("not a jpeg", "text.jpg")->extractJpegThumb(&data, &size));
    EXPECT_FALSE(readerFor(encodeJpeg({64, 64, 4}), "cmyk.jpg")->extractJpegThumb(&data, &size));
}

TEST_F(JpegReaderTest, RawDataIsTheWholeFile)
{
    const QByteArray jpeg = encodeJpeg({40, 40});
    auto reader = readerFor(jpeg);
    TBufferedPointer<unsigned char> buffer;
    ASSERT_TRUE(reader->extractRawData(buffer));
    ASSERT_EQ(buffer.size(), quint64(jpeg.size()));
    QByteArray copy(jpeg.size(), '\0');
    buffer.copyTo(reinterpret_cast<unsigned char*>(copy.data()), quint64(copy.size()));
    EXPECT_EQ(copy, jpeg);

    JpegReader missing{BString("/no/such/photo.jpg")};
    EXPECT_FALSE(missing.extractRawData(buffer));
}

TEST_F(JpegReaderTest, SetupFromExifPlacesTheThumbnailOnlyWhenBothFieldsAreSet)
{
    JpegReader reader{BString("x.jpg")};
    reader.exifOffset = 30;
    ExifList list;
    list.setInt(ExifList::kTIFFTAG_JPEGIFOFFSET, 0, 100, false);
    reader.setupFromExif(&list);
    EXPECT_EQ(reader.thumbOffset, 0);
    list.setInt(ExifList::kTIFFTAG_JPEGIFBYTECOUNT, 0, 500, false);
    reader.setupFromExif(&list);
    EXPECT_EQ(reader.thumbOffset, 130);
    EXPECT_EQ(reader.thumbLength, 500);
}
