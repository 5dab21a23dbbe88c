// Reading files into HDR images (Qt formats, RAW, thumbnails) and writing
// them back (hand-written TIFF, Qt formats).
#include "RawTestFiles.h"
#include "common/ChildProcess.h"
#include "common/TestSupport.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImageReader.h"
#include "app/images/HDRImageWriter.h"
#include "app/tasks/ProgressDelegate.h"
#include "primitives/RowThreads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace hdrtest;

namespace {

template <class E>
QString thrownMessage(std::function<void()> const& call)
{
    try {
        call();
    } catch (E const& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("other exception");
    }
    return QStringLiteral("nothing thrown");
}

bool write16BitTiff(QString const& path, int width, int height, quint16 value)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<quint16> row(size_t(width) * 3, value);
    bool ok = true;
    for (int y = 0; y < height; ++y)
        ok = ok && TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    TIFFClose(tiff);
    return ok;
}

QByteArray readAll(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FlagDelegate : public ProgressDelegate
{
public:
    void reportStartedAsync(int, ProgressRange const&, QString const&) override {}
    void reportProgressAsync(int, ProgressRange const&, QString const&) override {}
    void reportFinishedAsync(int, ProgressRange const&, QString const&) override {}
    void commitCancelledAsync(int, ProgressRange const&, QString const&) override {}
    bool testCancelled() const override { return cancelled; }
    bool cancelled = true;
};

} // namespace

TEST(ImageReader, RoutesByExtension)
{
    struct
    {
        char const* path;
        bool qt;
    } cases[] = {{"IMG_1.JPG", true},   {"scan.Tif", true}, {"/a.b/IMG_1.CR2", false},
                 {"noextension", false}, {"x.svg", true},    {"photo.raw", false}};
    for (auto const& c : cases)
        EXPECT_EQ(HDRImageReader::isQImageSupportedImageFormats(QString::fromLatin1(c.path)), c.qt) << c.path;
}

TEST(ImageReader, QtFormatsArriveEightBitAndUpright)
{
    QTemporaryDir dir;
    // A 16-bit TIFF named .tif goes through Qt and arrives 8-bit.
    const QString tif = dir.filePath(QStringLiteral("deep.tif"));
    ASSERT_TRUE(write16BitTiff(tif, 5, 3, 0x8080));
    HDRImageReader reader;
    CancellableFile tifFile(tif);
    HDRImage deep = reader.read(&tifFile);
    EXPECT_EQ(deep.format(), unsigned(Format8Bit));
    EXPECT_EQ(deep.imageSize(), QSize(5, 3));
    EXPECT_EQ(deep.constScanLine(2)[14], 0x80);
    EXPECT_EQ(deep.getFilePath(), tif);
    EXPECT_DOUBLE_EQ(deep.brightnessMean(), 0x80);

    // Orientation 6 turns 40 x 30 into 30 x 40; orientation 2 is left.
    QImage source(40, 30, QImage::Format_RGB888);
    source.fill(QColor(250, 10, 10));
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            source.setPixelColor(x, y, QColor(10, 10, 250));  // blue top-left corner
    ShotFacts facts;
    facts.orientation = 6;
    facts.exposureTime[0] = 16666668;
    facts.exposureTime[1] = 1000000000;  // 0.016666668 s
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(writeFile(turned, jpegWithExif(source, &facts)));
    CancellableFile turnedFile(turned);
    HDRImage upright = reader.read(&turnedFile);
    EXPECT_EQ(upright.imageSize(), QSize(30, 40));
    // Turned clockwise: the blue corner is now top-right.
    EXPECT_GT(upright.constScanLine(2)[27 * 3 + 2], 200);
    EXPECT_EQ(upright.isoSpeed(), 200);
    EXPECT_EQ(upright.shutterSpeed(), QStringLiteral("1/60 sec"));
    EXPECT_EQ(upright.exposure(), QStringLiteral("-1 1/3 EV"));
    EXPECT_EQ(upright.numberOfFStop(), QStringLiteral("f/8"));
    EXPECT_EQ(upright.dataTime(), QStringLiteral("2021-03-04 05:06:07"));
    EXPECT_TRUE(upright.hasExposure());

    facts.orientation = 2;
    const QString mirrored = dir.filePath(QStringLiteral("mirrored.jpeg"));
    ASSERT_TRUE(writeFile(mirrored, jpegWithExif(source, &facts)));
    CancellableFile mirroredFile(mirrored);
    EXPECT_EQ(reader.read(&mirroredFile).imageSize(), QSize(40, 30));
}

