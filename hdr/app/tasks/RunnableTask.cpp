#include "app/tasks/RunnableTask.h"

#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"
#include "app/tasks/TaskRunnable.h"

#include <QThreadPool>

namespace {

void start(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee)
{
    auto* runnable = new Private::TaskRunnable(task, notifiee);
    handOff(runnable);
    QThreadPool::globalInstance()->start(runnable, 0);
}

// The iterator is either the task itself or a separate object we now own.
void discard(RunningTask* task, ForIterator* iterator)
{
    if (iterator && dynamic_cast<ForIterator*>(task) != iterator)
        delete iterator;
    delete task;
}

} // namespace

void RunnableTask::asyncRun(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee)
{
    if (!task || !notifiee.toStrongRef()) {
        delete task;
        throw InvalidArgumentException(QStringLiteral("null task"));
    }
    start(task, notifiee);
}

QVariant RunnableTask::blockRun(RunningTask* task, QSharedPointer<BlockTaskNotifiee> const& notifiee)
{
    if (!task || !notifiee) {
        delete task;
        throw InvalidArgumentException(QStringLiteral("null task"));
    }
    start(task, notifiee.staticCast<TaskNotifiee>().toWeakRef());
    return notifiee->exec();
}

void RunnableTask::asyncFor(RunningTask* task, QWeakPointer<TaskNotifiee> const& notifiee, ForIterator* iterator)
{
    if (!task || !iterator || !notifiee.toStrongRef()) {
        discard(task, iterator);
        throw InvalidArgumentException(QStringLiteral("null task"));
    }
    const unsigned int count = iterator->iterationCount();
    {
        const QSharedPointer<TaskNotifiee> alive = notifiee.toStrongRef();
        if (!alive) {
            discard(task, iterator);
            throw InvalidArgumentException(QStringLiteral("null notifiee"));
        }
        // Progress receivers and notifiees read the number of parts from here.
        alive->setProperty("SequenceCount", QVariant::fromValue(count));
    }
    QSharedPointer<RunningTask> shared(task);
    QSharedPointer<ForIterator> sharedIterator;
    if (dynamic_cast<ForIterator*>(task) == iterator)
        sharedIterator = qSharedPointerDynamicCast<ForIterator>(shared);
    else
        sharedIterator = QSharedPointer<ForIterator>(iterator);
    start(new Private::ForRunningTask(shared, sharedIterator, notifiee), notifiee);
}

QVariant RunnableTask::blockFor(RunningTask* task, QSharedPointer<BlockTaskNotifiee> const& notifiee,
                                ForIterator* iterator)
{
    if (!notifiee) {
        discard(task, iterator);
        throw InvalidArgumentException(QStringLiteral("null task"));
    }
    asyncFor(task, notifiee.staticCast<TaskNotifiee>().toWeakRef(), iterator);
    return notifiee->exec();
}
