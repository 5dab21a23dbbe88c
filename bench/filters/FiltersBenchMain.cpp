// The filters benchmarks' program. The task system and the memory manager
// come first, as at the program's start: the image block pool is sized from
// the memory manager's size factor when it is first used, and a benchmark
// that made an image before the manager existed left it sized for the
// default factor (a third of the blocks here), so the tile limit derived from
// it purged the source tiles of the geometry stages in a whole run.
#include "../pipe/BenchTasks.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchWorkers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
