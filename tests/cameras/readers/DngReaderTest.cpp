// The DNG reader: which files it accepts, what it takes from their tags,
// the per-camera answers, thumbnails, and raw decoding checked sample for
// sample against LibRaw.
#include "CameraTestSupport.h"
#include "DngTestWriter.h"
#include "RawDecoderTestSupport.h"

#include "cameras/base/CWbLut.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/readers/DngReader.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "image/BImage.h"

#include <libraw.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace dngtest;

namespace {

class DngReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }

    // A reader over the file, with the EXIF list readExif gave (null when
    // the file was refused).
    struct Opened
    {
        std::unique_ptr<DngReader> reader;
        std::unique_ptr<ExifList> exif;
    };

    static QString write(const QByteArray& bytes, const char* name = "t.dng")
    {
        return cameratest::writeTempFile(QString::fromLatin1(name), bytes);
    }

    static Opened open(const QString& path)
    {
        Opened o;
        o.reader = std::make_unique<DngReader>(BString(path));
        o.exif.reset(o.reader->readExif());
        return o;
    }

    static Opened open(const DngOptions& options, const char* name = "t.dng")
    {
        const QByteArray bytes = dngBytes(options);
        EXPECT_FALSE(bytes.isEmpty()) << name;
        return open(write(bytes, name));
    }
};

// The reader's raw data extracted and decoded; empty when a step fails.
std::vector<quint16> decodeRaw(DngReader& reader)
{
    TBufferedPointer<unsigned char> raw;
    if (!reader.extractRawData(raw))
        return {};
    TBufferedPointer<unsigned short> out;
    rawtest::TestTask task;
    int bits = 0;
    if (!reader.decompressRawData(out, raw, &bits, &task))
        return {};
    EXPECT_EQ(bits, int(reader.m_bitDepth));
    return rawtest::contents(out);
}

int exifInt(ExifList& list, int id)
{
    bool ok = false;
    const int value = list.getInt(id, 0, ok);
    EXPECT_TRUE(ok) << id;
    return value;
}

} // namespace

TEST_F(DngReaderTest, RegistryChoosesTheDngReaderForDngFiles)
{
    EXPECT_TRUE(DngReader::handlesExtension(BString(".DNG")));
    // The registry upper-cases before asking; the test itself is exact.
    EXPECT_FALSE(DngReader::handlesExtension(BString(".dng")));
    EXPECT_FALSE(DngReader::handlesExtension(BString(".DNGX")));
    EXPECT_TRUE(DngReader::handlesFile(BString("/no/such/file.dng"), BString(), BString()));

    registerCameraReaders();
    ASSERT_NE(DngReader_factory, nullptr);
    EXPECT_EQ(DngReader_factory->qualName().toQString(), QStringLiteral("DngReader"));
    EXPECT_TRUE(DngReader_factory->maker().isEmpty());
    EXPECT_EQ(DngReader_factory->extension1().toQString(), QStringLiteral("NONE"));

    for (const char* name : {"/photos/L1000001.dng", "/photos/IMG_1.DNG"}) {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(name)));
        ASSERT_NE(dynamic_cast<DngReader*>(reader.get()), nullptr) << name;
        EXPECT_EQ(reader->qualName.toQString(), QStringLiteral("DngReader"));
        EXPECT_TRUE(reader->isRAW());
        EXPECT_TRUE(reader->hasBufferedPointer());
    }
    std::unique_ptr<CameraReader> byName(CameraReaderFactory::createCameraReaderFromQualName(BString("DngReader")));
    EXPECT_NE(dynamic_cast<DngReader*>(byName.get()), nullptr);
    EXPECT_TRUE(CameraReaderFactory::supportedExtension(BString("a.dng")));
    QStringList filters;
    CameraReaderFactory::buildFileFilterList(filters);
    EXPECT_TRUE(filters.contains(QStringLiteral("DNG RAW files ( *.dng *.DNG )"))) << filters.join('|').toStdString();
}

