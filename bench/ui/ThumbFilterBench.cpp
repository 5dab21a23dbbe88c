// The thumbnail filter over one catalog of 100,000 versions (2,000 stacks,
// ISO and focal-length Browse rows, varied names, dates and ratings): the
// first full pass, a sort key change to an EXIF field, a sort order change,
// a filter change, one rating change, select-all and deselect.
//
// Anchor, in the same run: the plain SQLite C API on an in-memory database
// replaying the very statements the filter ran for each operation (traced
// on its work connection), attaching the same catalog files through the
// catalogs' file layer. Engine and anchor alternate, repetition by
// repetition; medians of wall and CPU time are printed with their ratio,
// and the engine's GUI-thread block per operation (the longest stretch the
// GUI thread spent in filter code without returning to the event loop).
// Two loaded runs repeat everything: one while two threads commit label
// changes to the same catalog (the filter's reads meet their locks), one
// with stress-ng keeping every core busy. Each table gives the machine's
// load averages before and after it.
#include "BenchLoad.h"
#include "BrowserCatalog.h"

#include "catalog/AssetDB.h"
#include "catalog/BSqlQuery.h"
#include "catalog/BSqlTransaction.h"
#include "catalog/CatalogTables.h"
#include "catalog/Database.h"
#include "catalog/DbManager.h"
#include "commands/SelectionList.h"
#include "core/base/ChangeHub.h"
#include "library/NContainerAsset.h"
#include "library/RefinementStrings.h"
#include "tasks/AssetHub.h"
#include "tasks/GuiRequestor.h"
#include "tasks/ResourceManager.h"
#include "tasks/TMWaitList.h"
#include "ui/browser/ThumbFilter.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace browsertest;

namespace {

constexpr int kVersions = 100000;
constexpr int kStacks = 2000;
constexpr int kStackMembers = 5;
constexpr int kRepetitions = 7;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Statements a connection runs, in order, as SQLite expands them.
struct StatementTrace
{
    QList<QByteArray> statements;
    bool recording = false;
};

int traceStatement(unsigned type, void* context, void* p, void*)
{
    auto* trace = static_cast<StatementTrace*>(context);
    if (type == SQLITE_TRACE_STMT && trace->recording) {
        char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
        if (text)
            trace->statements.append(QByteArray(text));
        sqlite3_free(text);
    }
    return 0;
}

sqlite3* handleOf(ThumbFilter& filter)
{
    const QVariant handle = filter.workConnection().database()->sqlDatabase().driver()->handle();
    return *static_cast<sqlite3* const*>(handle.data());
}

// Where an operation's time goes: statements of one shape (numbers and
// quoted values taken out), their summed wall time and count.
struct StatementCost
{
    double ms = 0;
    int count = 0;
};

QByteArray statementShape(const QByteArray& text)
{
    QByteArray shape;
    for (int i = 0; i < text.size() && shape.size() < 110; ++i) {
        const char c = text[i];
        if (c == '\'') {
            while (++i < text.size() && text[i] != '\'')
                ;
            shape += '?';
        } else if (c >= '0' && c <= '9' && (shape.isEmpty() || !std::isalpha(uchar(shape.back())))) {
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
                ++i;
            // A list of numbers counts as one.
            if (!shape.endsWith("#") && !shape.endsWith("#,"))
                shape += '#';
            else if (shape.endsWith("#,"))
                shape.chop(1);
        } else {
            shape += c;
        }
    }
    return shape;
}

// The anchor's connection: in memory, URI names, a bounded busy wait like
// the engine's.
class FilterAnchorWork
{
public:
    FilterAnchorWork()
    {
        sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
        sqlite3_busy_timeout(m_db, 100);
    }
    ~FilterAnchorWork() { sqlite3_close(m_db); }
    // Runs every statement, reading every column of every row; adds each
    // statement's wall time to `costs` under its shape when given.
    long long replay(const QList<QByteArray>& statements, QMap<QByteArray, StatementCost>* costs = nullptr)
    {
        long long cells = 0;
        for (const QByteArray& text : statements) {
            QElapsedTimer slow;
            slow.start();
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(m_db, text.constData(), text.size(), &statement, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "anchor: %s\n  %s\n", sqlite3_errmsg(m_db), text.left(200).constData());
                continue;
            }
            const int columns = sqlite3_column_count(statement);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                        cells += sqlite3_column_bytes(statement, c) > 0;
                    else
                        cells += sqlite3_column_int64(statement, c) != 0;
                }
            }
            sqlite3_finalize(statement);
            if (costs) {
                StatementCost& cost = (*costs)[statementShape(text)];
                cost.ms += slow.nsecsElapsed() / 1e6;
                ++cost.count;
            }
            if (slow.elapsed() > 500)
                std::fprintf(stderr, "anchor statement took %lld ms: %s\n", slow.elapsed(), text.left(300).constData());
        }
        return cells;
    }

private:
    sqlite3* m_db = nullptr;
};

struct FilterFigures
{
    std::vector<double> engineWall, engineCpu, engineBlock, anchorWall, anchorCpu;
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

