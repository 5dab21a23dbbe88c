// Metadata of files another program wrote, read back the way a user's files
// are: exiftool writes the tags into a TIFF and a JPEG of each byte order,
// and the file goes through the reader (both routes) into an EXIF field
// list, then into the develop metadata options (copyMetaData) and into
// standard XMP (writeStdXmpTag).
#include "exif/ExifList.h"
#include "exif/Tiffer.h"

#include "ExifTestSupport.h"

#include "core/base/BError.h"
#include "core/files/TiffIO.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace tifftest;

namespace {

// The sub-seconds exiftool is asked to write, and what the capture dates
// must then read (exiftool's SubSecDateTimeOriginal and SubSecCreateDate).
const QStringList kDateTags = {
    QStringLiteral("-DateTimeOriginal=2011:05:20 14:03:58"),
    QStringLiteral("-SubSecTimeOriginal=123"),
    QStringLiteral("-CreateDate=2011:05:20 14:03:59"),
    QStringLiteral("-SubSecTimeDigitized=45"),
    QStringLiteral("-ModifyDate=2012:01:02 03:04:05"),
    QStringLiteral("-SubSecTime=7"),
    QStringLiteral("-Make=Zandrel Test"),
    QStringLiteral("-Model=Twin"),
};

// Runs a tool; the failure message when it does not succeed.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish: ") + process.errorString() + QLatin1Char('\n');
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError())
            + QLatin1Char('\n');
    return QString();
}

QString exiftool(const QStringList& arguments)
{
    return run(QStringLiteral("exiftool"), arguments);
}

// Every field a list holds, as "name=value" lines in table order.
QStringList fieldsOf(const ExifList& list)
{
    QStringList fields;
    const OptionTable* table = list.constTable();
    for (int slot = 0; slot < table->count(); ++slot) {
        int id = 0;
        int owner = 0;
        if (!list.contains(slot) || !table->getIdGroup(slot, id, owner))
            continue;
        bool ok = false;
        QString value;
        switch (list.getType(id, owner, ok)) {
        case OptionTable::eInt:
            value = QString::number(list.getInt(id, owner, ok));
            break;
        case OptionTable::eDouble:
            value = QString::number(list.getDouble(id, owner, ok), 'g', 17);
            break;
        case OptionTable::eString:
            value = list.getString(id, owner, ok).toQString();
            break;
        default:
            value = QStringLiteral("(variant)");
            break;
        }
        fields.append(list.getName(id, owner) + QLatin1Char('=') + value);
    }
    return fields;
}

// The file read through a libtiff handle (the route of the TIFF readers).
std::unique_ptr<ExifList> readThroughHandle(const QString& path)
{
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    TIFF* handle = tiffDeviceOpen(file, "test", "r");
    if (!handle) {
        delete file;
        return nullptr;
    }
    auto list = std::make_unique<ExifList>();
    list->loadExifCommon(handle);
    return list;
}

// The EXIF directory written by libtiff into a TIFF or a BigTIFF: the
// capture time with sub-seconds, the f-number (a rational that a BigTIFF
// entry holds in its own value field) and the ISO rating.
void writeExifDirectory(TIFF* tiff)
{
    uint64_t exifOffset = 0;
    TIFFCreateEXIFDirectory(tiff);
    TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, "2011:05:20 14:03:58");
    TIFFSetField(tiff, EXIFTAG_SUBSECTIMEORIGINAL, "123");
    TIFFSetField(tiff, EXIFTAG_FNUMBER, 2.8);
    const uint16_t iso[] = {200};
    TIFFSetField(tiff, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
    TIFFWriteCustomDirectory(tiff, &exifOffset);
    TIFFSetDirectory(tiff, 0);
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    TIFFRewriteDirectory(tiff);
}

