#include "ui/output/naming/RenameFormatModel.h"

#include "core/state/Globals.h"

RenameFormatModel::RenameFormatModel(QObject* parent) : QAbstractTableModel(parent) {}

int RenameFormatModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : formats.formats.size();
}

int RenameFormatModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QMap<QString, QString>::iterator RenameFormatModel::rowAt(int row)
{
    return std::next(formats.formats.begin(), row);
}

QVariant RenameFormatModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= formats.formats.size() || index.column() > 1)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const auto it = std::next(formats.formats.constBegin(), index.row());
    return index.column() == 0 ? it.key() : it.value();
}

bool RenameFormatModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || value.isNull() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const auto it = rowAt(index.row());
    if (index.column() == 1) {
        it.value() = value.toString().trimmed();
        emit dataChanged(index, index);
        return true;
    }
    const QString format = it.value();
    dropRow(index.row());
    insertFormat(value.toString(), format);
    return true;
}

QVariant RenameFormatModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Format Name");
    if (section == 1)
        return tr("Format");
    return QVariant();
}

void RenameFormatModel::dropRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    formats.formats.erase(rowAt(row));
    endRemoveRows();
}

void RenameFormatModel::insertFormat(const QString& name, const QString& format)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return;
    const auto at = formats.formats.lowerBound(key);
    const int row = int(std::distance(formats.formats.begin(), at));
    if (at != formats.formats.end() && at.key() == key) {
        formats.add(key, format, false);
        emit dataChanged(index(row, 0), index(row, 1));
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    formats.add(key, format, false);
    endInsertRows();
}

bool RenameFormatModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > formats.formats.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        formats.formats.erase(rowAt(row));
    endRemoveRows();
    return true;
}

Qt::ItemFlags RenameFormatModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool RenameFormatModel::addRenameFormat(const QString& name, const QString& format)
{
    if (name.trimmed().isEmpty())
        return false;
    insertFormat(name, format);
    return true;
}

void RenameFormatModel::saveChanges()
{
    formats.save();
    if (globals && globals->renameFormats)
        globals->renameFormats->load();
}
