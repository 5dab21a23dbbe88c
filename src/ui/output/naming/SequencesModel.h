// The sequence counters as the counters page of the preferences shows and
// edits them: one row per counter (key order), its name and its next value.
// The model works on a copy; saveChanges makes the copy the engine's table.
// "cseq" and "rseq" are neither shown nor kept, so saving resets them to 1.
#pragma once

#include <QAbstractTableModel>
#include <QMap>

class Rename;

class SequencesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Copies the counters of `renamer` (the program's engine when null).
    explicit SequencesModel(QObject* parent = nullptr, Rename* renamer = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Copies the engine's counters above 0, holding the rename session.
    void loadHash();
    // Writes every row, zeros included, to the engine's counter file.
    void saveHash();
    // saveHash, then the engine reads the file back. The caller holds the
    // rename session.
    void saveChanges();

    QMap<QString, qint32> counters;

private:
    Rename* m_renamer;
};
