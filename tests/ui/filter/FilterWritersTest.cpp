// The filter beside real writers on other threads: a writer holding a
// catalog exclusively, a writer waiting on the GUI thread while it holds a
// catalog connection, and four writers committing while passes run. The GUI
// thread must never wait past the busy bound, and no write may fail.
#include "FilterFixture.h"

#include "TaskTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/CatalogVfs.h"
#include "core/base/ChangeHub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <random>
#include <sqlite3.h>
#include <thread>

using namespace browsertest;

namespace {

// What a pass may block the GUI thread: the busy bound plus the work of a
// pass over these small catalogs, which ThreadSanitizer slows about tenfold.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kPassWorkMs = 2500;
#else
constexpr qint64 kPassWorkMs = 250;
#endif
constexpr qint64 kBlockAllowanceMs = ThumbFilterDbConnection::kBusyBoundMs + kPassWorkMs;

// The longest single event the GUI thread ran. One processEvents turn may
// run many events when the writers post faster than a loaded machine lets
// the GUI thread turn; each event is bounded by the gap to the next one's
// start (or to the turn's end).
class WritersEventGapWatch : public QObject
{
public:
    WritersEventGapWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~WritersEventGapWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    void beginTurn() { m_last = m_clock.elapsed(); }
    void mark()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    qint64 longestMs() const { return m_longest; }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        mark();
        return false;
    }

private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

class FilterWritersTest : public FilterTest
{
protected:
    QList<GeneratedEntry> fill(BrowserCatalog& c, int count)
    {
        QList<VersionFields> list;
        for (int i = 0; i < count; ++i)
            list.append(variedFields(i, 7));
        return c.addVersions(list);
    }
};

TEST_F(FilterWritersTest, ExclusiveWriterDelaysThePassWithinTheBound)
{
    BrowserCatalog& c = newCatalog();
    const QList<GeneratedEntry> entries = fill(c, 20);
    const Query query = folderQuery({c.folder});
    auto filter = makeFilter(query, nullptr, 2, 0);
    const GeneratedEntry target = entries.first();

    QSemaphore locked;
    QSemaphore release;
    std::thread writer([&] {
        BSqlTransaction transaction(c.index, true);
        transaction.transaction();
        BSqlQuery update(c.index, true);
        update.prepare(QStringLiteral("update Version set rating = 5, name = 'held' where id = ?"));
        update.addBindValue(qint64(target.version.row()));
        const bool ok = update.exec();
        locked.release();
        release.acquire();
        EXPECT_TRUE(ok && transaction.commit());
    });
    locked.acquire();

    filter->snoopedSettingsChanged(QList<DbID>{target.version}, nullptr);
    QElapsedTimer watch;
    watch.start();
    filter->postUpdate();
    const qint64 blocked = watch.elapsed();
    EXPECT_LT(blocked, kBlockAllowanceMs);
    EXPECT_FALSE(filter->settled()); // the entry waits for the writer
    const QStringList during = output(*filter); // (names would read the locked catalog)
    EXPECT_EQ(during.size(), 20);

    release.release();
    writer.join();
    settle(query, *filter);
    EXPECT_TRUE(names(*filter).contains(QStringLiteral("held")));
    EXPECT_EQ(filter->shownCount(), 20);
}

// A resort that finds the catalog locked keeps the rows without their sort
// values; the retry after the writer computes them, although nothing else
// changed meanwhile.
TEST_F(FilterWritersTest, ResortKeptFromALockedCatalogIsComputedByTheRetry)
{
    BrowserCatalog& c = newCatalog();
    const struct
    {
        const char* name;
        int iso;
    } versions[] = {{"a", 800}, {"b", 100}, {"c", 3200}, {"d", 400}};
    for (const auto& v : versions) {
        VersionFields fields = variedFields(v.iso, 7);
        fields.name = QLatin1String(v.name);
        fields.iso = v.iso;
        c.addVersion(fields);
    }
    const Query query = folderQuery({c.folder});
    auto filter = makeFilter(query, nullptr, 0, 1);
    ASSERT_EQ(names(*filter), QStringList({"a", "b", "c", "d"}));

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(CatalogVfs::uri(c.folderPath + QStringLiteral("/base"), false).toUtf8().constData(),
                              &holder, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    filter->setSort1(9); // ISO, then name
    EXPECT_FALSE(filter->settled());
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    settle(query, *filter);
    EXPECT_EQ(names(*filter), QStringList({"b", "d", "a", "c"}));
    expectSameAsRecomputed(query, *filter);
}

TEST_F(FilterWritersTest, WriterWaitingOnTheGuiThreadDoesNotDeadlock)
{
    BrowserCatalog& c = newCatalog();
    const QList<GeneratedEntry> entries = fill(c, 20);
    const Query query = folderQuery({c.folder});
    auto filter = makeFilter(query, nullptr, 2, 0);

    QSemaphore holding;
    QSemaphore passDone;
    std::atomic<bool> timedOut{false};
    std::thread writer([&] {
        // Holds the catalog's connection for writing, as a worker in the
        // middle of a job does, and waits for the GUI thread.
        BSqlQuery update(c.index, true);
        update.prepare(QStringLiteral("update Version set rating = 5 where id = ?"));
        update.addBindValue(qint64(entries[3].version.row()));
        EXPECT_TRUE(update.exec());
        holding.release();
        timedOut = !passDone.tryAcquire(1, 5000);
    });
    holding.acquire();
    filter->snoopedSettingsChanged(QList<DbID>{entries[3].version}, nullptr);
    filter->setSort1(0); // a full rebuild reads every row
    filter->postUpdate();
    passDone.release();
    writer.join();
    EXPECT_FALSE(timedOut.load()) << "the GUI thread waited on the writer's connection";
    settle(query, *filter);
    EXPECT_EQ(filter->shownCount(), 20);
}

TEST_F(FilterWritersTest, FourWritersWhilePassesRun)
{
    BrowserCatalog& c = newCatalog();
    const QList<GeneratedEntry> entries = fill(c, 60);
    const Query query = folderQuery({c.folder});
    SelectionList selection;
    auto filter = makeFilter(query, &selection, 2, 0);

    std::atomic<int> failed{0};
    std::atomic<int> running{4};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            std::mt19937 random(quint32(w + 1));
            for (int i = 0; i < 25; ++i) {
                const GeneratedEntry& e = entries[int(random() % quint32(entries.size()))];
                {
                    BSqlTransaction transaction(c.index, true);
                    transaction.transaction();
                    BSqlQuery update(c.index, true);
                    update.prepare(QStringLiteral("update Version set rating = ?, label = ? where id = ?"));
                    update.addBindValue(int(random() % 6));
                    update.addBindValue(int(random() % 6));
                    update.addBindValue(qint64(e.version.row()));
                    if (!update.exec() || !transaction.commit())
                        ++failed;
                }
                // Posted from the worker, as jobs do.
                SnooperHub::postSettingsChanged(QList<DbID>{e.version}, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            --running;
        });
    }
    WritersEventGapWatch watch;
    int turns = 0;
    while (running.load() > 0) {
        watch.beginTurn();
        QCoreApplication::processEvents();
        watch.mark();
        ++turns;
        if (turns % 7 == 0) // sort and filter changes rebuild while writers run
            filter->setSort1(turns % 2 ? 1 : 2);
    }
    for (std::thread& t : writers)
        t.join();
    const qint64 longest = watch.longestMs();
    settle(query, *filter);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_LT(longest, kBlockAllowanceMs);
    auto fresh = makeFilter(query, nullptr, filter->m_sort1, filter->m_sort2);
    EXPECT_EQ(describe(*filter), describe(*fresh));
    RecordProperty("longest_gui_block_ms", int(longest));
}

} // namespace
