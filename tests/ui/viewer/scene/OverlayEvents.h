// Mouse and wheel events delivered to an on-image overlay as its scene
// would deliver them, in the overlay's own coordinates.
#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>

namespace overlaytest {

// True when the overlay accepted the event.
inline bool mouse(QGraphicsItem* item, QEvent::Type type, const QPointF& pos, const QPointF& down,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setPos(pos);
    event.setScenePos(item->mapToScene(pos));
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    event.setButtonDownPos(button, down);
    event.setModifiers(modifiers);
    event.setAccepted(false);
    item->scene()->sendEvent(item, &event);
    return event.isAccepted();
}

inline void drag(QGraphicsItem* item, const QPointF& from, const QPointF& to,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(item, QEvent::GraphicsSceneMousePress, from, from, modifiers);
    mouse(item, QEvent::GraphicsSceneMouseMove, (from + to) / 2, from, modifiers);
    mouse(item, QEvent::GraphicsSceneMouseMove, to, from, modifiers);
    mouse(item, QEvent::GraphicsSceneMouseRelease, to, from, modifiers);
}

inline void wheel(QGraphicsItem* item, const QPointF& pos, int delta)
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setPos(pos);
    event.setScenePos(item->mapToScene(pos));
    event.setDelta(delta);
    event.setOrientation(Qt::Vertical);
    item->scene()->sendEvent(item, &event);
}

} // namespace overlaytest
