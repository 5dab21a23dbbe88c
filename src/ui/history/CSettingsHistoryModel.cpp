#include "ui/history/CSettingsHistoryModel.h"

#include "ui/history/CHistoryItem.h"
#include "ui/history/CSettingsHistoryController.h"

CSettingsHistoryModel::CSettingsHistoryModel(CSettingsHistoryController* controller) : m_controller(controller) {}

CHistoryItem* CSettingsHistoryModel::itemOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<CHistoryItem*>(index.internalPointer()) : m_controller->getRootItem();
}

QModelIndex CSettingsHistoryModel::createModelIndex(CHistoryItem* item) const
{
    if (!item || !item->parent())
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

void CSettingsHistoryModel::dataChanged(CHistoryItem* first, CHistoryItem* last)
{
    Q_UNUSED(first)
    Q_UNUSED(last)
    beginResetModel();
    endResetModel();
}

QModelIndex CSettingsHistoryModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, itemOf(parent)->children().at(row));
}

QModelIndex CSettingsHistoryModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    return createModelIndex(static_cast<CHistoryItem*>(index.internalPointer())->parent());
}

int CSettingsHistoryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const CHistoryItem* item = itemOf(parent);
    return item ? item->children().size() : 0;
}

int CSettingsHistoryModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QVariant CSettingsHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const CHistoryItem* item = itemOf(index);
    return item->text().isNull() ? tr("Initial Settings") : item->text();
}

QVariant CSettingsHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("History");
    return QVariant();
}

Qt::ItemFlags CSettingsHistoryModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