// A 16-bit RGB TIFF of random samples, written by libtiff with the given
// layout.
bool writeRandomDeepTiff(QString const& path, int width, int height, std::mt19937& random, uint16_t orientation,
                         uint32_t rowsPerStrip, uint16_t compression)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    std::vector<quint16> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (quint16& v : row)
            v = quint16(random());
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

// The reader converts bands of rows on row threads; whatever the source's
// pixel format and the thread count, the bytes must be those of Qt's
// conversion of the whole picture, and the mean must not move.
TEST(ImageReader, BandConversionMatchesWholeConversion)
{
    QTemporaryDir dir;
    std::mt19937 random(52);
    struct Case
    {
        QImage::Format format;
        char const* suffix;
    };
    const Case cases[] = {{QImage::Format_RGBA64, "png"},     {QImage::Format_RGBX64, "tif"},
                          {QImage::Format_Grayscale16, "png"}, {QImage::Format_Grayscale8, "png"},
                          {QImage::Format_ARGB32, "png"},      {QImage::Format_Indexed8, "png"},
                          {QImage::Format_Mono, "pbm"},        {QImage::Format_RGB888, "ppm"}};
    const int savedThreads = Primitives::rowThreadCount();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.suffix);
        SCOPED_TRACE(int(c.format));
        // 37 x 23: odd rows per band and row lengths that are not multiples of 4.
        QImage source(37, 23, QImage::Format_RGBA64);
        for (int y = 0; y < source.height(); ++y) {
            auto* row = reinterpret_cast<quint16*>(source.scanLine(y));
            for (int i = 0; i < source.width() * 4; ++i)
                row[i] = quint16(random());
        }
        source = source.convertToFormat(c.format);
        const QString path = dir.filePath(QStringLiteral("band.") + QLatin1String(c.suffix));
        ASSERT_TRUE(source.save(path));
        QImage expected = QImageReader(path).read().convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(expected.isNull());
        double firstMean = -1;
        for (int threads : {1, 4, 7}) {
            Primitives::setRowThreadCount(threads);
            HDRImageReader reader;
            CancellableFile file(path);
            const HDRImage image = reader.read(&file);
            ASSERT_EQ(image.imageSize(), expected.size());
            for (int y = 0; y < expected.height(); ++y)
                ASSERT_EQ(std::memcmp(image.constScanLine(y), expected.constScanLine(y), size_t(expected.width()) * 3),
                          0)
                    << "row " << y << ", " << threads << " threads";
            if (firstMean < 0)
                firstMean = image.brightnessMean();
            EXPECT_EQ(image.brightnessMean(), firstMean) << threads << " threads";
        }
    }
    Primitives::setRowThreadCount(savedThreads);
}

// Plain 16-bit RGB TIFFs take a path of their own; its bytes must be those of
// Qt's whole-picture read, for any strip layout, compression and thread
// count, and for a picture of more rows than one band of the reader.
TEST(ImageReader, DeepTiffMatchesQtRead)
{
    QTemporaryDir dir;
    std::mt19937 random(4);
    struct Case
    {
        int width, height;
        uint16_t orientation;
        uint32_t rowsPerStrip;
        uint16_t compression;
    };
    const Case cases[] = {{37, 23, ORIENTATION_TOPLEFT, 23, COMPRESSION_NONE},
                          {41, 150, ORIENTATION_TOPLEFT, 7, COMPRESSION_NONE},
                          {41, 150, ORIENTATION_TOPLEFT, 16, COMPRESSION_ADOBE_DEFLATE},
                          {1, 129, ORIENTATION_TOPLEFT, 1, COMPRESSION_LZW}};
    const int savedThreads = Primitives::rowThreadCount();
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(k);
        const QString path = dir.filePath(QStringLiteral("deep%1.tif").arg(k++));
        ASSERT_TRUE(writeRandomDeepTiff(path, c.width, c.height, random, c.orientation, c.rowsPerStrip, c.compression));
        const QImage expected = QImageReader(path).read().convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(expected.isNull());
        for (int threads : {1, 3}) {
            Primitives::setRowThreadCount(threads);
            HDRImageReader reader;
            CancellableFile file(path);
            const HDRImage image = reader.read(&file);
            EXPECT_EQ(image.format(), unsigned(Format8Bit));
            EXPECT_EQ(image.getFilePath(), path);
            ASSERT_EQ(image.imageSize(), expected.size());
            for (int y = 0; y < expected.height(); ++y)
                ASSERT_EQ(std::memcmp(image.constScanLine(y), expected.constScanLine(y), size_t(expected.width()) * 3),
                          0)
                    << "row " << y << ", " << threads << " threads";
        }
    }
    Primitives::setRowThreadCount(savedThreads);
}

