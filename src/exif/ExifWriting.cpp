// Writing the EXIF and GPS directories of output files. The directories are
// composed by TiffDirectoryBuilder (libtiff will not write directories
// without an image, and would convert the exact rationals read from the
// camera into approximations of its own).
#include "exif/ExifList.h"

#include "options/Array2D.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <tiffio.h>

#include <cmath>
#include <cstdio>

namespace {

using Rational = TiffDirectoryBuilder::Rational;

constexpr quint16 kGpsProcessingMethodTag = 27;

enum Kind {
    AsAscii,
    AsShort,
    AsByte,
    AsUndefinedByte,
    AsRational,
    AsSRational,
    AsRationalArray,
    AsTime,
    AsByteArray,
    AsUndefinedText
};

struct DirectoryRow {
    quint16 tag;
    Kind kind;
    const char* field;
    const char* ratField;
};

// The first directory's descriptive entries: they belong there, never in
// the EXIF directory. DateTime (306) comes from the clock.
const DirectoryRow kPrimaryRows[] = {
    {270, AsAscii, "TIFFTAG_IMAGEDESCRIPTION", nullptr},
    {271, AsAscii, "TIFFTAG_MAKE", nullptr},
    {272, AsAscii, "TIFFTAG_MODEL", nullptr},
    {315, AsAscii, "TIFFTAG_ARTIST", nullptr},
    {33432, AsAscii, "TIFFTAG_COPYRIGHT", nullptr},
};

// The EXIF directory in tag order; SubSecTime (37520) comes from the clock,
// SceneCaptureType (41990) has a fallback field, and the entries the
// standard requires of every EXIF directory are added (ExifVersion,
// ComponentsConfiguration, FlashpixVersion, ColorSpace, pixel dimensions).
const DirectoryRow kExifRows[] = {
    {33434, AsRational, "TIFFTAG_EXPOSEURETIME", "TIFFTAG_EXPOSEURETIMERAT"},
    {33437, AsRational, "TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT"},
    {34850, AsShort, "TIFFTAG_EXPOSUREPROGRAM", nullptr},
    {34855, AsShort, "TIFFTAG_ISO", nullptr},
    {36867, AsAscii, "TIFFTAG_ORIGINALDATETIME", nullptr},
    {36868, AsAscii, "TIFFTAG_DIGITZEDDATETIME", nullptr},
    {37377, AsSRational, "TIFFTAG_SHUTTER", "TIFFTAG_SHUTTERRAT"},
    {37378, AsRational, "TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT"},
    {37379, AsSRational, "TIFFTAG_BRIGHTNESS", "TIFFTAG_BRIGHTNESSRAT"},
    {37380, AsSRational, "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT"},
    {37381, AsRational, "TIFFTAG_MAXAPERTURE", "TIFFTAG_MAXAPERTURERAT"},
    {37383, AsShort, "TIFFTAG_METERINGMODE", nullptr},
    {37384, AsShort, "TIFFTAG_LIGHT", nullptr},
    {37385, AsShort, "TIFFTAG_FLASH", nullptr},
    {37386, AsRational, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT"},
    // The readers store the two sub-second tags crosswise; this pairs them
    // back under their own tags.
    {37521, AsAscii, "TIFFTAG_SUBSECTIMEDIGITIZED", nullptr},
    {37522, AsAscii, "TIFFTAG_SUBSECTIMEORIGINAL", nullptr},
    {41486, AsRational, "TIFFTAG_FOCALX", "TIFFTAG_FOCALXRAT"},
    {41487, AsRational, "TIFFTAG_FOCALY", "TIFFTAG_FOCALYRAT"},
    {41488, AsShort, "TIFFTAG_FOCALUNIT", nullptr},
    {41495, AsShort, "TIFFTAG_SENSEMETHOD", nullptr},
    {41729, AsUndefinedByte, "TIFFTAG_SCENETYPE", nullptr},
    {41986, AsShort, "TIFFTAG_EXPMODE", nullptr},
    {41987, AsShort, "TIFFTAG_WBMODE", nullptr},
    {41989, AsShort, "TIFFTAG_FL35", nullptr},
    {41992, AsShort, "TIFFTAG_CONT", nullptr},
    {41993, AsShort, "TIFFTAG_SAT", nullptr},
    {41994, AsShort, "TIFFTAG_SHARP", nullptr},
    {41996, AsShort, "TIFFTAG_DIST", nullptr},
};

const DirectoryRow kGpsRows[] = {
    {0, AsByteArray, "GPSVersionID", nullptr},
    {1, AsAscii, "GPSLatitudeRef", nullptr},
    {2, AsRationalArray, "GPSLatitudeRAT", nullptr},
    {3, AsAscii, "GPSLongitudeRef", nullptr},
    {4, AsRationalArray, "GPSLongitudeRAT", nullptr},
    {5, AsByte, "GPSAltitudeRef", nullptr},
    {6, AsRationalArray, "GPSAltitudeRAT", nullptr},
    {7, AsTime, "GPSTimeStamp", nullptr},
    {8, AsAscii, "GPSSatellites", nullptr},
    {9, AsAscii, "GPSStatus", nullptr},
    {18, AsAscii, "GPSMapDatum", nullptr},
    {27, AsUndefinedText, "GPSProcessingMethod", nullptr},
    {28, AsUndefinedText, "GPSAreaInformation", nullptr},
    {29, AsAscii, "GPSDateStamp", nullptr},
};

constexpr quint16 kTagDateTime = 306;
constexpr quint16 kTagSubSecTime = 37520;
constexpr quint16 kTagSceneCaptureType = 41990;
constexpr quint16 kTagExifVersion = 36864;
constexpr quint16 kTagComponentsConfiguration = 37121;
constexpr quint16 kTagFlashpixVersion = 40960;
constexpr quint16 kTagColorSpace = 40961;
constexpr quint16 kTagPixelXDimension = 40962;
constexpr quint16 kTagPixelYDimension = 40963;

// The element type of a tag as the directory tables define it.
const DirectoryRow* rowOfTag(int tag)
{
    if (tag >= 0 && tag <= 30) {
        for (const DirectoryRow& row : kGpsRows)
            if (row.tag == tag)
                return &row;
        return nullptr;
    }
    for (const DirectoryRow& row : kExifRows)
        if (row.tag == tag)
            return &row;
    for (const DirectoryRow& row : kPrimaryRows)
        if (row.tag == tag)
            return &row;
    return nullptr;
}

quint16 typeOfTag(int tag)
{
    if (const DirectoryRow* found = rowOfTag(tag)) {
        const DirectoryRow& row = *found;
        switch (row.kind) {
        case AsByte:
        case AsByteArray:
            return Tiffer::eByte;
        case AsSRational:
            return Tiffer::eSRational;
        case AsAscii:
            return Tiffer::eAscii;
        case AsUndefinedText:
        case AsUndefinedByte:
            return Tiffer::eUndefined;
        case AsShort:
            return Tiffer::eShort;
        default:
            return Tiffer::eRational;
        }
    }
    return Tiffer::eShort;
}

// A decimal signed 32-bit number, 0 for what is none.
qint32 wholeNumber(const QString& text)
{
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    return ok ? value : 0;
}

// "numerator/denominator" -> the pair, or nothing for another form.
bool exactPair(const QString& text, Rational& pair)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return false;
    pair = {quint32(wholeNumber(parts.at(0))), quint32(wholeNumber(parts.at(1)))};
    return true;
}

} // namespace

