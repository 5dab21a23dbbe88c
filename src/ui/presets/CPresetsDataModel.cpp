#include "ui/presets/CPresetsDataModel.h"

#include "core/state/Globals.h"
#include "library/base/CPresetsItem.h"
#include "ui/presets/CPresetsController.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

CPresetsDataModel::CPresetsDataModel(CPresetsController* controller) : m_controller(controller)
{
    const QString support = globals ? globals->systemHome.toQString() : QString();
    m_folderIcon = QIcon(support + QStringLiteral("/images/folder.svg"));
}

CPresetsDataModel::~CPresetsDataModel()
{
    delete m_controller;
}

CPresetsItem* CPresetsDataModel::itemOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<CPresetsItem*>(index.internalPointer()) : m_controller->getPresetsRoot();
}

QModelIndex CPresetsDataModel::createModelIndex(CPresetsItem* item) const
{
    if (!item || !item->parent())
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

void CPresetsDataModel::dataChanged(CPresetsItem* first, CPresetsItem* last)
{
    if (!first || !last) {
        beginResetModel();
        endResetModel();
        return;
    }
    const QModelIndex from = createModelIndex(first);
    const QModelIndex to = createModelIndex(last);
    if (!from.isValid() || !to.isValid())
        return;
    emit QAbstractItemModel::dataChanged(from, to);
    emit QAbstractItemModel::dataChanged(from.siblingAtColumn(1), to.siblingAtColumn(1));
}

void CPresetsDataModel::beginInsert(CPresetsItem* parent, int first, int last)
{
    beginInsertRows(createModelIndex(parent), first, last);
}

void CPresetsDataModel::endInsert()
{
    endInsertRows();
}

void CPresetsDataModel::beginRemove(CPresetsItem* item)
{
    beginRemoveRows(createModelIndex(item->parent()), item->row(), item->row());
}

void CPresetsDataModel::endRemove()
{
    endRemoveRows();
}

QModelIndex CPresetsDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CPresetsItem* item = itemOf(parent);
    return item ? createIndex(row, column, item->children().at(row)) : QModelIndex();
}

QModelIndex CPresetsDataModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    return createModelIndex(static_cast<CPresetsItem*>(index.internalPointer())->parent());
}

int CPresetsDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const CPresetsItem* item = itemOf(parent);
    return item ? item->children().size() : 0;
}

int CPresetsDataModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 2;
}

QVariant CPresetsDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CPresetsItem* item = itemOf(index);
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return item->displayName();
        if (role == Qt::DecorationRole && item->isFolder())
            return m_folderIcon;
    } else if (index.column() == 1 && role == Qt::CheckStateRole && !item->isFolder()) {
        return item->showsInMenu() ? Qt::Checked : Qt::Unchecked;
    }
    return QVariant();
}

bool CPresetsDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    CPresetsItem* item = itemOf(index);
    if (index.column() == 1 && role == Qt::CheckStateRole && !item->isFolder()) {
        m_controller->setItemShowsInMenu(item, value.toInt() == Qt::Checked);
        emit QAbstractItemModel::dataChanged(index, index);
        return true;
    }
    if (index.column() == 0 && role == Qt::EditRole) {
        // A refused name leaves the old one shown; the edit itself is over.
        m_controller->setItemName(item, value.toString());
        emit QAbstractItemModel::dataChanged(index, index);
        return true;
    }
    return false;
}

QVariant CPresetsDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (section == 0)
            return tr("Name");
        if (section == 1)
            return tr("Show");
    }
    if (role == Qt::ToolTipRole && section == 1)
        return tr("Show in My Favorites presets Menu");
    return QVariant();
}

QStringList CPresetsDataModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* CPresetsDataModel::mimeData(const QModelIndexList& indexes) const
{
    QList<CPresetsItem*> items;
    for (const QModelIndex& index : indexes) {
        CPresetsItem* item = index.isValid() ? static_cast<CPresetsItem*>(index.internalPointer()) : nullptr;
        if (item && !items.contains(item))
            items.append(item);
    }
    if (items.isEmpty())
        return nullptr;
    QList<QUrl> urls;
    for (const CPresetsItem* item : qAsConst(items))
        urls.append(QUrl::fromLocalFile(item->filePath()));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

bool CPresetsDataModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    Q_UNUSED(column)
    if (!data || !(action & Qt::MoveAction) || !data->hasUrls())
        return false;
    QList<QUrl> urls = data->urls();
    return m_controller->movePresets(itemOf(parent), urls, row);
}

Qt::DropActions CPresetsDataModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags CPresetsDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const CPresetsItem* item = itemOf(index);
    if (index.column() == 1)
        return item->isFolder() ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    const bool manage = m_controller->inManageMode();
    if (item->isFolder()) {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
        if (manage)
            flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
        return flags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (manage)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return flags;
}
