// A benchmark in place of an anchor the build did not find (see
// bench/CMakeLists.txt): it fails with the reason instead of leaving the
// figure without its anchor, and the program then ends with status 3, once
// its output is written, so a script that runs it sees the failure too.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zandrelbench {

inline void failForMissingAnchor(benchmark::State& state, const char* anchor)
{
    static const bool exitHooked = [] {
        std::atexit([] {
            std::fflush(nullptr);
            std::_Exit(3);
        });
        return true;
    }();
    (void)exitHooked;
    const std::string reason = std::string("anchor missing: ") + anchor
                               + " was not found when this build was configured; install it (scripts/setup-bench-deps) "
                                 "and configure again";
    std::fprintf(stderr, "%s\n", reason.c_str());
    state.SkipWithError(reason.c_str());
}

} // namespace zandrelbench

// Registers benchmark `name`, which fails for the missing `anchor`.
#define ZANDREL_MISSING_ANCHOR(name, anchor)                                                                           \
    void name(benchmark::State& state)                                                                                 \
    {                                                                                                                  \
        zandrelbench::failForMissingAnchor(state, anchor);                                                            \
    }                                                                                                                  \
    BENCHMARK(name)
