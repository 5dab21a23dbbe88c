#include "app/tools/PressedTool.h"

#include "app/images/HDRPreviewImage.h"
#include "app/tools/ToolGeometry.h"

#include <QGraphicsSceneMouseEvent>

#include <algorithm>

PressedTool::PressedTool(QObject* parent) : HDRTool(parent), m_targetRect(0, 0, 0, 0)
{
    setFlag(QGraphicsItem::ItemIsSelectable);
}

PressedTool::~PressedTool() = default;

void PressedTool::setToolCursor(QCursor const& cursor)
{
    m_toolCursor = cursor;
    setCursor(cursor);
}

QCursor PressedTool::toolCursor() const
{
    return m_toolCursor;
}

void PressedTool::onAttached() {}

void PressedTool::onDetached() {}

void PressedTool::onTargetRectChanged(QRectF const& rect)
{
    prepareGeometryChange();
    m_targetRect = rect;
}

QRectF PressedTool::boundingRect() const
{
    return m_targetRect;
}

void PressedTool::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) {}

void PressedTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    emit pressed(event->pos());
    event->accept();
}

QPoint PressedTool::roundedPoint(QPointF const& pos)
{
    return ToolGeometry::roundHalfUp(pos);
}

bool PressedTool::previewColorAt(HDRPreviewImage const& preview, QPointF const& pos, QColor& color)
{
    if (preview.isNull())
        return false;
    // Rounding can land half a pixel past the right or bottom edge, and a
    // position left of or above the image would wrap as unsigned: both are
    // read from the nearest pixel of the preview instead.
    const QSize size = preview.size();
    const QPoint p = roundedPoint(pos);
    const int x = std::clamp(p.x(), 0, size.width() - 1);
    const int y = std::clamp(p.y(), 0, size.height() - 1);
    const QRgb rgb = preview.colorAt(unsigned(x), unsigned(y));
    color = QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
    return true;
}
