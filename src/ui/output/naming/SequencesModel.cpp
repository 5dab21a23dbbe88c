#include "ui/output/naming/SequencesModel.h"

#include "core/state/Globals.h"
#include "library/output/Rename.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

const QString kGeneral = QStringLiteral("seq");

} // namespace

SequencesModel::SequencesModel(QObject* parent, Rename* renamer)
    : QAbstractTableModel(parent), m_renamer(renamer ? renamer : (globals ? globals->renamer : nullptr))
{
    loadHash();
}

void SequencesModel::loadHash()
{
    beginResetModel();
    counters.clear();
    if (m_renamer) {
        // Only the copy happens in the session: nothing is used, nothing
        // advances.
        // A refused start means this thread holds the session already.
        const bool started = m_renamer->sessionStart(false, false);
        for (auto it = m_renamer->counters.constBegin(); it != m_renamer->counters.constEnd(); ++it) {
            if (it.value() > 0)
                counters.insert(it.key(), it.value());
        }
        if (started)
            m_renamer->sessionEnd();
    } else {
        qDebug() << "SequencesModel::loadHash() has no rename engine";
    }
    if (!counters.contains(kGeneral))
        counters.insert(kGeneral, 1);
    counters.remove(QStringLiteral("cseq"));
    counters.remove(QStringLiteral("rseq"));
    endResetModel();
}

int SequencesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : counters.size();
}

int SequencesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SequencesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= counters.size())
        return QVariant();
    const auto it = std::next(counters.constBegin(), index.row());
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return it.key().mid(it.key().indexOf(QLatin1Char(':')) + 1);
        if (index.column() == 1)
            return it.value();
    } else if (role == Qt::EditRole && index.column() == 1) {
        return it.value();
    }
    return QVariant();
}

bool SequencesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 1 || value.isNull()
        || index.row() >= counters.size())
        return false;
    const auto it = std::next(counters.begin(), index.row());
    // The general sequence is only ever reset, by removing its row.
    if (it.key() != kGeneral) {
        it.value() = value.toInt();
        emit dataChanged(index, index);
    }
    return true;
}

QVariant SequencesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QCoreApplication::translate("SequencesModel", "Sequence Name");
    if (section == 1)
        return QCoreApplication::translate("SequencesModel", "Next Value");
    return QVariant();
}

bool SequencesModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > counters.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    auto it = std::next(counters.begin(), row);
    for (int i = 0; i < count; ++i)
        it = counters.erase(it);
    endRemoveRows();
    return true;
}

Qt::ItemFlags SequencesModel::flags(const QModelIndex& index) const
{
    // The root carries no flags, as item views and model checks expect.
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.column() == 1 ? flags | Qt::ItemIsEditable : flags;
}

void SequencesModel::saveHash()
{
    if (!m_renamer)
        return;
    Rename::writeCounters(m_renamer->counterFile(), counters);
}

void SequencesModel::saveChanges()
{
    saveHash();
    if (m_renamer)
        m_renamer->loadHash();
}
