#include "app/images/HDRPixels.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/images/StoreLoadPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace Private {

void FileWriterHelper::write(QFile* file, unsigned char const* bytes, unsigned long long const& count)
{
    if (count == 0)
        return;
    if (file->write(reinterpret_cast<char const*>(bytes), qint64(count)) != qint64(count))
        throw IOException(QStringLiteral("write failed"));
}

void FileReaderHelper::read(QFile* file, unsigned char* bytes, unsigned long long const& count)
{
    if (count == 0)
        return;
    if (file->read(reinterpret_cast<char*>(bytes), qint64(count)) != qint64(count))
        throw IOException(QStringLiteral("read failed"));
}

} // namespace Private

namespace {

// An empty block: no pixels, stored size 0 × 0, no file, under the registry.
QSharedPointer<PixelsData> emptyBlock()
{
    auto block = QSharedPointer<PixelsData>::create();
    block->m_policy = StoreLoadPolicy::getInstance();
    return block;
}

// In-memory pixels of a block, empty for a non-positive size.
ImageData pixelsOf(QSize const& rawSize)
{
    if (rawSize.width() <= 0 || rawSize.height() <= 0)
        return ImageData();
    return ImageData::create(unsigned(rawSize.width()), unsigned(rawSize.height()));
}

// Rows that follow each other without padding move in one call instead of
// one per row: the same bytes, far fewer system calls.
bool contiguous(ImageData const& pixels, unsigned rowBytes, unsigned rows)
{
    return pixels.stride() == rowBytes && pixels.rowBytes() == rowBytes && pixels.rows() == rows;
}

void closeFile(QSharedPointer<PixelsData> const& block)
{
    if (block && block->m_file && block->m_file->isOpen()) {
        block->m_file->flush();
        block->m_file->close();
    }
}

} // namespace

PixelsData::PixelsData() = default;

PixelsData::~PixelsData() = default;

void PixelsData::setModified(bool on)
{
    m_storedRowsAndFlag = on ? (m_storedRowsAndFlag | ModifiedBit) : (m_storedRowsAndFlag & ~ModifiedBit);
}

void PixelsData::setStoredSize(QSize const& size)
{
    m_storedRowBytes = quint32(qMax(size.width(), 0));
    m_storedRowsAndFlag = (m_storedRowsAndFlag & ModifiedBit) | (quint32(qMax(size.height(), 0)) & ~ModifiedBit);
}

HDRPixels::HDRPixels() = default;

HDRPixels::HDRPixels(QSize const& rawSize) : d(QSharedPointer<PixelsData>::create())
{
    d->m_pixels = pixelsOf(rawSize);
    d->setStoredSize(rawSize);
}

bool HDRPixels::isNull() const
{
    return !d || d->m_pixels.isNull();
}

int HDRPixels::width() const
{
    return isNull() ? 0 : int(d->m_pixels.rowBytes());
}

int HDRPixels::height() const
{
    return isNull() ? 0 : int(d->m_pixels.rows());
}

QSize HDRPixels::size() const
{
    if (!d)
        return QSize(-1, -1);
    return QSize(width(), height());
}

unsigned char const* HDRPixels::bits() const
{
    return isNull() ? nullptr : d->m_pixels.data();
}

unsigned char* HDRPixels::bits()
{
    if (isNull())
        return nullptr;
    d->setModified(true);
    return d->m_pixels.data();
}

unsigned char const* HDRPixels::scanLine(int row) const
{
    if (isNull())
        return nullptr;
    if (row < 0 || unsigned(row) >= d->m_pixels.rows())
        throw LogicException(QStringLiteral("out of range"));
    return d->m_pixels.row(unsigned(row));
}

unsigned char* HDRPixels::scanLine(int row)
{
    unsigned char* line = const_cast<unsigned char*>(static_cast<HDRPixels const*>(this)->scanLine(row));
    if (line)
        d->setModified(true);
    return line;
}

bool HDRPixels::hasStoredToFileSystem() const
{
    return d && d->m_file;
}

