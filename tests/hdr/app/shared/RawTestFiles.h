// Test files for the HDR readers, built byte by byte: little-endian TIFF
// structures (DNGs with an Exif directory and an optional JPEG preview) and
// JPEGs carrying an Exif block.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace hdrtest {

struct ShotFacts
{
    QByteArray dateTime = "2021:03:04 05:06:07";
    QByteArray make = "Leica Camera AG";
    int orientation = 1;
    quint32 exposureTime[2] = {1, 125};  // numerator, denominator
    quint32 fNumber[2] = {8, 1};
    int iso = 200;
    qint32 exposureBias[2] = {-4, 3};
    bool withExif = true;
};

// A TIFF structure holding only the facts (as found in a JPEG's Exif block).
QByteArray exifBlock(ShotFacts const& facts);
// A JPEG of the image; with facts, an Exif APP1 segment (label written as
// `label`) follows a JFIF APP0 segment.
QByteArray jpegWithExif(QImage const& image, ShotFacts const* facts, QByteArray const& label = "Exif");

struct TestDng
{
    int width = 64;
    int height = 40;
    int orientation = 1;
    ShotFacts facts;
    int previewWidth = 0;  // > 0: a JPEG preview of that size in a sub-directory
    int previewHeight = 0;
    // Sizes the directory claims in place of width and height (0: the real
    // ones); the sensor data stays width x height samples.
    int claimedWidth = 0;
    int claimedHeight = 0;
    int compression = 1;  // as written; the data stays uncompressed
    quint32 claimedPreviewBytes = 0;  // > 0: the preview's byte count as written
};

// A 16-bit RGGB DNG with smooth, uncompressed sensor data.
QByteArray dngBytes(TestDng const& dng);
bool writeFile(QString const& path, QByteArray const& bytes);

} // namespace hdrtest
