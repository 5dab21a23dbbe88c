// Capture facts and the exposure arithmetic of the RAW wrapper. Tags are read
// with the program's own TIFF structure parser: libtiff refuses the first
// directory of a JPEG's Exif block (it has no image length), which would cost
// every JPEG its facts.
#include "app/images/IULibRawObj.h"

#include "app/images/CameraRawObj.h"

#include "core/base/BError.h"
#include "exif/Tiffer.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

enum : unsigned short {
    kDateTime = 306,
    kMake = 271,
    kOrientation = 274,
    kExifIfd = 34665,
    kExposureTime = 33434,
    kExposureBias = 37380,
    kIsoSpeed = 34855,
    kFNumber = 33437,
};

QByteArray tagBytes(Tiffer::IfdBase& ifd, unsigned short tag, qint64 maxBytes)
{
    QByteArray out;
    if (!ifd.tags.contains(tag))
        return out;
    if (ifd.read(tag, out, true, maxBytes) < 0)
        return QByteArray();
    return out;
}

// The first value of a SHORT or LONG tag; `ok` false when it is missing.
qint64 firstInteger(Tiffer::IfdBase& ifd, unsigned short tag, bool* ok)
{
    *ok = false;
    Tiffer::TagData* data = ifd.tags.value(tag);
    if (!data)
        return 0;
    if (data->value.isValid()) {
        *ok = true;
        return data->value.toLongLong();
    }
    QByteArray bytes = tagBytes(ifd, tag, 4);
    if (data->type == Tiffer::eShort && bytes.size() >= 2) {
        *ok = true;
        return qFromUnaligned<quint16>(bytes.constData());
    }
    if (data->type == Tiffer::eLong && bytes.size() >= 4) {
        *ok = true;
        return qFromUnaligned<quint32>(bytes.constData());
    }
    return 0;
}

// The first rational of a RATIONAL or SRATIONAL tag as stored.
bool firstRational(Tiffer::IfdBase& ifd, unsigned short tag, qint64* numerator, qint64* denominator)
{
    Tiffer::TagData* data = ifd.tags.value(tag);
    if (!data || data->count == 0 || (data->type != Tiffer::eRational && data->type != Tiffer::eSRational))
        return false;
    QByteArray bytes = tagBytes(ifd, tag, 8);
    if (bytes.size() < 8)
        return false;
    if (data->type == Tiffer::eSRational) {
        *numerator = qFromUnaligned<qint32>(bytes.constData());
        *denominator = qFromUnaligned<qint32>(bytes.constData() + 4);
    } else {
        *numerator = qFromUnaligned<quint32>(bytes.constData());
        *denominator = qFromUnaligned<quint32>(bytes.constData() + 4);
    }
    return true;
}

double rationalValue(Tiffer::IfdBase& ifd, unsigned short tag)
{
    qint64 n = 0, d = 0;
    if (!firstRational(ifd, tag, &n, &d) || d == 0)
        return 0;
    return static_cast<double>(n) / static_cast<double>(d);
}