QString HDRPixels::storedFilePath() const
{
    return hasStoredToFileSystem() ? d->m_file->fileName() : QString();
}

void HDRPixels::beginStore(QSize const& rawSize)
{
    if (!d)
        d = emptyBlock();
    if (!d->m_file) {
        // A temporary folder that does not exist reads as an empty path, which
        // would put swap files at the file-system root.
        const QString folder = QDir::tempPath();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw IOException(QStringLiteral("can not open temp file"));
        d->m_file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/XXXXXX.XX"));
    }
    if (!d->m_file->isOpen() && !d->m_file->open())
        throw IOException(QStringLiteral("can not open temp file"));
    d->setStoredSize(rawSize);
}

void HDRPixels::directlyStore(unsigned char const* bytes, long long const& count)
{
    if (!d)
        return;
    if (!d->m_file || !d->m_file->isOpen())
        throw LogicException(QStringLiteral("tmp file is not opened"));
    Private::FileWriterHelper::write(d->m_file.get(), bytes, (unsigned long long)(count));
}

void HDRPixels::endStore()
{
    closeFile(d);
}

void HDRPixels::commitStoreEnd()
{
    if (d)
        d->setModified(false);
}

void HDRPixels::store()
{
    if (isNull() || (d->m_file && !d->isModified()))
        return;
    beginStore(QSize(int(d->m_storedRowBytes), int(d->storedRows())));
    const unsigned rows = qMin(d->storedRows(), d->m_pixels.rows());
    const unsigned rowBytes = qMin(d->m_storedRowBytes, d->m_pixels.rowBytes());
    try {
        // Rewritten from the start: the file holds exactly the current rows.
        d->m_file->seek(0);
        d->m_file->resize(0);
        if (contiguous(d->m_pixels, rowBytes, rows)) {
            Private::FileWriterHelper::write(d->m_file.get(), d->m_pixels.data(),
                                             (unsigned long long)(rowBytes) * rows);
        } else {
            for (unsigned r = 0; r < rows; ++r)
                Private::FileWriterHelper::write(d->m_file.get(), d->m_pixels.row(r), rowBytes);
        }
    } catch (...) {
        closeFile(d);
        throw;
    }
    closeFile(d);
    d->setModified(false);
}

void HDRPixels::reload()
{
    if (!hasStoredToFileSystem())
        return;
    if (!d->m_file->isOpen() && !d->m_file->open())
        throw IOException(QStringLiteral("temp file can not be opened"));
    if (d->m_pixels.isNull())
        d->m_pixels = pixelsOf(QSize(int(d->m_storedRowBytes), int(d->storedRows())));
    if (d->m_pixels.isNull() && d->m_storedRowBytes > 0 && d->storedRows() > 0)
        throw OutOfMemoryException();
    d->m_file->seek(0);
    const unsigned rows = qMin(d->storedRows(), d->m_pixels.rows());
    const unsigned rowBytes = qMin(d->m_storedRowBytes, d->m_pixels.rowBytes());
    if (contiguous(d->m_pixels, rowBytes, rows)) {
        Private::FileReaderHelper::read(d->m_file.get(), d->m_pixels.data(), (unsigned long long)(rowBytes) * rows);
    } else {
        for (unsigned r = 0; r < rows; ++r)
            Private::FileReaderHelper::read(d->m_file.get(), d->m_pixels.row(r), rowBytes);
    }
    d->setModified(false);
}

HDRPixels HDRPixels::reload(QRect const& rect, int storedRowBytes) const
{
    if (!hasStoredToFileSystem())
        return HDRPixels();
    HDRPixels part(QSize((rect.right() - rect.left() + 1) * 3, rect.bottom() - rect.top() + 1));
    if (part.isNull())
        throw OutOfMemoryException();
    if (!d->m_file->isOpen() && !d->m_file->open())
        throw IOException(QStringLiteral("temp file can not be opened"));
    const qint64 rowBytes = qint64(part.width());
    for (int i = 0; i < part.height(); ++i) {
        const qint64 offset = qint64(storedRowBytes) * (rect.top() + i) + qint64(rect.left()) * 3;
        if (offset < 0 || !d->m_file->seek(offset))
            throw IOException(QStringLiteral("temp file seek failed"));
        Private::FileReaderHelper::read(d->m_file.get(), part.d->m_pixels.row(unsigned(i)),
                                        (unsigned long long)(rowBytes));
    }
    return part;
}

