#include "cameras/readers/DngReader.h"

#include "cameras/base/CWbLut.h"
#include "cameras/readers/DngTileDecoder.h"
#include "core/base/BError.h"
#include "core/files/RawFrameBounds.h"
#include "exif/ExifList.h"
#include "exif/TiffHandleDevice.h"
#include "exif/Tiffer.h"
#include "image/BImage.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

DEFINE_CAMERA_READER_RECORD(DngReader, ".DNG", "NONE", "",
                            QT_TRANSLATE_NOOP("QObject", "DNG RAW files ( *.dng *.DNG )"),
                            "DngReader");

CameraReaderFactoryInstance<DngReader>* DngReader_factory = nullptr;

namespace {

// DNG tags that libtiff either lacks or converts without telling the stored
// type, which decides how this reader takes them.
constexpr quint16 kTagDngVersion = 50706;
constexpr quint16 kTagDngBackwardVersion = 50707;
constexpr quint16 kTagCfaLayout = 50711;
constexpr quint16 kTagLinearizationTable = 50712;
constexpr quint16 kTagBlackLevel = 50714;
constexpr quint16 kTagWhiteLevel = 50717;
constexpr quint16 kTagDefaultCropOrigin = 50719;
constexpr quint16 kTagDefaultCropSize = 50720;
constexpr quint16 kTagAsShotNeutral = 50728;
constexpr quint16 kTagColorMatrix1 = 50721;
constexpr quint16 kTagColorMatrix2 = 50722;
constexpr quint16 kTagCalibrationIlluminant1 = 50778;
constexpr quint16 kTagCalibrationIlluminant2 = 50779;
constexpr quint16 kTagActiveArea = 50829;
constexpr quint16 kTagCfaPattern = 33422;

constexpr quint16 kDngCompressionNone = 1;
constexpr quint16 kCompressionJpeg = 7;
constexpr quint16 kPhotometricRgb = 2;
constexpr quint16 kPhotometricYCbCr = 6;

// Sides beyond this are no sensor's; they only come from corrupt files.
constexpr qint64 kDngMaxSide = 65535;
// The main chain of a DNG holds a handful of directories; a longer walk
// only serves a corrupt or hostile file.
constexpr int kMaxMainDirectories = 64;
// A linearisation table has at most one entry per 16-bit value.
constexpr int kMaxLinearisation = 65536;

const QMultiMap<DngReader::CameraTypes, QString> s_cameraSubTypeMap = {
    {DngReader::eLeicaX, QStringLiteral("LEICA X1")},
    {DngReader::eLeicaX, QStringLiteral("LEICA X2")},
    {DngReader::eLeicaX, QStringLiteral("LEICA X Vario (typ 107)")},
    {DngReader::eLeicaT, QStringLiteral("LEICA T (typ 701)")},
    {DngReader::eLeicaM8, QStringLiteral("M8 Digital Camera")},
    {DngReader::eLeicaM9, QStringLiteral("M9 Digital Camera")},
    {DngReader::eLeicaM, QStringLiteral("LEICA M (typ 240)")},
    {DngReader::eLeicaMonochrom, QStringLiteral("M Monochrom")},
    {DngReader::eLeicaR8Dmr, QStringLiteral("R8 - Digital Back DMR")},
    {DngReader::eLeicaR9Dmr, QStringLiteral("R9 - Digital Back DMR")},
    {DngReader::eRicohGX100, QStringLiteral("Caplio GX100")},
    {DngReader::eRicohGX200, QStringLiteral("RICOH GX200")},
    {DngReader::eRicohGRD2, QStringLiteral("GR DIGITAL 2")},
    {DngReader::eRicohGRD3, QStringLiteral("GR DIGITAL 3")},
    {DngReader::eRicohGRD3, QStringLiteral("GR DIGITAL 4")},
    {DngReader::eRicohGXR, QStringLiteral("GXR")},
    {DngReader::eRicohGXR, QStringLiteral("GXR P10")},
    {DngReader::eRicohGXR, QStringLiteral("GXR A12")},
    {DngReader::eRicohGXR, QStringLiteral("GXR MOUNT A12")},
    {DngReader::eRicohGR, QStringLiteral("GR")},
    {DngReader::ePentaxMX1, QStringLiteral("PENTAX MX-1")},
};

#define DNG_P1 "100,172 800,225 1600,272 3200,472"
#define DNG_P2 "100,0 200,0 400,0 800,0 1600,0 3200,0 "
#define DNG_P3 "100,16383 200,16383 400,16383 800,16383 1600,16383 3200,16383 "
#define DNG_P4 "100,172 800,225 1600,332 3200,472 6400,572 12800,672 25600,872 51200,1272"
#define DNG_P5 "100,2474 200,2473 400,2486 800,2393 1600,2446 3200,2344 6400,2401 12800,2239 25600,1946 51200,1719 "
#define DNG_ROW(model, type, black, white, third, red, blue)                                                          \
    {                                                                                                                 \
        type, 100, 4095, black, white, {red, 0.25f, blue, 0.0f}, third, 1, 1, model                                   \
    }

const CameraReader::CameraEntry s_cameras[] = {
    DNG_ROW("LEICA X2", 2, "100,0", "100,3967", DNG_P1, 0.448242f, 0.37207f),
    DNG_ROW("LEICA X Vario (typ 107)", 2, "100,0", "100,3967", DNG_P1, 0.448242f, 0.37207f),
    DNG_ROW("LEICA T (typ 701)", 2, "100,0", "100,3967", DNG_P1, 0.448242f, 0.37207f),
    DNG_ROW("LEICA M (typ 240)", 2, "100,0", "100,3967", DNG_P1, 0.448242f, 0.37207f),
    DNG_ROW("M Monochrom", 2, "100,0", "100,3967", DNG_P1, 0.448242f, 0.37207f),
    DNG_ROW("LEICA X1", 2, "100,0", "100,3967", DNG_P1, 0.448242f, 0.37207f),
    DNG_ROW("M8 Digital Camera", 2, "100,0", "100,3967", DNG_P1, 0.483154f, 0.352524f),
    DNG_ROW("M9 Digital Camera", 2, "100,0", "100,3967", DNG_P1, 0.567719f, 0.336899f),
    DNG_ROW("R8 - Digital Back DMR", 2, "100,0", "100,3967", DNG_P1, 0.55038f, 0.354563f),
    DNG_ROW("R9 - Digital Back DMR", 2, "100,0", "100,3967", DNG_P1, 0.347839f, 0.362793f),
    DNG_ROW("Caplio GX100", 2, "100,0", "100,3967", DNG_P1, 0.347839f, 0.362793f),
    DNG_ROW("RICOH GX200", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("GR DIGITAL 2", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.4450013f),
    DNG_ROW("GR DIGITAL 3", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("GR DIGITAL 4", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("GXR", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("GXR P10", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("GXR A12", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("GXR MOUNT A12", 2, "100,0", "100,3967", DNG_P1, 0.507501f, 0.445001f),
    DNG_ROW("", 1, "100,0", "100,4095", DNG_P1, 0.25f, 0.25f),
    DNG_ROW("GR", 2, "100,0", "100,3967", DNG_P1, 0.7025f, 0.3825f),
    DNG_ROW("PENTAX MX-1", 2, DNG_P2, DNG_P3, DNG_P4, 0.484466f, 0.413592f),
    DNG_ROW("PENTAX K-3", 2, DNG_P2, DNG_P3, DNG_P5, 0.484466f, 0.413592f),
    DNG_ROW("PENTAX 645Z", 2, DNG_P2, DNG_P3, DNG_P5, 0.484466f, 0.413592f),
    {-1, 0, 0, nullptr, nullptr, {0.0f, 0.0f, 0.0f, 0.0f}, nullptr, 0, 0, nullptr},
};

#undef DNG_ROW
#undef DNG_P1
#undef DNG_P2
#undef DNG_P3
#undef DNG_P4
#undef DNG_P5

// White-balance presets 0 to 5 (warmest first) of a sub-type, or of the
// generic row (key 1), each red, green, blue.
struct WbRow
{
    int key;
    float presets[6][3];
};

#define DNG_WB_L                                                                                                      \
    {                                                                                                                 \
        {0.363373f, 0.25f, 0.536392f}, {0.456924f, 0.25f, 0.476486f}, {0.546127f, 0.25f, 0.346634f},                  \
            {0.580826f, 0.25f, 0.317215f}, {0.607346f, 0.25f, 0.298187f}, {0.609146f, 0.25f, 0.303497f},              \
    }
#define DNG_WB_R                                                                                                      \
    {                                                                                                                 \
        {0.365f, 0.25f, 0.7375f}, {0.4525f, 0.25f, 0.580001f}, {0.495f, 0.25f, 0.465f}, {0.570001f, 0.25f, 0.4275f},  \
            {0.53418f, 0.25f, 0.292053f}, {0.549438f, 0.25f, 0.277771f},                                              \
    }
#define DNG_WB_M                                                                                                      \
    {                                                                                                                 \
        {0.225228f, 0.25f, 0.547454f}, {0.308746f, 0.25f, 0.447784f}, {0.36499f, 0.25f, 0.296234f},                   \
            {0.385498f, 0.25f, 0.263214f}, {0.397727f, 0.25f, 0.241795f}, {0.348755f, 0.25f, 0.286224f},              \
    }

const WbRow wbs[] = {
    {1,
     {{0.35076f, 0.25f, 0.553232f},
      {0.44f, 0.25f, 0.4725f},
      {0.532319f, 0.25f, 0.393536f},
      {0.587452f, 0.25f, 0.355513f},
      {0.623574f, 0.25f, 0.338403f},
      {0.640684f, 0.25f, 0.340304f}}},
    {4,
     {{0.263672f, 0.25f, 0.608398f},
      {0.44f, 0.25f, 0.4725f},
      {0.469727f, 0.25f, 0.345703f},
      {0.498047f, 0.25f, 0.311523f},
      {0.529297f, 0.25f, 0.287109f},
      {0.518555f, 0.25f, 0.287109f}}},
    {7, DNG_WB_L},
    {5, DNG_WB_L},
    {8, DNG_WB_L},
    {6,
     {{0.416458f, 0.25f, 0.423935f},
      {0.413895f, 0.25f, 0.517593f},
      {0.501999f, 0.25f, 0.317245f},
      {0.541122f, 0.25f, 0.294449f},
      {0.53418f, 0.25f, 0.292053f},
      {0.549438f, 0.25f, 0.277771f}}},
    {12, DNG_WB_R},
    {13, DNG_WB_R},
    {14, DNG_WB_R},
    {15, DNG_WB_R},
    {16, DNG_WB_R},
    {17, DNG_WB_R},
    {10, DNG_WB_M},
    {11, DNG_WB_M},
    {18,
     {{0.0365f, 0.25f, 0.7375f},
      {0.04525f, 0.25f, 0.580001f},
      {0.0495f, 0.25f, 0.465f},
      {0.0570001f, 0.25f, 0.4275f},
      {0.053418f, 0.25f, 0.292053f},
      {0.0549438f, 0.25f, 0.277771f}}},
};

#undef DNG_WB_L
#undef DNG_WB_R
#undef DNG_WB_M

// The values of one entry of a directory, with the type it is stored as.
struct TagValues
{
    bool present = false;
    int type = Tiffer::eNone;
    quint32 count = 0;      // as the entry states it
    QVector<double> values; // at most the number asked for; rationals as quotients
};

bool isType(const TagValues& tag, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), tag.type) != types.end();
}

// Reads the entries of the handle's current directory with the program's
// TIFF parser: libtiff converts DNG tags to the type it defines them with,
// and this reader decides by the type a file stores them as.
class DirectoryTags
{
public:
    DirectoryTags(TIFF* tiff, const QSet<unsigned short>& wanted)
        : m_device(tiff)
        , m_ifd(m_device, unsigned(TIFFCurrentDirOffset(tiff)), 0, !TIFFIsBigEndian(tiff), 0)
    {
        m_ifd.parse(wanted, false);
    }

    // The first `maxValues` values of the tag.
    TagValues read(unsigned short tag, int maxValues)
    {
        TagValues result;
        const Tiffer::TagData* data = m_ifd.tags.value(tag);
        if (!data)
            return result;
        result.present = true;
        result.type = data->type;
        if (data->value.isValid()) {
            result.count = 1;
            result.values << data->value.toDouble();
            return result;
        }
        result.count = data->count;
        const unsigned width = Tiffer::typeWidth(data->type);
        const quint32 wanted = std::min<quint32>(data->count, quint32(std::max(maxValues, 0)));
        if (width == 0 || wanted == 0)
            return result;
        QByteArray bytes;
        m_ifd.read(tag, bytes, true, qint64(wanted) * width);
        const int n = bytes.size() / int(width);
        const char* p = bytes.constData();
        for (int i = 0; i < n; ++i, p += width)
            result.values << valueAt(data->type, p);
        return result;
    }

private:
    template <class T> static T host(const char* p)
    {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    static double valueAt(int type, const char* p)
    {
        switch (type) {
        case Tiffer::eByte:
        case Tiffer::eUndefined:
        case Tiffer::eAscii:
            return double(host<quint8>(p));
        case Tiffer::eSByte:
            return double(host<qint8>(p));
        case Tiffer::eShort:
            return double(host<quint16>(p));
        case Tiffer::eSShort:
            return double(host<qint16>(p));
        case Tiffer::eLong:
        case Tiffer::eIfd:
            return double(host<quint32>(p));
        case Tiffer::eSLong:
            return double(host<qint32>(p));
        case Tiffer::eRational: {
            const quint32 denominator = host<quint32>(p + 4);
            return denominator ? double(host<quint32>(p)) / double(denominator) : 0.0;
        }
        case Tiffer::eSRational: {
            const qint32 denominator = host<qint32>(p + 4);
            return denominator ? double(host<qint32>(p)) / double(denominator) : 0.0;
        }
        case Tiffer::eFloat:
            return double(host<float>(p));
        case Tiffer::eDouble:
            return host<double>(p);
        default:
            return 0.0;
        }
    }

    TiffHandleDevice m_device;
    Tiffer::Ifd m_ifd;
};

// A number read from an integer or rational entry, truncated toward zero
// and kept within int range.
int truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::max(-2147483648.0, std::min(2147483647.0, std::trunc(value))));
}

int clampedInt(qint64 value)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
}

bool isIntegerOrRational(const TagValues& tag)
{
    return isType(tag, {Tiffer::eShort, Tiffer::eSShort, Tiffer::eLong, Tiffer::eSLong, Tiffer::eRational,
                        Tiffer::eSRational});
}

// Four version numbers from an entry of exactly four values; false
// otherwise.
bool readVersion(const TagValues& tag, quint8* version)
{
    if (tag.count != 4 || tag.values.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        version[i] = quint8(int(tag.values[i]));
    return true;
}

bool isSmallInteger(const TagValues& tag)
{
    return isType(tag, {Tiffer::eByte, Tiffer::eSByte, Tiffer::eShort, Tiffer::eSShort});
}

// The smallest bit count from 8 up whose range reaches the white level.
int lutBitsFor(int white)
{
    int bits = 8;
    while (bits < 17 && (qint64(1) << bits) < qint64(white))
        ++bits;
    return bits;
}

bool sideIsSane(qint64 side)
{
    return side > 0 && side <= kDngMaxSide;
}

} // namespace

DngReader::DngReader(const BString& path)
    : CameraReader(path)
    , decoder(this)
{
}

DngReader::~DngReader() = default;

bool DngReader::handlesExtension(const BString& extension)
{
    return extension.toQString() == s_extension.toQString();
}

bool DngReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const QString reason = refusal(path);
    if (reason.isEmpty())
        return true;
    qDebug().noquote() << QStringLiteral("DngReader: passes \"%1\" on to the generic DNG reader: %2")
                              .arg(path.toQString(), reason);
    return false;
}

QString DngReader::refusal(const BString& path)
{
    DngReader probe(path);
    CameraTiffHandle tiff(probe.openTiff());
    if (!tiff)
        return QString();
    char* text = nullptr;
    const QString model =
        TIFFGetField(tiff.get(), TIFFTAG_MODEL, &text) && text ? QString::fromLatin1(text).simplified() : QString();
    const QString key = model.toLower();
    const bool listed = std::any_of(std::begin(s_cameras), std::end(s_cameras) - 1, [&key](const CameraEntry& row) {
        return QString::fromLatin1(row.model).simplified().toLower() == key;
    });
    if (!listed)
        return QStringLiteral("the model \"%1\" is not in its camera table").arg(model);
    probe.m_model = BString(model);
    try {
        probe.readTags(tiff.get());
    } catch (const BError& error) {
        return error.message();
    }
    if (probe.stripCount <= 0)
        return QStringLiteral("the raw image is not in a sub-directory");
    return QString();
}

const CameraReader::CameraEntry* DngReader::cameras()
{
    return s_cameras;
}

DngReader::CameraTypes DngReader::cameraSubType(QString model)
{
    for (auto it = s_cameraSubTypeMap.cbegin(); it != s_cameraSubTypeMap.cend(); ++it) {
        if (it.value() == model)
            return it.key();
    }
    return eNoSubType;
}

ExifList* DngReader::readExif()
{
    auto list = std::make_unique<ExifList>();
    if (list->loadExif(path) != 0) {
        qDebug().noquote() << QStringLiteral("Failed to load EXIF for \"%1\" in DngReader").arg(path.toQString());
        return nullptr;
    }
    if (parseMaker(list.get()) != 0)
        return nullptr;
    return list.release();
}

int DngReader::parseMaker(ExifList* list)
{
    if (makerParsed)
        return 0;
    if (list) {
        cameraType = -1;
        if (CameraReader::parseMaker(list) == -1)
            return -1;
    }
    if (cameraType == -1)
        return -1;

    CameraTiffHandle tiff(openTiff());
    if (!tiff)
        return 0;
    try {
        readTags(tiff.get());
    } catch (const BError& error) {
        error.printMessage();
        return -1;
    }
    tiff.reset();

    if (list) {
        list->setInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, clampedInt(qint64(cropRight) - cropLeft + 1), false);
        list->setInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, clampedInt(qint64(cropBottom) - cropTop + 1), false);
    }
    makerParsed = true;
    return 0;
}

