// One slide of the tray: a fixed 98 × 98 cell with the source's picture
// fitted into 86 × 86 at its centre, and the data the tray keeps of the
// source (its attributes, the fitted picture and a text).
#pragma once

#include "app/images/HDRPreviewImage.h"

#include <QColor>
#include <QGraphicsObject>
#include <QImage>
#include <QSharedPointer>
#include <QSize>
#include <QString>

class HDRImage;
class QGraphicsPixmapItem;

namespace Private {

namespace SlideThumbnailItemConstants {
inline const QSize FixThumbnailSize(98, 98);
constexpr int HorizontalBorderDistance = 6;
constexpr int VerticalBorderDistance = 6;
constexpr int MaxPreviewImageWidth = 86;
constexpr int MaxPreviewImageHeight = 86;
inline const QColor NormalThumbnailBackgroundColor(110, 110, 110);
inline const QColor SelectedThumbnailBackgroundColor(192, 192, 192);
inline const QColor NormalBorderColor(94, 94, 94);
} // namespace SlideThumbnailItemConstants

class SlideThumbnailItemHelper
{
public:
    // The longer side brought down to 86 (smooth scaling); a picture that
    // fits stays as it is. std::invalid_argument "src pixmap is null".
    static QImage fitImage(QImage const& image);
    static QSize fitImageSize(QImage const& image);
};

} // namespace Private

class SlideThumbnailEntity
{
public:
    SlideThumbnailEntity();

    void setHDRImage(HDRThumbnailImage const& image, QString const& text);
    HDRThumbnailImage const& image() const { return m_image; }
    QString const& text() const { return m_text; }

private:
    HDRThumbnailImage m_image;
    QString m_text;
};

class SlideThumbnailItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 1 };

    SlideThumbnailItem();
    ~SlideThumbnailItem() override;

    // An 8-bit picture of the whole image, fitted, centred in the cell; the
    // entity is replaced by a new one.
    void setPreviewImage(HDRImage const& image, QString const& text);
    // Null until a picture is set.
    QSharedPointer<SlideThumbnailEntity> entity() const { return m_entity; }
    QGraphicsPixmapItem* pixmapItem() const { return m_pixmap; }

    int type() const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    QGraphicsPixmapItem* m_pixmap;
    QSharedPointer<SlideThumbnailEntity> m_entity;
};
