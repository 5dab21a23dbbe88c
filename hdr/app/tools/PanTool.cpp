#include "app/tools/PanTool.h"

#include "app/base/HDRAppResources.h"

#include <QGraphicsSceneMouseEvent>
#include <QPixmap>


PanTool::PanTool()
{
    initHDRAppResources();
    m_cursor = QCursor(QPixmap(QStringLiteral(":/resources/images/PanCur.png")), 8, 8);
}

PanTool::~PanTool() = default;

void PanTool::setPanabled(bool on)
{
    m_panEnabled = on;
    setCursor(on ? m_cursor : QCursor(Qt::ArrowCursor));
}

QCursor PanTool::toolCursor() const
{
    return m_cursor;
}

void PanTool::onZoomFactorChanged(int zoomPercent)
{
    m_zoom = unsigned(zoomPercent);
}

void PanTool::onAttached() {}

void PanTool::onDetached() {}

void PanTool::onTargetRectChanged(QRectF const& rect)
{
    prepareGeometryChange();
    m_target = rect;
}

QRectF PanTool::boundingRect() const
{
    return m_target;
}

void PanTool::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) {}

void PanTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_panEnabled && event->button() == Qt::LeftButton)
        m_dragging = true;
    // Accepted even when panning is off: the tool keeps the mouse grab.
    event->accept();
}

void PanTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging || m_zoom == 0)
        return;
    const double z = m_zoom / 100.0;
    const QPointF d = event->pos() - event->lastPos();
    emit move(QPointF(d.x() / z, d.y() / z));
}

void PanTool::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    m_dragging = false;
}
