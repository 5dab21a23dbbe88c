// The RAW decoder behind a small interface: one object per file, created for
// a path, given a decode-parameter record, then unpack, convert and deliver
// (a 16-bit image through the caller's callbacks), or asked for the embedded
// thumbnail. Every operation answers with a result code and never throws:
//   1 success, -1 aborted by the progress callback, -100 out of memory or
//   image refused, -101 not a RAW file (thumbnail), -102 wrong record size or
//   state, -200 file cannot be opened / unsupported thumbnail kind, -201
//   decoder failure on the data, -205 not a RAW file / unsupported sensor
//   data, -206 no usable embedded thumbnail.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

enum EProgressEnum : int {
    ProgressIdentified = 1,
    ProgressRawLoaded = 2,
    ProgressColorsScaled = 3,
    ProgressPreInterpolated = 4,
    ProgressDemosaiced = 5,
    ProgressConverted = 6,
    ProgressDelivered = 7,
};

enum ThumbnailFormat : int {
    ThumbnailNone = 0,
    ThumbnailJpeg = 1,
    ThumbnailBitmap = 2,  // headerless 8-bit R, G, B triplets
};

// The rest of the record belongs to the caller; `step` is set before each
// callback.
struct SStatusInfoCB
{
    int32_t step = 0;
};
using ProcessCallBack = int (*)(SStatusInfoCB*);

struct RawDecodeParam
{
    uint64_t size = 0;
    int32_t halfSize = 0;
    int32_t fourColorRgb = 0;
    int32_t userFlip = -1;
    int32_t quickInterpolation = 1;
    int32_t useAutoWB = 1;
    int32_t useCameraWB = 1;
    int32_t channelModifierIsLevel = 0;
    double channelModifier[3] = {0, 0, 0};
    double exposure = 0;
    int32_t saturation = 0;
    int32_t shadow = 0;
    int32_t waveletThreshold = 0;
    int32_t highlightRecovery = 0;
};

struct RawImageInfo
{
    uint64_t size = 0;
    char make[64] = {};
    char model[64] = {};
    int64_t timestamp = 0;
    double channelModifier[3] = {0, 0, 0};
    int32_t orientation = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maximum = 0;
    int32_t colors = 0;
    int32_t hasThumbnail = 0;
};

enum RawPixelFormat : int32_t {
    RawPixelGray = 4096,
    RawPixelRGB = 8192,
    RawPixelBGR = 65536,
};

struct SRawDecodeCB
{
    uint64_t size = 0;
    int32_t rgbOrder = 1;
    int32_t pixelFormat = 0;
    int (*createImage)(void* context, int width, int height, int pixelFormat) = nullptr;
    int (*getRow)(void* context, unsigned char*& row, int rowIndex) = nullptr;
    int (*releaseRow)(void* context, unsigned char*& row, int rowIndex) = nullptr;
    void* context = nullptr;
};

// The EXIF facts of one shot; fields whose source is missing keep what the
// caller put there.
struct MetaData
{
    QDateTime dateTime;
    int32_t isoSpeed = 0;
    double exposureTime = 0;
    double fNumber = 0;
    double exposureBias = 0;
    int32_t exposureBiasNumerator = 0;
    int32_t exposureBiasDenominator = 0;
    double translatedExposureTime = 0;
    int32_t orientation = 0;
    std::string make;
};

class QFile;

class IULibRawObj
{
public:
    virtual IULibRawObj* Clone() const = 0;
    virtual void SetProcessCallBack(ProcessCallBack callback, SStatusInfoCB* info) = 0;
    virtual bool IsSame(std::wstring const& path, bool halfSize) const = 0;
    virtual int IdentifyRawData() = 0;
    virtual int GetImageInfo(RawImageInfo& info) = 0;
    virtual int InitDecodeParam(RawDecodeParam& param) = 0;
    virtual int SetDecodeParam(RawDecodeParam param) = 0;
    virtual int SetDecodeParam_Exposure(RawDecodeParam param) = 0;
    virtual int UnpackFile() = 0;
    virtual int ConvertRawToRGB() = 0;
    virtual int GetDecodedImage(SRawDecodeCB& callbacks) = 0;
    virtual int GetThumbnail(unsigned char** buffer, int* length, ThumbnailFormat* format) = 0;

    static IULibRawObj* Create(std::wstring const& path);
    static void Release(IULibRawObj** object);
    static char const* GetDCRawVersion();

    // Capture facts of a TIFF-structured file, of a JPEG's Exif block or,
    // failing both, of the decode object: 1, -205 (nothing found and no
    // object) or the object's answer (1 or 0). Never throws.
    static int GetRawEXIFData(QString const& path, void* rawObject, MetaData* data);
    // ISO snapped to tenths of a decade, the exposure figure in EV and the
    // exposure time the shot would have needed at ISO 100 and f/1.
    static double AdjustISOValue(double iso);
    static double CalculateEV(double iso, double exposureTime, double fNumber);
    static double GetTranslatedExposureTime(double iso, double exposureTime, double fNumber);

protected:
    IULibRawObj() = default;
    ~IULibRawObj() = default;
};

// A JPEG's file, open and positioned at the TIFF header inside its Exif
// block; null when the file is no JPEG or has no such block.
QFile* openHandleTiff(QString const& path);
