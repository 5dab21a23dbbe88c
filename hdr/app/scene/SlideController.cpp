#include "app/scene/SlideController.h"

#include "app/images/HDRPreviewImage.h"

SlideThumbnailItem::SlideThumbnailItem() = default;
SlideThumbnailItem::~SlideThumbnailItem() = default;

void SlideThumbnailItem::setPreviewImage(HDRImage const& image, QString const& caption)
{
    HDRThumbnailImage thumbnail;
    ConversionManipulater<HDRThumbnailImage>(&thumbnail, QSize(kPreviewSide, kPreviewSide)) << image;
    m_preview = thumbnail.image();
    m_caption = caption;
}

SlideController::~SlideController() = default;
