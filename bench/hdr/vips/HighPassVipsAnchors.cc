// libvips anchors of the high-pass sharpening, the row blend and the clone
// dab, on the pictures of HighPassBench.cpp at the same concurrency:
// - BM_VipsHighPass{16,8}/radius×10/threads: vips_gaussblur (min_ampl
//   0.044, the kernel of the same 51 taps at 9.9), source − blur + mid,
//   grey (B_W / GREY16), vips_composite2 HARD_LIGHT with the layer's alpha
//   at 70 %;
// - BM_VipsComposite{16,8}/mode/threads: vips_composite2 of the same
//   four-channel layer in the twelve modes both blenders have (numbered as
//   our modes: 0 over, 1 darken, 2 lighten, 7 multiply, 8 screen, 10
//   overlay, 11 hard light, 12 soft light, 13 difference, 14 dodge, 15 burn,
//   16 exclusion);
// - BM_VipsDab16/size/mode: vips_extract_area of the source and destination
//   boxes and vips_composite2 of the source with the tip's mask as alpha
//   (over or soft light), the mask built beforehand.
// Built only when libvips is installed (scripts/setup-bench-deps).
#include "hdr/HighPassBenchPicture.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <deque>
#include <map>
#include <vector>

namespace {

using highpassbench::Height;
using highpassbench::Width;

void highPassVipsStart()
{
    static const bool started = vips_init("bench_hdr") == 0;
    (void)started;
}

// Unreferences every image it was given when it goes.
struct VipsImages
{
    ~VipsImages()
    {
        for (VipsImage* image : images)
            if (image)
                g_object_unref(image);
    }
    VipsImage** next()
    {
        images.push_back(nullptr);
        return &images.back();
    }
    // A deque: the slots handed out stay where they are as it grows.
    std::deque<VipsImage*> images;
};

// Writes `image` to memory (which runs the pipeline); false on failure.
bool highPassVipsSink(VipsImage* image)
{
    size_t length = 0;
    void* memory = vips_image_write_to_memory(image, &length);
    if (!memory)
        return false;
    benchmark::DoNotOptimize(memory);
    g_free(memory);
    return true;
}

template <typename T>
VipsImage* highPassVipsPicture()
{
    const bool sixteen = sizeof(T) == 2;
    void* data = sixteen ? static_cast<void*>(highpassbench::picture16().data())
                         : static_cast<void*>(highpassbench::picture8().data());
    VipsImage* in = vips_image_new_from_memory(data, std::size_t(Width) * Height * 3 * sizeof(T), Width, Height, 3,
                                               sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    VipsImage* tagged = nullptr;
    vips_copy(in, &tagged, "interpretation", sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(in);
    return tagged;
}

template <typename T>
void highPassVipsRun(benchmark::State& state)
{
    highPassVipsStart();
    vips_concurrency_set(int(state.range(1)));
    const double sigma = state.range(0) / 10.0;
    const bool sixteen = sizeof(T) == 2;
    const double full = sixteen ? 65535 : 255;
    for (auto _ : state) {
        VipsImages keep;
        VipsImage* in = highPassVipsPicture<T>();
        keep.images.push_back(in);
        VipsImage** blur = keep.next();
        VipsImage** diff = keep.next();
        VipsImage** shifted = keep.next();
        VipsImage** layer = keep.next();
        VipsImage** tagged = keep.next();
        VipsImage** grey = keep.next();
        VipsImage** alpha = keep.next();
        VipsImage** out = keep.next();
        if (vips_gaussblur(in, blur, sigma, "min_ampl", 0.044, nullptr) || vips_subtract(in, *blur, diff, nullptr) ||
            vips_linear1(*diff, shifted, 1.0, sixteen ? 32768.0 : 128.0, nullptr) ||
            vips_cast(*shifted, layer, sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, nullptr) ||
            vips_copy(*layer, tagged, "interpretation", sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB,
                      nullptr) ||
            vips_colourspace(*tagged, grey, sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W, nullptr) ||
            vips_bandjoin_const1(*grey, alpha, 0.7 * full, nullptr) ||
            vips_composite2(in, *alpha, out, VIPS_BLEND_MODE_HARD_LIGHT, nullptr) || !highPassVipsSink(*out)) {
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_VipsHighPass16(benchmark::State& state)
{
    highPassVipsRun<unsigned short>(state);
}

void BM_VipsHighPass8(benchmark::State& state)
{
    highPassVipsRun<unsigned char>(state);
}

VipsBlendMode highPassVipsMode(int mode)
{
    static const std::map<int, VipsBlendMode> modes = {
        {0, VIPS_BLEND_MODE_OVER},         {1, VIPS_BLEND_MODE_DARKEN},      {2, VIPS_BLEND_MODE_LIGHTEN},
        {7, VIPS_BLEND_MODE_MULTIPLY},     {8, VIPS_BLEND_MODE_SCREEN},      {10, VIPS_BLEND_MODE_OVERLAY},
        {11, VIPS_BLEND_MODE_HARD_LIGHT},  {12, VIPS_BLEND_MODE_SOFT_LIGHT}, {13, VIPS_BLEND_MODE_DIFFERENCE},
        {14, VIPS_BLEND_MODE_COLOUR_DODGE}, {15, VIPS_BLEND_MODE_COLOUR_BURN}, {16, VIPS_BLEND_MODE_EXCLUSION}};
    return modes.at(mode);
}

template <typename T>
void compositeVipsRun(benchmark::State& state)
{
    highPassVipsStart();
    vips_concurrency_set(int(state.range(1)));
    const bool sixteen = sizeof(T) == 2;
    const VipsBlendMode mode = highPassVipsMode(int(state.range(0)));
    for (auto _ : state) {
        VipsImages keep;
        VipsImage* base = highPassVipsPicture<T>();
        keep.images.push_back(base);
        VipsImage* raw = vips_image_new_from_memory(highpassbench::layer<T>().data(),
                                                    std::size_t(Width) * Height * 4 * sizeof(T), Width, Height, 4,
                                                    sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        keep.images.push_back(raw);
        VipsImage** layer = keep.next();
        VipsImage** out = keep.next();
        if (vips_copy(raw, layer, "interpretation", sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB,
                      nullptr) ||
            vips_composite2(base, *layer, out, mode, nullptr) || !highPassVipsSink(*out)) {
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_VipsComposite16(benchmark::State& state)
{
    compositeVipsRun<unsigned short>(state);
}

void BM_VipsComposite8(benchmark::State& state)
{
    compositeVipsRun<unsigned char>(state);
}

// Position 0 is normal (over), 16 soft light, as BM_CloneDab16 takes them.
void BM_VipsDab16(benchmark::State& state)
{
    highPassVipsStart();
    vips_concurrency_set(1);
    const highpassbench::BenchTip tip(int(state.range(0)));
    std::vector<unsigned short> mask;
    for (unsigned char v : tip.values())
        mask.push_back(static_cast<unsigned short>(v * 257));
    const VipsBlendMode mode = state.range(1) == 16 ? VIPS_BLEND_MODE_SOFT_LIGHT : VIPS_BLEND_MODE_OVER;
    const int w = tip.width(), h = tip.height();
    for (auto _ : state) {
        VipsImages keep;
        VipsImage* picture = highPassVipsPicture<unsigned short>();
        keep.images.push_back(picture);
        VipsImage* alpha = vips_image_new_from_memory(mask.data(), mask.size() * 2, w, h, 1, VIPS_FORMAT_USHORT);
        keep.images.push_back(alpha);
        VipsImage** source = keep.next();
        VipsImage** destination = keep.next();
        VipsImage** top = keep.next();
        VipsImage** out = keep.next();
        if (vips_extract_area(picture, source, 2000 - w / 2, 2000 - h / 2, w, h, nullptr) ||
            vips_extract_area(picture, destination, 3000 - w / 2, 2000 - h / 2, w, h, nullptr) ||
            vips_bandjoin2(*source, alpha, top, nullptr) ||
            vips_composite2(*destination, *top, out, mode, nullptr) || !highPassVipsSink(*out)) {
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            break;
        }
    }
}

BENCHMARK(BM_VipsHighPass16)->ArgsProduct({{99, 100}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_VipsHighPass8)->ArgsProduct({{99, 100}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_VipsComposite16)->ArgsProduct({{0, 1, 2, 7, 8, 10, 11, 12, 13, 14, 15, 16}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_VipsComposite8)->ArgsProduct({{0, 1, 2, 7, 8, 10, 11, 12, 13, 14, 15, 16}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_VipsDab16)->ArgsProduct({{32, 200, 999}, {0, 16}})->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
