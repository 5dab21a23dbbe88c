// libjpeg reports failures by jumping back to a setjmp point; every function
// here that sets one holds no object with a destructor, so the jump skips
// nothing. The coders, the file and the buffers live in JpegCoders, owned by
// the caller, which cleans up either way.
#include "cameras/readers/JpegReader.h"

#include "cameras/jpeg/JpegMarkers.h"
#include "cameras/jpeg/JpegSource.h"
#include "cameras/jpeg/ReducedJpegCoding.h"
#include "cameras/readers/TiffReader.h"
#include "core/files/JpegErrorExit.h"
#include "core/files/TiffIO.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

DEFINE_CAMERA_READER_RECORD(JpegReader, ".jpg", ".jpeg", "",
                            QT_TRANSLATE_NOOP("QObject", "Generic JPEG Files( *.jpg *.JPG *.jpeg *.JPEG)"),
                            "GenericJpeg");

namespace {

constexpr qint64 kJpegMaxPixels = 250000000;
constexpr unsigned kJpegMinSide = 8;
constexpr unsigned kJpegMaxSide = 20000;
constexpr unsigned kJpegThumbSide = 255;
constexpr int kJpegThumbQuality = 70;
constexpr unsigned kSavedMarkerLength = 0xFFFF;

void logJpegReaderWarning(j_common_ptr coder)
{
    char text[JMSG_LENGTH_MAX];
    coder->err->format_message(coder, text);
    qDebug() << "JpegReader:" << text;
}

struct JpegCoders : ReducedJpegCoders
{
    explicit JpegCoders(const QString& path) : ReducedJpegCoders(logJpegReaderWarning), file(path) {}

    QFile file;
};

// Reads the header of the open file, keeping the listed APP markers.
bool readJpegHeader(JpegCoders& c, std::initializer_list<int> markers)
{
    if (setjmp(c.sourceError.jump))
        return false;
    jpeg_create_decompress(&c.source);
    for (int marker : markers)
        jpeg_save_markers(&c.source, marker, kSavedMarkerLength);
    jpeg_qfile_src(&c.source, &c.file);
    jpeg_read_header(&c.source, TRUE);
    return true;
}

// The IPTC block of the saved markers; false also on a libjpeg failure.
bool iptcBlock(JpegCoders& c, unsigned char** block, unsigned int* length)
{
    if (setjmp(c.sourceError.jump))
        return false;
    return read_iptc_profile(&c.source, block, length);
}

// The scale denominator that brings both sides to at most 255 pixels, at
// most 16.
unsigned thumbDenominator(unsigned width, unsigned height)
{
    for (unsigned d : {1u, 2u, 4u, 8u}) {
        if (width / d <= kJpegThumbSide && height / d <= kJpegThumbSide)
            return d;
    }
    return 16;
}

void setImageSize(ExifList* list, qint32 width, qint32 height)
{
    if (!list)
        return;
    list->setInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, width, false);
    list->setInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, height, false);
}

} // namespace

JpegReader::JpegReader(const BString& path)
    : CameraReader(path)
{
    dataFormat = 2;
}

JpegReader::~JpegReader() = default;

bool JpegReader::handlesExtension(const BString& extension)
{
    const QString upper = extension.upper().toQString();
    return upper == QLatin1String(".JPG") || upper == QLatin1String(".JPEG");
}

bool JpegReader::handlesFile(const BString&, const BString&, const BString&)
{
    return true;
}

QFile* JpegReader::openHandleTiff()
{
    auto file = std::make_unique<QFile>(path.toQString());
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray start = file->read(12);
    if (start.size() < 2 || uchar(start[0]) != 0xFF || uchar(start[1]) != 0xD8)
        return nullptr;
    qint64 position = 2;
    while (file->seek(position)) {
        unsigned char header[4];
        if (file->read(reinterpret_cast<char*>(header), 4) != 4 || header[0] != 0xFF)
            return nullptr;
        if (header[1] == 0xE1) {
            char identifier[6];
            if (file->read(identifier, 6) == 6 && qstrnicmp(identifier, "EXIF", 4) == 0) {
                exifOffset = qint32(position + 10);
                return file.release();
            }
        }
        position += 2 + ((header[2] << 8) | header[3]);
    }
    return nullptr;
}

