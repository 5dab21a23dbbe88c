#include "cameras/base/CameraReader.h"

#include "cameras/base/RawBinning.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"

#include <atomic>

#include "core/base/BError.h"
#include "core/files/TiffIO.h"
#include "exif/ExifList.h"
#include "image/CSIMDUtils.h"
#include "tasks/memory/MemoryManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <memory>

bool CameraReader::m_sbHasSIMD = CSIMDUtils::checkSIMD();
int CameraReader::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();

CameraReader::CameraReader(const BString& filePath)
    : path(filePath)
{
}

CameraReader::~CameraReader() = default;

BString CameraReader::ninjaName()
{
    return BString(makeModelKey.toLower());
}

bool CameraReader::extractJpegThumb(char** data, int* length)
{
    if (!data || !length)
        return false;
    if (thumbLength != 0 && thumbOffset != 0)
        return readEmbeddedJpeg(thumbOffset, thumbLength, data, length);

    char* preview = nullptr;
    int previewSize = 0;
    if (!extractJpegPreview(&preview, &previewSize))
        return false;
    std::unique_ptr<char[]> previewOwner(preview);
    unsigned char* thumb = nullptr;
    unsigned int thumbSize = 0;
    if (!createThumbJpegFromJpegMem(&thumb, thumbSize, reinterpret_cast<unsigned char*>(preview),
                                    unsigned(previewSize)))
        return false;
    *data = reinterpret_cast<char*>(thumb);
    *length = int(thumbSize);
    return true;
}

bool CameraReader::extractJpegPreview(char** data, int* length)
{
    if (!data || !length || previewOffset == 0 || previewLength == 0)
        return false;
    return readEmbeddedJpeg(previewOffset, previewLength, data, length);
}

bool CameraReader::readEmbeddedJpeg(qint32 offset, qint32 length, char** data, int* size)
{
    if (length < 0 || offset < 0)
        return false;
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Positions come from the file itself: a range outside it is corrupt and
    // must not size an allocation.
    if (qint64(offset) + qint64(length) > file.size()) {
        qDebug() << "CameraReader: embedded JPEG at" << offset << "with" << length
                 << "bytes lies outside the file of" << file.size() << "bytes:" << path.toQString();
        return false;
    }
    if (!file.seek(offset))
        return false;
    std::unique_ptr<char[]> bytes(new char[size_t(length)]);
    if (file.read(bytes.get(), length) != length)
        return false;
    *data = bytes.release();
    *size = length;
    return true;
}

bool CameraReader::extractRawData(TBufferedPointer<unsigned char>&)
{
    return false;
}

BString CameraReader::getCameraProfile()
{
    return BString();
}

BString CameraReader::getCameraProfileNew(int)
{
    return BString();
}

BString CameraReader::defaultProfile()
{
    return BString(QStringLiteral("srgb.icm"));
}

BString CameraReader::make()
{
    return m_make;
}

BString CameraReader::model()
{
    return m_model;
}

void CameraReader::getOWBGains(float& red, float& blue)
{
    red = 1.0f;
    blue = 1.0f;
}

void CameraReader::getOWB(float& red, float& green, float& blue)
{
    red = 1.0f;
    green = 1.0f;
    blue = 1.0f;
}

void CameraReader::getWB(float& red, float& green, float& blue, int)
{
    red = 1.0f;
    green = 1.0f;
    blue = 1.0f;
}

void CameraReader::getAsShotWBGains(float& red, float& blue)
{
    red = 0.0f;
    blue = 0.0f;
}

bool CameraReader::decompressRawData(TBufferedPointer<unsigned short>&, TBufferedPointer<unsigned char>&, int*,
                                     TmTask*)
{
    return false;
}

bool CameraReader::runHRRaw(AssetPtr<UnCompressedRawDataAsset>)
{
    return true;
}

namespace {
std::atomic<CameraReader::BinTileAccessor> s_binTileAccessor{nullptr};
std::atomic<CameraReader::RawDataAccessor> s_rawDataAccessor{nullptr};
void parseLevels(const char* text, QMap<int, int>& levels);
void levelForIso(const QMap<int, int>& levels, int iso, qint32& level);
} // namespace

void CameraReader::setBinTileAccessor(BinTileAccessor accessor)
{
    s_binTileAccessor.store(accessor);
}

CameraReader::BinTileAccessor CameraReader::binTileAccessor()
{
    return s_binTileAccessor.load();
}

void CameraReader::setRawDataAccessor(RawDataAccessor accessor)
{
    s_rawDataAccessor.store(accessor);
}

CameraReader::RawDataAccessor CameraReader::rawDataAccessor()
{
    return s_rawDataAccessor.load();
}

