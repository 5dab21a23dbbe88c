#include "tasks/assets/WorkieHub.h"

#include <QDebug>

namespace {

std::atomic<int> s_nextJobId{0};

struct BatchControllerWake
{
    std::mutex lock;
    std::function<void()> wake;
};

BatchControllerWake& batchControllerWake()
{
    static BatchControllerWake w;
    return w;
}

} // namespace

WorkProgressPanel* WorkProgressPanel::s_instance = nullptr;

// Workie ----------------------------------------------------------------

Workie::Workie() : m_id(s_nextJobId.fetch_add(1))
{
    WorkieHub::registerJob(this);
    m_registered.store(true);
}

Workie::~Workie()
{
    if (m_registered.load()) {
        qWarning("Workie %d: destroyed while registered; the job class must unregister first", m_id);
        unregisterJob();
    }
}

void Workie::unregisterJob()
{
    if (m_registered.exchange(false))
        WorkieHub::instance()->doUnregister(this);
}

// WorkieHub -------------------------------------------------------------

WorkieHub* WorkieHub::instance()
{
    static WorkieHub* hub = new WorkieHub;
    return hub;
}

void WorkieHub::registerJob(Workie* job)
{
    WorkieHub* hub = instance();
    std::lock_guard<std::mutex> locker(hub->m_lock);
    hub->m_jobs.insert(job->jobId(), job);
}

void WorkieHub::doUnregister(Workie* job)
{
    std::lock_guard<std::mutex> locker(m_lock);
    auto it = m_jobs.find(job->jobId());
    if (it == m_jobs.end() || it.value() != job)
        return;
    m_jobs.erase(it);
    // Posted under the lock, after every status the job posted before.
    NotifyWorkieRemoved removed(job->jobId());
}

void WorkieHub::jobChanged(Workie* job)
{
    WorkStatus status;
    status.id = job->jobId();
    status.name = job->name();
    status.description = job->description();
    status.currentJob = job->currentJob();
    status.currentItem = job->currentItem();
    status.remaining = job->remaining();
    status.completed = job->completed();
    status.totalJobs = job->totalJobs();
    status.paused = job->isPaused();
    status.idle = job->isIdle();
    status.pausable = job->isPausable();
    status.cancelable = job->isCancelable();
    status.complete = job->isComplete();
    status.cancelled = job->isCancelled();
    NotifyWorkStatusChanged changed(status);
}

void WorkieHub::doPauseJob(int id, bool pause)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (Workie* job = m_jobs.value(id, nullptr))
            job->setPaused(pause);
    }
    wakeBatchController();
}

void WorkieHub::doCancelJob(int id)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (Workie* job = m_jobs.value(id, nullptr)) {
        job->cancel();
        jobChanged(job);
    }
}

bool WorkieHub::isRegistered(int id)
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_jobs.contains(id);
}

void WorkieHub::wakeBatchController()
{
    std::function<void()> wake;
    {
        BatchControllerWake& w = batchControllerWake();
        std::lock_guard<std::mutex> locker(w.lock);
        wake = w.wake;
    }
    if (wake)
        wake();
}

void WorkieHub::setBatchControllerWake(std::function<void()> wake)
{
    BatchControllerWake& w = batchControllerWake();
    std::lock_guard<std::mutex> locker(w.lock);
    w.wake = std::move(wake);
}

// Notifications -----------------------------------------------------------

NotifyWorkStatusChanged::NotifyWorkStatusChanged(const WorkStatus& status)
{
    AssetHub::instance()->send(new NotifyWorkStatusChanged(true, status));
}

namespace {

std::function<void(const WorkStatus&)>& workStatusListener()
{
    static std::function<void(const WorkStatus&)> listener;
    return listener;
}

} // namespace

void WorkieHub::setStatusListener(std::function<void(const WorkStatus&)> listener)
{
    workStatusListener() = std::move(listener);
}

void NotifyWorkStatusChanged::run()
{
    if (WorkProgressPanel* panel = WorkProgressPanel::s_instance)
        panel->updateJob(m_status);
    if (workStatusListener())
        workStatusListener()(m_status);
}

NotifyWorkieRemoved::NotifyWorkieRemoved(int id)
{
    AssetHub::instance()->send(new NotifyWorkieRemoved(true, id));
}

void NotifyWorkieRemoved::run()
{
    if (WorkProgressPanel* panel = WorkProgressPanel::s_instance)
        panel->removeJob(m_id);
}
