// Writing EXIF and GPS directories into TIFF streams: every file is read
// back by the program's parser (types, exact rationals, offsets), by the
// list's own reader, and by exiftool (values, no warnings).
#include "core/files/TiffIO.h"
#include "exif/ExifList.h"
#include "exif/TiffDirectoryBuilder.h"
#include "exif/Tiffer.h"
#include "exif/XTiffFieldInfo.h"
#include "options/Array2D.h"

#include "ExifTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace tifftest;

namespace {

struct Entry {
    int type = 0;
    quint32 count = 0;
    quint32 offset = 0; // out-of-line values only
    QByteArray bytes;   // host order
};
using Directory = QMap<int, Entry>;

Directory readDirectory(const QByteArray& tiff, quint32 ifdOffset)
{
    auto device = deviceOver(tiff);
    Tiffer tiffer(*device, 0);
    Tiffer::Ifd ifd(*device, ifdOffset, 0, tiffer.littleEndian, 0);
    ifd.parse({}, true);
    Directory dir;
    for (auto it = ifd.tags.cbegin(); it != ifd.tags.cend(); ++it) {
        Entry e;
        e.type = it.value()->type;
        e.count = it.value()->count;
        e.offset = it.value()->offset;
        if (ifd.read(it.key(), e.bytes, true) == 0) { // held in the entry
            const QVariant v = it.value()->value;
            e.count = 1;
            if (e.type == Tiffer::eShort) {
                const quint16 s = quint16(v.toUInt());
                e.bytes = QByteArray(reinterpret_cast<const char*>(&s), 2);
            } else if (e.type == Tiffer::eLong || e.type == Tiffer::eIfd) {
                const quint32 l = v.toUInt();
                e.bytes = QByteArray(reinterpret_cast<const char*>(&l), 4);
            } else if (v.type() != QVariant::ByteArray) { // one byte
                e.bytes = QByteArray(1, char(v.toUInt()));
            } else {
                e.bytes = v.toByteArray();
                e.count = quint32(e.bytes.size());
            }
        }
        dir.insert(it.key(), e);
    }
    return dir;
}

quint32 first32(const Entry& e)
{
    quint32 v = 0;
    std::memcpy(&v, e.bytes.constData(), size_t(qMin(4, e.bytes.size())));
    return e.bytes.size() == 2 ? quint16(v) : v;
}

QVector<QPair<quint32, quint32>> rationals(const Entry& e)
{
    QVector<QPair<quint32, quint32>> out;
    for (int i = 0; i + 8 <= e.bytes.size(); i += 8) {
        quint32 words[2];
        std::memcpy(words, e.bytes.constData() + i, 8);
        out.append({words[0], words[1]});
    }
    return out;
}

// A 2 x 1 grey TIFF in the byte order asked for, with outputExifIFD called
// after the stream was grown to `streamEnd` bytes.
QByteArray exifWritingWriteTiff(const ExifList& list, bool big, qint64 streamEnd = 0, bool* result = nullptr,
                     const ExifList::ImageFacts& facts = ExifList::ImageFacts())
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.tif"));
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        delete file;
        ADD_FAILURE() << "cannot create " << path.toStdString();
        return QByteArray();
    }
    TIFF* tif = tiffDeviceOpen(file, "out", big ? "w+b" : "w+l");
    EXPECT_TRUE(registerExtraTiffFields(tif));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    if (streamEnd > 8) {
        const QByteArray filler(int(streamEnd - 8), 'x');
        TIFFGetSeekProc(tif)(TIFFClientdata(tif), 0, SEEK_END);
        TIFFGetWriteProc(tif)(TIFFClientdata(tif), const_cast<char*>(filler.constData()), filler.size());
    }
    const bool ok = list.outputExifIFD(tif, facts);
    if (result)
        *result = ok;
    unsigned char row[2] = {7, 9};
    EXPECT_EQ(TIFFWriteScanline(tif, row, 0, 0), 1);
    TIFFClose(tif);
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

quint32 ifd0Link(const QByteArray& tiff, int tag)
{
    auto device = deviceOver(tiff);
    Tiffer tiffer(*device, 0);
    const Directory ifd0 = readDirectory(tiff, tiffer.firstIfdOffset);
    return ifd0.contains(tag) ? first32(ifd0[tag]) : 0;
}

