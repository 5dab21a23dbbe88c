#include "cameras/base/CWbLut.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/makers/CanonReader.h"
#include "cameras/makers/FujiReader.h"
#include "cameras/makers/KodakReader.h"
#include "cameras/makers/MinoltaReader.h"
#include "cameras/makers/NikonReader.h"
#include "cameras/makers/OlympusReader.h"
#include "cameras/makers/PanasonicReader.h"
#include "cameras/makers/PentaxReader.h"
#include "cameras/makers/SamsungReader.h"
#include "cameras/makers/SonyReader.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"

#include "CameraTestSupport.h"
#include "MakerTestFiles.h"
#include "RawDecoderTestSupport.h"
#include "common/ChildProcess.h"
#include "common/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>

// The registration objects of the maker readers.
extern CameraReaderFactory* FujiReader_factory;
extern CameraReaderFactory* KodakReader_factory;
extern CameraReaderFactory* MinoltaReader_factory;
extern CameraReaderFactory* PanasonicReader_factory;
extern CameraReaderFactory* RW2Reader_factory;
extern CameraReaderFactory* SamsungReader_factory;
extern CameraReaderFactory* ARWReader_factory;
extern CameraReaderFactory* PefReader_factory;
extern CameraReaderFactory* PentaxReader_factory;
extern CameraReaderFactory* SonyReader_factory;
extern CameraReaderFactory* OrfReader_factory;
extern CameraReaderFactory* OlympusReader_factory;
extern CameraReaderFactory* CanonReader_factory;
extern CameraReaderFactory* CR2Reader_factory;
extern CameraReaderFactory* CRWReader_factory;
extern CameraReaderFactory* NikonReader_factory;
extern CameraReaderFactory* NefReader_factory;

namespace {

using MakerKind = makerfiles::Kind;

const MakerKind kMakerReaderKinds[] = {MakerKind::FujiRaf,    MakerKind::KodakDcr,  MakerKind::MinoltaMrw, MakerKind::PanasonicRaw,
                       MakerKind::PanasonicRw2, MakerKind::SamsungSrw, MakerKind::SonyArw, MakerKind::SonySr2,
                       MakerKind::PentaxPef,  MakerKind::PentaxDng, MakerKind::OlympusOrf, MakerKind::CanonCr2,
                       MakerKind::CanonTif,   MakerKind::CanonCrw,  MakerKind::NikonNef,   MakerKind::NikonNrw};

// The stored name of the reader each kind's file is opened with.
QString readerOf(MakerKind kind)
{
    switch (kind) {
    case MakerKind::FujiRaf:
        return "FujiReader";
    case MakerKind::KodakDcr:
        return "KodakReader";
    case MakerKind::MinoltaMrw:
        return "MinoltaReader";
    case MakerKind::PanasonicRaw:
        return "PanasonicReader";
    case MakerKind::PanasonicRw2:
        return "RW2Reader";
    case MakerKind::SamsungSrw:
        return "SamsungReader";
    case MakerKind::SonyArw:
        return "ARWReader";
    case MakerKind::SonySr2:
        return "SonyReader";
    case MakerKind::PentaxPef:
    case MakerKind::PentaxDng:
        return "PefReader";
    case MakerKind::OlympusOrf:
        return "OrfReader";
    case MakerKind::CanonCr2:
    case MakerKind::CanonTif:
        return "CanonCR2";
    case MakerKind::CanonCrw:
        return "CanonCRW";
    case MakerKind::NikonNef:
    case MakerKind::NikonNrw:
        return "NefReader";
    }
    return QString();
}

QString fileName(const makerfiles::File& file, const QString& stem)
{
    return cameratest::writeTempFile(stem + file.extension, file.bytes);
}

// The bit depth whose range reaches the white level, from 8 bits up.
int bitsFor(int white)
{
    int bits = 8;
    while ((1 << bits) < white)
        ++bits;
    return bits;
}

// The written samples of an RGGB file through a table of the reader's levels
// and gains: red and green in even rows, second green and blue in odd rows.
std::vector<quint16> throughTable(const makerfiles::File& file, const CameraReader& reader)
{
    CWbLut lut;
    EXPECT_TRUE(lut.init(bitsFor(reader.whiteLevel), reader.blackLevel, reader.whiteLevel, reader.multipliers));
    std::vector<quint16> expected(file.samples.size());
    for (int r = 0; r < file.height; ++r) {
        for (int c = 0; c < file.width; ++c) {
            const int channel = (r & 1) ? ((c & 1) ? 3 : 2) : ((c & 1) ? 1 : 0);
            const size_t i = size_t(r) * size_t(file.width) + size_t(c);
            expected[i] = lut.channel(channel)[std::min<int>(file.samples[i], lut.size - 1)];
        }
    }
    return expected;
}

struct Decoded
{
    bool ok = false;
    int bits = 0;
    std::vector<quint16> samples;
};

Decoded decodeBytes(CameraReader& reader, const QByteArray& bytes, TmTask* task = nullptr)
{
    TBufferedPointer<unsigned char> raw = rawtest::bytesBuffer(bytes);
    TBufferedPointer<unsigned short> out;
    Decoded result;
    result.ok = reader.decompressRawData(out, raw, &result.bits, task);
    result.samples = rawtest::contents(out);
    return result;
}

Decoded decodeFile(CameraReader& reader, TmTask* task = nullptr)
{
    TBufferedPointer<unsigned char> raw;
    if (!reader.extractRawData(raw))
        return Decoded();
    TBufferedPointer<unsigned short> out;
    Decoded result;
    result.ok = reader.decompressRawData(out, raw, &result.bits, task);
    result.samples = rawtest::contents(out);
    return result;
}

// A reader of the kind's file, created by the registry and set up as the
// image master does: EXIF read, then set up from it.
struct Opened
{
    std::unique_ptr<CameraReader> reader;
    std::unique_ptr<ExifList> exif;
};

Opened openKind(const makerfiles::File& file, const QString& stem)
{
    Opened opened;
    opened.reader.reset(CameraReaderFactory::createCameraReader(BString(fileName(file, stem))));
    if (!opened.reader)
        return opened;
    opened.exif.reset(opened.reader->readExif());
    if (opened.exif)
        opened.reader->setupFromExif(opened.exif.get());
    return opened;
}

class MakerReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
        CWbLut::s_subtractBlack = true;
        CWbLut::s_scaleInput = true;
        CWbLut::s_applyGains = true;
    }
    void TearDown() override
    {
        CWbLut::s_subtractBlack = true;
        CWbLut::s_scaleInput = true;
        CWbLut::s_applyGains = true;
    }
};

