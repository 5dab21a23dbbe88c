// The registry of live jobs by job id. Whenever a job says that it changed,
// the hub takes a snapshot of its state and delivers it to the progress panel
// on the GUI thread through the asset hub, in the order of the changes and
// before the job's removal. The panel pauses and cancels jobs by id through
// the hub, and the shut-down dialog pauses every batch queue through it.
//
// Registration, unregistration, pausing and cancelling hold the hub's mutex
// (not recursive): a job must not call the hub's locking operations from
// inside setPaused or cancel. jobChanged takes no lock.
#pragma once

#include "tasks/assets/AssetHub.h"
#include "tasks/assets/Workie.h"

#include <QMap>

#include <functional>
#include <mutex>

class WorkieHub
{
public:
    static WorkieHub* instance();

    static void registerJob(Workie* job);
    // Removes the job and posts its removal (once: nothing for a job that is
    // not registered).
    void doUnregister(Workie* job);
    // Posts a snapshot of the job; any thread.
    static void jobChanged(Workie* job);
    // Pauses or resumes the job of that id, then wakes the batch controller
    // whatever the id.
    void doPauseJob(int id, bool pause);
    // Cancels the job of that id and publishes its new state; an unknown id
    // changes nothing.
    void doCancelJob(int id);

    bool isRegistered(int id);

    // The batch controller's wake-up (it looks at its queues again), installed
    // by the batch output engine; nothing until then.
    static void setBatchControllerWake(std::function<void()> wake);
    // Calls the installed wake-up, if any; any thread, no lock held.
    static void wakeBatchController();
    // Hears every status the GUI thread receives, after the progress panel
    // (the queue tables redraw their rows from it); GUI thread only.
    static void setStatusListener(std::function<void(const WorkStatus&)> listener);

private:
    WorkieHub() = default;

    std::mutex m_lock;
    QMap<int, Workie*> m_jobs;
};

// The progress panel's side of the hub: the workspace's progress panel
// implements it and sets s_instance while it exists (GUI thread only).
// Statuses and removals that arrive while there is none are dropped.
class WorkProgressPanel
{
public:
    virtual ~WorkProgressPanel() = default;
    virtual void updateJob(WorkStatus status) = 0;
    virtual void removeJob(int id) = 0;

    static WorkProgressPanel* s_instance;
};

class NotifyWorkStatusChanged : public AssetNotification
{
public:
    explicit NotifyWorkStatusChanged(const WorkStatus& status);
    NotifyWorkStatusChanged(bool, const WorkStatus& status) : m_status(status) {}
    void run() override;

private:
    WorkStatus m_status;
};

class NotifyWorkieRemoved : public AssetNotification
{
public:
    explicit NotifyWorkieRemoved(int id);
    NotifyWorkieRemoved(bool, int id) : m_id(id) {}
    void run() override;

private:
    int m_id;
};