void readTags(QIODevice& device, unsigned int base, MetaData* data)
{
    Tiffer tiff(device, base);
    Tiffer::IfdBase* first = tiff.ifd(0);
    if (!first)
        return;
    first->parse({kDateTime, kMake, kOrientation, kExifIfd}, false);
    if (first->tags.contains(kDateTime)) {
        QByteArray text = tagBytes(*first, kDateTime, 64);
        int end = text.indexOf('\0');
        if (end >= 0)
            text.truncate(end);
        data->dateTime = QDateTime::fromString(QString::fromLatin1(text.left(19)), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    }
    if (first->tags.contains(kMake)) {
        QByteArray text = tagBytes(*first, kMake, 256);
        int end = text.indexOf('\0');
        if (end >= 0)
            text.truncate(end);
        data->make = text.toStdString();
    }
    bool ok = false;
    qint64 orientation = firstInteger(*first, kOrientation, &ok);
    if (ok)
        data->orientation = static_cast<int32_t>(orientation);
    qint64 exifOffset = firstInteger(*first, kExifIfd, &ok);
    if (!ok)
        return;
    Tiffer::Ifd exif(device, static_cast<unsigned int>(exifOffset), tiff.base, tiff.littleEndian, 0);
    exif.parse({kExposureTime, kExposureBias, kIsoSpeed, kFNumber}, false);
    double time = rationalValue(exif, kExposureTime);
    if (time != 0)
        data->exposureTime = time;
    qint64 n = 0, d = 0;
    if (firstRational(exif, kExposureBias, &n, &d)) {
        data->exposureBias = d != 0 ? static_cast<double>(n) / static_cast<double>(d) : 0;
        data->exposureBiasNumerator = static_cast<int32_t>(n);
        data->exposureBiasDenominator = static_cast<int32_t>(d);
    }
    qint64 iso = firstInteger(exif, kIsoSpeed, &ok);
    if (ok)
        data->isoSpeed = static_cast<int32_t>(iso);
    double f = rationalValue(exif, kFNumber);
    if (f != 0)
        data->fNumber = f;
}

// Reads the tags of the structure at the device's position; false when
// there is none there. Damage after the header keeps what was read.
bool readStructure(QIODevice& device, MetaData* data)
{
    const qint64 base = device.pos();
    try {
        Tiffer probe(device, static_cast<unsigned int>(base));
    } catch (...) {
        return false;
    }
    try {
        readTags(device, static_cast<unsigned int>(base), data);
    } catch (...) {
        // A damaged directory keeps the facts read before it.
    }
    return true;
}

} // namespace

QFile* openHandleTiff(QString const& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray head = file->read(12);
    if (head.size() < 12 || static_cast<unsigned char>(head[0]) != 0xFF || static_cast<unsigned char>(head[1]) != 0xD8)
        return nullptr;
    qint64 p = 2;
    for (;;) {
        if (!file->seek(p))
            return nullptr;
        QByteArray marker = file->read(4);
        if (marker.size() < 4 || static_cast<unsigned char>(marker[0]) != 0xFF)
            return nullptr;
        if (static_cast<unsigned char>(marker[1]) == 0xE1) {
            QByteArray label = file->read(6);
            if (label.size() == 6 && label.left(4).toUpper() == "EXIF")
                return file.release();
        }
        p += 256 * static_cast<unsigned char>(marker[2]) + static_cast<unsigned char>(marker[3]) + 2;
    }
}

int IULibRawObj::GetRawEXIFData(QString const& path, void* rawObject, MetaData* data)
{
    if (!data)
        return -205;
    int result = 0;
    bool found = false;
    // The path is opened as it stands: converting it to 8-bit ASCII would
    // lose the facts of every file with a non-ASCII name.
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            found = readStructure(file, data);
    }
    if (!found) {
        std::unique_ptr<QFile> jpeg(openHandleTiff(path));
        if (jpeg)
            found = readStructure(*jpeg, data);
    }
    if (found) {
        result = 1;
    } else if (!rawObject) {
        return -205;
    } else {
        result = static_cast<CCameraRawObj*>(static_cast<IULibRawObj*>(rawObject))->getMetaData(data) ? 1 : 0;
    }
    // Only a complete set gives a figure: an exposure time or f-number of 0
    // would carry inf or NaN into the merge.
    if (data->isoSpeed != 0 && data->isoSpeed > 0 && data->exposureTime > 0 && data->fNumber > 0)
        data->translatedExposureTime = GetTranslatedExposureTime(data->isoSpeed, data->exposureTime, data->fNumber);
    return result;
}

double IULibRawObj::AdjustISOValue(double iso)
{
    double n = std::round(10 * std::log10(iso) + 1);
    return std::pow(10.0, (n - 1) / 10);
}

double IULibRawObj::CalculateEV(double iso, double exposureTime, double fNumber)
{
    return std::log10(100 * fNumber * fNumber / (exposureTime * AdjustISOValue(iso))) * 3.3219;
}

double IULibRawObj::GetTranslatedExposureTime(double iso, double exposureTime, double fNumber)
{
    return std::pow(2.0, -1 * CalculateEV(iso, exposureTime, fNumber));
}
