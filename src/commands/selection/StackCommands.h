// Commands on stacks: a stack is a catalog container without a path of its
// own, listed in its folder by a container entry with the stack flag set.
// Its open state and top version live in its container row.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "commands/selection/SelectionCommand.h"
#include "commands/selection/SelectionList.h"
#include "commands/undo/SelectionRecord.h"

#include <QMap>
#include <QMultiMap>

#include <functional>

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

// A change of which versions form stacks, made in the constructor and
// recorded; the first redo (the push) changes nothing, later ones and undo
// replay the record and report its result.
class RecordedStackCommand : public SelectionCommand
{
public:
    bool redo() override;
    bool undo() override;

    const BUndoData& record() const { return m_undoData; }

protected:
    explicit RecordedStackCommand(const SelectionList& selection) : SelectionCommand(selection) {}
    // Runs the change; when it throws, what it recorded so far is taken back
    // first, so a discarded command leaves the catalog as it was.
    void make(const std::function<void()>& change);

    BUndoData m_undoData;
    bool m_firstRedo = true;
};

// Puts the selected versions into one stack: into the first one's stack
// when every other version is loose, otherwise into a new stack in the
// folder of the first. Stacks left with fewer than two members are
// dissolved. Throws 1 on failure.
class StackCommand : public RecordedStackCommand
{
public:
    explicit StackCommand(const SelectionList& selection);

private:
    void build(const SelectionList& selection);
};

// Takes the selected versions out of their stacks into the stacks' folders
// (user order reset); stacks left with fewer than two members are
// dissolved. Throws 1 on failure.
class UnStackCommand : public RecordedStackCommand
{
public:
    explicit UnStackCommand(const SelectionList& selection);

private:
    void build(const SelectionList& selection);
};
