#include "PipeTestSupport.h"

#include "TaskTestSupport.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using tasktest::FunctionTask;
using tasktest::Latch;

namespace {

constexpr int kBoosted = 1000000;

// A task that is never run: it stands for a stack tile asking for a queue.
std::unique_ptr<FunctionTask> idleTask()
{
    static TMResource* resource = tasktest::newResource(1);
    return std::make_unique<FunctionTask>(resource, [](FunctionTask& t) { return t.done(); });
}

// Asks for a queue and expects to be parked; returns the wait list, unlocked
// as the scheduler leaves it once the task is filed.
TMWaitList* expectParked(CLManager& manager, TmTask* task, bool allowFallback = false)
{
    try {
        CommandQueue* queue = manager.aquireQueuePrivate(task, allowFallback);
        ADD_FAILURE() << "got a queue: " << queue;
        return nullptr;
    } catch (const TMReturnStatus& status) {
        EXPECT_EQ(status.status, TMReturnStatus::Wait);
        status.list->unlock();
        EXPECT_FALSE(status.list->isComplete());
        return status.list;
    }
}

std::unique_ptr<CLManager> managerWithUtilization(int utilization, std::unique_ptr<QSettings>& store)
{
    store = pipetest::openCLSettings(true, utilization);
    return std::make_unique<CLManager>(pipetest::preferences(store.get()));
}

} // namespace

TEST(CLManagerQueues, ParkingWakeOrderFallbackAndBoost)
{
    std::vector<std::unique_ptr<FunctionTask>> tasks;
    for (int i = 0; i < 7; ++i)
        tasks.push_back(idleTask());
    std::unique_ptr<QSettings> store;
    auto manager = managerWithUtilization(0, store);
    ASSERT_EQ(manager->queues().size(), 2u);

    CommandQueue* held = manager->aquireQueuePrivate(tasks[0].get(), false);
    ASSERT_EQ(held, &manager->queues()[0]);
    EXPECT_TRUE(held->busy);
    EXPECT_EQ(tasks[0]->priority(), kBoosted);

    // Equal pending counts choose the first queue, which is taken: park.
    TMWaitList* lists[7] = {};
    for (int i = 1; i <= 3; ++i)
        lists[i] = expectParked(*manager, tasks[size_t(i)].get());
    // Fallback only once more than three tasks wait.
    lists[4] = expectParked(*manager, tasks[4].get(), true);
    EXPECT_EQ(manager->aquireQueuePrivate(tasks[5].get(), true), nullptr);
    lists[5] = expectParked(*manager, tasks[5].get(), false);
    EXPECT_EQ(manager->waiterCount(), 5);
    EXPECT_LT(tasks[1]->priority(), kBoosted);

    lists[2]->lock();
    lists[2]->setPriorityFloor(10);
    lists[2]->unlock();

    // Each hand-back wakes one waiter: the highest priority, then among
    // equals the latest arrival; the woken task is boosted, the holder not.
    manager->releaseQueue(held, tasks[0].get());
    EXPECT_FALSE(held->busy);
    EXPECT_LT(tasks[0]->priority(), kBoosted);
    const int expectedOrder[] = {2, 5, 4, 3, 1};
    for (int k = 0; k < 5; ++k) {
        if (k > 0)
            manager->releaseQueue(held, nullptr);
        const int woken = expectedOrder[k];
        EXPECT_TRUE(lists[woken]->isComplete()) << woken;
        EXPECT_EQ(tasks[size_t(woken)]->priority(), kBoosted) << woken;
        for (int later = k + 1; later < 5; ++later)
            EXPECT_FALSE(lists[expectedOrder[later]]->isComplete()) << expectedOrder[later];
    }
    EXPECT_EQ(manager->waiterCount(), 0);
    for (int i = 1; i <= 5; ++i)
        manager->unboost(tasks[size_t(i)].get());

    // Any other utilization parks however many wait.
    std::unique_ptr<QSettings> store5;
    auto patient = managerWithUtilization(5, store5);
    EXPECT_FALSE(patient->noWaitWhenBusy());
    EXPECT_FALSE(patient->earlyStepsOnly());
    EXPECT_EQ(patient->fallbackThreshold(), 10);
    CommandQueue* taken = patient->aquireQueuePrivate(tasks[0].get(), true);
    ASSERT_NE(taken, nullptr);
    for (int i = 1; i <= 5; ++i)
        expectParked(*patient, tasks[size_t(i)].get(), true);
    EXPECT_EQ(patient->waiterCount(), 5);
    for (int i = 0; i <= 5; ++i)
        patient->releaseQueue(taken, tasks[size_t(i)].get());
    EXPECT_EQ(patient->waiterCount(), 0);
}

