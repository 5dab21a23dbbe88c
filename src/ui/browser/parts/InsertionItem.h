// The thin white line that marks, while thumbnails are dragged over the
// grid, the gap a drop would use; shifted a little toward the stack the
// drop would join.
#pragma once

#include <QGraphicsItem>
#include <QRectF>

class InsertionItem : public QGraphicsItem
{
public:
    // 0 a plain gap, 1 joins the stack before the gap, 2 the one after it.
    enum Side { Gap = 0, Before = 1, After = 2 };

    InsertionItem(double length, bool horizontal);
    ~InsertionItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    int m_side = Gap;
    bool m_horizontal;
    QRectF m_bounds;
};
