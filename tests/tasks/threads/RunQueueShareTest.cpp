// The run queue's order between the work a person waits for and background
// work below the floor: the first always ahead, the second never starved.
#include "TaskTestSupport.h"

#include "tasks/threads/TMRequestor.h"
#include "tasks/threads/TMResource.h"

#include <gtest/gtest.h>

#include <memory>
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

} // namespace
