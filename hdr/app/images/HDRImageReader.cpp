#include "app/images/HDRImageReader.h"

#include "app/base/HDRException.h"
#include "primitives/RowThreads.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <tiffio.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

const QSize HDRImageReader::FixThumbnailSize(325, 325);

QImageSupportedImageFormat::QImageSupportedImageFormat()
{
    for (char const* ext : {"gif", "jpg", "jpeg", "jif", "jpe", "mng", "png", "pbm", "pgm", "ppm", "tiff", "tif",
                            "xbm", "xpm", "svg"})
        m_extensions.insert(QString::fromLatin1(ext));
}

QImageSupportedImageFormat& QImageSupportedImageFormat::getInstance()
{
    static QImageSupportedImageFormat instance;
    return instance;
}

bool HDRImageReader::isQImageSupportedImageFormats(QString const& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? path : path.mid(dot + 1);
    return QImageSupportedImageFormat::getInstance().find(extension.toLower());
}

double HDRImageReader::calcBrightnessMean(HDRImage const& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 0;
    const int count = image.width() * 3;
    const bool deep = image.format() == Format16Bit;
    // Rows are summed on row threads; the row sums are added in row order, so
    // the mean does not depend on the number of threads.
    std::vector<quint64> rowSums(size_t(image.height()));
    Primitives::forEachRowBand(image.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            unsigned char const* row = image.constScanLine(y);
            quint64 rowSum = 0;
            if (deep) {
                for (int i = 0; i < count; ++i) {
                    quint16 v;
                    std::memcpy(&v, row + 2 * i, 2);
                    rowSum += v;
                }
            } else {
                for (int i = 0; i < count; ++i)
                    rowSum += row[i];
            }
            rowSums[size_t(y)] = rowSum;
        }
    });
    double sum = 0;
    for (quint64 rowSum : rowSums)
        sum += double(rowSum);
    return sum / (3.0 * image.width() * image.height());
}

QString HDRImageReader::exposureText(int numerator, int denominator)
{
    const int sign = numerator < 0 ? -1 : 1;
    qint64 a = numerator < 0 ? -qint64(numerator) : qint64(numerator);
    qint64 d = denominator;
    if (a % 2 == 0 && d % 2 == 0) {
        a /= 2;
        d /= 2;
    }
    QString text;
    if (a == 0)
        text = QStringLiteral("0");
    else if (d == 1)
        text = QString::number(sign * a);
    else if (d != 0 && d < a) {
        const qint64 whole = sign * (a / d);
        const qint64 rest = a % d;
        text = rest ? QStringLiteral("%1 %2/%3").arg(whole).arg(rest).arg(d) : QString::number(whole);
    } else {
        text = QStringLiteral("%1/%2").arg(sign * a).arg(d);
    }
    return (text + QStringLiteral(" EV")).trimmed();
}

void HDRImageReader::setMetaDate(QSharedPointer<HDRBaseImageAttributes> record, MetaData& data)
{
    if (!record)
        return;
    ExifInfo& exif = record->m_exif;
    exif.m_isoSpeed = data.isoSpeed;
    exif.m_iso = QString::number(data.isoSpeed);
    exif.m_dateTimeValue = data.dateTime;
    exif.m_dateTime = data.dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    exif.m_make = QString::fromStdString(data.make);
    const double t = data.exposureTime;
    exif.m_exposureTime = t;
    // A damaged file may give any time: none, a negative or not a number
    // reads as none, and a tiny one is rounded as a double (an int would
    // overflow).
    if (!(t > 0) || !std::isfinite(t))
        exif.m_shutterSpeed = QStringLiteral("0");
    else if (t < 1)
        exif.m_shutterSpeed = QCoreApplication::translate("QObject", "1/%1 sec").arg(std::round(1 / t), 0, 'f', 0);
    else
        exif.m_shutterSpeed = QCoreApplication::translate("QObject", "%1 sec").arg(t, 0, 'g', -1);
    exif.m_exposureValue = data.exposureBias;
    record->m_hasExposure = data.exposureBiasNumerator != 0 || data.exposureBiasDenominator != 0;
    exif.m_exposure = exposureText(data.exposureBiasNumerator, data.exposureBiasDenominator);
    exif.m_translatedExposureTime = data.translatedExposureTime;
    exif.m_fStop = data.fNumber;
    exif.m_fNumber = QCoreApplication::translate("QObject", "f/%1").arg(data.fNumber, 0, 'g', 2);
}

