#include "ui/widgets/controls/StyledItemDelegate.h"

#include <QAbstractItemView>

StyledItemDelegate::StyledItemDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {}

StyledItemDelegate::~StyledItemDelegate() = default;

void StyledItemDelegate::paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    if (!m_view || !m_view->indexWidget(index))
        copy.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, copy, index);
}
