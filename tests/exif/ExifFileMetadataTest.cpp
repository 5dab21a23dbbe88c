// Metadata of files another program wrote, read back the way a user's files
// are: exiftool writes the tags into a TIFF and a JPEG of each byte order,
// and the file goes through the reader (both routes) into an EXIF field
// list, then into the develop metadata options (copyMetaData) and into
// standard XMP (writeStdXmpTag).
#include "exif/ExifList.h"
#include "exif/Tiffer.h"

#include "ExifTestSupport.h"

#include "core/TiffIO.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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

// Runs exiftool; the failure message when it does not succeed.
QString exiftool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("exiftool did not finish: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("exiftool failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString();
}

// A small grey image as a TIFF in the byte order asked for.
bool writeTiff(const QString& path, bool bigEndian)
{
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        delete file;
        return false;
    }
    TIFF* tiff = tiffDeviceOpen(file, "test", bigEndian ? "wb" : "wl");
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
    for (int y = 0; y < kSide; ++y)
        ok = ok && TIFFWriteScanline(tiff, row, uint32_t(y), 0) == 1;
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
            OptionList::buildFactoryDefaults();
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
        }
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

INSTANTIATE_TEST_SUITE_P(Files, ExifFileMetadata, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<SampleFile>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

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
            OptionList::buildFactoryDefaults();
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
