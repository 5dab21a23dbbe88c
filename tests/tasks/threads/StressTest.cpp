// A seeded run of the whole engine at once: a few hundred assets in
// dependency chains on two resources, computed by blocking waits and by
// yielding inside workers, waited for from outside threads, purged, lifted
// and dropped by a requestor, while another thread keeps trying to halt
// everything. Each case alone is tested elsewhere; here they combine.
//
// Invariants: everything completes (no thread waits beside a free slot); a
// wait that returns 0 sees valid, correct data, and a failed one the error
// its dependency chain must give; at the end every slot is free and nothing
// is queued.
#include "TaskTestSupport.h"

#include "tasks/threads/AutoUser.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using tasktest::waitUntil;

namespace {

constexpr int kAssets = 300;

struct Plan
{
    std::vector<std::vector<int>> deps;
    std::vector<bool> blocking; // waits for its dependencies with waitBlock
    std::vector<int> ownError;  // the error its own computation fails with
    std::vector<quint64> value; // expected data
    std::vector<int> error;     // expected result of a wait

    explicit Plan(std::mt19937& rng)
        : deps(kAssets), blocking(kAssets), ownError(kAssets), value(kAssets), error(kAssets)
    {
        for (int i = 0; i < kAssets; ++i) {
            const int n = i == 0 ? 0 : int(rng() % 3);
            for (int k = 0; k < n; ++k) {
                // Mostly recent ones, so that chains grow long.
                const int back = 1 + int(rng() % std::min(i, 12));
                deps[i].push_back(i - back);
            }
            blocking[i] = rng() % 4 == 0;
            ownError[i] = rng() % 25 == 0 ? 100 + i : 0;
            value[i] = quint64(i) * 1000003u;
            for (int d : deps[i]) {
                value[i] = value[i] * 31 + value[d];
                if (error[i] == 0)
                    error[i] = error[d];
            }
            if (error[i] == 0)
                error[i] = ownError[i];
        }
    }
};

struct Violations
{
    std::atomic<int> count{0};
    std::mutex mutex;
    QString first;
    void add(const QString& what)
    {
        if (count.fetch_add(1) == 0) {
            std::lock_guard<std::mutex> locker(mutex);
            first = what;
        }
    }
};

class StressAsset : public Asset
{
public:
    StressAsset(int index, TMResource* resource, const Plan& plan, std::vector<StressAsset*>& all,
                Violations& violations)
        : Asset(BaseAssetPtr(), tasktest::plainAllocator()), m_index(index), m_resource(resource), m_plan(plan),
          m_all(all), m_violations(violations)
    {
    }

    TMResource* resource() const override { return m_resource; }
    bool valid() override { return m_valid.load(); }
    void purge() override
    {
        // A purged asset hands out garbage: readers must never see it.
        std::lock_guard<std::mutex> locker(m_dataLock);
        m_valid.store(false);
        m_value.store(0xBAD);
    }
    quint64 value() const { return m_value.load(); }

    TMReturnStatus run() override
    {
        quint64 value = quint64(m_index) * 1000003u;
        for (int d : m_plan.deps[m_index]) {
            StressAsset* dep = m_all[d];
            AutoUser user;
            int error = Asset::kNotReady;
            if (m_plan.blocking[m_index])
                error = dep->waitBlock(user);
            if (error == Asset::kNotReady) {
                // Not allowed to block (or yielding by choice): the use
                // keeps the data from being purged once it is there.
                user.add(dep);
                TMWaitList* list = dep->waitRedispatch();
                if (!dep->valid()) {
                    if (blockedOn() == list && lastWaitError() != 0) {
                        error = lastWaitError();
                        list->unlock();
                    } else {
                        return TMReturnStatus(TMReturnStatus::Wait, list);
                    }
                } else {
                    error = 0;
                    list->unlock();
                }
            }
            if (error != 0)
                return complete(error, 0);
            if (!dep->valid() || dep->value() != m_plan.value[d])
                m_violations.add(QStringLiteral("asset %1 read dependency %2 invalid or wrong").arg(m_index).arg(d));
            value = value * 31 + dep->value();
        }
        return complete(m_plan.ownError[m_index], value);
    }

private:
    TMReturnStatus complete(int error, quint64 value)
    {
        if (error == 0) {
            // A purge may come at any time, even now: data and validity
            // change together, as under a real asset's lock.
            std::lock_guard<std::mutex> locker(m_dataLock);
            m_value.store(value);
            m_valid.store(true);
        }
        waitList()->lock();
        waitList()->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }

    const int m_index;
    TMResource* m_resource;
    const Plan& m_plan;
    std::vector<StressAsset*>& m_all;
    Violations& m_violations;
    std::mutex m_dataLock;
    std::atomic<bool> m_valid{false};
    std::atomic<quint64> m_value{0};
};

struct NoDispatcher : TMResourceDispatcher
{
    void aboutToDispatch(TMResource*) override {}
};

} // namespace