void DngReader::readTags(TIFF* tiff)
{
    QString modelName = m_model.toQString();
    if (modelName.isEmpty()) {
        char* text = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_MODEL, &text) && text)
            modelName = QString::fromLatin1(text).simplified();
    }
    subType = cameraSubType(modelName);

    // The version entries are read by the program's parser, which only
    // handles classic TIFF; a DNG is never a BigTIFF.
    if (TIFFIsBigTIFF(tiff))
        THROW_BERROR(QStringLiteral("Error getting DNG Version."), BError::eDngVersion);
    TagValues asShot;
    {
        DirectoryTags tags(tiff, {kTagDngVersion, kTagDngBackwardVersion, kTagAsShotNeutral, kTagColorMatrix1,
                                  kTagColorMatrix2, kTagCalibrationIlluminant1, kTagCalibrationIlluminant2});
        const TagValues version = tags.read(kTagDngVersion, 4);
        if (!version.present || !isSmallInteger(version))
            THROW_BERROR(QStringLiteral("Error getting DNG Version."), BError::eDngVersion);
        if (!readVersion(version, fileVersion))
            std::fill(std::begin(fileVersion), std::end(fileVersion), quint8(0));
        const TagValues backward = tags.read(kTagDngBackwardVersion, 4);
        if (backward.present && isSmallInteger(backward))
            readVersion(backward, backwardVersion);
        asShot = tags.read(kTagAsShotNeutral, 3);
        // What a DNG export of this master carries over: the file's own
        // colour matrices (3 x 3, for the three colours read here) and
        // illuminants.
        const TagValues matrix1 = tags.read(kTagColorMatrix1, 9);
        const TagValues matrix2 = tags.read(kTagColorMatrix2, 9);
        const TagValues illuminant1 = tags.read(kTagCalibrationIlluminant1, 1);
        const TagValues illuminant2 = tags.read(kTagCalibrationIlluminant2, 1);
        auto takeMatrix = [](const TagValues& tag, quint8& rows, quint8& cols, QVector<float>& matrix) {
            if (tag.values.size() != 9 || !std::all_of(tag.values.cbegin(), tag.values.cend(),
                                                       [](double v) { return std::isfinite(v); }))
                return false;
            rows = cols = 3;
            matrix.clear();
            for (double v : tag.values)
                matrix.append(float(v));
            return true;
        };
        if (takeMatrix(matrix1, colorMatrix1Rows, colorMatrix1Cols, colorMatrix1) && illuminant1.values.size() == 1)
            calibrationIlluminant1 = quint32(std::max(0.0, illuminant1.values[0]));
        if (takeMatrix(matrix2, colorMatrix2Rows, colorMatrix2Cols, colorMatrix2) && illuminant2.values.size() == 1)
            calibrationIlluminant2 = quint32(std::max(0.0, illuminant2.values[0]));
    }
    {
        char* unique = nullptr;
        if (TIFFGetField(tiff, 50708, &unique) && unique && *unique)
            uniqueCameraModel = BString(QString::fromLatin1(unique));
    }
    std::copy(std::begin(fileVersion), std::end(fileVersion), dngVersion);

    if (std::all_of(std::begin(backwardVersion), std::end(backwardVersion), [](quint8 v) { return v == 0; }))
        std::copy(std::begin(fileVersion), std::end(fileVersion), backwardVersion);
    if (backwardVersion[0] > 1 || (backwardVersion[0] == 1 && backwardVersion[1] > 3))
        THROW_BERROR(QStringLiteral("Unsupported DNG Version: %1.%2.%3.%4")
                         .arg(backwardVersion[0])
                         .arg(backwardVersion[1])
                         .arg(backwardVersion[2])
                         .arg(backwardVersion[3]),
                     BError::eDngVersion);

    // A neutral of zero or less (or not a number) would make a gain infinite
    // or negative: such a tag is ignored.
    if (asShot.values.size() >= 3
        && std::all_of(asShot.values.cbegin(), asShot.values.cbegin() + 3,
                       [](double v) { return std::isfinite(v) && v > 0.0; })) {
        const double red = asShot.values[0];
        const double green = asShot.values[1];
        const double blue = asShot.values[2];
        multipliers[0] = float(green / red);
        multipliers[1] = 1.0f;
        multipliers[2] = 1.0f;
        multipliers[3] = float(green / blue);
        asShotMultipliers[0] = float(0.25 * green / red);
        asShotMultipliers[1] = 0.25f;
        asShotMultipliers[2] = float(0.25 * green / blue);
        for (int c = 0; c < 3; ++c)
            asShotNeutral[c] = float(asShot.values[c]);
    }

    byteSwapped = TIFFIsByteSwapped(tiff) != 0;

    readRawDirectory(tiff);
    scanThumbnails(tiff);
}

