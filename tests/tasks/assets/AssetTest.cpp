#include "TaskTestSupport.h"

#include "tasks/threads/AutoUser.h"
#include "tasks/threads/BMutexLocker.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/threads/ResourceManager.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using tasktest::FunctionTask;
using tasktest::Gate;
using tasktest::Latch;
using tasktest::TestAsset;
using tasktest::waitUntil;

namespace {

class OtherAsset : public Asset
{
public:
    OtherAsset() : Asset(BaseAssetPtr(), tasktest::plainAllocator()) {}
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(); }
};

// A test asset computed on a resource of the test's own.
class AssetOn : public TestAsset
{
public:
    AssetOn(TMResource* resource, Body body) : TestAsset(std::move(body)), m_resource(resource) {}
    TMResource* resource() const override { return m_resource; }

private:
    TMResource* m_resource;
};

} // namespace

TEST(AssetTest, ReferenceCounting)
{
    std::atomic<int> destroyed{0};
    {
        AssetPtr<TestAsset> handle(new TestAsset({}, tasktest::plainAllocator(), &destroyed));
        // The first holder takes over the reference the asset was made with.
        EXPECT_EQ(handle->refs(), 1);
        EXPECT_EQ(handle->lifeMarker(), Asset::kAlive);

        // A handle of another kind stays null and takes nothing.
        AssetPtr<OtherAsset> other(handle);
        EXPECT_TRUE(other.isNull());
        EXPECT_EQ(handle->refs(), 1);

        AssetRef ref = handle;
        AssetPtr<TestAsset> typed(ref);
        EXPECT_EQ(typed.get(), handle.get());
        EXPECT_EQ(handle->refs(), 3);
    }
    EXPECT_EQ(destroyed.load(), 1);

    // A cache reference leaves the creation reference pending.
    auto* cached = new TestAsset({}, tasktest::plainAllocator(), &destroyed);
    EXPECT_EQ(cached->addCacheReference(), 2);
    {
        BaseAssetPtr handle(cached);
        EXPECT_EQ(cached->refs(), 2);
    }
    EXPECT_EQ(cached->removeReference(), 0);
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(AssetTest, ChildHandlesCountOnTheirOwner)
{
    struct Parent : TestAsset
    {
        ChildAssetPtr<TestAsset> child{this};
        int effectiveZero = 0;
        void effectiveZeroRefs() override { ++effectiveZero; }
    };
    AssetPtr<Parent> parent(new Parent);
    AssetPtr<TestAsset> first(new TestAsset);
    AssetPtr<TestAsset> second(new TestAsset);

    parent->child = first.get();
    EXPECT_EQ(parent->childRefs(), 1);
    EXPECT_EQ(first->refs(), 2);
    // Reassigning moves the count down and up again.
    parent->child = second.get();
    EXPECT_EQ(parent->childRefs(), 1);
    EXPECT_EQ(first->refs(), 1);
    EXPECT_EQ(second->refs(), 2);
    parent->child = BaseAssetPtr(); // a null handle lets the child go
    EXPECT_EQ(parent->childRefs(), 0);
    EXPECT_EQ(second->refs(), 1);

    // When only the parent's own children refer to it, it is told.
    parent->child = second.get();
    parent->addReference(); // stands for the child's handle on its parent
    Parent* raw = parent.get();
    parent.reset();
    EXPECT_EQ(raw->effectiveZero, 1);
    EXPECT_EQ(raw->effectiveRefs(), 0);
    raw->child.reset();
    raw->removeReference();
}

TEST(AssetTest, WaitBlockOnTheGuiThreadComputesOnAWorkerAtGuiPriority)
{
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<int> priorityWhileRunning{0};
    std::atomic<int> assetRequestorsWhileRunning{-1};
    AssetPtr<TestAsset> asset(new TestAsset([&](TestAsset& self) {
        ranOn = QThread::currentThread();
        priorityWhileRunning = self.priority();
        assetRequestorsWhileRunning = self.assetRequestors().size();
        return 0;
    }));
    AutoUser user;
    BMutexLocker locker;
    EXPECT_EQ(asset->waitBlock(user, &locker), 0);
    EXPECT_TRUE(asset->valid());
    EXPECT_NE(ranOn.load(), QThread::currentThread());
    EXPECT_GE(priorityWhileRunning.load(), GuiRequestor::kBasePriority);
    // The GUI requestor lifts the priority but is no asset requestor: it
    // holds no reference and gets no notifications.
    EXPECT_EQ(assetRequestorsWhileRunning.load(), 0);
    EXPECT_EQ(locker.mutex(), asset->assetLock());
    // The GUI path enters the asset twice; both entries hold it.
    EXPECT_EQ(user.count(), 2);
    EXPECT_EQ(asset->uses(), 2);
    locker.unlock();
    user.clear();
    EXPECT_EQ(asset->uses(), 0);
    // The GUI requestor withdrew again.
    EXPECT_FALSE(asset->hasRequestors());

    // Valid already: no second run.
    EXPECT_EQ(asset->waitBlock(user), 0);
    EXPECT_EQ(asset->runs(), 1);
}

TEST(AssetTest, FailureTravelsAlongAChainOfWaitingAssets)
{
    // The source fails; the asset that needs it passes the error on.
    AssetPtr<TestAsset> source(new TestAsset([](TestAsset&) { return 1019; }));
    struct Derived : TestAsset
    {
        AssetPtr<TestAsset> source;
        TMReturnStatus run() override
        {
            if (!blockedOn()) {
                TMWaitList* list = source->waitRedispatch();
                if (!source->valid())
                    throw TMReturnStatus(TMReturnStatus::Wait, list);
                list->unlock();
            }
            waitList()->lock();
            waitList()->setError(lastWaitError());
            setValid(lastWaitError() == 0);
            return TMReturnStatus(TMReturnStatus::Done, waitList());
        }
    };
    auto* d = new Derived;
    d->source = source;
    AssetPtr<Derived> handle(d);
    AutoUser user;
    EXPECT_EQ(handle->waitBlock(user), 1019);
    EXPECT_FALSE(handle->valid());
    EXPECT_EQ(source->runs(), 1);
}

TEST(AssetTest, WaitBlockThatMayNotBlockReportsNotReady)
{
    // A gui task may not block. The asset it needs is not there yet, so the
    // answer must not read as success.
    std::atomic<int> answer{0};
    Gate release;
    AssetPtr<TestAsset> slow(new TestAsset([&](TestAsset&) {
        release.wait();
        return 0;
    }));
    tasktest::FunctionTask guiTask(ResourceManager::gui(), [&](tasktest::FunctionTask& t) {
        AutoUser user;
        answer = slow->waitBlock(user);
        return t.done();
    });
    ResourceManager::gui()->addTask(&guiTask);
    TMMangler::instance()->processTasks(ResourceManager::gui(), 1000);
    EXPECT_EQ(answer.load(), Asset::kNotReady);
    EXPECT_FALSE(slow->valid());

    // It was queued all the same; once it has run, waiting succeeds.
    release.open();
    AutoUser user;
    EXPECT_EQ(slow->waitBlock(user), 0);
    EXPECT_TRUE(slow->valid());
}

TEST(AssetTest, LastUseOfAPurgePendingAssetPurgesIt)
{
    AssetPtr<TestAsset> asset(new TestAsset);
    asset->setValid(true);
    asset->addUse();
    asset->removeUse();
    EXPECT_EQ(asset->purges(), 0);

    asset->addUse();
    asset->allocatorLinks().purgePending = true;
    asset->addUse();
    asset->removeUse();
    EXPECT_EQ(asset->purges(), 0); // still used
    asset->allocatorLinks().purgePending = true;
    asset->removeUse();
    EXPECT_EQ(asset->purges(), 1);
    EXPECT_TRUE(asset->isPurged());
}

TEST(AssetTest, WaitBlockReportsTheFailedRunEvenWhenTheAssetIsQueuedAgainBeforeTheWaiterLooks)
{
    // W (one slot) waits for X and lends its slot to O. X fails; W wakes but
    // must wait for O's slot, and meanwhile another thread queues X again,
    // which resets X's list error to 0.
    TMResource& wResource = *tasktest::newResource(1);
    TMResource& xResource = *tasktest::newResource(1);
    Gate xStarted, xFail, oStarted, oGo, secondRun;
    AssetPtr<AssetOn> x(new AssetOn(&xResource, [&](TestAsset& self) {
        if (self.runs() == 1) {
            xStarted.open();
            xFail.wait();
            return 7;
        }
        secondRun.wait();
        return 0;
    }));
    std::atomic<int> answer{-1};
    std::atomic<bool> validWhenAnswered{true};
    Latch finished(2);
    FunctionTask w(&wResource, [&](FunctionTask& t) {
        AutoUser user;
        answer = x->waitBlock(user);
        validWhenAnswered = x->valid();
        return t.done();
    });
    FunctionTask o(&wResource, [&](FunctionTask& t) {
        oStarted.open();
        oGo.wait();
        return t.done();
    });
    w.onDequeued = o.onDequeued = [&] { finished.countDown(); };

    TMMangler::instance()->run(&w);
    ASSERT_TRUE(xStarted.wait());
    TMMangler::instance()->run(&o);
    ASSERT_TRUE(oStarted.wait());
    xFail.open();
    ASSERT_TRUE(waitUntil([&] { return wResource.reintegrationPending(); }));
    x->validate();
    EXPECT_EQ(x->waitList()->error(), 0);
    oGo.open();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(answer.load(), 7);
    EXPECT_FALSE(validWhenAnswered.load());

    secondRun.open();
    ASSERT_TRUE(waitUntil([&] { return x->valid() && !x->isQueued(); }));
}

TEST(AssetTest, WaitBlockComputesAgainWhenTheAssetWasPurgedBeforeItsRunCompleted)
{
    // The first run computes the data, which is purged before the run
    // completes with error 0: the waiter must not take that 0 as valid.
    struct PurgedOnce : TestAsset
    {
        TMReturnStatus run() override
        {
            const TMReturnStatus status = TestAsset::run();
            if (runs() == 1)
                purge();
            return status;
        }
    };
    for (const bool onGuiThread : {true, false}) {
        AssetPtr<PurgedOnce> asset(new PurgedOnce);
        std::atomic<int> answer{-1};
        std::atomic<bool> validWhenAnswered{false};
        auto wait = [&] {
            AutoUser user;
            answer = asset->waitBlock(user);
            validWhenAnswered = asset->valid();
        };
        if (onGuiThread) {
            wait();
        } else {
            Gate done;
            FunctionTask waiter(ResourceManager::cpu(), [&](FunctionTask& t) {
                wait();
                return t.done();
            });
            waiter.onDequeued = [&] { done.open(); };
            TMMangler::instance()->run(&waiter);
            ASSERT_TRUE(done.wait());
        }
        EXPECT_EQ(answer.load(), 0) << onGuiThread;
        EXPECT_TRUE(validWhenAnswered.load()) << onGuiThread;
        EXPECT_EQ(asset->runs(), 2) << onGuiThread;
        EXPECT_EQ(asset->purges(), 1) << onGuiThread;
    }
}

// The work given to waitBlockWhile runs while the asset computes: the asset
// has started on a worker (at the GUI priority, from the GUI thread) before
// that work ends, and the wait then answers as waitBlock does. The asset
// here can only end once the work has run.
TEST(AssetTest, WaitBlockWhileRunsItsWorkWhileTheAssetComputes)
{
    for (const bool gui : {true, false}) {
        for (const int error : {0, 77}) {
            Gate started, release;
            std::atomic<int> priorityWhileRunning{0};
            AssetPtr<TestAsset> asset(new TestAsset([&](TestAsset& self) {
                priorityWhileRunning = self.priority();
                started.open();
                release.wait();
                return error;
            }));
            bool startedMeanwhile = false;
            int answer = -1;
            auto wait = [&] {
                AutoUser user;
                answer = asset->waitBlockWhile(user, [&] {
                    startedMeanwhile = started.wait();
                    release.open();
                });
            };
            if (gui) {
                wait();
            } else {
                std::thread other(wait);
                other.join();
            }
            const char* where = gui ? "GUI thread" : "other thread";
            EXPECT_TRUE(startedMeanwhile) << where;
            EXPECT_EQ(answer, error) << where;
            EXPECT_EQ(asset->valid(), error == 0) << where;
            if (gui) {
                EXPECT_GE(priorityWhileRunning.load(), GuiRequestor::kBasePriority);
                EXPECT_FALSE(asset->hasRequestors());
            }
        }
    }
}

TEST(AssetTest, ThreadsWaitingOutsideTheTasksShareOneGuiLiftUntilTheLastLeaves)
{
    Gate started, release;
    AssetPtr<TestAsset> asset(new TestAsset([&](TestAsset&) {
        started.open();
        release.wait();
        return 0;
    }));
    std::atomic<int> answers{0};
    auto wait = [&] {
        AutoUser user;
        if (asset->waitBlock(user) == 0)
            answers.fetch_add(1);
    };
    std::thread first(wait), second(wait);
    ASSERT_TRUE(started.wait());
    // Each waiter outside the tasks enters the asset twice.
    ASSERT_TRUE(waitUntil([&] { return asset->uses() == 4; }));
    EXPECT_EQ(asset->requestors().size(), 1);
    EXPECT_GE(asset->priority(), GuiRequestor::kBasePriority);
    release.open();
    first.join();
    second.join();
    EXPECT_EQ(answers.load(), 2);
    EXPECT_TRUE(asset->requestors().isEmpty());
}

namespace {

// A test asset on a resource of the test's own that a waiting thread may
// compute itself.
class HereAsset : public AssetOn
{
public:
    using AssetOn::AssetOn;
    bool mayRunHere() override { return true; }
};

} // namespace

TEST(AssetTest, WaitBlockHereComputesOnTheCallingThreadOnce)
{
    TMResource* resource = tasktest::newResource(1);
    for (const int result : {0, 23}) {
        SCOPED_TRACE(result);
        std::atomic<QThread*> ranOn{nullptr};
        AssetPtr<HereAsset> asset(new HereAsset(resource, [&](TestAsset&) {
            ranOn = QThread::currentThread();
            return result;
        }));
        AutoUser user;
        // A failed run is the answer: it is not made again on a worker.
        EXPECT_EQ(asset->waitBlockHere(user), result);
        EXPECT_EQ(ranOn.load(), QThread::currentThread());
        EXPECT_EQ(asset->runs(), 1);
        EXPECT_EQ(asset->valid(), result == 0);
        EXPECT_FALSE(asset->isQueued());
        EXPECT_GE(asset->uses(), 1);
        // The run slot it held is free again.
        EXPECT_EQ(resource->runSlots().available(), 1);
    }
    AssetPtr<HereAsset> done(new HereAsset(resource, {}));
    done->setValid(true);
    AutoUser user;
    EXPECT_EQ(done->runHere(user), std::nullopt);
    EXPECT_EQ(done->runs(), 0);
}

TEST(AssetTest, RunHereTakesAQueuedAssetBackBeforeAWorkerDoes)
{
    TMResource* resource = tasktest::newResource(1);
    std::atomic<QThread*> ranOn{nullptr};
    AssetPtr<HereAsset> asset(new HereAsset(resource, [&](TestAsset&) {
        ranOn = QThread::currentThread();
        return 0;
    }));
    // Queued while the only slot is taken, so that no worker is woken for it.
    ASSERT_TRUE(resource->tryTakeRunSlots());
    asset->waitRedispatch()->unlock();
    TMMangler::instance()->giveBackSlots(resource, 1, false);
    ASSERT_EQ(resource->queuedCount(), 1);

    AutoUser user;
    EXPECT_EQ(asset->runHere(user), std::optional<int>(0));
    EXPECT_EQ(ranOn.load(), QThread::currentThread());
    EXPECT_EQ(resource->queuedCount(), 0);
    EXPECT_TRUE(asset->valid());
    EXPECT_FALSE(asset->isQueued());
    EXPECT_EQ(asset->runs(), 1);
}

// Where the calling thread may not or cannot make the run, runHere leaves
// the asset as it found it (or running where it runs) and waitBlockHere
// waits as waitBlock does.
TEST(AssetTest, RunHereLeavesTheRunToTheWorkersWhenItMayNotOrCannot)
{
    enum class Case { NotAllowed, NoFreeSlot, BegunOnAWorker, InsideATask };
    for (const Case kind : {Case::NotAllowed, Case::NoFreeSlot, Case::BegunOnAWorker, Case::InsideATask}) {
        SCOPED_TRACE(int(kind));
        TMResource* resource = tasktest::newResource(kind == Case::NoFreeSlot ? 1 : 2);
        Gate started, release;
        std::atomic<QThread*> ranOn{nullptr};
        auto body = [&](TestAsset&) {
            ranOn = QThread::currentThread();
            started.open();
            release.wait();
            return 0;
        };
        AssetPtr<AssetOn> asset(kind == Case::NotAllowed ? new AssetOn(resource, body) : new HereAsset(resource, body));

        Gate occupied, free;
        FunctionTask holder(resource, [&](FunctionTask& t) {
            occupied.open();
            free.wait();
            return t.done();
        });
        if (kind == Case::NoFreeSlot) {
            TMMangler::instance()->run(&holder);
            ASSERT_TRUE(occupied.wait());
        }
        if (kind == Case::BegunOnAWorker) {
            asset->waitRedispatch()->unlock();
            ASSERT_TRUE(started.wait());
        }

        std::optional<int> ran = 99;
        if (kind == Case::InsideATask) {
            FunctionTask guiTask(ResourceManager::gui(), [&](FunctionTask& t) {
                AutoUser user;
                ran = asset->runHere(user);
                return t.done();
            });
            ResourceManager::gui()->addTask(&guiTask);
            TMMangler::instance()->processTasks(ResourceManager::gui(), 1000);
        } else {
            AutoUser user;
            ran = asset->runHere(user);
        }
        EXPECT_EQ(ran, std::nullopt);
        EXPECT_EQ(asset->runs(), kind == Case::BegunOnAWorker ? 1 : 0);
        EXPECT_EQ(asset->isQueued(), kind == Case::BegunOnAWorker);

        free.open();
        release.open();
        AutoUser user;
        EXPECT_EQ(asset->waitBlockHere(user), 0);
        EXPECT_EQ(asset->runs(), 1);
        // Elsewhere the caller may have found the slot free by now.
        if (kind == Case::NotAllowed || kind == Case::BegunOnAWorker) {
            EXPECT_NE(ranOn.load(), QThread::currentThread());
        }
        ASSERT_TRUE(waitUntil([&] { return !holder.isQueued(); }));
    }
}

TEST(AssetTest, ARunHereThatWaitsForAnotherAssetGoesOnOnAWorker)
{
    TMResource* resource = tasktest::newResource(1);
    Gate sourceGo;
    AssetPtr<AssetOn> source(new AssetOn(tasktest::newResource(1), [&](TestAsset&) {
        sourceGo.wait();
        return 0;
    }));
    struct Derived : HereAsset
    {
        using HereAsset::HereAsset;
        AssetPtr<AssetOn> source;
        TMReturnStatus run() override
        {
            TMWaitList* list = source->waitRedispatch();
            if (!source->valid())
                throw TMReturnStatus(TMReturnStatus::Wait, list);
            list->unlock();
            return TestAsset::run();
        }
    };
    std::atomic<QThread*> ranOn{nullptr};
    auto* made = new Derived(resource, [&](TestAsset&) {
        ranOn = QThread::currentThread();
        return 0;
    });
    made->source = source;
    AssetPtr<Derived> derived(made);

    AutoUser user;
    EXPECT_EQ(derived->runHere(user), std::nullopt);
    EXPECT_TRUE(derived->isQueued());
    EXPECT_FALSE(derived->valid());
    // Nobody waits for it: a worker makes the run once the source is there.
    sourceGo.open();
    ASSERT_TRUE(waitUntil([&] { return derived->valid() && !derived->isQueued(); }));
    EXPECT_EQ(derived->runs(), 1);
    EXPECT_NE(ranOn.load(), QThread::currentThread());
    EXPECT_EQ(derived->waitBlockHere(user), 0);
}
