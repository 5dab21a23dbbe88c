// Undoable change of a thumbnail selection: what it changed of the records
// and the last touched entry before and after, put back into the live list
// (found by uid, so a closed browser is skipped) together with the hot
// version that goes with them. Base of every command that changes which
// versions are selected.
//
// A command keeps only the records it changed: a step over 100,000
// selected entries holds two of them, and undo and redo touch those alone.
#pragma once

#include "commands/undo/BCommand.h"
#include "commands/selection/SelectionList.h"

#include <functional>

class SelectionCommand : public BCommand
{
public:
    explicit SelectionCommand(const SelectionList& source);
    ~SelectionCommand() override;

    // The private copy that the creator edits until finalize(); null after.
    SelectionList* workingSelection() const { return m_working; }
    // Records the change and drops the working copy; true when the records
    // or the last touched entry changed.
    bool finalize();

    bool redo() override;
    bool undo() override;
    // The catalogs of the selected versions before and after.
    QList<quint64> catalogs() const override;

    bool clearHistory() const { return m_clearHistory; }
    int sourceUid() const { return m_sourceUid; }
    // What finalize() recorded: the records changed, as before and after.
    const SelectionDelta& change() const { return m_change; }

    // Makes the version of a restored hot record the hub's hot version (a
    // null id when nothing is hot); installed by the command hub.
    using HotVersionHook = std::function<void(const DbID& version)>;
    static void installHotVersionHook(HotVersionHook hook);

protected:
    bool m_clearHistory = false;
    bool m_skipNextRedo = false;

private:
    void apply(const HID& lastTouched, bool forward);

    SelectionList* m_working;
    int m_sourceUid;
    // The source's records when the command began, held until finalize()
    // has compared against them: the live list is not copied for a step.
    SelectionRecords m_base;
    QList<quint64> m_catalogsBefore;
    HID m_lastTouchedBefore;
    HID m_lastTouchedAfter;
    SelectionDelta m_change;
};
