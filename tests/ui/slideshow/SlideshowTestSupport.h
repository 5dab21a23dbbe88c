// What the slideshow tests share: the program's state a controller needs
// (frame allocators, the metadata field tables, the XMP toolkit).
#pragma once

#include "SettingsTestSupport.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "exif/ExifList.h"
#include "tasks/memory/MemoryManager.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

namespace slideshowtest {

inline void prepareProgramState()
{
    MemoryManager::instance();
    settingstest::ensureEnvironment();
    ExifList::buildFactoryDefaults();
    ASSERT_TRUE(TXMPMeta<XQString>::Initialize());
}

// A JPEG of one colour.
inline QByteArray flatJpeg(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

// An 8-bit RGB TIFF of one colour, written by libtiff.
inline QByteArray flatTiff(int width, int height, const QColor& colour)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("flat.tif")));
    TIFF* tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return QByteArray();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[size_t(x) * 3] = uint8_t(colour.red());
        row[size_t(x) * 3 + 1] = uint8_t(colour.green());
        row[size_t(x) * 3 + 2] = uint8_t(colour.blue());
    }
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    TIFFClose(tiff);
    QFile file(dir.filePath(QStringLiteral("flat.tif")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace slideshowtest
