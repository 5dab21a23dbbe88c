#include "ui/regions/CShapeRegionItem.h"

#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "regions/RegionHost.h"
#include "settings/CShapeRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QWidget>

namespace {

// The plain values of a scene's pointer event that the shape's editing
// reads.
template <class Event>
ShapePointer shapePointerOf(const Event* event)
{
    ShapePointer pointer;
    pointer.pos = event->pos();
    pointer.lastPos = event->lastPos();
    pointer.modifiers = event->modifiers();
    return pointer;
}

ShapePointer shapePointerOf(const QGraphicsSceneWheelEvent* event)
{
    ShapePointer pointer;
    pointer.pos = event->pos();
    pointer.lastPos = event->pos();
    pointer.modifiers = event->modifiers();
    pointer.delta = event->delta();
    return pointer;
}

} // namespace

CShapeRegionItem::CShapeRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                                   CShapeRegion* region, int layerId, int layerPos, int regionId,
                                   QGraphicsScene* scene, QGraphicsItem* parent)
    : QObject(nullptr), SettingsRegionItem(version, settings, region, layerId, layerPos, regionId, scene, parent)
{
    m_updating = true;
    if (settings) {
        if (SettingsLayer* layer = settings->settings.layerByID(layerId))
            m_shape = dynamic_cast<CShapeRegion*>(layer->regions.value(regionId));
    }
    if (region)
        m_regionType = int(region->type);
    if (m_shape)
        setPos(m_shape->getPos());
    refreshBounds();
    setVisible(true);
    m_updating = false;
    if (parent && this->scene())
        installSceneEventFilter(parent);
    if (m_shape) {
        connect(m_shape, &CShapeRegion::deleted, this, &CShapeRegionItem::shapeDeleted, Qt::DirectConnection);
        // Changed on this thread, at once; on another, once this one gets to it.
        connect(m_shape, &CShapeRegion::shapeChanged, this, &CShapeRegionItem::refreshBounds);
    }
}

CShapeRegionItem::~CShapeRegionItem()
{
    delete m_contextView;
    m_contextView = nullptr;
}

void CShapeRegionItem::shapeDeleted()
{
    {
        // The shape is being destroyed (its own parts are gone already):
        // nothing may read it any more.
        QMutexLocker lock(&m_mutex);
        m_shape = nullptr;
    }
    // Whichever thread deletes the shape, the bounds change on the item's.
    if (QThread::currentThread() == thread())
        refreshBounds();
    else
        QMetaObject::invokeMethod(this, &CShapeRegionItem::refreshBounds, Qt::QueuedConnection);
}

void CShapeRegionItem::refreshBounds()
{
    QRectF bounds;
    {
        QMutexLocker lock(&m_mutex);
        if (m_shape && m_shape->enabled())
            bounds = m_shape->itemBoundingRect();
    }
    if (bounds == m_bounds)
        return;
    prepareGeometryChange();
    m_bounds = bounds;
}

QRectF CShapeRegionItem::boundingRect() const
{
    return m_bounds;
}

QPainterPath CShapeRegionItem::shape() const
{
    QMutexLocker lock(&m_mutex);
    return m_shape ? m_shape->shape() : QPainterPath();
}

void CShapeRegionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    RegionHost* image = host();
    if (!image || !RegionHost::isRegionTool(image->cursorMode()))
        return;
    QMutexLocker lock(&m_mutex);
    if (m_shape && m_shape->enabled())
        m_shape->paint(*painter, this);
}

void CShapeRegionItem::postMove(const QPointF& position)
{
    CShapeRegion* copy = m_shape->createMipShape(0);
    if (!copy)
        return;
    copy->setPos(QPoint(qRound(position.x()), qRound(position.y())));
    pushRegionChange(copy, QCoreApplication::translate("CShapeRegionItem", "Move Shape Region"));
    scheduleChange();
}

QVariant CShapeRegionItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (m_updating)
        return value;
    QMutexLocker lock(&m_mutex);
    if (change == ItemSceneHasChanged)
        followParentFilter(value);
    else if (change == ItemPositionHasChanged && scene() && m_shape)
        postMove(value.toPointF());
    return QGraphicsItem::itemChange(change, value);
}

void CShapeRegionItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    setFocus();
    QGraphicsItem::hoverEnterEvent(event);
    m_hovered = true;
}

void CShapeRegionItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverLeaveEvent(event);
    m_hovered = false;
}

void CShapeRegionItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    QMutexLocker lock(&m_mutex);
    m_lastPos = event->pos();
    if (m_shape)
        m_shape->hoverMoveEvent(shapePointerOf(event), this);
    refreshBounds();
    event->ignore();
    Commander::instance()->sendMouseHover(m_versionId, event->scenePos());
}

void CShapeRegionItem::buttonEvent(QGraphicsSceneMouseEvent* event, bool press)
{
    // The right button belongs to the context menu.
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_lastPos = event->pos();
    event->accept();
    m_pressed = press;
    if (m_shape) {
        if (press)
            m_shape->mousePressEvent(shapePointerOf(event), this);
        else
            m_shape->mouseReleaseEvent(shapePointerOf(event), this);
    }
    if (press)
        QGraphicsItem::mousePressEvent(event);
    else
        QGraphicsItem::mouseReleaseEvent(event);
    refreshBounds();
    update();
}

void CShapeRegionItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    buttonEvent(event, true);
}

void CShapeRegionItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton) {
        event->ignore();
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_lastPos = event->pos();
    event->accept();
    if (!m_shape)
        return;
    const int mode = m_shape->inputMode();
    const bool pointEdit = (mode == CShapeRegion::eEditing && m_shape->tempPointShown()) || m_regionType == 6
                           || m_regionType == 7 || m_regionType == 8;
    if (pointEdit && m_shape->mouseMoveEvent(shapePointerOf(event), this)) {
        refreshBounds();
        update();
        return;
    }
    // A shape still being drawn never moves as a whole.
    if (mode != CShapeRegion::eCreating)
        QGraphicsItem::mouseMoveEvent(event);
}

void CShapeRegionItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    buttonEvent(event, false);
}

void CShapeRegionItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QMutexLocker lock(&m_mutex);
    m_lastPos = event->pos();
    event->accept();
    if (m_shape)
        m_shape->mouseDoubleClickEvent(shapePointerOf(event), this);
    refreshBounds();
}

void CShapeRegionItem::keyPressEvent(QKeyEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (m_shape)
        m_shape->keyPressEvent(event, this);
    refreshBounds();
}

void CShapeRegionItem::keyReleaseEvent(QKeyEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (m_shape)
        m_shape->keyReleaseEvent(event, this);
    refreshBounds();
}

void CShapeRegionItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    QMutexLocker lock(&m_mutex);
    m_lastPos = event->pos();
    if (m_shape)
        m_shape->wheelEvent(shapePointerOf(event), this);
    refreshBounds();
}

void CShapeRegionItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QMutexLocker lock(&m_mutex);
    openContextView(m_contextView, m_shape, m_layerId, event);
}

void CShapeRegionItem::myUpdate(SettingsRegion* region, SettingsLayer* layer)
{
    if (auto* shape = dynamic_cast<CShapeRegion*>(region)) {
        m_updating = true;
        setPos(shape->getPos());
        m_updating = false;
        scheduleChange();
    }
    refreshBounds();
    SettingsRegionItem::myUpdate(region, layer);
}
