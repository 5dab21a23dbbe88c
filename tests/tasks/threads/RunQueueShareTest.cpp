// The run queue's order between the work a person waits for and background
// work below the floor: the first always ahead, the second never starved.
#include "TaskTestSupport.h"

#include "tasks/threads/TMRequestor.h"
#include "tasks/threads/TMResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using tasktest::FunctionTask;

namespace {

constexpr int kUser = TMResource::kForegroundFloor + 15000;
constexpr int kAhead = TMResource::kForegroundFloor;
constexpr int kImport = TMResource::kForegroundFloor - 25000;
constexpr int kPreview = TMResource::kForegroundFloor - 35000;

TEST(RunQueueShareTest, BackgroundWorkTakesEveryFourthTurnWhileForegroundWorkWaits)
{
    struct Case
    {
        const char* name;
        // Priorities in filing order, and the filing indices in the order
        // they are taken.
        std::vector<int> filed;
        std::vector<int> taken;
    };
    const Case cases[] = {
        {"foreground only: by priority, equals in filing order",
         {kAhead, kUser, kUser, kAhead, kUser},
         {1, 2, 4, 0, 3}},
        {"background only: by priority", {kPreview, kImport, kImport, kPreview}, {1, 2, 0, 3}},
        {"both: three of the foreground, then one of the background, each by priority",
         {kImport, kUser, kUser, kPreview, kAhead, kUser, kAhead, kAhead, kImport},
         {1, 2, 5, 0, 4, 6, 7, 8, 3}},
        {"background runs out: the foreground's turn goes on",
         {kUser, kUser, kUser, kUser, kImport, kUser, kUser, kUser},
         {0, 1, 2, 4, 3, 5, 6, 7}},
        {"the floor itself is foreground", {kImport, kAhead, kAhead, kAhead, kAhead}, {1, 2, 3, 0, 4}},
        {"work nobody wants takes no turn", {0, kUser, kUser, kUser, kUser, kUser}, {1, 2, 3, 4, 5, 0}},
    };
    for (const Case& c : cases) {
        TMResource& resource = *tasktest::newResource(1);
        TMRequestor requestor;
        requestor.setBasePriority(0);
        std::vector<std::unique_ptr<FunctionTask>> tasks;
        for (int priority : c.filed) {
            tasks.push_back(
                std::make_unique<FunctionTask>(&resource, [](FunctionTask& t) { return t.done(); }));
            requestor.addTask(tasks.back().get(), priority);
            resource.addTask(tasks.back().get());
        }
        std::vector<int> taken;
        while (TmTask* task = resource.getRunnable()) {
            for (size_t i = 0; i < tasks.size(); ++i) {
                if (tasks[i].get() == task)
                    taken.push_back(int(i));
            }
        }
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(resource.queuedCount(), 0) << c.name;
        for (const auto& task : tasks)
            requestor.removeTask(task.get(), true);
    }
}

TEST(RunQueueShareTest, OrderHoldsAsPrioritiesComeAndGoSeeded)
{
    // Tasks filed, moved to other priorities, taken out by name and taken
    // from the front in random turns, so that the buckets of the priorities
    // come and go in every order (the queue keeps one of them in its own
    // storage and the others on the heap): each take from the front must be
    // the highest priority, and among equals the one filed or moved there
    // first. All priorities lie above the floor, where that is the whole
    // order.
    constexpr int kTasks = 24;
    constexpr int kPriorities[] = {kUser, kUser + 1000, kUser + 2000, kAhead, kAhead + 7};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        TMResource resource(1, 80, nullptr);
        TMRequestor requestor;
        requestor.setBasePriority(0);
        std::vector<std::unique_ptr<FunctionTask>> tasks;
        for (int i = 0; i < kTasks; ++i) {
            tasks.push_back(std::make_unique<FunctionTask>(&resource, [](FunctionTask& t) { return t.done(); }));
            requestor.addTask(tasks.back().get(), kUser);
        }
        // The model: for each filed task its priority and when it joined
        // that priority's line.
        struct Filed
        {
            int priority;
            int since;
        };
        std::vector<Filed> filed(kTasks, Filed{0, -1});
        int clock = 0;
        auto isFiled = [&](int i) { return filed[size_t(i)].since >= 0; };
        for (int step = 0; step < 600; ++step) {
            const int i = int(random() % kTasks);
            const int priority = kPriorities[random() % std::size(kPriorities)];
            switch (random() % 4) {
            case 0: // file it, or move it when it is filed
                if (!isFiled(i)) {
                    requestor.setPriority(tasks[size_t(i)].get(), priority);
                    resource.addTask(tasks[size_t(i)].get());
                    filed[size_t(i)] = {priority, clock++};
                } else {
                    requestor.setPriority(tasks[size_t(i)].get(), priority);
                    if (filed[size_t(i)].priority != priority)
                        filed[size_t(i)] = {priority, clock++};
                }
                break;
            case 1: // take it out by name
                EXPECT_EQ(resource.takeTask(tasks[size_t(i)].get()), isFiled(i)) << "seed " << seed << " step " << step;
                filed[size_t(i)].since = -1;
                break;
            default: { // take the front
                int best = -1;
                for (int k = 0; k < kTasks; ++k) {
                    if (isFiled(k)
                        && (best < 0 || filed[size_t(k)].priority > filed[size_t(best)].priority
                            || (filed[size_t(k)].priority == filed[size_t(best)].priority
                                && filed[size_t(k)].since < filed[size_t(best)].since)))
                        best = k;
                }
                TmTask* taken = resource.getRunnable();
                ASSERT_EQ(taken, best < 0 ? nullptr : tasks[size_t(best)].get()) << "seed " << seed << " step " << step;
                if (best >= 0)
                    filed[size_t(best)].since = -1;
                break;
            }
            }
            ASSERT_EQ(resource.queuedCount(), int(std::count_if(filed.begin(), filed.end(),
                                                                [](const Filed& f) { return f.since >= 0; })))
                << "seed " << seed << " step " << step;
        }
        while (resource.getRunnable()) {
        }
        for (const auto& task : tasks)
            requestor.removeTask(task.get(), true);
    }
}

} // namespace
