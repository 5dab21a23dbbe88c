#include "cameras/base/CameraReader.h"

#include "CameraTestSupport.h"
#include "exif/ExifList.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using cameratest::DebugLines;
using cameratest::TestReader;
using cameratest::TiffEntry;
using cameratest::writeTempFile;

namespace {

class CameraReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }

    static std::unique_ptr<ExifList> list(const QString& make, const QString& model, const QString& software)
    {
        auto l = std::make_unique<ExifList>();
        if (!make.isNull())
            l->setString(ExifList::kTIFFTAG_MAKE, 0, make, false);
        if (!model.isNull())
            l->setString(ExifList::kTIFFTAG_MODEL, 0, model, false);
        if (!software.isNull())
            l->setString(ExifList::kTIFFTAG_SOFTWARE, 0, software, false);
        return l;
    }
};

TEST_F(CameraReaderTest, ReaderWithoutExifKeepsItsDefaults)
{
    TestReader reader;
    ExifList empty;
    reader.setupFromExif(&empty);
    reader.setupFromExif(nullptr);
    EXPECT_EQ(reader.iso, 100);
    EXPECT_EQ(reader.asShotKelvin, 5000);
    EXPECT_EQ(reader.asShotTint, 0);
    EXPECT_EQ(reader.grx, -1);
    EXPECT_EQ(reader.gry, -1);
    EXPECT_EQ(reader.blackLevel, 0);
    EXPECT_EQ(reader.whiteLevel, 0xffff);
    EXPECT_EQ(reader.cropBottom, -1);
    EXPECT_EQ(reader.cropRight, -1);
    EXPECT_EQ(reader.asShotMultipliers[0], -1.0f);
}

TEST_F(CameraReaderTest, MakeAndModelKey)
{
    struct Case
    {
        QString make;
        QString model;
        QString software;
        bool result;
        QString key;
        QString storedMake;
        QString storedModel;
    };
    const Case cases[] = {
        {"NIKON CORPORATION", "NIKON D700", "Ver.1.00", true, "NIKON_CORPORATION_NIKON_D700", "NIKON CORPORATION",
         "NIKON D700"},
        {"  Canon ", "Canon  EOS-1D Mark II\t", "", true, "Canon_Canon_EOS_1D_Mark_II", "Canon",
         "Canon EOS-1D Mark II"},
        {"Leica", "M9", QString(), false, "Leica_M9", "Leica", "M9"}, // software missing
    };
    for (const Case& c : cases) {
        TestReader reader;
        auto exif = list(c.make, c.model, c.software);
        EXPECT_EQ(reader.buildMakeAndModelString(exif.get()), c.result) << c.model.toStdString();
        EXPECT_EQ(reader.makeModelKey, c.key);
        EXPECT_EQ(reader.make().toQString(), c.storedMake);
        EXPECT_EQ(reader.model().toQString(), c.storedModel);
        EXPECT_EQ(reader.ninjaName().toQString(), c.key.toLower());
    }

    TestReader reader;
    DebugLines log;
    EXPECT_FALSE(reader.buildMakeAndModelString(list("Canon", QString(), "x").get()));
    EXPECT_TRUE(log.contains("Exif list doesn't have the information we need to create the make and model"));
    EXPECT_TRUE(reader.makeModelKey.isEmpty());
    EXPECT_TRUE(reader.buildMakeAndModelString(nullptr));
}

const CameraReader::CameraEntry kCameras[] = {
    {10, 100, 4095, "100,0 800,2", "100,4000 800,3900", {0.5f, 0.25f, 0.4f}, "", 0, 1, "EOS 5D"},
    {11, 100, 16383, "100,512", " 100,16000  3200,15000 ", {0.5f, 0.25f, 0.4f}, "", 1, 0, "Coolpix  P7000"},
    {-1, 0, 0, nullptr, nullptr, {0, 0, 0}, nullptr, 0, 0, nullptr},
};

