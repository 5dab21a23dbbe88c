// The one-click correction on a 6000 x 4000 16-bit picture at 1 and 8 row
// threads, beside its lcms2 anchors at the same thread count (rows banded
// over the threads): the sharpening (amount 75) and a separable 15-tap
// kernel (libvips anchors in vips/SmartAdjustVipsAnchors.cc), the whole
// correction (filter and sharpening; its table build timed apart, as the
// anchor's device-link build is) beside lcms2 through a 30-node device link,
// and the suggestions beside lcms2 converting every pixel to 16-bit Lab.
// BM_CopyFloor (ColourEnginesBench.cpp) is the memory floor of the run.
#include "hdr/SmartBenchPicture.h"

#include "engine/geometry/ConvolveMatrix.h"
#include "engine/commands/SmartAdjustCommand.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using smartbench::Height;
using smartbench::Width;

std::unique_ptr<unsigned short[]> smartBenchOutput()
{
    return std::unique_ptr<unsigned short[]>(new unsigned short[smartbench::picture().size()]);  // fresh, not cleared
}

void BM_SmartSharpening(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    HDREngine::BaseData<unsigned short> source(smartbench::picture().data(), Width, Height, 3, false);
    for (auto _ : state) {
        auto out = smartBenchOutput();
        HDREngine::BaseData<unsigned short> target(out.get(), Width, Height, 3, false);
        if (!HDREngine::sharpening<unsigned short>(&source, &target, 75))
            state.SkipWithError("sharpening failed");
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_SmartSeparable15(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    HDREngine::BaseData<unsigned short const> source(smartbench::picture().data(), Width, Height, 3);
    const std::vector<double> taps = smartbench::separableTaps();
    const HDREngine::ConvolveMatrix<unsigned short> convolve(taps.data(), 15, 256, 0, HDREngine::EdgeReplicate,
                                                             HDREngine::JChannelsRGB, 0.05);
    for (auto _ : state) {
        auto out = smartBenchOutput();
        HDREngine::BaseData<unsigned short> target(out.get(), Width, Height, 3, false);
        if (!convolve(target, source))
            state.SkipWithError("convolution failed");
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

HDREngine::SmartAdjust smartBenchSettings()
{
    HDREngine::SmartAdjust record;
    std::memset(&record, 0, sizeof record);
    record.m_blackPoint = 5;
    record.m_whitePoint = 95;
    record.m_brightness = 20;
    record.m_shadow = -10;
    record.m_highlight = 15;
    record.m_saturation = 20;
    record.m_sharpening = 75;
    for (int c = 0; c < 3; ++c)
        record.m_channelMax[c] = 1;
    return record;
}

void BM_SmartAdjust(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    HDREngine::BaseData<unsigned short const> source(smartbench::picture().data(), Width, Height, 3);
    for (auto _ : state) {
        auto out = smartBenchOutput();
        HDREngine::BaseData<unsigned short> target(out.get(), Width, Height, 3, false);
        HDREngine::SmartAdjustCommand<unsigned short const> command(&source, &target);
        command.m_smartAdjust = smartBenchSettings();
        if (!command.doImpl())
            state.SkipWithError("adjust failed");
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

// The filter on an 8 x 8 picture: the 27,000-node table build and little
// else.
void BM_SmartTableBuild(benchmark::State& state)
{
    std::vector<unsigned short> tiny(8 * 8 * 3, 30000);
    HDREngine::BaseData<unsigned short const> source(tiny.data(), 8, 8, 3);
    std::vector<unsigned short> out(tiny.size());
    for (auto _ : state) {
        HDREngine::BaseData<unsigned short> target(out.data(), 8, 8, 3, false);
        HDREngine::SmartAdjust record = smartBenchSettings();
        record.m_flags = 31;
        HDREngine::ColorUtils::getSColorSpecRGB(record.m_colorSpec);
        benchmark::DoNotOptimize(HDREngine::smartAdjustFilter<unsigned short>(&source, &target, record));
    }
}

void BM_SmartSuggest(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    HDREngine::BaseData<unsigned short const> source(smartbench::picture().data(), Width, Height, 3);
    for (auto _ : state) {
        HDREngine::SmartAdjust record;
        HDREngine::SmartAdjustCommand<unsigned short const>::smartAdjustPreProcess(record, source);
        benchmark::DoNotOptimize(record.m_suggestedBrightness);
    }
    Primitives::setRowThreadCount(0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

// Rows banded over `threads` threads of their own.
template <typename Work>
void smartBenchBands(int threads, Work const& work)
{
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { work(Height * t / threads, Height * (t + 1) / threads); });
    for (auto& thread : pool)
        thread.join();
}

// sRGB -> an abstract change -> sRGB as one 16-bit device link with a
// 30-node grid, opened as a transform.
cmsHTRANSFORM smartBenchDeviceLink()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE change = cmsCreateBCHSWabstractProfile(30, 10, 1.2, 0, 20, 6500, 6500);
    cmsHPROFILE chain[3] = {srgb, change, srgb};
    cmsHTRANSFORM chained = cmsCreateMultiprofileTransform(chain, 3, TYPE_RGB_16, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                                           cmsFLAGS_GRIDPOINTS(30) | cmsFLAGS_NOCACHE);
    cmsHPROFILE link = cmsTransform2DeviceLink(chained, 4.3, cmsFLAGS_GRIDPOINTS(30));
    cmsHTRANSFORM transform = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_GRIDPOINTS(30) | cmsFLAGS_NOCACHE);
    cmsCloseProfile(link);
    cmsDeleteTransform(chained);
    cmsCloseProfile(change);
    cmsCloseProfile(srgb);
    return transform;
}

void BM_Lcms2DeviceLinkBuild(benchmark::State& state)
{
    for (auto _ : state) {
        cmsHTRANSFORM transform = smartBenchDeviceLink();
        if (!transform)
            state.SkipWithError("lcms2 device link failed");
        else
            cmsDeleteTransform(transform);
    }
}

void BM_Lcms2DeviceLink(benchmark::State& state)
{
    const int threads = int(state.range(0));
    cmsHTRANSFORM transform = smartBenchDeviceLink();
    if (!transform) {
        state.SkipWithError("lcms2 device link failed");
        return;
    }
    for (auto _ : state) {
        auto out = smartBenchOutput();
        smartBenchBands(threads, [&](int first, int last) {
            cmsDoTransform(transform, smartbench::picture().data() + std::size_t(first) * Width * 3,
                           out.get() + std::size_t(first) * Width * 3, cmsUInt32Number((last - first) * Width));
        });
        benchmark::DoNotOptimize(out.get());
    }
    cmsDeleteTransform(transform);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_Lcms2ToLab16(benchmark::State& state)
{
    const int threads = int(state.range(0));
    for (auto _ : state) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_NOCACHE);
        auto out = smartBenchOutput();
        smartBenchBands(threads, [&](int first, int last) {
            cmsDoTransform(transform, smartbench::picture().data() + std::size_t(first) * Width * 3,
                           out.get() + std::size_t(first) * Width * 3, cmsUInt32Number((last - first) * Width));
        });
        cmsDeleteTransform(transform);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

BENCHMARK(BM_SmartSharpening)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SmartSeparable15)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SmartAdjust)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SmartTableBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SmartSuggest)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms2DeviceLinkBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms2DeviceLink)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms2ToLab16)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
