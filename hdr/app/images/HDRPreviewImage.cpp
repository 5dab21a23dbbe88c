#include "app/images/HDRPreviewImage.h"

#include "app/base/HDRException.h"
#include "engine/geometry/ImageResample.h"

#include <QDebug>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

HDRPreviewImage::HDRPreviewImage() = default;

HDRPreviewImage::HDRPreviewImage(HDRBaseImage const& attributes) : HDRBaseImage(attributes) {}

HDRPreviewImage::HDRPreviewImage(HDRBaseImage const& attributes, QImage* image)
    : HDRBaseImage(attributes), m_image(image)
{
}

HDRPreviewImage::~HDRPreviewImage() = default;

HDRPreviewImage& HDRPreviewImage::operator=(HDRPreviewImage const& other)
{
    HDRBaseImage::operator=(other);
    m_image = other.m_image;
    return *this;
}

HDRPreviewImage& HDRPreviewImage::operator=(HDRBaseImage const& other)
{
    HDRBaseImage::operator=(other);
    return *this;
}

QImage HDRPreviewImage::toQImage() const
{
    return m_image ? *m_image : QImage();
}

bool HDRPreviewImage::isNull() const
{
    return !m_image || m_image->isNull();
}

QSize HDRPreviewImage::size() const
{
    return m_image ? m_image->size() : QSize(-1, -1);
}

unsigned char* HDRPreviewImage::bits()
{
    return m_image ? m_image->bits() : nullptr;
}

unsigned char const* HDRPreviewImage::constBits() const
{
    return m_image ? m_image->constBits() : nullptr;
}

unsigned char* HDRPreviewImage::scanLine(int row)
{
    return m_image ? m_image->scanLine(row) : nullptr;
}

unsigned char const* HDRPreviewImage::constScanLine(int row) const
{
    return m_image ? m_image->constScanLine(row) : nullptr;
}

QRgb HDRPreviewImage::colorAt(unsigned x, unsigned y) const
{
    return m_image ? m_image->pixel(int(x), int(y)) : 0;
}

HDRThumbnailImage::HDRThumbnailImage() = default;

HDRThumbnailImage::HDRThumbnailImage(QImage const& image, HDRBaseImage const& attributes)
    : HDRBaseImage(attributes), m_image(image)
{
}

HDRThumbnailImage::~HDRThumbnailImage() = default;

HDRThumbnailImage HDRThumbnailImage::withNewRecord()
{
    HDRThumbnailImage thumbnail;
    thumbnail.m_attributes = QSharedPointer<HDRBaseImageAttributes>::create();
    return thumbnail;
}

namespace {

// The high byte of each of `count` little-endian 16-bit samples: a byte pick,
// 16 samples per step where SSE2 is there.
void highBytes(unsigned char const* samples, unsigned char* to, int count)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(samples + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(samples + 2 * i + 16));
        __m128i packed = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), packed);
    }
#endif
    for (; i < count; ++i)
        to[i] = samples[2 * i + 1];
}

// The region rule: a null rectangle is the whole source, another invalid one
// is nothing (false), a valid one is clipped to the source.
bool applyRegion(QRect const& region, QRect const& whole, QRect* out)
{
    if (region.isNull()) {
        *out = whole;
        return true;
    }
    if (!region.isValid())
        return false;
    *out = region.intersected(whole);
    return true;
}

void ensureTargetImage(HDRPreviewImage& target, QSize const& size, HDRBaseImage const& attributes)
{
    if (target.pointQImage() && target.pointQImage()->size() == size)
        return;
    auto* image = new QImage(size, QImage::Format_RGB888);
    if (image->isNull()) {
        delete image;
        throw OutOfMemoryException();
    }
    target = HDRPreviewImage(attributes, image);
}

} // namespace

ConversionManipulater<HDRPreviewImage> const& operator<<(ConversionManipulater<HDRPreviewImage> const& m,
                                                         HDRImage const& image)
{
    QRect region;
    if (!applyRegion(m.m_region, QRect(QPoint(0, 0), image.imageSize()), &region))
        return m;
    if (image.format() != Format16Bit && image.format() != Format8Bit)
        throw InvalidArgumentException(QStringLiteral("unsupported format"));
    HDRPreviewImage& target = *m.m_target;
    ensureTargetImage(target, image.imageSize(), image);
    if (region.isEmpty())
        return m;
    QImage* out = target.pointQImage();
    for (int y = region.top(); y <= region.bottom(); ++y) {
        unsigned char* to = out->scanLine(y) + region.left() * 3;
        unsigned char const* from = image.constScanLine(y);
        if (image.format() == Format8Bit) {
            std::memcpy(to, from + region.left() * 3, size_t(region.width()) * 3);
        } else {
            highBytes(from + region.left() * 6, to, region.width() * 3);
        }
    }
    return m;
}

