#include "TaskTestSupport.h"

#include "core/base/BError.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMMangler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using tasktest::TestAsset;
using tasktest::CallNotification;
using tasktest::drainNotifications;

namespace {

class Recorder : public AssetRequestor
{
public:
    Recorder(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    ~Recorder() override
    {
        for (TmTask* task : tasks())
            removeTask(task, true);
    }

    void assetComplete(const BaseAssetPtr&, int error) override
    {
        m_log.append(QStringLiteral("%1 complete %2 %3")
                         .arg(m_name)
                         .arg(error)
                         .arg(QThread::currentThread() == qApp->thread() ? "gui" : "worker"));
        if (onComplete)
            onComplete();
    }
    void assetChanged(const BaseAssetPtr&) override { m_log.append(m_name + " changed"); }

    std::function<void()> onComplete;

private:
    QString m_name;
    QStringList& m_log;
};

// Counts the envelopes that reach the hub.
class EnvelopeCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Type(4242))
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

TEST(AssetHubTest, CompletionReachesRequestorsOnTheGuiThread)
{
    QStringList log;
    EnvelopeCounter counter;
    AssetHub::instance()->installEventFilter(&counter);

    AssetPtr<TestAsset> asset(new TestAsset([](TestAsset&) { return 5; }));
    Recorder first("first", log), second("second", log);
    first.addAsset(asset, 0);
    second.addAsset(asset, 0);
    // Requestors keep the asset alive.
    EXPECT_EQ(asset->refs(), 3);

    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 5);
    drainNotifications();
    asset->sendAssetChanged();
    drainNotifications();
    AssetHub::instance()->removeEventFilter(&counter);

    QStringList expected{"first complete 5 gui", "second complete 5 gui", "first changed", "second changed"};
    if (log.value(0).startsWith("second")) // requestor order is the map's
        expected = QStringList{"second complete 5 gui", "first complete 5 gui", "second changed", "first changed"};
    EXPECT_EQ(log, expected);
    EXPECT_GE(counter.count, 1); // they came through the hub's events
}

// Four threads send bursts while the GUI thread delivers: every notification
// runs once, each thread's in its sending order, and a burst costs a handful
// of the hub's events, not one each. A delivered notification that waits in
// a nested event loop for one queued behind it gets it.
TEST(AssetHubTest, BurstsArriveInOrderWithFewWakeUps)
{
    EnvelopeCounter counter;
    AssetHub::instance()->installEventFilter(&counter);
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([t, &seen] {
            for (int i = 0; i < kEach; ++i)
                AssetHub::instance()->send(new CallNotification([t, i, &seen] { seen[t].push_back(i); }));
        });
    for (auto& sender : senders)
        sender.join();
    drainNotifications();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(int(seen[t].size()), kEach) << "thread " << t;
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    EXPECT_LE(counter.count, 8);

    QEventLoop* nested = nullptr;
    bool sawLater = false;
    AssetHub::instance()->send(new CallNotification([&] {
        QEventLoop loop;
        nested = &loop;
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        sawLater = loop.exec() == 0;
        nested = nullptr;
    }));
    AssetHub::instance()->send(new CallNotification([&] {
        if (nested)
            nested->quit();
    }));
    drainNotifications();
    AssetHub::instance()->removeEventFilter(&counter);
    EXPECT_TRUE(sawLater) << "a nested loop did not get the notification queued behind it";
}

TEST(AssetHubTest, ARequestorRemovedDuringDeliveryIsNotCalled)
{
    QStringList log;
    AssetPtr<TestAsset> asset(new TestAsset);
    Recorder a("a", log), b("b", log);
    a.addAsset(asset, 0);
    b.addAsset(asset, 0);
    // Whichever is called first withdraws the other.
    a.onComplete = [&] { b.removeAsset(asset); };
    b.onComplete = [&] { a.removeAsset(asset); };
    AutoUser user;
    asset->waitBlock(user);
    drainNotifications();
    EXPECT_EQ(log.size(), 1) << log.join("; ").toStdString();
}

TEST(AssetHubTest, NoCompletionWithoutRequestorsAndOrderIsKept)
{
    QStringList log;
    AssetPtr<TestAsset> lonely(new TestAsset);
    AutoUser user;
    EXPECT_EQ(lonely->waitBlock(user), 0);

    AssetPtr<TestAsset> one(new TestAsset([](TestAsset&) { return 1; }));
    AssetPtr<TestAsset> two(new TestAsset([](TestAsset&) { return 2; }));
    Recorder r("r", log);
    r.addAsset(one, 0);
    r.addAsset(two, 0);
    EXPECT_EQ(one->waitBlock(user), 1);
    EXPECT_EQ(two->waitBlock(user), 2);
    drainNotifications();
    EXPECT_EQ(log, (QStringList{"r complete 1 gui", "r complete 2 gui"}));
}