// The type an entry has in the file (the parser reports single bytes of
// any kind as BYTE).
int storedType(const QByteArray& tiff, quint32 ifd, quint16 tag)
{
    const bool big = tiff.startsWith("MM");
    auto u16 = [&](quint32 at) {
        const uchar a = uchar(tiff[int(at)]), b = uchar(tiff[int(at + 1)]);
        return big ? quint16(a << 8 | b) : quint16(b << 8 | a);
    };
    const int n = u16(ifd);
    for (int i = 0; i < n; ++i)
        if (u16(ifd + 2 + 12 * quint32(i)) == tag)
            return u16(ifd + 2 + 12 * quint32(i) + 2);
    return -1;
}

class ExifWriting : public ::testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }
};

} // namespace

// The descriptive entries go into the first directory; the EXIF directory
// holds the EXIF entries with the clock's sub-seconds and every entry the
// standard requires of it, for the image it travels with.
TEST_F(ExifWriting, MakeAloneGivesDirectoryWithClockEntriesInBothByteOrders)
{
    struct Case {
        bool big;
        ExifList::ImageFacts facts;
        QByteArray components;
        quint32 colorSpace;
    };
    const Case cases[] = {
        {false, {640, 480, true, true}, QByteArray("\x01\x02\x03\x00", 4), 1},
        {true, {33, 1, false, false}, QByteArray(), 0xffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big ? "MM" : "II");
        ExifList list;
        list.setString(ExifList::kTIFFTAG_MAKE, 0, QStringLiteral("Maker"), false);
        list.setString(ExifList::kTIFFTAG_COPYRIGHT, 0, QStringLiteral("\u00a9 Jos\u00e9 \u5f20"), false);
        bool ok = false;
        const QByteArray tiff = exifWritingWriteTiff(list, c.big, 0, &ok, c.facts);
        EXPECT_TRUE(ok);
        ASSERT_EQ(tiff.left(2), QByteArray(c.big ? "MM" : "II"));
        const quint32 at = ifd0Link(tiff, 34665);
        ASSERT_GT(at, 0u);
        EXPECT_EQ(at % 2, 0u);
        EXPECT_EQ(ifd0Link(tiff, 34853), 0u);
        auto device = deviceOver(tiff);
        Tiffer tiffer(*device, 0);
        const Directory ifd0 = readDirectory(tiff, tiffer.firstIfdOffset);
        EXPECT_EQ(ifd0[271].bytes, QByteArray("Maker", 6));
        // Text outside Latin-1 is kept, as UTF-8.
        EXPECT_EQ(ifd0[33432].bytes, QStringLiteral("\u00a9 Jos\u00e9 \u5f20").toUtf8() + QByteArray(1, '\0'));
        EXPECT_EQ(ifd0[306].type, Tiffer::eAscii);
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(ifd0[306].bytes.constData()),
                                          QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                        .isValid());
        const Directory exif = readDirectory(tiff, at);
        // Uncompressed RGB tells its components and size in its own
        // directory: no ComponentsConfiguration, no pixel dimensions.
        EXPECT_EQ(exif.keys(), c.components.isEmpty() ? (QList<int>{36864, 37520, 40960, 40961})
                                                      : (QList<int>{36864, 37121, 37520, 40960, 40961, 40962, 40963}));
        EXPECT_EQ(exif[36864].type, Tiffer::eUndefined);
        EXPECT_EQ(exif[36864].bytes, QByteArray("0230"));
        EXPECT_EQ(exif[40960].bytes, QByteArray("0100"));
        EXPECT_EQ(exif.value(37121).bytes, c.components);
        EXPECT_EQ(first32(exif[40961]), c.colorSpace);
        if (c.facts.ycc) {
            EXPECT_EQ(first32(exif[40962]), quint32(c.facts.width));
            EXPECT_EQ(first32(exif[40963]), quint32(c.facts.height));
        }
        EXPECT_EQ(exif[37520].bytes.size(), 4); // three digits and the zero
    }
}