void DngReader::readRawDirectory(TIFF* tiff)
{
    uint16_t subCount = 0;
    uint64_t* subOffsets = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subOffsets) || subCount == 0 || !subOffsets)
        return;
    // libtiff's array goes with the directory it belongs to.
    const std::vector<uint64_t> offsets(subOffsets, subOffsets + subCount);
    bool found = false;
    for (const uint64_t offset : offsets) {
        if (!TIFFSetSubDirectory(tiff, offset))
            continue;
        uint32_t subfileType = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &subfileType);
        if (subfileType == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        THROW_BERROR(QStringLiteral("Couldn't find Raw IFD."), BError::eDngNoRawIfd);

    DirectoryTags tags(tiff, {kTagCfaLayout, kTagCfaPattern, kTagLinearizationTable, kTagBlackLevel, kTagWhiteLevel,
                              kTagDefaultCropOrigin, kTagDefaultCropSize, kTagActiveArea});

    const TagValues layout = tags.read(kTagCfaLayout, 1);
    if (layout.present) {
        const int value = layout.values.isEmpty() ? 0 : truncated(layout.values[0]);
        if (value != 1)
            THROW_BERROR(QStringLiteral("Unsupported CFA Layout: %1").arg(value), BError::eCfaLayout);
    }

    const TagValues pattern = tags.read(kTagCfaPattern, 4);
    if (pattern.present) {
        if (pattern.count != 4 || pattern.values.size() != 4)
            THROW_BERROR(QStringLiteral("Unsupported CFA Pattern: %1 elements").arg(pattern.count),
                         BError::eCfaPattern);
        auto isRed = [&pattern](int i) { return pattern.values[i] == 0.0; };
        if (isRed(0)) {
            grx = 1;
            gry = 0;
        } else if (isRed(1)) {
            grx = 0;
            gry = 0;
        } else {
            gry = 1;
            grx = isRed(2) ? 1 : 0;
        }
    }

    const TagValues curve = tags.read(kTagLinearizationTable, kMaxLinearisation);
    if (curve.present) {
        linearisation.clear();
        linearisation.reserve(curve.values.size());
        for (const double v : curve.values)
            linearisation << quint16(std::max(0.0, std::min(65535.0, v)));
    }

    // Integer levels as stored; a rational level (which libtiff writes) is
    // taken truncated rather than ignored.
    const TagValues black = tags.read(kTagBlackLevel, 1);
    if (black.present && !black.values.isEmpty()
        && isType(black, {Tiffer::eShort, Tiffer::eLong, Tiffer::eRational}))
        tagBlackLevel = std::max(0, truncated(black.values[0]));

    uint16_t bits = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    m_bitDepth = bits;
    // Deeper samples than 16 bits are not decoded; the level stays in range.
    tagWhiteLevel = int((qint64(1) << std::min<int>(bits, 16)) - 1);

    const TagValues white = tags.read(kTagWhiteLevel, 4096);
    if (white.present && !white.values.isEmpty()
        && isType(white, {Tiffer::eShort, Tiffer::eSShort, Tiffer::eLong, Tiffer::eSLong})) {
        quint64 sum = 0;
        for (const double v : white.values)
            sum += quint64(quint32(qint64(v)));
        tagWhiteLevel = int(std::min<quint64>(sum / quint64(white.values.size()), 2147483647u));
    }

    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    rawWidth = qint32(std::min<uint32_t>(width, 2147483647u));
    rawHeight = qint32(std::min<uint32_t>(height, 2147483647u));

    // In 64 bits: the values of a corrupt file must not overflow.
    qint64 x = 0;
    qint64 y = 0;
    qint64 w = 0;
    qint64 h = 0;
    const TagValues origin = tags.read(kTagDefaultCropOrigin, 2);
    if (origin.count == 2 && origin.values.size() == 2 && isIntegerOrRational(origin)) {
        x = truncated(origin.values[0]);
        y = truncated(origin.values[1]);
    }
    // Without a crop size the whole raw image (from the origin on) is the
    // image: a crop of 0 x 0 would show nothing.
    w = rawWidth - x;
    h = rawHeight - y;
    const TagValues size = tags.read(kTagDefaultCropSize, 2);
    if (size.count == 2 && size.values.size() == 2 && isIntegerOrRational(size)) {
        w = truncated(size.values[0]);
        h = truncated(size.values[1]);
    }
    const TagValues area = tags.read(kTagActiveArea, 4);
    if (area.count == 4 && area.values.size() == 4 && isIntegerOrRational(area)) {
        const qint64 top = truncated(area.values[0]);
        const qint64 left = truncated(area.values[1]);
        const qint64 bottom = truncated(area.values[2]);
        const qint64 right = truncated(area.values[3]);
        x = left;
        y = top;
        w = right - left;
        h = bottom - top;
    }
    cropTop = clampedInt(y);
    cropLeft = clampedInt(x);
    cropBottom = clampedInt(y + h - 1);
    cropRight = clampedInt(x + w - 1);

    stripCount = int(std::min<uint32_t>(TIFFNumberOfStrips(tiff), 2147483647u));
    uint32_t stripRows = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &stripRows);
    rowsPerStrip = stripRows;
    uint64_t* counts = nullptr;
    uint64_t* starts = nullptr;
    stripOffsets.clear();
    stripByteCounts.clear();
    if (stripCount > 0 && TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts
        && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &starts) && starts) {
        // Values beyond 32 bits lie outside any DNG; they stay out of range.
        auto narrow = [](uint64_t v) { return quint32(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
        stripOffsets.resize(size_t(stripCount));
        stripByteCounts.resize(size_t(stripCount));
        std::transform(starts, starts + stripCount, stripOffsets.begin(), narrow);
        std::transform(counts, counts + stripCount, stripByteCounts.begin(), narrow);
    }

    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth > 0 || tileLength > 0)
        THROW_BERROR(QStringLiteral("Tiled DNGs are not supported."), BError::eUnsupported);
    if (compression != kDngCompressionNone && compression != kCompressionJpeg)
        THROW_BERROR(QStringLiteral("Unsupported compression: %1.").arg(compression), BError::eUnsupported);
}

