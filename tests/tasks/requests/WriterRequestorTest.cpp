#include "TaskTestSupport.h"

#include "tasks/store/AssetManager.h"
#include "tasks/store/IoAsset.h"
#include "tasks/requests/PreviewRequestor.h"
#include "tasks/requests/SettingsRequestor.h"
#include "tasks/assets/VersionWriting.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using tasktest::drainNotifications;
using tasktest::Gate;
using tasktest::waitUntil;

namespace {

class Version;

// Writes the version's record and preview; valid while the version has no
// unsaved modification.
class RecordWriter : public IoAsset, public PreviewWriter
{
public:
    explicit RecordWriter(Version* version) : IoAsset(BaseAssetPtr(), tasktest::plainAllocator()), m_version(version)
    {
    }
    AssetRef writtenVersion() override;
    bool valid() override;
    TMReturnStatus run() override;

    std::atomic<int> runs{0};
    Gate started;
    Gate* hold = nullptr;

private:
    Version* m_version;
};

// Writes the version's settings; valid once written.
class SettingsWriterAsset : public IoAsset, public SettingsWriter
{
public:
    explicit SettingsWriterAsset(Version* version)
        : IoAsset(BaseAssetPtr(), tasktest::plainAllocator()), m_version(version)
    {
    }
    AssetRef writtenVersion() override;
    bool valid() override { return written(); }
    TMReturnStatus run() override
    {
        setWriteAgain(false);
        runs.fetch_add(1);
        if (duringRun)
            duringRun();
        QMutexLocker locker(assetLock());
        if (error == 0 && !writeAgain())
            setWritten(true);
        waitList()->lock();
        waitList()->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }

    std::atomic<int> runs{0};
    std::function<void()> duringRun;
    std::atomic<int> error{0};

private:
    Version* m_version;
};

class Version : public IoAsset, public WritableVersion
{
public:
    explicit Version(const DbID& id)
        : IoAsset(BaseAssetPtr(), tasktest::plainAllocator()), record(new RecordWriter(this)),
          settings(new SettingsWriterAsset(this))
    {
        setId(id);
    }
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(); }
    AssetRef previewWriter() override { return record; }
    AssetRef settingsWriter() override { return settings; }

    AssetPtr<RecordWriter> record;
    AssetPtr<SettingsWriterAsset> settings;
};

AssetRef RecordWriter::writtenVersion()
{
    return AssetRef(m_version);
}

bool RecordWriter::valid()
{
    return !m_version->isModified();
}

TMReturnStatus RecordWriter::run()
{
    setWriteAgain(false);
    started.open();
    if (hold)
        hold->wait();
    runs.fetch_add(1);
    m_version->setModified(false);
    waitList()->lock();
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

AssetRef SettingsWriterAsset::writtenVersion()
{
    return AssetRef(m_version);
}

// Versions the preview requestor can find by id: entered in the asset
// manager's ID list, as loaded versions are.
AssetPtr<Version> findableVersion(const DbID& id, bool modified)
{
    AssetPtr<Version> version(new Version(id));
    version->setModified(modified);
    AssetManager::instance()->addToIDList(version.get());
    return version;
}

quint64 writerRequestorFreshCatalog()
{
    static std::atomic<quint64> next{900};
    return next.fetch_add(1);
}

// A clock the test moves by hand.
struct ManualClock
{
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(0);
    SettingsRequestor::Clock clock() const
    {
        auto t = now;
        return [t] { return t->load(); };
    }
    void set(qint64 ms) { now->store(ms); }
};

} // namespace

// New versions come by id from the import; edited ones come as assets from
// the settings requestor, and need not be findable by id. Both wait for a
// place.
TEST(PreviewRequestorTest, AtMostThreeWritersAreInFlightHoweverVersionsArrive)
{
    for (const bool byId : {true, false}) {
        SCOPED_TRACE(byId ? "by id" : "as assets");
        const quint64 c = writerRequestorFreshCatalog();
        PreviewRequestor previews;
        // The first writer holds the one io worker, so the others wait queued.
        Gate hold;
        QList<AssetPtr<Version>> versions;
        for (int i = 1; i <= 5; ++i) {
            versions.append(byId ? findableVersion(DbID(c, i), true) : AssetPtr<Version>(new Version(DbID(c, i))));
            versions.last()->setModified(true);
            if (i == 1)
                versions[0]->record->hold = &hold;
            if (byId)
                previews.addVersion(DbID(c, i));
            else
                previews.addVersion(BaseAssetPtr(versions.last()));
            if (i == 1) {
                ASSERT_TRUE(versions[0]->record->started.wait());
            }
        }
        EXPECT_EQ(previews.inFlight(), (QList<DbID>{DbID(c, 1), DbID(c, 2), DbID(c, 3)}));
        EXPECT_EQ(previews.pending(), (QList<DbID>{DbID(c, 4), DbID(c, 5)}));

        // Changed again while its writer runs: not sent twice, but written again.
        versions[0]->setModified(true);
        previews.addVersion(BaseAssetPtr(versions[0]));
        EXPECT_EQ(previews.inFlight().size(), 3);
        hold.open();
        ASSERT_TRUE(waitUntil([&] { return previews.inFlight().isEmpty() && previews.pending().isEmpty(); }));
        EXPECT_EQ(versions[0]->record->runs.load(), 2);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(versions[i]->record->runs.load(), 1) << i;
        for (const AssetPtr<Version>& v : versions)
            EXPECT_FALSE(v->isModified());
    }
}