bool ExifList::writeTiffUShortTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                  const BaseOptionList& list) const
{
    if (!name)
        return false;
    bool ok = false;
    const int value = list.getInt(QString::fromLatin1(name), 0, ok);
    if (!list.contains(QString::fromLatin1(name), 0))
        return false;
    if (typeOfTag(tag) == Tiffer::eByte)
        dir.setByteArray(quint16(tag), Tiffer::eByte, QByteArray(1, char(value & 0xff)));
    else
        dir.setShort(quint16(tag), quint16(value & 0xffff));
    return true;
}

bool ExifList::writeTiffUCharTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                 const BaseOptionList& list) const
{
    if (!name || !list.contains(QString::fromLatin1(name), 0))
        return false;
    bool ok = false;
    const int value = list.getInt(QString::fromLatin1(name), 0, ok);
    const quint16 type = typeOfTag(tag) == Tiffer::eUndefined ? quint16(Tiffer::eUndefined) : quint16(Tiffer::eByte);
    dir.setByteArray(quint16(tag), type, QByteArray(1, char(value & 0xff)));
    return true;
}

bool ExifList::writeTiffStringTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                  const BaseOptionList& list) const
{
    if (!name || !list.contains(QString::fromLatin1(name), 0))
        return false;
    bool ok = false;
    const QString text = list.getString(QString::fromLatin1(name), 0, ok).toQString();
    if (!text.isEmpty())
        dir.setAscii(quint16(tag), asciiText(text));
    return true;
}

