// The reader of JPEG files (.jpg, .jpeg). It hands the EXIF block of the
// file to libtiff as a TIFF structure, takes the image size from the JPEG
// header, collects the XMP packet, IPTC data and ICC profile from the APP
// markers, provides a thumbnail (the EXIF thumbnail, the Photoshop resource
// thumbnail, or a reduced copy of the image) and delivers the whole file as
// the raw data that the pipe's JPEG renderer decodes.
#pragma once

#include "cameras/base/CameraReader.h"

class JpegReader : public CameraReader
{
public:
    explicit JpegReader(const BString& path);
    ~JpegReader() override;

    // Registration record and tests of the registry.
    CAMERA_READER_RECORD;
    static bool handlesExtension(const BString& extension);
    // Always true: the extension alone decides.
    static bool handlesFile(const BString& path, const BString& a, const BString& b);

    // The file, opened read-only and positioned at the TIFF header inside
    // its first EXIF APP1 segment (recorded in exifOffset); owned by the
    // caller. Null for a file that is no JPEG or has no EXIF segment.
    QFile* openHandleTiff();

    const CameraEntry* cameras() override { return nullptr; }
    // The EXIF thumbnail, else the Photoshop resource thumbnail, else the
    // image reduced to at most 255 pixels a side (when the scales allow) and
    // compressed at quality 70. A new array the caller releases with
    // delete[].
    bool extractJpegThumb(char** data, int* length) override;
    // The whole file.
    bool extractRawData(TBufferedPointer<unsigned char>& buffer) override;
    BString getCameraProfile() override;
    // The default-profile preference of the file type.
    BString defaultProfile() override;
    bool calcTemp(float red, float green, float blue, int* temperature, int* tint) override;
    bool runHRRaw(AssetPtr<UnCompressedRawDataAsset> data) override;
    // The EXIF block as TIFF; its offsets count from the TIFF header.
    TIFF* openTiff() override;
    ExifList* readExif() override;
    double exposureBias() override;
    // The EXIF thumbnail's place in the file, when the list names one.
    void setupFromExif(ExifList* list) override;
    // Reads the header and APP markers once: size, XMP, IPTC, ICC profile.
    // 0, or -1 (logged) for a colour space or size this reader cannot
    // render. `list` may be null.
    int parseMaker(ExifList* list) override;
    BString fileType() override;

    // File position of the TIFF header inside the EXIF segment.
    qint32 exifOffset = 0;
};

class CameraReaderFactory;
// The registration object of the generic JPEG reader.
extern CameraReaderFactory* JpegReaders_factory;
