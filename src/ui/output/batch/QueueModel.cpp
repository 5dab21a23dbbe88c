#include "ui/output/batch/QueueModel.h"

#include "core/state/Queue.h"

QueueModel::QueueModel(QObject* parent) : QAbstractTableModel(parent) {}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_queues.size();
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant QueueModel::itemHotKey(Queue* queue)
{
    const QKeySequence hotkey = queue->hotkey();
    if (hotkey.isEmpty())
        return QVariant();
    return hotkey.toString(QKeySequence::PortableText);
}

QVariant QueueModel::itemName(Queue* queue, bool withProgress)
{
    const QString name = queue->name();
    if (name.isEmpty())
        return QVariant();
    if (!withProgress)
        return name;
    const int pending = queue->totalCount() + queue->activeCount();
    if (pending <= 0)
        return name;
    const int done = queue->completedCount();
    return name + tr(" (%1 of %2)").arg(done).arg(pending + done);
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_queues.size() || index.column() > 1)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    Queue* queue = m_queues.at(index.row());
    if (index.column() == 0)
        return itemHotKey(queue);
    return itemName(queue, role == Qt::DisplayRole);
}

bool QueueModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    emit renameItem(m_queues.at(index.row()), index.column(), value.toString());
    return true;
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.column() == 1 ? flags | Qt::ItemIsEditable : flags;
}

void QueueModel::itemAdded(Queue* queue)
{
    const int row = m_queues.size();
    beginInsertRows(QModelIndex(), row, row);
    m_queues.append(queue);
    endInsertRows();
}

void QueueModel::itemRemoved(Queue* queue)
{
    const int row = m_queues.indexOf(queue);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_queues.remove(row);
    endRemoveRows();
}

void QueueModel::itemUpdated(Queue* queue)
{
    const int row = m_queues.indexOf(queue);
    if (row < 0)
        return;
    emit dataChanged(index(row, 0), index(row, 1));
}

Queue* QueueModel::queueForRow(int row) const
{
    return m_queues.at(row);
}

QModelIndex QueueModel::indexForQueueName(const QString& name, int column) const
{
    for (int row = 0; row < m_queues.size(); ++row) {
        if (m_queues.at(row)->name() == name)
            return index(row, column);
    }
    return QModelIndex();
}

Queue* QueueModel::queueForName(const QString& name) const
{
    const QModelIndex found = indexForQueueName(name, 1);
    return found.isValid() ? m_queues.at(found.row()) : nullptr;
}