    // With showWhere, each operation's line is followed by the statement
    // shapes that took most of the anchor's time.
    void run(const char* title, bool showWhere = false)
    {
        m_showWhere = showWhere;
        std::printf("\n%s (load averages %s)\n%-22s %10s %10s %10s %10s %10s %7s %7s\n", title,
                    zandrelbench::loadAverages().constData(), "operation", "block ms", "wall ms", "cpu ms",
                    "anchor ms", "anch cpu", "wall x", "cpu x");
        runOperation("first full pass", true, [&] {
            m_filter.reset();
            m_filter = std::make_unique<ThumbFilter>();
            attachTrace();
            m_selection = std::make_unique<SelectionList>();
            m_filter->m_selectionList = m_selection.get();
            QObject::connect(m_selection.get(),
                             QOverload<QList<SelectionRecord>&, QList<SelectionRecord>&, QList<SelectionRecord>&>::of(
                                 &SelectionList::selectionChanged),
                             m_filter.get(), &ThumbFilter::updateSelection);
        }, [&] {
            timed([&] { m_filter->setContainer(m_query); });
            settleTimed();
        });
        runOperation("sort key: ISO", false, [&] { untimed([&] { m_filter->setSort1(0); }); },
                     [&] { timed([&] { m_filter->setSort1(9); }); });
        runOperation("sort order", false, [&] { untimed([&] { m_filter->setOrders(ThumbFilter::Ascending); }); },
                     [&] { timed([&] { m_filter->setOrders(ThumbFilter::Descending); }); });
        runOperation("filter: rating >= 3", false, [&] { untimed([&] { m_filter->setFilterSpec(noFilter()); }); },
                     [&] { timed([&] { m_filter->setFilterSpec(ratingAtLeast3()); }); });
        int rating = 0;
        runOperation("one rating change", false, [&] {
            const GeneratedEntry& e = m_entries[kVersions / 3];
            BSqlQuery update(m_catalog.index, true);
            update.prepare(QStringLiteral("update Version set rating = ? where id = ?"));
            update.addBindValue(++rating % 6);
            update.addBindValue(qint64(e.version.row()));
            update.exec();
        }, [&] {
            timed([&] { SnooperHub::postSettingsChanged(QList<DbID>{m_entries[kVersions / 3].version}, nullptr); });
            settleTimed();
        });
        runOperation("select all", false, [&] { deselect(false); }, [&] { selectAll(true); });
        runOperation("deselect", false, [&] { selectAll(false); }, [&] { deselect(true); });
        std::printf("(load averages after: %s)\n", zandrelbench::loadAverages().constData());
        std::fflush(stdout);
    }

private:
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
        spec.setFlagWord(0x38 << 1 | 0x3f << 7 | 7 << 13);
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

    void attachTrace()
    {
        m_trace.statements.clear();
        sqlite3_trace_v2(handleOf(*m_filter), SQLITE_TRACE_STMT, &traceStatement, &m_trace);
        // The table the constructor made, as the anchor has to make it too.
        const QString table = QStringLiteral("sf%1").arg(quintptr(m_filter.get()));
        m_pending.append(QStringLiteral("create temporary table temp.%1 (hiddb integer, hidid integer, idid integer, "
                                        "parentid integer, type integer, parentIsStack integer, s1 integer COLLATE "
                                        "NOCASE, os1 integer, s2 integer COLLATE NOCASE, os2 integer, userOrder "
                                        "integer, rating integer, label integer, tag integer, selected integer)")
                             .arg(table)
                             .toUtf8());
        for (const char* index : {"create index hiddb_parentid_idx on %1 (hiddb, parentid)",
                                  "create index hiddb_idid_idx on %1 (hiddb, idid)", "create index idid_idx on %1 (idid)",
                                  "create index hiddb_hidid_idx on %1 (hiddb, hidid)"})
            m_pending.append(QString::fromLatin1(index).arg(table).toUtf8());
    }

    // Runs filter code on the GUI thread, timing it as part of the operation.
    void timed(const std::function<void()>& work)
    {
        m_trace.recording = true;
        const double cpu = threadCpuMs();
        QElapsedTimer watch;
        watch.start();
        work();
        const double wall = watch.nsecsElapsed() / 1e6;
        m_opWall += wall;
        m_opCpu += threadCpuMs() - cpu;
        m_opBlock = std::max(m_opBlock, wall);
        m_trace.recording = false;
        m_timedStatements += m_trace.statements;
        m_trace.statements.clear();
    }
    // Runs preparation whose statements the anchor replays untimed.
    void untimed(const std::function<void()>& work)
    {
        m_trace.recording = true;
        work();
        m_trace.recording = false;
        m_pending += m_trace.statements;
        m_trace.statements.clear();
    }
    // Event-loop turns until the filter is settled; only turns in which the
    // filter renewed its output count, each as one block.
    void settleTimed()
    {
        bool changed = false;
        const QMetaObject::Connection connection =
            QObject::connect(m_filter.get(), &ThumbFilter::containerChanged, [&] { changed = true; });
        // The container posts its notices before it stops counting as
        // queued: the hub is read after it, the filter last.
        while (!(m_query->valid() && !m_query->isQueued() && !AssetHub::instance()->hasPending()
                 && m_filter->settled())) {
            changed = false;
            m_trace.recording = true;
            const double cpu = threadCpuMs();
            QElapsedTimer watch;
            watch.start();
            QCoreApplication::processEvents();
            const double wall = watch.nsecsElapsed() / 1e6;
            const double cpuSpent = threadCpuMs() - cpu;
            m_trace.recording = false;
            if (changed || !m_trace.statements.isEmpty()) {
                m_opWall += wall;
                m_opCpu += cpuSpent;
                m_opBlock = std::max(m_opBlock, wall);
            }
            m_timedStatements += m_trace.statements;
            m_trace.statements.clear();
            if (!changed)
                QThread::usleep(200);
        }
        QObject::disconnect(connection);
    }

