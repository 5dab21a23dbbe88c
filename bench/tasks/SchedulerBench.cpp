// Scheduler overhead against QThreadPool on the same machine and run, and the
// latency of one urgent task submitted behind a long queue.
#include "tasks/ResourceManager.h"
#include "tasks/TMMangler.h"
#include "tasks/TMRequestor.h"
#include "tasks/TMResource.h"
#include "tasks/TMWaitList.h"
#include "tasks/TmTask.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Opens when the count reaches zero.
class Countdown
{
public:
    void reset(int n) { m_left.store(n); }
    void countDown()
    {
        if (m_left.fetch_sub(1) == 1) {
            QMutexLocker locker(&m_mutex);
            m_done = true;
            m_cond.wakeAll();
        }
    }
    void wait()
    {
        QMutexLocker locker(&m_mutex);
        while (!m_done)
            m_cond.wait(&m_mutex);
        m_done = false;
    }

private:
    std::atomic<int> m_left{0};
    QMutex m_mutex;
    QWaitCondition m_cond;
    bool m_done = false;
};

class TrivialTask : public TmTask
{
public:
    TrivialTask(TMResource* resource, Countdown* done) : m_resource(resource), m_done(done) {}
    TMResource* resource() const override { return m_resource; }
    int waitListPriority() override { return 0; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }
    // The scheduler's last touch of a finished task.
    void dequeued() override { m_done->countDown(); }
    QList<TMWaitList*> waitLists() override { return {}; }

private:
    TMResource* m_resource;
    Countdown* m_done;
};

class TrivialRunnable : public QRunnable
{
public:
    explicit TrivialRunnable(Countdown* done) : m_done(done) { setAutoDelete(false); }
    void run() override { m_done->countDown(); }

private:
    Countdown* m_done;
};

constexpr int kTasks = 1000000;

void BM_SchedulerTrivialTasks(benchmark::State& state)
{
    TMResource* cpu = ResourceManager::cpu();
    Countdown done;
    std::vector<std::unique_ptr<TrivialTask>> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(std::make_unique<TrivialTask>(cpu, &done));
    for (auto _ : state) {
        done.reset(kTasks);
        for (auto& task : tasks)
            TMMangler::instance()->run(task.get());
        done.wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["workers"] = cpu->maxConcurrent();
}
BENCHMARK(BM_SchedulerTrivialTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QThreadPoolTrivialTasks(benchmark::State& state)
{
    QThreadPool pool;
    pool.setMaxThreadCount(ResourceManager::cpu()->maxConcurrent());
    Countdown done;
    std::vector<std::unique_ptr<TrivialRunnable>> runnables;
    runnables.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        runnables.push_back(std::make_unique<TrivialRunnable>(&done));
    for (auto _ : state) {
        done.reset(kTasks);
        for (auto& runnable : runnables)
            pool.start(runnable.get());
        done.wait();
    }
    pool.waitForDone();
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["workers"] = pool.maxThreadCount();
}
BENCHMARK(BM_QThreadPoolTrivialTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Work of a few microseconds, so the queue does not drain before the urgent
// task arrives.
class BusyTask : public TrivialTask
{
public:
    using TrivialTask::TrivialTask;
    TMReturnStatus run() override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
        while (std::chrono::steady_clock::now() < end) {
        }
        return TMReturnStatus(TMReturnStatus::Done, nullptr);
    }
};

class UrgentTask : public TrivialTask
{
public:
    using TrivialTask::TrivialTask;
    TMReturnStatus run() override
    {
        started = std::chrono::steady_clock::now();
        return TMReturnStatus(TMReturnStatus::Done, nullptr);
    }
    std::chrono::steady_clock::time_point started;
};

void BM_UrgentTaskBehindQueue(benchmark::State& state)
{
    const int queued = int(state.range(0));
    TMResource* cpu = ResourceManager::cpu();
    Countdown done;
    std::vector<std::unique_ptr<BusyTask>> busy;
    for (int i = 0; i < queued; ++i)
        busy.push_back(std::make_unique<BusyTask>(cpu, &done));
    UrgentTask urgent(cpu, &done);
    TMRequestor gui;
    gui.setBasePriority(1111111);
    gui.addTask(&urgent, 0);
    for (auto _ : state) {
        done.reset(queued + 1);
        for (auto& task : busy)
            TMMangler::instance()->run(task.get());
        const auto submitted = std::chrono::steady_clock::now();
        TMMangler::instance()->run(&urgent);
        done.wait();
        state.SetIterationTime(std::chrono::duration<double>(urgent.started - submitted).count());
    }
    gui.removeTask(&urgent, true);
}
// Each iteration drains the whole queue, so a fixed number of them.
BENCHMARK(BM_UrgentTaskBehindQueue)->Arg(10000)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ResourceManager resources;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
