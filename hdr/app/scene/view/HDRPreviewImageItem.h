// The graphics item that shows one preview of the scene's image at (0, 0).
#pragma once

#include "app/images/HDRImage.h"
#include "app/images/HDRPreviewImage.h"

#include <QGraphicsItem>

class HDRPreviewImageItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 1000 };

    explicit HDRPreviewImageItem(QGraphicsItem* parent = nullptr);
    ~HDRPreviewImageItem() override;

    virtual void setHDRImage(HDRImage const& image);
    virtual void setHDRImage(HDRPreviewImage const& preview);
    // Converts only `region` of `image` into the preview, which must have
    // the image's size, and repaints only that part.
    void refreshRegion(HDRImage const& image, QRect const& region);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    int type() const override;

    HDRPreviewImage const& preview() const { return m_preview; }

private:
    HDRPreviewImage m_preview;
};
