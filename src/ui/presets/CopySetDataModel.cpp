#include "ui/presets/CopySetDataModel.h"

#include "ui/presets/CopySetData.h"

CopySetDataModel::CopySetDataModel(CopySetDataController* controller, const Hooks& hooks)
    : m_controller(controller)
    , m_hooks(hooks)
{
}

void CopySetDataModel::addList(QList<CopySetData*>* list)
{
    beginResetModel();
    m_list = list;
    endResetModel();
}

CopySetData* CopySetDataModel::copySetOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<CopySetData*>(index.internalPointer()) : nullptr;
}

QModelIndex CopySetDataModel::createModelIndex(CopySetData* copySet) const
{
    const int row = copySet && m_list ? m_list->indexOf(copySet) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, copySet);
}

void CopySetDataModel::dataChanged(CopySetData* first, CopySetData* last)
{
    if (!first || !last) {
        beginResetModel();
        endResetModel();
        return;
    }
    const QModelIndex from = createModelIndex(first);
    const QModelIndex to = createModelIndex(last);
    emit QAbstractItemModel::dataChanged(from, to);
    emit QAbstractItemModel::dataChanged(from.siblingAtColumn(1), to.siblingAtColumn(1));
}

void CopySetDataModel::beginInsert(CopySetData*, int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
}

void CopySetDataModel::endInsert()
{
    endInsertRows();
}

void CopySetDataModel::beginRemove(CopySetData* copySet)
{
    const int row = m_list ? m_list->indexOf(copySet) : -1;
    beginRemoveRows(QModelIndex(), row, row);
}

void CopySetDataModel::endRemove()
{
    endRemoveRows();
}

QModelIndex CopySetDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || !m_list || row < 0 || row >= m_list->size() || column < 0 || column > 1)
        return QModelIndex();
    return createIndex(row, column, m_list->at(row));
}

QModelIndex CopySetDataModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int CopySetDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || parent.column() > 0 || !m_list)
        return 0;
    return m_list->size();
}

int CopySetDataModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool CopySetDataModel::hasChildren(const QModelIndex&) const
{
    return true;
}

QVariant CopySetDataModel::data(const QModelIndex& index, int role) const
{
    const CopySetData* copySet = copySetOf(index);
    if (!copySet || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole))
        return QVariant();
    if (index.column() == 0)
        return copySet->displayName;
    if (index.column() == 1)
        return QVariant::fromValue(copySet->hotkey);
    return QVariant();
}

bool CopySetDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CopySetData* copySet = copySetOf(index);
    if (!copySet || role != Qt::EditRole)
        return false;
    // Names are edited elsewhere.
    if (index.column() == 0)
        return true;
    if (index.column() != 1)
        return false;
    const QKeySequence keys = QKeySequence::fromString(value.toString(), QKeySequence::PortableText);
    QString owner;
    const bool inUse = !keys.isEmpty() && m_hooks.hotkeyInUse && m_hooks.hotkeyInUse(keys, owner);
    if (inUse) {
        const int bar = owner.indexOf(QLatin1Char('|'));
        const QString holder = bar < 0 ? owner : owner.mid(bar + 1);
        if (!m_hooks.confirmReplace || !m_hooks.confirmReplace(tr("This shortcut is already assigned to %1").arg(holder)))
            return false;
        if (bar < 0) {
            if (m_hooks.clearActionKey)
                m_hooks.clearActionKey(owner);
        } else if (m_hooks.clearHolderKey) {
            m_hooks.clearHolderKey(owner.left(bar), owner.mid(bar + 1));
        }
    }
    m_controller->setItemHotkey(copySet, keys);
    emit QAbstractItemModel::dataChanged(index, index);
    return true;
}

QVariant CopySetDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Shortcut");
    return QVariant();
}

Qt::ItemFlags CopySetDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 1)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}
