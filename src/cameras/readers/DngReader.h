// The camera reader for Digital Negative files. It is the generic reader
// of ".DNG" (empty maker), so it receives the DNG files no maker reader
// claims, and it opens only files written by the cameras of its own table
// (Leica, Ricoh and Pentax models, and files without a model name).
//
// parseMaker reads the DNG tags through the reader's TIFF handle, finds the
// full-resolution raw image among the sub-directories of the first
// directory, and notes the embedded JPEG thumbnail and preview of the main
// chain. The raw strips are uncompressed (8, 12 or 16 bits per sample) or
// one lossless JPEG stream; black level, white level and the as-shot gains
// are applied while decoding. Per camera the reader supplies white-balance
// presets, reference multipliers, an exposure bias, the built-in camera
// profile and the noise-profile key. Without an embedded JPEG the thumbnail
// is the uncompressed RGB thumbnail directory encoded as JPEG.
//
// Everything taken from the file is distrusted: strips must lie inside the
// file, the raw size must be sane, and a corrupt tag refuses the file or is
// ignored rather than sizing an allocation.
#pragma once

#include "cameras/base/CameraReader.h"
#include "cameras/jpeg/LosslessJpegDngDecoder.h"

#include <QMultiMap>
#include <QString>
#include <QVector>

#include <vector>

template <class Reader> class CameraReaderFactoryInstance;

class DngReader : public CameraReader
{
public:
    // The camera sub-type: the model family that the white-balance presets,
    // profiles and exposure bias are chosen by.
    enum CameraTypes : int {
        eNoSubType = -1,
        eLeicaX = 4,         // "LEICA X1", "LEICA X2", "LEICA X Vario (typ 107)"
        eLeicaT = 5,         // "LEICA T (typ 701)"
        eLeicaM8 = 6,        // "M8 Digital Camera"
        eLeicaM9 = 7,        // "M9 Digital Camera"
        eLeicaM = 8,         // "LEICA M (typ 240)"
        eLeicaMonochrom = 9, // "M Monochrom"
        eLeicaR8Dmr = 10,    // "R8 - Digital Back DMR"
        eLeicaR9Dmr = 11,    // "R9 - Digital Back DMR"
        eRicohGX100 = 12,    // "Caplio GX100"
        eRicohGX200 = 13,    // "RICOH GX200"
        eRicohGRD2 = 14,     // "GR DIGITAL 2"
        eRicohGRD3 = 15,     // "GR DIGITAL 3", "GR DIGITAL 4"
        eRicohGXR = 16,      // "GXR", "GXR P10", "GXR A12", "GXR MOUNT A12"
        eRicohGR = 17,       // "GR"
        ePentaxMX1 = 18,     // "PENTAX MX-1"
    };

    // The table rows of the cameras whose sub-type tables apply, and of
    // files without a model name.
    static constexpr int kSubTypedCamera = 2;
    static constexpr int kGenericCamera = 1;

    explicit DngReader(const BString& path);
    ~DngReader() override;

    // Registration record and tests of the registry.
    CAMERA_READER_RECORD;
    // The upper-cased extension with its dot is ".DNG" (case-sensitive).
    static bool handlesExtension(const BString& extension);
    // Whether this reader takes the file: false, with one log line saying
    // why, for a DNG it would refuse (a model outside its table, tiles, the
    // raw image in the first directory, a version, layout or compression it
    // does not read), so that the registry offers the file to the generic
    // DNG reader after it. True for a file that cannot be read as TIFF: it
    // fails here as an unreadable file.
    static bool handlesFile(const BString& path, const BString& a, const BString& b);
    // Why this reader would refuse the file; empty when it takes it (or the
    // file cannot be read as TIFF).
    static QString refusal(const BString& path);

    const CameraEntry* cameras() override;
    // The noise-profile key of the model family: "leicax1", "leicam8",
    // "leicam9", "leicadmr", "ricohgx", else "default".
    BString ninjaName() override;
    // The embedded JPEG thumbnail when the file has one, else the RGB
    // thumbnail directory encoded as JPEG at quality 70. A new array the
    // caller releases with delete[].
    bool extractJpegThumb(char** data, int* size) override;
    // The raw directory's strips back to back. False without strips, for a
    // strip outside the file, an insane raw size, or when memory runs out.
    bool extractRawData(TBufferedPointer<unsigned char>& raw) override;
    // The built-in camera profile's file name; the reader's ISO decides, not
    // the argument.
    BString getCameraProfileNew(int) override;
    // Reference multipliers of the camera (0.25 scale).
    void getOWB(float& red, float& green, float& blue) override;
    // Presets 0 to 5 from the preset table, 8 the as-shot multipliers,
    // anything else 0.25 each.
    void getWB(float& red, float& green, float& blue, int preset) override;
    // Decodes the raw strips into 16-bit samples through the tables of the
    // file's black and white levels and the as-shot gains. Cancellation and
    // decoding errors of the decoders pass on as BError.
    bool decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                           int* bitDepth, TmTask* task) override;
    // The EXIF list of the file, when parseMaker accepts it; null otherwise.
    ExifList* readExif() override;
    bool isRAW() override;
    bool hasBufferedPointer() override;
    double exposureBias() override;
    // 0 when the file was accepted (now or before), -1 when it is refused:
    // a model not in the camera table, or (logged) a DNG version, layout,
    // pattern, tiling or compression this reader cannot read.
    int parseMaker(ExifList* list) override;

    // The sub-type of an exact model name, or eNoSubType.
    virtual CameraTypes cameraSubType(QString model);

    // ---- State read from the file by parseMaker ----

    std::vector<quint32> stripOffsets;
    std::vector<quint32> stripByteCounts;
    int stripCount = 0;
    quint32 rowsPerStrip = 0;
    quint8 fileVersion[4] = {0, 0, 0, 0};
    quint8 backwardVersion[4] = {0, 0, 0, 0};
    quint16 compression = 0;
    QVector<unsigned short> linearisation; // empty: none
    bool byteSwapped = false;              // the file's byte order is not the host's
    int tagBlackLevel = 0;
    int tagWhiteLevel = 65535;
    int thumbnailIfd = 0; // main-chain directory of the thumbnail
    CameraTypes subType = eNoSubType;
    CLosslessJpegDngDecoder decoder;

private:
    // The steps of parseMaker that read the open file; they throw BError.
    void readTags(TIFF* tiff);
    void readRawDirectory(TIFF* tiff);
    void scanThumbnails(TIFF* tiff);
    // The RGB thumbnail directory encoded as JPEG; throws BError.
    QByteArray encodeRgbThumbnail(TIFF* tiff);
    // Lossless JPEG strips: one stream across all strips, or one stream per
    // strip decoded into the strip's rows.
    bool decodeLosslessStrips(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                              TmTask* task, CWbLut& lut);
};

// The registration object of the DNG reader, made at start-up by
// registerCameraReaders().
extern CameraReaderFactoryInstance<DngReader>* DngReader_factory;