namespace {

MetaData clearedMetaData()
{
    MetaData data;
    data.dateTime = QDateTime();
    data.make.clear();
    return data;
}

// Turns the QImage upright by the EXIF orientation (mirrored codes stay).
// True when width and height were exchanged.
bool orient(QImage& image, int orientation)
{
    int angle = 0;
    if (orientation == 8)
        angle = 270;
    else if (orientation == 6)
        angle = 90;
    else if (orientation == 3)
        angle = 180;
    if (angle == 0)
        return false;
    image = image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
    return angle != 180;
}

// Releases the RAW object on every path.
struct RawObject
{
    explicit RawObject(QString const& path) : object(IULibRawObj::Create(path.toStdWString())) {}
    ~RawObject() { IULibRawObj::Release(&object); }
    RawObject(RawObject const&) = delete;
    RawObject& operator=(RawObject const&) = delete;
    IULibRawObj* object;
};

void throwForCode(int code, char const* otherwise)
{
    if (code == 1)
        return;
    if (code == -100)
        throw OutOfMemoryException();
    if (code == -1)
        throw HDRException(QStringLiteral("User Abort"));
    throw HDRException(QString::fromLatin1(otherwise));
}

// Plain 16-bit RGB TIFFs (by far the commonest bracket files) are read here
// instead of through Qt, which would first widen every row to 64-bit pixels:
// rows go through libtiff into a small band buffer and from there straight
// into the 8-bit image, on row threads. The rounding is Qt's (x · 255 / 65535,
// to nearest), so the bytes equal those of the general path. Anything else
// (other layouts, tags Qt would act on, a failed read) answers false and the
// general path takes over from the start of the file.
tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    return static_cast<QIODevice*>(handle)->read(static_cast<char*>(buffer), size);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* device = static_cast<QIODevice*>(handle);
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += device->pos();
    else if (whence == SEEK_END)
        position += device->size();
    return position >= 0 && device->seek(position) ? toff_t(device->pos()) : toff_t(-1);
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return toff_t(static_cast<QIODevice*>(handle)->size());
}

int tiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t)
{
}

void silentTiffHandler(char const*, char const*, va_list)
{
}

bool readPlainDeepTiff(QIODevice* device, HDRImage& image)
{
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return false;
    if (!device->seek(0))
        return false;
    // libtiff's warnings and errors are process-wide; the general path
    // reports whatever goes wrong here.
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(silentTiffHandler);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(silentTiffHandler);
    TIFF* tiff = TIFFClientOpen("image", "rm", device, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                tiffUnmap);
    bool ok = tiff != nullptr;
    if (ok) {
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = SAMPLEFORMAT_UINT,
                 orientation = ORIENTATION_TOPLEFT;
        ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)
             && TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits)
             && TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples)
             && TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)
             && TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
        ok = ok && int(width) == image.width() && int(height) == image.height() && bits == 16 && samples == 3
             && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG && format == SAMPLEFORMAT_UINT
             && orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tiff)
             && TIFFScanlineSize64(tiff) == uint64_t(width) * 6;
        const int bandRows = 64;
        std::vector<quint16> band;
        if (ok)
            band.resize(size_t(width) * 3 * bandRows);
        for (int first = 0; ok && first < int(height); first += bandRows) {
            const int rows = std::min(bandRows, int(height) - first);
            for (int y = 0; ok && y < rows; ++y)
                ok = TIFFReadScanline(tiff, band.data() + size_t(y) * width * 3, uint32_t(first + y), 0) == 1;
            if (!ok)
                break;
            Primitives::forEachRowBand(rows, [&](int from, int to) {
                for (int y = from; y < to; ++y) {
                    quint16 const* in = band.data() + size_t(y) * width * 3;
                    unsigned char* out = image.scanLine(first + y);
                    for (size_t i = 0; i < size_t(width) * 3; ++i) {
                        out[i] = static_cast<unsigned char>((in[i] * 255u + 32767u) / 65535u);
                    }
                }
            });
        }
        TIFFClose(tiff);
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return ok;
}

struct DecodeContext
{
    HDRImage* result;
};

int createImage(void* context, int width, int height, int)
{
    auto* c = static_cast<DecodeContext*>(context);
    HDRImage image(width, height, Format16Bit);
    if (image.isNull())
        return 0;
    *c->result = image;
    return 1;
}

int getRow(void* context, unsigned char*& row, int y)
{
    row = static_cast<DecodeContext*>(context)->result->scanLine(y);
    return 1;
}

int releaseRow(void*, unsigned char*&, int)
{
    return 1;
}

} // namespace

HDRImage HDRImageReader::read(CancellableFile* file)
{
    HDRImage image = isQImageSupportedImageFormats(file->fileName()) ? readQImageSupportedImage(file)
                                                                    : readRawImage(file, false, false);
    if (image.sharedAttributes())
        image.sharedAttributes()->m_exif.m_brightnessMean = calcBrightnessMean(image);
    return image;
}