void DngReader::scanThumbnails(TIFF* tiff)
{
    int narrowest = std::numeric_limits<int>::max();
    int widestPreview = -1;
    for (int d = 0; d < kMaxMainDirectories && TIFFSetDirectory(tiff, tdir_t(d)); ++d) {
        uint16_t photometric = 0;
        uint16_t dirCompression = 0;
        uint32_t width = 0;
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &dirCompression);
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        const quint64 strips = TIFFNumberOfStrips(tiff);
        uint64_t* starts = nullptr;
        uint64_t* counts = nullptr;
        const bool located = strips > 0 && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &starts) && starts
            && TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts;
        const quint64 offset = located ? starts[0] : 0;
        const quint64 firstCount = located ? counts[0] : 0;
        const quint64 bytes = strips * firstCount;
        const int shownWidth = int(std::min<uint32_t>(width, 2147483647u));
        // Positions beyond what the reader's fields hold are no thumbnail.
        const qint32 thumbAt = offset <= 2147483647u ? qint32(offset) : 0;
        const qint32 thumbBytes = bytes <= 2147483647u ? qint32(bytes) : 0;

        const bool embeddedJpeg = photometric == kPhotometricYCbCr && dirCompression == kCompressionJpeg;
        if (!embeddedJpeg) {
            if (shownWidth < narrowest) {
                narrowest = shownWidth;
                thumbnailIfd = d;
            }
            continue;
        }
        if (thumbOffset == 0 || thumbLength == 0 || shownWidth < narrowest) {
            if (thumbAt != 0)
                thumbOffset = thumbAt;
            if (thumbBytes != 0)
                thumbLength = thumbBytes;
            narrowest = shownWidth;
            thumbnailIfd = d;
        }
        if (previewOffset == 0 || previewLength == 0 || widestPreview < shownWidth) {
            if (thumbAt != 0)
                previewOffset = thumbAt;
            if (thumbBytes != 0)
                previewLength = thumbBytes;
            widestPreview = shownWidth;
        }
    }
}