TEST_F(CameraReaderTest, CameraTableRowsGiveTypePhaseAndLevelsByIso)
{
    struct Case
    {
        QString model;
        int iso;
        QString software;
        int type;
        int black;
        int white;
    };
    const Case cases[] = {
        {"EOS 5D", 100, "", 10, 0, 4000},
        {"  eos   5d ", 400, "", 10, 2, 3900}, // the first ISO not below 400 is 800
        {"EOS 5D", 1600, "", 10, 2, 3900},     // above every ISO: the largest
        {"EOS 5D", 50, "", 10, 0, 4000},
        {"COOLPIX P7000", 3200, "COOLPIX P7000V1.2", 11, 0, 15000}, // that firmware has no black level
        {"COOLPIX P7000", 200, "COOLPIX P7000V1.3", 11, 512, 15000},
    };
    for (const Case& c : cases) {
        TestReader reader;
        reader.table = kCameras;
        auto exif = list("Maker", c.model, c.software);
        exif->setInt(ExifList::kTIFFTAG_ISO, 0, c.iso, false);
        EXPECT_EQ(reader.parseMaker(exif.get()), c.type) << c.model.toStdString();
        reader.setupFromExif(exif.get());
        EXPECT_EQ(reader.cameraType, c.type);
        EXPECT_EQ(reader.iso, c.iso);
        EXPECT_EQ(reader.blackLevel, c.black) << c.model.toStdString() << " ISO " << c.iso;
        EXPECT_EQ(reader.whiteLevel, c.white) << c.model.toStdString() << " ISO " << c.iso;
    }

    // The table's phase fills only a phase not set yet.
    TestReader reader;
    reader.table = kCameras;
    EXPECT_EQ(reader.parseMaker(list("Nikon", "COOLPIX P7000", "").get()), 11);
    EXPECT_EQ(reader.grx, 1);
    EXPECT_EQ(reader.gry, 0);
    TestReader phased;
    phased.table = kCameras;
    phased.grx = 0;
    phased.gry = 1;
    phased.parseMaker(list("Canon", "EOS 5D", "").get());
    EXPECT_EQ(phased.grx, 0);
    EXPECT_EQ(phased.gry, 1);

    TestReader unknown;
    unknown.table = kCameras;
    EXPECT_EQ(unknown.parseMaker(list("Canon", "EOS 6D", "").get()), -1);
    EXPECT_EQ(unknown.cameraType, -1);
    EXPECT_TRUE(unknown.blackByIso.isEmpty());
    TestReader generic;
    EXPECT_EQ(generic.parseMaker(list("Canon", "EOS 5D", "").get()), 0);
}

TEST_F(CameraReaderTest, ColourFilterPhaseFromThePattern)
{
    struct Case
    {
        QString values;
        int columns;
        int rows;
        int grx;
        int gry;
    };
    const Case cases[] = {
        {"0 1 1 2 ", 2, 2, 1, 0}, // RGGB
        {"1 0 2 1 ", 2, 2, 0, 0}, // GRBG
        {"1 2 0 1 ", 2, 2, 1, 1}, // GBRG
        {"2 1 1 0 ", 2, 2, 0, 1}, // BGGR
        {"1 0 1 0 2 1 2 1 ", 4, 2, 0, 0},
        {"0 1", 2, 2, -1, -1}, // too few values: phase not set
        {"x y z w", 2, 2, -1, -1},
    };
    for (const Case& c : cases) {
        TestReader reader;
        ExifList exif;
        exif.setString(ExifList::kCFAPatternValues, 0, c.values, false);
        exif.setInt(ExifList::kCFAPatternColumns, 0, c.columns, false);
        exif.setInt(ExifList::kCFAPatternRows, 0, c.rows, false);
        reader.setupFromExif(&exif);
        EXPECT_EQ(reader.grx, c.grx) << c.values.toStdString();
        EXPECT_EQ(reader.gry, c.gry) << c.values.toStdString();
    }
}

TEST_F(CameraReaderTest, ColourIndexFromThePatternWord)
{
    TestReader reader;
    reader.cfaFilters = 0x94949494;
    const int expected[2][2] = {{0, 1}, {1, 2}};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(reader.getRawRGB(row, col), expected[row % 2][col % 2]) << row << ", " << col;
    }
    reader.cfaFilters = 0x16161616; // (0,0) blue ... (1,1) red
    EXPECT_EQ(reader.getRawRGB(0, 0), 2);
    EXPECT_EQ(reader.getRawRGB(1, 1), 0);
}