bool ExifList::writeTiffRationalTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                    const BaseOptionList& list, const char* ratName) const
{
    if (!name || !list.contains(QString::fromLatin1(name), 0))
        return false;
    const bool isSigned = typeOfTag(tag) == Tiffer::eSRational;
    bool ok = false;
    Rational pair = TiffDirectoryBuilder::approximate(list.getDouble(QString::fromLatin1(name), 0, ok), isSigned);
    if (ratName && list.contains(QString::fromLatin1(ratName), 0)) {
        Rational exact;
        if (exactPair(list.getString(QString::fromLatin1(ratName), 0, ok).toQString(), exact))
            pair = exact;
    }
    dir.setRationals(quint16(tag), {pair}, isSigned);
    return true;
}

bool ExifList::writeTiffRationalArrayTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                         const BaseOptionList& list) const
{
    if (!name) {
        qDebug("ExifList::writeTiffRationalArrayTag() - NULL tag name");
        return false;
    }
    if (!list.contains(QString::fromLatin1(name), 0))
        return false;
    bool ok = false;
    const QString text = list.getString(QString::fromLatin1(name), 0, ok).toQString();
    if (text.simplified().isEmpty())
        return false;
    QVector<Rational> pairs;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList parts = item.split(QLatin1Char('/'));
        const double numerator = parts.at(0).toDouble();
        const double denominator = parts.size() == 2 ? parts.at(1).toDouble() : 1.0;
        if (denominator == 0 || std::isnan(numerator) || std::isnan(denominator))
            pairs.append({0, 1});
        else
            pairs.append({quint32(qint64(std::trunc(numerator))), quint32(qint64(std::trunc(denominator)))});
    }
    dir.setRationals(quint16(tag), pairs);
    return true;
}

bool ExifList::writeExifGPSTimeStamp(TiffDirectoryBuilder& dir, int tag, const char* name,
                                     const BaseOptionList& list) const
{
    if (!name) {
        qDebug("ExifList::writeExifGPSTimeStamp() - NULL tag name");
        return false;
    }
    if (!list.contains(QString::fromLatin1(name), 0))
        return false;
    bool ok = false;
    const QString text = list.getString(QString::fromLatin1(name), 0, ok).toQString();
    const QStringList parts = text.simplified().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return false;
    QVector<Rational> pairs{{quint32(wholeNumber(parts.at(0))), 1}, {quint32(wholeNumber(parts.at(1))), 1}};
    const QString& seconds = parts.at(2);
    const int point = seconds.indexOf(QLatin1Char('.'));
    if (point < 0) {
        pairs.append({quint32(wholeNumber(seconds)), 1});
    } else {
        // Thousandths: a shorter fraction is read as if padded with zeros.
        const QString fraction = (seconds.mid(point + 1) + QStringLiteral("000")).left(3);
        pairs.append({quint32(wholeNumber(seconds.left(point)) * 1000 + wholeNumber(fraction)), 1000});
    }
    dir.setRationals(quint16(tag), pairs);
    return true;
}