HDRPreviewImage& operator<<(HDRPreviewImage& target, HDRImage const& image)
{
    ConversionManipulater<HDRPreviewImage>(&target) << image;
    return target;
}

namespace {

bool resample(QImage& target, QRect const& targetRect, QImage const& source, QRectF const& sourceRect)
{
    using namespace HDREngine;
    BaseData<unsigned char> destination(target.bits(), target.width(), target.height(), 3, false);
    BaseData<unsigned char const> from(source.constBits(), source.width(), source.height(), 3);
    HDRRect<int> to{targetRect.left(), targetRect.top(), targetRect.right() + 1, targetRect.bottom() + 1};
    HDRRect<double> fromRect{sourceRect.left(), sourceRect.top(), sourceRect.right(), sourceRect.bottom()};
    return ImageResample<unsigned char>().ioResampleWeightedAverage(destination, from, to, fromRect);
}

} // namespace

ConversionManipulater<HDRPreviewImage> const& operator<<(ConversionManipulater<HDRPreviewImage> const& m,
                                                         HDRPreviewImage const& source)
{
    if (source.isNull())
        return m;
    QRect region;
    if (!applyRegion(m.m_region, QRect(QPoint(0, 0), source.size()), &region) || region.isEmpty())
        return m;
    QSize size = (m.m_size.width() > 0 && m.m_size.height() > 0) ? m.m_size : source.size();
    HDRPreviewImage& target = *m.m_target;
    ensureTargetImage(target, size, source);
    QRectF from(region.left(), region.top(), region.width(), region.height());
    if (!resample(*target.pointQImage(), QRect(QPoint(0, 0), size), *source.pointQImage(), from))
        qDebug() << "thumb error!";
    return m;
}

HDRPreviewImage& operator<<(HDRPreviewImage& target, HDRPreviewImage const& source)
{
    ConversionManipulater<HDRPreviewImage>(&target, QRect(), source.size()) << source;
    return target;
}

QImage HDRImageConversionManipulaterHelper::fitImage(QImage const& image, QSize const& bound)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("src pixmap is null"));
    const int w = image.width(), h = image.height();
    if (w > h && w > bound.width())
        return image.scaled(bound.width(), int(qint64(h) * bound.width() / w), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
    if (w <= h && h > bound.height())
        return image.scaled(int(qint64(w) * bound.height() / h), bound.height(), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
    return image;
}

ConversionManipulater<HDRThumbnailImage> const& operator<<(ConversionManipulater<HDRThumbnailImage> const& m,
                                                           HDRImage const& image)
{
    HDRPreviewImage preview;
    preview << image;
    QImage fitted = HDRImageConversionManipulaterHelper::fitImage(preview.toQImage(), m.m_size);
    *m.m_target = HDRThumbnailImage(fitted, image);
    return m;
}

HDRThumbnailImage& operator<<(HDRThumbnailImage& target, HDRImage const& image)
{
    ConversionManipulater<HDRThumbnailImage>(&target) << image;
    return target;
}

ConversionManipulater<HDRImage> const& operator<<(ConversionManipulater<HDRImage> const& m, HDRImage const& image)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("null src image"));
    if (!m.m_target)
        throw LogicException(QStringLiteral("null target image"));
    if (m.m_format != Format8Bit)
        throw LogicException(QStringLiteral("not support target format"));
    HDRImage result(image.width(), image.height(), Format8Bit, image);
    if (result.isNull())
        throw OutOfMemoryException();
    const int count = image.width() * 3;
    for (int y = 0; y < image.height(); ++y) {
        unsigned char const* from = image.constScanLine(y);
        unsigned char* to = result.scanLine(y);
        if (image.format() == Format8Bit)
            std::memcpy(to, from, size_t(count));
        else
            highBytes(from, to, count);
    }
    *m.m_target = result;
    return m;
}

bool ImageReSampleEngine::ReSample(HDRPreviewImage& target, QRect const& targetRect, HDRPreviewImage const& source,
                                   QRectF const& sourceRect)
{
    if (target.isNull() || source.isNull())
        return false;
    QSize size = target.size();
    QRect to(QPoint(targetRect.left(), targetRect.top()),
             QPoint(std::min(targetRect.right() + 1, size.width()) - 1,
                    std::min(targetRect.bottom() + 1, size.height()) - 1));
    return resample(*target.pointQImage(), to, *source.pointQImage(), sourceRect);
}
