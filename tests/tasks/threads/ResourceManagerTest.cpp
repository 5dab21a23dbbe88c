#include "TaskTestSupport.h"

#include "core/base/Processors.h"
#include "tasks/threads/ResourceManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sched.h>

TEST(ResourceManagerTest, ThreadCountRules)
{
    struct Case
    {
        int ideal, defaultCpu, maxIo, defaultBatch, maxBatch;
    };
    const Case cases[] = {
        {1, 2, 4, 1, 3}, {2, 2, 4, 1, 3}, {4, 4, 4, 2, 4}, {8, 8, 4, 3, 5},
        {12, 12, 6, 4, 6}, {16, 16, 8, 4, 6}, {32, 32, 16, 4, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResourceManager::defaultCpuThreadsFor(c.ideal), c.defaultCpu) << c.ideal;
        EXPECT_EQ(ResourceManager::defaultBatchItemsFor(c.ideal), c.defaultBatch) << c.ideal;
        EXPECT_EQ(ResourceManager::maxBatchItemsFor(c.ideal), c.maxBatch) << c.ideal;
        EXPECT_EQ(ResourceManager::maxIoThreadsFor(c.ideal), c.maxIo) << c.ideal;
    }

    struct CpuCase
    {
        int ideal, maxCpu;
        const char* cores; // null: not set
        int expected;
    };
    const CpuCase cpuCases[] = {
        {8, 0, "0", 1},   {8, 0, "-3", 1},   {8, 0, "many", 1}, {8, 0, "100", 64},
        {8, 0, "48", 48}, {8, 20, nullptr, 8}, {8, 3, nullptr, 3}, {8, 3, "5", 5},
    };
    for (const CpuCase& c : cpuCases) {
        const QByteArray cores(c.cores ? c.cores : "");
        EXPECT_EQ(ResourceManager::cpuThreadsFor(c.ideal, c.maxCpu, c.cores ? &cores : nullptr), c.expected)
            << c.maxCpu << " " << (c.cores ? c.cores : "unset");
    }
    EXPECT_EQ(ResourceManager::ioThreadsFor(8, 10), 4);
    EXPECT_EQ(ResourceManager::ioThreadsFor(16, 10), 8);
    EXPECT_EQ(ResourceManager::ioThreadsFor(8, 0), 1);

    // CORES, which the test environment pins, decides the cpu worker count.
    EXPECT_EQ(ResourceManager::cpu()->maxConcurrent(), qEnvironmentVariableIntValue("CORES"));
    EXPECT_EQ(ResourceManager::io()->maxConcurrent(), 1);
    EXPECT_EQ(ResourceManager::gui()->maxConcurrent(), 1);
}

TEST(ResourceManagerTest, HaltAllTakesEverySlotOrNone)
{
    TMResource* cpu = tasktest::newResource(2);
    TMResource* io = tasktest::newResource(1);
    TMResource* gui = tasktest::newResource(1, 0);

    // With nothing running it succeeds, and queued work is not started.
    ASSERT_TRUE(ResourceManager::haltAll(cpu, io, gui));
    std::atomic<bool> ran{false};
    tasktest::FunctionTask later(cpu, [&](tasktest::FunctionTask& t) {
        ran = true;
        return t.done();
    });
    TMMangler::instance()->run(&later);
    EXPECT_EQ(cpu->queuedCount(), 1);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(cpu->getRunnable(), &later); // never run: take it out again
    for (TMResource* r : {cpu, io, gui})
        r->releaseRunSlots(r->maxConcurrent());

    // While a task runs the halt fails and leaves every slot free.
    tasktest::Gate started, release, done;
    tasktest::FunctionTask running(cpu, [&](tasktest::FunctionTask& t) {
        started.open();
        release.wait();
        return t.done();
    });
    running.onDequeued = [&] { done.open(); };
    TMMangler::instance()->run(&running);
    ASSERT_TRUE(started.wait());
    EXPECT_FALSE(ResourceManager::haltAll(cpu, io, gui));
    EXPECT_EQ(cpu->runSlots().available(), 1);
    EXPECT_EQ(io->runSlots().available(), 1);
    EXPECT_EQ(gui->runSlots().available(), 1);
    release.open();
    ASSERT_TRUE(done.wait());
}

TEST(ResourceManagerTest, UsableProcessorsFollowTheThreadsAffinity)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && int(cpus.size()) < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    ASSERT_FALSE(cpus.empty());
    // A thread narrowed to one processor, then to two where the test may
    // use two: the count is its own set's, not the machine's.
    for (size_t take = 1; take <= cpus.size(); ++take) {
        int seen = -1;
        std::thread narrowed([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t i = 0; i < take; ++i)
                CPU_SET(cpus[i], &set);
            if (sched_setaffinity(0, sizeof(set), &set) == 0)
                seen = processors::usable();
        });
        narrowed.join();
        EXPECT_EQ(seen, int(take));
    }
}