bool DngReader::extractRawData(TBufferedPointer<unsigned char>& raw)
{
    if (stripCount <= 0 || stripOffsets.size() != size_t(stripCount)
        || stripByteCounts.size() != size_t(stripCount))
        return false;
    if (!sideIsSane(rawWidth) || !sideIsSane(rawHeight)) {
        qDebug() << "DngReader: unsupported raw size" << rawWidth << "x" << rawHeight << "in" << path.toQString();
        return false;
    }
    std::unique_ptr<QFile> device(openFile());
    if (!device)
        return false;

    // Strip positions come from the file: each strip, and all of them
    // together, must fit in it before they size the buffer.
    const quint64 fileSize = quint64(device->size());
    quint64 total = 0;
    for (int s = 0; s < stripCount; ++s) {
        const quint64 end = quint64(stripOffsets[size_t(s)]) + stripByteCounts[size_t(s)];
        total += stripByteCounts[size_t(s)];
        if (end > fileSize || total > fileSize) {
            qDebug() << "DngReader: raw strip" << s << "lies outside the file of" << fileSize << "bytes:"
                     << path.toQString();
            return false;
        }
    }
    if (total == 0)
        return false;

    int rowLength = -1;
    if (compression == kDngCompressionNone) {
        // A row of packed 12-bit samples ends on a whole byte.
        switch (m_bitDepth) {
        case 16:
            rowLength = rawWidth * 2;
            break;
        case 12:
            rowLength = int((qint64(rawWidth) * 12 + 7) / 8);
            break;
        case 8:
            rowLength = rawWidth;
            break;
        default:
            break;
        }
    }

    try {
        raw.deref();
        raw.allocate(total, rowLength);
        for (int s = 0; s < stripCount; ++s) {
            const quint64 bytes = stripByteCounts[size_t(s)];
            if (bytes == 0)
                continue;
            if (raw.read(device.get(), qint64(stripOffsets[size_t(s)]), bytes, nullptr) != qint64(bytes)) {
                qDebug() << "DngReader: could not read raw strip" << s << "of" << path.toQString();
                raw.deref();
                return false;
            }
            raw.increment(qint64(bytes));
        }
    } catch (const std::bad_alloc&) {
        qDebug() << "DngReader: no memory for" << total << "bytes of raw data of" << path.toQString();
        raw.deref();
        return false;
    }
    return true;
}

