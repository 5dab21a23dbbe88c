#include "library/output/DebugImageOutAsset.h"

#include "filters/base/RegionTaskSupport.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "image/BTiledImageAsset.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <vector>

CDebugImageOutAsset::CDebugImageOutAsset(const BaseAssetPtr& parent) : IoAsset(parent, Asset::s_heavyAllocator) {}

void CDebugImageOutAsset::setImage(const BaseAssetPtr& image)
{
    m_image = image;
}

void CDebugImageOutAsset::setOutputFormat(const FileOutputFormat& format)
{
    m_format = format;
}

void CDebugImageOutAsset::setFileName(const QString& path)
{
    m_fileName = path;
}

QString CDebugImageOutAsset::outputPath() const
{
    const bool tiff = m_format.fileFormat == 1 || m_format.fileFormat == 2;
    return m_fileName + (tiff ? QStringLiteral(".tiff") : QStringLiteral(".jpg"));
}

bool CDebugImageOutAsset::valid()
{
    return m_written.load();
}

TMReturnStatus CDebugImageOutAsset::run()
{
    auto* image = dynamic_cast<BTiledImageAsset*>(m_image.get());
    if (!image || m_fileName.isEmpty()) {
        qWarning() << "CDebugImageOutAsset::run: no tiled image or no file name, nothing written";
        return regiontask::finish(this, 1);
    }
    if (const int error = regiontask::inputError(this)) {
        qWarning() << "CDebugImageOutAsset::run: the image failed with" << error << "- nothing written";
        return regiontask::finish(this, error);
    }
    AutoUser inputs;
    try {
        regiontask::pinAndWait(inputs, image);
        for (BaseTileAsset* tile : image->tileList())
            if (tile)
                regiontask::pinAndWait(inputs, tile);
    } catch (const TMReturnStatus& waiting) {
        return waiting;
    }
    const int error = write(image);
    m_written.store(error == 0);
    return regiontask::finish(this, error);
}

int CDebugImageOutAsset::write(BTiledImageAsset* image)
{
    const QString path = outputPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning() << "CDebugImageOutAsset::write: the folder of" << path << "could not be made";
        return 2;
    }
    if (image->width <= 0 || image->height <= 0) {
        qWarning() << "CDebugImageOutAsset::write: the image is empty, nothing written to" << path;
        return 3;
    }
    return path.endsWith(QLatin1String(".tiff")) ? writeTiff(image, path) : writeJpeg(image, path);
}

namespace {

// Row `y` of a one-channel tiled image, its samples side by side.
void debugImageRow(BTiledImageAsset* image, int y, int bytes, std::vector<quint8>& row)
{
    row.assign(size_t(image->width) * size_t(bytes), 0);
    for (int x = 0; x < image->width;) {
        BImageTileAsset* tile = image->tileAt(x, y);
        if (!tile || !tile->image()) {
            ++x;
            continue;
        }
        const quint8* source = tile->image()->rowTable[y - tile->y] + size_t(x - tile->x) * size_t(bytes);
        const int count = std::min(tile->x + tile->width, image->width) - x;
        std::copy(source, source + size_t(count) * size_t(bytes), row.begin() + ptrdiff_t(size_t(x) * size_t(bytes)));
        x += count;
    }
}

} // namespace

int CDebugImageOutAsset::writeTiff(BTiledImageAsset* image, const QString& path)
{
    // Written beside the target and renamed into place: a failed write
    // leaves no half file and an earlier one as it was.
    const QString partial = path + QStringLiteral(".part");
    TIFF* tiff = TIFFOpen(QFile::encodeName(partial).constData(), "w");
    if (!tiff) {
        qWarning() << "CDebugImageOutAsset::writeTiff: cannot open" << partial;
        return 4;
    }
    const int bytes = image->bytesPerChannel == 2 ? 2 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image->width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image->height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * bytes));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    std::vector<quint8> row;
    bool ok = true;
    for (int y = 0; y < image->height && ok; ++y) {
        debugImageRow(image, y, bytes, row);
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    if (!ok) {
        qWarning() << "CDebugImageOutAsset::writeTiff: writing" << partial << "failed";
        QFile::remove(partial);
        return 5;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        qWarning() << "CDebugImageOutAsset::writeTiff: cannot rename" << partial << "to" << path;
        QFile::remove(partial);
        return 6;
    }
    return 0;
}

int CDebugImageOutAsset::writeJpeg(BTiledImageAsset* image, const QString& path)
{
    const int bytes = image->bytesPerChannel == 2 ? 2 : 1;
    QImage grey(image->width, image->height, QImage::Format_Grayscale8);
    std::vector<quint8> row;
    for (int y = 0; y < image->height; ++y) {
        debugImageRow(image, y, bytes, row);
        quint8* line = grey.scanLine(y);
        for (int x = 0; x < image->width; ++x)
            line[x] = bytes == 2 ? quint8(reinterpret_cast<const quint16*>(row.data())[x] >> 8) : row[size_t(x)];
    }
    if (!grey.save(path, "JPEG", m_format.quality)) {
        qWarning() << "CDebugImageOutAsset::writeJpeg: cannot write" << path;
        return 5;
    }
    return 0;
}
