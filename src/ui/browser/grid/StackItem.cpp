#include "ui/browser/grid/StackItem.h"

#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>

StackItem::StackItem(ThumbView* view, DbID stack) : m_view(view), m_stack(stack)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Behind the cells.
    setZValue(-1);
}

void StackItem::setHids(const QList<HID>& hids)
{
    m_members.clear();
    for (const HID& hid : hids)
        m_members.prepend(hid);
    updateBoundingRect();
}

void StackItem::updateBoundingRect()
{
    prepareGeometryChange();
    if (m_members.isEmpty() || (!m_view && !m_rectSource))
        return;
    const int d = m_outerMargin - m_innerMargin;
    auto grown = [&](const HID& member) {
        const QRectF cell = m_rectSource ? m_rectSource(member) : m_view->rectOf(member);
        return cell.adjusted(-d, -d, d, d);
    };
    const QRectF first = grown(m_members.first());
    const QPointF origin(qRound(first.x()) + qRound(first.width()) / 2, qRound(first.y()) + qRound(first.height()) / 2);
    setPos(origin);
    auto local = [&](const QPointF& p) { return p - origin; };
    // The left side goes down the list, the right side is inserted before
    // the insertion place, so the points run round the outline.
    QList<QPointF> points = {local(first.topLeft()), local(first.bottomLeft())};
    int insertAt = 1;
    bool rowChanged = false;
    if (m_expanded) {
        for (int i = 1; i < m_members.size(); ++i) {
            const QRectF r = grown(m_members.at(i));
            const QRectF q = grown(m_members.at(i - 1));
            if (q.height() > 0 && q.width() > 0 && r.top() != q.top()) {
                const QPointF row[] = {local(q.topRight()), local(q.bottomRight()), local(r.bottomLeft()),
                                       local(r.topLeft())};
                for (int k = 0; k < 4; ++k)
                    points.insert(insertAt + k, row[k]);
                // Later rows go in before this row's bottom-left.
                insertAt += 2;
                rowChanged = true;
            }
        }
    }
    const QRectF last = m_expanded ? grown(m_members.last()) : first;
    QPointF topRight = local(last.topRight());
    if (rowChanged)
        topRight.ry() -= 2;
    points.insert(insertAt, local(last.bottomRight()));
    points.insert(insertAt, topRight);

    // Round every corner where the outline turns, with radius 6.
    const double r = 6;
    QPainterPath path;
    bool started = false;
    QPointF firstStart;
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        const QPointF p = points.at(i);
        const QPointF a = points.at((i + n - 1) % n);
        const QPointF b = points.at((i + 1) % n);
        if (a.x() == b.x() && a.y() != b.y())
            continue;
        const bool left = b.x() <= a.x();
        const bool down = a.y() <= b.y();
        const bool alongX = a.x() != p.x();
        QPointF s;
        QPointF e;
        if (alongX) {
            s = QPointF(p.x() + (left ? r : -r), p.y());
            e = QPointF(p.x(), p.y() + (down ? r : -r));
        } else {
            s = QPointF(p.x(), p.y() + (down ? -r : r));
            e = QPointF(p.x() + (left ? -r : r), p.y());
        }
        if (!started) {
            path.moveTo(s);
            firstStart = s;
            started = true;
        } else {
            path.lineTo(s);
        }
        path.quadTo(p, e);
    }
    if (started)
        path.lineTo(firstStart);
    m_path = path;
    m_bounds = path.boundingRect();
}

void StackItem::setHover(bool hovered)
{
    m_memberHovered = hovered;
    update();
}

QRectF StackItem::boundingRect() const
{
    return m_bounds;
}

QPainterPath StackItem::shape() const
{
    return m_path;
}

void StackItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    const QColor line(QStringLiteral("#272727"));
    // A hovered stack's outline thins to a hairline.
    QPen pen = m_hovered || m_memberHovered ? QPen(line, 0)
                                            : QPen(QBrush(line), 2.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawPath(m_path);
    painter->restore();
}

void StackItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    m_hovered = true;
    update();
}

void StackItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    m_hovered = false;
    update();
}

void StackItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // A press on a member cell above the outline is the cell's.
    QGraphicsItem* top = scene() ? scene()->itemAt(event->scenePos(), QTransform()) : nullptr;
    event->setAccepted(top == this);
}

void StackItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    toggle();
}

void StackItem::toggle()
{
    m_expanded = !m_expanded;
    if (m_view)
        m_view->toggleStack(m_stack);
}

void StackItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    qDebug() << "Finally ******* contextMenuEvent";
    QMenu menu;
    QAction* action = menu.addAction(m_expanded ? QStringLiteral("Close") : QStringLiteral("Expand"));
    if (ThumbItem::runMenu(menu, event->screenPos()) == action)
        toggle();
}
