#include "ui/viewer/scene/RegionSurfaceItem.h"

#include "ui/viewer/scene/ImageItem.h"

RegionSurfaceItem::RegionSurfaceItem(QGraphicsItem* parent) : QGraphicsItem(parent) {}

RegionSurfaceItem::~RegionSurfaceItem() = default;

QRectF RegionSurfaceItem::boundingRect() const
{
    return m_geometry;
}

void RegionSurfaceItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void RegionSurfaceItem::setGeometry(const QRectF& geometry)
{
    if (geometry == m_geometry)
        return;
    prepareGeometryChange();
    m_geometry = geometry;
}

bool RegionSurfaceItem::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    if (auto* image = dynamic_cast<ImageItem*>(parentItem()))
        return image->sceneEventFilter(watched, event);
    return QGraphicsItem::sceneEventFilter(watched, event);
}
