// The undoable edits of the metadata sets: adding a new set or dropped sets,
// dropping fields into a set, moving sets, renaming a set and removing sets
// and fields, on the set commands the keyword sets use too.
//
// The sets belong to the metadata-set controller in the user interface; the
// commands reach them through IIptcDataSetList.
#pragma once

#include "commands/bulk/SetCommands.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"

#include <QList>
#include <QString>

class QObject;

// The set-list operations the commands call; each keeps the item model and
// the list's listeners informed.
class IIptcDataSetList
{
public:
    virtual ~IIptcDataSetList() = default;
    virtual CIptcDataSet* findSet(QString name) = 0;
    virtual bool containsSet(QString name) = 0;
    virtual int row(const CIptcDataSet* set) const = 0;
    virtual int setCount() const = 0;
    virtual CIptcDataSet* getSet(int index) const = 0;
    // Takes the set; a row out of range appends.
    virtual void doAddSet(CIptcDataSet* set, int row) = 0;
    // Removes and destroys the set.
    virtual bool doRemoveSet(CIptcDataSet* set) = 0;
    virtual bool doMoveSet(CIptcDataSet* set, int row) = 0;
    virtual bool doMoveSets(const QList<CIptcDataSet*>& sets, int row) = 0;
    // Takes the fields as entries of the set at the row (-1 appends).
    virtual bool doAddIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row) = 0;
    virtual bool doRemoveIptcData(QString setName, QString path) = 0;
    // The entry at the position when it has the path (a set may repeat a
    // field), else the first with the path.
    virtual bool doRemoveIptcDataAt(QString setName, int position, QString path) = 0;
    virtual void setItemName(CIptcDataSet* set, QString name) = 0;
    // Selects the set in the manager's tree and opens its name editor.
    virtual void beginEdit(CIptcDataSet* set) = 0;
};

struct IptcDataSetTraits
{
    using Set = CIptcDataSet;
    using Entry = CIptcData;
    using List = IIptcDataSetList;

    static int entryCount(const CIptcDataSet* set) { return set->entryCount(); }
    static int indexOf(const CIptcDataSet* set, const CIptcData* entry) { return set->indexOf(entry); }
    static CIptcDataSet* ownerOf(const CIptcData* entry) { return entry->iptcDataSet(); }
    static QString pathOf(const CIptcData* entry) { return entry->internalPath(); }
    static bool addEntries(IIptcDataSetList* list, const QList<QObject*>& entries, CIptcDataSet* set, int row)
    {
        return list->doAddIptcData(entries, set, row);
    }
    static bool removeEntryAt(IIptcDataSetList* list, const QString& setName, int position, const QString& path)
    {
        return list->doRemoveIptcDataAt(setName, position, path);
    }
    static QString text(setcommands::Text kind, bool many);
};

class CIptcDataSetAddCmd : public setcommands::AddSetCmd<IptcDataSetTraits>
{
public:
    using AddSetCmd::AddSetCmd;
};

class CIptcDataSetAddIptcDataCmd : public setcommands::AddEntriesCmd<IptcDataSetTraits>
{
public:
    using AddEntriesCmd::AddEntriesCmd;
};

class CIptcDataSetMoveCmd : public setcommands::MoveSetsCmd<IptcDataSetTraits>
{
public:
    using MoveSetsCmd::MoveSetsCmd;
};

class CIptcDataSetRemoveCmd : public setcommands::RemoveSetsCmd<IptcDataSetTraits>
{
public:
    using RemoveSetsCmd::RemoveSetsCmd;
    // The entries of the list whose own set is not being removed.
    QList<CIptcData*> pruneIptcData(const QList<CIptcData*>& fields) const { return prune(fields); }
};

class CIptcDataSetNameCmd : public setcommands::RenameSetCmd<IptcDataSetTraits>
{
public:
    using RenameSetCmd::RenameSetCmd;
};
