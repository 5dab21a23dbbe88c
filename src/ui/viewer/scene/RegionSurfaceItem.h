// The invisible child of the image item that carries the region items: its
// transform is the geometry transform of the version's tile stack, so items
// drawn in the regions' own (full-resolution image) coordinates land on the
// displayed image.
#pragma once

#include <QGraphicsItem>
#include <QRectF>

class RegionSurfaceItem : public QGraphicsItem
{
public:
    explicit RegionSurfaceItem(QGraphicsItem* parent);
    ~RegionSurfaceItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Announces a geometry change only when the rectangle changes.
    void setGeometry(const QRectF& geometry);

protected:
    // The region items install the surface as their filter; their events
    // go on to the image item that carries it.
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;

private:
    QRectF m_geometry{0, 0, 0, 0};
};