bool CameraReader::withSensorRows(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile,
                                  const SensorRowWork& work)
{
    UnCompressedRawDataAsset* asset = data.get();
    const BinTileAccessor accessor = binTileAccessor();
    if (!asset || !tile || !accessor)
        return false;
    AutoUser user;
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();

    BinTile target;
    if (!accessor(tile, target))
        return false;
    // A copy of the handle shares the strips and has its own position.
    TBufferedPointer<unsigned short> samples(asset->samples);
    const qint64 rowLength = asset->rowLength > 0 ? asset->rowLength : rawWidth;
    const quint64 total = samples.size();
    const int width = rawWidth;
    auto readRow = [&samples, rowLength, total, width](int row, quint16* out) {
        const quint64 start = quint64(row) * quint64(rowLength);
        if (start + quint64(width) > total) {
            std::fill(out, out + width, quint16(0));
            return;
        }
        samples.increment(qint64(start) - qint64(samples.tell()));
        samples.copyTo(out, quint64(width));
    };
    return work(readRow, target);
}

RawFrame CameraReader::rawFrame() const
{
    RawFrame f;
    f.rawWidth = rawWidth;
    f.rawHeight = rawHeight;
    f.cropTop = cropTop;
    f.cropLeft = cropLeft;
    f.cropBottom = cropBottom;
    f.cropRight = cropRight;
    return f;
}

bool CameraReader::runBin(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile)
{
    return withSensorRows(data, tile, [this](const BinRowReader& readRow, BinTile& target) {
        BinSensor sensor;
        static_cast<RawFrame&>(sensor) = rawFrame();
        sensor.grx = grx;
        sensor.gry = gry;
        return binBayerTile(sensor, readRow, target);
    });
}

bool CameraReader::runDemosaic(StackTile*)
{
    return false;
}

int CameraReader::greenThreshold()
{
    qint32 threshold = 85;
    const CameraEntry* table = cameras();
    if (!table || cameraType < 0)
        return threshold;
    for (const CameraEntry* entry = table; entry->id != -1; ++entry) {
        if (entry->id != cameraType || !entry->thirdLevels)
            continue;
        QMap<int, int> levels;
        parseLevels(entry->thirdLevels, levels);
        levelForIso(levels, iso, threshold);
        break;
    }
    return threshold;
}

bool CameraReader::getPresetNoiseProfile(QString&)
{
    return false;
}

TIFF* CameraReader::openTiff()
{
    if (path.isEmpty())
        return nullptr;
    auto* file = new QFile(path.toQString());
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    TIFF* handle = tiffDeviceOpen(file, path.local8Bit(), "rm");
    if (!handle) {
        delete file;
        return nullptr;
    }
    swapBytes = TIFFIsByteSwapped(handle) != 0;
    return handle;
}

TIFF* CameraReader::openExif()
{
    TIFF* handle = openTiff();
    if (!handle)
        return nullptr;
    // libtiff refuses to enter an EXIF directory as an image directory (it
    // has no image size); it reads it as the EXIF custom directory.
    toff_t offset = 0;
    if (TIFFGetField(handle, TIFFTAG_EXIFIFD, &offset) && offset != 0 && TIFFReadEXIFDirectory(handle, offset))
        return handle;
    TIFFClose(handle);
    return nullptr;
}

TIFF* CameraReader::openThm()
{
    const QFileInfo info(path.toQString());
    const BString thmPath(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".THM"));
    auto* file = new QFile(thmPath.toQString());
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    TIFF* handle = tiffDeviceOpen(file, thmPath.local8Bit(), "rm");
    if (!handle)
        delete file;
    return handle;
}

ExifList* CameraReader::readExif()
{
    return nullptr;
}

int CameraReader::bitDepth()
{
    return int(m_bitDepth);
}

bool CameraReader::isRAW()
{
    return false;
}

bool CameraReader::hasBufferedPointer()
{
    return false;
}

int CameraReader::getRawRGB(int row, int col)
{
    return int((cfaFilters >> ((((row << 1) & 14) | (col & 1)) << 1)) & 3);
}

QByteArray& CameraReader::profileData()
{
    return m_profileData;
}

bool CameraReader::needsAutoWB()
{
    return m_needsAutoWB;
}

int CameraReader::toneCurve()
{
    return 10;
}

double CameraReader::exposureBias()
{
    return -0.3;
}

BString CameraReader::fileType()
{
    return BString(QCoreApplication::translate("QObject", "RAW"));
}

QFile* CameraReader::openFile()
{
    auto* file = new QFile(path.toQString());
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    return file;
}

