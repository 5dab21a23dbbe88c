// The base of every image-file reader of the main program: the DNG reader,
// the generic TIFF and JPEG readers and the maker RAW readers. One reader
// exists per image master; the reader registry creates it and the master's
// camera-reader asset owns it.
//
// The base holds what every reader shares (file name, sensor geometry and
// active area, colour-filter phase, black and white levels, white-balance
// multipliers and the as-shot temperature, embedded thumbnail and preview
// positions, make, model and software, embedded ICC profile and XMP packet,
// the fields the DNG export reads) and offers the common services: opening
// the file plainly, as TIFF, at its EXIF directory or its ".THM" companion,
// reading bytes, JPEG thumbnails and previews, generic EXIF and camera-table
// handling, white balance and the temperature of white-balance multipliers.
//
// Calling order for one file: the registry creates the reader and the
// camera-reader asset sets `path`; EXIF loading (readExif, or parseMaker and
// setupFromExif on a stored list; both run under the asset's lock and may run
// again with other lists, only overwriting fields); raw extraction on an io
// worker, decoding on a cpu worker; thumbnails and previews on request. The
// reader has no lock of its own; after decoding, the fields that filters read
// from worker threads are no longer written.
//
// Conventions: white-balance multipliers are held as red, green, second
// green, blue; as-shot and preset multipliers are stored multiplied by 0.25,
// so that green is 0.25. Colour indices of a mosaic sample: 0 red, 1 green,
// 2 blue, 3 second green.
#pragma once

#include "cameras/base/NNProfile.h"
#include "cameras/base/RawBinning.h"
#include "core/base/BString.h"
#include "image/TBufferedPointer.h"
#include "tasks/assets/AssetPtr.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include <lcms2.h>
#include <lcms2_plugin.h>
#include <tiffio.h>

#include <functional>
#include <memory>

class CameraReaderJhead;
class ExifList;
class QFile;
class StackTile;
class TmTask;
class UnCompressedRawDataAsset;
struct BinTile;

// The multipliers of one white-balance mode, red, green and blue, each on
// the 0.25 scale of the as-shot multipliers (green is always 0.25).
struct WbValues
{
    float red;
    float green;
    float blue;
};

// The registration record every reader class declares for the registry
// (CameraReaderFactoryInstance reads it): first and second extension with
// the dot ("NONE" for none), the maker as the EXIF Make tag spells it (empty
// for generic types), the translated Open-dialog filter (empty: not offered)
// and the stored name.
#define CAMERA_READER_RECORD                                                                                          \
    static const BString s_extension;                                                                                 \
    static const BString s_extension1;                                                                                \
    static const BString s_maker;                                                                                     \
    static const BString s_filefilter;                                                                                \
    static const BString s_qualName
// The registry's tests of a reader class: an upper-cased extension with its
// dot, and the file itself.
#define CAMERA_READER_FILE_TESTS                                                                                      \
    static bool handlesExtension(const BString& extension);                                                           \
    static bool handlesFile(const BString& path, const BString& a, const BString& b)
#define DEFINE_CAMERA_READER_RECORD(Class, extension, extension1, maker, filter, qualName)                            \
    const BString Class::s_extension(extension);                                                                      \
    const BString Class::s_extension1(extension1);                                                                    \
    const BString Class::s_maker(maker);                                                                              \
    const BString Class::s_filefilter(filter);                                                                        \
    const BString Class::s_qualName(qualName)

// A TIFF handle of openTiff that closes itself.
struct CameraTiffCloser
{
    void operator()(TIFF* tiff) const
    {
        if (tiff)
            TIFFClose(tiff);
    }
};
using CameraTiffHandle = std::unique_ptr<TIFF, CameraTiffCloser>;

// What the lens-correction rules guess a lens from: the EXIF camera names
// and the shot's focal lengths and aperture, filled from the EXIF data.
struct LensGuessInfo_tag {
    BString make = "Manufacturer";
    BString model = "Model";
    float focal = 0.0f;
    float minFocal = 0.0f;
    float maxFocal = 0.0f;
    float aperture = 0.0f;
};

class CameraReader
{
public:
    // White-balance modes, as the develop settings number them.
    enum eWbMode {
        eIncandescent = 0, // 3000 K
        eFluorescent = 1,  // 4200 K
        eSunny = 2,        // 5200 K
        eCloudy = 3,       // 6000 K
        eShady = 4,        // 7000 K
        eFlash = 5,        // 5400 K
        eClickWhite = 6,   // set by the click-white tool
        eCustomKelvin = 7, // temperature and tint from the settings
        eAsShot = 8,       // the reader's as-shot multipliers
    };

