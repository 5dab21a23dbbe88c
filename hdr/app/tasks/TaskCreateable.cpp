#include "app/tasks/TaskCreateable.h"

#include "app/base/HDRException.h"

TaskCreateable::~TaskCreateable() = default;

bool TaskCreateable::hasCommandType() const
{
    return false;
}

UndoCommand::CommandType TaskCreateable::commandType() const
{
    throw NotSupportedException();
}
