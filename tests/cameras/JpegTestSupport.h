// Helpers of the JPEG source, marker and generic reader tests: JPEGs encoded
// with libjpeg with chosen APP markers, a header reader that keeps the APP
// markers, decoding through a chosen source with libjpeg's warnings
// collected, TIFF files written with libtiff, and ICC profiles.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <utility>

#include <jpeglib.h>
#include <lcms2.h>

namespace jpegtest {

struct JpegOptions
{
    JpegOptions(int width = 16, int height = 16, int components = 3,
                std::function<void(jpeg_compress_struct*)> markers = {}, bool progressive = false)
        : width(width), height(height), components(components), markers(std::move(markers)), progressive(progressive)
    {
    }
    int width;
    int height;
    int components; // 1 gray, 3 RGB, 4 CMYK
    // Called after jpeg_start_compress, before the first scanline.
    std::function<void(jpeg_compress_struct*)> markers;
    bool progressive;
};

// A JPEG of a smooth pattern, quality 90.
QByteArray encodeJpeg(const JpegOptions& options);

// One raw APP marker of the given data (without its length bytes).
void writeMarker(jpeg_compress_struct* compressor, int marker, const QByteArray& data);
// ICC APP2 chunks of `profile`, `chunkSize` bytes each, written in the given
// sequence order (1-based), each claiming `count` chunks (0: the real number).
void writeIccChunks(jpeg_compress_struct* compressor, const QByteArray& profile, int chunkSize,
                    const QVector<int>& order, int count = 0);

// The JPEG's segments in file order up to the scan: marker code and data
// (without the length bytes).
QVector<QPair<int, QByteArray>> segments(const QByteArray& jpeg);

// A decompressor over a JPEG in memory with APP1, APP2 and APP13 kept and the
// header read; libjpeg failures are reported through `failed`.
class HeaderReader
{
public:
    explicit HeaderReader(const QByteArray& jpeg);
    ~HeaderReader();
    HeaderReader(const HeaderReader&) = delete;
    HeaderReader& operator=(const HeaderReader&) = delete;

    jpeg_decompress_struct decompressor;
    bool failed = false;

private:
    struct Error
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    } m_error;
    QByteArray m_jpeg;
};

// Result of decoding a whole image through a source.
struct Decoded
{
    bool failed = false;   // libjpeg's error exit was taken
    int errorCode = 0;     // its message code
    int eofWarnings = 0;   // JWRN_JPEG_EOF warnings emitted
    QByteArray pixels;     // the decoded rows
    int width = 0;
    int height = 0;
};

// Decodes with the source that `install` puts on the decompressor.
Decoded decodeWith(const std::function<void(jpeg_decompress_struct*)>& install);

// TIFF files written with libtiff.
struct TiffOptions
{
    quint32 width = 16;
    quint32 height = 16;
    quint16 samples = 3;
    quint16 bits = 8;
    quint16 compression = 1; // COMPRESSION_NONE
    bool tiled = false;
    bool oneStrip = false;  // all rows in one strip
    bool claimOnly = false; // the test patches the size in afterwards
    QByteArray icc;
    QByteArray xmp;
    QByteArray photoshop;
};
// Writes the file; false when libtiff refused.
bool writeTiff(const QString& path, const TiffOptions& options);
// Rewrites ImageWidth and ImageLength of the first directory of a
// little-endian TIFF as LONG values; false when the file is not one.
bool patchTiffSize(const QString& path, quint32 width, quint32 height);

// A matrix RGB profile with gamma 2.2 curves in memory; each text given
// replaces that item, each null one is removed from the profile.
QByteArray rgbProfile(const char* manufacturer = nullptr, const char* model = nullptr,
                      const char* description = nullptr);
QByteArray grayProfile();

// A Photoshop image resource: "8BIM", id, padded name, size, padded data.
QByteArray photoshopResource(quint16 id, const QByteArray& name, const QByteArray& data);
// A JPEG thumbnail resource (id 0x040C) holding `jpeg`.
QByteArray photoshopThumbnail(const QByteArray& jpeg);

} // namespace jpegtest
