// Scheduler overhead against QThreadPool on the same machine and run, with 2,
// 4 and 8 workers fed by one submitting thread or by four, and the latency of
// one urgent task submitted behind a long queue. CPU time is the whole
// process's: what workers burn looking for work counts.
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMRequestor.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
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

constexpr int kTasks = 400000;

// A resource of its own per worker count; like the program's, never destroyed.
TMResource* resourceWith(int workers)
{
    static std::map<int, TMResource*> resources;
    TMResource*& resource = resources[workers];
    if (!resource)
        resource = new TMResource(workers, 80, nullptr);
    return resource;
}

// Calls submit(i) for every i below n, from the calling thread or split
// among several threads.
template <class Submit>
void submitAll(int submitters, int n, const Submit& submit)
{
    if (submitters == 1) {
        for (int i = 0; i < n; ++i)
            submit(i);
        return;
    }
    std::vector<std::thread> threads;
    for (int s = 0; s < submitters; ++s) {
        threads.emplace_back([&, s] {
            for (int i = s * n / submitters; i < (s + 1) * n / submitters; ++i)
                submit(i);
        });
    }
    for (std::thread& t : threads)
        t.join();
}

void setCounters(benchmark::State& state, int workers, int submitters)
{
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["workers"] = workers;
    state.counters["submitters"] = submitters;
    state.counters["ns/task"] = benchmark::Counter(double(state.iterations()) * kTasks,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                   benchmark::Counter::OneK::kIs1000);
}

void BM_SchedulerTrivialTasks(benchmark::State& state, int workers, int submitters)
{
    TMResource* resource = resourceWith(workers);
    Countdown done;
    std::vector<std::unique_ptr<TrivialTask>> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(std::make_unique<TrivialTask>(resource, &done));
    for (auto _ : state) {
        done.reset(kTasks);
        submitAll(submitters, kTasks, [&](int i) { TMMangler::instance()->run(tasks[i].get()); });
        done.wait();
    }
    setCounters(state, workers, submitters);
}

void BM_QThreadPoolTrivialTasks(benchmark::State& state, int workers, int submitters)
{
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    Countdown done;
    std::vector<std::unique_ptr<TrivialRunnable>> runnables;
    runnables.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        runnables.push_back(std::make_unique<TrivialRunnable>(&done));
    for (auto _ : state) {
        done.reset(kTasks);
        submitAll(submitters, kTasks, [&](int i) { pool.start(runnables[i].get()); });
        done.wait();
    }
    pool.waitForDone();
    setCounters(state, workers, submitters);
}

// Registered in pairs, so that each pair is measured under the same load.
void registerOverheadPairs()
{
    for (int workers : {2, 4, 8}) {
        for (int submitters : {1, 4}) {
            const std::string suffix = "/workers:" + std::to_string(workers) + "/submitters:" +
                                       std::to_string(submitters);
            benchmark::RegisterBenchmark(("BM_SchedulerTrivialTasks" + suffix).c_str(), BM_SchedulerTrivialTasks,
                                         workers, submitters)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
            benchmark::RegisterBenchmark(("BM_QThreadPoolTrivialTasks" + suffix).c_str(),
                                         BM_QThreadPoolTrivialTasks, workers, submitters)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
        }
    }
}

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
    registerOverheadPairs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
