#include "cameras/readers/TiffReader.h"

#include "cameras/base/CameraColorSpace.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

DEFINE_CAMERA_READER_RECORD(TiffReader, ".tif", ".tiff", "",
                            QT_TRANSLATE_NOOP("QObject", "Generic TIFF Files( *.tif *.TIF *.tiff *.TIFF)"),
                            "GenericTiff");

namespace {

constexpr qint64 kTiffMaxPixels = 250000000;
constexpr quint32 kTiffMinSide = 8;
constexpr quint32 kTiffMaxSide = 20000;

quint32 bigEndian32Ptr(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The text of one profile item in English (US), up to its terminating zero.
QString profileInfo(cmsHPROFILE profile, cmsInfoType item)
{
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, item, "en", "US", nullptr, 0);
    if (bytes == 0)
        return QString();
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(profile, item, "en", "US", text.data(), cmsUInt32Number(text.size() * sizeof(wchar_t)));
    return QString::fromWCharArray(text.data());
}

} // namespace

BString defaultTiffProfileName()
{
    return globals ? globals->defaultTIFFProfile : BString("srgb.icm");
}

QString embeddedProfileName(cmsHPROFILE profile)
{
    QString name = profileInfo(profile, cmsInfoManufacturer);
    const QString model = profileInfo(profile, cmsInfoModel);
    if (!model.isEmpty())
        name += QStringLiteral(" - ") + model;
    if (name.isEmpty())
        name = profileInfo(profile, cmsInfoDescription);
    if (name.isEmpty()) {
        cmsCIEXYZ white = {0.0, 0.0, 0.0};
        if (const auto* tag = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag)))
            white = *tag;
        name = QStringLiteral("Unknown - WhitePoint: %1, %2, %3").arg(white.X).arg(white.Y).arg(white.Z);
    }
    return name;
}

bool renderedTemperature(float red, float green, float blue, int& temperature, int& tint)
{
    if (red == 0.0f || blue == 0.0f)
        return false;
    const float multipliers[3] = {red, green, blue};
    double colour[3];
    for (int k = 0; k < 3; ++k)
        colour[k] = CameraColorSpace::quantise(multipliers[k] * 16384.0f) / 65535.0;
    return CameraColorSpace::temperatureOf(CameraColorSpace::defaultRgbToXyz(), colour, temperature, tint);
}

bool walkPhotoshopResources(const unsigned char* block, quint32 length,
                            const std::function<bool(const PhotoshopResource&)>& visit)
{
    quint32 position = 0;
    while (length - position >= 4) {
        if (std::memcmp(block + position, "8BIM", 4) != 0)
            return false;
        // Signature, id and the name's length byte.
        if (length - position < 7)
            return false;
        PhotoshopResource resource;
        resource.id = quint16((block[position + 4] << 8) | block[position + 5]);
        const quint32 nameBytes = (1 + quint32(block[position + 6]) + 1) & ~1u;
        const quint64 sizeAt = quint64(position) + 6 + nameBytes;
        if (sizeAt + 4 > length)
            return false;
        resource.size = bigEndian32Ptr(block + sizeAt);
        const quint64 dataAt = sizeAt + 4;
        if (resource.size > length - dataAt)
            return false;
        resource.data = block + dataAt;
        const quint64 paddedEnd = dataAt + resource.size + (resource.size & 1);
        resource.padded = quint32(std::min<quint64>(paddedEnd, length) - dataAt);
        if (visit(resource))
            return true;
        if (paddedEnd >= length)
            return false;
        position = quint32(paddedEnd);
    }
    return false;
}

bool isPhotoshopJpegThumbnail(const PhotoshopResource& resource)
{
    return resource.id == kPhotoshopThumbnailId && resource.size > kPhotoshopThumbnailHeader
        && bigEndian32Ptr(resource.data) == 1;
}

TiffReader::TiffReader(const BString& path)
    : CameraReader(path)
{
    dataFormat = 2;
}

TiffReader::~TiffReader() = default;

bool TiffReader::handlesExtension(const BString& extension)
{
    const QString upper = extension.upper().toQString();
    return upper == QLatin1String(".TIF") || upper == QLatin1String(".TIFF");
}

bool TiffReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const QString upper = path.upper().toQString();
    return upper.endsWith(QLatin1String(".TIF")) || upper.endsWith(QLatin1String(".TIFF"));
}

bool TiffReader::extractJpegThumb(char** data, int* length)
{
    if (!data || !length)
        return false;
    TIFF* handle = openTiff();
    if (!handle)
        return false;
    uint32_t count = 0;
    void* bytes = nullptr;
    if (!TIFFGetField(handle, TIFFTAG_PHOTOSHOP, &count, &bytes) || count == 0 || !bytes) {
        TIFFClose(handle);
        return false;
    }
    const QByteArray block(static_cast<const char*>(bytes), int(count));
    TIFFClose(handle);

    const PhotoshopResource* found = nullptr;
    PhotoshopResource thumbnail;
    walkPhotoshopResources(reinterpret_cast<const unsigned char*>(block.constData()), quint32(block.size()),
                           [&](const PhotoshopResource& resource) {
                               if (!isPhotoshopJpegThumbnail(resource))
                                   return false;
                               thumbnail = resource;
                               found = &thumbnail;
                               return true;
                           });
    if (!found)
        return false;
    // The stream runs to the end of the padded data.
    const quint32 size = found->padded - kPhotoshopThumbnailHeader;
    auto* copy = new char[size];
    std::memcpy(copy, found->data + kPhotoshopThumbnailHeader, size);
    *data = copy;
    *length = int(size);
    return true;
}