class MakerKindTest : public MakerReaderTest, public ::testing::WithParamInterface<MakerKind>
{
};

std::string kindName(const ::testing::TestParamInfo<MakerKind>& info)
{
    return (readerOf(info.param) + makerfiles::extensionOf(info.param).mid(1)).toStdString();
}

// ---- Registration ----

TEST_F(MakerReaderTest, RegistersEveryTypeAtItsPlaceWithItsRecord)
{
    struct Record
    {
        CameraReaderFactory* factory;
        const char* extension;
        const char* extension1;
        const char* qualName;
        const char* filter;
    };
    // In walk order: the reverse of the registration order.
    const Record records[] = {
        {NefReader_factory, ".NEF", ".NRW", "NefReader", "Nikon NEF files ( *.nef *.NEF *.nrw *.NRW )"},
        {NikonReader_factory, "NONE", "NONE", "NikonBase", ""},
        {CRWReader_factory, ".CRW", "NONE", "CanonCRW", "Canon CRW files ( *.crw *.CRW )"},
        {CR2Reader_factory, ".CR2", ".TIF", "CanonCR2", "Canon CR2 files ( *.cr2 *.CR2 )"},
        {CanonReader_factory, "NONE", "NONE", "CanonOld", ""},
        {OlympusReader_factory, "NONE", "NONE", "OlympusReader", ""},
        {OrfReader_factory, ".ORF", "NONE", "OrfReader", "Olympus ORF files ( *.orf *.ORF )"},
        {SonyReader_factory, ".SR2", "NONE", "SonyReader", "Sony SR2 files ( *.sr2 *.SR2 )"},
        {PentaxReader_factory, "NONE", "NONE", "PentaxBase", ""},
        {PefReader_factory, ".PEF", "NONE", "PefReader", "Pentax PEF files ( *.pef *.PEF )"},
        {ARWReader_factory, ".ARW", "NONE", "ARWReader", "Sony ARW files ( *.arw *.ARW )"},
        {SamsungReader_factory, ".SRW", "NONE", "SamsungReader", "Samsung SRW files ( *.srw *.SRW )"},
        {RW2Reader_factory, ".RW2", ".RWL", "RW2Reader", "Panasonic RW2 files ( *.rw2 *.RW2 *.rwl *.RWL )"},
        {PanasonicReader_factory, ".RAW", "NONE", "PanasonicReader", "Panasonic RAW files ( *.raw *.RAW )"},
        {MinoltaReader_factory, ".MRW", "NONE", "MinoltaReader", "Minolta MRW files ( *.mrw *.MRW )"},
        {KodakReader_factory, ".DCR", "NONE", "KodakReader", "Kodak DCR files ( *.dcr *.DCR )"},
        {FujiReader_factory, ".RAF", "NONE", "FujiReader", "Fuji RAF files ( *.raf *.RAF )"},
    };
    std::vector<CameraReaderFactory*> walk;
    for (CameraReaderFactory* entry = CameraReaderFactory::s_list; entry; entry = entry->next()) {
        for (const Record& record : records)
            if (entry == record.factory)
                walk.push_back(entry);
    }
    ASSERT_EQ(walk.size(), std::size(records));
    QStringList names;
    for (size_t i = 0; i < walk.size(); ++i) {
        const Record& record = records[i];
        CameraReaderFactory* factory = walk[i];
        ASSERT_EQ(factory, record.factory) << record.qualName;
        EXPECT_EQ(factory->extension().toQString(), record.extension);
        EXPECT_EQ(factory->extension1().toQString(), record.extension1);
        EXPECT_EQ(factory->qualName().toQString(), record.qualName);
        EXPECT_EQ(factory->fileFilter().toQString(), record.filter);
        EXPECT_FALSE(factory->maker().isEmpty()) << record.qualName;
        names << record.qualName;
    }
    // Stored names are unique across the whole registry.
    QStringList all;
    for (CameraReaderFactory* entry = CameraReaderFactory::s_list; entry; entry = entry->next())
        all << entry->qualName().toQString();
    EXPECT_EQ(all.removeDuplicates(), 0);

    for (const char* name : {"/a/b.raf", "/a/b.Rw2", "/a/b.RWL", "/a/b.nrw", "/a/b.SR2", "/a/b.crw", "/a/b.mrw"})
        EXPECT_TRUE(CameraReaderFactory::supportedExtension(BString(name))) << name;
}

