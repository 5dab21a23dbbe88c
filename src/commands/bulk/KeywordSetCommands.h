// The undoable edits of the keyword sets: adding a new set or dropped sets,
// dropping keywords into a set, moving sets, removing sets and entries and
// renaming a set (the set commands the metadata sets use too), and changing
// a set's shortcut. Like the keyword commands, none keeps a pointer to a
// live set or entry: sets are named, entries are named by their set and
// stored path, and what must come back is kept as private copies of which
// each insertion inserts fresh ones.
//
// The sets belong to the keyword-sets controller in the user interface; the
// commands reach them through IKeywordSetList.
#pragma once

#include "commands/bulk/SetCommands.h"
#include "commands/undo/BCommand.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"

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

struct KeywordSetTraits
{
    using Set = CKeywordSet;
    using Entry = CKeyword;
    using List = IKeywordSetList;

    static int entryCount(const CKeywordSet* set) { return set->keywordCount(); }
    static int indexOf(const CKeywordSet* set, const CKeyword* entry) { return set->indexOf(entry); }
    static CKeywordSet* ownerOf(const CKeyword* entry) { return entry->keywordSet(); }
    static QString pathOf(const CKeyword* entry) { return entry->internalPath(); }
    static bool addEntries(IKeywordSetList* list, const QList<QObject*>& entries, CKeywordSet* set, int row)
    {
        return list->doAddKeywords(entries, set, row);
    }
    static bool removeEntryAt(IKeywordSetList* list, const QString& setName, int position, const QString& path)
    {
        return list->doRemoveKeywordAt(setName, position, path);
    }
    static QString text(setcommands::Text kind, bool many);
};

class CKWSetAddCmd : public setcommands::AddSetCmd<KeywordSetTraits>
{
public:
    using AddSetCmd::AddSetCmd;
};

class CKWSetAddKeywordCmd : public setcommands::AddEntriesCmd<KeywordSetTraits>
{
public:
    using AddEntriesCmd::AddEntriesCmd;
};

class CKWSetMoveCmd : public setcommands::MoveSetsCmd<KeywordSetTraits>
{
public:
    using MoveSetsCmd::MoveSetsCmd;
};

class CKWSetRemoveCmd : public setcommands::RemoveSetsCmd<KeywordSetTraits>
{
public:
    using RemoveSetsCmd::RemoveSetsCmd;
    // The entries of the list whose own set is not being removed.
    QList<CKeyword*> pruneKeywords(const QList<CKeyword*>& keywords) const { return prune(keywords); }
};

class CKWSetNameCmd : public setcommands::RenameSetCmd<KeywordSetTraits>
{
public:
    using RenameSetCmd::RenameSetCmd;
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
