#include "app/scene/sources/SlideThumbnailItem.h"

#include "app/images/HDRImage.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QPainter>
#include <QPixmap>

#include <stdexcept>

using namespace Private::SlideThumbnailItemConstants;

namespace Private {

QSize SlideThumbnailItemHelper::fitImageSize(QImage const& image)
{
    if (image.isNull())
        throw std::invalid_argument("src pixmap is null");
    const qint64 w = image.width(), h = image.height();
    if (w > h)
        return w <= MaxPreviewImageWidth ? image.size()
                                         : QSize(MaxPreviewImageWidth, int(h * MaxPreviewImageWidth / w));
    return h <= MaxPreviewImageHeight ? image.size()
                                      : QSize(int(w * MaxPreviewImageHeight / h), MaxPreviewImageHeight);
}

QImage SlideThumbnailItemHelper::fitImage(QImage const& image)
{
    const QSize size = fitImageSize(image);
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace Private

SlideThumbnailEntity::SlideThumbnailEntity() = default;

void SlideThumbnailEntity::setHDRImage(HDRThumbnailImage const& image, QString const& text)
{
    m_image = image;
    m_text = text;
}

SlideThumbnailItem::SlideThumbnailItem() : m_pixmap(new QGraphicsPixmapItem(this))
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setEnabled(true);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 0);
    m_pixmap->setGraphicsEffect(shadow);
    setFlags(ItemIsSelectable | ItemIsFocusable);
}

SlideThumbnailItem::~SlideThumbnailItem() = default;

void SlideThumbnailItem::setPreviewImage(HDRImage const& image, QString const& text)
{
    HDRPreviewImage preview;
    preview << image;
    const QImage fitted = Private::SlideThumbnailItemHelper::fitImage(preview.toQImage());
    m_pixmap->setPixmap(QPixmap::fromImage(fitted));
    m_pixmap->setPos((MaxPreviewImageWidth - fitted.width()) / 2 + HorizontalBorderDistance,
                     (MaxPreviewImageHeight - fitted.height()) / 2 + VerticalBorderDistance);
    auto entity = QSharedPointer<SlideThumbnailEntity>::create();
    entity->setHDRImage(HDRThumbnailImage(fitted, image), text);
    m_entity = entity;
}

int SlideThumbnailItem::type() const
{
    return Type;
}

QRectF SlideThumbnailItem::boundingRect() const
{
    return QRectF(QPointF(0, 0), FixThumbnailSize);
}

void SlideThumbnailItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->save();
    painter->setBrush(isSelected() || hasFocus() ? SelectedThumbnailBackgroundColor : NormalThumbnailBackgroundColor);
    painter->setPen(NormalBorderColor);
    painter->drawRect(boundingRect());
    painter->restore();
}