TEST(CLManagerQueues, FewestPendingAndTheLimitOfTwoInFlight)
{
    auto task = idleTask();
    std::unique_ptr<QSettings> store;
    auto manager = managerWithUtilization(0, store);
    std::deque<CommandQueue>& queues = manager->queues();
    struct Case
    {
        int pending0, pending1;
        int expected; // queue index, -1 parked
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 1}, Case{1, 0, 1}, Case{0, 1, 0}, Case{1, 1, 0}, Case{2, 2, -1},
                          Case{2, 3, -1}}) {
        queues[0].pending.storeRelease(c.pending0);
        queues[1].pending.storeRelease(c.pending1);
        if (c.expected < 0) {
            expectParked(*manager, task.get());
            manager->releaseWaiter();
            continue;
        }
        CommandQueue* queue = manager->aquireQueuePrivate(task.get(), false);
        EXPECT_EQ(queue, &queues[size_t(c.expected)]) << c.pending0 << "," << c.pending1;
        manager->releaseQueue(queue, task.get());
    }
    queues[0].pending.storeRelease(0);
    queues[1].pending.storeRelease(0);
    EXPECT_EQ(manager->waiterCount(), 0);
}

// Tasks on four workers take queues, run a kernel, hand the queue back while
// it runs and park until the completion callback wakes them; then they read
// their result under a queue again. Every task finishes with its own data
// doubled and the manager ends with nothing in flight.
TEST(CLManagerQueues, SubmissionsParkUntilTheirWorkCompletes)
{
    CLManager* manager = pipetest::sharedManager();
    cl_program program = pipetest::conversionProgram();
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "breakinKernel", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    std::mutex kernelLock; // one kernel object serves every task

    constexpr int kTasks = 16;
    constexpr int kItems = 256;
    struct Work
    {
        std::unique_ptr<FunctionTask> task;
        cl_mem buffer = nullptr;
        cl_event event = nullptr;
        std::vector<cl_uint> result = std::vector<cl_uint>(kItems * 4);
        int stage = 0;
        std::atomic<int> runs{0};
        bool ok = false;
    };
    TMResource* resource = tasktest::newResource(4);
    Latch finished(kTasks);
    std::vector<std::unique_ptr<Work>> work;
    for (int n = 0; n < kTasks; ++n) {
        auto w = std::make_unique<Work>();
        std::vector<cl_uint> data(kItems * 4);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = cl_uint(n * 100000 + int(i));
        w->buffer = clCreateBuffer(manager->context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                   data.size() * sizeof(cl_uint), data.data(), &status);
        ASSERT_EQ(status, CL_SUCCESS);
        Work* self = w.get();
        w->task = std::make_unique<FunctionTask>(resource, [self, manager, kernel, &kernelLock, n](FunctionTask& t) {
            self->runs.fetch_add(1);
            if (self->stage == 0) {
                CommandQueue* queue = manager->aquireQueuePrivate(&t, false);
                {
                    std::lock_guard<std::mutex> locker(kernelLock);
                    clSetKernelArg(kernel, 0, sizeof(cl_mem), &self->buffer);
                    const size_t global = kItems;
                    clEnqueueNDRangeKernel(queue->clQueue, kernel, 1, nullptr, &global, nullptr, 0, nullptr,
                                           &self->event);
                }
                self->stage = 1;
                manager->releaseAndBlockPrivate(queue, self->event, &t);
            }
            cl_int eventStatus = CL_QUEUED;
            clGetEventInfo(self->event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(eventStatus), &eventStatus,
                           nullptr);
            CommandQueue* queue = manager->aquireQueuePrivate(&t, false);
            clEnqueueReadBuffer(queue->clQueue, self->buffer, CL_TRUE, 0, self->result.size() * sizeof(cl_uint),
                                self->result.data(), 0, nullptr, nullptr);
            manager->releaseQueue(queue, &t);
            bool ok = eventStatus == CL_COMPLETE;
            for (size_t i = 0; i < self->result.size(); ++i)
                ok = ok && self->result[i] == 2 * cl_uint(n * 100000 + int(i));
            self->ok = ok;
            return t.done();
        });
        w->task->onDequeued = [&finished] { finished.countDown(); };
        work.push_back(std::move(w));
    }
    for (auto& w : work)
        TMMangler::instance()->run(w->task.get());
    ASSERT_TRUE(finished.wait(60000));

    for (auto& w : work) {
        EXPECT_TRUE(w->ok);
        EXPECT_EQ(w->stage, 1);
        clReleaseEvent(w->event);
        clReleaseMemObject(w->buffer);
    }
    for (CommandQueue& queue : manager->queues()) {
        EXPECT_EQ(queue.pending.loadAcquire(), 0);
        EXPECT_FALSE(queue.busy);
    }
    EXPECT_EQ(manager->waiterCount(), 0);
    clReleaseKernel(kernel);
}
