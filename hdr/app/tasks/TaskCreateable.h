// The maker of one fine-tune task. The queue keeps makers, not tasks: a task
// is made only when its turn comes, so it starts from the image all earlier
// tasks have left.
#pragma once

#include "app/base/UndoCommand.h"

class RunningTask;

class TaskCreateable
{
public:
    enum TaskType : qint32 { Do = 0, Undo = 1, Redo = 2, Other = 3 };

    virtual ~TaskCreateable();
    virtual TaskType creationType() const = 0;
    // The caller owns the task.
    virtual RunningTask* create() = 0;
    // True: runs on the queue's worker thread; false: inline on the caller's.
    virtual bool isAsync() const = 0;
    virtual bool hasCommandType() const;
    // Throws NotSupportedException unless hasCommandType().
    virtual UndoCommand::CommandType commandType() const;
};