bool JpegReader::extractJpegThumb(char** data, int* length)
{
    if (CameraReader::extractJpegThumb(data, length) && data && *data && length)
        return true;
    if (!data || !length)
        return false;

    JpegCoders coders(path.toQString());
    if (!coders.file.open(QIODevice::ReadOnly))
        return false;
    if (!readJpegHeader(coders, {JPEG_APP0 + 13}))
        return false;
    const unsigned denominator = thumbDenominator(coders.source.image_width, coders.source.image_height);

    unsigned char* block = nullptr;
    unsigned int blockLength = 0;
    if (iptcBlock(coders, &block, &blockLength) && blockLength > 14) {
        std::unique_ptr<char[]> thumb;
        int thumbSize = 0;
        walkPhotoshopResources(block + 14, blockLength - 14, [&](const PhotoshopResource& resource) {
            if (!isPhotoshopJpegThumbnail(resource))
                return false;
            thumbSize = int(resource.size - kPhotoshopThumbnailHeader);
            thumb.reset(new char[size_t(thumbSize)]);
            std::memcpy(thumb.get(), resource.data + kPhotoshopThumbnailHeader, size_t(thumbSize));
            return true;
        });
        if (thumb) {
            *data = thumb.release();
            *length = thumbSize;
            return true;
        }
    }

    if (!startReducedCoding(coders, denominator, kJpegThumbQuality))
        return false;
    if (!copyReducedRows(coders))
        return false;
    const unsigned int size = coders.destination.size();
    std::unique_ptr<char[]> thumb(new char[size]);
    coders.destination.serializeData(reinterpret_cast<unsigned char*>(thumb.get()));
    *data = thumb.release();
    *length = int(size);
    return true;
}

bool JpegReader::extractRawData(TBufferedPointer<unsigned char>& buffer)
{
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    try {
        buffer.allocate(quint64(size), -1);
    } catch (const std::bad_alloc&) {
        qDebug() << "JpegReader: no memory for the" << size << "bytes of" << path.toQString();
        return false;
    }
    return buffer.read(&file, 0, quint64(size), nullptr) == size;
}

BString JpegReader::getCameraProfile()
{
    return profileName;
}

bool JpegReader::calcTemp(float red, float green, float blue, int* temperature, int* tint)
{
    int kelvin = 0;
    int shift = 0;
    if (!renderedTemperature(red, green, blue, kelvin, shift))
        return false;
    *(temperature ? temperature : &asShotKelvin) = kelvin;
    *(tint ? tint : &asShotTint) = shift;
    return true;
}

bool JpegReader::runHRRaw(AssetPtr<UnCompressedRawDataAsset>)
{
    return true;
}

TIFF* JpegReader::openTiff()
{
    QFile* file = openHandleTiff();
    if (!file)
        return nullptr;
    // "h": the EXIF block's IFD0 has no image, libtiff must not insist on one.
    TIFF* handle = tiffDeviceOpen(file, path.local8Bit(), "rmch");
    if (!handle) {
        delete file;
        return nullptr;
    }
    swapBytes = TIFFIsByteSwapped(handle) != 0;
    return handle;
}

ExifList* JpegReader::readExif()
{
    auto list = std::make_unique<ExifList>();
    if (TIFF* handle = openTiff()) {
        if (list->loadExifCommon(handle) != 0) {
            qDebug() << "Failed to load exif in JpegReader";
            return nullptr;
        }
    }
    if (parseMaker(list.get()) != 0)
        return nullptr;
    return list.release();
}

BString JpegReader::defaultProfile()
{
    return globals ? globals->defaultJPEGProfile : BString(QStringLiteral("srgb.icm"));
}

double JpegReader::exposureBias()
{
    return 0.0;
}

