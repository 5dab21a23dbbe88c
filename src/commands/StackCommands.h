// Commands on stacks: a stack is a catalog container without a path of its
// own, listed in its folder by a container entry with the stack flag set.
// Its open state and top version live in its container row.
#pragma once

#include "catalog/BUndoData.h"
#include "commands/SelectionCommand.h"
#include "commands/SelectionList.h"
#include "commands/SelectionRecord.h"

#include <QMap>
#include <QMultiMap>

// A selection split by catalog: the values of one key come back most
// recently inserted first, that is in reverse selection order.
class DbSelectionRecordMap : public QMultiMap<quint64, SelectionRecord>
{
public:
    explicit DbSelectionRecordMap(const SelectionList& selection);
};

// Flips the open state of every stack that holds a selected version; closing
// a stack leaves only its top selected among its members. The change is made
// in the constructor (which throws 1 on failure, leaving the catalog and the
// stacks as they were); undo and redo flip the recorded stacks again.
class ToggleStackCommand : public SelectionCommand
{
public:
    explicit ToggleStackCommand(const SelectionList& selection);

    bool redo() override;
    bool undo() override;

    const QMap<quint64, BUndoData>& records() const { return m_undoByCatalog; }

private:
    void toggleCatalog(quint64 catalog, const QList<SelectionRecord>& records);
    void takeBack();

    QMap<quint64, BUndoData> m_undoByCatalog;
};

// Puts the selected versions into one stack: into the first one's stack
// when every other version is loose, otherwise into a new stack in the
// folder of the first. Stacks left with fewer than two members are
// dissolved. The change is made in the constructor (which throws 1 on
// failure, leaving the catalog as it was); undo and redo replay the record.
class StackCommand : public SelectionCommand
{
public:
    explicit StackCommand(const SelectionList& selection);

    bool redo() override;
    bool undo() override;

    const BUndoData& record() const { return m_undoData; }

private:
    void build(const SelectionList& selection);

    BUndoData m_undoData;
    bool m_firstRedo = true;
};

// Takes the selected versions out of their stacks into the stacks' folders
// (user order reset); stacks left with fewer than two members are
// dissolved. Constructor, undo and redo as for StackCommand.
class UnStackCommand : public SelectionCommand
{
public:
    explicit UnStackCommand(const SelectionList& selection);

    bool redo() override;
    bool undo() override;

    const BUndoData& record() const { return m_undoData; }

private:
    void build(const SelectionList& selection);

    BUndoData m_undoData;
    bool m_firstRedo = true;
};