TEST(ImageReader, DisplayTexts)
{
    struct
    {
        int n, d;
        char const* text;
    } rationals[] = {{1, 3, "1/3 EV"}, {-4, 3, "-1 1/3 EV"}, {2, 6, "1/3 EV"}, {0, 1, "0 EV"},
                     {6, 3, "2 EV"},   {-2, 1, "-2 EV"},    {3, 0, "3/0 EV"}};
    for (auto const& r : rationals)
        EXPECT_EQ(HDRImageReader::exposureText(r.n, r.d), QString::fromLatin1(r.text)) << r.n << "/" << r.d;
    struct
    {
        double t;
        char const* text;
    } shutters[] = {{0.016666668, "1/60 sec"}, {2.5, "2.5 sec"}, {0, "0"}, {1, "1 sec"},
                    // What a damaged file may claim.
                    {1e-10, "1/10000000000 sec"}, {-0.5, "0"}, {std::nan(""), "0"},
                    {std::numeric_limits<double>::infinity(), "0"}};
    for (auto const& s : shutters) {
        auto record = QSharedPointer<HDRBaseImageAttributes>::create();
        MetaData m;
        m.exposureTime = s.t;
        HDRImageReader::setMetaDate(record, m);
        EXPECT_EQ(record->m_exif.m_shutterSpeed, QString::fromLatin1(s.text)) << s.t;
        EXPECT_FALSE(record->m_hasExposure);
    }
}