TEST_F(MakerReaderTest, ChoosesTheReaderByExtensionAndTheMakerInTheFile)
{
    for (MakerKind kind : kMakerReaderKinds) {
        const makerfiles::File file = makerfiles::build(kind);
        const QString path = fileName(file, "choose");
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        ASSERT_TRUE(reader) << path.toStdString();
        EXPECT_EQ(reader->qualName.toQString(), readerOf(kind)) << path.toStdString();
        EXPECT_EQ(reader->path.toQString(), path);
        // Lower-case names select the same type.
        const QString lower = fileName(file, "lower").replace(file.extension, file.extension.toLower());
        QFile::copy(path, lower);
        std::unique_ptr<CameraReader> again(CameraReaderFactory::createCameraReader(BString(lower)));
        ASSERT_TRUE(again) << lower.toStdString();
        EXPECT_EQ(again->qualName.toQString(), readerOf(kind));
    }

    // A DNG of another maker is left to the DNG readers (this one keeps its
    // raw image in the first directory, which only the generic DNG reader
    // reads); a TIFF of another maker to the generic TIFF reader.
    makerfiles::Options leica;
    leica.make = "LEICA";
    leica.model = "M9 Digital Camera";
    std::unique_ptr<CameraReader> dng(CameraReaderFactory::createCameraReader(
        BString(fileName(makerfiles::build(MakerKind::PentaxDng, leica), "leica"))));
    ASSERT_TRUE(dng);
    EXPECT_EQ(dng->qualName.toQString(), "GenericDngReader");
    makerfiles::File kodak = makerfiles::build(MakerKind::KodakDcr);
    kodak.extension = ".TIF";
    std::unique_ptr<CameraReader> tiff(CameraReaderFactory::createCameraReader(BString(fileName(kodak, "kodak"))));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->qualName.toQString(), "GenericTiff");

    // A file of another maker under a maker's extension, a missing file and
    // a file that is no RAW file find no maker reader.
    makerfiles::File canon = makerfiles::build(MakerKind::CanonCr2);
    canon.extension = ".NEF";
    EXPECT_EQ(CameraReaderFactory::createCameraReader(BString(fileName(canon, "renamed"))), nullptr);
    EXPECT_EQ(CameraReaderFactory::createCameraReader(BString("/no/such/photo.NEF")), nullptr);
    EXPECT_EQ(CameraReaderFactory::createCameraReader(BString(cameratest::writeTempFile("text.RAF", "FUJI"))),
              nullptr);
}

TEST_F(MakerReaderTest, RecreatesEveryTypeByNameWithoutOpeningAFile)
{
    const char* names[] = {"FujiReader", "KodakReader", "MinoltaReader", "PanasonicReader", "RW2Reader",
                           "SamsungReader", "ARWReader",  "PefReader",     "PentaxBase",      "SonyReader",
                           "OrfReader",  "OlympusReader", "CanonOld",      "CanonCR2",        "CanonCRW",
                           "NikonBase",  "NefReader"};
    for (const char* name : names) {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReaderFromQualName(BString(name)));
        ASSERT_TRUE(reader) << name;
        EXPECT_EQ(reader->qualName.toQString(), name);
        EXPECT_TRUE(reader->isRAW());
        EXPECT_EQ(reader->rawWidth, 0);
    }
    std::unique_ptr<CameraReader> canon(CameraReaderFactory::createCameraReaderFromQualName(BString("CanonCR2")));
    EXPECT_TRUE(dynamic_cast<CR2Reader*>(canon.get()));
    std::unique_ptr<CameraReader> nikon(CameraReaderFactory::createCameraReaderFromQualName(BString("NikonBase")));
    EXPECT_TRUE(dynamic_cast<NikonReader*>(nikon.get()));
    EXPECT_FALSE(dynamic_cast<NefReader*>(nikon.get()));

    // A base type is never chosen, even for its own maker's file.
    const QString nef = fileName(makerfiles::build(MakerKind::NikonNef), "base");
    for (CameraReaderFactory* base :
         {NikonReader_factory, CanonReader_factory, OlympusReader_factory, PentaxReader_factory}) {
        EXPECT_FALSE(base->handlesExtension(BString(".NEF")));
        EXPECT_FALSE(base->handlesFile(BString(nef), BString(), BString()));
    }

    // A reader recreated by name reads the file once the path is set.
    std::unique_ptr<CameraReader> orf(CameraReaderFactory::createCameraReaderFromQualName(BString("OrfReader")));
    const makerfiles::File file = makerfiles::build(MakerKind::OlympusOrf);
    orf->path = BString(fileName(file, "byname"));
    EXPECT_EQ(orf->parseMaker(nullptr), 0);
    EXPECT_EQ(orf->rawWidth, file.width);
}

// ---- Decoding, per kind ----

TEST_P(MakerKindTest, DecodesTheWrittenSamplesThroughTheTable)
{
    const makerfiles::File file = makerfiles::build(GetParam());
    Opened opened = openKind(file, "decode");
    ASSERT_TRUE(opened.reader);
    ASSERT_TRUE(opened.exif);
    CameraReader& reader = *opened.reader;

    EXPECT_EQ(reader.rawWidth, file.width);
    EXPECT_EQ(reader.rawHeight, file.height);
    EXPECT_EQ(reader.cropTop, 0);
    EXPECT_EQ(reader.cropLeft, 0);
    EXPECT_EQ(reader.cropBottom, file.height - 1);
    EXPECT_EQ(reader.cropRight, file.width - 1);
    EXPECT_EQ(reader.grx, 1); // RGGB
    EXPECT_EQ(reader.gry, 0);
    EXPECT_EQ(reader.getRawRGB(0, 0), 0);
    EXPECT_EQ(reader.getRawRGB(0, 1), 1);
    EXPECT_EQ(reader.getRawRGB(1, 0), 3);
    EXPECT_EQ(reader.getRawRGB(1, 1), 2);
    EXPECT_FALSE(reader.xTrans);
    EXPECT_GT(reader.whiteLevel, reader.blackLevel);
    EXPECT_LE(reader.whiteLevel, (1 << file.bits) - 1);

    const Decoded decoded = decodeFile(reader);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.bits, bitsFor(reader.whiteLevel));
    EXPECT_EQ(reader.bitDepth(), decoded.bits);
    EXPECT_TRUE(decoded.samples == throughTable(file, reader));
}