TEST_F(CameraReaderTest, ExtractDataReadsTheRangeOrReportsWhyNot)
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    TestReader reader(BString(writeTempFile("data.raw", bytes)));

    TBufferedPointer<unsigned char> buffer;
    ASSERT_TRUE(reader.extractData(buffer, 100, 900, 30));
    EXPECT_EQ(buffer.size(), 900u);
    EXPECT_EQ(buffer.align(), 30);
    QByteArray read(900, '\0');
    buffer.copyTo(reinterpret_cast<unsigned char*>(read.data()), 900);
    EXPECT_EQ(read, bytes.mid(100));

    EXPECT_FALSE(reader.extractData(buffer, 0, 10, -1));
    EXPECT_FALSE(reader.extractData(buffer, 10, 0, -1));
    {
        DebugLines log;
        EXPECT_FALSE(reader.extractData(buffer, 990, 100, -1));
        EXPECT_TRUE(log.contains("CameraReader: Expected 100 bytes, read 10 bytes. Possible corruption."));
        // A length far beyond the file is refused before anything is allocated.
        EXPECT_FALSE(reader.extractData(buffer, 10, 0xF0000000u, -1));
    }
    TestReader missing(BString("/nonexistent/file.raw"));
    DebugLines log;
    EXPECT_FALSE(missing.extractData(buffer, 10, 10, -1));
    EXPECT_TRUE(log.contains("Unable to open device for reading: "));
}

TEST_F(CameraReaderTest, EmbeddedThumbnailAndPreview)
{
    const QByteArray thumb = cameratest::makeJpeg(160, 120);
    const QByteArray preview = cameratest::makeJpeg(1000, 700);
    const QByteArray head("RAWDATA!");
    const QString path = writeTempFile("embedded.raw", head + thumb + preview + QByteArray(16, 'x'));
    TestReader reader{BString(path)};
    char* data = nullptr;
    int length = 0;

    EXPECT_FALSE(reader.extractJpegThumb(&data, &length)); // no positions
    EXPECT_FALSE(reader.extractJpegPreview(&data, &length));

    reader.thumbOffset = head.size();
    reader.thumbLength = thumb.size();
    reader.previewOffset = head.size() + thumb.size();
    reader.previewLength = preview.size();
    ASSERT_TRUE(reader.extractJpegThumb(&data, &length));
    EXPECT_EQ(QByteArray(data, length), thumb);
    delete[] data;
    ASSERT_TRUE(reader.extractJpegPreview(&data, &length));
    EXPECT_EQ(QByteArray(data, length), preview);
    delete[] data;

    // Without a thumbnail the preview is reduced; below 1024 pixels it is
    // the preview itself.
    reader.thumbOffset = 0;
    ASSERT_TRUE(reader.extractJpegThumb(&data, &length));
    EXPECT_EQ(QByteArray(data, length), preview);
    delete[] data;

    // Positions from a corrupt file.
    reader.thumbOffset = head.size();
    for (const qint32 bad : {-5, 0x7FFFFFF0, qint32(thumb.size() + preview.size() + 17)}) {
        reader.thumbLength = bad;
        EXPECT_FALSE(reader.extractJpegThumb(&data, &length)) << bad;
    }
    reader.thumbOffset = -3;
    reader.thumbLength = 10;
    EXPECT_FALSE(reader.extractJpegThumb(&data, &length));
    reader.previewLength = -1;
    EXPECT_FALSE(reader.extractJpegPreview(&data, &length));
}

TEST_F(CameraReaderTest, ThumbnailOfALargePreviewIsScaledToAtMost512Pixels)
{
    struct Case
    {
        int width;
        int height;
        QSize thumb;
    };
    const Case cases[] = {
        {1000, 700, QSize(1000, 700)}, // small enough as it is
        {1024, 600, QSize(512, 300)},
        {4000, 3000, QSize(500, 375)},   // 1/8
        {12000, 9000, QSize(750, 563)}, // 1/16
    };
    TestReader reader;
    for (const Case& c : cases) {
        QByteArray preview = cameratest::makeJpeg(c.width, c.height);
        unsigned char* out = nullptr;
        unsigned int length = 0;
        ASSERT_TRUE(reader.createThumbJpegFromJpegMem(&out, length, reinterpret_cast<unsigned char*>(preview.data()),
                                                      unsigned(preview.size())))
            << c.width;
        const QByteArray thumb(reinterpret_cast<const char*>(out), int(length));
        delete[] out;
        EXPECT_EQ(cameratest::jpegSize(thumb), c.thumb) << c.width << " x " << c.height;
    }
}