HDRImage HDRImageReader::readQImageSupportedImage(CancellableFile* file)
{
    if (!file->exists())
        throw IOException(QStringLiteral("File Not Found"));
    QImage decoded;
    QSize reported;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    bool tiff = false;
    {
        QImageReader reader(file);
        reported = reader.size();
        if (reported.width() < 0 || reported.height() < 0) {
            // A file Qt does not recognise at all may still be a RAW file
            // with a misleading name.
            if (reader.error() == QImageReader::UnsupportedFormatError) {
                file->close();
                return readRawImage(file, false, false);
            }
            file->close();
            throw IOException(QStringLiteral("Load Image Failed"));
        }
        const QByteArray format = reader.format().toLower();
        tiff = format == "tiff" || format == "tif";
        if (format == "jpeg" || format == "jpg")
            reader.setQuality(0);
        if (!tiff) {
            decoded = reader.read();
            error = reader.error();
        }
    }
    file->close();
    MetaData meta = clearedMetaData();
    bool haveMeta = false;
    if (tiff) {
        haveMeta = IULibRawObj::GetRawEXIFData(file->fileName(), nullptr, &meta) == 1;
        const int orientation = haveMeta ? meta.orientation : 0;
        if (orientation != 3 && orientation != 6 && orientation != 8) {
            HDRImage image(reported.width(), reported.height(), Format8Bit);
            const bool read = !image.isNull() && readPlainDeepTiff(file, image);
            file->close();
            if (read) {
                image.sharedAttributes()->m_filePath = file->fileName();
                if (haveMeta)
                    setMetaDate(image.sharedAttributes(), meta);
                image.sharedAttributes()->m_format = Format8Bit;
                return image;
            }
        }
        QImageReader reader(file);
        decoded = reader.read();
        error = reader.error();
        file->close();
    }
    if (decoded.isNull()) {
        if (error == QImageReader::FileNotFoundError)
            throw IOException(QStringLiteral("File Not Found"));
        if (error == QImageReader::InvalidDataError)
            throw OutOfMemoryException();
        return readRawImage(file, false, false);
    }
    if (!tiff)
        haveMeta = IULibRawObj::GetRawEXIFData(file->fileName(), nullptr, &meta) == 1;
    const bool exchanged = orient(decoded, haveMeta ? meta.orientation : 0);
    const int width = exchanged ? reported.height() : reported.width();
    const int height = exchanged ? reported.width() : reported.height();
    HDRImage image(width, height, Format8Bit);
    if (image.isNull())
        throw OutOfMemoryException();
    image.sharedAttributes()->m_filePath = file->fileName();
    if (haveMeta)
        setMetaDate(image.sharedAttributes(), meta);

    // A decoded image of another size than reported is copied only within
    // both images.
    const int rows = std::min(height, decoded.height());
    const int columns = std::min(width, decoded.width());
    const QImage::Format f = decoded.format();
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) {
        for (int y = 0; y < rows; ++y) {
            unsigned char const* from = decoded.constScanLine(y);
            unsigned char* to = image.scanLine(y);
            for (int x = 0; x < columns; ++x) {
                to[3 * x] = from[4 * x + 2];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x];
            }
        }
    } else if (decoded.colorCount() > 0) {
        // A colour table would not travel with a view on the rows.
        const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
        if (rgb.isNull())
            throw OutOfMemoryException();
        for (int y = 0; y < rows; ++y)
            std::memcpy(image.scanLine(y), rgb.constScanLine(y), size_t(columns) * 3);
    } else {
        // Qt's own conversion, one band of rows per row thread: each band is
        // a view on the decoded rows (no copy), converted as Qt converts the
        // whole image, so the bytes are the same for any number of threads.
        const QImage& source = decoded;
        std::atomic<bool> failed{false};
        Primitives::forEachRowBand(rows, [&](int first, int last) {
            const QImage band(source.constScanLine(first), source.width(), last - first, source.bytesPerLine(),
                              source.format());
            const QImage rgb = band.convertToFormat(QImage::Format_RGB888);
            if (rgb.isNull()) {
                failed = true;
                return;
            }
            for (int y = first; y < last; ++y)
                std::memcpy(image.scanLine(y), rgb.constScanLine(y - first), size_t(columns) * 3);
        });
        if (failed)
            throw OutOfMemoryException();
    }
    image.sharedAttributes()->m_format = Format8Bit;
    return image;
}