TEST(StressTest, WaitsPurgesPrioritiesAndHaltsTogetherKeepTheEngineLiveAndCorrect)
{
    const unsigned seed = 20261217;
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    std::mt19937 rng(seed);
    const Plan plan(rng);

    // Few slots and few block permits, so that lending, reintegration and
    // refused blocking all happen often.
    TMResource* cpu = tasktest::newResource(2, 6);
    TMResource* io = tasktest::newResource(1, 3);
    static NoDispatcher noDispatcher;
    TMResource* gui = tasktest::newResource(1, 0, &noDispatcher);

    Violations violations;
    std::vector<StressAsset*> all(kAssets);
    std::vector<AssetPtr<StressAsset>> handles;
    for (int i = 0; i < kAssets; ++i) {
        handles.emplace_back(new StressAsset(i, i % 4 == 0 ? io : cpu, plan, all, violations));
        all[i] = handles.back().get();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> waits{0}, halts{0}, purges{0};
    const int waiterCount = 4;
    tasktest::Latch waitersDone(waiterCount);
    std::vector<std::thread> waiters;
    for (int w = 0; w < waiterCount; ++w) {
        waiters.emplace_back([&, w] {
            std::mt19937 local(seed + 1 + w);
            for (int k = 0; k < 150; ++k) {
                // Later assets have the longest chains.
                const int i = kAssets - 1 - int(local() % (k < 20 ? 30 : kAssets));
                AutoUser user;
                const int error = all[i]->waitBlock(user);
                waits.fetch_add(1);
                if (error != plan.error[i])
                    violations.add(QStringLiteral("wait for %1 gave %2, expected %3").arg(i).arg(error).arg(plan.error[i]));
                else if (error == 0 && (!all[i]->valid() || all[i]->value() != plan.value[i]))
                    violations.add(QStringLiteral("wait for %1 gave 0 with invalid or wrong data").arg(i));
            }
            waitersDone.countDown();
        });
    }
    std::thread purger([&] {
        std::mt19937 local(seed + 10);
        while (!stop.load()) {
            handles[local() % kAssets]->doPurge();
            purges.fetch_add(1);
            std::this_thread::yield();
        }
    });
    std::thread churn([&] {
        std::mt19937 local(seed + 11);
        TMRequestor requestor;
        requestor.setBasePriority(500);
        while (!stop.load()) {
            StressAsset* a = all[local() % kAssets];
            if (requestor.hasTask(a))
                requestor.removeTask(a, true);
            else
                requestor.addTask(a, int(local() % 1000) - 500);
        }
    });
    // As the shut-down dialog does, but letting go again after a success so
    // that the run goes on.
    std::thread halter([&] {
        while (!stop.load()) {
            if (ResourceManager::haltAll(cpu, io, gui)) {
                halts.fetch_add(1);
                std::this_thread::yield();
                for (TMResource* r : {cpu, io, gui})
                    r->releaseRunSlots(r->maxConcurrent());
            }
            std::this_thread::yield();
        }
    });

    // A hang guard: a waiter stuck for good cannot be joined, so report what
    // the resources look like and end the run.
    if (!waitersDone.wait(60000)) {
        std::fprintf(stderr, "StressTest hung (seed %u): cpu slots free %d, queued %d, reintegrating %d; "
                             "io slots free %d, queued %d, reintegrating %d\n",
                     seed, cpu->runSlots().available(), cpu->queuedCount(), int(cpu->reintegrationPending()),
                     io->runSlots().available(), io->queuedCount(), int(io->reintegrationPending()));
        std::abort();
    }
    for (std::thread& t : waiters)
        t.join();
    stop.store(true);
    for (std::thread* t : {&purger, &churn, &halter})
        t->join();

    EXPECT_EQ(violations.count.load(), 0) << violations.first.toStdString();
    EXPECT_EQ(waits.load(), waiterCount * 150);
    ASSERT_TRUE(waitUntil([&] {
        for (StressAsset* a : all) {
            if (a->isQueued())
                return false;
        }
        return cpu->runSlots().available() == 2 && io->runSlots().available() == 1;
    })) << "cpu slots free " << cpu->runSlots().available() << ", io slots free " << io->runSlots().available();
    EXPECT_EQ(cpu->queuedCount(), 0);
    EXPECT_EQ(io->queuedCount(), 0);
    EXPECT_FALSE(cpu->reintegrationPending());
    EXPECT_FALSE(io->reintegrationPending());
    EXPECT_EQ(gui->runSlots().available(), 1);
    RecordProperty("purges", purges.load());
    RecordProperty("halts", halts.load());
}
