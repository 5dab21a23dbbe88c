// What a fine-tune task hands back: its kind and image, and for a do the new
// history record. A carrier never owns the record; whoever applies it gives
// the record to the pivot.
#pragma once

#include "app/images/HDRImage.h"
#include "app/tasks/TaskCreateable.h"

#include <QMetaType>

class UndoCommand;

class TaskResultCarrier
{
public:
    TaskResultCarrier();
    TaskResultCarrier(TaskCreateable::TaskType type, HDRImage const& image);
    TaskResultCarrier(TaskResultCarrier const&) = default;
    TaskResultCarrier& operator=(TaskResultCarrier const&) = default;
    virtual ~TaskResultCarrier();

    TaskCreateable::TaskType type() const { return m_type; }
    HDRImage const& image() const { return m_image; }

    // The meta-type id, registered on first use.
    static int metaTypeId();

private:
    TaskCreateable::TaskType m_type;
    HDRImage m_image;
};

class UndoCommandResultCarrier : public TaskResultCarrier
{
public:
    UndoCommandResultCarrier();
    UndoCommandResultCarrier(TaskCreateable::TaskType type, UndoCommand* command, HDRImage const& image);
    UndoCommandResultCarrier(UndoCommandResultCarrier const&) = default;
    UndoCommandResultCarrier& operator=(UndoCommandResultCarrier const&) = default;
    ~UndoCommandResultCarrier() override;

    UndoCommand* command() const { return m_command; }

    static int metaTypeId();

private:
    UndoCommand* m_command;
};

Q_DECLARE_METATYPE(TaskResultCarrier)
Q_DECLARE_METATYPE(UndoCommandResultCarrier)