bool CameraReader::extractData(TBufferedPointer<unsigned char>& buffer, unsigned offset, unsigned length,
                               int rowLength)
{
    if (offset == 0 || length == 0)
        return false;
    try {
        QFile file(path.toQString());
        if (!file.open(QIODevice::ReadOnly))
            THROW_BERROR(QStringLiteral("Unable to open device for reading: ") + file.errorString(),
                         BError::eOpenFailed);
        // What the file cannot hold is never allocated.
        const qint64 available = std::max<qint64>(file.size() - qint64(offset), 0);
        qint64 got = std::min<qint64>(available, length);
        if (got == qint64(length)) {
            buffer.allocate(length, rowLength);
            got = std::max<qint64>(buffer.read(&file, qint64(offset), length, nullptr), 0);
        }
        if (got != qint64(length)) {
            THROW_BERROR(QStringLiteral("CameraReader: Expected %1 bytes, read %2 bytes. Possible corruption.")
                             .arg(length)
                             .arg(got),
                         BError::eReadError);
        }
        return true;
    } catch (const BError& error) {
        error.printMessage();
    } catch (...) {
    }
    return false;
}

bool CameraReader::isValidIccProfile(QByteArray data, QString* reason)
{
    const char* failure = nullptr;
    cmsHPROFILE embedded = cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size()));
    cmsHPROFILE srgb = nullptr;
    cmsHTRANSFORM transform = nullptr;
    if (!embedded) {
        failure = "Unable to open embedded ICC profile.";
    } else if (!(srgb = cmsCreate_sRGBProfile())) {
        failure = "LCMS: Unable to create sRGB ICC profile.";
    } else if (!(transform = cmsCreateTransform(embedded, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                                cmsFLAGS_NOOPTIMIZE))) {
        failure = "LCMS: Unable to create transform with embedded profile.";
    }
    if (transform)
        cmsDeleteTransform(transform);
    if (srgb)
        cmsCloseProfile(srgb);
    if (embedded)
        cmsCloseProfile(embedded);
    if (failure) {
        if (reason)
            *reason = QString::fromLatin1(failure);
        else
            BError(QString::fromLatin1(failure), BError::eMetadataError, QStringLiteral(__FILE__), __LINE__)
                .printMessage();
        return false;
    }
    return true;
}

// ---- Metadata ----

namespace {

QString simplifiedField(ExifList* list, int id, bool& read)
{
    return list->getString(id, 0, read).toQString().simplified();
}

// "100,0 800,2" -> {100: 0, 800: 2}; parts that are not two numbers are
// skipped.
void parseLevels(const char* text, QMap<int, int>& levels)
{
    const QStringList pairs = QString::fromLatin1(text ? text : "").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const QStringList parts = pair.split(QLatin1Char(','));
        if (parts.size() != 2)
            continue;
        bool isoRead = false;
        bool levelRead = false;
        const int key = parts[0].toInt(&isoRead);
        const int level = parts[1].toInt(&levelRead);
        if (isoRead && levelRead)
            levels.insert(key, level);
    }
}

// The level at the first ISO not below `iso`, else at the largest ISO.
void levelForIso(const QMap<int, int>& levels, int iso, qint32& level)
{
    if (levels.isEmpty())
        return;
    auto it = levels.lowerBound(iso);
    level = it == levels.end() ? levels.last() : it.value();
}

} // namespace

QString CameraReader::makeModelKeyPart(const QString& text)
{
    // ASCII word characters only: the text names files, and any other
    // character (a separator, NUL, a non-ASCII letter) becomes "_".
    static const QRegularExpression nonWord(QStringLiteral("\\W+"));
    return text.simplified().replace(nonWord, QStringLiteral("_"));
}

QString CameraReader::makeAndModelKey(const QString& make, const QString& model)
{
    return makeModelKeyPart(make) + QLatin1Char('_') + makeModelKeyPart(model);
}

bool CameraReader::buildMakeAndModelString(ExifList* list)
{
    if (!list)
        return true;
    if (!list->contains(ExifList::kTIFFTAG_MAKE, 0) || !list->contains(ExifList::kTIFFTAG_MODEL, 0)) {
        qDebug() << "Exif list doesn't have the information we need to create the make and model";
        return false;
    }
    bool read = false;
    const QString makeText = simplifiedField(list, ExifList::kTIFFTAG_MAKE, read);
    if (!read)
        return false;
    m_make = makeText;
    makeModelKey = makeModelKeyPart(makeText);

    const QString modelText = simplifiedField(list, ExifList::kTIFFTAG_MODEL, read);
    if (!read)
        return false;
    m_model = modelText;
    makeModelKey = makeAndModelKey(makeText, modelText);

    const QString softwareText = simplifiedField(list, ExifList::kTIFFTAG_SOFTWARE, read);
    if (!read)
        return false;
    software = softwareText;
    return true;
}

