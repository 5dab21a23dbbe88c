// Whether the task a decode runs for was called off: the scheduler marks a
// cancelled task with a negative priority, and long loops check it to stop
// early. No task (a synchronous call) is never cancelled.
#pragma once

#include "tasks/threads/TmTask.h"

inline bool taskCancelled(TmTask* task)
{
    return task && task->priority() < 0;
}