TEST_P(MakerKindTest, TakesTheCameraWhiteBalanceAndItsReference)
{
    const makerfiles::File file = makerfiles::build(GetParam());
    Opened opened = openKind(file, "wb");
    ASSERT_TRUE(opened.reader);
    CameraReader& reader = *opened.reader;
    const makerfiles::Options options;

    // Multipliers red, green, green, blue relative to green; as-shot on the
    // 0.25 scale.
    const float red = options.camMul[0] / options.camMul[1];
    const float blue = options.camMul[2] / options.camMul[1];
    EXPECT_NEAR(reader.multipliers[0], red, 1e-3);
    EXPECT_FLOAT_EQ(reader.multipliers[1], 1.0f);
    EXPECT_FLOAT_EQ(reader.multipliers[2], 1.0f);
    EXPECT_NEAR(reader.multipliers[3], blue, 1e-3);
    EXPECT_NEAR(reader.asShotMultipliers[0], 0.25f * red, 1e-3);
    EXPECT_FLOAT_EQ(reader.asShotMultipliers[1], 0.25f);
    EXPECT_NEAR(reader.asShotMultipliers[2], 0.25f * blue, 1e-3);
    EXPECT_FALSE(reader.needsAutoWB());

    float r = 0, g = 0, b = 0;
    reader.getWB(r, g, b, CameraReader::eAsShot);
    EXPECT_FLOAT_EQ(r, reader.asShotMultipliers[0]);
    EXPECT_FLOAT_EQ(b, reader.asShotMultipliers[2]);
    // The daylight reference differs from the shot's, so the shot has a
    // temperature of its own.
    reader.getOWB(r, g, b);
    EXPECT_FLOAT_EQ(g, 0.25f);
    EXPECT_GT(r, 0.0f);
    EXPECT_GT(b, 0.0f);
    EXPECT_NE(reader.asShotKelvin, 5000);
    EXPECT_GT(reader.asShotKelvin, 1500);
    EXPECT_LT(reader.asShotKelvin, 50000);

    // Presets: warmer light needs less red and more blue.
    float warmRed = 0, warmBlue = 0, sunRed = 0, sunBlue = 0, shadeRed = 0, shadeBlue = 0;
    reader.getWB(warmRed, g, warmBlue, CameraReader::eIncandescent);
    EXPECT_FLOAT_EQ(g, 0.25f);
    reader.getWB(sunRed, g, sunBlue, CameraReader::eSunny);
    reader.getWB(shadeRed, g, shadeBlue, CameraReader::eShady);
    EXPECT_LT(warmRed, sunRed);
    EXPECT_LT(sunRed, shadeRed);
    EXPECT_GT(warmBlue, sunBlue);
    EXPECT_GT(sunBlue, shadeBlue);
    reader.getWB(r, g, b, CameraReader::eClickWhite);
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.25f);
}

TEST_P(MakerKindTest, ReadsMetadataFromTheFileAndFillsTheRest)
{
    const makerfiles::File file = makerfiles::build(GetParam());
    Opened opened = openKind(file, "exif");
    ASSERT_TRUE(opened.exif);
    const ExifList& exif = *opened.exif;
    bool ok = false;
    // The maker as the file writes it where it has EXIF directories, else
    // LibRaw's name.
    const QString make = exif.getString(ExifList::kTIFFTAG_MAKE, 0, ok).toQString();
    EXPECT_TRUE(make == makerfiles::defaultMakeOf(GetParam()) || make == file.make) << make.toStdString();
    const QString model = exif.getString(ExifList::kTIFFTAG_MODEL, 0, ok).toQString();
    EXPECT_TRUE(!model.isEmpty() && file.model.endsWith(model)) << model.toStdString();
    EXPECT_EQ(exif.getInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, ok), file.width);
    EXPECT_EQ(exif.getInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, ok), file.height);
    EXPECT_EQ(opened.reader->m_make.toQString(), make);
    EXPECT_FALSE(opened.reader->makeModelKey.isEmpty());
    if (exif.contains(ExifList::kTIFFTAG_ISO, 0)) {
        EXPECT_EQ(exif.getInt(ExifList::kTIFFTAG_ISO, 0, ok), makerfiles::Options().iso);
    }
}

TEST_P(MakerKindTest, HandsOutTheEmbeddedPreviewAsItIs)
{
    const makerfiles::File file = makerfiles::build(GetParam());
    ASSERT_TRUE(file.hasPreview);
    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(fileName(file, "prev"))));
    ASSERT_TRUE(reader);
    char* data = nullptr;
    int length = 0;
    ASSERT_TRUE(reader->extractJpegPreview(&data, &length));
    const QByteArray preview(data, length);
    delete[] data;
    EXPECT_TRUE(file.bytes.contains(preview));
    EXPECT_EQ(cameratest::jpegSize(preview), QSize(file.width / 2, file.height / 2));
    // The thumbnail of a small preview is the preview itself.
    ASSERT_TRUE(reader->extractJpegThumb(&data, &length));
    EXPECT_EQ(QByteArray(data, length), preview);
    delete[] data;

    makerfiles::Options bare;
    bare.jpegPreview = false;
    std::unique_ptr<CameraReader> none(
        CameraReaderFactory::createCameraReader(BString(fileName(makerfiles::build(GetParam(), bare), "noprev"))));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->extractJpegPreview(&data, &length));
    EXPECT_FALSE(none->extractJpegThumb(&data, &length));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MakerKindTest, ::testing::ValuesIn(kMakerReaderKinds), kindName);

// ---- Maker specifics ----

