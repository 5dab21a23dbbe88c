// Runs tasks on Qt's global thread pool, once or in a loop, returning at once
// or waiting for the outcome through a BlockTaskNotifiee. Every entry point
// takes ownership of the task (and of a separate iterator).
#pragma once

#include <QSharedPointer>
#include <QVariant>
#include <QWeakPointer>

class BlockTaskNotifiee;
class ForIterator;
class RunningTask;
class TaskNotifiee;

class RunnableTask
{
public:
    static void asyncRun(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee);
    static QVariant blockRun(RunningTask* task, QSharedPointer<BlockTaskNotifiee> const& notifiee);
    static void asyncFor(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee, ForIterator* iterator);
    static QVariant blockFor(RunningTask* task, QSharedPointer<BlockTaskNotifiee> const& notifiee,
                             ForIterator* iterator);
};