    void selectAll(bool timedRun)
    {
        auto work = [&] {
            m_selection->beginChange();
            for (const GeneratedEntry& e : qAsConst(m_entries))
                m_selection->addItem(SelectionRecord(e.entry, e.holder, e.version));
            m_selection->endChange();
        };
        timedRun ? timed(work) : untimed(work);
    }
    void deselect(bool timedRun)
    {
        auto work = [&] {
            m_selection->beginChange();
            m_selection->setList({});
            m_selection->endChange();
        };
        timedRun ? timed(work) : untimed(work);
    }

    void runOperation(const char* name, bool newAnchor, const std::function<void()>& prepare,
                      const std::function<void()>& operation)
    {
        FilterFigures figures;
        QMap<QByteArray, StatementCost> costs;
        for (int rep = 0; rep < kRepetitions; ++rep) {
            if (newAnchor)
                m_anchor = std::make_unique<FilterAnchorWork>();
            prepare();
            m_opWall = m_opCpu = m_opBlock = 0;
            m_timedStatements.clear();
            operation();
            figures.engineWall.push_back(m_opWall);
            figures.engineCpu.push_back(m_opCpu);
            figures.engineBlock.push_back(m_opBlock);
            std::fprintf(stderr, "%s: engine %.1f ms, %d statements\n", name, m_opWall, int(m_timedStatements.size()));
            // The anchor catches up with what happened before, then runs the
            // operation's statements.
            m_anchor->replay(m_pending);
            m_pending.clear();
            const double cpu = threadCpuMs();
            QElapsedTimer watch;
            watch.start();
            m_anchor->replay(m_timedStatements, rep == kRepetitions - 1 ? &costs : nullptr);
            figures.anchorWall.push_back(watch.nsecsElapsed() / 1e6);
            figures.anchorCpu.push_back(threadCpuMs() - cpu);
        }
        const double ew = filterBenchMedian(figures.engineWall), ec = filterBenchMedian(figures.engineCpu), aw = filterBenchMedian(figures.anchorWall),
                     ac = filterBenchMedian(figures.anchorCpu);
        std::printf("%-22s %10.1f %10.1f %10.1f %10.1f %10.1f %7.2f %7.2f   (%d statements)\n", name,
                    filterBenchMedian(figures.engineBlock), ew, ec, aw, ac, aw > 0 ? ew / aw : 0, ac > 0 ? ec / ac : 0,
                    int(m_timedStatements.size()));
        if (m_showWhere) {
            // The two costliest statement shapes of the last repetition.
            QList<QPair<double, QByteArray>> ranked;
            double total = 0;
            for (auto it = costs.cbegin(); it != costs.cend(); ++it) {
                ranked.append(qMakePair(it.value().ms, it.key() + " (x" + QByteArray::number(it.value().count) + ")"));
                total += it.value().ms;
            }
            std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (int i = 0; i < std::min(2, int(ranked.size())); ++i)
                std::printf("    %3.0f%%  %s\n", total > 0 ? 100 * ranked[i].first / total : 0.0,
                            ranked[i].second.constData());
        }
        std::fflush(stdout);
    }

    QTemporaryDir m_dir;
    BrowserCatalog m_catalog;
    QList<GeneratedEntry> m_entries;
    AssetPtr<NContainerAsset> m_query;
    std::unique_ptr<ThumbFilter> m_filter;
    std::unique_ptr<SelectionList> m_selection;
    std::unique_ptr<FilterAnchorWork> m_anchor;
    StatementTrace m_trace;
    QList<QByteArray> m_pending;
    QList<QByteArray> m_timedStatements;
    double m_opWall = 0, m_opCpu = 0, m_opBlock = 0;
    bool m_showWhere = false;
};

// One run prints the whole table (engine and anchor interleaved); the
// benchmark's own time is the whole run.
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
        bench.run("quiet", true);
        bench.runWithWriters();
        if (!bench.runWithBusyCores()) {
            std::fprintf(stderr, "stress-ng could not be started: the loaded run is missing; install it with "
                                 "scripts/setup-bench-deps\n");
            state.SkipWithError("stress-ng missing: no run with every core busy");
            return;
        }
    }
}

BENCHMARK(BM_ThumbFilterAgainstSqlite)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