TEST_F(DngReaderTest, SubTypesAreExactModelNames)
{
    const struct
    {
        const char* model;
        int subType;
    } cases[] = {
        {"LEICA X1", 4},
        {"LEICA X Vario (typ 107)", 4},
        {"LEICA T (typ 701)", 5},
        {"M8 Digital Camera", 6},
        {"M9 Digital Camera", 7},
        {"LEICA M (typ 240)", 8},
        {"M Monochrom", 9},
        {"R8 - Digital Back DMR", 10},
        {"R9 - Digital Back DMR", 11},
        {"Caplio GX100", 12},
        {"RICOH GX200", 13},
        {"GR DIGITAL 2", 14},
        {"GR DIGITAL 4", 15},
        {"GXR MOUNT A12", 16},
        {"GR", 17},
        {"PENTAX MX-1", 18},
        {"m9 digital camera", -1},
        {"M9 Digital Camera ", -1},
        {"PENTAX K-3", -1},
        {"", -1},
    };
    DngReader reader{BString()};
    for (const auto& c : cases)
        EXPECT_EQ(int(reader.cameraSubType(QString::fromLatin1(c.model))), c.subType) << c.model;
}

TEST_F(DngReaderTest, PerCameraProfilesBiasWhiteBalanceAndNoiseKeys)
{
    struct Triple
    {
        float r, g, b;
    };
    const Triple generic0 = {0.35076f, 0.25f, 0.553232f};
    const Triple leica0 = {0.363373f, 0.25f, 0.536392f};
    const Triple defaultOwb = {0.427083f, 0.25f, 0.390152f};
    const struct
    {
        const char* model;
        int cameraType;
        int subType;
        int iso;
        const char* profile;
        double bias;
        Triple owb;
        int preset;
        Triple wb;
        const char* ninja;
    } cases[] = {
        {"M9 Digital Camera", 2, 7, 80, "leicam9_80.icc", -0.5, {0.567719f, 0.25f, 0.336899f}, 0, leica0, "leicam9"},
        {"M9 Digital Camera", 2, 7, 160, "leicam9.icc", -0.2, {0.567719f, 0.25f, 0.336899f}, 0, leica0, "leicam9"},
        {"R8 - Digital Back DMR", 2, 10, 100, "leicadmr.icc", 0.2, {0.347839f, 0.25f, 0.362793f}, 3,
         {0.385498f, 0.25f, 0.263214f}, "leicadmr"},
        {"R9 - Digital Back DMR", 2, 11, 100, "leicadmr.icc", 0.2, {0.347839f, 0.25f, 0.362793f}, 0,
         {0.225228f, 0.25f, 0.547454f}, "leicadmr"},
        {"M Monochrom", 2, 9, 160, "panasonicg1.icc", -0.5, defaultOwb, 0, generic0, "default"},
        {"M Monochrom", 2, 9, 320, "panasonicg1.icc", -0.2, defaultOwb, 0, generic0, "default"},
        {"LEICA M (typ 240)", 2, 8, 200, "panasonicg1.icc", 0.2, {0.448242f, 0.25f, 0.37207f}, 5,
         {0.609146f, 0.25f, 0.303497f}, "default"},
        {"LEICA X2", 2, 4, 100, "leicax1.icc", 0.3, {0.448242f, 0.25f, 0.37207f}, 0, {0.263672f, 0.25f, 0.608398f},
         "leicax1"},
        {"LEICA T (typ 701)", 2, 5, 100, "leicat.icc", 0.2, {0.448242f, 0.25f, 0.37207f}, 0, leica0, "default"},
        {"M8 Digital Camera", 2, 6, 100, "leicam8.icc", 0.1, {0.483154f, 0.25f, 0.352524f}, 1,
         {0.413895f, 0.25f, 0.517593f}, "leicam8"},
        {"GR DIGITAL 4", 2, 15, 100, "ricohgx100.icc", -0.3, {0.507501f, 0.25f, 0.445001f}, 2,
         {0.495f, 0.25f, 0.465f}, "ricohgx"},
        {"GR", 2, 17, 100, "ricohgr.icc", -0.3, {0.7025f, 0.25f, 0.3825f}, 4, {0.53418f, 0.25f, 0.292053f},
         "ricohgx"},
        {"PENTAX MX-1", 2, 18, 100, "ricohgx100.icc", -1.0, {0.484466f, 0.25f, 0.413592f}, 0,
         {0.0365f, 0.25f, 0.7375f}, "ricohgx"},
        {"PENTAX K-3", 2, -1, 100, "panasonicg1.icc", -0.3, defaultOwb, 0, generic0, "ricohgx"},
        {"", 1, -1, 100, "panasonicg1.icc", -0.3, defaultOwb, 2, {0.532319f, 0.25f, 0.393536f}, "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " ISO " + std::to_string(c.iso));
        DngReader reader{BString()};
        reader.m_model = BString(c.model);
        reader.cameraType = c.cameraType;
        reader.subType = DngReader::CameraTypes(c.subType);
        reader.iso = c.iso;
        EXPECT_EQ(reader.getCameraProfileNew(0).toQString(), QString::fromLatin1(c.profile));
        EXPECT_DOUBLE_EQ(reader.exposureBias(), c.bias);
        EXPECT_EQ(reader.ninjaName().toQString(), QString::fromLatin1(c.ninja));
        float r = 0;
        float g = 0;
        float b = 0;
        reader.getOWB(r, g, b);
        EXPECT_FLOAT_EQ(r, c.owb.r);
        EXPECT_FLOAT_EQ(g, c.owb.g);
        EXPECT_FLOAT_EQ(b, c.owb.b);
        reader.getWB(r, g, b, c.preset);
        EXPECT_FLOAT_EQ(r, c.wb.r);
        EXPECT_FLOAT_EQ(g, c.wb.g);
        EXPECT_FLOAT_EQ(b, c.wb.b);

        reader.asShotMultipliers[0] = 0.5f;
        reader.asShotMultipliers[1] = 0.25f;
        reader.asShotMultipliers[2] = 0.375f;
        reader.getWB(r, g, b, CameraReader::eAsShot);
        EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({0.5f, 0.25f, 0.375f}));
        for (const int other : {6, 7, -1, 9}) {
            reader.getWB(r, g, b, other);
            EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({0.25f, 0.25f, 0.25f})) << other;
        }
    }
}

