// The merge preview's ghost brush: it draws its ring under the cursor and
// reports every mouse step as a two-point stroke segment in view pixels.
#pragma once

#include "app/tools/HDRTool.h"

#include <QCursor>
#include <QGraphicsItem>
#include <QPoint>
#include <QVector>

class QGraphicsEllipseItem;

class BrushTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    BrushTool();
    ~BrushTool() override;

    unsigned brushWidth() const;
    int interactiveWidth() const;
    void setBrushWidth(unsigned width);
    void setEraserCursor(bool on);
    bool isEraser() const;
    QGraphicsEllipseItem* ring() const;

    QCursor toolCursor() const override;
    void onZoomFactorChanged(int zoomPercent) override;
    void onAttached() override;
    void onDetached() override;
    void onTargetRectChanged(QRectF const& rect) override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

signals:
    // The previous and the current cursor position, in item coordinates
    // rounded to whole pixels.
    void moved(QVector<QPoint> const& points);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void placeRing(QPointF const& scenePos);
    void updateRing();
    void emitSegment(QGraphicsSceneMouseEvent* event);

    struct PrivateData;
    PrivateData* m_d;
};
