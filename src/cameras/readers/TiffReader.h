// The reader of rendered TIFF images (.tif, .tiff files that no maker reader
// claims): striped, three-channel, 8 or 16 bits per sample. The pipe takes
// them as finished RGB images. The reader establishes size and bit depth,
// names the embedded ICC profile (or falls back to the user's default TIFF
// profile), keeps the embedded XMP packet, reads the EXIF fields, finds the
// thumbnail among the Photoshop image resources and turns white-balance
// multipliers into temperature and tint. The JPEG reader shares the profile
// naming, the resource walk and the temperature conversion declared below.
#pragma once

#include "cameras/base/CameraReader.h"

#include <functional>

class TiffReader : public CameraReader
{
public:
    explicit TiffReader(const BString& path);
    ~TiffReader() override;

    // Registration record and tests of the registry.
    CAMERA_READER_RECORD;
    static bool handlesExtension(const BString& extension);
    // By name alone; the file is not opened.
    static bool handlesFile(const BString& path, const BString& a, const BString& b);

    const CameraEntry* cameras() override { return nullptr; }
    // The JPEG thumbnail among the file's Photoshop image resources, in a
    // new array the caller releases with delete[].
    bool extractJpegThumb(char** data, int* length) override;
    BString getCameraProfile() override;
    // The default-profile preference of the file type.
    BString defaultProfile() override;
    // The multipliers themselves are the light's colour in the default
    // camera space; see renderedTemperature.
    bool calcTemp(float red, float green, float blue, int* temperature, int* tint) override;
    bool runHRRaw(AssetPtr<UnCompressedRawDataAsset> data) override;
    // The EXIF fields and the image size in a new list; null on failure.
    ExifList* readExif() override;
    double exposureBias() override;
    // Takes nothing from the list: the as-shot temperature stays the default.
    void setupFromExif(ExifList* list) override;
    // Checks the file once (size, bit depth, channels, layout, codec) and
    // takes its profile and XMP packet. 0, or -1 (logged) for a file this
    // reader cannot render. `list` may be null.
    int parseMaker(ExifList* list) override;
    BString fileType() override;
};

// ---- Shared with the JPEG reader ----

// Where a file without a usable profile takes its colours from.
BString defaultTiffProfileName();

// The display name of a profile Little CMS has opened: "manufacturer - model"
// (the model part only when there is one), else the description, else
// "Unknown - WhitePoint: X, Y, Z" of its media white point.
QString embeddedProfileName(cmsHPROFILE profile);

// Temperature and tint of white-balance multipliers taken as the colour of
// the light in the default camera space. False, writing nothing, when red or
// blue is 0 or the colour has no chromaticity.
bool renderedTemperature(float red, float green, float blue, int& temperature, int& tint);

// One Photoshop image resource ("8BIM", id, padded name, size, data padded
// to even length). `size` is the unpadded data size; `padded` is the padded
// size where the block holds the pad byte.
struct PhotoshopResource
{
    quint16 id;
    const unsigned char* data;
    quint32 size;
    quint32 padded;
};

// Walks the resources of a block in order until `visit` answers true (then
// true), a resource does not begin with "8BIM" or does not fit in the block,
// or the block ends (then false). Nothing outside the block is read.
bool walkPhotoshopResources(const unsigned char* block, quint32 length,
                            const std::function<bool(const PhotoshopResource&)>& visit);

// The resource id of the thumbnail and its data header (format, width,
// height, row bytes, total size, compressed size, bits per pixel, planes);
// format 1 is JPEG.
constexpr quint16 kPhotoshopThumbnailId = 0x040C;
constexpr quint16 kPhotoshopIptcId = 0x0404;
constexpr quint32 kPhotoshopThumbnailHeader = 28;
// Whether the resource is a JPEG thumbnail with a stream behind its header.
bool isPhotoshopJpegThumbnail(const PhotoshopResource& resource);

class CameraReaderFactory;
// The registration object of the generic TIFF reader.
extern CameraReaderFactory* TiffReaders_factory;