TEST_F(DngReaderTest, OpensOnlyTheVersionsAndLayoutsItCanRead)
{
    auto with = [](auto change) {
        DngOptions o;
        change(o);
        return dngBytes(o);
    };
    auto patched = [](QByteArray bytes, quint16 tag, quint16 type, quint32 value) {
        EXPECT_TRUE(setEntryInline(bytes, tag, type, value)) << tag;
        return bytes;
    };
    const struct
    {
        const char* name;
        QByteArray file;
        const char* refusal; // null: opens
    } cases[] = {
        {"1.3.0.0", with([](DngOptions&) {}), nullptr},
        {"1.4 file, backward 1.3", with([](DngOptions& o) {
             o.dngVersion = {1, 4, 0, 0};
             o.backwardVersion = {1, 3, 0, 0};
         }),
         nullptr},
        {"1.2 file, backward 1.1", with([](DngOptions& o) {
             o.dngVersion = {1, 2, 0, 0};
             o.backwardVersion = {1, 1, 0, 0};
         }),
         nullptr},
        {"backward 1.4", with([](DngOptions& o) { o.backwardVersion = {1, 4, 0, 0}; }),
         "Unsupported DNG Version: 1.4.0.0"},
        {"1.4 without backward", with([](DngOptions& o) { o.dngVersion = {1, 4, 0, 0}; }),
         "Unsupported DNG Version: 1.4.0.0"},
        {"backward 2.0", with([](DngOptions& o) { o.backwardVersion = {2, 0, 0, 0}; }),
         "Unsupported DNG Version: 2.0.0.0"},
        {"TIFF without DNGVersion", with([](DngOptions& o) { o.dngVersion.clear(); }), "Error getting DNG Version."},
        {"DNGVersion stored as LONG", patched(with([](DngOptions&) {}), 50706, 4, 0x01030000),
         "Error getting DNG Version."},
        {"no full-resolution sub-directory", with([](DngOptions& o) { o.rawSubfileType = 1; }),
         "Couldn't find Raw IFD."},
        {"CFALayout 2", with([](DngOptions& o) { o.cfaLayout = 2; }), "Unsupported CFA Layout: 2"},
        {"CFALayout 1", with([](DngOptions& o) { o.cfaLayout = 1; }), nullptr},
        {"six-element CFAPattern", with([](DngOptions& o) { o.cfaPattern = {0, 1, 1, 2, 0, 1}; }),
         "Unsupported CFA Pattern: 6 elements"},
        {"tiled", with([](DngOptions& o) { o.tileSide = 16; }), "Tiled DNGs are not supported."},
        {"deflate", with([](DngOptions& o) { o.compression = 8; }), "Unsupported compression: 8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cameratest::DebugLines log;
        Opened o = open(write(c.file));
        if (!c.refusal) {
            EXPECT_NE(o.exif, nullptr);
            EXPECT_TRUE(o.reader->makerParsed);
            EXPECT_EQ(o.reader->parseMaker(nullptr), 0);
            continue;
        }
        EXPECT_EQ(o.exif, nullptr);
        EXPECT_FALSE(o.reader->makerParsed);
        EXPECT_EQ(log.count(QString::fromLatin1(c.refusal)), 1) << log.lines().join('\n').toStdString();
        // A refused file is checked again, and refused again.
        EXPECT_EQ(o.reader->parseMaker(nullptr), -1);
    }

    // A model outside the camera table is refused without a message.
    DngOptions other;
    other.model = "NIKON D3";
    cameratest::DebugLines log;
    Opened o = open(other, "other.dng");
    EXPECT_EQ(o.exif, nullptr);
    EXPECT_EQ(o.reader->cameraType, -1);
    EXPECT_EQ(log.count(QStringLiteral("BError")), 0);
}

TEST_F(DngReaderTest, ColourFilterPhasesFollowThePattern)
{
    const struct
    {
        std::vector<quint8> pattern;
        int grx;
        int gry;
    } cases[] = {
        {{0, 1, 1, 2}, 1, 0},
        {{1, 0, 2, 1}, 0, 0},
        {{1, 2, 0, 1}, 1, 1},
        {{2, 1, 1, 0}, 0, 1},
        {{}, 1, 1}, // the camera table's phase
    };
    for (const auto& c : cases) {
        DngOptions options;
        options.cfaPattern = c.pattern;
        Opened o = open(options);
        ASSERT_NE(o.exif, nullptr);
        EXPECT_EQ(o.reader->grx, c.grx) << int(c.pattern.size());
        EXPECT_EQ(o.reader->gry, c.gry) << int(c.pattern.size());
    }
}

TEST_F(DngReaderTest, CropComesFromTheActiveAreaElseTheDefaultCrop)
{
    const struct
    {
        const char* name;
        std::vector<quint32> activeArea;
        std::vector<float> origin;
        std::vector<float> size;
        int top, left, bottom, right;
        int exifWidth, exifHeight;
    } cases[] = {
        {"active area wins", {8, 16, 2008, 3016}, {2, 4}, {30, 20}, 8, 16, 2007, 3015, 3000, 2000},
        {"default crop", {}, {2, 4}, {60.5f, 32}, 4, 2, 35, 61, 60, 32},
        // The whole raw image, not an empty crop.
        {"no crop tags", {}, {}, {}, 0, 0, 39, 63, 64, 40},
        {"origin without a size", {}, {2, 4}, {}, 4, 2, 39, 63, 62, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngOptions options;
        options.activeArea = c.activeArea;
        options.cropOrigin = c.origin;
        options.cropSize = c.size;
        Opened o = open(options);
        ASSERT_NE(o.exif, nullptr);
        EXPECT_EQ(o.reader->cropTop, c.top);
        EXPECT_EQ(o.reader->cropLeft, c.left);
        EXPECT_EQ(o.reader->cropBottom, c.bottom);
        EXPECT_EQ(o.reader->cropRight, c.right);
        EXPECT_EQ(exifInt(*o.exif, ExifList::kTIFFTAG_IMAGEWIDTH), c.exifWidth);
        EXPECT_EQ(exifInt(*o.exif, ExifList::kTIFFTAG_IMAGELENGTH), c.exifHeight);
    }
}

TEST_F(DngReaderTest, LevelsByStoredType)
{
    auto file = [](int bits, std::vector<quint32> white, std::vector<float> black, quint16 blackType = 0) {
        DngOptions o;
        o.bits = bits;
        o.whiteLevel = std::move(white);
        o.blackLevel = std::move(black);
        QByteArray bytes = dngBytes(o);
        if (blackType) {
            EXPECT_TRUE(setEntryInline(bytes, 50714, blackType, 64, Directories::SubDirectories));
        }
        return bytes;
    };
    const struct
    {
        const char* name;
        QByteArray file;
        int black;
        int white;
    } cases[] = {
        {"white level averaged", file(16, {4000, 4000, 4002, 4003}, {}), 0, 4001},
        {"no white level: the bit depth's", file(12, {}, {}), 0, 4095},
        {"black as rational", file(16, {}, {64}), 64, 65535},
        {"black as SHORT", file(16, {}, {1}, 3), 64, 65535},
        {"black as LONG", file(16, {}, {1}, 4), 64, 65535},
        {"black as SSHORT is not read", file(16, {}, {1}, 8), 0, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o = open(write(c.file));
        ASSERT_NE(o.exif, nullptr);
        EXPECT_EQ(o.reader->tagBlackLevel, c.black);
        EXPECT_EQ(o.reader->tagWhiteLevel, c.white);
    }
}

TEST_F(DngReaderTest, AsShotNeutralSetsTheGainsUnlessUnusable)
{
    const struct
    {
        const char* name;
        std::vector<float> neutral;
        bool used;
    } cases[] = {
        {"usable", {0.5f, 1.0f, 0.8f}, true},
        {"zero red", {0.0f, 1.0f, 0.8f}, false},
        {"zero blue", {0.5f, 1.0f, 0.0f}, false},
        {"two values", {0.5f, 1.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngOptions options;
        options.asShotNeutral = c.neutral;
        Opened o = open(options);
        ASSERT_NE(o.exif, nullptr);
        const DngReader& r = *o.reader;
        if (c.used) {
            EXPECT_FLOAT_EQ(r.multipliers[0], 2.0f);
            EXPECT_FLOAT_EQ(r.multipliers[1], 1.0f);
            EXPECT_FLOAT_EQ(r.multipliers[2], 1.0f);
            EXPECT_FLOAT_EQ(r.multipliers[3], 1.25f);
            EXPECT_FLOAT_EQ(r.asShotMultipliers[0], 0.5f);
            EXPECT_FLOAT_EQ(r.asShotMultipliers[1], 0.25f);
            EXPECT_FLOAT_EQ(r.asShotMultipliers[2], 0.3125f);
        } else {
            for (const float m : r.multipliers) {
                EXPECT_EQ(m, 1.0f);
            }
            for (const float m : r.asShotMultipliers) {
                EXPECT_EQ(m, -1.0f);
            }
        }
    }
}

TEST_F(DngReaderTest, EmbeddedJpegIsBothThumbnailAndPreview)
{
    DngOptions options;
    options.thumbWidth = 256;
    options.previewWidth = 1024;
    options.previewHeight = 64;
    Opened o = open(options);
    ASSERT_NE(o.exif, nullptr);
    const DngReader& r = *o.reader;
    EXPECT_EQ(r.thumbnailIfd, 1);
    EXPECT_GT(r.thumbOffset, 0);
    EXPECT_EQ(r.thumbOffset, r.previewOffset);
    EXPECT_EQ(r.thumbLength, r.previewLength);

    const QByteArray jpeg = cameratest::makeJpeg(1024, 64);
    char* data = nullptr;
    int size = 0;
    ASSERT_TRUE(o.reader->extractJpegThumb(&data, &size));
    std::unique_ptr<char[]> thumb(data);
    EXPECT_EQ(QByteArray(data, size), jpeg);
    ASSERT_TRUE(o.reader->extractJpegPreview(&data, &size));
    std::unique_ptr<char[]> preview(data);
    EXPECT_EQ(QByteArray(data, size), jpeg);
}

TEST_F(DngReaderTest, RgbThumbnailIsEncodedAsJpegRowForRow)
{
    const struct
    {
        const char* name;
        int width;
        int height;
        int rowsPerStrip;
    } cases[] = {
        {"several strips", 256, 24, 8},
        {"short last strip", 96, 30, 8},
        {"one strip longer than the image", 40, 30, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngOptions options;
        options.thumbWidth = c.width;
        options.thumbHeight = c.height;
        options.thumbRowsPerStrip = c.rowsPerStrip;
        Opened o = open(options);
        ASSERT_NE(o.exif, nullptr);
        EXPECT_EQ(o.reader->thumbnailIfd, 0);
        EXPECT_EQ(o.reader->thumbOffset, 0);

        char* data = nullptr;
        int size = 0;
        ASSERT_TRUE(o.reader->extractJpegThumb(&data, &size));
        std::unique_ptr<char[]> owner(data);
        std::unique_ptr<BImage> image(
            BImage::loadJpegMemory(reinterpret_cast<const unsigned char*>(data), size, 8, 1, 1, false, nullptr));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, c.height);
        // Red follows the column and green the row: every row must land in
        // its place.
        for (int y = 0; y < c.height; ++y) {
            for (const int x : {0, c.width / 2, c.width - 1}) {
                unsigned char expected[3];
                thumbnailPixel(x, y, c.width, c.height, expected);
                const quint8* pixel = image->origin8 + y * image->rowBytes + x * image->nextPixel;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(int(pixel[k * image->planeBytes]), int(expected[k]), 12) << x << "," << y << " " << k;
            }
        }
    }

    // RowsPerStrip 0 gives no rows: no thumbnail, and no crash.
    DngOptions options;
    QByteArray bytes = dngBytes(options);
    ASSERT_TRUE(setEntryInline(bytes, 278, 4, 0, Directories::MainChain));
    DngReader reader{BString(write(bytes))};
    char* data = nullptr;
    int size = 0;
    EXPECT_FALSE(reader.extractJpegThumb(&data, &size));
    EXPECT_EQ(data, nullptr);
}

namespace {

// LibRaw's reading of a file: the raw samples as stored (linearised where
// the file has a table) and its colour of each site.
struct LibRawRaw
{
    QString error;
    int width = 0;
    int height = 0;
    std::vector<quint16> samples;
    std::vector<int> colours; // 0 red, 1 green, 2 blue, 3 second green
};

LibRawRaw libRawRead(const QByteArray& file)
{
    LibRawRaw result;
    auto raw = std::make_unique<LibRaw>();
    int rc = raw->open_buffer(const_cast<char*>(file.constData()), size_t(file.size()));
    if (rc == LIBRAW_SUCCESS)
        rc = raw->unpack();
    if (rc != LIBRAW_SUCCESS || !raw->imgdata.rawdata.raw_image) {
        result.error = QString::fromLatin1(rc != LIBRAW_SUCCESS ? libraw_strerror(rc) : "no raw_image");
        return result;
    }
    const auto& sizes = raw->imgdata.sizes;
    result.width = sizes.raw_width;
    result.height = sizes.raw_height;
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            result.samples.push_back(raw->imgdata.rawdata.raw_image[size_t(y) * (sizes.raw_pitch / 2) + size_t(x)]);
            result.colours.push_back(raw->COLOR(y, x));
        }
    }
    return result;
}

} // namespace

TEST_F(DngReaderTest, DecodedSamplesMatchLibRaw)
{
    std::vector<quint16> squares(256);
    for (int v = 0; v < 256; ++v)
        squares[size_t(v)] = quint16(v * v / 16);
    struct Case
    {
        const char* name;
        DngOptions options;
        int black;
        int white;
    };
    auto make = [](auto change) {
        DngOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"16-bit little-endian strips, table model",
         make([](DngOptions& o) { o.asShotNeutral = {0.5f, 1.0f, 0.8f}; }), 0, 65535},
        {"16-bit big-endian strips, no model", make([](DngOptions& o) {
             o.bigEndian = true;
             o.model.clear();
             o.cfaPattern = {2, 1, 1, 0};
             o.blackLevel = {256};
             o.whiteLevel = {60000};
             o.asShotNeutral = {0.4f, 1.0f, 0.5f};
         }),
         256, 60000},
        {"12-bit little-endian strips", make([](DngOptions& o) {
             o.bits = 12;
             o.rowsPerStrip = 7;
             o.cfaPattern = {1, 0, 2, 1};
             o.blackLevel = {64};
             o.asShotNeutral = {0.5f, 1.0f, 0.8f};
         }),
         64, 4095},
        {"12-bit big-endian strips, odd width", make([](DngOptions& o) {
             o.bits = 12;
             o.bigEndian = true;
             o.width = 63;
             o.cfaPattern = {1, 2, 0, 1};
         }),
         0, 4095},
        {"8-bit with linearisation", make([&squares](DngOptions& o) {
             o.bits = 8;
             o.linearisation = squares;
             o.whiteLevel = {4064};
             o.asShotNeutral = {0.5f, 1.0f, 0.8f};
         }),
         0, 4064},
        {"16-bit lossless JPEG, two samples per MCU", make([](DngOptions& o) {
             o.compression = 7;
             o.asShotNeutral = {0.5f, 1.0f, 0.8f};
         }),
         0, 65535},
        {"14-bit lossless JPEG in three strips, big-endian, no model", make([](DngOptions& o) {
             o.compression = 7;
             o.bits = 14;
             o.bigEndian = true;
             o.model.clear();
             o.jpegStrips = 3;
             o.blackLevel = {128};
             o.whiteLevel = {16383};
             o.cfaPattern = {2, 1, 1, 0};
         }),
         128, 16383},
        {"12-bit lossless JPEG, one sample per MCU", make([](DngOptions& o) {
             o.compression = 7;
             o.bits = 12;
             o.jpegComponents = 1;
             o.cfaPattern = {1, 0, 2, 1};
         }),
         0, 4095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = dngBytes(c.options);
        ASSERT_FALSE(file.isEmpty());
        const LibRawRaw reference = libRawRead(file);
        ASSERT_TRUE(reference.error.isEmpty()) << reference.error.toStdString();

        Opened o = open(write(file));
        ASSERT_NE(o.exif, nullptr);
        DngReader& reader = *o.reader;
        EXPECT_EQ(reader.cameraType, c.options.model.isEmpty() ? 1 : 2);
        EXPECT_EQ(reader.tagBlackLevel, c.black);
        EXPECT_EQ(reader.tagWhiteLevel, c.white);
        ASSERT_EQ(reader.rawWidth, reference.width);
        ASSERT_EQ(reader.rawHeight, reference.height);
        const std::vector<quint16> decoded = decodeRaw(reader);
        ASSERT_EQ(decoded.size(), reference.samples.size());
        EXPECT_EQ(reader.blackLevel, c.black);
        EXPECT_EQ(reader.whiteLevel, c.white);

        // What is compared: every decoded sample equals LibRaw's raw value
        // at the same site (linearised where the file has a table) passed
        // through the per-colour table the decoders build from the file's
        // black and white levels and the as-shot gains. The table has the
        // decoders' bit depth (12 for packed 12-bit data, else the smallest
        // from 8 up that reaches the white level), and each site's colour is
        // LibRaw's own reading of the CFA pattern (red and blue carry
        // different gains, so a wrong phase shows).
        int bits = 8;
        while ((1 << bits) < c.white)
            ++bits;
        if (c.options.bits == 12 && c.options.compression == 1)
            bits = 12;
        CWbLut lut;
        ASSERT_TRUE(lut.init(bits, c.black, c.white, reader.multipliers));
        int mismatches = 0;
        for (size_t i = 0; i < decoded.size() && mismatches < 5; ++i) {
            const int colour = reference.colours[i];
            const int channel = colour == 0 ? 0 : colour == 2 ? 3 : 1;
            const quint32 v = std::min<quint32>(reference.samples[i], quint32(lut.size - 1));
            if (decoded[i] != lut.channel(channel)[v]) {
                ++mismatches;
                ADD_FAILURE() << "sample " << i << " (row " << i / size_t(reference.width) << "): decoded "
                              << decoded[i] << ", LibRaw " << reference.samples[i] << " gives "
                              << lut.channel(channel)[v];
            }
        }
    }
}

TEST_F(DngReaderTest, OneStreamPerStripDecodesEachIntoItsRows)
{
    // Converters write a stream per strip; each fills its own rows (the
    // last strip fewer), as the written samples show through the tables.
    DngOptions options;
    options.compression = 7;
    options.bits = 14;
    options.height = 45;
    options.streamPerStrip = true;
    options.rowsPerStrip = 16;
    options.whiteLevel = {16383};
    options.asShotNeutral = {0.5f, 1.0f, 0.8f};
    Opened o = open(options);
    ASSERT_NE(o.exif, nullptr);
    const std::vector<quint16> decoded = decodeRaw(*o.reader);
    const std::vector<quint16> written = testSamples(options.width, options.height, options.bits);
    ASSERT_EQ(decoded.size(), written.size());
    CWbLut lut;
    ASSERT_TRUE(lut.init(14, 0, 16383, o.reader->multipliers));
    int mismatches = 0;
    for (size_t i = 0; i < decoded.size() && mismatches < 5; ++i) {
        const size_t y = i / size_t(options.width);
        const size_t x = i % size_t(options.width);
        // Red, green, green, blue from the top left.
        const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 3);
        if (decoded[i] != lut.channel(channel)[written[i]]) {
            ++mismatches;
            ADD_FAILURE() << "row " << y << ", column " << x << ": " << decoded[i] << ", not "
                          << lut.channel(channel)[written[i]];
        }
    }
}

TEST_F(DngReaderTest, CorruptStripsAndSizesFailCleanly)
{
    // Two strips: libtiff repairs the byte count of a lone uncompressed
    // strip itself, so the second strip carries the damage.
    DngOptions options;
    options.rowsPerStrip = options.height / 2;
    const QByteArray good = dngBytes(options);
    struct Case
    {
        const char* name;
        quint16 tag;
        quint32 value;
        bool inlineValue; // the whole entry replaced, else its second element
        const char* message;
        bool extracts;
    };
    const Case cases[] = {
        {"strip beyond the end", 273, 0xFFFFFF00u, false, "lies outside the file", false},
        {"byte count beyond the end", 279, 0x7FFFFFFFu, false, "lies outside the file", false},
        {"raw width beyond any sensor", 256, 100000u, true, "unsupported raw size", false},
        {"strip shorter than its rows", 279, 100u, false, "is too short", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        ASSERT_TRUE(c.inlineValue ? setEntryInline(bytes, c.tag, 4, c.value, Directories::SubDirectories)
                                  : setEntryElement(bytes, c.tag, 1, c.value, Directories::SubDirectories));
        Opened o = open(write(bytes));
        ASSERT_NE(o.exif, nullptr);
        cameratest::DebugLines log;
        TBufferedPointer<unsigned char> raw;
        EXPECT_EQ(o.reader->extractRawData(raw), c.extracts);
        if (c.extracts) {
            TBufferedPointer<unsigned short> out;
            rawtest::TestTask task;
            int bits = 0;
            EXPECT_FALSE(o.reader->decompressRawData(out, raw, &bits, &task));
            EXPECT_EQ(out.size(), 0u);
        } else {
            EXPECT_EQ(raw.size(), 0u);
        }
        EXPECT_EQ(log.count(QString::fromLatin1(c.message)), 1) << log.lines().join('\n').toStdString();
    }
}

TEST_F(DngReaderTest, TruncatedFilesNeverDecodeWrongly)
{
    auto make = [](auto change) {
        DngOptions o;
        o.previewWidth = 300;
        change(o);
        return o;
    };
    const DngOptions bases[] = {
        make([](DngOptions&) {}),
        make([](DngOptions& o) {
            o.bits = 12;
            o.bigEndian = true;
        }),
        make([](DngOptions& o) {
            o.compression = 7;
            o.jpegStrips = 3;
        }),
    };
    for (const DngOptions& base : bases) {
        const QByteArray full = dngBytes(base);
        Opened whole = open(write(full, "whole.dng"));
        ASSERT_NE(whole.exif, nullptr);
        const std::vector<quint16> reference = decodeRaw(*whole.reader);
        ASSERT_FALSE(reference.empty());

        int decodedCuts = 0;
        for (int cut = 0; cut < full.size(); cut += std::max(1, full.size() / 97)) {
            SCOPED_TRACE(cut);
            // The cut file, and the whole file with a run of bytes wiped at
            // the same place.
            QByteArray wiped = full;
            for (int k = cut; k < std::min(cut + 16, wiped.size()); ++k)
                wiped[k] = char(0xFF);
            for (const QByteArray& bytes : {full.left(cut), wiped}) {
                Opened o = open(write(bytes, "damaged.dng"));
                char* data = nullptr;
                int size = 0;
                if (o.reader->extractJpegThumb(&data, &size))
                    delete[] data;
                if (o.reader->extractJpegPreview(&data, &size))
                    delete[] data;
                if (!o.exif)
                    continue;
                try {
                    const std::vector<quint16> decoded = decodeRaw(*o.reader);
                    if (!decoded.empty() && bytes.size() < full.size()) {
                        ++decodedCuts;
                        EXPECT_EQ(decoded, reference);
                    }
                } catch (const BError& error) {
                    // Only damaged entropy-coded data may end a decode this way.
                    EXPECT_EQ(error.type(), BError::eCorruptData) << error.errorMessage().toStdString();
                }
            }
        }
        // The preview comes after the raw data: cuts inside it still decode.
        EXPECT_GT(decodedCuts, 0);
    }
}