bool ExifList::writeTiffUCharArrayTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                      const BaseOptionList& list) const
{
    if (!name || !list.contains(QString::fromLatin1(name), 0))
        return false;
    bool ok = false;
    const QVariant value = list.getVariant(QString::fromLatin1(name), 0, ok);
    if (!value.isValid() || !value.canConvert<int2Array>())
        return false;
    const int2Array array = value.value<int2Array>();
    QByteArray bytes;
    for (int col = 0; col < array.cols; ++col)
        for (int row = 0; row < array.rows; ++row)
            bytes.append(char(array.get(col, row) & 0xff));
    if (bytes.isEmpty())
        return false;
    dir.setByteArray(quint16(tag), Tiffer::eByte, bytes);
    return true;
}

QByteArray ExifList::asciiText(const QString& text)
{
    return text.toUtf8();
}

void ExifList::buildPrimaryEntries(TiffDirectoryBuilder& ifd0, const QDateTime& now) const
{
    // A blank text (a copyright of spaces) says nothing: it is left out.
    bool ok = false;
    for (const DirectoryRow& row : kPrimaryRows)
        if (!ifd0.contains(row.tag) && !getString(QString::fromLatin1(row.field), 0, ok).toQString().trimmed().isEmpty())
            writeTiffStringTag(ifd0, row.tag, row.field, *this);
    if (!ifd0.contains(kTagDateTime))
        ifd0.setAscii(kTagDateTime, now.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1());
}

void ExifList::buildExifDirectory(TiffDirectoryBuilder& dir, const ImageFacts& facts, const QDateTime& now) const
{
    for (const DirectoryRow& row : kExifRows) {
        switch (row.kind) {
        case AsAscii:
            writeTiffStringTag(dir, row.tag, row.field, *this);
            break;
        case AsShort:
            writeTiffUShortTag(dir, row.tag, row.field, *this);
            break;
        case AsByte:
        case AsUndefinedByte:
            writeTiffUCharTag(dir, row.tag, row.field, *this);
            break;
        default:
            writeTiffRationalTag(dir, row.tag, row.field, *this, row.ratField);
            break;
        }
    }
    if (!writeTiffUShortTag(dir, kTagSceneCaptureType, "TIFFTAG_SCENECAPTURETYPE", *this))
        writeTiffUShortTag(dir, kTagSceneCaptureType, "TIFFTAG_CAPT", *this);
    dir.setAscii(kTagSubSecTime, now.toString(QStringLiteral("zzz")).toLatin1());
    dir.setByteArray(kTagExifVersion, Tiffer::eUndefined, QByteArray("0230", 4));
    dir.setByteArray(kTagFlashpixVersion, Tiffer::eUndefined, QByteArray("0100", 4));
    // Y, Cb, Cr for a JPEG's components. The entry belongs to compressed
    // data only: an uncompressed TIFF's components are told by its own
    // PhotometricInterpretation, and readers refuse the entry there.
    if (facts.ycc)
        dir.setByteArray(kTagComponentsConfiguration, Tiffer::eUndefined, QByteArray("\x01\x02\x03\x00", 4));
    dir.setShort(kTagColorSpace, facts.srgb ? 1 : 0xffff);
    // The pixel dimensions, like the components, describe compressed data.
    if (facts.ycc && facts.width > 0 && facts.height > 0) {
        dir.setLong(kTagPixelXDimension, quint32(facts.width));
        dir.setLong(kTagPixelYDimension, quint32(facts.height));
    }
}

