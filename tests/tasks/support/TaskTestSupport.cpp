#include "TaskTestSupport.h"

#include "tasks/assets/AssetHub.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"

#include "common/EventWaits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace tasktest {

AnonAllocator* plainAllocator()
{
    static AnonAllocator* allocator = new AnonAllocator(nullptr, 1000000, true, QStringLiteral("Test"));
    return allocator;
}


void drainNotifications()
{
    QEventLoop loop;
    // The notification may come after a timed-out wait has returned.
    const QPointer<QEventLoop> waiting(&loop);
    AssetHub::instance()->send(new CallNotification([waiting] {
        if (waiting)
            waiting->quit();
    }));
    // A timer of the call's own: a single-shot one would stay registered for
    // its whole interval after the call returns, and tests that drain in a
    // polling loop would pile up hundreds of thousands of them, each making
    // every later timer's activation slower.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    deadline.start(10000);
    ASSERT_EQ(loop.exec(), 0) << "notifications were not delivered";
}

void settleWork(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (quiet < 3) {
        if (clock.elapsed() > timeoutMs) {
            ADD_FAILURE() << "the workers did not settle within " << timeoutMs << " ms";
            return;
        }
        if (TMMangler::instance()->busyWorkers() != 0) {
            quiet = 0;
            waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; }, timeoutMs);
            continue;
        }
        drainNotifications();
        QCoreApplication::processEvents();
        QThread::msleep(2);
        quiet = TMMangler::instance()->busyWorkers() == 0 ? quiet + 1 : 0;
    }
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::processEventsUntil(condition, timeoutMs);
}

namespace {
// The resources and the hub exist once per process, made on the GUI thread
// as late initialisation does.
class TasksEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The cpu worker count is pinned (4 unless the run chooses another).
        if (!qEnvironmentVariableIsSet("CORES"))
            qputenv("CORES", "4");
        static ResourceManager resources;
        AssetHub::instance();
        // It records the GUI thread: made here, before any test waits from
        // another thread.
        GuiRequestor::instance();
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new TasksEnvironment);
} // namespace

} // namespace tasktest