TEST_F(MakerReaderTest, FujiXTransPatternSetsTheFlagAndTheColours)
{
    makerfiles::Options options;
    options.xTrans = true;
    options.width = 96;
    options.height = 72;
    const makerfiles::File file = makerfiles::build(MakerKind::FujiRaf, options);
    Opened opened = openKind(file, "xtrans");
    ASSERT_TRUE(opened.reader);
    CameraReader& reader = *opened.reader;
    ASSERT_TRUE(reader.xTrans);

    // A 6x6 pattern of 20 greens, 8 reds and 8 blues, repeating.
    int counts[4] = {0, 0, 0, 0};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            const int colour = reader.getRawRGB(r, c);
            ASSERT_TRUE(colour >= 0 && colour <= 2);
            ++counts[colour];
            EXPECT_EQ(reader.getRawRGB(r + 6, c + 12), colour);
        }
    }
    EXPECT_EQ(counts[0], 8);
    EXPECT_EQ(counts[1], 20);
    EXPECT_EQ(counts[2], 8);

    // Each sample goes through the table of its colour.
    const Decoded decoded = decodeFile(reader);
    ASSERT_TRUE(decoded.ok);
    CWbLut lut;
    ASSERT_TRUE(lut.init(decoded.bits, reader.blackLevel, reader.whiteLevel, reader.multipliers));
    const int channelOf[3] = {0, 1, 3};
    for (int r = 0; r < file.height; ++r) {
        for (int c = 0; c < file.width; ++c) {
            const size_t i = size_t(r) * size_t(file.width) + size_t(c);
            ASSERT_EQ(decoded.samples[i], lut.channel(channelOf[reader.getRawRGB(r, c)])[file.samples[i]])
                << r << "," << c;
        }
    }

    // A Bayer Fuji sensor keeps the flag clear.
    Opened bayer = openKind(makerfiles::build(MakerKind::FujiRaf), "fujibayer");
    ASSERT_TRUE(bayer.reader);
    EXPECT_FALSE(bayer.reader->xTrans);
}

TEST_F(MakerReaderTest, NikonScalesOnlyNonSquarePixels)
{
    double x = 0;
    double y = 0;
    NikonReader::pixelScales(0.5, x, y); // the D1X
    EXPECT_EQ(x, 0.75);
    EXPECT_EQ(y, 1.5);
    NikonReader::pixelScales(1.0, x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);

    Opened nef = openKind(makerfiles::build(MakerKind::NikonNef), "square");
    ASSERT_TRUE(nef.reader);
    EXPECT_EQ(nef.reader->xScale, 1.0);
    EXPECT_EQ(nef.reader->yScale, 1.0);
}

TEST_F(MakerReaderTest, CanonReadersFillTheDngExportFields)
{
    for (MakerKind kind : {MakerKind::CanonCr2, MakerKind::CanonCrw}) {
        const makerfiles::File file = makerfiles::build(kind);
        Opened opened = openKind(file, "canon");
        ASSERT_TRUE(opened.reader);
        CameraReader& reader = *opened.reader;
        EXPECT_EQ(reader.colorMatrix1Rows, 3);
        EXPECT_EQ(reader.colorMatrix1Cols, 3);
        ASSERT_EQ(reader.colorMatrix1.size(), 9);
        EXPECT_NE(reader.colorMatrix1[0], 0.0f);
        EXPECT_EQ(reader.calibrationIlluminant1, 21u);
        EXPECT_EQ(reader.cfaRepeatRows, 2);
        EXPECT_EQ(reader.cfaPattern, QByteArray("\0\1\1\2", 4));
        EXPECT_TRUE(reader.uniqueCameraModel.toQString().startsWith("Canon"));

        ASSERT_TRUE(decodeFile(reader).ok);
        EXPECT_TRUE(reader.areaChanged); // the black level is measured while decoding
        const int bits = bitsFor(reader.whiteLevel);
        // The sensor's white on the 14-bit scale (the single-precision slope
        // may truncate it by a step).
        EXPECT_NEAR(reader.dngWhiteLevel, ((1 << bits) - 1) << (14 - bits), 1 << (14 - bits));
        EXPECT_EQ(reader.asShotNeutral[0], 1.0f); // the gains are in the data
        EXPECT_EQ(reader.asShotNeutral[2], 1.0f);
    }
    // Other makers leave them alone; the ARW reader has its own highlight
    // curve.
    Opened arw = openKind(makerfiles::build(MakerKind::SonyArw), "arw");
    ASSERT_TRUE(arw.reader);
    EXPECT_EQ(arw.reader->colorMatrix1Rows, 0);
    EXPECT_EQ(arw.reader->highlightKnee, 128);
    EXPECT_EQ(arw.reader->highlightStep, 160);
    EXPECT_EQ(arw.reader->highlightAnchor, 8500);
}

TEST_F(MakerReaderTest, BayerPhaseFollowsTheActiveAreaOrigin)
{
    struct Case
    {
        unsigned filters;
        int top;
        int left;
        int grx;
        int gry;
    };
    const Case cases[] = {
        {0x94949494, 0, 0, 1, 0}, // RGGB at the origin
        {0x94949494, 1, 0, 1, 1}, // one masked row: stored row 0 is G B
        {0x94949494, 0, 1, 0, 0}, // one masked column: G R
        {0x94949494, 3, 5, 0, 1}, // both odd: B G / G R
        {0x16161616, 0, 0, 0, 1}, // BGGR
        {0xb4b4b4b4, 0, 0, 1, 0}, // RGGB with the second green marked
        {0x61616161, 2, 2, 0, 0}, // GRBG, even margins
    };
    for (const Case& c : cases) {
        int grx = -1;
        int gry = -1;
        ASSERT_TRUE(MakerRawReader::bayerPhase(c.filters, c.top, c.left, grx, gry)) << std::hex << c.filters;
        EXPECT_EQ(grx, c.grx) << std::hex << c.filters << std::dec << " " << c.top << "," << c.left;
        EXPECT_EQ(gry, c.gry) << std::hex << c.filters << std::dec << " " << c.top << "," << c.left;
    }
    int grx = 0;
    int gry = 0;
    EXPECT_FALSE(MakerRawReader::bayerPhase(9, 0, 0, grx, gry));           // X-Trans
    EXPECT_FALSE(MakerRawReader::bayerPhase(0x5a5a5a5a, 0, 0, grx, gry));  // no blue
    EXPECT_FALSE(MakerRawReader::bayerPhase(0x94949416, 0, 0, grx, gry)); // changes every 8 rows
}

