// The high-pass sharpening, the row blend and one clone dab on the 6000 x
// 4000 picture, beside their libvips anchors (vips/HighPassVipsAnchors.cc)
// at the same concurrency:
// - BM_HighPass{16,8}/radius×10/threads: radius 9.9 (a 51-tap Gaussian),
//   10 (three box passes) and 250, hard light at strength 70;
// - BM_RowBlend{16,8}/mode/threads: every mode over the whole picture with
//   a four-channel layer of varying alpha at opacity 200, rows banded over
//   the row threads;
// - BM_CloneDab16/size/mode/density: one dab into the picture, mask build
//   included (BM_CloneDabMask16/size times the mask build alone).
#include "hdr/HighPassBenchPicture.h"

#include "app/options/CloneBrushOptions.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/images/HDRImage.h"
#include "engine/kernels/BlendModes.h"
#include "engine/base/DataRowIterator.h"
#include "engine/commands/HighPassCommand.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using highpassbench::Height;
using highpassbench::Width;

template <typename T>
std::vector<T>& highPassBenchSource()
{
    if constexpr (sizeof(T) == 2)
        return highpassbench::picture16();
    else
        return highpassbench::picture8();
}

template <typename T>
void highPassBenchRun(benchmark::State& state)
{
    const double radius = state.range(0) / 10.0;
    Primitives::setRowThreadCount(int(state.range(1)));
    HDREngine::BaseData<T const> source(highPassBenchSource<T>().data(), Width, Height, 3);
    for (auto _ : state) {
        std::unique_ptr<T[]> out(new T[highPassBenchSource<T>().size()]);
        HDREngine::BaseData<T> result(out.get(), Width, Height, 3, false);
        HDREngine::HighPassCommand<T const> command(&source, &result);
        command.m_radius = radius;
        command.m_strength = 70;
        command.m_blendMode = HDREngine::HardLight;
        if (!command.doImpl())
            state.SkipWithError("high-pass failed");
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_HighPass16(benchmark::State& state)
{
    highPassBenchRun<unsigned short>(state);
}

void BM_HighPass8(benchmark::State& state)
{
    highPassBenchRun<unsigned char>(state);
}

template <typename T>
void rowBlendBenchRun(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(1)));
    HDREngine::RowBlend<T> blend;
    blend.opacity = 200;
    blend.blendMode = HDREngine::EJBlendMode(state.range(0));
    HDREngine::BaseData<T> layer(highpassbench::layer<T>().data(), Width, Height, 4, false);
    std::unique_ptr<T[]> out(new T[highPassBenchSource<T>().size()]);
    HDREngine::BaseData<T> base(out.get(), Width, Height, 3, false);
    for (auto _ : state) {
        // The blend works in place: every round starts from the picture.
        state.PauseTiming();
        std::memcpy(out.get(), highPassBenchSource<T>().data(), highPassBenchSource<T>().size() * sizeof(T));
        state.ResumeTiming();
        Primitives::forEachRowBand(Height, [&](int first, int last) {
            HDREngine::RowBlend<T> row = blend;
            for (int y = first; y < last; ++y) {
                row.position = {0, y};
                row(HDREngine::DataRowIterator<T>(base, y, 0), HDREngine::DataRowIterator<T>(layer, y, 0));
            }
        });
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_RowBlend16(benchmark::State& state)
{
    rowBlendBenchRun<unsigned short>(state);
}

void BM_RowBlend8(benchmark::State& state)
{
    rowBlendBenchRun<unsigned char>(state);
}

// A 16-bit picture of the benchmark's size, filled once.
HDRImage& cloneBenchPicture()
{
    static HDRImage image = [] {
        HDRImage picture(Width, Height, Format16Bit);
        for (int y = 0; y < Height; ++y)
            std::memcpy(picture.scanLine(y), highpassbench::picture16().data() + std::size_t(y) * Width * 3,
                        std::size_t(Width) * 6);
        return picture;
    }();
    return image;
}

// Modes by panel list position: 0 normal, 16 soft light.
void BM_CloneDab16(benchmark::State& state)
{
    HDRImage& image = cloneBenchPicture();
    CloneBrushOptions options;
    options.setSize(int(state.range(0))).setHardness(50).setBlendMode(int(state.range(1)));
    options.setDensity(int(state.range(2)));
    options.setPoint(QPoint(2000, 2000), QPoint(3000, 2000));
    ImageCloneBrushEngine engine;
    for (auto _ : state)
        engine.apply(image, options, nullptr);
}

void BM_CloneDabMask16(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(highpassbench::BenchTip(int(state.range(0))).box);
}

BENCHMARK(BM_HighPass16)->ArgsProduct({{99, 100, 2500}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HighPass8)->ArgsProduct({{99, 100, 2500}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RowBlend16)->ArgsProduct({benchmark::CreateDenseRange(0, 21, 1), {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RowBlend8)->ArgsProduct({benchmark::CreateDenseRange(0, 21, 1), {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CloneDab16)->ArgsProduct({{32, 200, 999}, {0, 16}, {100, 50}})->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CloneDabMask16)->Arg(32)->Arg(200)->Arg(999)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
