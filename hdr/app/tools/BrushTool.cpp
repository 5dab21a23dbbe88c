#include "app/tools/BrushTool.h"

#include "app/base/HDRAppResources.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPen>
#include <QPixmap>


struct BrushTool::PrivateData
{
    // Ring size in view pixels (31 bits) and the eraser flag, in one word.
    quint32 ringSize : 31;
    quint32 eraser : 1;
    QGraphicsEllipseItem* ring;
    int zoom = 100;
    unsigned width = 200;
    QRectF target;
};

BrushTool::BrushTool() : m_d(new PrivateData)
{
    initHDRAppResources();
    m_d->ringSize = 200;
    m_d->eraser = 0;
    m_d->ring = new QGraphicsEllipseItem(0, 0, 200, 200);
    m_d->ring->setBrush(Qt::NoBrush);
    m_d->ring->setPen(QPen(Qt::white));
    m_d->ring->setZValue(100);
    m_d->ring->hide();
    setZValue(99);
    setAcceptHoverEvents(true);
}

BrushTool::~BrushTool()
{
    if (QGraphicsScene* s = m_d->ring->scene())
        s->removeItem(m_d->ring);
    delete m_d->ring;
    delete m_d;
}

unsigned BrushTool::brushWidth() const
{
    return m_d->width;
}

int BrushTool::interactiveWidth() const
{
    return int(m_d->ringSize);
}

QGraphicsEllipseItem* BrushTool::ring() const
{
    return m_d->ring;
}

bool BrushTool::isEraser() const
{
    return m_d->eraser;
}

void BrushTool::updateRing()
{
    m_d->ringSize = quint32(int(m_d->zoom / 100.0 * m_d->width)) & 0x7FFFFFFFu;
    m_d->ring->setRect(0, 0, m_d->ringSize, m_d->ringSize);
}

void BrushTool::setBrushWidth(unsigned width)
{
    m_d->width = width;
    updateRing();
}

void BrushTool::onZoomFactorChanged(int zoomPercent)
{
    m_d->zoom = zoomPercent;
    updateRing();
}

void BrushTool::setEraserCursor(bool on)
{
    m_d->eraser = on ? 1 : 0;
    emit toolCursorChanged();
}

QCursor BrushTool::toolCursor() const
{
    const QString path = m_d->eraser ? QStringLiteral(":/resources/images/Eraser_cur.png")
                                     : QStringLiteral(":/resources/images/Brush_cur.png");
    return QCursor(QPixmap(path), 0, 16);
}

void BrushTool::onAttached()
{
    if (scene() && m_d->ring->scene() != scene())
        scene()->addItem(m_d->ring);
}

void BrushTool::onDetached()
{
    if (QGraphicsScene* s = m_d->ring->scene())
        s->removeItem(m_d->ring);
}

void BrushTool::onTargetRectChanged(QRectF const& rect)
{
    prepareGeometryChange();
    m_d->target = rect;
}

QRectF BrushTool::boundingRect() const
{
    return m_d->target;
}

void BrushTool::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) {}

void BrushTool::placeRing(QPointF const& scenePos)
{
    const int half = int(m_d->ringSize) / 2;
    m_d->ring->setPos(scenePos.x() - half, scenePos.y() - half);
}

void BrushTool::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    m_d->ring->show();
    placeRing(event->scenePos());
}

void BrushTool::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    m_d->ring->hide();
}

void BrushTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    placeRing(event->scenePos());
}

void BrushTool::emitSegment(QGraphicsSceneMouseEvent* event)
{
    QVector<QPoint> points;
    points << event->lastPos().toPoint() << event->pos().toPoint();
    emit moved(points);
}

void BrushTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    emitSegment(event);
    event->accept();
}

void BrushTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    placeRing(event->scenePos());
    emitSegment(event);
}

void BrushTool::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {}