TEST(PreviewRequestorTest, AVersionWithNothingToWriteFreesItsPlaceAtOnce)
{
    const quint64 c = writerRequestorFreshCatalog();
    PreviewRequestor previews;
    QList<AssetPtr<Version>> versions;
    // Three versions whose writers are valid already, then one to write.
    for (int i = 1; i <= 4; ++i) {
        versions.append(findableVersion(DbID(c, i), i == 4));
        previews.addVersion(DbID(c, i));
    }
    EXPECT_TRUE(previews.pending().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return versions[3]->record->runs.load() == 1 && previews.inFlight().isEmpty(); }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(versions[i]->record->runs.load(), 0) << i;
}

TEST(SettingsRequestorTest, ChangesAreWrittenTwoSecondsAfterTheLastOne)
{
    ManualClock clock;
    PreviewRequestor previews;
    SettingsRequestor settings(clock.clock(), &previews);
    const quint64 c = writerRequestorFreshCatalog();
    AssetPtr<Version> a(new Version(DbID(c, 1)));
    AssetPtr<Version> b(new Version(DbID(c, 2)));

    // Three changes of A within two seconds.
    for (qint64 t : {0, 500, 1000}) {
        clock.set(t);
        settings.addVersion(a);
    }
    drainNotifications();
    EXPECT_TRUE(settings.timer()->isActive());
    EXPECT_EQ(settings.timer()->interval(), 2000);
    settings.timer()->stop(); // the test fires it by hand

    // B changes 1.5 s after A's last change.
    clock.set(2500);
    settings.addVersion(b);
    drainNotifications();
    settings.timer()->stop();

    // The timer comes 5% early: nothing is due, so it is armed again for
    // the earliest change instead of leaving it behind.
    clock.set(2900);
    settings.timeUp();
    EXPECT_TRUE(settings.writersInFlight().isEmpty());
    EXPECT_TRUE(settings.timer()->isActive());
    EXPECT_EQ(settings.timer()->interval(), 100);
    settings.timer()->stop();

    // A is due, B not yet.
    clock.set(3000);
    settings.timeUp();
    EXPECT_EQ(settings.writersInFlight(), QList<DbID>{DbID(c, 1)});
    EXPECT_EQ(settings.priority(a->settings.get()), 120000 - 1);
    EXPECT_EQ(settings.pending(), QList<DbID>{DbID(c, 2)});
    EXPECT_EQ(settings.timer()->interval(), 1500);
    settings.timer()->stop();

    clock.set(4500);
    settings.timeUp();
    EXPECT_EQ(settings.priority(b->settings.get()), 120000 - 101);
    EXPECT_FALSE(settings.timer()->isActive());
    ASSERT_TRUE(waitUntil([&] { return settings.writersInFlight().isEmpty(); }));
    EXPECT_EQ(a->settings->runs.load(), 1);
    EXPECT_EQ(b->settings->runs.load(), 1);
    EXPECT_TRUE(a->settings->written());
}

// The program's requestor is made on first use, which can be a worker's (an
// export flushing a version's edits). Its timer must still run where the
// event loop is, or no delayed write would ever start.
TEST(SettingsRequestorTest, ARequestorMadeOnAWorkerThreadStillArmsItsTimer)
{
    ManualClock clock;
    PreviewRequestor previews;
    std::unique_ptr<SettingsRequestor> settings;
    std::thread([&] { settings = std::make_unique<SettingsRequestor>(clock.clock(), &previews); }).join();
    AssetPtr<Version> v(new Version(DbID(writerRequestorFreshCatalog(), 1)));
    settings->addVersion(v);
    // Due at once by the requestor's clock: the timer's first firing writes.
    clock.set(2000);
    EXPECT_TRUE(waitUntil([&] { return v->settings->runs.load() == 1; }, 10000)) << "the timer never fired";
    ASSERT_TRUE(waitUntil([&] { return settings->writersInFlight().isEmpty(); }));
}

TEST(SettingsRequestorTest, AChangeDuringTheWriteRunsTheWriterAgain)
{
    ManualClock clock;
    PreviewRequestor previews;
    SettingsRequestor settings(clock.clock(), &previews);
    AssetPtr<Version> v(new Version(DbID(writerRequestorFreshCatalog(), 1)));
    // Still modified after its settings are written: its record follows.
    v->setModified(true);

    Gate started, release;
    v->settings->duringRun = [&] {
        if (v->settings->runs.load() == 1) {
            started.open();
            release.wait();
        }
    };
    settings.addVersion(v);
    clock.set(2000);
    settings.timeUp();
    settings.timer()->stop();
    ASSERT_TRUE(started.wait());
    // Another thread changes the settings while the writer runs.
    std::thread changer([&] { settings.addVersion(v); });
    changer.join();
    EXPECT_TRUE(settings.pending().isEmpty());
    release.open();

    ASSERT_TRUE(waitUntil([&] { return settings.writersInFlight().isEmpty(); }));
    EXPECT_EQ(v->settings->runs.load(), 2);
    ASSERT_TRUE(waitUntil([&] { return v->record->runs.load() == 1 && previews.inFlight().isEmpty(); }));
}

