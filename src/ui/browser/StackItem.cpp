#include "ui/browser/StackItem.h"

StackItem::StackItem(ThumbView* view, DbID stack) : m_view(view), m_stack(stack) {}

QRectF StackItem::boundingRect() const
{
    return QRectF();
}

void StackItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}