bool DngReader::decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                                  int* bitDepth, TmTask* task)
{
    if (bitDepth)
        *bitDepth = int(m_bitDepth);
    whiteLevel = tagWhiteLevel;
    blackLevel = tagBlackLevel;
    if (!sideIsSane(rawWidth) || !sideIsSane(rawHeight)) {
        qDebug() << "DngReader: unsupported raw size" << rawWidth << "x" << rawHeight << "in" << path.toQString();
        return false;
    }

    const quint64 samples = quint64(rawWidth) * quint64(rawHeight);
    if (!rawOutputFits(samples)) {
        qDebug() << "DngReader: a raw image of" << rawWidth << "x" << rawHeight << "samples exceeds the memory of"
                 << path.toQString();
        return false;
    }
    if (compression == kCompressionJpeg) {
        // A size the data cannot hold is refused before it sizes the output.
        if (!rawframe::bytesCanHold(raw.size(), samples, 0)) {
            qDebug() << "DngReader: lossless JPEG data of" << raw.size() << "bytes cannot hold" << rawWidth << "x"
                     << rawHeight << "samples in" << path.toQString();
            return false;
        }
        CWbLut lut;
        if (!lut.init(lutBitsFor(tagWhiteLevel), tagBlackLevel, tagWhiteLevel, multipliers))
            return false;
        out.deref();
        out.allocate(samples, rawWidth);
        const bool decoded = ljpeg::releasingOnThrow(out, [&] { return decodeLosslessStrips(out, raw, task, lut); });
        if (!decoded) {
            out.deref();
            return false;
        }
        return true;
    }
    if (compression != kDngCompressionNone)
        return false;

    // Strips shorter than the rows they claim are corrupt; refuse them here
    // rather than in the middle of decoding.
    const quint64 rowBytes = m_bitDepth == 16 ? quint64(rawWidth) * 2
        : m_bitDepth == 12                    ? (quint64(rawWidth) * 12 + 7) / 8
                                              : quint64(rawWidth);
    if (raw.size() < rowBytes * quint64(rawHeight)) {
        qDebug() << "DngReader: raw data of" << raw.size() << "bytes is too short for" << rawWidth << "x"
                 << rawHeight << "samples of" << m_bitDepth << "bits in" << path.toQString();
        return false;
    }
    switch (m_bitDepth) {
    case 8:
        return decodeUncompressed8(out, raw, task, &linearisation);
    case 12:
        return decodePacked12(out, raw, task, true);
    case 16: {
        const bool fileBigEndian = (Q_BYTE_ORDER == Q_BIG_ENDIAN) != byteSwapped;
        return decodeUncompressed16(out, raw, task, fileBigEndian, &linearisation);
    }
    default:
        return false;
    }
}

