// DNG files for the reader tests, written with libtiff: an uncompressed RGB
// thumbnail as the first directory (with Make, Model and the DNG version
// tags), the raw image in a sub-directory (uncompressed 8, 12 or 16-bit
// strips, one lossless JPEG stream split into strips, one stream per strip,
// or lossless JPEG tiles, each its own stream, as converters write them),
// and an optional JPEG preview as the second directory. Or the raw image as
// the first directory itself. Either byte order.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace dngtest {

struct DngOptions
{
    bool bigEndian = false;
    QByteArray make = "Leica Camera AG";
    QByteArray model = "M9 Digital Camera"; // empty: no Model tag
    std::vector<quint8> dngVersion = {1, 3, 0, 0}; // empty: no tag
    std::vector<quint8> backwardVersion;          // empty: no tag
    std::vector<float> asShotNeutral;             // empty: no tag
    QByteArray uniqueCameraModel;                 // empty: no tag
    std::vector<float> colorMatrix1;              // 9 values, XYZ to camera; empty: no tag
    int calibrationIlluminant1 = 0;               // 0: no tag

    // The raw image, row-major; empty samples are made by testSamples.
    int width = 64;
    int height = 40;
    int bits = 16;        // 8, 12 or 16 uncompressed; the precision of lossless JPEG
    int compression = 1;  // 1 none, 7 lossless JPEG; other codes store the bytes of 1
    int rowsPerStrip = 16;
    int jpegStrips = 1;     // strips the one lossless JPEG stream is cut into
    int jpegComponents = 2; // samples per MCU: the frame is width / components MCUs wide
    bool streamPerStrip = false; // lossless JPEG: each strip of rowsPerStrip rows its own stream
    int tileSide = 0;       // > 0: tiles instead of strips; lossless JPEG tiles are each a stream,
                            // uncompressed ones filler bytes
    int tileLength = 0;     // rows of a tile; 0: tileSide
    std::vector<quint16> samples;
    bool rawInSubIfd = true;  // false: no SubIFDs tag
    bool rawInFirstIfd = false; // the raw image is the first directory (no thumbnail)
    quint32 rawSubfileType = 0;
    std::vector<quint16> linearisation;
    std::vector<float> blackLevel; // written as rationals
    std::vector<quint32> whiteLevel;
    std::vector<quint32> activeArea; // top, left, bottom, right
    std::vector<float> cropOrigin;
    std::vector<float> cropSize;
    std::vector<quint8> cfaPattern = {0, 1, 1, 2}; // 4 (2 x 2) or 36 (6 x 6); empty: no pattern tags
    int cfaLayout = 0;                             // 0: no tag

    // The RGB thumbnail of the first directory.
    int thumbWidth = 256;
    int thumbHeight = 24;
    int thumbRowsPerStrip = 8;
    // > 0: a JPEG preview of that width (and previewHeight) as the second
    // directory.
    int previewWidth = 0;
    int previewHeight = 64;
};

// Samples of `bits` bits that change smoothly, as sensor data does, with an
// occasional jump below 16 bits (where lossless JPEG can code any jump).
std::vector<quint16> testSamples(int width, int height, int bits, unsigned seed = 7);

// Red, green and blue of thumbnail pixel (x, y).
void thumbnailPixel(int x, int y, int width, int height, unsigned char* rgb);

// Writes the file; false when libtiff refuses.
bool writeDng(const QString& path, const DngOptions& options);
// The bytes such a file holds.
QByteArray dngBytes(const DngOptions& options);
// Options of a 16-bit mosaic whose camera primaries are linear sRGB's, with
// a daylight neutral and room for width × height samples (all zero).
DngOptions srgbCameraOptions(int width, int height);

enum class Directories { All, MainChain, SubDirectories };

// Rewrites every entry of `tag` in the chosen directories to one value of
// `type` (1, 3, 4, 6, 8 or 9) held in the entry itself. False when there is
// no such entry.
bool setEntryInline(QByteArray& file, quint16 tag, quint16 type, quint32 value,
                    Directories where = Directories::All);
// Sets element `index` of every SHORT or LONG entry of `tag` in the chosen
// directories, keeping its type and count. False when there is no such
// element.
bool setEntryElement(QByteArray& file, quint16 tag, quint32 index, quint32 value,
                     Directories where = Directories::All);

} // namespace dngtest
