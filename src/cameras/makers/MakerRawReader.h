// The shared base of the maker RAW readers (Fuji, Kodak, Minolta, Panasonic,
// Samsung, Sony, Pentax, Olympus, Canon, Nikon). Decoding, identification,
// previews and the metadata a container does not carry come from LibRaw
// (the thread-safe libraw_r). A LibRaw object is large, so it lives only for
// one call and is never kept in the reader: readers exist per image master.
//
// What the reader takes from a file:
// - identification (parseMaker, run once): LibRaw reads the headers of the
//   file at `path`; the reader keeps the sensor geometry (rawWidth,
//   rawHeight, the active area from LibRaw's margins and visible size), the
//   colour-filter layout (grx, gry and cfaFilters of a 2x2 Bayer pattern, or
//   the 6x6 X-Trans pattern), the levels, the camera's as-shot multipliers
//   (asShotMultipliers on the 0.25 scale and `multipliers` red, green,
//   green, blue, normalised to green), its daylight reference multipliers
//   (getOWB), its XYZ-to-camera matrix (for the white-balance presets), the
//   ISO and the lens facts of the maker notes;
// - metadata (readExif): the family's EXIF route (the TIFF directories of
//   the file where it has them), then whatever the list still lacks from
//   LibRaw (make, model, ISO, exposure, aperture, focal length, date,
//   orientation), the active size, and the lens name, lens id and focal
//   range of the maker notes;
// - raw data (extractRawData): the whole file; decompressRawData opens
//   LibRaw over those bytes, unpacks the sensor data and passes every sample
//   through the reader's CWbLut table into rawWidth x rawHeight 16-bit
//   samples. A file without usable as-shot multipliers (needsAutoWB) is
//   decoded with unit gains, its red and blue gains are measured on that
//   data (calculateAutoWB) and it is decoded again with them;
// - previews (extractJpegPreview): LibRaw's embedded thumbnail, a JPEG as it
//   is, a bitmap encoded as JPEG. Thumbnails are the base's reduced preview.
//
// Bad files never crash or hang: every LibRaw return code is checked, sizes
// are bounded (sides up to 65535, LibRaw's memory limit, files up to
// kMaxFileBytes), a frame that the bytes from the sensor data's offset
// cannot hold (by its coding and bit depth) is refused before LibRaw
// allocates for it, and a file whose sensor data runs past its end is
// refused.
// Failures are logged and answered with false, -1 or null. A decode stops
// with BError 1013 "decompressRawData cancelled" once its task's priority
// turns negative, also in the middle of LibRaw's unpacking.
#pragma once

#include "cameras/base/CameraReader.h"
#include "cameras/base/XTransInterpolation.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>

class CWbLut;
class LibRaw;

class MakerRawReader : public CameraReader
{
public:
    explicit MakerRawReader(const BString& path);
    ~MakerRawReader() override;

    // A type that only serves as a base of others is created by name only.
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);

    // What a file says of its maker, for the makers' file tests: its first
    // 16 bytes (where a container's signature is) and the Make and Model of
    // the first directory of a TIFF structure at its start (empty without
    // one; Make is never empty when there is one). Reads a few hundred bytes,
    // never the whole file; all empty for a file that cannot be opened.
    struct FileHead
    {
        QByteArray head;
        QString make;
        QString model;
    };
    static FileHead fileHead(const BString& path);

    // The largest file the reader loads.
    static constexpr qint64 kMaxFileBytes = qint64(2047) * 1024 * 1024;

    // No per-model tables ship with these readers; levels come from LibRaw.
    const CameraEntry* cameras() override { return nullptr; }
    ExifList* readExif() override;
    // Identifies the file once (LibRaw on `path`, headers only) and fills
    // into `list` (may be null) the facts it lacks. 0, or -1 (logged) for a
    // file LibRaw cannot open or whose layout this reader cannot decode.
    int parseMaker(ExifList* list) override;
    // The whole file.
    bool extractRawData(TBufferedPointer<unsigned char>& raw) override;
    bool decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw, int* bits,
                           TmTask* task) override;
    bool extractJpegPreview(char** data, int* length) override;
    // The camera's daylight multipliers on the 0.25 scale; the as-shot ones
    // when LibRaw knows none.
    void getOWB(float& red, float& green, float& blue) override;
    // Modes 0 to 5 from the camera's matrix at the mode's temperature (the
    // as-shot multipliers without a matrix), 8 the as-shot multipliers,
    // others 0.25 each.
    void getWB(float& red, float& green, float& blue, int mode) override;
    bool isRAW() override { return true; }
    bool hasBufferedPointer() override { return true; }

    // Sensors with a 6 x 6 X-Trans filter (the xTrans flag, set when LibRaw
    // describes the file), whatever container holds them (RAF, DNG): the
    // colour of a position of the active area (0 red, 1 green, 2 blue) comes
    // from that pattern, and such sensors are binned and demosaiced by the
    // reader's own X-Trans interpolation; Bayer sensors keep the shared
    // paths (runDemosaic: false).
    int getRawRGB(int row, int col) override;
    bool runBin(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile) override;
    bool runDemosaic(StackTile* tile) override;

    // ---- Decisions on LibRaw's description, shared with the tests ----

    // A bitmap preview (rows of 8-bit RGB or grey pixels) encoded as JPEG;
    // false for a size or component count that cannot be encoded.
    static bool bitmapToJpeg(const unsigned char* pixels, int width, int height, int components, QByteArray& jpeg);

    // Colour (0 red, 1 green, 2 blue, 3 second green) of a position of the
    // visible image under a LibRaw Bayer filter word; any row or column.
    static int bayerColour(unsigned filters, int row, int col);
    // The phase of a 2x2 Bayer pattern relative to the stored data, whose
    // visible image starts at (top, left). False when the word describes no
    // 2x2 red-green-blue pattern.
    static bool bayerPhase(unsigned filters, int top, int left, int& grx, int& gry);

    // The levels of the last LibRaw description: the table channel (0 red,
    // 1 green of the red row, 2 green of the blue row, 3 blue) of each
    // position of one period of the pattern in stored-data coordinates, each
    // channel's black level and the white level.
    struct Levels
    {
        int period = 2;
        int channelAt[6][6] = {};
        unsigned black[4] = {0, 0, 0, 0};
        unsigned white = 0xffff;
    };
    const Levels& levels() const { return m_levels; }

