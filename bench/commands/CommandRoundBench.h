// One timed round of an undoable command over a selection: made and pushed,
// undone, redone, each timed apart (each is one block of the GUI thread),
// then undone untimed so the next round finds the catalog as it was.
#pragma once

#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"

#include "commands/undo/BUndoStack.h"
#include "commands/selection/SelectionCommand.h"
#include "commands/selection/SelectionList.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace livebench {

// `make` returns a new command for the live selection (it may throw an int).
template <class Make>
void commandRoundBench(benchmark::State& state, bool ready, const QList<SelectionRecord>& records, Make make)
{
    if (!ready) {
        state.SkipWithError("the live catalog could not be made");
        return;
    }
    const auto ms = [](std::chrono::steady_clock::duration span) {
        return std::chrono::duration<double, std::milli>(span).count();
    };
    double cpu = 0;
    double made = 0;
    double undone = 0;
    double redone = 0;
    for (auto _ : state) {
        SelectionList live;
        live.beginChange();
        live.setList(records);
        live.endChange();
        BUndoStack undo;
        const double cpuStart = bulkbench::bulkBenchCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        SelectionCommand* command = nullptr;
        try {
            command = make(live);
        } catch (int) {
            state.SkipWithError("the command failed");
            break;
        }
        command->finalize();
        const bool pushed = undo.push(command);
        const auto afterMake = std::chrono::steady_clock::now();
        undo.undo();
        const auto afterUndo = std::chrono::steady_clock::now();
        undo.redo();
        const auto afterRedo = std::chrono::steady_clock::now();
        cpu += bulkbench::bulkBenchCpuSeconds() - cpuStart;
        made += ms(afterMake - start);
        undone += ms(afterUndo - afterMake);
        redone += ms(afterRedo - afterUndo);
        state.PauseTiming();
        const bool done = pushed && undo.index() == 1;
        undo.undo();
        const bool back = undo.index() == 0;
        liveBenchDrain();
        state.ResumeTiming();
        if (!done || !back) {
            state.SkipWithError("the undo or redo failed");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / n);
    state.counters["make_ms"] = benchmark::Counter(made / n);
    state.counters["undo_ms"] = benchmark::Counter(undone / n);
    state.counters["redo_ms"] = benchmark::Counter(redone / n);
}

} // namespace livebench
