// The rename formats as the renaming page of the preferences lists and edits
// them: one row per format in name order, its name and its template. The
// model works on a private copy of the formats file; saveChanges writes the
// copy and makes the program's table read it again. GUI thread only.
#pragma once

#include "library/output/RenameFormats.h"

#include <QAbstractTableModel>

class RenameFormatModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RenameFormatModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edits a template (column 1) or renames a format (column 0); a blank
    // new name drops the format, a name that exists takes this template.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds a format (or replaces the template of one with that name);
    // false for a blank name. Nothing is saved.
    bool addRenameFormat(const QString& name, const QString& format);
    // Saves the copy to the file; the program's table reloads it.
    void saveChanges();

    RenameFormats formats;

private:
    QMap<QString, QString>::iterator rowAt(int row);
    // Takes the row out of the table, whatever its template.
    void dropRow(int row);
    // Puts a format in at its place in name order, announcing the row.
    void insertFormat(const QString& name, const QString& format);
};
