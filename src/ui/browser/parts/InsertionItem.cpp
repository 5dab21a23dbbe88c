#include "ui/browser/parts/InsertionItem.h"

#include <QPainter>
#include <QPen>

InsertionItem::InsertionItem(double length, bool horizontal)
    : m_horizontal(horizontal),
      m_bounds(horizontal ? QRectF(-length / 2, -5, length, 10) : QRectF(-5, -length / 2, 10, length))
{
}

InsertionItem::~InsertionItem() = default;

QRectF InsertionItem::boundingRect() const
{
    return m_bounds;
}

void InsertionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    painter->setPen(pen);
    const double offset = m_side == Before ? -5 : m_side == After ? 5 : 0;
    if (m_horizontal) {
        const double half = m_bounds.width() / 2;
        painter->drawLine(QPointF(-half + 5, offset), QPointF(half - 5, offset));
    } else {
        const double half = m_bounds.height() / 2;
        painter->drawLine(QPointF(offset, -half + 5), QPointF(offset, half - 5));
    }
    painter->restore();
}
