// The interface of long-running jobs (folder imports, sidecar writer queues,
// batch output queues) through which anybody can ask a job for its name, its
// progress counters and its pause and cancel state, and the snapshot of that
// state that the job status hub delivers to the progress panel.
#pragma once

#include <QString>

#include <atomic>

struct WorkStatus
{
    int id = -1;
    QString name;
    QString description;
    QString currentJob;
    QString currentItem;
    int remaining = 0;
    int completed = 0;
    int totalJobs = 0;
    bool paused = false;
    bool idle = false;
    bool pausable = false;
    bool cancelable = false;
    bool complete = false;
    bool cancelled = false;
};

// A mixin for job classes. Constructing it takes the next job id (0, 1, ...;
// never reused while the program runs) and registers the job with the hub.
//
// The hub calls setPaused and cancel from the GUI thread at any time while
// the job is registered, so a job class must call unregisterJob() first
// thing in its destructor: after that the hub no longer reaches it, and
// nothing calls into a half-destroyed job.
class Workie
{
public:
    Workie();
    Workie(const Workie&) = delete;
    Workie& operator=(const Workie&) = delete;
    // Unregisters a job whose class did not (too late to be safe; logged).
    virtual ~Workie();

    int jobId() const { return m_id; }

    virtual QString name() = 0;
    virtual QString description() = 0;
    virtual QString currentJob() = 0;
    virtual QString currentItem() = 0;
    virtual int remaining() = 0;
    virtual int completed() = 0;
    virtual int totalJobs() = 0;
    virtual bool isPaused() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isIdle() = 0;
    virtual void cancel() {}
    virtual bool isPausable() { return false; }
    virtual bool isCancelable() { return false; }
    virtual bool isComplete() = 0;
    virtual bool isCancelled() = 0;

protected:
    // Takes the job out of the hub, which posts its removal; waits for a
    // hub call into the job that is under way. Idempotent.
    void unregisterJob();

private:
    const int m_id;
    std::atomic<bool> m_registered{false};
};
