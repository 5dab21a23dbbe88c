// The undoable edits of the keyword sets: adding a new set or dropped sets,
// dropping keywords into a set, moving sets, removing sets and entries,
// renaming a set and changing its shortcut. Like the keyword commands, none
// keeps a pointer to a live set or entry: sets are named, entries are named
// by their set and stored path, and what must come back is kept as private
// copies of which each insertion inserts fresh ones.
//
// The sets belong to the keyword-sets controller in the user interface; the
// commands reach them through IKeywordSetList.
#pragma once

#include "commands/undo/BCommand.h"

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CKeyword;
class CKeywordSet;
class QObject;

// The set-list operations the commands call; each keeps the item model and
// the list's listeners informed.
class IKeywordSetList
{
public:
    virtual ~IKeywordSetList() = default;
    virtual CKeywordSet* findSet(QString name) = 0;
    virtual bool containsSet(QString name) = 0;
    virtual int row(const CKeywordSet* set) const = 0;
    virtual int setCount() const = 0;
    virtual CKeywordSet* getSet(int index) const = 0;
    // Takes the set; a row out of range appends.
    virtual void doAddSet(CKeywordSet* set, int row) = 0;
    // Removes and destroys the set.
    virtual bool doRemoveSet(CKeywordSet* set) = 0;
    virtual bool doMoveSet(CKeywordSet* set, int row) = 0;
    virtual bool doMoveSets(const QList<CKeywordSet*>& sets, int row) = 0;
    // Takes the keywords as entries of the set at the row (-1 appends).
    virtual bool doAddKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row) = 0;
    virtual bool doRemoveKeyword(QString setName, QString path) = 0;
    // The entry at the position when it has the path (a set may repeat a
    // path), else the first with the path.
    virtual bool doRemoveKeywordAt(QString setName, int position, QString path) = 0;
    virtual void setItemName(CKeywordSet* set, QString name) = 0;
    virtual void setItemHotkey(CKeywordSet* set, QKeySequence key) = 0;
    // Selects the set in the manager's tree and opens its name editor.
    virtual void beginEdit(CKeywordSet* set) = 0;
};

class CKWSetAddCmd : public BCommand
{
public:
    // One new set named "New Set" or the first free "New Set N", appended;
    // each redo opens its name editor.
    explicit CKWSetAddCmd(IKeywordSetList* list);
    // The sets among `sets` (owned from here on) at the row, in list order
    // also at -1 (after the last set). Each is renamed to a name no set of
    // the list and no earlier set of the drop bears. Invalid when the list
    // is empty or holds anything but sets.
    CKWSetAddCmd(IKeywordSetList* list, const QList<QObject*>& sets, int row);
    ~CKWSetAddCmd() override;

    bool undo() override;
    bool redo() override;
    virtual bool isValid() const { return m_valid; }

    // The name itself when free, else "name 2", "name 3", ...: the first
    // that neither the list nor `taken` holds.
    QString sequentialName(const QString& name, const QStringList& taken = QStringList()) const;

private:
    IKeywordSetList* m_list;
    QList<CKeywordSet*> m_prototypes;
    int m_row = -1;
    bool m_beginEdit = false;
    bool m_valid = true;
};

class CKWSetAddKeywordCmd : public BCommand
{
public:
    // The keywords among `keywords` (owned from here on) into the set at
    // the row (-1 after its last entry). Invalid when the list is empty or
    // holds anything but keywords.
    CKWSetAddKeywordCmd(IKeywordSetList* list, CKeywordSet* set, const QList<QObject*>& keywords, int row);
    ~CKWSetAddKeywordCmd() override;

    bool undo() override;
    bool redo() override;
    virtual bool isValid() const { return m_valid; }

private:
    IKeywordSetList* m_list;
    QString m_setName;
    QList<CKeyword*> m_prototypes;
    int m_row = -1;
    // Where the last redo put the first entry.
    int m_insertedAt = -1;
    bool m_valid = true;
};

class CKWSetMoveCmd : public BCommand
{
public:
    // Moves the live sets named like the sets among `sets` (only read) to
    // the row; undo restores the whole order seen at construction.
    CKWSetMoveCmd(IKeywordSetList* list, const QList<QObject*>& sets, int row);

    bool undo() override;
    bool redo() override;

private:
    IKeywordSetList* m_list;
    QStringList m_names;
    QStringList m_order;
    int m_row = -1;
};

class CKWSetRemoveCmd : public BCommand
{
public:
    // Removes the sets and the entries; entries of a removed set go with
    // it and are not recorded apart.
    CKWSetRemoveCmd(IKeywordSetList* list, const QList<CKeywordSet*>& sets, const QList<CKeyword*>& keywords);
    ~CKWSetRemoveCmd() override;

    bool undo() override;
    bool redo() override;

    // The entries of the list whose own set is not being removed.
    QList<CKeyword*> pruneKeywords(const QList<CKeyword*>& keywords) const;

private:
    struct RemovedEntry
    {
        CKeyword* copy;
        QString setName;
        int position;
    };

    IKeywordSetList* m_list;
    // Ascending by row, so each comes back at its row.
    QList<QPair<CKeywordSet*, int>> m_sets;
    // Ascending by position within each set, for the same reason.
    QList<RemovedEntry> m_keywords;
};

class CKWSetNameCmd : public BCommand
{
public:
    CKWSetNameCmd(IKeywordSetList* list, CKeywordSet* set, QString newName);

    bool undo() override;
    bool redo() override;

private:
    IKeywordSetList* m_list;
    QString m_oldName;
    QString m_newName;
};

class CKWSetHotkeyCmd : public BCommand
{
public:
    CKWSetHotkeyCmd(IKeywordSetList* list, CKeywordSet* set, QKeySequence newKey);

    bool undo() override;
    bool redo() override;

private:
    IKeywordSetList* m_list;
    QString m_name;
    QKeySequence m_oldKey;
    QKeySequence m_newKey;
};
