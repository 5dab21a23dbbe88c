// Small tasks and assets for the scheduler and asset tests, and a global
// set-up that creates the resources once per test process.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tasktest {

// A one-shot gate that threads can wait on (never by sleeping).
class Gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    // Returns false when the gate stayed closed for timeoutMs (a hang guard).
    bool wait(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        return m_cond.wait_for(locker, std::chrono::milliseconds(timeoutMs), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
};

// Counts down to zero, then opens.
class Latch
{
public:
    explicit Latch(int count) : m_count(count) {}
    void countDown()
    {
        if (m_count.fetch_sub(1) == 1)
            m_gate.open();
    }
    bool wait(int timeoutMs = 10000) { return m_gate.wait(timeoutMs); }

private:
    std::atomic<int> m_count;
    Gate m_gate;
};

// A task whose run is a function; it owns one wait list and runs on the
// resource it is given.
class FunctionTask : public TmTask
{
public:
    using Body = std::function<TMReturnStatus(FunctionTask&)>;

    FunctionTask(TMResource* resource, Body body, int floor = 0)
        : m_resource(resource), m_list(this), m_body(std::move(body))
    {
        if (floor != 0) {
            m_list.lock();
            m_list.setPriorityFloor(floor);
            m_list.unlock();
        }
    }

    TMResource* resource() const override { return m_resource; }
    int waitListPriority() override { return m_list.priority(); }
    TMReturnStatus run() override { return m_body(*this); }
    QList<TMWaitList*> waitLists() override { return {&m_list}; }
    void queued() override
    {
        // Incomplete until its run completes it.
        m_list.setComplete(false);
    }
    // After this the scheduler no longer touches the task.
    void dequeued() override
    {
        if (onDequeued)
            onDequeued();
    }

    std::function<void()> onDequeued;

    TMWaitList* list() { return &m_list; }
    // Completes the run on the own list with the error.
    TMReturnStatus done(int error = 0)
    {
        m_list.lock();
        m_list.setError(error);
        return TMReturnStatus(TMReturnStatus::Done, &m_list);
    }

private:
    TMResource* m_resource;
    TMWaitList m_list;
    Body m_body;
};

// A resource of the test's own. Like the program's resources it is never
// destroyed: a worker may still look at it after the test's last task ended.
inline TMResource* newResource(int maxConcurrent, int maxBlocked = 80, TMResourceDispatcher* dispatcher = nullptr)
{
    return new TMResource(maxConcurrent, maxBlocked, dispatcher);
}

// An allocator with no limit worth speaking of, for assets whose allocator
// does not matter to the test.
AnonAllocator* plainAllocator();

// A notification that runs a function on the hub's thread, in its turn.
class CallNotification : public AssetNotification
{
public:
    explicit CallNotification(std::function<void()> f) : m_f(std::move(f)) {}
    void run() override { m_f(); }

private:
    std::function<void()> m_f;
};

// Delivers everything posted to the asset hub so far (fails the test when
// that does not happen within 10 s).
void drainNotifications();

// Runs the event loop until the condition holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Until no worker runs a task, and stays so across a delivery of the hub's
// notifications and a few milliseconds: a delivered notification may start
// more work (a sidecar write after a settings change), which a fixture must
// not tear the program state down under. Fails the test after timeoutMs.
void settleWork(int timeoutMs = 30000);

// An asset whose computation is a function returning the error to complete
// with; it is valid after a successful computation until purged.
class TestAsset : public Asset
{
public:
    using Body = std::function<int(TestAsset&)>;

    explicit TestAsset(Body body = {}, Allocator* allocator = plainAllocator(),
                       std::atomic<int>* destroyed = nullptr)
        : Asset(BaseAssetPtr(), allocator), m_body(std::move(body)), m_destroyed(destroyed)
    {
    }
    ~TestAsset() override
    {
        if (m_destroyed)
            m_destroyed->fetch_add(1);
    }

    bool valid() override { return m_valid.load(); }
    void purge() override
    {
        m_valid.store(false);
        m_purges.fetch_add(1);
    }
    TMReturnStatus run() override
    {
        m_runs.fetch_add(1);
        const int error = m_body ? m_body(*this) : 0;
        m_valid.store(error == 0);
        waitList()->lock();
        waitList()->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }

    void setValid(bool valid) { m_valid.store(valid); }
    int runs() const { return m_runs.load(); }
    int purges() const { return m_purges.load(); }

private:
    Body m_body;
    std::atomic<int>* m_destroyed;
    std::atomic<bool> m_valid{false};
    std::atomic<int> m_runs{0};
    std::atomic<int> m_purges{0};
};

} // namespace tasktest
