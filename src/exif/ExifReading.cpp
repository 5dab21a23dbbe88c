// Filling an ExifList from TIFF directories through Tiffer: which tag goes
// to which field in which form, for the file route and the parser route
// (ExifList.h tells how they differ), and the GPS directory.
#include "exif/ExifList.h"

#include "core/base/ByteOrder.h"
#include "core/base/BError.h"
#include "exif/TiffHandleDevice.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <tiffio.h>

namespace {

using Entry = Tiffer::TagData;

// Caps on what one tag may bring in, whatever its count claims.
constexpr qint64 kMaxTextBytes = 64 * 1024;
constexpr qint64 kMaxIptcBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxCfaBytes = 64 * 1024;

enum class Route { File, Parser };

enum Tag : unsigned short {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kImageDescription = 270,
    kMake = 271,
    kModel = 272,
    kOrientation = 274,
    kXResolution = 282,
    kYResolution = 283,
    kResolutionUnit = 296,
    kSoftware = 305,
    kDateTime = 306,
    kArtist = 315,
    kJpegOffset = 513,
    kJpegLength = 514,
    kCfaRepeatPatternDim = 33421,
    kTiffEpCfaPattern = 33422,
    kCopyright = 33432,
    kExposureTime = 33434,
    kFNumber = 33437,
    kIptc = 33723,
    kExifIfd = 34665,
    kExposureProgram = 34850,
    kGpsIfd = 34853,
    kIso = 34855,
    kDateTimeOriginal = 36867,
    kDateTimeDigitized = 36868,
    kShutterSpeed = 37377,
    kApertureValue = 37378,
    kBrightness = 37379,
    kExposureBias = 37380,
    kMaxAperture = 37381,
    kMeteringMode = 37383,
    kLightSource = 37384,
    kFlash = 37385,
    kFocalLength = 37386,
    kExposureIndex = 37397,
    kSubSecTime = 37520,
    kSubSecTimeOriginal = 37521,
    kSubSecTimeDigitized = 37522,
    kSensingMethod = 41495,
    kSceneType = 41729,
    kExifCfaPattern = 41730,
    kExposureMode = 41986,
    kWhiteBalance = 41987,
    kFocalLength35 = 41989,
    kSceneCaptureType = 41990,
    kContrast = 41992,
    kSaturation = 41993,
    kSharpness = 41994,
    kSubjectDistanceRange = 41996,
};

enum GpsTag : unsigned short {
    kGpsVersionId = 0,
    kGpsLatitudeRef = 1,
    kGpsLatitude = 2,
    kGpsLongitudeRef = 3,
    kGpsLongitude = 4,
    kGpsAltitudeRef = 5,
    kGpsAltitude = 6,
    kGpsTimeStamp = 7,
    kGpsSatellites = 8,
    kGpsStatus = 9,
    kGpsMeasureMode = 10,
    kGpsMapDatum = 18,
    kGpsProcessingMethod = 27,
    kGpsAreaInformation = 28,
    kGpsDateStamp = 29,
};

// The parser route reads every one of these from every directory.
const QSet<unsigned short> kParserTags = {
    kImageWidth, kImageLength, kBitsPerSample, kCompression, kImageDescription, kMake, kModel,
    kOrientation, kXResolution, kYResolution, kResolutionUnit, kSoftware, kDateTime, kCopyright, kArtist,
    kExposureTime, kFNumber, kIptc, kExifIfd, kExposureProgram, kGpsIfd, kIso, kDateTimeOriginal,
    kDateTimeDigitized, kShutterSpeed, kApertureValue, kBrightness, kExposureBias, kMaxAperture,
    kMeteringMode, kLightSource, kFlash, kFocalLength, kExposureIndex, kSubSecTime,
    kSubSecTimeOriginal, kSubSecTimeDigitized, kSensingMethod, kSceneType, kExifCfaPattern,
    kExposureMode, kWhiteBalance, kFocalLength35, kSceneCaptureType, kContrast, kSaturation,
    kSharpness, kSubjectDistanceRange,
};

// The file route reads each tag from the directory where it belongs.
const QSet<unsigned short> kFileIfd0Tags = {
    kImageWidth, kBitsPerSample, kCompression, kImageLength, kMake, kModel, kDateTime,
    kDateTimeOriginal, kDateTimeDigitized, kSubSecTime, kSubSecTimeDigitized, kSubSecTimeOriginal,
    kSoftware, kImageDescription, kCopyright, kArtist, kIptc, kOrientation, kXResolution, kYResolution,
    kResolutionUnit, kExposureTime, kFNumber, kExposureProgram, kMaxAperture, kApertureValue,
    kExposureBias, kMeteringMode, kFlash, kFocalLength, kIso, kExposureIndex, kExifIfd, kGpsIfd,
};

const QSet<unsigned short> kFileExifTags = {
    kMake, kModel, kExposureTime, kFNumber, kExposureProgram, kLightSource, kMaxAperture,
    kApertureValue, kShutterSpeed, kBrightness, kSensingMethod, kSceneType, kSceneCaptureType,
    kSubSecTime, kSubSecTimeDigitized, kSubSecTimeOriginal, kExposureMode, kWhiteBalance,
    kFocalLength35, kContrast, kSaturation, kSharpness, kSubjectDistanceRange, kExposureBias,
    kMeteringMode, kFlash, kFocalLength, kIso, kDateTimeOriginal, kDateTimeDigitized,
    kExifCfaPattern,
};

template <typename T>
T hostValue(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

bool isRational(const Entry* entry)
{
    return entry && (entry->type == Tiffer::eRational || entry->type == Tiffer::eSRational);
}

// An entry whose data the file cannot hold is corrupt: none of its values
// is used, even where the first of them would lie inside the file.
void requireWholeData(const Tiffer::IfdBase& ifd, unsigned short tag)
{
    const Entry* entry = ifd.tags.value(tag);
    if (!entry || entry->value.isValid())
        return;
    const quint64 size = quint64(entry->count) * Tiffer::typeWidth(entry->type);
    const quint64 start = unsigned(ifd.base + ifd.valueBase + entry->offset);
    if (start + size > quint64(ifd.device->size()))
        THROW_BERROR(QStringLiteral("Tag %1: %2 bytes at %3 run past the end of the data")
                         .arg(tag)
                         .arg(size)
                         .arg(start),
                     BError::eReadError);
}

// At most maxBytes of a tag's data; -1 when the directory has no such tag.
qint64 readTag(Tiffer::IfdBase& ifd, unsigned short tag, QByteArray& out, bool fixEndian, qint64 maxBytes)
{
    requireWholeData(ifd, tag);
    return ifd.read(tag, out, fixEndian, maxBytes);
}

// A value truncated toward zero; nothing for what no integer can hold.
std::optional<qint64> truncated(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return std::nullopt;
    return qint64(value);
}

// The first value of an integer, byte, rational or floating entry; a
// rational is truncated toward zero.
std::optional<qint64> firstInteger(Tiffer::IfdBase& ifd, unsigned short tag)
{
    const Entry* entry = ifd.tags.value(tag);
    if (!entry)
        return std::nullopt;
    if (entry->value.isValid()) {
        const int type = entry->value.userType();
        if (type == QMetaType::Float || type == QMetaType::Double)
            return truncated(entry->value.toDouble());
        return entry->value.toLongLong();
    }
    const qint64 width = Tiffer::typeWidth(entry->type);
    QByteArray bytes;
    if (entry->type == Tiffer::eAscii || width == 0 || readTag(ifd, tag, bytes, true, width) < width)
        return std::nullopt;
    const char* p = bytes.constData();
    switch (entry->type) {
    case Tiffer::eSByte:
        return qint8(p[0]);
    case Tiffer::eShort:
        return hostValue<quint16>(p);
    case Tiffer::eSShort:
        return hostValue<qint16>(p);
    case Tiffer::eLong:
    case Tiffer::eIfd:
        return hostValue<quint32>(p);
    case Tiffer::eSLong:
        return hostValue<qint32>(p);
    case Tiffer::eLong8:
    case Tiffer::eIfd8:
        return qint64(qMin<quint64>(hostValue<quint64>(p), quint64(std::numeric_limits<qint64>::max())));
    case Tiffer::eSLong8:
        return hostValue<qint64>(p);
    case Tiffer::eRational: {
        const quint32 d = hostValue<quint32>(p + 4);
        return d ? qint64(hostValue<quint32>(p) / d) : 0;
    }
    case Tiffer::eSRational: {
        const qint32 d = hostValue<qint32>(p + 4);
        return d ? truncated(double(hostValue<qint32>(p)) / d) : 0;
    }
    case Tiffer::eFloat:
        return truncated(hostValue<float>(p));
    case Tiffer::eDouble:
        return truncated(hostValue<double>(p));
    default:
        return uchar(p[0]);
    }
}

// A tag's characters up to the first zero byte: UTF-8 when they are valid
// UTF-8 (as current writers put them), else Latin-1.
std::optional<QString> textOf(Tiffer::IfdBase& ifd, unsigned short tag)
{
    QByteArray bytes;
    if (readTag(ifd, tag, bytes, true, kMaxTextBytes) < 0)
        return std::nullopt;
    const int zero = bytes.indexOf('\0');
    const QByteArray text = zero < 0 ? bytes : bytes.left(zero);
    return ExifList::textFromBytes(text.constData(), text.size());
}

struct Pair {
    quint32 n = 0;
    quint32 d = 0;
};

// The first `count` pairs of a rational entry, in host order.
bool readPairs(Tiffer::IfdBase& ifd, unsigned short tag, int count, Pair* pairs)
{
    if (!isRational(ifd.tags.value(tag)))
        return false;
    QByteArray bytes;
    if (readTag(ifd, tag, bytes, true, 8 * count) < 8 * count)
        return false;
    for (int i = 0; i < count; ++i)
        pairs[i] = {hostValue<quint32>(bytes.constData() + 8 * i),
                    hostValue<quint32>(bytes.constData() + 8 * i + 4)};
    return true;
}

// A zero denominator gives 0, as it always did through libtiff: an
// infinite aperture or exposure is no value anyone can use.
double quotient(const Pair& pair, bool isSigned)
{
    if (pair.d == 0)
        return 0.0;
    return isSigned ? double(qint32(pair.n)) / double(qint32(pair.d))
                    : double(pair.n) / double(pair.d);
}

// The file route keeps the single precision its values always had.
double inRoutePrecision(double value, Route route)
{
    return route == Route::File ? double(float(value)) : value;
}

// Which values of a rational tag the file route stores.
enum class Keep { Always, NonZero, NotZeroOrOne };

// Integer widths of the file route.
enum class Width { Signed16, Unsigned16, Unsigned8, Bits32 };

qint64 inWidth(qint64 value, Width width)
{
    switch (width) {
    case Width::Signed16:
        return qint16(value);
    case Width::Unsigned16:
        return quint16(value);
    case Width::Unsigned8:
        return quint8(value);
    case Width::Bits32:
        break;
    }
    return qint32(value);
}

QString padded(qint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
}

// hh:mm:ss, with thousandths of a second rounded to hundredths when there
// is a fraction.
QString timeText(qint64 hours, qint64 minutes, double seconds)
{
    const qint64 whole = truncated(seconds).value_or(0);
    const qint64 fraction = 10 * (truncated((seconds + 0.005) * 100).value_or(0) - whole * 100);
    QString text = padded(hours, 2) + QLatin1Char(':') + padded(minutes, 2) + QLatin1Char(':')
        + padded(whole, 2);
    if (fraction != 0)
        text += QLatin1Char('.') + padded(fraction, 3);
    return text;
}

QString cfaValuesText(const char* bytes, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::number(uchar(bytes[i])) + QLatin1Char(' ');
    return text;
}

void storeCfaPattern(ExifList& list, int columns, int rows, const char* values)
{
    const QString valuesText = cfaValuesText(values, columns * rows);
    list.setInt(ExifList::kCFAPatternColumns, 0, columns, false);
    list.setInt(ExifList::kCFAPatternRows, 0, rows, false);
    list.setString(ExifList::kCFAPatternValues, 0, valuesText, false);
    list.setString(ExifList::kCFAPattern, 0,
                   QStringLiteral("%1 %2 ").arg(columns).arg(rows) + valuesText, false);
}

// The offset of the directory an entry points to; nothing for 0 or an
// entry that holds no single number.
std::optional<quint32> directoryOffset(const Tiffer::IfdBase& ifd, unsigned short tag)
{
    const Entry* entry = ifd.tags.value(tag);
    if (!entry || !entry->value.isValid())
        return std::nullopt;
    const quint32 offset = entry->value.toUInt();
    return offset ? std::optional<quint32>(offset) : std::nullopt;
}

struct Header {
    bool littleEndian = false;
    bool bigTiff = false;
    quint32 firstIfd = 0;
};

// A classic TIFF header (version 42), or a BigTIFF one (43: 8-byte offsets,
// then the 8-byte offset of the first directory, which must fit in 32 bits
// like every offset followed here).
std::optional<Header> readHeader(QIODevice& device)
{
    char bytes[16];
    if (!device.seek(0) || device.read(bytes, 8) != 8)
        return std::nullopt;
    Header header;
    if (bytes[0] == 'I' && bytes[1] == 'I')
        header.littleEndian = true;
    else if (bytes[0] != 'M' || bytes[1] != 'M')
        return std::nullopt;
    const quint16 version = byteorder::get16(bytes + 2, header.littleEndian);
    if (version == 42) {
        header.firstIfd = byteorder::get32(bytes + 4, header.littleEndian);
        return header;
    }
    if (version != 43 || byteorder::get16(bytes + 4, header.littleEndian) != 8
        || byteorder::get16(bytes + 6, header.littleEndian) != 0 || device.read(bytes + 8, 8) != 8)
        return std::nullopt;
    const quint64 first = byteorder::get64(bytes + 8, header.littleEndian);
    if (first > 0xFFFFFFFFu)
        return std::nullopt;
    header.bigTiff = true;
    header.firstIfd = quint32(first);
    return header;
}

// The link to the next directory of the chain; nothing at its end or
// beyond 32 bits.
std::optional<quint32> nextDirectory(QIODevice& device, const Tiffer::IfdBase& ifd)
{
    const qint64 link = qint64(ifd.linkPosition());
    const int width = int(ifd.linkBytes());
    char bytes[8];
    if (link + width > device.size() || !device.seek(link) || device.read(bytes, width) != width)
        return std::nullopt;
    const quint64 offset = ifd.bigTiff ? byteorder::get64(bytes, ifd.littleEndian) : byteorder::get32(bytes, ifd.littleEndian);
    return offset && offset <= 0xFFFFFFFFu ? std::optional<quint32>(quint32(offset)) : std::nullopt;
}

// The file route skips what it cannot read; the parser route lets it out.
template <typename Action>
void guarded(Route route, unsigned short tag, Action action)
{
    if (route == Route::Parser) {
        action();
        return;
    }
    try {
        action();
    } catch (const BError& e) {
        qDebug().noquote() << QStringLiteral("ExifList: tag %1 skipped:").arg(tag) << e.errorMessage();
    }
}

// Stores the tags of one parsed directory, in ascending tag order, which
// lets the recorded APEX values win over those derived from ExposureTime
// and FNumber, and DateTimeOriginal and DateTimeDigitized over DateTime.
class DirectoryReader
{
public:
    DirectoryReader(ExifList& list, Tiffer::Ifd& ifd, Route route, bool exifDirectory)
        : m_list(list), m_ifd(ifd), m_route(route), m_exifDirectory(exifDirectory)
    {
    }

    void readAll()
    {
        const QList<unsigned short> tags = m_ifd.tags.keys();
        for (unsigned short tag : tags)
            guarded(m_route, tag, [&] { store(tag); });
    }

private:
    void store(unsigned short tag)
    {
        switch (tag) {
        case kImageWidth:
            storeInteger(tag, "TIFFTAG_IMAGEWIDTH", Width::Bits32);
            break;
        case kImageLength:
            storeInteger(tag, "TIFFTAG_IMAGELENGTH", Width::Bits32);
            break;
        case kBitsPerSample:
            storeInteger(tag, "TIFFTAG_BITSPERSAMPLE", Width::Signed16);
            break;
        case kCompression:
            storeInteger(tag, "TIFFTAG_COMPRESSION", Width::Unsigned16);
            break;
        case kOrientation:
            storeInteger(tag, "TIFFTAG_ORIENTATION", Width::Unsigned16);
            break;
        case kResolutionUnit:
            storeInteger(tag, "TIFFTAG_RESOLUTIONUNIT", Width::Signed16);
            break;
        case kExposureProgram:
            storeInteger(tag, "TIFFTAG_EXPOSUREPROGRAM", Width::Signed16);
            break;
        case kIso:
            storeInteger(tag, "TIFFTAG_ISO", Width::Unsigned16);
            break;
        case kMeteringMode:
            storeInteger(tag, "TIFFTAG_METERINGMODE", Width::Signed16);
            break;
        case kLightSource:
            storeInteger(tag, "TIFFTAG_LIGHT", Width::Signed16);
            break;
        case kFlash:
            storeInteger(tag, "TIFFTAG_FLASH", Width::Signed16);
            break;
        case kExposureIndex:
            storeInteger(tag, "TIFFTAG_EXPOSUREINDEX", Width::Signed16);
            break;
        case kSensingMethod:
            storeInteger(tag, "TIFFTAG_SENSEMETHOD", Width::Unsigned8);
            break;
        case kSceneType:
            storeInteger(tag, "TIFFTAG_SCENETYPE", Width::Unsigned8);
            break;
        case kExposureMode:
            storeInteger(tag, "TIFFTAG_EXPMODE", Width::Signed16);
            break;
        case kWhiteBalance:
            storeInteger(tag, "TIFFTAG_WBMODE", Width::Signed16);
            break;
        case kFocalLength35:
            storeInteger(tag, "TIFFTAG_FL35", Width::Signed16);
            break;
        case kSceneCaptureType:
            storeInteger(tag, "TIFFTAG_SCENECAPTURETYPE", Width::Unsigned8);
            if (m_route == Route::File)
                storeInteger(tag, "TIFFTAG_CAPT", Width::Signed16);
            break;
        case kContrast:
            storeInteger(tag, "TIFFTAG_CONT", Width::Signed16);
            break;
        case kSaturation:
            storeInteger(tag, "TIFFTAG_SAT", Width::Signed16);
            break;
        case kSharpness:
            storeInteger(tag, "TIFFTAG_SHARP", Width::Signed16);
            break;
        case kSubjectDistanceRange:
            storeInteger(tag, "TIFFTAG_DIST", Width::Signed16);
            break;

        case kImageDescription:
            storeText(tag, {"TIFFTAG_IMAGEDESCRIPTION"});
            break;
        case kMake:
            storeText(tag, {"TIFFTAG_MAKE"});
            break;
        case kModel:
            storeText(tag, {"TIFFTAG_MODEL"});
            break;
        case kSoftware:
            storeText(tag, {"TIFFTAG_SOFTWARE"});
            break;
        case kCopyright:
            storeText(tag, {"TIFFTAG_COPYRIGHT"});
            break;
        case kArtist:
            storeText(tag, {"TIFFTAG_ARTIST"});
            break;
        case kDateTime:
            storeText(tag, {"TIFFTAG_DATETIME", "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_DIGITZEDDATETIME"});
            break;
        case kDateTimeOriginal:
            storeText(tag, {"TIFFTAG_ORIGINALDATETIME"});
            break;
        case kDateTimeDigitized:
            storeText(tag, {"TIFFTAG_DIGITZEDDATETIME"});
            break;
        case kSubSecTime:
            storeText(tag, {"TIFFTAG_SUBSECTIME"});
            break;
        // Crosswise: the EXIF writer pairs them back the same way.
        case kSubSecTimeOriginal:
            storeText(tag, {"TIFFTAG_SUBSECTIMEDIGITIZED"});
            break;
        case kSubSecTimeDigitized:
            storeText(tag, {"TIFFTAG_SUBSECTIMEORIGINAL"});
            break;

        case kXResolution:
            storeRational(tag, "TIFFTAG_XRESOLUTION", "TIFFTAG_XRESOLUTIONRAT", false, Keep::Always);
            break;
        case kYResolution:
            storeRational(tag, "TIFFTAG_YRESOLUTION", "TIFFTAG_YRESOLUTIONRAT", false, Keep::Always);
            break;
        case kExposureTime:
            if (const auto t = storeRational(tag, "TIFFTAG_EXPOSEURETIME", "TIFFTAG_EXPOSEURETIMERAT",
                                             false, Keep::NonZero))
                storeApex("TIFFTAG_SHUTTER", *t, -1.0);
            break;
        case kFNumber:
            if (const auto n = storeRational(tag, "TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT", false,
                                             Keep::NonZero))
                storeApex("TIFFTAG_APERTURE", *n, 2.0);
            break;
        case kShutterSpeed:
            storeRational(tag, "TIFFTAG_SHUTTER", "TIFFTAG_SHUTTERRAT", true, Keep::NonZero);
            break;
        case kApertureValue:
            storeRational(tag, "TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT", false, Keep::NotZeroOrOne);
            break;
        case kBrightness:
            storeRational(tag, "TIFFTAG_BRIGHTNESS", "TIFFTAG_BRIGHTNESSRAT", true, Keep::Always);
            break;
        case kExposureBias:
            storeRational(tag, "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", true,
                          m_exifDirectory ? Keep::Always : Keep::NonZero);
            break;
        case kMaxAperture:
            storeRational(tag, "TIFFTAG_MAXAPERTURE", "TIFFTAG_MAXAPERTURERAT", false,
                          Keep::NotZeroOrOne);
            break;
        case kFocalLength:
            storeRational(tag, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT", false,
                          Keep::NotZeroOrOne);
            break;

        case kIptc: {
            // The block's bytes in file order, whatever the entry's type.
            QByteArray block;
            if (readTag(m_ifd, tag, block, false, kMaxIptcBytes) > 0)
                m_list.parseIPTC(block.constData(), block.size());
            break;
        }
        case kExifCfaPattern:
            m_list.parseExifCfaPattern(m_ifd);
            break;
        case kGpsIfd:
            // The file route reads the GPS directory after the thumbnail.
            if (m_route == Route::Parser) {
                if (const auto offset = directoryOffset(m_ifd, tag)) {
                    Tiffer::Ifd gps(*m_ifd.device, *offset, m_ifd.base, m_ifd.littleEndian, 0,
                                    m_ifd.bigTiff);
                    m_list.loadExifGPS(gps);
                }
            }
            break;
        default:
            // ExifIFD: followed by the caller.
            break;
        }
    }

    void storeInteger(unsigned short tag, const char* field, Width width)
    {
        if (const auto value = firstInteger(m_ifd, tag))
            m_list.setInt(QLatin1String(field), 0,
                          int(m_route == Route::File ? inWidth(*value, width) : qint32(*value)));
    }

    void storeText(unsigned short tag, std::initializer_list<const char*> fields)
    {
        if (const auto text = textOf(m_ifd, tag)) {
            for (const char* field : fields)
                m_list.setString(QLatin1String(field), 0, *text);
        }
    }

    // Stores the value and its exact text; the value when stored.
    std::optional<double> storeRational(unsigned short tag, const char* valueField,
                                        const char* textField, bool isSigned, Keep keep)
    {
        Pair pair;
        if (!readPairs(m_ifd, tag, 1, &pair))
            return std::nullopt;
        const double value = inRoutePrecision(quotient(pair, isSigned), m_route);
        if (m_route == Route::File
            && ((keep != Keep::Always && value == 0.0) || (keep == Keep::NotZeroOrOne && value == 1.0)))
            return std::nullopt;
        m_list.setDouble(QLatin1String(valueField), 0, value);
        m_list.setString(QLatin1String(textField), 0,
                         isSigned ? ExifList::ratString(int(pair.n), int(pair.d))
                                  : ExifList::ratString(pair.n, pair.d));
        return value;
    }

    // factor × log2(value): the APEX time or aperture value of an exposure
    // time or f-number. None for a value of 0, which has no logarithm.
    void storeApex(const char* field, double value, double factor)
    {
        if (value > 0.0)
            m_list.setDouble(QLatin1String(field), 0, inRoutePrecision(factor * std::log2(value), m_route));
    }

    ExifList& m_list;
    Tiffer::Ifd& m_ifd;
    Route m_route;
    bool m_exifDirectory;
};

// Cameras that record no maximum aperture write 1 (f/1); the aperture of
// the shot is the better guess.
void fixMaxAperture(ExifList& list)
{
    const QString maxAperture = QStringLiteral("TIFFTAG_MAXAPERTURE");
    const QString aperture = QStringLiteral("TIFFTAG_APERTURE");
    if (list.contains(maxAperture, 0) && float(list.getDouble(maxAperture)) == 1.0f
        && list.contains(aperture, 0))
        list.setDouble(maxAperture, 0, double(float(list.getDouble(aperture))));
}

// The bytes of a GPS tag when their number lies in [minimum, maximum].
std::optional<QByteArray> sizedBytes(Tiffer::IfdBase& ifd, unsigned short tag, int minimum, int maximum)
{
    QByteArray bytes;
    const qint64 got = readTag(ifd, tag, bytes, true, maximum + 1);
    if (got < minimum || got > maximum)
        return std::nullopt;
    return bytes;
}

void readGpsDirectory(ExifList& list, Tiffer::Ifd& gps, Route route)
{
    gps.parse(ExifList::s_gpsTags, false);
    const bool file = route == Route::File;

    // The rationals of a tag when the route accepts their number.
    auto rationals = [&](unsigned short tag, int count, QVector<Pair>& pairs) {
        const Entry* entry = gps.tags.value(tag);
        if (!isRational(entry))
            return false;
        pairs.resize(count);
        if (file)
            return entry->count == unsigned(count) && readPairs(gps, tag, count, pairs.data());
        const auto bytes = sizedBytes(gps, tag, 8 * count, 8 * count + 7);
        if (!bytes)
            return false;
        for (int i = 0; i < count; ++i)
            pairs[i] = {hostValue<quint32>(bytes->constData() + 8 * i),
                        hostValue<quint32>(bytes->constData() + 8 * i + 4)};
        return true;
    };
    auto value = [&](const Pair& pair) { return inRoutePrecision(quotient(pair, false), route); };
    auto pairsText = [&](const QVector<Pair>& pairs) {
        QStringList texts;
        for (const Pair& p : pairs)
            texts << (file ? ExifList::ratString(int(p.n), int(p.d)) : ExifList::ratString(p.n, p.d));
        return texts.join(QLatin1Char(','));
    };
    // A rational with a zero denominator is no number: cameras without a fix
    // write 0/0, which is no position (and never latitude 0, longitude 0).
    auto allDefined = [](const QVector<Pair>& pairs) {
        return std::all_of(pairs.cbegin(), pairs.cend(), [](const Pair& p) { return p.d != 0; });
    };
    auto storeCoordinate = [&](unsigned short tag, int count, int arrayId, int textId) {
        QVector<Pair> pairs;
        if (!rationals(tag, count, pairs) || !allDefined(pairs))
            return;
        float2Array array(count, 1);
        for (int i = 0; i < count; ++i)
            array.set(0, i, value(pairs[i]));
        list.setVariant(arrayId, 0, QVariant::fromValue(array), false);
        list.setString(textId, 0, pairsText(pairs), false);
    };
    auto storeText = [&](unsigned short tag, int id) {
        if (const auto text = textOf(gps, tag))
            list.setString(id, 0, *text, false);
    };
    auto storeBytes = [&](unsigned short tag, int count, int id) {
        const Entry* entry = gps.tags.value(tag);
        QByteArray bytes;
        if (file) {
            if (!entry || entry->count != unsigned(count) || Tiffer::typeWidth(entry->type) != 1
                || readTag(gps, tag, bytes, true, count) != count)
                return;
        } else if (const auto sized = sizedBytes(gps, tag, count, count)) {
            bytes = *sized;
        } else {
            return;
        }
        int2Array array(count, 1);
        for (int i = 0; i < count; ++i)
            array.set(0, i, uchar(bytes[i]));
        list.setVariant(id, 0, QVariant::fromValue(array), false);
    };

    const QList<unsigned short> tags = gps.tags.keys();
    for (unsigned short tag : tags) {
        guarded(route, tag, [&] {
            switch (tag) {
            case kGpsVersionId:
                storeBytes(tag, 4, ExifList::kGPSVersionID);
                break;
            case kGpsMeasureMode:
                storeBytes(tag, 2, ExifList::kGPSMeasureMode);
                break;
            case kGpsLatitude:
                storeCoordinate(tag, 3, ExifList::kGPSLatitude, ExifList::kGPSLatitudeRAT);
                break;
            case kGpsLongitude:
                storeCoordinate(tag, 3, ExifList::kGPSLongitude, ExifList::kGPSLongitudeRAT);
                break;
            case kGpsAltitude:
                storeCoordinate(tag, 1, ExifList::kGPSAltitude, ExifList::kGPSAltitudeRAT);
                break;
            case kGpsAltitudeRef: {
                const Entry* entry = gps.tags.value(tag);
                if (entry->value.isValid())
                    list.setInt(ExifList::kGPSAltitudeRef, 0, entry->value.toInt(), false);
                break;
            }
            case kGpsTimeStamp: {
                QVector<Pair> pairs;
                if (!rationals(tag, 3, pairs) || !allDefined(pairs))
                    break;
                if (file) {
                    list.setString(ExifList::kGPSTimeStamp, 0,
                                   timeText(truncated(value(pairs[0])).value_or(0),
                                            truncated(value(pairs[1])).value_or(0), value(pairs[2])),
                                   false);
                } else {
                    list.setString(ExifList::kGPSTimeStamp, 0,
                                   timeText(pairs[0].n / pairs[0].d, pairs[1].n / pairs[1].d,
                                            value(pairs[2])),
                                   false);
                }
                break;
            }
            case kGpsLatitudeRef:
                storeText(tag, ExifList::kGPSLatitudeRef);
                break;
            case kGpsProcessingMethod:
            case kGpsAreaInformation: {
                QByteArray bytes;
                if (readTag(gps, tag, bytes, true, kMaxTextBytes) < 0)
                    break;
                const QString text = ExifList::characterCodedText(bytes, !gps.littleEndian);
                if (!text.isEmpty())
                    list.setString(tag == kGpsProcessingMethod ? ExifList::kGPSProcessingMethod
                                                               : ExifList::kGPSAreaInformation,
                                   0, text, false);
                break;
            }
            case kGpsLongitudeRef:
                storeText(tag, ExifList::kGPSLongitudeRef);
                break;
            case kGpsSatellites:
                storeText(tag, ExifList::kGPSSatellites);
                break;
            case kGpsStatus:
                storeText(tag, ExifList::kGPSStatus);
                break;
            case kGpsMapDatum:
                storeText(tag, ExifList::kGPSMapDatum);
                break;
            case kGpsDateStamp:
                storeText(tag, ExifList::kGPSDateStamp);
                break;
            default:
                break;
            }
        });
    }
}

// Reads a TIFF structure at position 0 of the device by the file route's
// rules. ifd0Offset 0 takes the header's first directory. 0, or 1 when
// there is no readable header and IFD0.
int readFileRoute(ExifList& list, QIODevice& device, quint32 ifd0Offset)
{
    const auto header = readHeader(device);
    if (!header || header->firstIfd == 0) {
        qDebug() << "ExifList: no TIFF header";
        return 1;
    }
    const bool le = header->littleEndian;
    const bool big = header->bigTiff;
    std::unique_ptr<Tiffer::Ifd> ifd0;
    try {
        ifd0 = std::make_unique<Tiffer::Ifd>(device, ifd0Offset ? ifd0Offset : header->firstIfd, 0, le, 0,
                                             big);
        ifd0->parse(kFileIfd0Tags, false);
    } catch (const BError& e) {
        qDebug().noquote() << "ExifList: IFD0 unreadable:" << e.errorMessage();
        return 1;
    }
    DirectoryReader(list, *ifd0, Route::File, false).readAll();

    if (ifd0->tags.contains(kExifIfd)) {
        const quint32 offset = directoryOffset(*ifd0, kExifIfd).value_or(0);
        try {
            if (offset == 0)
                THROW_BERROR(QStringLiteral("no EXIF directory offset"), BError::eReadError);
            Tiffer::Ifd exif(device, offset, 0, le, 0, big);
            exif.parse(kFileExifTags, false);
            DirectoryReader(list, exif, Route::File, true).readAll();
            fixMaxAperture(list);
        } catch (const BError&) {
            qDebug().noquote() << QStringLiteral("TIFFSetSubDirectory returned an error for offset %1").arg(offset);
        }
    }

    // The thumbnail: the second directory of the chain.
    try {
        std::optional<quint32> ifd1;
        if (ifd0->ifdOffset == header->firstIfd) {
            ifd1 = nextDirectory(device, *ifd0);
        } else {
            const Tiffer::Ifd first(device, header->firstIfd, 0, le, 0, big);
            ifd1 = nextDirectory(device, first);
        }
        if (ifd1) {
            Tiffer::Ifd thumbnail(device, *ifd1, 0, le, 0, big);
            thumbnail.parse({kJpegOffset, kJpegLength}, false);
            const auto offset = firstInteger(thumbnail, kJpegOffset);
            const auto length = firstInteger(thumbnail, kJpegLength);
            if (offset && length) {
                list.setInt(QStringLiteral("TIFFTAG_JPEGIFOFFSET"), 0, qint32(*offset));
                list.setInt(QStringLiteral("TIFFTAG_JPEGIFBYTECOUNT"), 0, qint32(*length));
            }
        }
    } catch (const BError&) {
        // No readable thumbnail directory.
    }

    if (const auto offset = directoryOffset(*ifd0, kGpsIfd)) {
        try {
            Tiffer::Ifd gps(device, *offset, 0, le, 0, big);
            readGpsDirectory(list, gps, Route::File);
        } catch (const BError&) {
            // No readable GPS directory.
        }
    }
    return 0;
}

// The handle's current directory, or 0 when it has none (header-only).
quint32 currentDirectory(tiff* handle)
{
    const uint64_t offset = TIFFCurrentDirOffset(handle);
    return offset <= 0xFFFFFFFFu ? quint32(offset) : 0;
}

QString rationalText(tiff* handle, int tag, int n, bool isSigned)
{
    if (!handle || unsigned(tag) > 65535 || n <= 0)
        return QString();
    TiffHandleDevice device(handle);
    const auto header = readHeader(device);
    const quint32 directory = currentDirectory(handle);
    if (!header || directory == 0)
        return QString();
    try {
        Tiffer::Ifd ifd(device, directory, 0, header->littleEndian, 0, header->bigTiff);
        ifd.parse({static_cast<unsigned short>(tag)}, false);
        QVector<Pair> pairs(n);
        if (!readPairs(ifd, static_cast<unsigned short>(tag), n, pairs.data()))
            return QString();
        QStringList texts;
        for (const Pair& p : pairs)
            texts << (isSigned ? ExifList::ratString(int(p.n), int(p.d)) : ExifList::ratString(p.n, p.d));
        return texts.join(QLatin1Char(','));
    } catch (const BError&) {
        return QString();
    }
}

} // namespace

int ExifList::loadExif(const BString& path)
{
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open file in loadexif";
        return 1;
    }
    if (readFileRoute(*this, file, 0) != 0) {
        qDebug().noquote() << QStringLiteral("Failed to open tiff in loadexif for \"%1\"").arg(path.toQString());
        return 1;
    }
    return 0;
}

