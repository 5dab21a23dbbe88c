#include "TaskTestSupport.h"

#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/ThreadClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using tasktest::FunctionTask;
using tasktest::Latch;

namespace {

// Runs one task on `resource` and returns the nice value of the thread that
// ran it (INT_MIN when it did not run in time).
int niceOfWorker(TMResource* resource)
{
    Latch finished(1);
    std::atomic<int> nice{INT_MIN};
    FunctionTask task(resource, [&](FunctionTask& t) {
        nice = threadclass::currentNice();
        return t.done();
    });
    task.onDequeued = [&] { finished.countDown(); };
    TMMangler::instance()->run(&task);
    EXPECT_TRUE(finished.wait());
    return nice.load();
}

} // namespace

// The workers of a background resource run nicer than the GUI thread, and a
// worker never changes class: a background worker parked after its task is
// not sent to the foreground resource's next task, however the two
// resources' tasks interleave, and a foreground worker never serves the
// background resource.
TEST(ThreadClassTest, BackgroundResourcesRunOnNicerWorkersOnly)
{
    const int gui = threadclass::currentNice();
    ASSERT_EQ(gui, threadclass::processNice());
    const int background = std::min(gui + threadclass::kBackgroundNice, 19);
    ASSERT_GT(background, gui);

    TMResource* foreground = tasktest::newResource(2);
    TMResource* nicer = new TMResource(2, 80, nullptr, true);
    struct Step
    {
        TMResource* resource;
        int expected;
    };
    const Step steps[] = {
        {nicer, background}, {foreground, gui}, {nicer, background}, {nicer, background},
        {foreground, gui},   {foreground, gui}, {nicer, background}, {foreground, gui},
    };
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < std::size(steps); ++k)
            EXPECT_EQ(niceOfWorker(steps[k].resource), steps[k].expected) << "round " << round << " step " << k;

    // Both at once, each holding its worker while the other's task starts.
    for (int round = 0; round < 20; ++round) {
        Latch finished(4);
        std::atomic<int> wrong{0};
        std::vector<std::unique_ptr<FunctionTask>> tasks;
        for (TMResource* resource : {nicer, foreground, nicer, foreground}) {
            const int expected = resource == nicer ? background : gui;
            tasks.push_back(std::make_unique<FunctionTask>(resource, [&wrong, expected](FunctionTask& t) {
                if (threadclass::currentNice() != expected)
                    ++wrong;
                return t.done();
            }));
            tasks.back()->onDequeued = [&finished] { finished.countDown(); };
        }
        for (auto& task : tasks)
            TMMangler::instance()->run(task.get());
        ASSERT_TRUE(finished.wait());
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
    // The calling thread, which ran nothing of either, kept its class.
    EXPECT_EQ(threadclass::currentNice(), gui);
}

// The program's background io resource has nicer workers than io, and a
// halt takes its slots with the others'.
TEST(ThreadClassTest, BackgroundIoIsNicerAndHaltsWithTheRest)
{
    TMResource* io = ResourceManager::backgroundIo();
    ASSERT_NE(io, nullptr);
    EXPECT_TRUE(io->background());
    EXPECT_FALSE(ResourceManager::io()->background());
    EXPECT_FALSE(ResourceManager::cpu()->background());
    EXPECT_GT(niceOfWorker(io), threadclass::currentNice());
    EXPECT_EQ(niceOfWorker(ResourceManager::io()), threadclass::currentNice());

    // Earlier tests' work may still be ending.
    ASSERT_TRUE(tasktest::waitUntil([] { return ResourceManager::haltAll(); }));
    EXPECT_EQ(io->runSlots().available(), 0);
    // Halted: a task queued on it waits until the slots come back.
    Latch finished(1);
    FunctionTask task(io, [](FunctionTask& t) { return t.done(); });
    task.onDequeued = [&] { finished.countDown(); };
    TMMangler::instance()->run(&task);
    EXPECT_FALSE(finished.wait(100));
    for (TMResource* resource : {ResourceManager::cpu(), ResourceManager::io(), ResourceManager::gui(), io})
        resource->releaseRunSlots(resource->maxConcurrent());
    EXPECT_TRUE(finished.wait());
}