// A CR2 reader whose maker-note facts the test sets.
class LensReader : public CR2Reader
{
public:
    using CR2Reader::CR2Reader;
    using MakerRawReader::facts;
};

TEST_F(MakerReaderTest, FillsTheListWithTheMakerNoteLensFactsItLacks)
{
    LensReader reader(BString(fileName(makerfiles::build(MakerKind::CanonCr2), "lens")));
    ASSERT_EQ(reader.parseMaker(nullptr), 0);
    reader.facts().lens = "EF 50mm f/1.8";
    reader.facts().lensId = "1";
    reader.facts().focalMin = 50.0f;
    reader.facts().focalMax = 50.0f;
    reader.facts().maxAperture = 1.8f;
    reader.facts().fNumber = 8.0f;

    ExifList empty;
    ASSERT_EQ(reader.parseMaker(&empty), 0);
    bool ok = false;
    EXPECT_EQ(empty.getString(ExifList::kTIFFTAG_LENS, 0, ok).toQString(), "EF 50mm f/1.8");
    EXPECT_EQ(empty.getString(ExifList::kEL_TIFFTAG_LENSID, 0, ok).toQString(), "1");
    EXPECT_EQ(empty.getDouble(ExifList::kTIFFTAG_FOCALMIN, 0, ok), 50.0);
    EXPECT_EQ(empty.getDouble(ExifList::kTIFFTAG_FOCALMAX, 0, ok), 50.0);
    EXPECT_NEAR(empty.getDouble(ExifList::kTIFFTAG_MAXAPERTURE, 0, ok), 2.0 * std::log2(1.8), 1e-5); // APEX
    EXPECT_EQ(empty.getDouble(ExifList::kTIFFTAG_FNUMBER, 0, ok), 8.0);
    EXPECT_EQ(empty.getString(ExifList::kTIFFTAG_FNUMBERRAT, 0, ok).toQString(), "80/10");
    EXPECT_NEAR(empty.getDouble(ExifList::kTIFFTAG_APERTURE, 0, ok), 6.0, 1e-6);
    EXPECT_EQ(empty.getInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, ok), reader.rawWidth);

    // What the file or the lens code wrote stays.
    ExifList held;
    held.setString(ExifList::kTIFFTAG_LENS, 0, QStringLiteral("Chosen lens"), false);
    held.setDouble(ExifList::kTIFFTAG_FOCALMIN, 0, 24.0, false);
    held.setDouble(ExifList::kTIFFTAG_FNUMBER, 0, 5.6, false);
    ASSERT_EQ(reader.parseMaker(&held), 0);
    EXPECT_EQ(held.getString(ExifList::kTIFFTAG_LENS, 0, ok).toQString(), "Chosen lens");
    EXPECT_EQ(held.getDouble(ExifList::kTIFFTAG_FOCALMIN, 0, ok), 24.0);
    EXPECT_EQ(held.getDouble(ExifList::kTIFFTAG_FNUMBER, 0, ok), 5.6);
    EXPECT_EQ(held.getString(ExifList::kEL_TIFFTAG_LENSID, 0, ok).toQString(), "1");
}

TEST_F(MakerReaderTest, MeasuresTheWhiteBalanceOfAFileWithoutOne)
{
    makerfiles::Options options;
    options.camMul[0] = options.camMul[1] = options.camMul[2] = 0.0f;
    const makerfiles::File file = makerfiles::build(MakerKind::CanonCrw, options);
    Opened opened = openKind(file, "nowb");
    ASSERT_TRUE(opened.reader);
    CameraReader& reader = *opened.reader;
    if (!reader.needsAutoWB())
        GTEST_SKIP() << "LibRaw supplies the camera's own multipliers for this container";
    EXPECT_EQ(reader.multipliers[0], 1.0f);
    const Decoded decoded = decodeFile(reader);
    ASSERT_TRUE(decoded.ok);
    // Measured gains are applied: the data equals the table with them.
    EXPECT_NE(reader.multipliers[0], 1.0f);
    EXPECT_NEAR(reader.asShotMultipliers[0], 0.25f * reader.multipliers[0], 1e-6);
    EXPECT_TRUE(decoded.samples == throughTable(file, reader));
}

TEST_F(MakerReaderTest, EncodesBitmapPreviewsAsJpeg)
{
    std::vector<unsigned char> rgb(size_t(40) * 30 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 7);
    QByteArray jpeg;
    ASSERT_TRUE(MakerRawReader::bitmapToJpeg(rgb.data(), 40, 30, 3, jpeg));
    EXPECT_EQ(cameratest::jpegSize(jpeg), QSize(40, 30));
    ASSERT_TRUE(MakerRawReader::bitmapToJpeg(rgb.data(), 60, 20, 1, jpeg));
    EXPECT_EQ(cameratest::jpegSize(jpeg), QSize(60, 20));
    EXPECT_FALSE(MakerRawReader::bitmapToJpeg(rgb.data(), 40, 30, 4, jpeg));
    EXPECT_FALSE(MakerRawReader::bitmapToJpeg(rgb.data(), 0, 30, 3, jpeg));
}