int ExifList::loadExifCommon(tiff* handle)
{
    if (!handle) {
        qDebug() << "ExifList::loadExifCommon() NULL TIFF pointer";
        return -1;
    }
    int result;
    {
        TiffHandleDevice device(handle);
        result = readFileRoute(*this, device, currentDirectory(handle));
    }
    TIFFClose(handle);
    return result;
}

int ExifList::loadExifGPS(tiff* handle)
{
    if (!handle)
        return 0;
    TiffHandleDevice device(handle);
    const auto header = readHeader(device);
    if (!header)
        return 0;
    const quint32 directory = currentDirectory(handle);
    try {
        Tiffer::Ifd ifd(device, directory ? directory : header->firstIfd, 0, header->littleEndian, 0,
                        header->bigTiff);
        ifd.parse({kGpsIfd}, false);
        if (const auto offset = directoryOffset(ifd, kGpsIfd)) {
            Tiffer::Ifd gps(device, *offset, 0, header->littleEndian, 0, header->bigTiff);
            readGpsDirectory(*this, gps, Route::File);
        }
    } catch (const BError&) {
        // No readable GPS directory.
    }
    return 0;
}

void ExifList::loadExif(Tiffer& tiffer)
{
    if (!tiffer.ifd(0))
        return;
    Tiffer::Ifd& ifd0 = *tiffer.ifds.at(0);
    loadExif(ifd0);
    if (const auto offset = directoryOffset(ifd0, kExifIfd)) {
        Tiffer::Ifd exif(*tiffer.device, *offset, tiffer.base, tiffer.littleEndian, 0, tiffer.bigTiff);
        loadExif(exif);
    }
}