TEST_F(ExifWriting, DirectoryLandsWhereTheStreamEnds)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        ExifList list;
        list.setString(ExifList::kTIFFTAG_ORIGINALDATETIME, 0, QStringLiteral("2011:05:01 10:20:30"), false);
        for (qint64 end : {5000, 5001}) {
            const QByteArray tiff = exifWritingWriteTiff(list, big, end);
            const quint32 at = ifd0Link(tiff, 34665);
            EXPECT_EQ(at, quint32(end + (end & 1))); // an odd end is padded
            const Directory exif = readDirectory(tiff, at);
            // ExifVersion, DateTimeOriginal, SubSecTime, FlashpixVersion,
            // ColorSpace (no ComponentsConfiguration for uncompressed
            // data): the first value out of line comes right after the 5
            // entries.
            EXPECT_EQ(exif.size(), 5);
            EXPECT_EQ(exif[36867].offset, at + 2 + 5 * 12 + 4);
            EXPECT_EQ(exif[36867].bytes, QByteArray("2011:05:01 10:20:30", 20));
        }
    }
}

TEST_F(ExifWriting, FixOffsetsMovesOnlyOutOfLineValues)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TiffDirectoryBuilder dir(big);
        dir.setAscii(271, "Maker");                                      // out of line
        dir.setByteArray(27, Tiffer::eUndefined, "GPS");                 // inline, 3 bytes
        dir.setShort(274, 6);                                            // inline
        dir.setRationals(33434, {{1, 250}});                             // out of line
        dir.setBytes(50000, 99, QByteArray(2, 'z'));                     // unknown type: an offset
        QByteArray tiff = dir.tiff();
        const QByteArray before = tiff;
        ExifList().tiffFixOffsets(reinterpret_cast<unsigned char*>(tiff.data()), tiff.size(), 4992);
        auto field = [&](const QByteArray& bytes, int entry) {
            const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + 10 + 12 * entry + 8;
            return big ? quint32(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3])
                       : quint32(p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        };
        // Sorted: 27, 271, 274, 33434, 50000.
        EXPECT_EQ(field(tiff, 0), field(before, 0));
        EXPECT_EQ(field(tiff, 1), field(before, 1) + 4992);
        EXPECT_EQ(field(tiff, 2), field(before, 2));
        EXPECT_EQ(field(tiff, 3), field(before, 3) + 4992);
        EXPECT_EQ(field(tiff, 4), field(before, 4) + 4992);
        EXPECT_EQ(before.mid(10 + 12 * 5), tiff.mid(10 + 12 * 5)); // the values stay
    }
}