protected:
    // The sensor data's own phase, once LibRaw has described the file.
    bool keepsCfaPhase() const override { return makerParsed; }
    // The X-Trans sensor as the interpolation takes it.
    XTransSensor xTransSensor() const;

    // Whether an upper-cased extension with its dot is one of `accepted`.
    static bool extensionIn(const BString& extension, std::initializer_list<const char*> accepted);

    // The family's own route to the file's EXIF directories; true when it
    // filled the list. Base: the TIFF directories at the start of the file
    // (through libtiff, else through the program's own parser).
    virtual bool loadFileExif(ExifList& list);
    // Reads the TIFF structure at `base` of the file through the program's
    // own parser; false (logged) when it cannot be read.
    bool loadTifferExif(ExifList& list, qint64 base, const char* readerName);
    // Called whenever the reader has taken a LibRaw description of the file
    // (identification, decoding): maker-specific settings.
    virtual void cameraIdentified() {}
    // Called after a successful decode.
    virtual void decoded() {}
    // Runs a decode: on success calls decoded(); on failure releases `out`.
    // A cancellation passes on, as does memory exhaustion; other errors are
    // logged and give false.
    bool guardedDecode(TBufferedPointer<unsigned short>& out, const std::function<bool()>& decode);

    // LibRaw's description of the file as the reader keeps it.
    struct Facts
    {
        unsigned filters = 0;                  // LibRaw's pattern word; 9: X-Trans
        std::array<std::array<char, 6>, 6> xtrans{}; // X-Trans colours of the visible image
        double pixelAspect = 1.0;
        bool hasCameraMatrix = false;
        float cameraMatrix[3][3] = {};         // XYZ to camera
        bool hasReference = false;
        float reference[3] = {0.25f, 0.25f, 0.25f}; // daylight multipliers, 0.25 scale
        QString make;                          // LibRaw's maker and model names
        QString model;
        // Metadata for lists that lack it.
        float iso = 0;
        float exposure = 0; // seconds
        float fNumber = 0;
        float focalLength = 0;
        qint64 timestamp = 0; // seconds since 1970, local time of the camera
        int flip = 0;
        QString lens;
        QString lensId;
        float focalMin = 0;
        float focalMax = 0;
        float maxAperture = 0; // f-number
    };
    const Facts& facts() const { return m_facts; }
    Facts& facts() { return m_facts; }

    // Allocates `out` with rawWidth x rawHeight samples and has `fill` write
    // every sample through the tables of the levels and multipliers (twice,
    // measuring the gains in between, for a file without as-shot
    // multipliers); then sets the levels and the bit depth the tables have.
    // False for a size beyond the memory manager's or unusable levels.
    bool decodeThroughTables(TBufferedPointer<unsigned short>& out, int* bits,
                             const std::function<bool(const CWbLut&)>& fill);

private:
    // Takes geometry, layout, levels and white balance from an opened
    // LibRaw; false (logged) for a layout this reader cannot decode.
    bool takeDescription(LibRaw& raw);
    void takeMetadata(LibRaw& raw);
    void takeLevels(LibRaw& raw);
    // Fills what the list lacks from the kept facts.
    void fillList(ExifList& list);
    // Whether the frame LibRaw's description claims can be held by the
    // file's bytes from the sensor data's offset on (logged when not).
    bool frameFitsBytes(LibRaw& raw, quint64 fileBytes) const;
    // Sensor data of an unpacked LibRaw through the table into `out`.
    bool decodeSensorData(LibRaw& raw, TBufferedPointer<unsigned short>& out, int* bits, TmTask* task);
    // Red and blue gains measured on the decoded data, for a file without
    // usable as-shot multipliers; true when they are usable.
    bool measureAutoWhiteBalance(TBufferedPointer<unsigned short>& out);

    Facts m_facts;
    Levels m_levels;
};
