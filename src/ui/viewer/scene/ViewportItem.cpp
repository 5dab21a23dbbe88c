#include "ui/viewer/scene/ViewportItem.h"

#include "ui/viewer/scene/MultiImageView.h"

#include <QCoreApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {

bool viewportPanMode(const MultiImageView* view)
{
    return view && view->cursorMode() == TarvelToolBar::PanMode;
}

} // namespace

ViewportItem::ViewportItem(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(&m_scene, &QGraphicsScene::changed, this, &ViewportItem::handleSceneChange);
    m_timeLine.setUpdateInterval(1);
    m_timeLine.setFrameRange(0, 1000);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsFocusable);
}

ViewportItem::~ViewportItem() = default;

QPointF ViewportItem::innerCenterOf(const QRectF& rect) const
{
    return m_transform.inverted().mapRect(rect).center();
}

void ViewportItem::resizeKeepingCentre(QSizeF size)
{
    prepareGeometryChange();
    const QRectF next(QPointF(0, 0), size);
    const QPointF shift = innerCenterOf(next) - innerCenterOf(m_rect);
    m_transform.translate(shift.x(), shift.y());
    m_rect = next;
    m_hasSize = true;
}

void ViewportItem::setSize(QSizeF size)
{
    resizeKeepingCentre(size);
    viewportChanged();
}

QRectF ViewportItem::boundingRect() const
{
    return m_rect;
}

void ViewportItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF inner = m_transform.inverted().mapRect(m_rect);
    painter->save();
    painter->setWorldTransform(m_transform, true);
    m_scene.render(painter, inner, inner, Qt::IgnoreAspectRatio);
    painter->restore();
}

void ViewportItem::setAntKillerMode(bool on)
{
    m_antKillerMode = on;
}

bool ViewportItem::hasAntKillerMode() const
{
    return m_antKillerMode;
}

bool ViewportItem::mouseWheelZooms() const
{
    return false;
}

bool ViewportItem::isLinked() const
{
    return m_view && MultiImageView::zoomLinked();
}

bool ViewportItem::isLinked(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const
{
    return m_view && MultiImageView::zoomLinked(modifiers, buttons);
}

void ViewportItem::setTransform(const QTransform& t, bool combine)
{
    m_transform = combine ? m_transform * t : t;
    viewportChanged();
    update();
}

void ViewportItem::centerOn(QPointF point)
{
    const QPointF shift = center() - point;
    m_transform.translate(shift.x(), shift.y());
    viewportChanged();
    update();
}

QPointF ViewportItem::center() const
{
    return innerCenterOf(m_rect);
}

double ViewportItem::zoomOf(const QTransform& t)
{
    return std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
}

void ViewportItem::handleSceneChange(const QList<QRectF>&)
{
    update();
}

void ViewportItem::updateTransform(qreal)
{
}

void ViewportItem::animationDone()
{
}

void ViewportItem::viewportChanged()
{
}

template <class Event> void ViewportItem::routeIntoScene(Event* event, const QTransform& inverse)
{
    const QPointF pos = event->pos(), scenePos = event->scenePos();
    QWidget* widget = event->widget();
    event->setPos(inverse.map(pos));
    event->setScenePos(inverse.map(pos));
    event->setWidget(nullptr);
    QCoreApplication::sendEvent(&m_scene, event);
    event->setPos(pos);
    event->setScenePos(scenePos);
    event->setWidget(widget);
}

bool ViewportItem::sceneEvent(QEvent* event)
{
    if (m_antKillerMode)
        return true;
    const QEvent::Type type = event->type();
    bool own = false;
    if (type == QEvent::GraphicsSceneWheel) {
        own = (static_cast<QGraphicsSceneWheelEvent*>(event)->modifiers() & Qt::ControlModifier) || mouseWheelZooms();
    } else if (type == QEvent::GraphicsSceneMousePress || type == QEvent::GraphicsSceneMouseMove
               || type == QEvent::GraphicsSceneMouseRelease || type == QEvent::GraphicsSceneMouseDoubleClick) {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        own = (mouse->modifiers() & Qt::ControlModifier) || viewportPanMode(m_view) || mouse->button() == Qt::MiddleButton
              || (type == QEvent::GraphicsSceneMouseMove && (mouse->buttons() & Qt::MiddleButton));
    }
    if (own)
        return QGraphicsItem::sceneEvent(event);

    // Into the inner scene, in its coordinates, and back as it was.
    const QTransform inverse = m_transform.inverted();
    switch (type) {
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick: {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        const QPointF pos = mouse->pos(), scenePos = mouse->scenePos(), last = mouse->lastPos(),
                      lastScene = mouse->lastScenePos();
        QWidget* widget = mouse->widget();
        mouse->setPos(inverse.map(pos));
        mouse->setScenePos(inverse.map(pos));
        mouse->setLastPos(inverse.map(last));
        mouse->setLastScenePos(inverse.map(last));
        mouse->setWidget(nullptr);
        QCoreApplication::sendEvent(&m_scene, event);
        mouse->setPos(pos);
        mouse->setScenePos(scenePos);
        mouse->setLastPos(last);
        mouse->setLastScenePos(lastScene);
        mouse->setWidget(widget);
        break;
    }
    case QEvent::GraphicsSceneWheel:
        routeIntoScene(static_cast<QGraphicsSceneWheelEvent*>(event), inverse);
        break;
    case QEvent::GraphicsSceneHoverEnter:
    case QEvent::GraphicsSceneHoverMove:
    case QEvent::GraphicsSceneHoverLeave:
        routeIntoScene(static_cast<QGraphicsSceneHoverEvent*>(event), inverse);
        break;
    case QEvent::GraphicsSceneContextMenu:
        routeIntoScene(static_cast<QGraphicsSceneContextMenuEvent*>(event), inverse);
        break;
    default:
        QCoreApplication::sendEvent(&m_scene, event);
        break;
    }
    return true;
}

void ViewportItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
}

void ViewportItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF delta = event->scenePos() - event->lastScenePos();
    if (std::abs(delta.x()) <= 1e-12 && std::abs(delta.y()) <= 1e-12) {
        event->accept();
        return;
    }
    if (isLinked(event->modifiers(), event->buttons())) {
        // In unturned image units, so that each linked viewport turns the
        // distance by its own image's turn.
        const QPointF x = m_transform.map(QPointF(1, 0)) - m_transform.map(QPointF(0, 0));
        QTransform unturned = m_transform;
        unturned.rotate(-qRadiansToDegrees(std::atan2(x.y(), x.x())));
        const QTransform inverse = unturned.inverted();
        const QPointF distance = inverse.map(event->scenePos()) - inverse.map(event->lastScenePos());
        emit m_view->viewportPosChanged(float(distance.x()), float(distance.y()));
    } else {
        const QTransform inverse = m_transform.inverted();
        const QPointF shift = inverse.map(event->pos()) - inverse.map(event->lastPos());
        m_transform.translate(shift.x(), shift.y());
        viewportChanged();
        update();
    }
    if (m_view)
        m_view->viewportMoved(this);
    event->accept();
}

void ViewportItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    event->ignore();
}
