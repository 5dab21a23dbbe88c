#include "commands/clipboard/CSettingsTreeModel.h"

#include "commands/clipboard/CSettingsItem.h"
#include "commands/clipboard/CSettingsTreeController.h"

CSettingsTreeModel::CSettingsTreeModel(CSettingsTreeController* controller, QObject* parent)
    : QAbstractItemModel(parent)
    , m_controller(controller)
{
}

CSettingsItem* CSettingsTreeModel::itemOf(const QModelIndex& index) const
{
    if (index.isValid())
        return static_cast<CSettingsItem*>(index.internalPointer());
    return m_controller->getRootItem();
}

QModelIndex CSettingsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CSettingsItem* item = itemOf(parent);
    if (!item || row >= item->children.size())
        return QModelIndex();
    return createIndex(row, column, item->children.at(row));
}

QModelIndex CSettingsTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    CSettingsItem* item = itemOf(index);
    CSettingsItem* parentItem = item ? item->parent : nullptr;
    if (!parentItem || parentItem == m_controller->getRootItem())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int CSettingsTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    CSettingsItem* item = itemOf(parent);
    return item ? item->children.size() : 0;
}

int CSettingsTreeModel::columnCount(const QModelIndex&) const
{
    return m_controller->singleColumn() ? 1 : 2;
}

QVariant CSettingsTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CSettingsItem* item = itemOf(index);
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (index.column() == 0 && text) {
        QString name = item->info.displayName;
        return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    if (index.column() == 0 && role == Qt::CheckStateRole)
        return int(item->isEnabled());
    if (index.column() == 1 && text)
        return item->info.value;
    return QVariant();
}

bool CSettingsTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || m_controller->readOnly())
        return false;
    m_controller->setItemEnabled(itemOf(index), Qt::CheckState(value.toInt()));
    return true;
}

QVariant CSettingsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Setting");
    if (section == 1)
        return tr("Value");
    return QVariant();
}

Qt::ItemFlags CSettingsTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_controller->readOnly())
        return Qt::ItemIsEnabled;
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsUserTristate;
    if (index.column() == 1)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

QModelIndex CSettingsTreeModel::createModelIndex(CSettingsItem* item) const
{
    if (!item || !item->parent)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

void CSettingsTreeModel::dataChanged(CSettingsItem* first, CSettingsItem* last)
{
    // A root stands for its whole tree.
    if (!first || !last || !first->parent || !last->parent) {
        beginResetModel();
        endResetModel();
        return;
    }
    emit QAbstractItemModel::dataChanged(createModelIndex(first), createModelIndex(last));
    emit layoutChanged();
}
