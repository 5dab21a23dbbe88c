// The program state the tool benchmarks run in: the option, EXIF and reader
// tables, the program's pipe stages, the task framework, a catalog in a
// temporary folder, and JPEG masters added to it as ready versions; and
// the timing, load and window helpers the ui benchmarks share.
#pragma once

#include "BenchLoad.h"
#include "GuiHeartbeat.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/AssetPtr.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Process CPU time, this thread's CPU time and monotonic wall time, in
// milliseconds.
// A benchmark's state, made once on first use: making it installs a program
// state of its own, which each run installs again, so the caller's is put
// back afterwards.
template <class State>
State& toolBenchStateOnce()
{
    static State* made = [] {
        Globals* before = globals;
        auto* state = new State;
        globals = before;
        return state;
    }();
    return *made;
}

double toolBenchCpuMs();
double toolBenchThreadCpuMs();
double toolBenchWallMs();

// Per thread of this process (by id), the nanoseconds it has spent ready
// to run but waiting for a processor (Linux's schedstat); empty where the
// kernel does not keep it.
std::map<int, qint64> toolBenchRunQueueWaits();
// The milliseconds this process's present threads have waited for a
// processor since `before` (a thread made since then counts from zero).
double toolBenchRunQueueWaitMs(const std::map<int, qint64>& before);
// The same for the calling thread over its life so far, in nanoseconds.
qint64 toolBenchOwnRunQueueWaitNs();
// Per thread of this process (by id), its name, the processor time it has
// run and the times it gave up its processor to wait (Linux's schedstat and
// status); empty where the kernel does not keep them.
struct ToolBenchThreadRun
{
    QByteArray name;
    double cpuMs = 0;
    double sleeps = 0;
};
std::map<int, ToolBenchThreadRun> toolBenchThreadRuns();

// Makes `own` the program state while it lives and gives back the one set
// before: benchmarks that keep their state between runs install it for
// each run, so that another benchmark's state, made or run in between,
// never serves theirs.
class ToolBenchGlobals
{
public:
    explicit ToolBenchGlobals(Globals* own) : m_previous(globals) { globals = own; }
    ~ToolBenchGlobals() { globals = m_previous; }
    ToolBenchGlobals(const ToolBenchGlobals&) = delete;
    ToolBenchGlobals& operator=(const ToolBenchGlobals&) = delete;

private:
    Globals* m_previous;
};

using ToolBenchHeartbeat = browsertest::GuiHeartbeat;

struct ToolBenchSample
{
    double wall;
    double cpu;
};

// The wall and process CPU milliseconds `work` takes.
ToolBenchSample toolBenchTimed(const std::function<void()>& work);
// The middle value (the upper one of an even count); 0 for none.
double toolBenchMedian(std::vector<double> values);
// The value at share p (0..1) of the sorted values, at index p x (n - 1)
// rounded down; 0 for none.
double toolBenchPercentile(std::vector<double> values, double p);
// Puts the medians of `ours` and `anchor` (wall and CPU) and their wall
// ratio in the benchmark's counters, and prints `name` with the load.
void toolBenchReport(benchmark::State& state, const QString& name, const std::vector<ToolBenchSample>& ours,
                     const std::vector<ToolBenchSample>& anchor);
// For a loaded run, `load` keeps every core busy; false, with the benchmark
// skipped, when stress-ng is missing.
bool toolBenchLoad(benchmark::State& state, bool loaded, std::unique_ptr<zandrelbench::CoreLoad>& load);
// Shows `view` and lets it lay out, so that a repaint paints.
void toolBenchShowExposed(QAbstractScrollArea& view);
// The scheduler with eight cpu workers and 2 GB (unless CORES and MEMORY
// say otherwise), the pipes' profiles laid out from the source tree, the
// hub, the GUI requestor and the memory manager, made on this thread as
// the program's late initialisation does.
void toolBenchScheduler();

// The catalog tables, the option table, preferences in the private
// folder's "config" and the user folder in its "user": a new program
// state, or with `reuse` the one already set where there is one.
struct ToolBenchState
{
    explicit ToolBenchState(bool reuse);

    QTemporaryDir dir;
    std::unique_ptr<Globals> state;
};
// Delivers the notifications the asset hub has queued (a version's change
// notice among them), in the hub's turn.
void toolBenchDrain();

class ToolBenchCatalog
{
public:
    // Sets the global state to its own, with "support" and "user" folders.
    explicit ToolBenchCatalog(const char* name);

    // A version of a new JPEG master of `scene`, ready with its settings;
    // null when any step fails.
    AssetPtr<VersionAsset> addJpegVersion(const QString& fileName, const QImage& scene);

    QString supportFolder() const { return dir.path() + QStringLiteral("/support"); }

    QTemporaryDir dir;
    Globals state;
    quint64 catalog = 0;
};
