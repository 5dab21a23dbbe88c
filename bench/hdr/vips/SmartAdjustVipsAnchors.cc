// libvips anchors of the one-click correction's convolutions, at 1 and 8
// threads, on the same 6000 x 4000 16-bit picture: vips_conv with the
// sharpening's 5 x 5 mask (amount 75, the same whole-number weights over
// 256) and vips_convsep with the same 15 taps, both at integer precision.
// Built only when libvips is installed (scripts/setup-bench-deps).
#include "hdr/SmartBenchPicture.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

namespace {

using smartbench::Height;
using smartbench::Width;

void smartVipsStart()
{
    static const bool started = vips_init("bench_hdr") == 0;
    (void)started;
}

// Runs `convolve` on the picture and writes the result to memory.
template <typename Convolve>
void smartVipsRun(benchmark::State& state, VipsImage* mask, Convolve const& convolve)
{
    vips_concurrency_set(int(state.range(0)));
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(smartbench::picture().data(), smartbench::picture().size() * 2,
                                                   Width, Height, 3, VIPS_FORMAT_USHORT);
        VipsImage* out = nullptr;
        if (convolve(in, &out, mask)) {
            state.SkipWithError("libvips convolution failed");
            g_object_unref(in);
            break;
        }
        size_t length = 0;
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        g_object_unref(in);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_VipsConvSharpening(benchmark::State& state)
{
    smartVipsStart();
    const HDREngine::ConvolveKernelPlan plan = smartbench::sharpeningPlan();
    VipsImage* mask = vips_image_new_matrix(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            *VIPS_MATRIX(mask, x, y) = plan.weights[std::size_t(y * 5 + x)];
    vips_image_set_double(mask, "scale", plan.divisor);
    vips_image_set_double(mask, "offset", 0);
    smartVipsRun(state, mask, [](VipsImage* in, VipsImage** out, VipsImage* m) {
        return vips_conv(in, out, m, "precision", VIPS_PRECISION_INTEGER, nullptr);
    });
    g_object_unref(mask);
}

void BM_VipsConvsep15(benchmark::State& state)
{
    smartVipsStart();
    const std::vector<double> taps = smartbench::separableTaps();
    VipsImage* mask = vips_image_new_matrix(int(taps.size()), 1);
    for (std::size_t i = 0; i < taps.size(); ++i)
        *VIPS_MATRIX(mask, int(i), 0) = taps[i];
    vips_image_set_double(mask, "scale", 256);
    vips_image_set_double(mask, "offset", 0);
    smartVipsRun(state, mask, [](VipsImage* in, VipsImage** out, VipsImage* m) {
        return vips_convsep(in, out, m, "precision", VIPS_PRECISION_INTEGER, nullptr);
    });
    g_object_unref(mask);
}

BENCHMARK(BM_VipsConvSharpening)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_VipsConvsep15)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
