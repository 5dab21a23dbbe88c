// A 30-node 16-bit 3→3 lookup table over 24 megapixels, next to lcms2
// transforming the same pixels through a 30-point 16-bit 3→3 CLUT of the same
// node values (its own tetrahedral interpolation), in the same run; and the
// table's build time.
#include "engine/colour/ColorUtils.h"
#include "engine/colour/Tetra.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

namespace {

constexpr int Pixels = 6000 * 4000;
constexpr int Nodes = 30;

// A colour function worth a table: linear RGB to Lab-coded display values.
struct LabFunctor : HDREngine::VUserFunctor16
{
    HDREngine::SColorSpecRGB spec;
    LabFunctor() { HDREngine::ColorUtils::getSColorSpecRGB(spec); }
    void operator()(unsigned short* in, unsigned short* out) override
    {
        double L, a, b;
        HDREngine::ColorUtils::RGBDtoLab(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, L, a, b, spec);
        out[0] = static_cast<unsigned short>(L / 100.0 * 65535.0);
        out[1] = static_cast<unsigned short>((a + 128.0) / 256.0 * 65535.0);
        out[2] = static_cast<unsigned short>((b + 128.0) / 256.0 * 65535.0);
    }
};

std::vector<unsigned short>& pixels()
{
    static std::vector<unsigned short> data = [] {
        std::vector<unsigned short> v(std::size_t(Pixels) * 3);
        unsigned x = 12345;
        for (auto& p : v) {
            x = x * 1103515245u + 12345u;
            p = static_cast<unsigned short>(x >> 16);
        }
        return v;
    }();
    return data;
}

void BM_CTetra16Build(benchmark::State& state)
{
    LabFunctor f;
    for (auto _ : state) {
        HDREngine::CTetra16 table(3, 3, Nodes, f);
        benchmark::DoNotOptimize(table.isInitialized());
    }
}

void BM_CTetra16Transform(benchmark::State& state)
{
    LabFunctor f;
    HDREngine::CTetra16 table(3, 3, Nodes, f);
    std::vector<unsigned short> out(pixels().size());
    for (auto _ : state) {
        table.transform(pixels().data(), out.data(), Pixels, 3, 3, true);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// The anchor: lcms2 with a device link holding a 30-point CLUT of the same
// node values, not re-optimised, so it interpolates that very grid.
int fillClut(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    LabFunctor& f = *static_cast<LabFunctor*>(cargo);
    unsigned short i[5] = {in[0], in[1], in[2], 0, 0};
    unsigned short o[8];
    f(i, o);
    out[0] = o[0];
    out[1] = o[1];
    out[2] = o[2];
    return 1;
}

void BM_Lcms2Clut(benchmark::State& state)
{
    LabFunctor f;
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, Nodes, 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, fillClut, &f, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigRgbData);
    cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
    cmsHTRANSFORM transform = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!transform) {
        state.SkipWithError("lcms2 refused the device link");
        return;
    }
    std::vector<unsigned short> out(pixels().size());
    for (auto _ : state) {
        cmsDoTransform(transform, pixels().data(), out.data(), Pixels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
    cmsDeleteTransform(transform);
    cmsCloseProfile(link);
    cmsPipelineFree(pipeline);
}

BENCHMARK(BM_CTetra16Build)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CTetra16Transform)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lcms2Clut)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