void JpegReader::setupFromExif(ExifList* list)
{
    if (!list)
        return;
    bool present = false;
    const int offset = list->getInt(ExifList::kTIFFTAG_JPEGIFOFFSET, 0, present);
    const int count = list->getInt(ExifList::kTIFFTAG_JPEGIFBYTECOUNT, 0, present);
    if (offset != 0 && count != 0) {
        thumbOffset = offset + exifOffset;
        thumbLength = count;
    }
}

int JpegReader::parseMaker(ExifList* list)
{
    if (makerParsed) {
        // A later list still gets the size the first parse established.
        setImageSize(list, rawWidth, rawHeight);
        return 0;
    }
    JpegCoders coders(path.toQString());
    if (!coders.file.open(QIODevice::ReadOnly))
        return -1;
    if (!readJpegHeader(coders, {JPEG_APP0 + 2, JPEG_APP0 + 13, JPEG_APP0 + 1}))
        return -1;
    if (coders.source.num_components != 1 && coders.source.num_components != 3) {
        qDebug() << "Unsupported JPEG color space";
        return -1;
    }
    const unsigned width = coders.source.image_width;
    const unsigned height = coders.source.image_height;
    rawWidth = qint32(width);
    rawHeight = qint32(height);
    cropTop = 0;
    cropLeft = 0;
    cropBottom = rawHeight - 1;
    cropRight = rawWidth - 1;
    setImageSize(list, rawWidth, rawHeight);
    if (qint64(width) * qint64(height) > kJpegMaxPixels || width < kJpegMinSide || height < kJpegMinSide || width > kJpegMaxSide
        || height > kJpegMaxSide) {
        qDebug() << "JPEG image is an unsupported size" << width << height;
        return -1;
    }

    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    if (read_xmp_packet(&coders.source, &bytes, &length))
        embeddedXmp = QByteArray(reinterpret_cast<const char*>(bytes), int(length));
    else
        embeddedXmp.clear();

    bytes = nullptr;
    length = 0;
    if (iptcBlock(coders, &bytes, &length) && length > 14 && list) {
        walkPhotoshopResources(bytes + 14, length - 14, [list](const PhotoshopResource& resource) {
            if (resource.id == kPhotoshopIptcId)
                list->parseIPTC(reinterpret_cast<const char*>(resource.data), int(resource.size));
            return false;
        });
    }

    if (m_profileData.isEmpty()) {
        unsigned char* profileBytes = nullptr;
        unsigned int profileLength = 0;
        if (read_icc_profile(&coders.source, &profileBytes, &profileLength)) {
            m_profileData = QByteArray(reinterpret_cast<const char*>(profileBytes), int(profileLength));
            std::free(profileBytes);
            // A profile that cannot serve is dropped with one line naming the
            // file: the default profile describes the samples instead.
            QString failure;
            if (cmsHPROFILE profile = cmsOpenProfileFromMem(m_profileData.constData(), profileLength)) {
                profileName = embeddedProfileName(profile);
                if (cmsGetColorSpace(profile) == cmsSigGrayData) {
                    qDebug() << "JpegReader::parseMaker() Ignoring grayscale profile of" << path.toQString();
                    profileName = BString();
                    m_profileData.clear();
                }
                if (!profileName.isEmpty() && !m_profileData.isEmpty() && !isValidIccProfile(m_profileData, &failure)) {
                    qDebug().noquote() << "JpegReader::parseMaker() Embedded ICC profile of" << path.toQString()
                                       << "is corrupt or invalid (" + failure + "), using default profile.";
                    profileName = BString();
                    m_profileData.clear();
                }
                cmsCloseProfile(profile);
            } else {
                qDebug() << "JpegReader::parseMaker() Embedded ICC profile of" << path.toQString()
                         << "does not open, using default profile.";
                profileName = BString();
                m_profileData.clear();
            }
        } else {
            profileName = BString();
        }
    }

    makerParsed = true;
    return 0;
}

BString JpegReader::fileType()
{
    return BString(QCoreApplication::translate("QObject", "JPEG"));
}