void ExifList::loadExif(Tiffer::Ifd& ifd)
{
    ifd.parse(kParserTags, false);
    DirectoryReader(*this, ifd, Route::Parser, false).readAll();
    fixMaxAperture(*this);
}

void ExifList::loadExifGPS(Tiffer::Ifd& ifd)
{
    readGpsDirectory(*this, ifd, Route::Parser);
}

void ExifList::parseExifCfaPattern(Tiffer::Ifd& ifd)
{
    const Entry* entry = ifd.tags.value(kExifCfaPattern);
    if (!entry)
        return;
    // Two 16-bit repeat dimensions in the directory's byte order, then one
    // colour code per cell.
    QByteArray bytes;
    if (readTag(ifd, kExifCfaPattern, bytes, false, 4) < 4)
        return;
    const int columns = byteorder::get16(bytes.constData(), ifd.littleEndian);
    const int rows = byteorder::get16(bytes.constData() + 2, ifd.littleEndian);
    const qint64 needed = qint64(columns) * rows + 4;
    if (needed > kMaxCfaBytes || readTag(ifd, kExifCfaPattern, bytes, false, needed) < needed)
        return;
    storeCfaPattern(*this, columns, rows, bytes.constData() + 4);
}

void ExifList::parseTiffCfaPattern(Tiffer::Ifd& ifd)
{
    if (!ifd.tags.contains(kCfaRepeatPatternDim) || !ifd.tags.contains(kTiffEpCfaPattern))
        return;
    QByteArray dimensions;
    if (readTag(ifd, kCfaRepeatPatternDim, dimensions, true, 4) < 4)
        return;
    const int first = hostValue<quint16>(dimensions.constData());
    const int second = hostValue<quint16>(dimensions.constData() + 2);
    const qint64 cells = qint64(first) * second;
    QByteArray values;
    if (cells > kMaxCfaBytes || readTag(ifd, kTiffEpCfaPattern, values, false, cells) < cells)
        return;
    storeCfaPattern(*this, first, second, values.constData());
}

