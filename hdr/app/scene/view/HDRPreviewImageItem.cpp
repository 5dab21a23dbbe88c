#include "app/scene/view/HDRPreviewImageItem.h"

#include <QPainter>

HDRPreviewImageItem::HDRPreviewImageItem(QGraphicsItem* parent) : QGraphicsItem(parent) {}

HDRPreviewImageItem::~HDRPreviewImageItem() = default;

void HDRPreviewImageItem::setHDRImage(HDRImage const& image)
{
    prepareGeometryChange();
    HDRPreviewImage preview;
    preview << image;
    m_preview = preview;
    update();
}

void HDRPreviewImageItem::setHDRImage(HDRPreviewImage const& preview)
{
    prepareGeometryChange();
    m_preview = preview;
    update();
}

void HDRPreviewImageItem::refreshRegion(HDRImage const& image, QRect const& region)
{
    ConversionManipulater<HDRPreviewImage>(&m_preview, region) << image;
    update(QRectF(region));
}

QRectF HDRPreviewImageItem::boundingRect() const
{
    if (m_preview.isNull())
        return QRectF();
    const QSize size = m_preview.size();
    return QRectF(0, 0, size.width(), size.height());
}

void HDRPreviewImageItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    // Drawn from the shared QImage itself: a copy per paint would cost as
    // much as the paint on a full-size image.
    if (QImage const* image = m_preview.pointQImage(); image && !image->isNull())
        painter->drawImage(QPointF(0, 0), *image);
}

int HDRPreviewImageItem::type() const
{
    return Type;
}