TEST_F(ExifWriting, RationalsAreExactWhereTheTextGivesThem)
{
    struct Case {
        int field;
        double value;
        int ratField;
        const char* text; // null: no rational text
        int tag;
        int type;
        quint32 num, den;
    };
    const Case cases[] = {
        {ExifList::kTIFFTAG_EXPOSEURETIME, 0.004, ExifList::kTIFFTAG_EXPOSEURETIMERAT, "1/250", 33434,
         Tiffer::eRational, 1, 250},
        {ExifList::kTIFFTAG_EXPOSEURETIME, 0.004f, 0, nullptr, 33434, Tiffer::eRational, 1, 250},
        {ExifList::kTIFFTAG_FNUMBER, 2.8, ExifList::kTIFFTAG_FNUMBERRAT, "28/10", 33437, Tiffer::eRational, 28, 10},
        {ExifList::kTIFFTAG_FNUMBER, 2.8, ExifList::kTIFFTAG_FNUMBERRAT, "2.8", 33437, Tiffer::eRational, 14, 5},
        {ExifList::kTIFFTAG_BRIGHTNESS, -1.5, ExifList::kTIFFTAG_BRIGHTNESSRAT, "-150/100", 37379,
         Tiffer::eSRational, quint32(-150), 100},
        {ExifList::kTIFFTAG_EXPOSUREBIAS, -1.0 / 3, 0, nullptr, 37380, Tiffer::eSRational, quint32(-1), 3},
        {ExifList::kTIFFTAG_FOCALLENGTH, 50, ExifList::kTIFFTAG_FOCALLENGTHRAT, "x/10", 37386, Tiffer::eRational, 0,
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no text");
        ExifList list;
        list.setDouble(c.field, 0, c.value, false);
        if (c.text)
            list.setString(c.ratField, 0, QString::fromLatin1(c.text), false);
        const QByteArray tiff = exifWritingWriteTiff(list, false);
        const Directory exif = readDirectory(tiff, ifd0Link(tiff, 34665));
        ASSERT_TRUE(exif.contains(c.tag));
        EXPECT_EQ(exif[c.tag].type, c.type);
        EXPECT_EQ(rationals(exif[c.tag]), (QVector<QPair<quint32, quint32>>{{c.num, c.den}}));
    }
}

TEST_F(ExifWriting, IntegerEntriesAndSceneCaptureFallback)
{
    ExifList list;
    list.setInt(ExifList::kTIFFTAG_ISO, 0, 0x10064, false); // low 16 bits: 100
    list.setInt(ExifList::kTIFFTAG_SENSEMETHOD, 0, 0x102, false);
    list.setInt(ExifList::kTIFFTAG_SCENETYPE, 0, 1, false);
    list.setInt(ExifList::kTIFFTAG_CAPT, 0, 1, false);
    QByteArray tiff = exifWritingWriteTiff(list, true);
    Directory exif = readDirectory(tiff, ifd0Link(tiff, 34665));
    EXPECT_EQ(exif[34855].type, Tiffer::eShort);
    EXPECT_EQ(first32(exif[34855]), 100u);
    // SensingMethod is a SHORT, SceneType one UNDEFINED byte.
    EXPECT_EQ(exif[41495].type, Tiffer::eShort);
    EXPECT_EQ(first32(exif[41495]), 0x102u);
    EXPECT_EQ(storedType(tiff, ifd0Link(tiff, 34665), 41729), int(Tiffer::eUndefined));
    EXPECT_EQ(exif[41729].bytes, QByteArray(1, 1));
    EXPECT_EQ(first32(exif[41990]), 1u);
    list.setInt(ExifList::kTIFFTAG_SCENECAPTURETYPE, 0, 2, false);
    tiff = exifWritingWriteTiff(list, true);
    exif = readDirectory(tiff, ifd0Link(tiff, 34665));
    EXPECT_EQ(first32(exif[41990]), 2u);
}

TEST_F(ExifWriting, GpsDirectoryFromTexts)
{
    ExifList list;
    list.setString(ExifList::kGPSLatitudeRAT, 0, QStringLiteral(" 51/1,30/1,15/1"), false);
    list.setString(ExifList::kGPSLatitudeRef, 0, QStringLiteral("N"), false);
    list.setString(ExifList::kGPSLongitudeRAT, 0, QStringLiteral("7/0,1/1, 2"), false);
    list.setString(ExifList::kGPSAltitudeRAT, 0, QStringLiteral("1520/10"), false);
    list.setInt(ExifList::kGPSAltitudeRef, 0, 1, false);
    list.setString(ExifList::kGPSTimeStamp, 0, QStringLiteral("14:35:12.500"), false);
    list.setString(ExifList::kGPSProcessingMethod, 0, QStringLiteral("GPS"), false);
    list.setVariant(ExifList::kGPSVersionID, 0, ExifList::makeIntArrayFromString(QStringLiteral("2.2.0.0"), "."),
                    false);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const QByteArray tiff = exifWritingWriteTiff(list, big);
        const quint32 exifAt = ifd0Link(tiff, 34665);
        const quint32 gpsAt = ifd0Link(tiff, 34853);
        ASSERT_GT(gpsAt, exifAt);
        const Directory gps = readDirectory(tiff, gpsAt);
        using R = QVector<QPair<quint32, quint32>>;
        EXPECT_EQ(gps[0].bytes, QByteArray("\x02\x02\x00\x00", 4));
        EXPECT_EQ(gps[1].bytes, QByteArray("N", 2));
        EXPECT_EQ(rationals(gps[2]), (R{{51, 1}, {30, 1}, {15, 1}}));
        EXPECT_EQ(rationals(gps[4]), (R{{0, 1}, {1, 1}, {2, 1}}));
        EXPECT_EQ(gps[5].bytes, QByteArray(1, 1));
        EXPECT_EQ(rationals(gps[6]), (R{{1520, 10}}));
        EXPECT_EQ(rationals(gps[7]), (R{{14, 1}, {35, 1}, {12500, 1000}}));
        EXPECT_EQ(gps[27].type, Tiffer::eUndefined);
        // The text behind its character code, as readers look for it.
        EXPECT_EQ(gps[27].count, 11u);
        EXPECT_EQ(gps[27].bytes, QByteArray("ASCII\0\0\0GPS", 11));
    }
    list.setString(ExifList::kGPSTimeStamp, 0, QStringLiteral("09:05:00"), false);
    QByteArray tiff = exifWritingWriteTiff(list, false);
    EXPECT_EQ(rationals(readDirectory(tiff, ifd0Link(tiff, 34853))[7]),
              (QVector<QPair<quint32, quint32>>{{9, 1}, {5, 1}, {0, 1}}));
    ExifList latitudeOnly;
    latitudeOnly.setString(ExifList::kGPSLatitudeRAT, 0, QStringLiteral("51/1,30/1,15/1"), false);
    tiff = exifWritingWriteTiff(latitudeOnly, false);
    EXPECT_EQ(ifd0Link(tiff, 34853), 0u);
}

