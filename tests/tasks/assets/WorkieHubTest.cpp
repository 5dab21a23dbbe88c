#include "TaskTestSupport.h"

#include "tasks/assets/WorkieHub.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>

using tasktest::drainNotifications;

namespace {

class Job : public Workie
{
public:
    ~Job() override { unregisterJob(); }

    QString name() override { return QStringLiteral("Export"); }
    QString description() override { return QStringLiteral("to JPEG"); }
    QString currentJob() override { return QStringLiteral("batch"); }
    QString currentItem() override { return item; }
    int remaining() override { return total - done; }
    int completed() override { return done; }
    int totalJobs() override { return total; }
    bool isPaused() override { return paused.load(); }
    void setPaused(bool p) override
    {
        paused.store(p);
        pauseCalls.fetch_add(1);
    }
    bool isIdle() override { return false; }
    void cancel() override { cancelled.store(true); }
    bool isPausable() override { return true; }
    bool isCancelable() override { return true; }
    bool isComplete() override { return done == total; }
    bool isCancelled() override { return cancelled.load(); }

    QString item = QStringLiteral("a.nef");
    int done = 0;
    int total = 3;
    std::atomic<bool> paused{false};
    std::atomic<bool> cancelled{false};
    std::atomic<int> pauseCalls{0};
};

// Records what reaches the progress panel, as text.
class Panel : public WorkProgressPanel
{
public:
    Panel() { s_instance = this; }
    ~Panel() override { s_instance = nullptr; }

    void updateJob(WorkStatus s) override
    {
        log.append(QStringLiteral("%1 %2 %3 %4/%5 %6%7%8")
                       .arg(s.id)
                       .arg(s.name, s.currentItem)
                       .arg(s.completed)
                       .arg(s.totalJobs)
                       .arg(s.paused ? "p" : "-", s.cancelled ? "c" : "-", s.complete ? "!" : "-"));
    }
    void removeJob(int id) override { log.append(QStringLiteral("%1 removed").arg(id)); }

    QStringList log;
};

} // namespace

TEST(WorkieHubTest, SnapshotsReachThePanelInOrderBeforeTheRemoval)
{
    drainNotifications();
    Panel panel;
    auto* job = new Job;
    auto* next = new Job;
    const int id = job->jobId();
    EXPECT_EQ(next->jobId(), id + 1);
    EXPECT_TRUE(WorkieHub::instance()->isRegistered(id));

    WorkieHub::jobChanged(job);
    // A snapshot is taken when posted: later changes do not alter it.
    job->done = 1;
    job->item = QStringLiteral("b.nef");
    std::thread worker([job] { WorkieHub::jobChanged(job); });
    worker.join();
    delete job;
    // A job that never reported produces only its removal.
    delete next;
    EXPECT_FALSE(WorkieHub::instance()->isRegistered(id));
    drainNotifications();

    EXPECT_EQ(panel.log, (QStringList{QStringLiteral("%1 Export a.nef 0/3 ---").arg(id),
                                      QStringLiteral("%1 Export b.nef 1/3 ---").arg(id),
                                      QStringLiteral("%1 removed").arg(id),
                                      QStringLiteral("%1 removed").arg(id + 1)}));
}

TEST(WorkieHubTest, PanelPausesAndCancelsById)
{
    drainNotifications();
    Panel panel;
    // Counted per run: the test must pass however often the process runs it.
    std::atomic<int> wakes{0};
    WorkieHub::setBatchControllerWake([&wakes] { wakes.fetch_add(1); });
    WorkieHub* hub = WorkieHub::instance();
    {
        Job job;
        hub->doPauseJob(job.jobId(), true);
        EXPECT_TRUE(job.paused.load());
        EXPECT_EQ(wakes.load(), 1);
        // An id that was never registered still wakes the batch controller.
        hub->doPauseJob(-5, true);
        EXPECT_EQ(wakes.load(), 2);
        EXPECT_EQ(job.pauseCalls.load(), 1);

        // Cancelling publishes the job's new state; an unknown id does nothing.
        hub->doCancelJob(-5);
        hub->doCancelJob(job.jobId());
        EXPECT_TRUE(job.cancelled.load());
        drainNotifications();
        EXPECT_EQ(panel.log, QStringList{QStringLiteral("%1 Export a.nef 0/3 pc-").arg(job.jobId())});
    }
    WorkieHub::setBatchControllerWake({});
    drainNotifications();
}

TEST(WorkieHubTest, WithoutAPanelStatusesAreDropped)
{
    {
        Job job;
        WorkieHub::jobChanged(&job);
    }
    drainNotifications();
    Panel panel;
    drainNotifications();
    EXPECT_TRUE(panel.log.isEmpty());
}

TEST(WorkieHubTest, TheHubNeverCallsIntoAJobBeingDestroyed)
{
    // The GUI side pauses and cancels whatever ids it knows while jobs come
    // and go on another thread. A job leaves the hub before its own part is
    // torn down, so no call can reach a half-destroyed job.
    std::atomic<int> lastId{-1};
    std::atomic<bool> stop{false};
    std::thread panel([&] {
        while (!stop.load()) {
            const int id = lastId.load();
            WorkieHub::instance()->doPauseJob(id, true);
            WorkieHub::instance()->doCancelJob(id);
        }
    });
    for (int i = 0; i < 500; ++i) {
        auto* job = new Job;
        lastId.store(job->jobId());
        delete job;
    }
    stop.store(true);
    panel.join();
    drainNotifications();

    // After unregistering, the hub reaches the job no more.
    {
        struct Quiet : Job
        {
            void leave() { unregisterJob(); }
        } quiet;
        quiet.leave();
        WorkieHub::instance()->doPauseJob(quiet.jobId(), true);
        EXPECT_EQ(quiet.pauseCalls.load(), 0);
    }
    drainNotifications();
}