    // One row of a reader's camera table; a table ends with a row whose id
    // is -1. Level lists are pairs of ISO and level, each written as the two
    // integers joined by ",", pairs separated by spaces ("100,0 800,2").
    struct CameraEntry
    {
        int id;                  // becomes cameraType
        int baseIso;             // for the maker readers
        int maximumLevel;        // for the maker readers
        const char* blackLevels; // ISO -> black level
        const char* whiteLevels; // ISO -> white level
        float gains[4];          // red, green, blue, fourth; tables with three leave it 0
        const char* thirdLevels; // ISO -> value (the DNG table: demosaic threshold)
        qint8 grx;
        qint8 gry;
        const char* model; // EXIF model of the row
    };

    // Sets every default below; opens nothing (the registry also creates
    // readers by name, with a path that names no file).
    explicit CameraReader(const BString& path);
    virtual ~CameraReader();
    CameraReader(const CameraReader&) = delete;
    CameraReader& operator=(const CameraReader&) = delete;

    // ---- Overridden by the readers ----

    // The reader's camera table, or null (generic readers).
    virtual const CameraEntry* cameras() = 0;
    // The camera's key: `makeModelKey` in lower case unless the reader has
    // its own (the keys of its noise-profile tables).
    virtual BString ninjaName();
    // The embedded JPEG thumbnail in a new array (release with delete[]):
    // from thumbOffset/thumbLength, else a reduced copy of the preview.
    virtual bool extractJpegThumb(char** data, int* length);
    // The embedded JPEG preview at previewOffset/previewLength.
    virtual bool extractJpegPreview(char** data, int* length);
    // The undecoded sensor bytes. Base: false.
    virtual bool extractRawData(TBufferedPointer<unsigned char>& raw);
    // Names of the built-in camera profiles. Base: empty.
    virtual BString getCameraProfile();
    virtual BString getCameraProfileNew(int iso);
    virtual BString make();
    virtual BString model();
    // As-shot red and blue gains (base 1, 1), the reference multipliers
    // (base 1, 1, 1), the multipliers of a white-balance mode (base 1, 1, 1)
    // and the as-shot red and blue gains of the white-balance filter (base
    // 0, 0).
    virtual void getOWBGains(float& red, float& blue);
    virtual void getOWB(float& red, float& green, float& blue);
    virtual void getWB(float& red, float& green, float& blue, int mode);
    virtual void getAsShotWBGains(float& red, float& blue);
    // Temperature and tint of white-balance multipliers for this camera
    // (see CameraReaderTemperature.cpp). A null output writes the reader's
    // as-shot field instead. False, writing nothing, unless red and blue are
    // above 0, and when the multipliers give no colour (a zero reference).
    virtual bool calcTemp(float red, float green, float blue, int* temperature, int* tint);
    // Decodes the raw bytes into 16-bit samples and reports their bit depth.
    // Base: false.
    virtual bool decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                                   int* bits, TmTask* task);
    // Measures red and blue gains on decoded mosaic data into gains[0] and
    // gains[3]; gains[1] and gains[2] are left alone.
    virtual void calculateAutoWB(TBufferedPointer<unsigned short>& data, float* gains);
    // Runs after a successful decode. Base: true.
    virtual bool runHRRaw(AssetPtr<UnCompressedRawDataAsset> data);
    // Fills the three-channel image of a reduced-level tile from the mosaic
    // by binning (a 2x2 Bayer pattern; readers with other patterns override
    // it). Throws TMReturnStatus (wait) while the data is not decoded. False
    // when the tile cannot be read or the green phase is unset.
    virtual bool runBin(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile);
    // Demosaics a full-size tile from the whole sensor image, for patterns
    // the pipe's demosaic does not handle. Base: false (not handled).
    virtual bool runDemosaic(StackTile* tile);
    // The green-equilibration threshold of the demosaic: the camera table's
    // third column at the current ISO, else 85.
    virtual int greenThreshold();
    // The tile's origin, level, pad and image as binning needs them; the
    // pipe installs it (this library sits below the pipe).
    using BinTileAccessor = bool (*)(StackTile* tile, BinTile& out);
    static void setBinTileAccessor(BinTileAccessor accessor);
    static BinTileAccessor binTileAccessor();
    // The decoded sensor data of the master a tile renders; the pipe side
    // installs it for readers that demosaic tiles themselves.
    using RawDataAccessor = AssetPtr<UnCompressedRawDataAsset> (*)(StackTile* tile);
    static void setRawDataAccessor(RawDataAccessor accessor);
    static RawDataAccessor rawDataAccessor();
    // The sensor frame and its active area.
    RawFrame rawFrame() const;
    // A built-in noise profile name. Base: false, name untouched.
    virtual bool getPresetNoiseProfile(QString& name);
    // The file as TIFF (mode "rm"); the handle owns the file, close it with
    // TIFFClose. Sets swapBytes. Null when the file cannot be opened or
    // libtiff rejects it.
    virtual TIFF* openTiff();
    // openTiff moved to the EXIF directory of its first directory; null when
    // there is none.
    virtual TIFF* openExif();
    // The file's metadata in a new list owned by the caller. Base: null.
    virtual ExifList* readExif();
    virtual int bitDepth();
    virtual bool isRAW();
    // Whether the reader works with strip buffers. Base: false.
    virtual bool hasBufferedPointer();

    // The reader's own lossless JPEG row decoder.
    using jhead = CameraReaderJhead;
    // The packed and uncompressed sensor layouts every reader shares; a
    // reader whose files need another layout overrides them.
    virtual bool decodePacked12(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                                TmTask* task, bool highBitsFirst);
    virtual bool decodeUncompressed16(TBufferedPointer<unsigned short>& out,
                                      const TBufferedPointer<unsigned char>& in, TmTask* task, bool bigEndian,
                                      QVector<unsigned short>* curve);
    virtual bool decodeUncompressed8(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                                     TmTask* task, QVector<unsigned short>* curve);
    // Colour index of a mosaic sample from two bits of cfaFilters.
    virtual int getRawRGB(int row, int col);
    virtual QByteArray& profileData();
    // The profile of files that name none: "srgb.icm".
    virtual BString defaultProfile();
    virtual bool needsAutoWB();
    // A reduced copy of a JPEG in memory: sources below 1024 pixels on their
    // longer side are copied unchanged, larger ones decoded at 1/2, 1/4, 1/8
    // or 1/16 (the first that brings both sides to at most 512) and encoded
    // at quality 70. The new array is released with delete[]. False for a
    // null pointer, an empty source or a JPEG that does not decode.
    virtual bool createThumbJpegFromJpegMem(unsigned char** out, unsigned int& outLength, unsigned char* jpeg,
                                            unsigned int length);
    // Camera tone curve identifier (base 10) and exposure offset in stops
    // (base -0.3).
    virtual int toneCurve();
    virtual double exposureBias();
    // Make, model and software, the as-shot temperature, the colour-filter
    // phase, the ISO and the levels of the camera table from a metadata list.
    virtual void setupFromExif(ExifList* list);
    // The lens-guess record from the EXIF names, focal lengths and aperture.
    void fillLensGuess(const ExifList& list);
    // Make, model and software from the list, and makeModelKey. True when
    // all three were read; a missing one stops there.
    virtual bool buildMakeAndModelString(ExifList* list);
    // The camera's make-and-model text as the per-camera file names carry
    // it: each part white-space simplified, every run of characters other
    // than ASCII letters, digits and "_" made one "_", then make, "_" and
    // model. The catalog's stored make and model give the same text.
    static QString makeAndModelKey(const QString& make, const QString& model);
    static QString makeModelKeyPart(const QString& text);
    // Matches the list's model against the camera table: cameraType, the
    // colour-filter phase, the ISO and the level maps. Returns the row's id,
    // -1 without a match, 0 without a table.
    virtual int parseMaker(ExifList* list);
    // Scales decoded mosaic data in place by the multipliers (white point
    // scaleWhite, black blackLevel) to the 14-bit scale. Throws BError 1013
    // when the task is cancelled (tested every 256 rows).
    virtual void scaleColors(TBufferedPointer<unsigned short>* data, TmTask* task);
    // Translated "RAW".
    virtual BString fileType();

    // ---- Shared services ----

    // `path` opened read-only, owned by the caller; null when it cannot be
    // opened.
    QFile* openFile();
    // The companion "<folder>/<complete base name>.THM" as TIFF, or null.
    TIFF* openThm();
    // Reads `length` bytes at `offset` of the file into `buffer`, allocated
    // with `rowLength`. False for an offset or length of 0, and (logged) for
    // a file that cannot be opened or holds fewer bytes than asked.
    bool extractData(TBufferedPointer<unsigned char>& buffer, unsigned offset, unsigned length, int rowLength);

    // Whether a raw buffer of that many 16-bit samples stays within the
    // memory the memory manager grants the program; a size read from a file
    // is checked before it sizes an allocation.
    static bool rawOutputFits(quint64 samples);

    // The preset white balances (modes 0 to 5) of this reader's camera,
    // from its camera profile at ISO 0; empty when it has none.
    QMap<eWbMode, WbValues> createWbMap();
    // The multipliers that make a white of the given temperature neutral,
    // given the profile's XYZ-to-camera-RGB matrix.
    WbValues createWb(const cmsMAT3& xyzToCamera, double temperature);

    // Whether Little CMS opens the profile and builds a transform from it
    // to sRGB. Without `failure` a refusal is logged; with it the reason is
    // handed to the caller, which logs it once with the file's name.
    static bool isValidIccProfile(QByteArray data, QString* failure = nullptr);

    // Set once at start-up from the processor's SIMD support.
    static bool m_sbHasSIMD;
    static int m_snSIMDVersion;

    // ---- Shared state ----

    bool swapBytes = false; // the file's TIFF byte order differs from the host's
    BString path;
    BString qualName; // registered name of the reader type
    qint32 rawWidth = 0;
    qint32 rawHeight = 0;
    // Active area, all bounds inclusive.
    qint32 cropTop = 0;
    qint32 cropLeft = 0;
    qint32 cropBottom = -1;
    qint32 cropRight = -1;

    // For the DNG export.
    quint8 dngVersion[4] = {1, 1, 0, 0};
    BString uniqueCameraModel;
    quint8 colorMatrix1Rows = 0;
    quint8 colorMatrix1Cols = 0;
    QVector<float> colorMatrix1; // row-major
    quint32 calibrationIlluminant1 = 0;
    quint8 colorMatrix2Rows = 0;
    quint8 colorMatrix2Cols = 0;
    QVector<float> colorMatrix2;
    quint32 calibrationIlluminant2 = 0;
    quint16 dngWhiteLevel = 0;
    float asShotNeutral[3] = {1.0f, 1.0f, 1.0f};
    quint8 orientation = 1;
    quint16 cfaRepeatRows = 0;
    quint16 cfaRepeatCols = 0;
    QByteArray cfaPattern; // rows x columns colour codes

    // Make and model joined by "_", runs of non-word characters as "_".
    QString makeModelKey;
    // Column parity of the green sample in the green-red row, and row parity
    // of the green-red row, relative to the stored data; -1 not set.
    qint32 grx = -1;
    qint32 gry = -1;
    qint32 asShotKelvin = 5000;
    qint32 asShotTint = 0;
    float asShotMultipliers[3] = {-1.0f, -1.0f, -1.0f}; // -1: not set
    qint32 iso = 100;
    qint32 cameraType = -1;
    // Set (under the camera-reader asset's lock) once the pipe had the maker
    // data parsed and the reader set up from the EXIF, so that is done once.
    bool exifSetupDone = false;
    QMap<int, int> blackByIso;
    QMap<int, int> whiteByIso;
    float multipliers[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    qint32 whiteLevel = 0xffff;
    qint32 blackLevel = 0;
    qint32 channelWhite[4] = {0xffff, 0xffff, 0xffff, 0xffff};
    bool xTrans = false;
    qint32 scaleWhite = -1; // -1: 2^bitDepth - 1, computed on first use
    // The exposure table's highlight curve for this camera, 14-bit scale.
    qint32 highlightKnee = 200;
    qint32 highlightStep = 192;
    qint32 highlightAnchor = 12384;
    qint32 highlightUnits = 15;
    float makerFactor1 = 1.0f;
    float makerFactor2 = 1.0f;
    qint32 thumbOffset = 0;
    qint32 thumbLength = 0;
    qint32 previewOffset = 0;
    qint32 previewLength = 0;
    bool areaChanged = false; // a decoder changed the active area
    QByteArray embeddedXmp;
    // Fields whose names the design shares with their getters above carry
    // the m_ prefix: m_profileData, m_make, m_model, m_bitDepth, m_needsAutoWB.
    QByteArray m_profileData; // embedded ICC profile
    BString profileName;
    // EXIF make, model and software, white space simplified.
    BString m_make;
    BString m_model;
    BString software;
    quint32 m_bitDepth = 0;
    bool makerParsed = false;
    // The image decoder refused the file (it cannot open or size the image);
    // the file's metadata is read all the same.
    bool imageUndecodable = false;
    bool m_needsAutoWB = false;
    // Pixel aspect factors for square pixels.
    double xScale = 1.0;
    double yScale = 1.0;
    // 0 mosaic, 1 full-colour raw, 2 rendered RGB.
    qint32 dataFormat = 0;
    LensGuessInfo_tag lensGuess;
    quint32 cfaFilters = 0;
    // Noise profiles filed by the automatic noise measurement; written and
    // read only under nnProfileMutex.
    NNProfile_tag nnProfile;
    QMutex nnProfileMutex;

protected:
    // True when the colour-filter phase comes from the stored sensor data
    // and an EXIF CFA pattern (which describes the visible image) must not
    // replace it.
    virtual bool keepsCfaPhase() const { return false; }
    // Waits for the data (TMReturnStatus while it decodes), then hands `work`
    // a reader of whole sensor rows and the tile's view; false when the data,
    // the tile or its view is missing.
    using SensorRowWork = std::function<bool(const BinRowReader& readRow, BinTile& tile)>;
    bool withSensorRows(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile, const SensorRowWork& work);

private:
    // Reads `length` bytes at `offset` of the file into a new array; false
    // for a negative or out-of-file range.
    bool readEmbeddedJpeg(qint32 offset, qint32 length, char** data, int* size);
};
