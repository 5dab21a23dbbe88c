// A resource with a partner for its background work: which queue a task is
// filed in as its priority crosses the floor, and which workers run it.
#include "TaskTestSupport.h"

#include "tasks/threads/ThreadClass.h"
#include "tasks/threads/TMRequestor.h"
#include "tasks/threads/TMResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

using tasktest::FunctionTask;

// Named: a unity build puts this file beside others with the same priorities.
namespace backgroundworktest {

constexpr int kUser = TMResource::kForegroundFloor + 15000;
constexpr int kAhead = TMResource::kForegroundFloor;
constexpr int kImport = TMResource::kForegroundFloor - 25000;
constexpr int kPreview = TMResource::kForegroundFloor - 35000;

struct Pair
{
    TMResource* foreground = tasktest::newResource(2);
    TMResource* background = tasktest::newResource(2);
    Pair() { foreground->setBackground(background); }
};

TEST(BackgroundWorkTest, TasksAreFiledOnTheirSideOfTheFloorAndMoveWhenTheyCrossItSeeded)
{
    // Filed through either resource, moved by priority changes, taken out by
    // name through either, and taken from the front of each: every take from
    // a front is the highest priority of its side, and among equals the one
    // filed or moved there first. Every slot is held, so that no worker
    // takes what a move dispatches.
    constexpr int kTasks = 20;
    constexpr int kPriorities[] = {kUser, kAhead, kAhead + 3, kImport, kPreview, 0};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        Pair pair;
        ASSERT_TRUE(pair.foreground->tryTakeRunSlots(2));
        ASSERT_TRUE(pair.background->tryTakeRunSlots(2));
        TMResource* sides[] = {pair.foreground, pair.background};
        TMRequestor requestor;
        requestor.setBasePriority(0);
        std::vector<std::unique_ptr<FunctionTask>> tasks;
        for (int i = 0; i < kTasks; ++i) {
            tasks.push_back(
                std::make_unique<FunctionTask>(pair.foreground, [](FunctionTask& t) { return t.done(); }));
            requestor.addTask(tasks.back().get(), kUser);
        }
        tasktest::QueueModel model(kTasks);
        const auto side = [](int which) {
            return [which](int priority) { return (priority >= TMResource::kForegroundFloor ? 0 : 1) == which; };
        };
        for (int step = 0; step < 500; ++step) {
            const int i = int(random() % kTasks);
            const int priority = kPriorities[random() % std::size(kPriorities)];
            TMResource* through = sides[random() % 2];
            switch (random() % 4) {
            case 0:
                requestor.setPriority(tasks[size_t(i)].get(), priority);
                if (!model.isFiled(i))
                    through->addTask(tasks[size_t(i)].get());
                model.file(i, priority);
                break;
            case 1:
                EXPECT_EQ(through->takeTask(tasks[size_t(i)].get()), model.isFiled(i))
                    << "seed " << seed << " step " << step;
                model.takeOut(i);
                break;
            default: {
                const int which = int(random() % 2);
                const int best = model.front(side(which));
                TmTask* taken = sides[which]->getRunnable();
                ASSERT_EQ(taken, best < 0 ? nullptr : tasks[size_t(best)].get())
                    << "seed " << seed << " step " << step << " side " << which;
                if (best >= 0)
                    model.takeOut(best);
                break;
            }
            }
            for (int which = 0; which < 2; ++which) {
                ASSERT_EQ(sides[which]->queuedCount(), model.count(side(which)))
                    << "seed " << seed << " step " << step << " side " << which;
            }
        }
        for (int i = 0; i < kTasks; ++i) {
            if (model.isFiled(i))
                pair.foreground->takeTask(tasks[size_t(i)].get());
        }
        for (auto& task : tasks)
            requestor.removeTask(task.get(), true);
    }
}

TEST(BackgroundWorkTest, BackgroundWorkRunsNicerAndWorkSomebodyWaitsForLeavesIt)
{
    Pair pair;
    const int process = threadclass::processNice();
    const int nicer = std::min(process + threadclass::kBackgroundNice, 19);
    TMRequestor requestor;
    requestor.setBasePriority(0);

    // Both background slots are held by tasks that wait at a gate.
    tasktest::Gate release;
    tasktest::Latch bothRunning(2);
    std::atomic<int> heldNice[2] = {{-100}, {-100}};
    std::vector<std::unique_ptr<FunctionTask>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<FunctionTask>(pair.foreground, [&, i](FunctionTask& t) {
            heldNice[i] = threadclass::currentNice();
            bothRunning.countDown();
            release.wait();
            return t.done();
        }));
        requestor.addTask(held.back().get(), kImport);
        TMMangler::instance()->run(held.back().get());
    }
    ASSERT_TRUE(bothRunning.wait());
    EXPECT_EQ(heldNice[0].load(), nicer);
    EXPECT_EQ(heldNice[1].load(), nicer);

    // A third background task waits for a slot in the background's queue;
    // raised to the floor it moves to the foreground and runs at once, at
    // the process's own weight, while the background is still full.
    tasktest::Gate raisedRan;
    std::atomic<int> raisedNice{-100};
    FunctionTask raised(pair.foreground, [&](FunctionTask& t) {
        raisedNice = threadclass::currentNice();
        return t.done();
    });
    raised.onDequeued = [&] { raisedRan.open(); };
    requestor.addTask(&raised, kPreview);
    TMMangler::instance()->run(&raised);
    EXPECT_EQ(pair.background->queuedCount(), 1);
    EXPECT_EQ(pair.foreground->queuedCount(), 0);
    requestor.setPriority(&raised, kUser);
    ASSERT_TRUE(raisedRan.wait());
    EXPECT_EQ(raisedNice.load(), process);

    // Work above the floor runs on the foreground's workers.
    tasktest::Gate userRan;
    std::atomic<int> userNice{-100};
    FunctionTask user(pair.foreground, [&](FunctionTask& t) {
        userNice = threadclass::currentNice();
        return t.done();
    });
    user.onDequeued = [&] { userRan.open(); };
    requestor.addTask(&user, kUser);
    TMMangler::instance()->run(&user);
    ASSERT_TRUE(userRan.wait());
    EXPECT_EQ(userNice.load(), process);

    // Let the held ones end; the tasks die only once they are dequeued.
    tasktest::Latch dequeued(2);
    for (auto& task : held)
        task->onDequeued = [&] { dequeued.countDown(); };
    release.open();
    ASSERT_TRUE(dequeued.wait());
    for (auto& task : held)
        requestor.removeTask(task.get(), true);
    requestor.removeTask(&raised, true);
    requestor.removeTask(&user, true);
}

} // namespace backgroundworktest
