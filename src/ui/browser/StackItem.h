// The frame item of one stack in the thumbnail view: which stack it stands
// for, whether the stack is open, and its members' entries, newest first.
// It draws nothing yet; the view keeps one for every stack that has a cell
// item, hides them while cells glide and shows them again after.
#pragma once

#include "core/base/DbID.h"

#include <QGraphicsItem>
#include <QList>

class ThumbView;

class StackItem : public QGraphicsItem
{
public:
    StackItem(ThumbView* view, DbID stack);

    DbID stack() const { return m_stack; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    const QList<HID>& hids() const { return m_hids; }
    void setHids(const QList<HID>& hids) { m_hids = hids; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    ThumbView* m_view;
    DbID m_stack;
    bool m_expanded = false;
    QList<HID> m_hids;
};