TEST(ImageReader, FailuresAndFallbacks)
{
    QTemporaryDir dir;
    HDRImageReader reader;
    CancellableFile missing(dir.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(thrownMessage<IOException>([&] { reader.read(&missing); }), QStringLiteral("File Not Found"));
    // A .png Qt cannot decode is tried as a RAW file.
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    ASSERT_TRUE(writeFile(fake, QByteArray(300, 'z')));
    CancellableFile fakeFile(fake);
    EXPECT_EQ(thrownMessage<HDRException>([&] { reader.read(&fakeFile); }), QStringLiteral("Unsupported Format"));
    // A text file named .CR2.
    const QString text = dir.filePath(QStringLiteral("IMG_1.CR2"));
    ASSERT_TRUE(writeFile(text, QByteArray("hello\n").repeated(50)));
    CancellableFile textFile(text);
    EXPECT_EQ(thrownMessage<HDRException>([&] { reader.read(&textFile); }), QStringLiteral("Unsupported Format"));
    EXPECT_THROW(reader.readThumbnail(&textFile), HDRException);
}

TEST(ImageReader, RawImagesAndThumbnails)
{
    QTemporaryDir dir;
    HDRImageReader reader;
    reader.setExposure(1.5);
    TestDng dng;
    dng.previewWidth = 160;
    dng.previewHeight = 120;
    const QString small = dir.filePath(QStringLiteral("small.dng"));
    ASSERT_TRUE(writeFile(small, dngBytes(dng)));
    CancellableFile smallFile(small);
    HDRImage image = reader.read(&smallFile);
    EXPECT_EQ(image.format(), unsigned(Format16Bit));
    EXPECT_EQ(image.imageSize(), QSize(64, 40));
    EXPECT_EQ(image.isoSpeed(), 200);
    EXPECT_DOUBLE_EQ(image.exposureValue(), 1.5);  // the reader's exposure
    EXPECT_GT(image.brightnessMean(), 0);
    EXPECT_EQ(image.getFilePath(), small);

    // A 160 x 120 preview is too small: the thumbnail comes from a half-size
    // decode (32 x 20 pixels, fitted into 325 x 325 unchanged).
    HDRThumbnailImage fromDecode = reader.readThumbnail(&smallFile, QSize(0, 100));
    EXPECT_EQ(fromDecode.image().size(), QSize(32, 20));
    // A 1616 x 1080 preview is used, scaled into the bound; the record holds
    // the preview's own size.
    dng.previewWidth = 1616;
    dng.previewHeight = 1080;
    const QString large = dir.filePath(QStringLiteral("large.dng"));
    ASSERT_TRUE(writeFile(large, dngBytes(dng)));
    CancellableFile largeFile(large);
    HDRThumbnailImage fromPreview = reader.readThumbnail(&largeFile);
    EXPECT_EQ(fromPreview.image().size(), QSize(325, 217));
    EXPECT_EQ(fromPreview.imageSize(), QSize(1616, 1080));
    EXPECT_EQ(fromPreview.getFilePath(), large);

    // Brightness means of the extremes.
    HDRImage white(4, 3, Format16Bit);
    std::fill(white.bits(), white.bits() + white.imageRawSize().width() * white.imageRawSize().height(), 0xFF);
    EXPECT_DOUBLE_EQ(HDRImageReader::calcBrightnessMean(white), 65535);
    HDRImage black(4, 3, Format8Bit);
    std::fill(black.bits(), black.bits() + black.imageRawSize().width() * black.imageRawSize().height(), 0);
    EXPECT_DOUBLE_EQ(HDRImageReader::calcBrightnessMean(black), 0);
}

TEST(ImageReader, FramesTheFileCannotHoldAreRefusedBeforeDecoding)
{
    // Each file claims more than its bytes can hold. The read runs in a
    // child whose address space may grow by 256 MB only, so a decoder that
    // allocated what the headers claim would end there out of memory, not
    // with the logged refusal.
    struct Case
    {
        char const* name;
        TestDng dng;
        char const* extension;
        bool thumbnail;
        bool refused;  // false: read from what the file does hold
        char const* reason;
    };
    TestDng bomb;  // 2 x 2 samples on disk, 20000 x 20000 claimed
    bomb.width = 2;
    bomb.height = 2;
    bomb.claimedWidth = 20000;
    bomb.claimedHeight = 20000;
    TestDng packedBomb = bomb;  // lossless JPEG: one bit a sample at least
    packedBomb.compression = 7;
    TestDng shortFrame;  // 40 rows on disk, 80 claimed
    shortFrame.claimedHeight = 80;
    TestDng previewBomb;  // a preview claiming 2 GB
    previewBomb.previewWidth = 640;
    previewBomb.previewHeight = 480;
    previewBomb.claimedPreviewBytes = 0x7FFFFFF0;
    const char* const frameReason = "cannot be held";
    const Case cases[] = {
        {"uncompressed 20000 x 20000", bomb, "dng", false, true, frameReason},
        {"the same bytes named as another camera's", bomb, "CR2", false, true, frameReason},
        {"the same bytes with a lower-case extension of a third maker", bomb, "arw", false, true, frameReason},
        {"no preview: the thumbnail decodes the frame", bomb, "NEF", true, true, frameReason},
        {"lossless JPEG 20000 x 20000", packedBomb, "dng", false, true, frameReason},
        {"short frame", shortFrame, "DNG", false, true, frameReason},
        // The preview is passed over; the thumbnail comes from the frame.
        {"preview longer than the file", previewBomb, "dng", true, false, "refused: a preview"},
    };
    QTemporaryDir dir;
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = dngBytes(c.dng);
        const QString path = dir.filePath(QStringLiteral("claim%1.%2").arg(index++).arg(QLatin1String(c.extension)));
        ASSERT_TRUE(writeFile(path, bytes));
        if (c.dng.width == 2) {
            EXPECT_LT(bytes.size(), 1024);
        }
        const auto result = childprocess::run(
            [&path, &c]() -> QByteArray {
                // LibRaw's OpenMP threads of the parent do not exist in a
                // forked child: a parallel region would wait for them.
                using SetThreads = void (*)(int);
                if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
                    setThreads(1);
                testsupport::LogCapture log;
                QByteArray outcome;
                try {
                    HDRImageReader reader;
                    CancellableFile file(path);
                    if (c.thumbnail)
                        outcome = "decoded " + QByteArray::number(reader.readThumbnail(&file).image().width());
                    else
                        outcome = "decoded " + QByteArray::number(reader.read(&file).width());
                } catch (OutOfMemoryException const&) {
                    outcome = "out of memory";
                } catch (HDRException const& e) {
                    outcome = "refused " + e.message().toUtf8();
                }
                return outcome + '\n' + log.lines().join('\n').toUtf8();
            },
            qint64(256) << 20);
        ASSERT_TRUE(result.exited) << "the child crashed";
        EXPECT_TRUE(result.output.startsWith(c.refused ? "refused" : "decoded")) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(c.reason)) << result.output.toStdString();
    }
}