TEST(SettingsRequestorTest, WriterPrioritiesFallBy100AndWrapAfter100Writers)
{
    ManualClock clock;
    PreviewRequestor previews;
    SettingsRequestor settings(clock.clock(), &previews);
    const quint64 c = writerRequestorFreshCatalog();
    QList<AssetPtr<Version>> versions;
    for (int i = 1; i <= 101; ++i) {
        versions.append(AssetPtr<Version>(new Version(DbID(c, i))));
        settings.addVersion(versions.last());
    }
    clock.set(2000);
    settings.timeUp();
    settings.timer()->stop();
    const int expected[][2] = {{0, 120000 - 1}, {1, 120000 - 101}, {2, 120000 - 201},
                               {99, 120000 - 9901}, {100, 120000 - 1}};
    for (const auto& [index, priority] : expected)
        EXPECT_EQ(settings.priority(versions[index]->settings.get()), priority) << index;
    EXPECT_EQ(settings.nextOffset(), -101);
    ASSERT_TRUE(waitUntil([&] { return settings.writersInFlight().isEmpty(); }));
}

TEST(SettingsRequestorTest, FlushWritesEveryPendingChange)
{
    ManualClock clock;
    PreviewRequestor previews;
    SettingsRequestor settings(clock.clock(), &previews);
    const quint64 c = writerRequestorFreshCatalog();
    AssetPtr<Version> a(new Version(DbID(c, 1)));
    AssetPtr<Version> b(new Version(DbID(c, 2)));
    settings.addVersion(a);
    clock.set(1999);
    settings.addVersion(b);

    settings.flush();
    EXPECT_TRUE(settings.pending().isEmpty());
    EXPECT_TRUE(a->settings->written());
    EXPECT_TRUE(b->settings->written());
    EXPECT_EQ(a->settings->runs.load(), 1);
    EXPECT_EQ(b->settings->runs.load(), 1);
    ASSERT_TRUE(waitUntil([&] { return settings.writersInFlight().isEmpty(); }));
}

TEST(SettingsRequestorTest, AFailedWriteStaysPendingAndIsRetriedWithBackOff)
{
    ManualClock clock;
    PreviewRequestor previews;
    SettingsRequestor settings(clock.clock(), &previews);
    const DbID id(writerRequestorFreshCatalog(), 1);
    AssetPtr<Version> v(new Version(id));
    v->settings->error = 5; // the catalog is busy for the first two writes
    settings.addVersion(v);
    drainNotifications();

    // Each failure puts the change back, due after a back-off that doubles.
    const struct
    {
        qint64 firesAt;
        int backOff;
    } failures[] = {{2000, 2000}, {4000, 4000}};
    for (const auto& f : failures) {
        clock.set(f.firesAt);
        settings.timeUp();
        ASSERT_TRUE(waitUntil([&] { return settings.writersInFlight().isEmpty(); })) << f.firesAt;
        drainNotifications();
        EXPECT_EQ(settings.pending(), QList<DbID>{id}) << f.firesAt;
        EXPECT_EQ(settings.dueIn(id), f.backOff) << f.firesAt;
        EXPECT_TRUE(settings.timer()->isActive()) << f.firesAt;
        EXPECT_EQ(settings.timer()->interval(), f.backOff) << f.firesAt;
        settings.timer()->stop();
        // Not before its time.
        clock.set(f.firesAt + f.backOff - 1);
        settings.timeUp();
        EXPECT_TRUE(settings.writersInFlight().isEmpty()) << f.firesAt;
        settings.timer()->stop();
    }
    EXPECT_EQ(v->settings->runs.load(), 2);
    EXPECT_FALSE(v->settings->written());

    v->settings->error = 0;
    clock.set(8000);
    settings.timeUp();
    ASSERT_TRUE(waitUntil([&] { return settings.writersInFlight().isEmpty(); }));
    drainNotifications();
    EXPECT_TRUE(settings.pending().isEmpty());
    EXPECT_TRUE(v->settings->written());
    EXPECT_EQ(v->settings->runs.load(), 3);
    EXPECT_EQ(settings.dueIn(id), -1);

    // The back-off doubles up to its cap.
    EXPECT_EQ(SettingsRequestor::retryDelayMs(1), 2000);
    EXPECT_EQ(SettingsRequestor::retryDelayMs(3), 8000);
    EXPECT_EQ(SettingsRequestor::retryDelayMs(6), SettingsRequestor::kMaxRetryDelayMs);
    EXPECT_EQ(SettingsRequestor::retryDelayMs(40), SettingsRequestor::kMaxRetryDelayMs);
}
