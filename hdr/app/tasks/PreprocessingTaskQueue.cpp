#include "app/tasks/PreprocessingTaskQueue.h"

#include "app/base/HDRException.h"
#include "app/tasks/QueueableTask.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"

#include <QWeakPointer>

PreprocessingTaskQueue::PreprocessingTaskQueue(QSharedPointer<TaskNotifiee> const& notifiee)
    : m_notifiee(notifiee), m_worker(std::make_unique<QueueableTask>())
{
    // First receiver of the signal: availability is settled before anybody
    // else hears that the queue started or stopped.
    connect(this, &PreprocessingTaskQueue::workingStatusChanged, this, &PreprocessingTaskQueue::onWorkingStatusChanged);
}

PreprocessingTaskQueue::~PreprocessingTaskQueue()
{
    delete m_working;
    for (TaskCreateable* creator : m_pending)
        delete creator;
}

bool PreprocessingTaskQueue::canQueue(TaskCreateable::TaskType type) const
{
    if (type < TaskCreateable::Do || type > TaskCreateable::Redo)
        return false;
    return m_available[type];
}

void PreprocessingTaskQueue::queue(TaskCreateable* creator)
{
    if (!creator)
        throw InvalidArgumentException(QStringLiteral("null createable"));
    if (m_working) {
        m_pending.push_back(creator);
        return;
    }
    startCreator(creator);
}

void PreprocessingTaskQueue::startNextIfPossible()
{
    endWorking();
    if (m_pending.empty())
        return;
    TaskCreateable* next = m_pending.front();
    m_pending.pop_front();
    startCreator(next);
}

void PreprocessingTaskQueue::clearQueue()
{
    endWorking();
    for (TaskCreateable* creator : m_pending)
        delete creator;
    m_pending.clear();
}

void PreprocessingTaskQueue::start()
{
    m_worker->start(QThread::InheritPriority);
    setAvailable(TaskCreateable::Undo, false);
    setAvailable(TaskCreateable::Redo, false);
}

void PreprocessingTaskQueue::waitTillFinish()
{
    m_worker->quit();
    m_worker->wait();
}

void PreprocessingTaskQueue::disableUndo()
{
    setAvailable(TaskCreateable::Undo, false);
}

void PreprocessingTaskQueue::onWorkingStatusChanged(bool working)
{
    if (!m_pending.empty())
        return;
    setAvailable(TaskCreateable::Redo, !working);
    setAvailable(TaskCreateable::Undo, !working);
}

void PreprocessingTaskQueue::setAvailable(TaskCreateable::TaskType type, bool available)
{
    if (m_available[type] == available)
        return;
    m_available[type] = available;
    emit statusChanged(type, available);
}

void PreprocessingTaskQueue::endWorking()
{
    if (!m_working)
        return;
    if (m_deferredInline == m_working)
        m_deferredInline = nullptr;
    delete m_working;
    m_working = nullptr;
    emit workingStatusChanged(false);
}

void PreprocessingTaskQueue::startCreator(TaskCreateable* creator)
{
    m_working = creator;
    emit workingStatusChanged(true);
    if (creator->isAsync()) {
        m_worker->asyncQueueTask(creator->create(), m_notifiee.toWeakRef());
        return;
    }
    if (m_runningInline) {
        m_deferredInline = creator;
        return;
    }
    struct InlineRun
    {
        explicit InlineRun(PreprocessingTaskQueue* queue) : m_queue(queue) { m_queue->m_runningInline = true; }
        ~InlineRun()
        {
            m_queue->m_runningInline = false;
            m_queue->m_deferredInline = nullptr;
        }
        PreprocessingTaskQueue* m_queue;
    } run(this);
    TaskCreateable* next = creator;
    while (next) {
        m_deferredInline = nullptr;
        m_worker->syncQueueTask(next->create(), m_notifiee);
        // Ending a deferred maker (a clear in between) forgets it as well.
        next = m_deferredInline;
    }
}
