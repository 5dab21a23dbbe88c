// What the user sees of an image: an 8-bit RGB QImage made from it, full
// size (preview) or small (thumbnail), keeping the image's attribute record.
// `operator<<` conversions steered by ConversionManipulater values make
// previews and thumbnails, refresh a region of a preview and resample one
// preview into another.
#pragma once

#include "app/base/ConversionManipulater.h"
#include "app/images/HDRBaseImage.h"
#include "app/images/HDRImage.h"

#include <QImage>
#include <QRect>
#include <QSharedPointer>

class HDRPreviewImage : public HDRBaseImage
{
public:
    HDRPreviewImage();
    explicit HDRPreviewImage(HDRBaseImage const& attributes);
    // Takes ownership of `image`.
    HDRPreviewImage(HDRBaseImage const& attributes, QImage* image);
    HDRPreviewImage(HDRPreviewImage const& other) = default;
    ~HDRPreviewImage() override;

    HDRPreviewImage& operator=(HDRPreviewImage const& other);
    // Shares the record only; the image stays.
    HDRPreviewImage& operator=(HDRBaseImage const& other);

    QImage* pointQImage() const { return m_image.data(); }
    QImage toQImage() const;
    bool isNull() const;
    QSize size() const;
    unsigned char* bits();
    unsigned char const* constBits() const;
    unsigned char* scanLine(int row);
    unsigned char const* constScanLine(int row) const;
    QRgb colorAt(unsigned x, unsigned y) const;

private:
    // The QImage object itself is shared between copies: writing through
    // bits() changes what every copy shows.
    QSharedPointer<QImage> m_image;
};

class HDRThumbnailImage : public HDRBaseImage
{
public:
    HDRThumbnailImage();
    HDRThumbnailImage(QImage const& image, HDRBaseImage const& attributes);
    ~HDRThumbnailImage() override;

    // A thumbnail without image and with a new default record of its own.
    static HDRThumbnailImage withNewRecord();

    QImage const& image() const { return m_image; }
    void setImage(QImage const& image) { m_image = image; }

private:
    QImage m_image;
};

template <>
class ConversionManipulater<HDRPreviewImage>
{
public:
    explicit ConversionManipulater(HDRPreviewImage* target, QRect const& region = QRect(),
                                   QSize const& size = QSize(0, 0))
        : m_target(target), m_region(region), m_size(size)
    {
    }
    HDRPreviewImage* m_target;
    QRect m_region;
    QSize m_size;
};

Q_DECLARE_METATYPE(HDRThumbnailImage)

template <>
class ConversionManipulater<HDRThumbnailImage>
{
public:
    explicit ConversionManipulater(HDRThumbnailImage* target, QSize const& size = QSize(40, 40))
        : m_target(target), m_size(size)
    {
    }
    HDRThumbnailImage* m_target;
    QSize m_size;
};

template <>
class ConversionManipulater<HDRImage>
{
public:
    ConversionManipulater(HDRImageFormat format, HDRImage* target) : m_format(format), m_target(target) {}
    HDRImageFormat m_format;
    HDRImage* m_target;
};

ConversionManipulater<HDRPreviewImage> const& operator<<(ConversionManipulater<HDRPreviewImage> const& m,
                                                         HDRImage const& image);
HDRPreviewImage& operator<<(HDRPreviewImage& target, HDRImage const& image);
ConversionManipulater<HDRPreviewImage> const& operator<<(ConversionManipulater<HDRPreviewImage> const& m,
                                                         HDRPreviewImage const& source);
HDRPreviewImage& operator<<(HDRPreviewImage& target, HDRPreviewImage const& source);
ConversionManipulater<HDRThumbnailImage> const& operator<<(ConversionManipulater<HDRThumbnailImage> const& m,
                                                           HDRImage const& image);
HDRThumbnailImage& operator<<(HDRThumbnailImage& target, HDRImage const& image);
ConversionManipulater<HDRImage> const& operator<<(ConversionManipulater<HDRImage> const& m, HDRImage const& image);

namespace HDRImageConversionManipulaterHelper {
// Fits one dimension: a landscape image to the bound's width, a portrait
// or square one to its height; smaller images come back unchanged.
QImage fitImage(QImage const& image, QSize const& bound);
} // namespace HDRImageConversionManipulaterHelper

namespace ImageReSampleEngine {
bool ReSample(HDRPreviewImage& target, QRect const& targetRect, HDRPreviewImage const& source,
              QRectF const& sourceRect);
} // namespace ImageReSampleEngine
