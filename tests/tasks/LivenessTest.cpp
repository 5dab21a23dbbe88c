// A worker back from a synchronous wait that finds no free run slot waits to
// reintegrate. Whatever frees a slot must hand it to that worker first;
// otherwise it waits for ever beside a free slot, and everything waiting on
// its task hangs with it.
#include "TaskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using tasktest::FunctionTask;
using tasktest::Gate;
using tasktest::Latch;
using tasktest::waitUntil;

namespace {

// What Asset::waitBlock does inside a task: queue the task if it is not
// queued yet, and block until its list completes.
void waitFor(FunctionTask& task)
{
    TMWaitList* list = task.list();
    list->lock();
    TMMangler::instance()->run(&task);
    if (!list->isComplete())
        TMMangler::instance()->block(list);
    list->unlock();
}

// One cpu slot and one io slot: A (cpu) waits for D (io) and lends its slot.
struct AWaitsForD
{
    TMResource& cpu = *tasktest::newResource(1);
    TMResource& io = *tasktest::newResource(1);
    Gate dStarted, dRelease;
    // The scheduler's last touch of each task, before they leave the stack.
    Latch finished;
    FunctionTask d{&io, [this](FunctionTask& t) {
                       dStarted.open();
                       dRelease.wait();
                       return t.done();
                   }};
    FunctionTask a{&cpu, [this](FunctionTask& t) {
                       waitFor(d);
                       return t.done();
                   }};

    explicit AWaitsForD(int tasks) : finished(tasks)
    {
        a.onDequeued = d.onDequeued = [this] { finished.countDown(); };
    }
};

// C runs in the slot A lent; D completes while C runs, so A's worker waits to
// reintegrate. Then C, the holder of the only slot, waits for A.
struct LentSlot : AWaitsForD
{
    Gate cStarted, cGo;
    FunctionTask c{&cpu, [this](FunctionTask& t) {
                       cStarted.open();
                       cGo.wait();
                       waitFor(a);
                       return t.done();
                   }};

    LentSlot() : AWaitsForD(3) { c.onDequeued = [this] { finished.countDown(); }; }

    void reachReintegration()
    {
        TMMangler::instance()->run(&a);
        ASSERT_TRUE(dStarted.wait());
        // A runs, so C can only start in the slot A lends.
        TMMangler::instance()->run(&c);
        ASSERT_TRUE(cStarted.wait());
        dRelease.open();
        ASSERT_TRUE(waitUntil([this] { return cpu.reintegrationPending(); }));
    }
};

// Something else takes the slot A lent (as step one of
// ResourceManager::haltAll does) and D completes meanwhile, so A's worker
// waits to reintegrate.
struct HeldSlot : AWaitsForD
{
    HeldSlot() : AWaitsForD(2) {}

    bool reachReintegration()
    {
        TMMangler::instance()->run(&a);
        if (!dStarted.wait() || !waitUntil([this] { return cpu.runSlots().available() == 1; }) ||
            !cpu.tryTakeRunSlots(1))
            return false;
        dRelease.open();
        return waitUntil([this] { return cpu.reintegrationPending(); });
    }
};

} // namespace

TEST(LivenessTest, ASlotLentByABlockingHolderGoesToTheWorkerWaitingToReintegrate)
{
    // C, the holder of the only slot, now waits for A: its slot must go to
    // A's worker, not back to the free count while A's worker waits on.
    LentSlot s;
    s.reachReintegration();
    s.cGo.open();
    ASSERT_TRUE(s.finished.wait()) << "free cpu slots " << s.cpu.runSlots().available() << ", queued "
                                   << s.cpu.queuedCount();
    EXPECT_FALSE(s.cpu.reintegrationPending());
    EXPECT_TRUE(waitUntil([&s] { return s.cpu.runSlots().available() == 1; }));
}

TEST(LivenessTest, SlotsGivenBackByAFailedHaltGoToTheWorkerWaitingToReintegrate)
{
    // The halt fails on another resource and gives the slot back: it must
    // reach A's worker.
    HeldSlot s;
    ASSERT_TRUE(s.reachReintegration());
    s.cpu.releaseRunSlots(1);
    ASSERT_TRUE(s.finished.wait()) << "free cpu slots " << s.cpu.runSlots().available();
    EXPECT_FALSE(s.cpu.reintegrationPending());
    EXPECT_TRUE(waitUntil([&s] { return s.cpu.runSlots().available() == 1; }));
}

// Runs in the death test's own process: 0 when the workers all ended, with
// the waiting task completed.
int stopWithAWorkerWaitingToReintegrate()
{
    HeldSlot s;
    if (!s.reachReintegration())
        return 2;
    const bool ended = TMMangler::instance()->stopWorkers(20000);
    return s.finished.wait() && ended ? 0 : 1;
}

TEST(LivenessDeathTest, StoppingWakesAWorkerWaitingToReintegrate)
{
    // Stopping the workers is for good, so it runs in a process of its own.
    // A worker waiting to reintegrate gets no slot any more once nothing is
    // dispatched: it must go on and end instead of keeping the exit waiting.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(stopWithAWorkerWaitingToReintegrate()), ::testing::ExitedWithCode(0), "");
}
