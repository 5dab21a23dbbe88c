// The exposure stage's two paths over every tile of a 6000×4000 image
// (pre-filled padded tiles, outside the pipe), on 1 and 8 threads, against
// libvips on the same pixels in the same run: the gain against
// vips_linear + vips_cast_ushort, the tone table against vips_maplut; vips
// writes to memory with its cache off and the same concurrency.
#include "filters/tone/ExposureFilter.h"
#include "filters/tone/ExposureLutAsset.h"
#include "image/BImage.h"

#include "ToneBenchSupport.h"

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tonebench;

struct ToneTiles
{
    ToneTiles()
    {
        QRandomGenerator random(3);
        for (int y = 0; y < kHeight; y += kTile)
            for (int x = 0; x < kWidth; x += kTile) {
                auto tile = std::make_unique<BImage>(1, kTile, kTile, 3, 2, true, kPad);
                const qint64 samples = tile->planeBytes / 2 * 3;
                for (qint64 i = 0; i < samples; ++i)
                    tile->data16[i] = quint16(random.bounded(65536));
                tiles.push_back(std::move(tile));
            }
        ExposureLutAsset::Inputs in;
        in.contrast = 20;
        in.blackPoint = 5;
        ExposureLutAsset::build(in, table.data());
    }
    std::vector<std::unique_ptr<BImage>> tiles;
    std::vector<quint16> table = std::vector<quint16>(65536);
};

ToneTiles& toneTiles()
{
    static ToneTiles t;
    return t;
}

void ExposureDirect(benchmark::State& state)
{
    const int threads = int(state.range(0));
    toneTiles();
    // Alternating gains keep the samples from saturating over the run.
    double ev = 0.25;
    for (auto _ : state) {
        overTiles(toneTiles().tiles, threads, [ev](size_t, BImage* tile) { ExposureFilter::applyGain(tile, nullptr, ev); });
        ev = -ev;
    }
    setRate(state);
}

void ExposureTable(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const quint16* table = toneTiles().table.data();
    for (auto _ : state)
        overTiles(toneTiles().tiles, threads, [table](size_t, BImage* tile) { ExposureFilter::applyTable(tile, nullptr, table); });
    setRate(state);
}

BENCHMARK(ExposureDirect)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExposureTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZANDREL_HAVE_VIPS

struct ToneVipsPeer
{
    ToneVipsPeer()
    {
        if (VIPS_INIT("bench_filters"))
            return;
        vips_cache_set_max(0);
        pixels.resize(size_t(kWidth) * kHeight * 3);
        QRandomGenerator random(3);
        for (quint16& p : pixels)
            p = quint16(random.bounded(65536));
        const std::vector<quint16>& t = toneTiles().table;
        lut = vips_image_new_from_memory(t.data(), t.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
    }
    VipsImage* open()
    {
        return vips_image_new_from_memory(pixels.data(), pixels.size() * 2, kWidth, kHeight, 3, VIPS_FORMAT_USHORT);
    }
    std::vector<quint16> pixels;
    VipsImage* lut = nullptr;
};

ToneVipsPeer& toneVipsPeer()
{
    static ToneVipsPeer image;
    return image;
}

void VipsLinearCast(benchmark::State& state)
{
    vips_concurrency_set(int(state.range(0)));
    ToneVipsPeer& v = toneVipsPeer();
    for (auto _ : state) {
        VipsImage* in = v.open();
        VipsImage* scaled = nullptr;
        VipsImage* out = nullptr;
        if (vips_linear1(in, &scaled, 1.189207115, 0.0, nullptr) || vips_cast_ushort(scaled, &out, nullptr)) {
            state.SkipWithError("vips failed");
            break;
        }
        g_object_unref(scaled);
        g_object_unref(in);
        if (!finish(out)) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    setRate(state);
}

void VipsMapLut(benchmark::State& state)
{
    vips_concurrency_set(int(state.range(0)));
    ToneVipsPeer& v = toneVipsPeer();
    for (auto _ : state) {
        VipsImage* in = v.open();
        VipsImage* out = nullptr;
        if (vips_maplut(in, &out, v.lut, nullptr)) {
            state.SkipWithError("vips failed");
            break;
        }
        g_object_unref(in);
        if (!finish(out)) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    setRate(state);
}

BENCHMARK(VipsLinearCast)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsMapLut)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#else
ZANDREL_MISSING_ANCHOR(VipsToneAnchors, "libvips");
#endif

} // namespace
