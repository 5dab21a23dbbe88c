// The thumbnail filter over one catalog of 100,000 versions (2,000 stacks,
// ISO and focal-length Browse rows, varied names, dates and ratings): the
// first full pass, a sort key change to a catalog field and to an EXIF
// field, a sort order change, a filter change, one rating change, one
// label change, select-all and deselect.
//
// Each operation is started from the event loop, which then runs until the
// filter has settled, with a 5 ms heartbeat timer on the GUI thread: the
// longest gap between two of its beats is how long the GUI thread was
// blocked ("block"), and the longest stretch of the GUI thread's own CPU
// time between two beats ("gui run": what it spent itself, which a loaded
// machine keeping it off a processor does not lengthen). Beside them the
// GUI thread's CPU time over the whole operation (its loop's turns
// included), the process's CPU time and the wall time to settled.
//
// Anchor, in the same run: the order or count the operation yields,
// computed from the catalog's files with the plain SQLite library by one
// statement reading the entries with their keys, one giving stack members
// their stack's values and one ordering (browsertest::ReferenceOrder), and
// checked equal to the filter's output. Engine and anchor alternate,
// repetition by repetition; medians of wall and CPU time. The loaded runs
// come first: stress-ng keeping every core busy, then two threads
// committing label changes to the same catalog (the filter's reads meet
// their locks); then the quiet run. Each table gives the machine's load
// averages before and after it.
#include "BenchLoad.h"
#include "BrowserCatalog.h"
#include "ToolBenchCatalog.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/Database.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/SelectionList.h"
#include "core/base/ChangeHub.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMWaitList.h"
#include "ui/filter/ThumbFilter.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace browsertest;