// A small grey image as a TIFF in the byte order asked for, a BigTIFF with
// bigTiff, with an EXIF directory with withExif.
bool writeTiff(const QString& path, bool bigEndian, bool bigTiff = false, bool withExif = false)
{
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        delete file;
        return false;
    }
    const QByteArray mode = QByteArray("w") + (bigEndian ? "b" : "l") + (bigTiff ? "8" : "");
    TIFF* tiff = tiffDeviceOpen(file, "test", mode.constData());
    if (!tiff) {
        delete file;
        return false;
    }
    constexpr int kSide = 4;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSide);
    unsigned char row[kSide] = {128, 128, 128, 128};
    bool ok = true;
    TIFFSetField(tiff, TIFFTAG_MAKE, "Zandrel Test");
    for (int y = 0; y < kSide; ++y)
        ok = ok && TIFFWriteScanline(tiff, row, uint32_t(y), 0) == 1;
    if (withExif) {
        ok = ok && TIFFWriteDirectory(tiff);
        writeExifDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

struct SampleFile
{
    const char* name;
    bool jpeg;
    bool bigEndian;
};

const SampleFile kFiles[] = {
    {"little.tif", false, false},
    {"big.tif", false, true},
    {"little.jpg", true, false},
    {"big.jpg", true, true},
};

class ExifFileMetadata : public ::testing::TestWithParam<SampleFile>
{
protected:
    static void SetUpTestSuite()
    {
        ExifList::buildFactoryDefaults();
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        s_folder = std::make_unique<QTemporaryDir>();
        for (const SampleFile& sample : kFiles) {
            const QString path = s_folder->filePath(QString::fromLatin1(sample.name));
            QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
            if (sample.jpeg) {
                QImage image(16, 16, QImage::Format_RGB32);
                image.fill(Qt::gray);
                if (!image.save(path, "JPG"))
                    s_error += QStringLiteral("cannot write %1\n").arg(path);
                arguments << (sample.bigEndian ? QStringLiteral("-ExifByteOrder=MM")
                                               : QStringLiteral("-ExifByteOrder=II"));
            } else if (!writeTiff(path, sample.bigEndian)) {
                s_error += QStringLiteral("cannot write %1\n").arg(path);
            }
            s_error += exiftool(arguments + kDateTags + QStringList{path});
            // Twins copied by the same tool, classic and BigTIFF, in the
            // sample's byte order (the copy keeps IFD0, not the EXIF
            // directory).
            if (!sample.jpeg) {
                const QString order = sample.bigEndian ? QStringLiteral("-B") : QStringLiteral("-L");
                s_error += run(QStringLiteral("tiffcp"), {order, path, twinPath(path, false)});
                s_error += run(QStringLiteral("tiffcp"),
                               {order, QStringLiteral("-8"), path, twinPath(path, true)});
            }
        }
    }

    static QString twinPath(const QString& path, bool bigTiff)
    {
        return path + (bigTiff ? QStringLiteral(".big.tif") : QStringLiteral(".classic.tif"));
    }

    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    static QByteArray bytesOf(const SampleFile& sample)
    {
        QFile file(s_folder->filePath(QString::fromLatin1(sample.name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The file's TIFF structure: the whole TIFF, or a JPEG's EXIF block.
    static QByteArray structureOf(const SampleFile& sample)
    {
        const QByteArray bytes = bytesOf(sample);
        if (!sample.jpeg)
            return bytes;
        const ExifBlock block = findExifBlock(bytes);
        return block.start < 0 ? QByteArray() : bytes.mid(int(block.start), int(block.end - block.start));
    }

    // Every route that reads the file.
    static std::vector<std::pair<const char*, std::unique_ptr<ExifList>>> readAll(const SampleFile& sample)
    {
        std::vector<std::pair<const char*, std::unique_ptr<ExifList>>> lists;
        const QByteArray structure = structureOf(sample);
        lists.emplace_back("parser", readThroughParser(structure));
        if (!sample.jpeg)
            lists.emplace_back("file", readThroughFile(structure));
        return lists;
    }

    static std::unique_ptr<QTemporaryDir> s_folder;
    static QString s_error;
};

std::unique_ptr<QTemporaryDir> ExifFileMetadata::s_folder;
QString ExifFileMetadata::s_error;

QString optionText(const OptionList& list, const char* name)
{
    if (!list.contains(QString::fromLatin1(name), 0))
        return QStringLiteral("<absent>");
    return list.getString(QString::fromLatin1(name)).toQString();
}

QString xmpText(TXMPMeta<XQString>& meta, const char* property)
{
    XQString value;
    if (!meta.GetProperty("http://ns.adobe.com/exif/1.0/", property, &value, nullptr))
        return QStringLiteral("<absent>");
    return QString(value);
}

TEST_P(ExifFileMetadata, CaptureDatesKeepTheirOwnSubSeconds)
{
    for (auto& [route, exif] : readAll(GetParam())) {
        ASSERT_TRUE(exif) << route;
        OptionList options(true);
        options.copyMetaData(exif.get());
        EXPECT_EQ(optionText(options, "Date"), QStringLiteral("2011-05-20 14:03:58.123")) << route;
        EXPECT_EQ(optionText(options, "DigitizedDateTime"), QStringLiteral("2011-05-20 14:03:59.450"))
            << route;

        TXMPMeta<XQString> meta;
        registerXMP(meta);
        exif->writeStdXmpTag(meta, "TIFFTAG_ORIGINALDATETIME", nullptr);
        exif->writeStdXmpTag(meta, "TIFFTAG_DIGITZEDDATETIME", nullptr);
        EXPECT_EQ(xmpText(meta, "DateTimeOriginal"), QStringLiteral("2011-05-20T14:03:58.123")) << route;
        EXPECT_EQ(xmpText(meta, "DateTimeDigitized"), QStringLiteral("2011-05-20T14:03:59.450"))
            << route;
    }
}

// A BigTIFF (version 43: 8-byte offsets, 20-byte entries) reads the same
// fields as its classic twin on every route.
// The TIFF samples only: a JPEG has no BigTIFF twin.
class ExifFileTwins : public ExifFileMetadata
{
};

TEST_P(ExifFileTwins, BigTiffReadsLikeItsClassicTwin)
{
    const SampleFile& sample = GetParam();
    const QString path = s_folder->filePath(QString::fromLatin1(sample.name));
    auto bytes = [](const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray classic = bytes(twinPath(path, false));
    const QByteArray big = bytes(twinPath(path, true));
    ASSERT_EQ(big.mid(2, 2), sample.bigEndian ? QByteArray("\0+", 2) : QByteArray("+\0", 2));

    const QStringList classicParsed = fieldsOf(*readThroughParser(classic));
    ASSERT_TRUE(classicParsed.contains(QStringLiteral("TIFFTAG_MAKE=Zandrel Test")))
        << classicParsed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fieldsOf(*readThroughParser(big)), classicParsed) << "parser";
    EXPECT_EQ(fieldsOf(*readThroughFile(big)), fieldsOf(*readThroughFile(classic))) << "file";
    const auto classicHandle = readThroughHandle(twinPath(path, false));
    const auto bigHandle = readThroughHandle(twinPath(path, true));
    ASSERT_TRUE(classicHandle && bigHandle);
    EXPECT_EQ(fieldsOf(*bigHandle), fieldsOf(*classicHandle)) << "libtiff handle";
}

// The same EXIF directory in a TIFF and a BigTIFF written by libtiff, both
// byte orders: the same fields on every route, the EXIF ones included.
TEST(BigTiffExif, ReadsLikeTheClassicFile)
{
    ExifList::buildFactoryDefaults();
    QTemporaryDir folder;
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const QString classicPath = folder.filePath(QStringLiteral("classic.tif"));
        const QString bigPath = folder.filePath(QStringLiteral("big.tif"));
        ASSERT_TRUE(writeTiff(classicPath, bigEndian, false, true));
        ASSERT_TRUE(writeTiff(bigPath, bigEndian, true, true));
        QFile classicFile(classicPath);
        QFile bigFile(bigPath);
        ASSERT_TRUE(classicFile.open(QIODevice::ReadOnly) && bigFile.open(QIODevice::ReadOnly));
        const QByteArray classic = classicFile.readAll();
        const QByteArray big = bigFile.readAll();
        ASSERT_EQ(big.at(bigEndian ? 3 : 2), '+');

        const QStringList parsed = fieldsOf(*readThroughParser(classic));
        for (const char* field : {"TIFFTAG_MAKE=Zandrel Test", "TIFFTAG_ORIGINALDATETIME=2011:05:20 14:03:58",
                                  "TIFFTAG_SUBSECTIMEDIGITIZED=123", "TIFFTAG_FNUMBERRAT=", "TIFFTAG_ISO=200"})
            EXPECT_FALSE(parsed.filter(QRegularExpression(QLatin1Char('^')
                                                          + QRegularExpression::escape(QLatin1String(field))))
                             .isEmpty())
                << field << " in\n" << parsed.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(fieldsOf(*readThroughParser(big)), parsed) << "parser";
        EXPECT_EQ(fieldsOf(*readThroughFile(big)), fieldsOf(*readThroughFile(classic))) << "file";
        const auto classicHandle = readThroughHandle(classicPath);
        const auto bigHandle = readThroughHandle(bigPath);
        ASSERT_TRUE(classicHandle && bigHandle);
        EXPECT_EQ(fieldsOf(*bigHandle), fieldsOf(*classicHandle)) << "libtiff handle";
    }
}

// A damaged BigTIFF, cut at every length or with random bytes changed,
// gives read errors or fewer fields on both routes, never a crash, a hang or
// a read outside the data (checked under AddressSanitizer).
TEST(BigTiffExif, DamagedFilesAreReadWithinBounds)
{
    ExifList::buildFactoryDefaults();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.tif"));
    ASSERT_TRUE(writeTiff(path, false, true, true));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    DebugLines quiet;

    int errors = 0;
    int clean = 0;
    auto readBoth = [&](const QByteArray& bytes) {
        try {
            readThroughParser(bytes);
            ++clean;
        } catch (const BError&) {
            ++errors;
        }
        readThroughFile(bytes);
    };
    for (int length = 0; length < whole.size(); ++length)
        readBoth(whole.left(length));
    std::mt19937 random(43);
    std::uniform_int_distribution<int> position(0, whole.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; ++round) {
        QByteArray mutant = whole;
        for (int i = 0; i < 3; ++i)
            mutant[position(random)] = char(byte(random));
        readBoth(mutant);
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(clean, 0);
}

std::string sampleName(const ::testing::TestParamInfo<SampleFile>& info)
{
    QString name = QString::fromLatin1(info.param.name);
    return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, ExifFileMetadata, ::testing::ValuesIn(kFiles), sampleName);
INSTANTIATE_TEST_SUITE_P(Tiffs, ExifFileTwins, ::testing::Values(kFiles[0], kFiles[1]), sampleName);

// A sidecar another program wrote with the standard's spellings: the IPTC
// urgency, the ISO array, the f-number in the exif namespace and the flash
// as a struct.
class StandardXmpSpellings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExifList::buildFactoryDefaults();
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        TXMPMeta<XQString> schemas;
        registerXMP(schemas); // fills the prefix map the tests look up
        ASSERT_TRUE(m_folder.isValid());
        const QString path = m_folder.filePath(QStringLiteral("standard.xmp"));
        const QString error = exiftool({QStringLiteral("-q"), QStringLiteral("-o"), path,
                                        QStringLiteral("-XMP-photoshop:Urgency=3"),
                                        QStringLiteral("-XMP-exif:ISO=200"),
                                        QStringLiteral("-XMP-exif:FNumber=2.8"),
                                        QStringLiteral("-XMP-exif:FlashFired=True"),
                                        QStringLiteral("-XMP-exif:FlashReturn#=3"),
                                        QStringLiteral("-XMP-exif:FlashMode#=3"),
                                        QStringLiteral("-XMP-exif:FlashFunction=False"),
                                        QStringLiteral("-XMP-exif:FlashRedEyeMode=False")});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        m_packet = file.readAll();
    }

    QTemporaryDir m_folder;
    QByteArray m_packet;
};

TEST_F(StandardXmpSpellings, AreReadWhereOurSpellingIsAbsent)
{
    ExifList exif;
    ASSERT_TRUE(exif.decodeXMP(XQString(QString::fromUtf8(m_packet))));
    EXPECT_EQ(exif.getInt(QStringLiteral("TIFFTAG_ISO")), 200);
    EXPECT_DOUBLE_EQ(exif.getDouble(QStringLiteral("TIFFTAG_FNUMBER")), 2.8);
    EXPECT_EQ(exif.getString(QStringLiteral("TIFFTAG_FNUMBERRAT")).toQString(), QStringLiteral("14/5")) << "as written";
    // Fired, return detected (3 << 1), automatic mode (3 << 3).
    EXPECT_TRUE(exif.contains(QStringLiteral("TIFFTAG_FLASH"), 0));
    EXPECT_EQ(exif.getInt(QStringLiteral("TIFFTAG_FLASH")), 31);

    TXMPMeta<XQString> meta;
    registerXMP(meta);
    meta.ParseFromBuffer(m_packet.constData(), XMP_StringLen(m_packet.size()));
    OptionList options(true);
    options.importExternalMeta(meta, false, false);
    EXPECT_EQ(options.getString(QStringLiteral("Priority")).toQString(), QStringLiteral("3"));
}

TEST_F(StandardXmpSpellings, OurSpellingWinsAndAnEmptyFlashStructStoresNothing)
{
    const QByteArray ns = xmpSchemaForPrefix(QStringLiteral("exif")).toUtf8();
    TXMPMeta<XQString> meta(m_packet.constData(), XMP_StringLen(m_packet.size()));
    meta.SetProperty(ns.constData(), "ISOSpeedRating", "400");
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper, 0);
    ExifList exif;
    ASSERT_TRUE(exif.decodeXMP(text));
    EXPECT_EQ(exif.getInt(QStringLiteral("TIFFTAG_ISO")), 400);

    meta.DeleteProperty(ns.constData(), "Flash");
    meta.SetProperty(ns.constData(), "Flash", "", kXMP_PropValueIsStruct);
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper, 0);
    ExifList noFlash;
    ASSERT_TRUE(noFlash.decodeXMP(text));
    EXPECT_FALSE(noFlash.contains(QStringLiteral("TIFFTAG_FLASH"), 0));
}

} // namespace
