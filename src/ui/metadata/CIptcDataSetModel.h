// The metadata sets as a two-level item model for the manager's set tree:
// sets at the top, their entries below (the field's label). The model holds
// nothing of its own: renames and drops go to the set controller as
// commands, and the controller calls the notification operations around
// each change. Drags carry sets or entries as property-scribe documents;
// fields arrive from the field tree too.
#pragma once

#include "commands/bulk/IptcDataSetCommands.h"
#include "ui/keywords/SetTreeModel.h"

#include <QStringList>

class CIptcData;
class CIptcDataSet;
class CIptcDataSetController;
class QMimeData;

struct IptcDataSetModelTraits : IptcDataSetTraits
{
    static constexpr int columns = 1;
    static CIptcData* entryAt(const CIptcDataSet* set, int index) { return set->entry(index); }
};

class CIptcDataSetModel : public SetTreeModel<IptcDataSetModelTraits>
{
    Q_OBJECT

public:
    static const char* const kFieldMimeType; // "application/tarvel-iptcdata-list"
    static const char* const kSetMimeType;   // "application/tarvel-iptcdataset-list"

    explicit CIptcDataSetModel(CIptcDataSetController* controller, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    CIptcDataSetController* m_controller;
};

// Writes the objects as one scribe document in the format (and as plain
// text); null when the export fails.
QMimeData* iptcDataMime(const QList<QObject*>& objects, const char* format, const char* operation);
