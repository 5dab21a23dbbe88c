#include "app/tools/CloneBrushTool.h"

#include "app/base/HDRAppResources.h"
#include "app/tools/RegionInteractive.h"
#include "core/state/UserPrompt.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPixmap>

struct CloneBrushTool::PrivateData
{
    InteractiveVariantShape destination;
    InteractiveVariantShape source;
    QPointF sourcePosition;
    QPointF offset;
    bool sourceChosen = false;
    bool aligned = false;
    QRectF targetRect;

    QGraphicsItem* destinationItem() const { return destination.interactiveRingShape(); }
    QGraphicsItem* sourceItem() const { return source.interactiveRingShape(); }
};

namespace {

QPoint truncatedCloneBrushPoint(QPointF const& p)
{
    return QPoint(int(p.x()), int(p.y()));
}

} // namespace

CloneBrushTool::CloneBrushTool() : m_d(new PrivateData)
{
    initHDRAppResources();
    m_d->sourceItem()->setVisible(false);
    m_d->source.setCross(true);
    setZValue(99);
    setFlag(QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
}

CloneBrushTool::~CloneBrushTool()
{
    delete m_d;
}

bool CloneBrushTool::isRightClick() const
{
    return m_d->sourceChosen || m_d->aligned;
}

QPoint CloneBrushTool::destinationPoint() const
{
    return truncatedCloneBrushPoint(m_d->destinationItem()->pos());
}

QPoint CloneBrushTool::sourcePoint() const
{
    return truncatedCloneBrushPoint(m_d->destinationItem()->pos() + m_d->offset);
}

void CloneBrushTool::setInteractiveCircleShape(bool circle)
{
    m_d->destination.setInteractiveCircleShape(circle);
    m_d->source.setInteractiveCircleShape(circle);
}

void CloneBrushTool::setInteractiveSize(unsigned int size)
{
    m_d->destination.setInteractiveSize(size);
    m_d->source.setInteractiveSize(size);
}

void CloneBrushTool::setInteractiveThickness(unsigned int thickness)
{
    m_d->destination.setInteractiveThickness(thickness);
    m_d->source.setInteractiveThickness(thickness);
}

void CloneBrushTool::setInteractiveRotation(unsigned int rotation)
{
    m_d->destination.setInteractiveRotation(rotation);
    m_d->source.setInteractiveRotation(rotation);
}

void CloneBrushTool::setInteractiveHardness(unsigned int hardness)
{
    m_d->destination.setInteractiveHardness(hardness);
    m_d->source.setInteractiveHardness(hardness);
}

InteractiveVariantShape* CloneBrushTool::destinationOutline() const
{
    return &m_d->destination;
}

InteractiveVariantShape* CloneBrushTool::sourceOutline() const
{
    return &m_d->source;
}

QCursor CloneBrushTool::toolCursor() const
{
    return QCursor(QPixmap(QStringLiteral(":/resources/images/CloneBrush.png")), 0, 16);
}

void CloneBrushTool::onAttached()
{
    m_d->sourceChosen = false;
    m_d->aligned = false;
    m_d->sourceItem()->setVisible(false);
    if (QGraphicsScene* s = scene()) {
        s->addItem(m_d->destinationItem());
        s->addItem(m_d->sourceItem());
    }
}

void CloneBrushTool::onDetached()
{
    if (QGraphicsScene* s = scene()) {
        s->removeItem(m_d->destinationItem());
        s->removeItem(m_d->sourceItem());
        s->removeItem(this);
    }
}

void CloneBrushTool::onTargetRectChanged(QRectF const& rect)
{
    prepareGeometryChange();
    m_d->targetRect = rect;
}

void CloneBrushTool::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) {}

QRectF CloneBrushTool::boundingRect() const
{
    return m_d->targetRect;
}

void CloneBrushTool::moveOutlines(QPointF const& scenePos)
{
    m_d->destinationItem()->setPos(scenePos);
    if (m_d->aligned)
        m_d->sourceItem()->setPos(scenePos + m_d->offset);
}

void CloneBrushTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    moveOutlines(event->scenePos());
}

void CloneBrushTool::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    m_d->destinationItem()->setVisible(false);
    if (m_d->aligned)
        m_d->sourceItem()->setVisible(false);
}

void CloneBrushTool::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    m_d->destinationItem()->setVisible(true);
    if (m_d->aligned)
        m_d->sourceItem()->setVisible(true);
}

void CloneBrushTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    moveOutlines(event->scenePos());
    if (event->buttons() & Qt::LeftButton)
        emit moved();
}

void CloneBrushTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF at = event->scenePos();
    if (event->button() == Qt::RightButton) {
        m_d->sourcePosition = at;
        m_d->source.copyAttribute(m_d->destination);
        m_d->sourceItem()->setPos(at);
        m_d->sourceItem()->setVisible(true);
        m_d->sourceChosen = true;
        m_d->aligned = false;
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    if (m_d->sourceChosen) {
        m_d->offset = m_d->sourcePosition - at;
        m_d->aligned = true;
        m_d->sourceChosen = false;
    } else if (!m_d->aligned) {
        // Not accepted, so the drag and release that follow never reach
        // the tool either.
        event->ignore();
        UserPrompt::show(UserPrompt::Information, tr("Zandrel HDR"), tr("\nRight-click to select source.\n"));
        return;
    }
    moveOutlines(at);
    emit pressed();
    event->accept();
}

void CloneBrushTool::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit released();
}
