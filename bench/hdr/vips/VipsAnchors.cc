// libvips anchors of the picture engines, at 1 and 8 threads, beside our
// stages in the same run: the brightness/contrast table (vips_maplut with
// the same 65,536 entries) and fill light's blur stage (vips_convsep with
// the same boxes and passes on the same lightness plane). Built only when
// libvips is installed (scripts/setup-bench-deps).
#include "engine/commands/AdjustBrightContrastCommand.h"
#include "engine/kernels/FillLight.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int VipsAnchorWidth = 6000;
constexpr int VipsAnchorHeight = 4000;

void startVips()
{
    static const bool started = vips_init("bench_hdr") == 0;
    (void)started;
}

std::vector<unsigned short> const& samples()
{
    static std::vector<unsigned short> data = [] {
        std::vector<unsigned short> v(std::size_t(VipsAnchorWidth) * VipsAnchorHeight * 3);
        unsigned noise = 7;
        for (std::size_t i = 0; i < v.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            v[i] = static_cast<unsigned short>((i / 3 % VipsAnchorWidth) * 10 + (noise >> 20));
        }
        return v;
    }();
    return data;
}

// The lightness plane fill light blurs: (max + min + 1) >> 9 of each pixel.
std::vector<unsigned char> const& lightness()
{
    static std::vector<unsigned char> plane = [] {
        std::vector<unsigned char> p(std::size_t(VipsAnchorWidth) * VipsAnchorHeight);
        for (std::size_t i = 0; i < p.size(); ++i) {
            unsigned short const* s = &samples()[3 * i];
            const unsigned hi = std::max({s[0], s[1], s[2]}), lo = std::min({s[0], s[1], s[2]});
            p[i] = static_cast<unsigned char>((hi + lo + 1) >> 9);
        }
        return p;
    }();
    return plane;
}

// The boxes of a 6000 x 4000 picture: S / 96 + 3 and S / 24 + 3.
int narrowBox()
{
    return int(float(int(std::sqrt(double(float(VipsAnchorWidth) * float(VipsAnchorHeight))) + 0.5)) / 96) + 3;
}
int wideBox()
{
    return int(float(int(std::sqrt(double(float(VipsAnchorWidth) * float(VipsAnchorHeight))) + 0.5)) / 24) + 3;
}

void BM_OursBrightContrastTable(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    HDREngine::BaseData<unsigned short const> source(samples().data(), VipsAnchorWidth, VipsAnchorHeight, 3);
    for (auto _ : state) {
        std::unique_ptr<unsigned short[]> out(new unsigned short[samples().size()]);  // fresh, not cleared
        HDREngine::BaseData<unsigned short> result(out.get(), VipsAnchorWidth, VipsAnchorHeight, 3, false);
        HDREngine::AdjustBrightContrastCommand<unsigned short const> command(&source, &result);
        command.m_brightness = 40;
        command.m_contrast = 30;
        benchmark::DoNotOptimize(command.doImpl());
    }
    Primitives::setRowThreadCount(0);
}

void BM_VipsMaplut(benchmark::State& state)
{
    startVips();
    vips_concurrency_set(int(state.range(0)));
    for (auto _ : state) {
        const std::vector<unsigned short> table = HDREngine::brightContrastTable(65535, 40, 30);
        VipsImage* in = vips_image_new_from_memory(samples().data(), samples().size() * 2, VipsAnchorWidth, VipsAnchorHeight, 3,
                                                   VIPS_FORMAT_USHORT);
        VipsImage* lut = vips_image_new_from_memory(table.data(), table.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
        VipsImage* out = nullptr;
        if (vips_maplut(in, &out, lut, nullptr)) {
            state.SkipWithError("vips_maplut failed");
            break;
        }
        size_t length = 0;
        void* memory = vips_image_write_to_memory(out, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
        g_object_unref(lut);
        g_object_unref(in);
    }
}

void BM_OursFillLightBlurStage(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    using Worker = HDREngine::FillLight<unsigned short const>;
    for (auto _ : state) {
        Primitives::Plane8 narrow(VipsAnchorWidth, VipsAnchorHeight), wide(VipsAnchorWidth, VipsAnchorHeight);
        Primitives::copyPlane8(lightness().data(), VipsAnchorWidth, narrow.data(), narrow.step(), VipsAnchorWidth, VipsAnchorHeight);
        Worker::AvgBlur_8u_C1(2, narrow.data(), VipsAnchorWidth, VipsAnchorHeight, narrow.step(), narrowBox(), 0);
        Primitives::copyPlane8(narrow.data(), narrow.step(), wide.data(), wide.step(), VipsAnchorWidth, VipsAnchorHeight);
        Worker::AvgBlur_8u_C1(2, wide.data(), VipsAnchorWidth, VipsAnchorHeight, wide.step(), wideBox(), 0);
        benchmark::DoNotOptimize(wide.data());
    }
    Primitives::setRowThreadCount(0);
}

// A box of K ones along one axis, scaled by K, applied by rows and columns.
VipsImage* boxBlur(VipsImage* in, int size)
{
    VipsImage* mask = vips_image_new_matrix(size, 1);
    for (int i = 0; i < size; ++i)
        *VIPS_MATRIX(mask, i, 0) = 1;
    vips_image_set_double(mask, "scale", size);
    VipsImage* out = nullptr;
    vips_convsep(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
    g_object_unref(mask);
    return out;
}

void BM_VipsConvsepBlurStage(benchmark::State& state)
{
    startVips();
    vips_concurrency_set(int(state.range(0)));
    for (auto _ : state) {
        VipsImage* image = vips_image_new_from_memory(lightness().data(), lightness().size(), VipsAnchorWidth, VipsAnchorHeight, 1,
                                                      VIPS_FORMAT_UCHAR);
        // Two passes of the narrow box make the narrow blur (kept, as ours
        // keeps it), two of the wide box on it the wide blur.
        VipsImage* steps[4] = {};
        steps[0] = boxBlur(image, narrowBox());
        steps[1] = boxBlur(steps[0], narrowBox());
        size_t length = 0;
        void* narrow = vips_image_write_to_memory(steps[1], &length);
        VipsImage* kept = vips_image_new_from_memory(narrow, length, VipsAnchorWidth, VipsAnchorHeight, 1, VIPS_FORMAT_UCHAR);
        steps[2] = boxBlur(kept, wideBox());
        steps[3] = boxBlur(steps[2], wideBox());
        void* wide = vips_image_write_to_memory(steps[3], &length);
        if (!narrow || !wide)
            state.SkipWithError("vips_convsep failed");
        benchmark::DoNotOptimize(wide);
        for (VipsImage* step : steps)
            if (step)
                g_object_unref(step);
        g_object_unref(kept);
        g_free(narrow);
        g_free(wide);
        g_object_unref(image);
    }
}

BENCHMARK(BM_OursBrightContrastTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VipsMaplut)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursFillLightBlurStage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VipsConvsepBlurStage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