TEST_F(ExifWriting, EntryWritersRefuseNullNamesAndAbsentFields)
{
    ExifList list;
    TiffDirectoryBuilder dir(false);
    DebugLines log;
    EXPECT_FALSE(list.writeTiffRationalArrayTag(dir, 2, nullptr, list));
    EXPECT_FALSE(list.writeExifGPSTimeStamp(dir, 7, nullptr, list));
    EXPECT_TRUE(log.contains(QStringLiteral("ExifList::writeTiffRationalArrayTag() - NULL tag name")));
    EXPECT_TRUE(log.contains(QStringLiteral("ExifList::writeExifGPSTimeStamp() - NULL tag name")));
    EXPECT_FALSE(list.writeTiffStringTag(dir, 271, "TIFFTAG_MAKE", list));
    list.setString(ExifList::kTIFFTAG_MAKE, 0, QString(), false);
    EXPECT_TRUE(list.writeTiffStringTag(dir, 271, "TIFFTAG_MAKE", list)); // held, but nothing written
    list.setString(ExifList::kGPSLatitudeRAT, 0, QStringLiteral("   "), false);
    EXPECT_FALSE(list.writeTiffRationalArrayTag(dir, 2, "GPSLatitudeRAT", list));
    EXPECT_FALSE(list.outputExifIFD(nullptr));
    EXPECT_TRUE(dir.isEmpty());
}

// Real camera metadata read, written and read again keeps every field the
// writer carries; exiftool reads each written file without a warning.
TEST_F(ExifWriting, CameraFilesSurviveAWriteAndExiftoolAgrees)
{
    const QString folder = goexifFolder() + QStringLiteral("/samples");
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    const char* carried[] = {"TIFFTAG_MAKE", "TIFFTAG_MODEL", "TIFFTAG_EXPOSEURETIMERAT", "TIFFTAG_FNUMBERRAT",
                             "TIFFTAG_ISO", "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_DIGITZEDDATETIME",
                             "TIFFTAG_FOCALLENGTHRAT", "TIFFTAG_FLASH", "TIFFTAG_METERINGMODE",
                             "TIFFTAG_EXPOSUREBIASRAT", "TIFFTAG_SUBSECTIMEORIGINAL", "TIFFTAG_WBMODE",
                             "GPSLatitudeRAT", "GPSLongitudeRAT", "GPSLatitudeRef", "GPSAltitudeRAT"};
    QTemporaryDir out;
    QStringList written;
    QMap<QString, QString> models; // path -> the model written
    int compared = 0;
    for (const QString& name : files) {
        QFile in(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const ExifBlock block = findExifBlock(bytes);
        if (block.start < 0)
            continue;
        auto source = readThroughFile(bytes.mid(int(block.start), int(block.end - block.start)));
        ASSERT_TRUE(source);
        for (bool big : {false, true}) {
            const QByteArray tiff = exifWritingWriteTiff(*source, big);
            auto again = readThroughFile(tiff);
            ASSERT_TRUE(again);
            for (const char* field : carried) {
                const QString key = QString::fromLatin1(field);
                if (!source->contains(key, 0) || source->getString(key).toQString().isEmpty())
                    continue;
                EXPECT_EQ(again->getVariant(key).toString(), source->getVariant(key).toString())
                    << name.toStdString() << " " << field;
                ++compared;
            }
            const QString path = out.filePath(QStringLiteral("%1-%2.tif").arg(name).arg(big ? "MM" : "II"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(tiff);
            written << path;
            models.insert(path, source->getString(QStringLiteral("TIFFTAG_MODEL")).toQString());
        }
    }
    EXPECT_GT(compared, 0);

    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j"), QStringLiteral("-n"),
                                                           QStringLiteral("-G1"), QStringLiteral("-a")}
                                                   + written);
    ASSERT_TRUE(exiftool.waitForFinished(120000));
    const QJsonArray reports = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    ASSERT_EQ(reports.size(), written.size());
    for (const QJsonValue& value : reports) {
        const QJsonObject report = value.toObject();
        const QString file = report.value(QStringLiteral("SourceFile")).toString();
        EXPECT_FALSE(report.contains(QStringLiteral("ExifTool:Warning")))
            << file.toStdString() << ": " << report.value(QStringLiteral("ExifTool:Warning")).toString().toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("IFD0:ModifyDate"))) << file.toStdString();
        if (!models.value(file).isEmpty()) {
            EXPECT_EQ(report.value(QStringLiteral("IFD0:Model")).toVariant().toString(),
                      models.value(file).trimmed())
                << file.toStdString();
        }
    }
}

