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

// One cpu slot. A (cpu) waits for D (io) and lends its slot; C runs in it.
// D completes while C runs, so A's worker waits to reintegrate.
struct LentSlot
{
    TMResource& cpu = *tasktest::newResource(1);
    TMResource& io = *tasktest::newResource(1);
    Gate dStarted, dRelease, cStarted, cGo;
    Latch finished{3};
    FunctionTask d{&io, [this](FunctionTask& t) {
                       dStarted.open();
                       dRelease.wait();
                       return t.done();
                   }};
    FunctionTask a{&cpu, [this](FunctionTask& t) {
                       waitFor(d);
                       return t.done();
                   }};
    std::function<void()> cBody;
    FunctionTask c{&cpu, [this](FunctionTask& t) {
                       cStarted.open();
                       cGo.wait();
                       if (cBody)
                           cBody();
                       return t.done();
                   }};

    LentSlot()
    {
        for (FunctionTask* t : {&a, &c, &d})
            t->onDequeued = [this] { finished.countDown(); };
    }

    // Runs the sequence up to A's worker waiting to reintegrate.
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

} // namespace

TEST(LivenessTest, ASlotLentByABlockingHolderGoesToTheWorkerWaitingToReintegrate)
{
    // C, the holder of the only slot, now waits for A: its slot must go to
    // A's worker, not back to the free count while A's worker waits on.
    LentSlot s;
    s.cBody = [&s] { waitFor(s.a); };
    s.reachReintegration();
    s.cGo.open();
    ASSERT_TRUE(s.finished.wait()) << "free cpu slots " << s.cpu.runSlots().available() << ", queued "
                                   << s.cpu.queuedCount();
    EXPECT_FALSE(s.cpu.reintegrationPending());
    EXPECT_TRUE(waitUntil([&s] { return s.cpu.runSlots().available() == 1; }));
}

TEST(LivenessTest, SlotsGivenBackByAFailedHaltGoToTheWorkerWaitingToReintegrate)
{
    // A halt takes the slot A lent (step one of ResourceManager::haltAll), D
    // completes meanwhile, and the halt fails on another resource and gives
    // the slot back: it must reach A's worker.
    TMResource& cpu = *tasktest::newResource(1);
    TMResource& io = *tasktest::newResource(1);
    Gate dStarted, dRelease;
    Latch finished(2);
    FunctionTask d(&io, [&](FunctionTask& t) {
        dStarted.open();
        dRelease.wait();
        return t.done();
    });
    FunctionTask a(&cpu, [&](FunctionTask& t) {
        waitFor(d);
        return t.done();
    });
    a.onDequeued = d.onDequeued = [&] { finished.countDown(); };

    TMMangler::instance()->run(&a);
    ASSERT_TRUE(dStarted.wait());
    ASSERT_TRUE(waitUntil([&] { return cpu.runSlots().available() == 1; }));
    ASSERT_TRUE(cpu.tryTakeRunSlots(1));
    dRelease.open();
    ASSERT_TRUE(waitUntil([&] { return cpu.reintegrationPending(); }));
    cpu.releaseRunSlots(1);
    ASSERT_TRUE(finished.wait()) << "free cpu slots " << cpu.runSlots().available();
    EXPECT_FALSE(cpu.reintegrationPending());
    EXPECT_TRUE(waitUntil([&] { return cpu.runSlots().available() == 1; }));
}

// Runs in the death test's own process: 0 when the workers all ended, with
// the waiting task completed.
int stopWithAWorkerWaitingToReintegrate()
{
    TMResource& cpu = *tasktest::newResource(1);
    TMResource& io = *tasktest::newResource(1);
    Gate dStarted, dRelease;
    FunctionTask d(&io, [&](FunctionTask& t) {
        dStarted.open();
        dRelease.wait();
        return t.done();
    });
    FunctionTask a(&cpu, [&](FunctionTask& t) {
        waitFor(d);
        return t.done();
    });
    // The scheduler's last touch of each task, before they leave the stack.
    Latch finished(2);
    a.onDequeued = d.onDequeued = [&] { finished.countDown(); };
    TMMangler::instance()->run(&a);
    if (!dStarted.wait() || !waitUntil([&] { return cpu.runSlots().available() == 1; }) || !cpu.tryTakeRunSlots(1))
        return 2;
    dRelease.open();
    if (!waitUntil([&] { return cpu.reintegrationPending(); }))
        return 3;
    const bool ended = TMMangler::instance()->stopWorkers(20000);
    return finished.wait() && ended ? 0 : 1;
}

TEST(LivenessDeathTest, StoppingWakesAWorkerWaitingToReintegrate)
{
    // Stopping the workers is for good, so it runs in a process of its own.
    // A worker waiting to reintegrate gets no slot any more once nothing is
    // dispatched: it must go on and end instead of keeping the exit waiting.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(stopWithAWorkerWaitingToReintegrate()), ::testing::ExitedWithCode(0), "");
}
