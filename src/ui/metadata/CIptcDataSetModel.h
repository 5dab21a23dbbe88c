// The metadata sets as a two-level item model for the manager's set tree:
// sets at the top, their entries below (the field's label). The model holds
// nothing of its own: renames and drops go to the set controller as
// commands, and the controller calls the notification operations around
// each change. Drags carry sets or entries as property-scribe documents;
// fields arrive from the field tree too.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

class CIptcData;
class CIptcDataSet;
class CIptcDataSetController;
class QMimeData;

class CIptcDataSetModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static const char* const kFieldMimeType; // "application/tarvel-iptcdata-list"
    static const char* const kSetMimeType;   // "application/tarvel-iptcdataset-list"

    explicit CIptcDataSetModel(CIptcDataSetController* controller, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    CIptcDataSet* setOf(const QModelIndex& index) const;
    CIptcData* entryOf(const QModelIndex& index) const;

    // ---- notifications from the controller ----
    // The entry's index with an entry, else the set's; column 0.
    QModelIndex createModelIndex(CIptcDataSet* set, CIptcData* entry) const;
    // Rows under the set, or at the top level without one.
    void beginInsert(CIptcDataSet* set, int first, int last);
    void endInsert();
    void beginRemove(CIptcDataSet* set);
    void beginRemove(CIptcData* entry);
    void endRemove();
    // The sets' rows from first to last (first alone without a last).
    void dataChanged(CIptcDataSet* first, CIptcDataSet* last);
    void dataChanged(CIptcData* entry);
    using QAbstractItemModel::dataChanged;

private:
    QObject* objectOf(const QModelIndex& index) const;

    CIptcDataSetController* m_controller;
};

// Writes the objects as one scribe document in the format (and as plain
// text); null when the export fails.
QMimeData* iptcDataMime(const QList<QObject*>& objects, const char* format, const char* operation);