QString ExifList::standardProcessingMethod(const QString& text, bool required)
{
    // The GPS directory names how the position was found by one of the
    // methods the standard knows; another text stays in the XMP packet
    // only. Where the directory must name one (a TIFF's), a method not named
    // or named otherwise is a receiver's: the program takes positions only
    // from files, never typed in.
    static const char* const kKnown[] = {"GPS", "CELLID", "WLAN", "MANUAL"};
    const QString named = text.trimmed().toUpper();
    for (const char* known : kKnown) {
        if (named == QLatin1String(known))
            return named;
    }
    return required ? QStringLiteral("GPS") : QString();
}

bool ExifList::buildGpsDirectory(TiffDirectoryBuilder& dir, bool namedMethod) const
{
    if (!contains(kGPSLatitudeRAT, 0) || !contains(kGPSLongitudeRAT, 0))
        return false;
    for (const DirectoryRow& row : kGpsRows) {
        switch (row.kind) {
        case AsByteArray:
            writeTiffUCharArrayTag(dir, row.tag, row.field, *this);
            break;
        case AsAscii:
            writeTiffStringTag(dir, row.tag, row.field, *this);
            break;
        case AsRationalArray:
            writeTiffRationalArrayTag(dir, row.tag, row.field, *this);
            break;
        case AsByte:
            writeTiffUCharTag(dir, row.tag, row.field, *this);
            break;
        case AsTime:
            writeExifGPSTimeStamp(dir, row.tag, row.field, *this);
            break;
        case AsUndefinedText: {
            bool ok = false;
            // With the character code readers look for in front.
            QString text = getString(QString::fromLatin1(row.field), 0, ok).toQString();
            if (!contains(QString::fromLatin1(row.field), 0))
                text.clear();
            if (row.tag == kGpsProcessingMethodTag)
                text = standardProcessingMethod(text, namedMethod);
            if (!text.isEmpty())
                dir.setByteArray(row.tag, Tiffer::eUndefined, characterCodedBytes(text, dir.bigEndian()));
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void ExifList::tiffFixOffsets(unsigned char* buffer, int length, int delta) const
{
    if (!buffer || length <= 10)
        return;
    const bool big = buffer[0] == 'M';
    auto word = [&](int at) {
        return big ? quint16(buffer[at] << 8 | buffer[at + 1]) : quint16(buffer[at + 1] << 8 | buffer[at]);
    };
    auto dword = [&](int at) {
        return big ? quint32(word(at)) << 16 | word(at + 2) : quint32(word(at + 2)) << 16 | word(at);
    };
    auto putDword = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            buffer[at + i] = static_cast<unsigned char>(value >> (big ? 24 - 8 * i : 8 * i));
    };
    const qint16 n = qint16(word(8));
    for (int i = 0; i < n; ++i) {
        const int at = 10 + 12 * i;
        if (at + 12 > length)
            break;
        const quint16 type = word(at + 2);
        const quint64 count = dword(at + 4);
        const unsigned width = type == 0 ? 0 : Tiffer::typeWidth(type);
        if (width == 0 || type > Tiffer::eDouble || count * width > 4)
            putDword(at + 8, dword(at + 8) + quint32(delta));
    }
}

namespace {

// Appends `bytes` at the end of the handle's stream, first padding it to an
// even length; the offset of the first byte, or -1.
qint64 appendToStream(TIFF* out, const QByteArray& bytes)
{
    thandle_t client = TIFFClientdata(out);
    TIFFSeekProc seek = TIFFGetSeekProc(out);
    TIFFReadWriteProc write = TIFFGetWriteProc(out);
    toff_t end = seek(client, 0, SEEK_END);
    if (end == toff_t(-1))
        return -1;
    if (end & 1) {
        const char pad = 0;
        if (write(client, const_cast<char*>(&pad), 1) != 1)
            return -1;
        ++end;
    }
    if (write(client, const_cast<char*>(bytes.constData()), tmsize_t(bytes.size())) != tmsize_t(bytes.size()))
        return -1;
    return qint64(end);
}

} // namespace

bool ExifList::outputExifIFD(tiff* out, const ImageFacts& facts) const
{
    if (!out) {
        qDebug("ExifList::outputExifIFD() - NULL tiff pointer");
        return false;
    }
    const bool big = TIFFIsBigEndian(out) != 0;
    const QDateTime now = QDateTime::currentDateTime();
    // The first directory's entries go into the handle's own directory,
    // where the caller has not set them already.
    TiffDirectoryBuilder primary(big);
    buildPrimaryEntries(primary, now);
    const struct {
        quint16 tag;
        ttag_t libtiffTag;
    } primaryTags[] = {{270, TIFFTAG_IMAGEDESCRIPTION}, {271, TIFFTAG_MAKE}, {272, TIFFTAG_MODEL},
                       {315, TIFFTAG_ARTIST}, {33432, TIFFTAG_COPYRIGHT}, {kTagDateTime, TIFFTAG_DATETIME}};
    for (const auto& entry : primaryTags) {
        char* held = nullptr;
        if (!primary.contains(entry.tag) || (TIFFGetField(out, entry.libtiffTag, &held) && held && *held))
            continue;
        bool ok = false;
        QByteArray text;
        if (entry.tag == kTagDateTime) {
            text = now.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        } else {
            const DirectoryRow* row = rowOfTag(entry.tag);
            text = asciiText(getString(QString::fromLatin1(row->field), 0, ok).toQString());
        }
        TIFFSetField(out, entry.libtiffTag, text.constData());
    }
    TiffDirectoryBuilder exif(big);
    buildExifDirectory(exif, facts, now);
    // Written at the end of the stream, the directory's offsets are known
    // only then: it is built at 8 and moved.
    auto place = [this, out](const TiffDirectoryBuilder& dir) -> qint64 {
        QByteArray bytes = dir.tiff();
        thandle_t client = TIFFClientdata(out);
        const toff_t end = TIFFGetSeekProc(out)(client, 0, SEEK_END);
        if (end == toff_t(-1))
            return -1;
        const qint64 at = qint64(end + (end & 1));
        tiffFixOffsets(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), int(at - 8));
        return appendToStream(out, bytes.mid(8)) == at ? at : -1;
    };
    const qint64 exifAt = place(exif);
    if (exifAt < 0) {
        qDebug("ExifList::outputExifIFD() - write failed");
        return false;
    }
    TIFFSetField(out, TIFFTAG_EXIFIFD, quint64(exifAt));
    TiffDirectoryBuilder gps(big);
    if (!buildGpsDirectory(gps, true))
        return true;
    const qint64 gpsAt = place(gps);
    if (gpsAt < 0) {
        qDebug("outputExifIFD - GPS write failed");
        return false;
    }
    TIFFSetField(out, TIFFTAG_GPSIFD, quint64(gpsAt));
    return true;
}

QByteArray ExifList::exifTiff(TiffDirectoryBuilder ifd0, bool withExif, const ImageFacts& facts) const
{
    if (!withExif)
        return ifd0.tiff();
    const QDateTime now = QDateTime::currentDateTime();
    buildPrimaryEntries(ifd0, now);
    TiffDirectoryBuilder exif(ifd0.bigEndian());
    buildExifDirectory(exif, facts, now);
    TiffDirectoryBuilder gps(ifd0.bigEndian());
    const bool hasGps = buildGpsDirectory(gps);
    // Links first, so the first directory has its final size.
    ifd0.setLong(TIFFTAG_EXIFIFD, 0);
    if (hasGps)
        ifd0.setLong(TIFFTAG_GPSIFD, 0);
    const quint32 exifAt = 8 + ifd0.directorySize();
    const quint32 gpsAt = exifAt + exif.directorySize();
    ifd0.setLong(TIFFTAG_EXIFIFD, exifAt);
    if (hasGps)
        ifd0.setLong(TIFFTAG_GPSIFD, gpsAt);
    QByteArray bytes = ifd0.tiff() + exif.directory(exifAt);
    if (hasGps)
        bytes += gps.directory(gpsAt);
    return bytes;
}
