// The outline of one stack in the thumbnail view: a rounded line drawn
// behind its members' cells, around the one cell of a closed stack or
// around all cells of an open one, following the grid's rows. A press in
// its margin (not on a cell) or its menu opens or closes the stack.
#pragma once

#include "core/base/DbID.h"

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <functional>

class ThumbView;

class StackItem : public QGraphicsItem
{
public:
    StackItem(ThumbView* view, DbID stack);

    DbID stack() const { return m_stack; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    // The members come newest first; they are kept in screen order.
    void setHids(const QList<HID>& hids);
    const QList<HID>& hids() const { return m_members; }
    // Rebuilds the outline from the members' cells.
    void updateBoundingRect();
    // A member cell is under the pointer.
    void setHover(bool hovered);
    bool isHovered() const { return m_hovered || m_memberHovered; }
    QPainterPath path() const { return m_path; }
    // Where the members' cells are; the view's placement unless a test
    // gives its own rectangles.
    void setRectSource(std::function<QRectF(const HID&)> source) { m_rectSource = std::move(source); }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void toggle();

    ThumbView* m_view;
    DbID m_stack;
    QList<HID> m_members;
    int m_outerMargin = 3;
    int m_innerMargin = 1;
    bool m_hovered = false;
    bool m_memberHovered = false;
    bool m_expanded = false;
    QRectF m_bounds;
    QPainterPath m_path;
    std::function<QRectF(const HID&)> m_rectSource;
};