TEST_F(CameraReaderTest, ThumbnailOfACorruptPreviewFailsCleanly)
{
    TestReader reader;
    unsigned char* out = nullptr;
    unsigned int length = 0;
    unsigned char byte = 0;
    EXPECT_FALSE(reader.createThumbJpegFromJpegMem(nullptr, length, &byte, 1));
    EXPECT_FALSE(reader.createThumbJpegFromJpegMem(&out, length, nullptr, 1));
    EXPECT_FALSE(reader.createThumbJpegFromJpegMem(&out, length, &byte, 0));
    QByteArray garbage(5000, 'g');
    EXPECT_FALSE(reader.createThumbJpegFromJpegMem(&out, length, reinterpret_cast<unsigned char*>(garbage.data()),
                                                   unsigned(garbage.size())));

    // Truncated and damaged previews: an answer either way, never a crash,
    // and any thumbnail produced is a JPEG.
    const QByteArray preview = cameratest::makeJpeg(2048, 1536);
    std::mt19937 random(7);
    for (int trial = 0; trial < 40; ++trial) {
        QByteArray damaged = preview;
        if (trial % 2 == 0) {
            damaged.truncate(int(random() % unsigned(preview.size())));
        } else {
            for (int flips = 0; flips < 20; ++flips)
                damaged[int(random() % unsigned(damaged.size()))] = char(random());
        }
        out = nullptr;
        if (reader.createThumbJpegFromJpegMem(&out, length, reinterpret_cast<unsigned char*>(damaged.data()),
                                              unsigned(damaged.size()))) {
            EXPECT_TRUE(cameratest::jpegSize(QByteArray(reinterpret_cast<const char*>(out), int(length))).isValid());
            delete[] out;
        }
    }
}

TEST_F(CameraReaderTest, OpensTheFileAsTiffAtItsExifDirectoryAndItsCompanion)
{
    const QVector<TiffEntry> exifEntries = {{34855, 3, {400}, {}}}; // ISO speed
    const QString withExif = writeTempFile("withexif.tif", cameratest::makeTiff({{34665, 4, {cameratest::kSubDirectory}, {}}},
                                                                               exifEntries));
    const QString plain = writeTempFile("plain.tif", cameratest::makeTiff({}));
    const QString bigEndian = writeTempFile("big.tif", cameratest::makeTiff({}, {}, true));
    const QString notTiff = writeTempFile("not.tif", QByteArray(64, 'n'));

    TestReader reader{BString(withExif)};
    TIFF* handle = reader.openTiff();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(reader.swapBytes);
    TIFFClose(handle);

    handle = reader.openExif();
    ASSERT_NE(handle, nullptr);
    quint16 count = 0;
    quint16* isos = nullptr;
    ASSERT_TRUE(TIFFGetField(handle, EXIFTAG_ISOSPEEDRATINGS, &count, &isos));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(isos[0], 400);
    TIFFClose(handle);

    TestReader big{BString(bigEndian)};
    handle = big.openTiff();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(big.swapBytes);
    TIFFClose(handle);

    for (const QString& path : {plain, notTiff, QString("/nonexistent/x.tif"), QString()}) {
        TestReader other{BString(path)};
        EXPECT_EQ(other.openExif(), nullptr) << path.toStdString();
    }
    EXPECT_EQ(TestReader(BString(notTiff)).openTiff(), nullptr);
    EXPECT_EQ(TestReader(BString()).openTiff(), nullptr);

    // The companion: same folder and complete base name, ".THM".
    writeTempFile("IMG_0001.x.THM", cameratest::makeTiff({}));
    TestReader withThm{BString(QFileInfo(plain).path() + "/IMG_0001.x.CRW")};
    handle = withThm.openThm();
    ASSERT_NE(handle, nullptr);
    TIFFClose(handle);
    EXPECT_EQ(TestReader(BString(plain)).openThm(), nullptr);

    TestReader openable{BString(plain)};
    std::unique_ptr<QFile> file(openable.openFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isOpen());
    EXPECT_EQ(TestReader(BString("/nonexistent/x.tif")).openFile(), nullptr);
}

TEST_F(CameraReaderTest, IccProfileCheck)
{
    auto bytesOf = [](cmsHPROFILE profile) {
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(profile, nullptr, &size);
        QByteArray bytes(int(size), '\0');
        cmsSaveProfileToMem(profile, bytes.data(), &size);
        cmsCloseProfile(profile);
        return bytes;
    };
    EXPECT_TRUE(CameraReader::isValidIccProfile(bytesOf(cmsCreate_sRGBProfile())));

    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const QByteArray gray = bytesOf(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    struct Case
    {
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {QByteArray("not a profile at all"), "Unable to open embedded ICC profile."},
        {QByteArray(), "Unable to open embedded ICC profile."},
        {gray, "LCMS: Unable to create transform with embedded profile."},
    };
    for (const Case& c : cases) {
        DebugLines log;
        EXPECT_FALSE(CameraReader::isValidIccProfile(c.bytes)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}

} // namespace
