#include "app/images/HDRImage.h"

#include "app/base/HDRException.h"

#include <cstdint>

HDRImage::HDRImage() = default;

HDRImage::HDRImage(int width, int height, HDRImageFormat format)
{
    m_attributes = QSharedPointer<HDRBaseImageAttributes>::create();
    try {
        realloc(width, height, format);
    } catch (OutOfMemoryException const&) {
        // Callers test isNull() and report "out of memory" themselves.
    }
}

HDRImage::HDRImage(int width, int height, HDRImageFormat format, HDRBaseImage const& source)
    : HDRImage(width, height, format)
{
    if (!m_data.isNull())
        updateAttributesIgnoreSizeAndFormat(source);
}

HDRImage::HDRImage(unsigned char* data, int width, int height, int, HDRImageFormat format,
                   HDRBaseImage const& source)
{
    const unsigned rowBytes = unsigned(width) * 3u * (format == Format16Bit ? 2u : 1u);
    m_data = ImageData::wrap(data, rowBytes, unsigned(height));
    m_attributes = QSharedPointer<HDRBaseImageAttributes>::create();
    m_attributes->m_format = format;
    m_attributes->m_width = width;
    m_attributes->m_height = height;
    updateAttributesIgnoreSizeAndFormat(source);
}

HDRImage::HDRImage(HDRImage const& other) = default;
HDRImage& HDRImage::operator=(HDRImage const& other) = default;
HDRImage::~HDRImage() = default;

HDRImage HDRImage::clone() const
{
    HDRImage copy;
    copy.m_attributes = m_attributes;
    if (!m_data.isNull())
        copy.m_data = ImageData::create(m_data.rowBytes(), m_data.rows());
    return copy;
}

void HDRImage::realloc(int width, int height, HDRImageFormat format)
{
    if (width <= 0 || height <= 0)
        throw InvalidArgumentException(QStringLiteral("invalid width or height to be allocated"));
    if (format != Format16Bit && format != Format8Bit)
        throw InvalidArgumentException(QStringLiteral("unknown HDRImage format"));
    const std::uint64_t rowBytes = std::uint64_t(width) * unsigned(bytesPerPixel(format));
    // The same geometry is kept only when this image's own buffer has it too
    // (a copy made before another sharer's realloc sees the new geometry over
    // its old buffer).
    if (!m_data.isNull() && m_attributes && m_attributes->m_width == width && m_attributes->m_height == height &&
        m_attributes->m_format == unsigned(format) && m_data.rowBytes() == rowBytes &&
        m_data.rows() == unsigned(height))
        return;
    if (rowBytes > UINT32_MAX)
        throw OutOfMemoryException();
    m_data = ImageData::create(unsigned(rowBytes), unsigned(height));
    if (!m_attributes)
        m_attributes = QSharedPointer<HDRBaseImageAttributes>::create();
    m_attributes->m_format = format;
    m_attributes->m_width = width;
    m_attributes->m_height = height;
}

void HDRImage::updateAttributesIgnoreSizeAndFormat(HDRBaseImage const& source)
{
    if (!m_attributes)
        throw LogicException(QStringLiteral("null image attributes"));
    m_attributes->m_filePath = source.getFilePath();
    m_attributes->m_hasExposure = source.hasExposure();
    m_attributes->m_exif = source.getEXIFInfo();
}

unsigned char* HDRImage::bits() const
{
    return m_data.data();
}

unsigned char const* HDRImage::constBits() const
{
    return m_data.data();
}

bool HDRImage::geometryFitsBuffer() const
{
    if (isNull())
        return false;
    const int w = width();
    const int h = height();
    return w >= 0 && h >= 0 && std::uint64_t(w) * unsigned(bytesPerPixel(format())) <= m_data.rowBytes() &&
           unsigned(h) <= m_data.rows();
}

unsigned char* HDRImage::scanLine(int row) const
{
    if (isNull())
        return nullptr;
    if (row < 0 || row >= height() || !geometryFitsBuffer())
        throw InvalidArgumentException(QStringLiteral("access line out of bound"));
    return m_data.row(unsigned(row));
}

unsigned char const* HDRImage::constScanLine(int row) const
{
    return scanLine(row);
}

bool HDRImage::isNull() const
{
    return m_data.isNull() || !m_attributes;
}

QSize HDRImage::imageRawSize() const
{
    return QSize(width() * bytesPerPixel(format()), height());
}