void CameraReader::fillLensGuess(const ExifList& list)
{
    const auto number = [&list](int id) {
        bool ok = false;
        const double value = list.contains(id, 0) ? list.getDouble(id, 0, ok) : 0.0;
        return std::isfinite(value) ? float(value) : 0.0f;
    };
    const auto text = [&list](int id, const char* fallback) {
        bool ok = false;
        const QString value = list.contains(id, 0) ? list.getString(id, 0, ok).toQString().trimmed() : QString();
        return value.isEmpty() ? BString(fallback) : BString(value);
    };
    lensGuess.make = text(ExifList::kTIFFTAG_MAKE, "Manufacturer");
    lensGuess.model = text(ExifList::kTIFFTAG_MODEL, "Model");
    lensGuess.focal = number(ExifList::kTIFFTAG_FOCALLENGTH);
    lensGuess.minFocal = number(ExifList::kTIFFTAG_FOCALMIN);
    lensGuess.maxFocal = number(ExifList::kTIFFTAG_FOCALMAX);
    lensGuess.aperture = number(ExifList::kTIFFTAG_APERTURE);
}

void CameraReader::setupFromExif(ExifList* list)
{
    if (!list) {
        qDebug().nospace() << "No EXIF list in setupFromExif() for " << path.toQString();
        return;
    }
    buildMakeAndModelString(list);
    calcTemp(asShotMultipliers[0], asShotMultipliers[1], asShotMultipliers[2], &asShotKelvin, &asShotTint);
    fillLensGuess(*list);

    // Colour-filter phase from the pattern: up to 4 x 4 colour codes (0 red,
    // 1 green, 2 blue) in row order; the first three decide.
    bool valuesRead = false;
    bool columnsRead = false;
    bool rowsRead = false;
    const QString valuesText = list->getString(ExifList::kCFAPatternValues, 0, valuesRead).toQString();
    const int columns = list->getInt(ExifList::kCFAPatternColumns, 0, columnsRead);
    const int rows = list->getInt(ExifList::kCFAPatternRows, 0, rowsRead);
    if (valuesRead && columnsRead && rowsRead) {
        const QStringList tokens = valuesText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVector<int> codes;
        for (int r = 0; r < std::min(rows, 4); ++r) {
            for (int c = 0; c < std::min(columns, 4); ++c) {
                const int index = r * columns + c;
                bool number = false;
                const int code = index < tokens.size() ? tokens[index].toInt(&number) : 0;
                if (!number)
                    break;
                codes << code;
            }
            if (codes.size() != (r + 1) * std::min(columns, 4))
                break;
        }
        // A pattern that lacks one of the deciding values leaves the phase
        // as it was. The phase is never set to another value for a moment:
        // tiles of the same reader read it while a second decode runs.
        if (codes.size() >= 3 && !keepsCfaPhase()) {
            if (codes[0] == 0) {
                gry = 0;
                grx = 1;
            } else if (codes[1] != 0) {
                gry = 1;
                grx = codes[2] == 0 ? 1 : 0;
            } else {
                gry = 0;
                grx = 0;
            }
        }
    }

    bool isoRead = false;
    const int exifIso = list->getInt(ExifList::kTIFFTAG_ISO, 0, isoRead);
    if (exifIso != 0)
        iso = exifIso;

    if (cameras()) {
        levelForIso(blackByIso, iso, blackLevel);
        if (software.toQString() == QLatin1String("COOLPIX P7000V1.2"))
            blackLevel = 0;
        levelForIso(whiteByIso, iso, whiteLevel);
    }
}

int CameraReader::parseMaker(ExifList* list)
{
    const CameraEntry* table = cameras();
    if (!table)
        return 0;
    if (!list)
        return -1;
    bool read = false;
    const QString listModel = simplifiedField(list, ExifList::kTIFFTAG_MODEL, read).toLower();
    for (const CameraEntry* entry = table; entry->id != -1; ++entry) {
        if (QString::fromLatin1(entry->model ? entry->model : "").simplified().toLower() != listModel)
            continue;
        cameraType = entry->id;
        if (grx < 0) {
            grx = entry->grx;
            gry = entry->gry;
        }
        const int exifIso = list->getInt(ExifList::kTIFFTAG_ISO, 0, read);
        if (exifIso > 0)
            iso = exifIso;
        if (whiteByIso.isEmpty()) {
            parseLevels(entry->blackLevels, blackByIso);
            parseLevels(entry->whiteLevels, whiteByIso);
        }
        return entry->id;
    }
    return -1;
}

bool CameraReader::rawOutputFits(quint64 samples)
{
    MemoryManager::instance();
    const double bytes = double(samples) * 2.0;
    return samples > 0 && bytes <= MemoryManager::s_size * 1024.0 * 1024.0 * 1024.0;
}
