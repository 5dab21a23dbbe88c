// The clone brush on the picture. A right press picks the source; the next
// left press fixes the offset from the brush to the source, and from then on
// every left press, every move with the left button held and every left
// release asks the controller for a dab, the source following the brush at
// that offset until the next right press. Shows the tip under the pointer
// and, with a cross, over the source. Attaching again forgets the source.
// GUI thread only; signals are delivered at once.
#pragma once

#include "app/tools/HDRTool.h"

#include <QCursor>
#include <QGraphicsItem>
#include <QPoint>
#include <QPointF>
#include <QRectF>

class InteractiveVariantShape;

class CloneBrushTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    CloneBrushTool();
    ~CloneBrushTool() override;
    CloneBrushTool(CloneBrushTool const&) = delete;
    CloneBrushTool& operator=(CloneBrushTool const&) = delete;

    // A source is set: picked and not yet used, or fixed.
    bool isRightClick() const;
    // The brush position, and the brush plus the offset, both truncated
    // toward zero.
    QPoint destinationPoint() const;
    QPoint sourcePoint() const;

    void setInteractiveCircleShape(bool circle);
    void setInteractiveSize(unsigned int size);
    void setInteractiveThickness(unsigned int thickness);
    void setInteractiveRotation(unsigned int rotation);
    void setInteractiveHardness(unsigned int hardness);

    InteractiveVariantShape* destinationOutline() const;
    InteractiveVariantShape* sourceOutline() const;

    QCursor toolCursor() const override;
    void onAttached() override;
    void onDetached() override;
    void onTargetRectChanged(QRectF const& rect) override;

    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    QRectF boundingRect() const override;

signals:
    void pressed();
    void moved();
    void released();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void moveOutlines(QPointF const& scenePos);

    struct PrivateData;
    PrivateData* m_d;
};
