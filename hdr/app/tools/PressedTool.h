// An invisible tool item over the preview image that turns a mouse press
// into `pressed`. The colour tools and the region tools of the retouch steps
// build on it.
#pragma once

#include "app/tools/HDRTool.h"

#include <QColor>
#include <QCursor>
#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>

class HDRPreviewImage;

class PressedTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit PressedTool(QObject* parent = nullptr);
    ~PressedTool() override;

    // Stores the cursor and shows it over the item; no toolCursorChanged.
    void setToolCursor(QCursor const& cursor);

    QCursor toolCursor() const override;
    void onAttached() override;
    void onDetached() override;
    void onTargetRectChanged(QRectF const& rect) override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

    // The preview's colour at `pos` (item coordinates, which are preview
    // pixels) rounded to the nearest pixel, halves upward, and kept inside
    // the preview; false for a null preview.
    static bool previewColorAt(HDRPreviewImage const& preview, QPointF const& pos, QColor& color);
    static QPoint roundedPoint(QPointF const& pos);

signals:
    void pressed(QPointF const& pointInTargetRect);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF m_targetRect;
    QCursor m_toolCursor;
};
