// The undoable edits of the metadata sets: adding a new set or dropped sets,
// dropping fields into a set, moving sets, renaming a set and removing sets
// and fields. None keeps a pointer to a live set or entry: sets are named,
// entries are named by their set and stored path, and what must come back
// is kept as private copies of which each insertion inserts fresh ones.
//
// The sets belong to the metadata-set controller in the user interface; the
// commands reach them through IIptcDataSetList.
#pragma once

#include "commands/undo/BCommand.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CIptcData;
class CIptcDataSet;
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

class CIptcDataSetAddCmd : public BCommand
{
public:
    // One new set named "New Set" or the first free "New Set N", appended;
    // each redo opens its name editor.
    explicit CIptcDataSetAddCmd(IIptcDataSetList* list);
    // The sets among `sets` (owned from here on) at the row, in list order
    // also at -1 (after the last set). Each is renamed to a name no set of
    // the list and no earlier set of the drop bears. Invalid when the list
    // is empty or holds anything but sets.
    CIptcDataSetAddCmd(IIptcDataSetList* list, const QList<QObject*>& sets, int row);
    ~CIptcDataSetAddCmd() override;

    bool undo() override;
    bool redo() override;
    virtual bool isValid() const { return m_valid; }

    // The name itself when free, else "name 2", "name 3", ...: the first
    // that neither the list nor `taken` holds.
    QString sequentialName(const QString& name, const QStringList& taken = QStringList()) const;

private:
    IIptcDataSetList* m_list;
    QList<CIptcDataSet*> m_prototypes;
    int m_row = -1;
    bool m_beginEdit = false;
    bool m_valid = true;
};

class CIptcDataSetAddIptcDataCmd : public BCommand
{
public:
    // The fields among `fields` (owned from here on) into the set at the
    // row (-1 after its last entry). Invalid when the list is empty or
    // holds anything but fields.
    CIptcDataSetAddIptcDataCmd(IIptcDataSetList* list, CIptcDataSet* set, const QList<QObject*>& fields, int row);
    ~CIptcDataSetAddIptcDataCmd() override;

    bool undo() override;
    bool redo() override;
    virtual bool isValid() const { return m_valid; }

private:
    IIptcDataSetList* m_list;
    QString m_setName;
    QList<CIptcData*> m_prototypes;
    int m_row = -1;
    // Where the last redo put the first entry.
    int m_insertedAt = -1;
    bool m_valid = true;
};

class CIptcDataSetMoveCmd : public BCommand
{
public:
    // Moves the live sets named like the sets among `sets` (only read) to
    // the row; undo restores the whole order seen at construction.
    CIptcDataSetMoveCmd(IIptcDataSetList* list, const QList<QObject*>& sets, int row);

    bool undo() override;
    bool redo() override;

private:
    IIptcDataSetList* m_list;
    QStringList m_names;
    QStringList m_order;
    int m_row = -1;
};

class CIptcDataSetRemoveCmd : public BCommand
{
public:
    // Removes the sets and the entries; entries of a removed set go with
    // it and are not recorded apart.
    CIptcDataSetRemoveCmd(IIptcDataSetList* list, const QList<CIptcDataSet*>& sets, const QList<CIptcData*>& fields);
    ~CIptcDataSetRemoveCmd() override;

    bool undo() override;
    bool redo() override;

    // The entries of the list whose own set is not being removed.
    QList<CIptcData*> pruneIptcData(const QList<CIptcData*>& fields) const;

private:
    struct RemovedEntry
    {
        CIptcData* copy;
        QString setName;
        int position;
    };

    IIptcDataSetList* m_list;
    // Ascending by row, so each comes back at its row.
    QList<QPair<CIptcDataSet*, int>> m_sets;
    // Ascending by position within each set, for the same reason.
    QList<RemovedEntry> m_fields;
};

class CIptcDataSetNameCmd : public BCommand
{
public:
    CIptcDataSetNameCmd(IIptcDataSetList* list, CIptcDataSet* set, QString newName);

    bool undo() override;
    bool redo() override;

private:
    IIptcDataSetList* m_list;
    QString m_oldName;
    QString m_newName;
};