HDRImage HDRImageReader::readRawImage(CancellableFile* file, bool halfSize, bool quickInterpolation)
{
    const QString path = file->fileName();
    RawObject raw(path);
    if (!raw.object)
        throw OutOfMemoryException();
    RawDecodeParam param;
    param.size = sizeof param;
    raw.object->InitDecodeParam(param);
    param.halfSize = halfSize ? 1 : 0;
    param.quickInterpolation = quickInterpolation ? 1 : 0;
    param.useAutoWB = 1;
    param.useCameraWB = 1;
    param.exposure = m_exposure;
    raw.object->SetDecodeParam(param);
    throwForCode(raw.object->UnpackFile(), "Unsupported Format");
    raw.object->SetDecodeParam_Exposure(param);
    throwForCode(raw.object->ConvertRawToRGB(), "Invalid Data");

    HDRImage result;
    DecodeContext context{&result};
    SRawDecodeCB callbacks;
    callbacks.size = sizeof callbacks;
    callbacks.rgbOrder = 1;
    callbacks.createImage = &createImage;
    callbacks.getRow = &getRow;
    callbacks.releaseRow = &releaseRow;
    callbacks.context = &context;
    throwForCode(raw.object->GetDecodedImage(callbacks), "Invalid Data");
    if (result.isNull())
        throw HDRException(QStringLiteral("Invalid Data"));

    MetaData meta = clearedMetaData();
    if (IULibRawObj::GetRawEXIFData(path, raw.object, &meta) == 1) {
        meta.exposureBias = m_exposure;
        setMetaDate(result.sharedAttributes(), meta);
    }
    result.sharedAttributes()->m_format = Format16Bit;
    result.sharedAttributes()->m_filePath = path;
    return result;
}

HDRThumbnailImage HDRImageReader::readThumbnail(CancellableFile* file, QSize const& size)
{
    const QSize bound = (size.width() <= 0 || size.height() <= 0) ? FixThumbnailSize : size;
    return isQImageSupportedImageFormats(file->fileName()) ? readQImageSupportedThumb(file, bound)
                                                          : readRawThumb(file, bound);
}

HDRThumbnailImage HDRImageReader::readThumbnail(CancellableFile* file)
{
    return readThumbnail(file, FixThumbnailSize);
}

namespace {

HDRThumbnailImage thumbnailFrom(QImage image, QString const& path, QSize const& size, QSize const& recordSize,
                                unsigned int format, bool setFormat)
{
    HDRThumbnailImage thumbnail = HDRThumbnailImage::withNewRecord();
    auto record = thumbnail.sharedAttributes();
    MetaData meta = clearedMetaData();
    if (IULibRawObj::GetRawEXIFData(path, nullptr, &meta) == 1) {
        HDRImageReader::setMetaDate(record, meta);
        orient(image, meta.orientation);
    }
    thumbnail.setImage(image.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation));
    record->m_width = recordSize.isValid() ? recordSize.width() : thumbnail.image().width();
    record->m_height = recordSize.isValid() ? recordSize.height() : thumbnail.image().height();
    record->m_filePath = path;
    if (setFormat)
        record->m_format = format;
    return thumbnail;
}

} // namespace

HDRThumbnailImage HDRImageReader::readQImageSupportedThumb(CancellableFile* file, QSize const& size)
{
    QImage image;
    {
        QImageReader reader(file);
        image = reader.read();
    }
    file->close();
    if (image.isNull())
        throw HDRException(QStringLiteral("thumbnail read failed"));
    HDRThumbnailImage thumbnail = thumbnailFrom(image, file->fileName(), size, QSize(), Format8Bit, true);
    // The record describes the scaled image.
    thumbnail.sharedAttributes()->m_width = thumbnail.image().width();
    thumbnail.sharedAttributes()->m_height = thumbnail.image().height();
    return thumbnail;
}

HDRThumbnailImage HDRImageReader::readRawThumb(CancellableFile* file, QSize const& size)
{
    const QString path = file->fileName();
    unsigned char* data = nullptr;
    int length = 0;
    ThumbnailFormat kind = ThumbnailNone;
    int code;
    QImage decoded;
    {
        RawObject raw(path);
        if (!raw.object)
            throw OutOfMemoryException();
        code = raw.object->GetThumbnail(&data, &length, &kind);
        if (code == -1)
            throw HDRException(QStringLiteral("User Abort"));
        if (code == -100)
            throw OutOfMemoryException();
        if (code == 1 && data && length > 0)
            decoded.loadFromData(data, length);
    }
    if (code == -206) {
        HDRThumbnailImage thumbnail;
        ConversionManipulater<HDRThumbnailImage>(&thumbnail, size) << readRawImage(file, false, false);
        return thumbnail;
    }
    if (decoded.width() > 511 || decoded.height() > 511)
        return thumbnailFrom(decoded, path, size, decoded.size(), 0, false);
    HDRThumbnailImage thumbnail;
    ConversionManipulater<HDRThumbnailImage>(&thumbnail, size) << readRawImage(file, true, true);
    return thumbnail;
}