// Run as a child by the test below: each message is shown once per
// process, so only a process that showed none yet can tell.
TEST(DISABLED_FatalOnceChild, EachMessageOnce)
{
    static QStringList shown;
    AssetHub::setFatalHandler([](const QString& title, const QString& text) {
        shown.append(title + ": " + text);
    });
    NotifyHeapExhausted().run();
    NotifyHeapExhausted().run();
    NotifyDiskError().run();
    NotifyDiskError().run();
    AssetHub::setFatalHandler(nullptr);
    EXPECT_EQ(shown, (QStringList{
                         "Out of memory: Zandrel is unable to allocate additional memory, and will now close.",
                         "Disk error: Zandrel encountered an error writing to the disk and will now close"}));
}

TEST(AssetHubTest, FatalNotificationsShowTheirMessageOnce)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_FatalOnceChild.EachMessageOnce"});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] DISABLED_FatalOnceChild.EachMessageOnce")) << output.toStdString();
}

TEST(AssetHubTest, HeapExhaustionInATaskReachesTheHub)
{
    static int shown = 0;
    AssetHub::setFatalHandler([](const QString& title, const QString&) {
        if (title == "Out of memory")
            ++shown;
    });
    QStringList log;
    AssetPtr<TestAsset> asset(new TestAsset([](TestAsset&) -> int { throw std::bad_alloc(); }));
    Recorder r("r", log);
    r.addAsset(asset, 0);
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), TMWaitList::kHeapExhausted);
    drainNotifications();
    AssetHub::setFatalHandler(nullptr);
    // The completion carries the heap error, not success.
    EXPECT_EQ(log, QStringList{"r complete 57005 gui"});
    // Shown at most once per process; an earlier test may have used it up.
    EXPECT_LE(shown, 1);
}

// Run as a child by the test below: a worker hits a disk error and is held,
// then the program ends the way a user's does, through the application's end.
TEST(DISABLED_DiskErrorChild, HoldsAWorkerAndEnds)
{
    static std::atomic<bool> shown{false};
    AssetHub::setFatalHandler([](const QString&, const QString&) { shown.store(true); });
    QStringList log;
    // As the catalog does: the error is reported, then thrown.
    AssetPtr<TestAsset> asset(new TestAsset([](TestAsset&) -> int {
        AssetHub::instance()->diskError();
        THROW_BERROR(QStringLiteral("No connection in BSqlQuery constructor"), BError::eNoDbConnection);
    }));
    Recorder r("r", log);
    r.addAsset(asset, 0);
    TMMangler::instance()->run(asset.get());
    ASSERT_TRUE(tasktest::waitUntil([] { return shown.load(); }));
    // The held worker counts as idle, or every wait for idle workers would
    // stall behind it.
    ASSERT_TRUE(tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; }));
    std::printf("HELD\n");
    std::fflush(stdout);
}

// The catalog throws once the disk error is reported. A worker lets its task
// unwind first: what the task locked is free again and its waiters learn the
// error; a worker held inside its task would keep the locks for good.
TEST(AssetHubTest, ADiskErrorEndsTheTaskWithItsErrorBeforeTheWorkerIsHeld)
{
    AssetHub::setFatalHandler([](const QString&, const QString&) {});
    // Outlives the test: before the task unwinds, a held worker owns it.
    static std::mutex tables;
    QStringList log;
    AssetPtr<TestAsset> asset(new TestAsset([](TestAsset&) -> int {
        std::lock_guard<std::mutex> locked(tables);
        AssetHub::instance()->diskError();
        THROW_BERROR(QStringLiteral("No connection in BSqlQuery constructor"), BError::eNoDbConnection);
    }));
    Recorder r("r", log);
    r.addAsset(asset, 0);
    TMMangler::instance()->run(asset.get());
    const bool ended = tasktest::waitUntil([&log] {
        drainNotifications();
        return !log.isEmpty();
    });
    AssetHub::setFatalHandler(nullptr);
    ASSERT_TRUE(ended) << "the task never ended";
    EXPECT_EQ(log, QStringList{"r complete 1044 gui"});
    EXPECT_TRUE(tables.try_lock()) << "the held worker kept the task's lock";
    tables.unlock();
    EXPECT_TRUE(tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; }));
}

// A worker held after a disk error must neither keep the program from ending
// nor stall its end until the workers' wait gives up.
TEST(AssetHubTest, AWorkerHeldByADiskErrorLetsTheProgramEnd)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_DiskErrorChild.HoldsAWorkerAndEnds"});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = child.waitForFinished(25000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(child.readAllStandardOutput().contains("HELD"));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_LT(clock.elapsed(), 15000);
}
