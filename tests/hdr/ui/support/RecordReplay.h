// Stands in for the control panel's part in undo and redo: every record the
// undo records hand on is queued again, as the same change, on the undo or
// the redo side of the adjustment controller. A clone stroke is replayed as
// an idle wrapper without a stroke pair, as the clone tool does. Without
// `tools` the records of the retouch and geometry tools are left to their
// controllers' replay.
#pragma once

#include <QObject>

class FineTuneQueueableAdjustmentController;
class UndoRecords;

namespace uitest {

class RecordReplay : public QObject
{
public:
    RecordReplay(UndoRecords* records, FineTuneQueueableAdjustmentController* controller, bool tools = true);
    ~RecordReplay() override;

    int replayed() const { return m_replayed; }

private:
    int m_replayed = 0;
};

} // namespace uitest