TEST(ImageReader, DamagedFilesGiveAnErrorNeverACrashOrAStall)
{
    // Seeded damage to a RAW file with a preview and to a JPEG: cut short,
    // bytes overwritten, runs of bytes dropped. Every read ends, with an
    // image or with one of the reader's exceptions.
    QTemporaryDir dir;
    TestDng dng;
    dng.previewWidth = 160;
    dng.previewHeight = 120;
    QImage picture(48, 32, QImage::Format_RGB888);
    picture.fill(QColor(30, 140, 220));
    ShotFacts facts;
    const std::vector<std::pair<QByteArray, QString>> originals = {
        {dngBytes(dng), QStringLiteral("dng")}, {jpegWithExif(picture, &facts), QStringLiteral("jpg")}};
    std::mt19937 random(20261218);
    int refused = 0;
    int read = 0;
    for (int round = 0; round < 120; ++round) {
        auto const& original = originals[size_t(round) % originals.size()];
        QByteArray bytes = original.first;
        const int kind = int(random() % 3);
        if (kind == 0) {
            bytes.truncate(int(random() % quint32(bytes.size())));
        } else if (kind == 1) {
            const int flips = 1 + int(random() % 16);
            for (int i = 0; i < flips; ++i)
                bytes[int(random() % quint32(bytes.size()))] = char(random());
        } else {
            const int from = int(random() % quint32(bytes.size()));
            bytes.remove(from, 1 + int(random() % 64));
        }
        const QString path = dir.filePath(QStringLiteral("damaged%1.%2").arg(round).arg(original.second));
        ASSERT_TRUE(writeFile(path, bytes));
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer timer;
        timer.start();
        HDRImageReader reader;
        CancellableFile file(path);
        try {
            if (round % 4 == 3)
                reader.readThumbnail(&file);
            else
                reader.read(&file);
            ++read;
        } catch (HDRException const&) {
            ++refused;
        }
        EXPECT_LT(timer.elapsed(), 20000);
    }
    // The damage is varied enough to reach both outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

TEST(ImageWriter, TiffByteLayout)
{
    QTemporaryDir dir;
    HDRImage image(3, 2, Format16Bit);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
            qToLittleEndian<quint16>(0x1234, image.scanLine(y) + 2 * i);
    HDRImageWriter writer;
    for (int bps : {8, 16}) {
        const QString path = dir.filePath(QStringLiteral("result%1.TIF").arg(bps));
        CancellableFile file(path);
        writer.setBps(bps);
        writer.write(image, &file);
        const QByteArray bytes = readAll(path);
        ASSERT_EQ(bytes.size(), bps == 8 ? 318 : 336);
        auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
        auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        EXPECT_EQ(bytes.left(2), QByteArray("II"));
        EXPECT_EQ(u16(2), 42);
        EXPECT_EQ(u32(4), 10u);
        EXPECT_EQ(u16(10), 10);
        const quint16 tags[] = {254, 256, 257, 258, 259, 262, 273, 277, 278, 279};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(u16(12 + 12 * i), tags[i]);
        EXPECT_EQ(u32(12 + 12 * 9 + 8), bps == 8 ? 18u : 36u);  // StripByteCounts
        EXPECT_EQ(u32(132), 0u);
        EXPECT_EQ(bytes.mid(136, 156), QByteArray(156, '\0'));
        EXPECT_EQ(u16(292), bps);
        EXPECT_EQ(u16(298), bps);
        if (bps == 16) {
            EXPECT_EQ(u16(300), 0x1200);
        } else {
            EXPECT_EQ(quint8(bytes[300]), 0x12);
        }

        // libtiff reads it back.
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        ASSERT_NE(tiff, nullptr);
        uint32_t w = 0, h = 0;
        uint16_t bits = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        EXPECT_EQ(w, 3u);
        EXPECT_EQ(h, 2u);
        EXPECT_EQ(bits, bps);
        std::vector<unsigned char> row(size_t(TIFFScanlineSize(tiff)));
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 1, 0), 1);
        EXPECT_EQ(bps == 8 ? row[8] : qFromLittleEndian<quint16>(row.data() + 16), bps == 8 ? 0x12 : 0x1200);
        TIFFClose(tiff);
    }
    // An 8-bit image of width 5 writes rows of 15 bytes.
    HDRImage odd(5, 2, Format8Bit);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 15; ++i)
            odd.scanLine(y)[i] = quint8(y * 100 + i);
    const QString oddPath = dir.filePath(QStringLiteral("odd.tiff"));
    CancellableFile oddFile(oddPath);
    writer.setBps(8);
    writer.write(odd, &oddFile);
    const QByteArray bytes = readAll(oddPath);
    ASSERT_EQ(bytes.size(), 300 + 30);
    EXPECT_EQ(quint8(bytes[300 + 15]), 100);
}