bool DngReader::decodeLosslessStrips(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                                     TmTask* task, CWbLut& lut)
{
    // The strips lie back to back in the buffer. When the first strip's
    // frame covers the whole image, the strips are pieces of one stream.
    ljpeg::FrameHeader first;
    const quint64 firstBytes = stripByteCounts.empty() ? 0 : stripByteCounts.front();
    const bool oneStream = stripCount <= 1 || !decoder.readFrame(raw, 0, firstBytes, first)
        || quint64(std::max(first.width, 0)) * quint64(std::max(first.samplesPerMcu, 0))
                * quint64(std::max(first.height, 0))
            >= quint64(rawWidth) * quint64(rawHeight);
    if (oneStream)
        return decoder.decodeRegion(out, raw, 0, raw.size(), {0, 0, rawWidth, rawHeight}, task, &lut);

    // One stream per strip: every row must belong to a strip.
    if (rowsPerStrip == 0 || quint64(rowsPerStrip) * quint64(stripCount) < quint64(rawHeight)) {
        qDebug() << "DngReader:" << stripCount << "strips of" << rowsPerStrip << "rows leave rows of the"
                 << rawHeight << "row raw image without data in" << path.toQString();
        return false;
    }
    std::vector<DngTile> tiles;
    quint64 offset = 0;
    for (int s = 0; s < stripCount; ++s) {
        const quint64 bytes = stripByteCounts[size_t(s)];
        const quint64 top = quint64(s) * rowsPerStrip;
        if (top < quint64(rawHeight)) {
            DngTile tile;
            tile.begin = offset;
            tile.end = offset + bytes;
            tile.region = {0, int(top), rawWidth, int(std::min<quint64>(rowsPerStrip, quint64(rawHeight) - top))};
            tiles.push_back(tile);
        }
        offset += bytes;
    }
    return DngTileDecoder::decode(this, out, raw, tiles, task, &lut);
}

void DngReader::getOWB(float& red, float& green, float& blue)
{
    green = 0.25f;
    red = 0.427083f;
    blue = 0.390152f;
    if (cameraType != kSubTypedCamera)
        return;
    switch (subType) {
    case eLeicaX:
    case eLeicaT:
    case eLeicaM:
        red = 0.448242f;
        blue = 0.37207f;
        break;
    case eLeicaM8:
        red = 0.483154f;
        blue = 0.352524f;
        break;
    case eLeicaM9:
        red = 0.567719f;
        blue = 0.336899f;
        break;
    case eLeicaR8Dmr:
    case eLeicaR9Dmr:
        red = 0.347839f;
        blue = 0.362793f;
        break;
    case eRicohGX100:
    case eRicohGX200:
    case eRicohGRD2:
    case eRicohGRD3:
    case eRicohGXR:
        red = 0.507501f;
        blue = 0.445001f;
        break;
    case eRicohGR:
        red = 0.7025f;
        blue = 0.3825f;
        break;
    case ePentaxMX1:
        red = 0.484466f;
        blue = 0.413592f;
        break;
    default:
        break;
    }
}

void DngReader::getWB(float& red, float& green, float& blue, int preset)
{
    if (preset >= eIncandescent && preset <= eFlash) {
        const int key = cameraType == kSubTypedCamera ? int(subType) : cameraType;
        const WbRow* row = std::find_if(std::begin(wbs), std::end(wbs), [key](const WbRow& r) { return r.key == key; });
        if (row == std::end(wbs))
            row = std::find_if(std::begin(wbs), std::end(wbs), [](const WbRow& r) { return r.key == kGenericCamera; });
        red = row->presets[preset][0];
        green = row->presets[preset][1];
        blue = row->presets[preset][2];
        return;
    }
    if (preset == eAsShot) {
        red = asShotMultipliers[0];
        green = asShotMultipliers[1];
        blue = asShotMultipliers[2];
        return;
    }
    red = 0.25f;
    green = 0.25f;
    blue = 0.25f;
}

double DngReader::exposureBias()
{
    const double base = CameraReader::exposureBias();
    switch (subType) {
    case eLeicaX:
        return 0.3;
    case eLeicaT:
    case eLeicaM:
    case eLeicaR8Dmr:
    case eLeicaR9Dmr:
        return 0.2;
    case eLeicaM8:
        return 0.1;
    case eLeicaM9:
        return iso == 80 ? -0.5 : -0.2;
    case eLeicaMonochrom:
        return iso == 160 ? -0.5 : -0.2;
    case ePentaxMX1:
        return -1.0;
    default:
        return base;
    }
}

