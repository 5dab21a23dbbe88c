// The picture engines on a 6000 x 4000 16-bit picture at 1 and 8 row
// threads, each beside its anchor in the same run at the same thread count
// (both writing fresh memory), with a plain copy of the picture as the
// memory floor: white balance 6500 -> 5000 K and vibrancy +50 beside lcms2
// (sRGB -> an abstract profile of the same change -> sRGB, 30 grid points,
// rows banded over the threads, build included); brightness 40 / contrast
// 30, fill light 60 / clarity 30 and the automatic white point (beside
// lcms2 converting the same samples to Lab).
#include "ColourBenchPicture.h"
#include "engine/commands/AdjustBrightContrastCommand.h"
#include "engine/commands/AdjustFillLightClarityCommand.h"
#include "engine/commands/CalcWhitePointCommand.h"
#include "engine/commands/VibrancyCommand.h"
#include "engine/commands/WhiteBalanceCommand.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <cstring>
#include <thread>
#include <vector>

namespace {



using Source = HDREngine::BaseData<unsigned short const>;
using Target = HDREngine::BaseData<unsigned short>;

template <typename Run>
void engine(benchmark::State& state, Run const& run)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    Source source(colourbench::picture().data(), colourbench::kWidth, colourbench::kHeight, 3);
    for (auto _ : state) {
        std::unique_ptr<unsigned short[]> out(new unsigned short[colourbench::picture().size()]);  // fresh, not cleared
        Target target(out.get(), colourbench::kWidth, colourbench::kHeight, 3, false);
        if (!run(source, target))
            state.SkipWithError("the engine failed");
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(colourbench::kWidth) * colourbench::kHeight);
}

void BM_CopyFloor(benchmark::State& state)
{
    colourbench::picture();  // made before the clock runs
    for (auto _ : state) {
        std::unique_ptr<unsigned short[]> out(new unsigned short[colourbench::picture().size()]);
        std::memcpy(out.get(), colourbench::picture().data(), colourbench::picture().size() * 2);
        benchmark::DoNotOptimize(out.get());
    }
}

void BM_WhiteBalance(benchmark::State& state)
{
    engine(state, [](Source& s, Target& t) {
        HDREngine::WhiteBalanceCommand<unsigned short const> command(&s, &t);
        command.m_temperature = 5000;
        return command.doImpl();
    });
}

void BM_Vibrancy(benchmark::State& state)
{
    engine(state, [](Source& s, Target& t) {
        HDREngine::VibrancyCommand<unsigned short const> command(&s, &t);
        command.m_vibrancy = 50;
        return command.doImpl();
    });
}

// sRGB -> abstract (saturation or white point change) -> sRGB, rows banded.
void lcms2Change(benchmark::State& state, double saturation, unsigned fromKelvin, unsigned toKelvin)
{
    const int threads = int(state.range(0));
    for (auto _ : state) {
        std::vector<unsigned short> out(colourbench::picture().size());
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE change = cmsCreateBCHSWabstractProfile(30, 0, 1, 0, saturation, fromKelvin, toKelvin);
        cmsHPROFILE chain[3] = {srgb, change, srgb};
        cmsHTRANSFORM transform = cmsCreateMultiprofileTransform(chain, 3, TYPE_RGB_16, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                                                 cmsFLAGS_GRIDPOINTS(30) | cmsFLAGS_NOCACHE);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const int first = colourbench::kHeight * t / threads, last = colourbench::kHeight * (t + 1) / threads;
                cmsDoTransform(transform, colourbench::picture().data() + std::size_t(first) * colourbench::kWidth * 3,
                               out.data() + std::size_t(first) * colourbench::kWidth * 3, cmsUInt32Number((last - first) * colourbench::kWidth));
            });
        for (auto& thread : pool)
            thread.join();
        cmsDeleteTransform(transform);
        cmsCloseProfile(change);
        cmsCloseProfile(srgb);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(colourbench::kWidth) * colourbench::kHeight);
}

void BM_Lcms2WhitePoint(benchmark::State& state)
{
    lcms2Change(state, 0, 6500, 5000);
}

void BM_Lcms2Saturation(benchmark::State& state)
{
    lcms2Change(state, 50, 6500, 6500);
}

void BM_BrightContrast(benchmark::State& state)
{
    engine(state, [](Source& s, Target& t) {
        HDREngine::AdjustBrightContrastCommand<unsigned short const> command(&s, &t);
        command.m_brightness = 40;
        command.m_contrast = 30;
        return command.doImpl();
    });
}

void BM_FillLightClarity(benchmark::State& state)
{
    engine(state, [](Source& s, Target& t) {
        auto command = std::make_unique<HDREngine::AdjustFillLightClarityCommand<unsigned short const>>(&s, &t);
        command->m_fillLight = 60;
        command->m_clarity = 30;
        return command->doImpl();
    });
}

void BM_AutoWhitePoint(benchmark::State& state)
{
    Source source(colourbench::picture().data(), colourbench::kWidth, colourbench::kHeight, 3);
    for (auto _ : state) {
        HDREngine::CalcWhitePointCommand<unsigned short const> command(&source);
        benchmark::DoNotOptimize(command.doImpl());
    }
}

// The anchor: lcms2 converting the samples the white point takes (every
// eighth pixel of every eighth row of this picture: 375,000) to Lab.
void BM_Lcms2SamplesToLab(benchmark::State& state)
{
    std::vector<unsigned short> samples;
    for (int y = 0; y < colourbench::kHeight; y += 8)
        for (int x = 0; x < colourbench::kWidth; x += 8)
            samples.insert(samples.end(), &colourbench::picture()[(std::size_t(y) * colourbench::kWidth + x) * 3],
                           &colourbench::picture()[(std::size_t(y) * colourbench::kWidth + x) * 3 + 3]);
    const cmsUInt32Number count = cmsUInt32Number(samples.size() / 3);
    for (auto _ : state) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
        std::vector<double> out(std::size_t(count) * 3);
        cmsDoTransform(transform, samples.data(), out.data(), count);
        cmsDeleteTransform(transform);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WhiteBalance)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms2WhitePoint)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Vibrancy)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms2Saturation)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_BrightContrast)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_FillLightClarity)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_AutoWhitePoint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms2SamplesToLab)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