// ---- Raw-decoding flags and cancellation ----

// A global state object whose preferences live in a temporary folder.
class GlobalFlags
{
public:
    GlobalFlags()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        QStandardPaths::setTestModeEnabled(true);
        m_globals.reset(new Globals);
        globals = m_globals.get();
    }
    ~GlobalFlags()
    {
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
    }
    Globals& operator*() { return *m_globals; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
};

TEST_F(MakerReaderTest, DecodersFollowTheGlobalRawDecodingFlags)
{
    GlobalFlags state;
    for (MakerKind kind : {MakerKind::SonyArw, MakerKind::OlympusOrf, MakerKind::NikonNef, MakerKind::CanonCr2, MakerKind::CanonCrw}) {
        const makerfiles::File file = makerfiles::build(kind);
        Opened opened = openKind(file, "flags");
        ASSERT_TRUE(opened.reader);
        CameraReader& reader = *opened.reader;
        const Decoded normal = decodeFile(reader);
        ASSERT_TRUE(normal.ok);

        // The stand-ins do not count while the global state exists.
        CWbLut::s_applyGains = false;
        CWbLut::s_scaleInput = false;
        EXPECT_TRUE(decodeFile(reader).samples == normal.samples);
        CWbLut::s_applyGains = true;
        CWbLut::s_scaleInput = true;

        for (std::atomic<bool> Globals::*flag : {&Globals::blackSub, &Globals::inputScale, &Globals::applyGains}) {
            (*state).*flag = false;
            const Decoded changed = decodeFile(reader);
            ASSERT_TRUE(changed.ok);
            EXPECT_TRUE(changed.samples == throughTable(file, reader));
            (*state).*flag = true;
        }
        // Gains off: red comes out as green would; scaling off: the table is
        // the identity brought to 14 bits.
        (*state).applyGains = false;
        const Decoded unitGains = decodeFile(reader);
        (*state).applyGains = true;
        EXPECT_LT(unitGains.samples[0], normal.samples[0]);
        EXPECT_EQ(unitGains.samples[1], normal.samples[1]);
        (*state).inputScale = false;
        (*state).blackSub = false;
        const Decoded identity = decodeFile(reader);
        (*state).inputScale = true;
        (*state).blackSub = true;
        const int bits = bitsFor(reader.whiteLevel);
        EXPECT_EQ(identity.samples[1], std::min<int>(file.samples[1], (1 << bits) - 1) << (14 - bits));
    }
}

TEST_F(MakerReaderTest, NegativePriorityCancelsTheDecode)
{
    const makerfiles::File file = makerfiles::build(MakerKind::NikonNef);
    Opened opened = openKind(file, "cancel");
    ASSERT_TRUE(opened.reader);
    rawtest::TestTask task;
    task.setPriority(-1);
    TBufferedPointer<unsigned char> raw = rawtest::bytesBuffer(file.bytes);
    TBufferedPointer<unsigned short> out = rawtest::samplesBuffer(16, 4);
    int bits = 0;
    try {
        opened.reader->decompressRawData(out, raw, &bits, &task);
        FAIL() << "not cancelled";
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eCancelled);
        EXPECT_EQ(error.message(), "decompressRawData cancelled");
    }
    EXPECT_EQ(out.size(), 0u);

    task.setPriority(3);
    EXPECT_TRUE(decodeBytes(*opened.reader, file.bytes, &task).ok);
}

// ---- Bad files ----

// Headers that claim more sensor data than the file holds: a few kilobytes
// claiming 22,000 x 22,000 samples (close to a gigabyte of sensor buffer)
// are refused, and so is a frame of twice the width written where the data
// is stored flat, at its bits a sample (compressed data is only sure to
// spend a bit on each, and the CRW coding is compressed). They run in a
// child whose address space may grow by no more than 1 GB: a decoder that
// allocated the claimed frame would run out of it.
TEST_P(MakerKindTest, FramesTheBytesCannotHoldAreRefused)
{
    const struct
    {
        int width;
        int height;
        bool compressedToo;
    } claims[] = {{22000, 22000, true}, {192, 64, false}};
    for (const auto& claim : claims) {
        if (GetParam() == MakerKind::CanonCrw && !claim.compressedToo)
            continue;
        SCOPED_TRACE(std::to_string(claim.width) + " x " + std::to_string(claim.height));
        makerfiles::Options claimed;
        claimed.jpegPreview = false;
        claimed.claimedWidth = claim.width;
        claimed.claimedHeight = claim.height;
        const makerfiles::File file = makerfiles::build(GetParam(), claimed);
        const QString path = fileName(file, "claimed");
        const quint64 samples = quint64(claim.width) * quint64(claim.height);
        const childprocess::Result result = childprocess::run(
            [&path, samples] {
                std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
                if (!reader)
                    return QByteArray("no reader");
                std::unique_ptr<ExifList> exif(reader->readExif());
                if (exif)
                    reader->setupFromExif(exif.get());
                // The claim must be what the reader sees, or the case shows nothing.
                if (reader->parseMaker(nullptr) != 0 || quint64(reader->rawWidth) * quint64(reader->rawHeight) < samples)
                    return QByteArray("the claim was not read: ") + QByteArray::number(reader->rawWidth) + " x "
                           + QByteArray::number(reader->rawHeight);
                const Decoded decoded = decodeFile(*reader);
                return QByteArray(decoded.ok ? "decoded" : "refused");
            },
            qint64(1) << 30);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.output, QByteArray("refused"));
    }
}