BString DngReader::getCameraProfileNew(int)
{
    const char* name = "panasonicg1.icc";
    if (cameraType == kSubTypedCamera) {
        switch (subType) {
        case eLeicaX:
            name = "leicax1.icc";
            break;
        case eLeicaT:
            name = "leicat.icc";
            break;
        case eLeicaM8:
            name = "leicam8.icc";
            break;
        case eLeicaM9:
            name = iso == 80 ? "leicam9_80.icc" : "leicam9.icc";
            break;
        case eLeicaR8Dmr:
        case eLeicaR9Dmr:
            name = "leicadmr.icc";
            break;
        case eRicohGX100:
        case eRicohGX200:
        case eRicohGRD2:
        case eRicohGRD3:
        case eRicohGXR:
        case ePentaxMX1:
            name = "ricohgx100.icc";
            break;
        case eRicohGR:
            name = "ricohgr.icc";
            break;
        default:
            break;
        }
    }
    return BString(name);
}

BString DngReader::ninjaName()
{
    const QString name = m_model.toQString();
    if (name.contains(QLatin1String("LEICA X")))
        return BString("leicax1");
    if (name.contains(QLatin1String("M8 Digital Camera")))
        return BString("leicam8");
    if (name.contains(QLatin1String("M9 Digital Camera")))
        return BString("leicam9");
    if (name.contains(QLatin1String("Digital Back DMR")))
        return BString("leicadmr");
    for (const char* key : {"GX100", "GR DIGITAL", "GXR", "GR", "MX-1", "K-3"}) {
        if (name.contains(QLatin1String(key)))
            return BString("ricohgx");
    }
    return BString("default");
}

bool DngReader::isRAW()
{
    return true;
}

bool DngReader::hasBufferedPointer()
{
    return true;
}

bool DngReader::extractJpegThumb(char** data, int* size)
{
    if (thumbLength > 0 && thumbOffset > 0)
        return CameraReader::extractJpegThumb(data, size);
    if (!data || !size)
        return false;
    CameraTiffHandle tiff(openTiff());
    if (!tiff)
        return false;
    QByteArray jpeg;
    try {
        jpeg = encodeRgbThumbnail(tiff.get());
    } catch (const BError& error) {
        error.printMessage();
        return false;
    } catch (const std::bad_alloc&) {
        qDebug() << "DngReader: no memory for the thumbnail of" << path.toQString();
        return false;
    }
    auto* copy = new char[size_t(jpeg.size())];
    std::memcpy(copy, jpeg.constData(), size_t(jpeg.size()));
    *data = copy;
    *size = jpeg.size();
    return true;
}

QByteArray DngReader::encodeRgbThumbnail(TIFF* tiff)
{
    if (!TIFFSetDirectory(tiff, tdir_t(thumbnailIfd)))
        THROW_BERROR(QStringLiteral("Error setting thumbnail IFD."), BError::eThumbnailError);
    uint16_t photometric = 0;
    uint16_t dirCompression = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t planar = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &dirCompression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // The rows are copied into an interleaved 8-bit RGB image as they are.
    if (photometric != kPhotometricRgb || dirCompression != kDngCompressionNone || bits != 8 || samples != 3
        || planar != PLANARCONFIG_CONTIG)
        THROW_BERROR(QStringLiteral("Unsupported thumbnail format."), BError::eThumbnailError);
    uint64_t* counts = nullptr;
    uint64_t* starts = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts
        || !TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &starts) || !starts)
        THROW_BERROR(QStringLiteral("Error getting stip bytes & offsets."), BError::eThumbnailError);

    const uint32_t strips = TIFFNumberOfStrips(tiff);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    uint32_t rowsPerStrip = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // One row is libtiff's scanline: a strip size divided by RowsPerStrip
    // is wrong (0) when RowsPerStrip exceeds the image height.
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowsPerStrip == 0 || !sideIsSane(width) || !sideIsSane(height) || stripSize <= 0
        || rowBytes != tmsize_t(width) * 3)
        THROW_BERROR(QStringLiteral("Unsupported thumbnail format."), BError::eThumbnailError);

    // The pixels come from the strips: a size they cannot hold is refused
    // before it sizes the image.
    const quint64 fileSize = quint64(TIFFGetSizeProc(tiff)(TIFFClientdata(tiff)));
    quint64 stored = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        if (starts[s] > fileSize || counts[s] > fileSize - starts[s])
            THROW_BERROR(QStringLiteral("Thumbnail strip %1 lies outside the file.").arg(s), BError::eThumbnailError);
        stored += counts[s];
    }
    if (quint64(rowBytes) * height > stored)
        THROW_BERROR(QStringLiteral("Thumbnail strips of %1 bytes cannot hold %2 x %3 pixels.")
                         .arg(stored)
                         .arg(width)
                         .arg(height),
                     BError::eThumbnailError);

    BImage image(1, int(width), int(height), 3, 1, false, 0);
    std::vector<unsigned char> strip(static_cast<size_t>(stripSize));
    for (uint32_t s = 0; s < strips; ++s) {
        const quint64 firstRow = quint64(s) * rowsPerStrip;
        if (firstRow >= height)
            break;
        const tmsize_t got = TIFFReadEncodedStrip(tiff, s, strip.data(), stripSize);
        const quint64 rows = std::min<quint64>(rowsPerStrip, height - firstRow);
        if (got < 0 || quint64(got) < rows * quint64(rowBytes))
            THROW_BERROR(QStringLiteral("Error reading thumbnail strip %1.").arg(s), BError::eThumbnailError);
        for (quint64 r = 0; r < rows; ++r)
            std::memcpy(image.rowTable[firstRow + r], strip.data() + r * quint64(rowBytes), size_t(rowBytes));
    }
    if (quint64(strips) * rowsPerStrip < height)
        THROW_BERROR(QStringLiteral("Unsupported thumbnail format."), BError::eThumbnailError);

    int jpegSize = 0;
    std::unique_ptr<unsigned char[]> jpeg(image.saveJpegMemory(70, true, jpegSize));
    if (!jpeg || jpegSize <= 0)
        THROW_BERROR(QStringLiteral("Error encoding the thumbnail."), BError::eThumbnailError);
    return QByteArray(reinterpret_cast<const char*>(jpeg.get()), jpegSize);
}
