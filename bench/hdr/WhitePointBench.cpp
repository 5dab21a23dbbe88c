// The automatic white point of a 6000 x 4000 16-bit picture beside its
// anchor, lcms2 converting the same samples (every eighth pixel of every
// eighth row, about 375,000) from sRGB to Lab, transform creation included,
// and the white point's phases one by one, to find the one that suffers most
// when the machine is busy:
// - reading: the sampled pixels decoded to XYZ and L* (the histogram's
//   lightness window set empty, so nothing is kept);
// - histogram: the whole histogram built (reading included);
// - choice: the least chromatic entries averaged;
// - release: the histogram's buckets and colour indexes freed.
// Rounds interleave every measured run (their order turns each round), quiet
// and then with stress-ng busy on every core; the medians of wall and CPU
// time are printed beside the load averages. Run it alone:
//   build/bench/hdr/bench_hdr --benchmark_filter=WhitePointPhases
#include "BenchLoad.h"
#include "ColourBenchPicture.h"

#include "engine/commands/CalcWhitePointCommand.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int WhiteRounds = 15;


using WhiteSource = HDREngine::BaseData<unsigned short const>;
using WhiteHistogram = HDREngine::CLabHistogram<unsigned short>;

double threadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct WhiteRun
{
    const char* name;
    // Runs once; returns the wall and CPU milliseconds of the part it times.
    std::function<void(double& wall, double& cpu)> once;
    std::vector<double> walls{};
    std::vector<double> cpus{};
};

double whiteMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
void whiteTime(Work const& work, double& wall, double& cpu)
{
    const double w0 = wallMs(), c0 = threadCpuMs();
    work();
    wall = wallMs() - w0;
    cpu = threadCpuMs() - c0;
}

std::vector<WhiteRun> whiteRuns(WhiteSource& source, std::vector<unsigned short> const& samples)
{
    std::vector<WhiteRun> runs;
    runs.push_back({"white point", [&](double& wall, double& cpu) {
                        whiteTime(
                            [&] {
                                HDREngine::CalcWhitePointCommand<unsigned short const> command(&source);
                                benchmark::DoNotOptimize(command.doImpl());
                            },
                            wall, cpu);
                    }});
    runs.push_back({"lcms2 anchor", [&](double& wall, double& cpu) {
                        whiteTime(
                            [&] {
                                cmsHPROFILE srgb = cmsCreate_sRGBProfile();
                                cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
                                cmsHTRANSFORM transform =
                                    cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
                                const cmsUInt32Number count = cmsUInt32Number(samples.size() / 3);
                                std::vector<double> out(std::size_t(count) * 3);
                                cmsDoTransform(transform, samples.data(), out.data(), count);
                                cmsDeleteTransform(transform);
                                cmsCloseProfile(lab);
                                cmsCloseProfile(srgb);
                                benchmark::DoNotOptimize(out.data());
                            },
                            wall, cpu);
                    }});
    runs.push_back({"reading", [&](double& wall, double& cpu) {
                        WhiteHistogram histogram;
                        histogram.m_minLightness = 101;  // keeps nothing
                        whiteTime([&] { benchmark::DoNotOptimize(histogram.CreateHistogram(&source)); }, wall, cpu);
                    }});
    runs.push_back({"histogram", [&](double& wall, double& cpu) {
                        WhiteHistogram histogram;
                        whiteTime([&] { benchmark::DoNotOptimize(histogram.CreateHistogram(&source)); }, wall, cpu);
                    }});
    runs.push_back({"choice", [&](double& wall, double& cpu) {
                        WhiteHistogram histogram;
                        histogram.CreateHistogram(&source);
                        unsigned short white[3];
                        whiteTime([&] { benchmark::DoNotOptimize(histogram.GetFirstNNO(white)); }, wall, cpu);
                    }});
    runs.push_back({"release", [&](double& wall, double& cpu) {
                        auto histogram = std::make_unique<WhiteHistogram>();
                        histogram->CreateHistogram(&source);
                        whiteTime([&] { histogram.reset(); }, wall, cpu);
                    }});
    return runs;
}

void whiteRounds(std::vector<WhiteRun>& runs)
{
    for (int round = 0; round < WhiteRounds; ++round)
        for (std::size_t i = 0; i < runs.size(); ++i) {
            WhiteRun& run = runs[(i + std::size_t(round)) % runs.size()];
            double wall = 0, cpu = 0;
            run.once(wall, cpu);
            run.walls.push_back(wall);
            run.cpus.push_back(cpu);
        }
}

void whiteReport(const char* setting, std::vector<WhiteRun> const& runs, benchmark::State& state)
{
    std::printf("\n%s (load averages before: %s), medians of %d interleaved rounds\n", setting,
                zandrelbench::loadAverages().constData(), WhiteRounds);
    std::printf("%-14s %10s %10s\n", "run", "wall ms", "cpu ms");
    for (WhiteRun const& run : runs)
        std::printf("%-14s %10.2f %10.2f\n", run.name, whiteMedian(run.walls), whiteMedian(run.cpus));
    const double wallRatio = whiteMedian(runs[0].walls) / whiteMedian(runs[1].walls);
    const double cpuRatio = whiteMedian(runs[0].cpus) / whiteMedian(runs[1].cpus);
    std::printf("white point / lcms2: wall %.2fx, cpu %.2fx (load averages after: %s)\n", wallRatio, cpuRatio,
                zandrelbench::loadAverages().constData());
    std::fflush(stdout);
    state.counters["wall_ratio"] = wallRatio;
    state.counters["cpu_ratio"] = cpuRatio;
}

void BM_WhitePointPhases(benchmark::State& state)
{
    WhiteSource source(colourbench::picture().data(), colourbench::kWidth, colourbench::kHeight, 3);
    std::vector<unsigned short> samples;
    for (int y = 0; y < colourbench::kHeight; y += 8)
        for (int x = 0; x < colourbench::kWidth; x += 8)
            samples.insert(samples.end(), &colourbench::picture()[(std::size_t(y) * colourbench::kWidth + x) * 3],
                           &colourbench::picture()[(std::size_t(y) * colourbench::kWidth + x) * 3 + 3]);
    const bool loaded = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<WhiteRun> runs = whiteRuns(source, samples);
        if (loaded) {
            zandrelbench::CoreLoad load;
            if (!zandrelbench::loadRunsOrSkip(load, state))
                return;
            whiteRounds(runs);
            whiteReport("loaded: stress-ng busy on every core", runs, state);
        } else {
            whiteRounds(runs);
            whiteReport("quiet: no load of the benchmark's own", runs, state);
        }
    }
}

BENCHMARK(BM_WhitePointPhases)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
