#include "TaskTestSupport.h"

#include "tasks/threads/GuiMangler.h"
#include "tasks/threads/ResourceManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

using tasktest::FunctionTask;

namespace {

// A gui pump on a clock that only the tasks advance.
class FakeClockMangler : public GuiMangler
{
public:
    qint64 clock = 1000;

protected:
    qint64 now() const override { return clock; }
};

} // namespace

TEST(GuiManglerTest, WorkIsSlicedByTheBudgetOfEachWindow)
{
    struct Case
    {
        const char* name;
        qint64 taskMs;
        // Tasks run by successive polls at the given clock values.
        std::vector<std::pair<qint64, int>> polls;
    };
    const Case cases[] = {
        // 3 ms tasks: 34 fill the 100 ms budget (102 ms), then 10 ms slices
        // (4 tasks) at each further poll in the window; a new window starts
        // a fresh budget.
        {"budget, then bonus slices, then a new window", 3, {{0, 34}, {0, 4}, {0, 4}, {1000, 34}}},
        // 1 ms tasks use exactly 100 ms: nothing more until the window ends.
        {"budget used exactly", 1, {{0, 100}, {0, 0}, {150, 0}, {201, 100}}},
    };
    for (const Case& c : cases) {
        FakeClockMangler mangler;
        std::vector<std::unique_ptr<FunctionTask>> tasks;
        int ran = 0;
        for (int i = 0; i < 400; ++i) {
            tasks.push_back(std::make_unique<FunctionTask>(mangler.resource(), [&](FunctionTask& t) {
                ++ran;
                mangler.clock += c.taskMs;
                return t.done();
            }));
            mangler.resource()->addTask(tasks.back().get());
        }
        const qint64 start = mangler.clock;
        int step = 0;
        for (const auto& [offset, expected] : c.polls) {
            mangler.clock = std::max(mangler.clock, start + offset);
            const int before = ran;
            mangler.poll(true);
            EXPECT_EQ(ran - before, expected) << c.name << ", poll " << step;
            ++step;
        }
        // Leave nothing filed in a resource that is going away.
        while (mangler.resource()->getRunnable()) {
        }
    }
}

TEST(GuiManglerTest, QueueingFromAWorkerWakesTheEventLoop)
{
    QEventLoop loop;
    std::atomic<QThread*> ranOn{nullptr};
    FunctionTask task(ResourceManager::gui(), [&](FunctionTask& t) {
        ranOn = QThread::currentThread();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        return t.done();
    });
    // Queued while the loop is asleep: the loop wakes and runs it.
    std::thread worker;
    QTimer::singleShot(0, [&] { worker = std::thread([&] { TMMangler::instance()->run(&task); }); });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    const int result = loop.exec();
    if (worker.joinable())
        worker.join();
    ASSERT_EQ(result, 0) << "the gui task did not run";
    EXPECT_EQ(ranOn.load(), qApp->thread());
}