// Random lists written in random byte orders read back with the same
// values; a seeded mix of the field kinds finds what the tables miss.
TEST_F(ExifWriting, RandomListsReadBackTheSame)
{
    QRandomGenerator random(20261217);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ExifList list;
        const bool big = random.bounded(2) == 1;
        if (random.bounded(2))
            list.setString(ExifList::kTIFFTAG_MAKE, 0, QString(int(random.bounded(1, 40)), QLatin1Char('m')), false);
        if (random.bounded(2))
            list.setInt(ExifList::kTIFFTAG_ISO, 0, int(random.bounded(1, 65535)), false);
        QString exposure;
        if (random.bounded(2)) {
            exposure = QStringLiteral("%1/%2").arg(random.bounded(1, 100000)).arg(random.bounded(1, 100000));
            list.setDouble(ExifList::kTIFFTAG_EXPOSEURETIME, 0, 0.5, false);
            list.setString(ExifList::kTIFFTAG_EXPOSEURETIMERAT, 0, exposure, false);
        }
        QString latitude;
        if (random.bounded(2)) {
            latitude = QStringLiteral("%1/1,%2/1,%3/100")
                           .arg(random.bounded(90))
                           .arg(random.bounded(60))
                           .arg(random.bounded(6000));
            list.setString(ExifList::kGPSLatitudeRAT, 0, latitude, false);
            list.setString(ExifList::kGPSLongitudeRAT, 0, latitude, false);
            list.setString(ExifList::kGPSLatitudeRef, 0, QStringLiteral("S"), false);
        }
        auto again = readThroughFile(exifWritingWriteTiff(list, big));
        ASSERT_TRUE(again);
        for (int id : {int(ExifList::kTIFFTAG_MAKE), int(ExifList::kTIFFTAG_ISO)}) {
            bool ok = false;
            EXPECT_EQ(again->contains(id, 0), list.contains(id, 0));
            EXPECT_EQ(again->getVariant(id, 0, ok), list.getVariant(id, 0, ok));
        }
        bool ok = false;
        if (!exposure.isEmpty()) {
            EXPECT_EQ(again->getString(ExifList::kTIFFTAG_EXPOSEURETIMERAT, 0, ok).toQString(), exposure);
        }
        if (!latitude.isEmpty()) {
            EXPECT_EQ(again->getString(ExifList::kGPSLongitudeRAT, 0, ok).toQString(), latitude);
            EXPECT_EQ(again->getString(ExifList::kGPSLatitudeRef, 0, ok).toQString(), QStringLiteral("S"));
        } else {
            EXPECT_FALSE(again->contains(ExifList::kGPSLatitudeRAT, 0));
        }
    }
}
