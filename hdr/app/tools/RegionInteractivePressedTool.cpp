#include "app/tools/RegionInteractivePressedTool.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>

RegionInteractivePressedTool::RegionInteractivePressedTool() = default;

RegionInteractivePressedTool::~RegionInteractivePressedTool()
{
    // The shape outlives the tool; its item must not stay in a scene that
    // the tool leaves.
    if (m_shape)
        if (QGraphicsItem* item = m_shape->interactiveRingShape(); item && item->scene())
            item->scene()->removeItem(item);
}

void RegionInteractivePressedTool::setInternal(RegionInteractive* shape)
{
    if (QGraphicsScene* s = scene()) {
        if (m_shape)
            if (QGraphicsItem* old = m_shape->interactiveRingShape(); old && old->scene() == s)
                s->removeItem(old);
        if (shape)
            if (QGraphicsItem* item = shape->interactiveRingShape(); item && item->scene() != s)
                s->addItem(item);
    }
    m_shape = shape;
    setAcceptHoverEvents(shape != nullptr);
}

void RegionInteractivePressedTool::setInteractiveWidth(unsigned int width)
{
    if (m_shape)
        m_shape->setInteractiveWidth(width);
}

void RegionInteractivePressedTool::setInteractiveMode(int mode)
{
    if (m_shape)
        m_shape->setInteractiveMode(mode);
}

unsigned int RegionInteractivePressedTool::interactiveWidth() const
{
    return m_shape ? m_shape->interactiveWidth() : 0;
}

QGraphicsItem* RegionInteractivePressedTool::interactiveRingShape() const
{
    return m_shape ? m_shape->interactiveRingShape() : nullptr;
}

int RegionInteractivePressedTool::interactiveMode() const
{
    return m_shape ? m_shape->interactiveMode() : -1;
}

void RegionInteractivePressedTool::onAttached()
{
    PressedTool::onAttached();
    if (QGraphicsScene* s = scene(); s && m_shape)
        if (QGraphicsItem* item = m_shape->interactiveRingShape(); item && item->scene() != s)
            s->addItem(item);
}

void RegionInteractivePressedTool::onDetached()
{
    setInternal(nullptr);
    PressedTool::onDetached();
}

void RegionInteractivePressedTool::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (QGraphicsItem* item = interactiveRingShape()) {
        item->setVisible(true);
        item->setPos(event->pos());
    }
}

void RegionInteractivePressedTool::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (QGraphicsItem* item = interactiveRingShape())
        item->setVisible(false);
}

void RegionInteractivePressedTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (QGraphicsItem* item = interactiveRingShape())
        item->setPos(event->pos());
}