namespace {

constexpr int kVersions = 100000;
constexpr int kStacks = 2000;
constexpr int kStackMembers = 5;
constexpr int kRepetitions = 5;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct FilterFigures
{
    std::vector<double> engineWall, engineGuiCpu, engineCpu, engineBlock, engineStretch, anchorWall, anchorCpu;
};

double filterBenchMedian(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Two threads committing label changes to the catalog, as imports and
// edits do, until stopped.
class CatalogWriters
{
public:
    CatalogWriters(DbIndex catalog, const QList<GeneratedEntry>& entries)
    {
        for (int w = 0; w < 2; ++w)
            m_threads.emplace_back([this, catalog, &entries, w] {
                std::mt19937 random(quint32(w + 17));
                while (!m_stop.load()) {
                    {
                        BSqlTransaction transaction(catalog, true);
                        transaction.transaction();
                        BSqlQuery update(catalog, true);
                        update.prepare(QStringLiteral("update Version set label = ? where id = ?"));
                        update.addBindValue(int(random() % 6));
                        update.addBindValue(qint64(entries[int(random() % quint32(entries.size()))].version.row()));
                        update.exec();
                        transaction.commit();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
            });
    }
    ~CatalogWriters()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class FilterBench
{
public:
    bool setUp()
    {
        if (!m_dir.isValid())
            return false;
        // The asset manager sizes its caches from this, as in the tests.
        if (!qEnvironmentVariableIsSet("MEMORY"))
            qputenv("MEMORY", "1024");
        // The workers that compute the container, made on the GUI thread
        // as the program's late initialisation makes them.
        static ResourceManager resources;
        AssetHub::instance();
        GuiRequestor::instance();
        CatalogTables::install();
        DbManager::instance()->openRoot(BString(m_dir.filePath(QStringLiteral("rootdb"))));
        if (!AssetDB::initializeRootdb(DbManager::instance()->rootConnection()))
            return false;
        if (!m_catalog.create(m_dir.filePath(QStringLiteral("catalog"))))
            return false;
        QElapsedTimer watch;
        watch.start();
        const int loose = kVersions - kStacks * kStackMembers;
        QList<VersionFields> list;
        for (int i = 0; i < loose; ++i)
            list.append(variedFields(i, 1));
        m_entries = m_catalog.addVersions(list);
        for (int s = 0; s < kStacks; ++s) {
            const DbID stack = m_catalog.addStack(s % 2 == 0, quint32(loose + s));
            QList<VersionFields> members;
            for (int m = 0; m < kStackMembers; ++m)
                members.append(variedFields(loose + s * kStackMembers + m, 1));
            m_entries += m_catalog.addVersions(members, stack);
        }
        std::fflush(stdout);
        std::printf("catalog: %d versions (%d stacks of %d) made in %.1f s\n", int(m_entries.size()), kStacks,
                    kStackMembers, watch.elapsed() / 1000.0);
        if (m_entries.size() != kVersions)
            return false;
        m_query = AssetPtr<NContainerAsset>(new NContainerAsset);
        m_query->initialize(RefinementStrings(), QList<DbID>{m_catalog.folder}, false);
        m_query->waitRedispatch()->unlock();
        waitFor([&] { return m_query->valid() && !m_query->isQueued() && !AssetHub::instance()->hasPending(); });
        std::printf("container: %d entries\n", int(m_query->children().size()));
        std::fflush(stdout);
        return m_query->children().size() == kVersions + kStacks; // the stacks are entries too
    }

    void runWithWriters()
    {
        CatalogWriters writers(m_catalog.index, m_entries);
        run("loaded: two threads committing label changes to the catalog");
    }

    // False when stress-ng could not be started.
    bool runWithBusyCores()
    {
        zandrelbench::CoreLoad load;
        if (!load.running())
            return false;
        run("loaded: stress-ng busy on every core");
        return true;
    }

    void run(const char* title)
    {
        m_reference = std::make_unique<ReferenceOrder>(m_catalog);
        std::printf("\n%s (load averages %s)\n%-24s %9s %9s %9s %9s %9s %10s %9s %7s\n", title,
                    zandrelbench::loadAverages().constData(), "operation", "block ms", "gui run", "wall ms",
                    "gui cpu", "proc cpu", "anchor ms", "anch cpu", "wall x");
        ReferenceQuestion question;
        runOperation("first full pass", [&] {
            m_filter.reset();
            m_selection = std::make_unique<SelectionList>();
            m_filter = std::make_unique<ThumbFilter>();
            m_filter->m_selectionList = m_selection.get();
            QObject::connect(m_selection.get(),
                             QOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                                       const QVector<SelectionRecord>&>::of(
                                 &SelectionList::selectionChanged),
                             m_filter.get(), &ThumbFilter::updateSelection);
        }, [&] { m_filter->setContainer(m_query); }, question);
        struct KeyChange
        {
            const char* name;
            int key;
        };
        for (const KeyChange& change : {KeyChange{"sort key: date", 1}, KeyChange{"sort key: ISO (EXIF)", 9}}) {
            ReferenceQuestion keyed = question;
            keyed.sort1 = change.key;
            keyed.sort2 = 0;
            runOperation(change.name, [&] { settleUntimed([&] { m_filter->setSort1(0); m_filter->setSort2(1); }); },
                         [&] {
                             m_filter->setSort1(change.key);
                             m_filter->setSort2(0);
                         },
                         keyed);
        }
        settleUntimed([&] {
            m_filter->setSort1(0);
            m_filter->setSort2(1);
        });
        ReferenceQuestion descending = question;
        descending.descending1 = descending.descending2 = true;
        runOperation("sort order", [&] { settleUntimed([&] { m_filter->setOrders(ThumbFilter::Ascending); }); },
                     [&] { m_filter->setOrders(ThumbFilter::Descending); }, descending);
        settleUntimed([&] { m_filter->setOrders(ThumbFilter::Ascending); });
        ReferenceQuestion filtered = question;
        filtered.flagWord = kRatingAtLeast3;
        runOperation("filter: rating >= 3", [&] { settleUntimed([&] { m_filter->setFilterSpec(noFilter()); }); },
                     [&] { m_filter->setFilterSpec(ratingAtLeast3()); }, filtered, true);
        settleUntimed([&] { m_filter->setFilterSpec(noFilter()); });
        int value = 0;
        for (const char* column : {"rating", "label"}) {
            const GeneratedEntry& e = m_entries[kVersions / 3];
            runOperation(qPrintable(QStringLiteral("one %1 change").arg(QLatin1String(column))), [&] {
                BSqlQuery update(m_catalog.index, true);
                update.prepare(QStringLiteral("update Version set %1 = ? where id = ?").arg(QLatin1String(column)));
                update.addBindValue(++value % 6);
                update.addBindValue(qint64(e.version.row()));
                update.exec();
            }, [&] { SnooperHub::postSettingsChanged(QList<DbID>{e.version}, nullptr); }, question);
        }
        ReferenceQuestion all = filtered;
        for (const GeneratedEntry& e : qAsConst(m_entries))
            all.selected.insert(e.entry.handle());
        settleUntimed([&] { m_filter->setFilterSpec(ratingAtLeast3()); });
        runOperation("select all (filtered)", [&] { settleUntimed([&] { setSelected(false); }); },
                     [&] { setSelected(true); }, all, true);
        runOperation("deselect (filtered)", [&] { settleUntimed([&] { setSelected(true); }); },
                     [&] { setSelected(false); }, filtered, true);
        settleUntimed([&] { m_filter->setFilterSpec(noFilter()); });
        std::printf("(load averages after: %s)\n", zandrelbench::loadAverages().constData());
        std::fflush(stdout);
    }

private:
    static constexpr quint32 kRatingAtLeast3 = 0x38 << 1 | 0x3f << 7 | 7 << 13;
    static FilterSpec noFilter()
    {
        FilterSpec spec;
        spec.setFlagWord(0xffff);
        spec.showSelected = true;
        return spec;
    }
    static FilterSpec ratingAtLeast3()
    {
        FilterSpec spec;
        spec.setFlagWord(kRatingAtLeast3);
        spec.showSelected = true;
        return spec;
    }

    void waitFor(const std::function<bool()>& done)
    {
        while (!done()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    bool settled() const
    {
        // The container posts its notices before it stops counting as
        // queued: the hub is read after it, the filter last.
        return m_query->valid() && !m_query->isQueued() && !AssetHub::instance()->hasPending()
            && m_filter->settled();
    }
    // Runs `work` from the event loop and the loop until the filter has
    // settled; the figures of the run go to `figures`.
    void timed(const std::function<void()>& work, FilterFigures& figures)
    {
        bool started = false;
        const double guiCpu = threadCpuMs();
        const double cpu = processCpuMs();
        QElapsedTimer watch;
        watch.start();
        m_heartbeat.start();
        QTimer::singleShot(0, [&] {
            work();
            started = true;
        });
        while (!started || !settled())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        figures.engineBlock.push_back(m_heartbeat.stop());
        figures.engineStretch.push_back(m_heartbeat.longestCpu());
        figures.engineWall.push_back(watch.nsecsElapsed() / 1e6);
        figures.engineGuiCpu.push_back(threadCpuMs() - guiCpu);
        figures.engineCpu.push_back(processCpuMs() - cpu);
    }
    // Preparation, settled before the timed part starts.
    void settleUntimed(const std::function<void()>& work)
    {
        work();
        waitFor([&] { return settled(); });
    }
    void setSelected(bool all)
    {
        m_selection->beginChange();
        if (all) {
            for (const GeneratedEntry& e : qAsConst(m_entries))
                m_selection->addItem(SelectionRecord(e.entry, e.holder, e.version));
        } else {
            m_selection->setList({});
        }
        m_selection->endChange();
    }
    QList<quint64> output() const
    {
        QList<quint64> hids;
        const QVector<FilterEntry>* entries = m_filter->entries();
        for (int i = 0; entries && i < m_filter->shownCount(); ++i)
            hids.append(entries->at(i).hid.handle());
        return hids;
    }

    // `prepare` untimed, then `operation` timed; the anchor computes what
    // `question` asks (the count only with `countOnly`) and the output must
    // equal it.
    void runOperation(const char* name, const std::function<void()>& prepare,
                      const std::function<void()>& operation, const ReferenceQuestion& question,
                      bool countOnly = false)
    {
        FilterFigures figures;
        bool same = true;
        for (int rep = 0; rep < kRepetitions; ++rep) {
            prepare();
            timed(operation, figures);
            const double cpu = threadCpuMs();
            QElapsedTimer watch;
            watch.start();
            QList<quint64> expected;
            int expectedCount = 0;
            if (countOnly)
                expectedCount = m_reference->count(question);
            else
                expected = m_reference->order(question);
            figures.anchorWall.push_back(watch.nsecsElapsed() / 1e6);
            figures.anchorCpu.push_back(threadCpuMs() - cpu);
            same = same && (countOnly ? m_filter->shownCount() == expectedCount : output() == expected);
        }
        const double ew = filterBenchMedian(figures.engineWall), aw = filterBenchMedian(figures.anchorWall);
        std::printf("%-24s %9.1f %9.1f %9.1f %9.1f %9.1f %10.1f %9.1f %7.2f%s\n", name,
                    filterBenchMedian(figures.engineBlock), filterBenchMedian(figures.engineStretch), ew,
                    filterBenchMedian(figures.engineGuiCpu),
                    filterBenchMedian(figures.engineCpu), aw, filterBenchMedian(figures.anchorCpu),
                    aw > 0 ? ew / aw : 0, same ? "" : "   OUTPUT DIFFERS FROM THE ANCHOR");
        std::fflush(stdout);
    }

    QTemporaryDir m_dir;
    BrowserCatalog m_catalog;
    QList<GeneratedEntry> m_entries;
    AssetPtr<NContainerAsset> m_query;
    std::unique_ptr<SelectionList> m_selection;
    std::unique_ptr<ThumbFilter> m_filter;
    std::unique_ptr<ReferenceOrder> m_reference;
    ToolBenchHeartbeat m_heartbeat;
};

// One run prints the whole table (engine and anchor interleaved), the
// loaded runs first; the benchmark's own time is the whole run.
void BM_ThumbFilterAgainstSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        std::printf("thumbnail filter, %d versions; medians of %d interleaved repetitions; the machine is shared "
                    "with other builds\n",
                    kVersions, kRepetitions);
        FilterBench bench;
        if (!bench.setUp()) {
            state.SkipWithError("could not build the catalog");
            return;
        }
        if (!bench.runWithBusyCores()) {
            std::fprintf(stderr, "stress-ng could not be started: the loaded run is missing; install it with "
                                 "scripts/setup-bench-deps\n");
            state.SkipWithError("stress-ng missing: no run with every core busy");
            return;
        }
        bench.runWithWriters();
        bench.run("quiet");
    }
}

BENCHMARK(BM_ThumbFilterAgainstSqlite)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