// A 1,947-byte Kodak DCR on which LibRaw's header parser crashes when it
// reads the file's bytes from memory (by path it returns): every step the
// image master takes with it is refused, and the program lives on. Run in a
// child, so that a crash fails the test instead of ending the suite.
TEST_F(MakerReaderTest, AFileWhoseHeadersCrashLibRawIsRefused)
{
    QFile kept(testsupport::fixture(QStringLiteral("fuzz/maker_raw/dcr-whose-headers-crash-libraw.bin")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The first byte picks the fuzz target's reader; the file follows.
    const QString path = cameratest::writeTempFile(QStringLiteral("crashing.dcr"), kept.readAll().mid(1));
    const childprocess::Result result = childprocess::run(
        [&path] {
            std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
            if (!reader)
                return QByteArray("no reader");
            std::unique_ptr<ExifList> exif(reader->readExif());
            if (exif)
                reader->setupFromExif(exif.get());
            QByteArray steps = reader->parseMaker(nullptr) == 0 ? "parsed" : "not parsed";
            char* preview = nullptr;
            int length = 0;
            if (reader->extractJpegPreview(&preview, &length)) {
                delete[] preview;
                steps += " preview";
            }
            TBufferedPointer<unsigned char> raw;
            if (!reader->extractRawData(raw))
                return steps + " no bytes";
            TBufferedPointer<unsigned short> out;
            int bits = 0;
            return steps + (reader->decompressRawData(out, raw, &bits, nullptr) ? " decoded" : " refused");
        },
        qint64(1) << 30);
    ASSERT_TRUE(result.exited) << "the reader died";
    EXPECT_TRUE(result.output.endsWith(" refused")) << result.output.toStdString();
}

// A sensor of 16 x 16 samples is one LibRaw does not open. The EXIF
// directories of such a file are read all the same (make, model, ISO of
// the TIFF structure), the reader says its image cannot be decoded, and a
// decode fails.
TEST_P(MakerKindTest, AFileLibRawRefusesKeepsItsMetadata)
{
    makerfiles::Options tiny;
    tiny.claimedWidth = 16;
    tiny.claimedHeight = 16;
    const makerfiles::File file = makerfiles::build(GetParam(), tiny);
    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(fileName(file, "refused"))));
    ASSERT_TRUE(reader);
    std::unique_ptr<ExifList> exif(reader->readExif());
    EXPECT_TRUE(reader->imageUndecodable);
    EXPECT_NE(reader->parseMaker(nullptr), 0);
    EXPECT_FALSE(decodeFile(*reader).ok);
    // A CRW holds no TIFF structure: its metadata comes from LibRaw alone.
    if (GetParam() == MakerKind::CanonCrw) {
        EXPECT_FALSE(exif);
        return;
    }
    ASSERT_TRUE(exif);
    bool ok = false;
    EXPECT_EQ(exif->getString(ExifList::kTIFFTAG_MAKE, 0, ok).toQString(), file.makeTag);
    EXPECT_TRUE(ok);
}

// Cut at every length of a coarse sweep and with bytes flipped, a file is
// refused cleanly or decodes to its samples through the table it was
// decoded with (a cut may take the white balance away, never sensor data).
TEST_P(MakerKindTest, TruncatedAndCorruptFilesFailCleanly)
{
    const makerfiles::File file = makerfiles::build(GetParam());
    Opened opened = openKind(file, "intact");
    ASSERT_TRUE(opened.reader);
    const Decoded intact = decodeFile(*opened.reader);
    ASSERT_TRUE(intact.ok);

    const int size = file.bytes.size();
    const int step = std::max(1, size / 29);
    // The last bytes of sensor data at the end of a file are within what a
    // bit reader may look ahead, and are not told from a complete file.
    const int lookAhead = 8;
    for (int length = 0; length < size - lookAhead; length += step) {
        const QByteArray cut = file.bytes.left(length);
        // Decoding the cut bytes with the intact file's setup.
        const Decoded decoded = decodeBytes(*opened.reader, cut);
        if (decoded.ok) {
            EXPECT_TRUE(decoded.samples == throughTable(file, *opened.reader)) << "cut at " << length;
        } else {
            EXPECT_TRUE(decoded.samples.empty()) << "cut at " << length;
        }
        // Identifying, reading metadata and previews of the cut file.
        makerfiles::File truncated = file;
        truncated.bytes = cut;
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReaderFromQualName(
            BString(readerOf(GetParam()))));
        reader->path = BString(fileName(truncated, "cut"));
        std::unique_ptr<ExifList> exif(reader->readExif());
        char* data = nullptr;
        int length2 = 0;
        if (reader->extractJpegPreview(&data, &length2))
            delete[] data;
    }
    // Sensor data cut short is refused.
    makerfiles::Options bare;
    bare.jpegPreview = false;
    const QByteArray plain = makerfiles::build(GetParam(), bare).bytes;
    EXPECT_FALSE(decodeBytes(*opened.reader, plain.left(plain.size() / 2)).ok);

    unsigned seed = 12345;
    for (int flip = 0; flip < 40; ++flip) {
        QByteArray damaged = file.bytes;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Mostly the header, where sizes and offsets live.
            const int at = int((seed >> 8) % unsigned(flip < 30 ? std::min(size, 512) : size));
            damaged[at] = char(damaged[at] ^ (1 << ((seed >> 4) & 7)));
        }
        const Decoded decoded = decodeBytes(*opened.reader, damaged);
        if (decoded.ok) {
            EXPECT_EQ(decoded.samples.size(), size_t(opened.reader->rawWidth) * size_t(opened.reader->rawHeight));
        }
        makerfiles::File corrupt = file;
        corrupt.bytes = damaged;
        std::unique_ptr<CameraReader> reader(
            CameraReaderFactory::createCameraReaderFromQualName(BString(readerOf(GetParam()))));
        reader->path = BString(fileName(corrupt, "flip"));
        std::unique_ptr<ExifList> exif(reader->readExif());
        if (exif)
            decodeFile(*reader);
    }
}

} // namespace