TEST(ImageWriter, FailuresLeaveNoFileAndTheOldTargetIntact)
{
    QTemporaryDir dir;
    HDRImage image(4, 4, Format8Bit);
    std::fill(image.bits(), image.bits() + 12 * 4, 0x40);
    const QString target = dir.filePath(QStringLiteral("result.tif"));
    ASSERT_TRUE(writeFile(target, "old contents"));
    HDRImageWriter writer;

    writer.setBps(12);
    CancellableFile file(target);
    EXPECT_EQ(thrownMessage<InvalidArgumentException>([&] { writer.writeTiff(image, &file); }),
              QStringLiteral("bps is not 8 or 16"));
    writer.setBps(8);
    EXPECT_EQ(thrownMessage<HDRException>([&] { writer.writeTiff(HDRImage(), &file); }), QStringLiteral("Null Image"));
    EXPECT_EQ(readAll(target), QByteArray("old contents"));

    // A cancelled write, TIFF and Qt: no partial file, old target kept.
    FlagDelegate cancelled;
    for (char const* name : {"result.tif", "result.jpg"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeFile(path, "old contents"));
        CancellableFile cancellable(path);
        cancellable.setProgressDelegate(&cancelled);
        EXPECT_EQ(thrownMessage<IOException>([&] { writer.write(image, &cancellable); }),
                  QStringLiteral("write failed"));
        EXPECT_EQ(readAll(path), QByteArray("old contents")) << name;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left

    // The parent is a file (root can write anywhere else).
    const QString blocked = dir.filePath(QStringLiteral("result.tif/inner.tif"));
    CancellableFile blockedFile(blocked);
    EXPECT_EQ(thrownMessage<IOException>([&] { writer.write(image, &blockedFile); }),
              QStringLiteral("Open file failed"));

    // Qt formats by extension, with the writer's quality.
    writer.setQuality(90);
    const QString png = dir.filePath(QStringLiteral("result.png"));
    CancellableFile pngFile(png);
    writer.write(image, &pngFile);
    QImage back(png);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(4, 4));
    EXPECT_EQ(qRed(back.pixel(1, 1)), 0x40);
}

TEST(ImageWriter, DirectoryEntriesAppend)
{
    unsigned short directory[1 + 12] = {0};
    HDRImageWriter().deSet(directory, 256, 4, 1, 70000);
    HDRImageWriter().deSet(directory, 259, 3, 1, 1);
    EXPECT_EQ(directory[0], 2);
    EXPECT_EQ(directory[1], 256);
    EXPECT_EQ(directory[2], 4);
    EXPECT_EQ(directory[3] | directory[4] << 16, 1);
    EXPECT_EQ(unsigned(directory[5]) | unsigned(directory[6]) << 16, 70000u);
    EXPECT_EQ(directory[7], 259);
    EXPECT_EQ(directory[11], 1);
}