HDRPixels HDRPixels::fromStoredHDRImage(HDRImage const& image)
{
    if (image.isNull())
        return HDRPixels();
    const QSize rawSize = image.imageRawSize();
    HDRPixels block;
    block.d = emptyBlock();
    block.beginStore(rawSize);
    try {
        if (image.geometryFitsBuffer() &&
            contiguous(image.imageData(), unsigned(rawSize.width()), unsigned(rawSize.height()))) {
            block.directlyStore(image.constBits(), (long long)(rawSize.width()) * rawSize.height());
        } else {
            for (int row = 0; row < rawSize.height(); ++row)
                block.directlyStore(image.constScanLine(row), rawSize.width());
        }
    } catch (...) {
        closeFile(block.d);
        throw;
    }
    closeFile(block.d);
    return block;
}

StoreGuard::StoreGuard(HDRPixels* pixels, QSize const& rawSize) : m_pixels(pixels)
{
    m_pixels->beginStore(rawSize);
}

StoreGuard::~StoreGuard()
{
    closeFile(m_pixels->data());
}

ConversionManipulater<HDRPixels> const& operator<<(ConversionManipulater<HDRPixels> const& target,
                                                   HDRImage const& image)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("null src image for conversion"));
    if (!target.target())
        throw LogicException(QStringLiteral("null pixels"));
    const int bpp = HDRImage::bytesPerPixel(image.format());
    const QRect area = target.region() & QRect(0, 0, image.width(), image.height());
    if (area.isEmpty())
        throw InvalidArgumentException(QStringLiteral("copy region out of bound"));
    const QSize rawSize((area.right() - area.left() + 1) * bpp, area.bottom() - area.top() + 1);
    HDRPixels block;
    {
        StoreGuard guard(&block, rawSize);
        for (int row = area.top(); row <= area.bottom(); ++row)
            block.directlyStore(image.constScanLine(row) + area.left() * bpp, rawSize.width());
    }
    *target.target() = block;
    return target;
}

bool HDRImage::prepareSwap(HDRPixels& block, HDRImageFormat format)
{
    if (isNull())
        return false;
    if (unsigned(format) != this->format())
        throw InvalidArgumentException(QStringLiteral("format not same"));
    if (block.isNull())
        block.reload();
    // A block with neither pixels nor a swap file has nothing to exchange.
    if (block.isNull())
        throw LogicException(QStringLiteral("null pixels"));
    return true;
}

void HDRImage::swap(HDRPixels& block, HDRImageFormat format)
{
    if (!prepareSwap(block, format))
        return;
    const int bpp = bytesPerPixel(format);
    const ImageData former = m_data;
    m_data = block.d->m_pixels;
    block.d->m_pixels = former;
    m_attributes->m_width = int(m_data.rowBytes()) / bpp;
    m_attributes->m_height = int(m_data.rows());
    block.d->setStoredSize(QSize(int(former.rowBytes()), int(former.rows())));
}

void HDRImage::swap(QPoint const& at, HDRPixels& block, HDRImageFormat format)
{
    if (!prepareSwap(block, format))
        return;
    const int bpp = bytesPerPixel(format);
    const QRect area = QRect(at, QSize(block.width() / bpp, block.height())) & QRect(0, 0, width(), height());
    if (area.isEmpty())
        throw InvalidArgumentException(QStringLiteral("copy region out of bound"));
    const std::size_t count = std::size_t(area.width()) * std::size_t(bpp);
    // Exchanging makes the same call both undo and redo.
    for (int i = 0; i < area.height(); ++i) {
        unsigned char* imageBytes = scanLine(area.top() + i) + area.left() * bpp;
        std::swap_ranges(imageBytes, imageBytes + count, block.scanLine(i));
    }
}