QVariant ExifList::makeIntArrayFromString(const QString& text, const char* separator)
{
    QStringList parts = text.split(QLatin1String(separator), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // An array holds at most 65535 rows.
    if (parts.size() > 0xFFFF)
        parts = parts.mid(0, 0xFFFF);
    int2Array array(parts.size(), 1);
    for (int i = 0; i < parts.size(); ++i)
        array.set(0, i, quint16(parts.at(i).toInt()));
    return QVariant::fromValue(array);
}

QString ExifList::ratString(unsigned int numerator, unsigned int denominator)
{
    return QStringLiteral("%1/%2").arg(numerator).arg(denominator);
}

QString ExifList::ratString(int numerator, int denominator)
{
    return QStringLiteral("%1/%2").arg(numerator).arg(denominator);
}

QString ExifList::ratString(const unsigned int* pairs, int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << ratString(pairs[2 * i], pairs[2 * i + 1]);
    return texts.join(QLatin1Char(','));
}

QString ExifList::fromTifRat(tiff* handle, int tag)
{
    return rationalText(handle, tag, 1, false);
}

QString ExifList::fromTifRatS(tiff* handle, int tag)
{
    return rationalText(handle, tag, 1, true);
}

QString ExifList::fromTifRatS(tiff* handle, int tag, int n)
{
    return rationalText(handle, tag, n, true);
}