BString TiffReader::getCameraProfile()
{
    return profileName;
}

bool TiffReader::calcTemp(float red, float green, float blue, int* temperature, int* tint)
{
    int kelvin = 0;
    int shift = 0;
    if (!renderedTemperature(red, green, blue, kelvin, shift))
        return false;
    *(temperature ? temperature : &asShotKelvin) = kelvin;
    *(tint ? tint : &asShotTint) = shift;
    return true;
}

bool TiffReader::runHRRaw(AssetPtr<UnCompressedRawDataAsset>)
{
    return true;
}

ExifList* TiffReader::readExif()
{
    auto list = std::make_unique<ExifList>();
    if (TIFF* handle = openTiff()) {
        if (list->loadExifCommon(handle) != 0) {
            qDebug() << "Failed to load exif in TIFFReader";
            return nullptr;
        }
    }
    if (parseMaker(list.get()) != 0) {
        qDebug() << "Problems with parseMaker() in TIFFReader";
        return nullptr;
    }
    return list.release();
}

BString TiffReader::defaultProfile()
{
    return defaultTiffProfileName();
}

double TiffReader::exposureBias()
{
    return 0.0;
}

void TiffReader::setupFromExif(ExifList*)
{
}

int TiffReader::parseMaker(ExifList* list)
{
    if (makerParsed) {
        // A later list still gets the size the first parse established.
        if (list) {
            list->setInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, rawWidth, false);
            list->setInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, rawHeight, false);
        }
        return 0;
    }
    TIFF* handle = openTiff();
    if (!handle)
        return -1;

    auto fail = [this, handle] {
        TIFFClose(handle);
        makerParsed = false;
        return -1;
    };

    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    if (!TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &height)
        || !TIFFGetField(handle, TIFFTAG_BITSPERSAMPLE, &bits))
        return fail();
    uint16_t compression = 0;
    if (TIFFGetField(handle, TIFFTAG_COMPRESSION, &compression) && !TIFFIsCODECConfigured(compression)) {
        qDebug() << "Unsupported TIFF compression type: " << compression;
        return fail();
    }
    if (qint64(width) * qint64(height) > kTiffMaxPixels || width < kTiffMinSide || height < kTiffMinSide || width > kTiffMaxSide
        || height > kTiffMaxSide) {
        qDebug() << "TIFF image is an unsuppoerted size" << width << height;
        return fail();
    }
    if (bits != 8 && bits != 16) {
        qDebug() << "TIFFReader doesn't handle files with bit depth " << bits;
        return fail();
    }
    uint16_t samples = 0;
    if (!TIFFGetField(handle, TIFFTAG_SAMPLESPERPIXEL, &samples))
        return fail();
    if (samples != 3) {
        qDebug().nospace() << "TIFFReader doesn't handle files with " << samples << " number of channels";
        return fail();
    }
    if (TIFFIsTiled(handle)) {
        qDebug() << "TIFFReader: Tiled TIFFs are not supported.";
        return fail();
    }

    rawWidth = qint32(width);
    rawHeight = qint32(height);
    m_bitDepth = bits;
    cropTop = 0;
    cropLeft = 0;
    cropBottom = rawHeight - 1;
    cropRight = rawWidth - 1;
    if (list) {
        list->setInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, rawWidth, false);
        list->setInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, rawHeight, false);
    }

    uint32_t count = 0;
    void* bytes = nullptr;
    if (TIFFGetField(handle, TIFFTAG_ICCPROFILE, &count, &bytes) && bytes && count > 0) {
        m_profileData = QByteArray(static_cast<const char*>(bytes), int(count));
        if (cmsHPROFILE profile = cmsOpenProfileFromMem(m_profileData.constData(), cmsUInt32Number(count))) {
            profileName = embeddedProfileName(profile);
            QString failure;
            if (!profileName.isEmpty() && !m_profileData.isEmpty() && !isValidIccProfile(m_profileData, &failure)) {
                qDebug().noquote() << "TiffReader::parseMaker() Embedded ICC profile of" << path.toQString()
                                   << "is corrupt or invalid (" + failure + "), using default profile.";
                profileName = BString();
                m_profileData.clear();
            }
            cmsCloseProfile(profile);
        } else {
            qDebug() << "TiffReader::parseMaker() Embedded ICC profile of" << path.toQString()
                     << "does not open, using default profile.";
            m_profileData.clear();
            profileName = defaultTiffProfileName();
        }
    } else {
        profileName = defaultTiffProfileName();
    }

    count = 0;
    bytes = nullptr;
    if (TIFFGetField(handle, TIFFTAG_XMLPACKET, &count, &bytes) && bytes)
        embeddedXmp = QByteArray(static_cast<const char*>(bytes), int(count));
    else
        embeddedXmp.clear();

    TIFFClose(handle);
    makerParsed = true;
    return 0;
}

BString TiffReader::fileType()
{
    return BString(QCoreApplication::translate("QObject", "TIFF"));
}
