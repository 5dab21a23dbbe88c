// Paints item view cells like the standard delegate, but never with a focus
// frame, and with the selection highlight only on cells that carry their own
// index widget.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

class StyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The view is also the delegate's parent.
    explicit StyledItemDelegate(QAbstractItemView* view);
    ~StyledItemDelegate() override;

    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;

private:
    QAbstractItemView* m_view;
};
