// The rows of a side panel's queue table: one per batch or print queue, the
// hotkey in column 0 and the name in column 1, with the queue's progress
// while it has work. The model holds plain pointers in insertion order; the
// queues live in the global lists, and the panels add, update and remove
// rows as the queues are announced. A rename typed into column 1 does not
// change the model: it is handed on as renameItem, for an undoable command.
// GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QVector>

class Queue;

class QueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QueueModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Emits renameItem for a valid index, whatever the role; the model
    // stays as it is.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The hotkey as portable text; no value without one.
    static QVariant itemHotKey(Queue* queue);
    // The name, followed by " (done of all)" while items wait or are
    // active and `withProgress` is set; no value for an empty name.
    static QVariant itemName(Queue* queue, bool withProgress);

    void itemAdded(Queue* queue);
    // Queues not in the table are ignored.
    void itemRemoved(Queue* queue);
    void itemUpdated(Queue* queue);

    // The caller passes a row that exists.
    Queue* queueForRow(int row) const;
    // The first row whose queue has that name, at `column`; invalid when
    // there is none.
    QModelIndex indexForQueueName(const QString& name, int column) const;
    Queue* queueForName(const QString& name) const;

signals:
    void renameItem(Queue* q, int col, QString text);

private:
    QVector<Queue*> m_queues;
};
