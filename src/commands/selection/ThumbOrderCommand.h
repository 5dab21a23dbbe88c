// A drop of thumbnails onto a folder or stack: entries from other folders
// or out of open stacks move into the target, stacks left with one entry or
// none are dissolved, and, when asked, every entry of the target is
// renumbered in the user order with the dropped block at the drop position
// (the browser's sort then switches to "Custom"). The moves are made in the
// constructor (which throws 1 on failure, after taking back what it moved);
// the renumbering takes effect at the push. Undo and redo replay the record.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "commands/undo/BCommand.h"
#include "commands/selection/SelectionList.h"

#include <QList>

class ThumbOrderCommand : public BCommand
{
public:
    // The browser's sort index of "Custom" (sorting by the user order).
    static constexpr int kCustomSort = 5;

    ThumbOrderCommand(DbID targetId, QList<HID> shownOrder, int dropIndex, int sortBefore,
                      const SelectionList& draggedSelection, bool renumber);

    bool undo() override;
    bool redo() override;
    virtual bool doWork(bool);

    int sortAfter() const { return m_sortAfter; }
    const BUndoData& record() const { return m_undoData; }

private:
    void build(QList<HID>& shownOrder, int dropIndex, const SelectionList& draggedSelection, bool renumber);
    bool finish(bool replayed, int sort);

    bool m_notify = false;
    int m_sortBefore;
    int m_sortAfter;
    DbID m_target;
    BUndoData m_undoData;
};
