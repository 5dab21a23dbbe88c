// The automatic correction's two costs on a 6000×4000 image. Statistics:
// the kit's statistics of the level measured (mip 2, 1500×1000), once per
// version and crop flag. Apply: the
// stage's work on every padded tile (planes out, kit, planes back), on 1 and
// 8 threads, against the floor of any per-pixel tone correction in the same
// run: three 65536-entry table lookups per pixel over the same tiles.
#include "filters/tone/PerfectlyClearAsset.h"
#include "filters/tone/PerfectlyClearFilter.h"
#include "image/BImage.h"

#include "ToneBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace tonebench;

// Smooth linear-light content with some texture, so the statistics and the
// corrections see an image rather than noise.
quint16 scene(int k, int x, int y, int width, int height)
{
    const double u = double(x) / width, v = double(y) / height;
    const double base = 0.04 + 0.3 * u * v + 0.05 * std::sin(x * 0.07 + k) * std::cos(y * 0.05);
    const double tint[3] = {1.1, 1.0, 0.85};
    return quint16(std::clamp(base * tint[k], 0.0, 1.0) * 65535.0);
}

struct Tiles
{
    Tiles()
    {
        for (int y = 0; y < kHeight; y += kTile)
            for (int x = 0; x < kWidth; x += kTile) {
                auto tile = std::make_unique<BImage>(1, kTile, kTile, 3, 2, true, kPad);
                for (int k = 0; k < 3; ++k)
                    for (int r = -kPad; r < kTile + kPad; ++r)
                        for (int c = -kPad; c < kTile + kPad; ++c)
                            *reinterpret_cast<quint16*>(tile->origin8 + qint64(r) * tile->rowBytes
                                                        + qint64(k) * tile->planeBytes + c * 2)
                                = scene(k, std::clamp(x + c, 0, kWidth - 1), std::clamp(y + r, 0, kHeight - 1),
                                        kWidth, kHeight);
                origins.push_back(QPoint(x, y));
                tiles.push_back(std::move(tile));
            }
        // The statistics of the level the stage measures at.
        const int w = kWidth / 4, h = kHeight / 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k : {2, 1, 0})
                    bgr.push_back(scene(k, x * 4, y * 4, kWidth, kHeight));
        levelBlob = PERFECTLYCLEARIMAGEBLOB{bgr.data(), 1, h, w, w * 6};
        statistics = CalcImageBlobParam(&levelBlob, nullptr, nullptr);
        QRandomGenerator random(5);
        for (auto& table : tables)
            for (quint16& entry : table)
                entry = quint16(random.bounded(65536));
    }
    std::vector<std::unique_ptr<BImage>> tiles;
    std::vector<QPoint> origins;
    std::vector<quint16> bgr;
    PERFECTLYCLEARIMAGEBLOB levelBlob;
    PCIMAGEPARAM* statistics = nullptr;
    std::vector<quint16> tables[3] = {std::vector<quint16>(65536), std::vector<quint16>(65536),
                                      std::vector<quint16>(65536)};
};

Tiles& tiles()
{
    static Tiles t;
    return t;
}

// What the stage does to one base-layer tile at mip 0 with statistics from
// mip 2 and the default parameters.
void correct(BImage* tile, QPoint origin, PCIMAGEPARAM* statistics)
{
    const PerfectlyClearVariables v;
    PerfectlyClearImageTransfer t{0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    if (PerfectlyClearFilter::copyToPfcImage(&t, tile, QSize(kTile, kTile), kPad) != 0)
        return;
    void* blob = AllocImageBlob(&t);
    int warnings = 0;
    PCCallerData_tag caller;
    caller.region = QRect(origin, QSize(kTile, kTile));
    ApplyImageBlobParam(&t, blob, statistics, origin.x() - kPad, origin.y() - kPad, 4.0f, 1.0f, 0, 3, v.tintScale,
                        v.vibrancyOn, v.vibrancyLevel, v.autoStrengthOn, v.autoStrengthTarget, v.autoStrengthCeiling,
                        &warnings, v.contrastOn, v.contrastDegree, CONTRASTMODE(v.contrastMode), v.blackEnhance,
                        BIASCURVE(v.skinToneBias), v.biasScale, v.sharpenOn, v.sharpenScale, v.skinToneOn,
                        SKINTONEVERSION(0), v.skinToneScale, v.dcfOn, DCFMODE(v.dcfMode), v.diffusion,
                        &perfectlyClearProgress, &caller);
    FreeImageBlob(blob);
    PerfectlyClearFilter::copyFromPfcImage(&t, tile);
    PerfectlyClearFilter::freePlanes(&t);
}

void CorrectionApply(benchmark::State& state)
{
    Tiles& all = tiles();
    for (auto _ : state)
        overTiles(all.tiles, int(state.range(0)),
                  [&all](size_t i, BImage* tile) { correct(tile, all.origins[i], all.statistics); });
    setRate(state);
}

// The floor: every padded sample through its plane's table, in place.
void ThreeTableLookups(benchmark::State& state)
{
    Tiles& all = tiles();
    for (auto _ : state)
        overTiles(all.tiles, int(state.range(0)), [&all](size_t, BImage* tile) {
            const int width = kTile + 2 * kPad;
            for (int k = 0; k < 3; ++k) {
                const quint16* table = all.tables[k].data();
                for (int r = -kPad; r < kTile + kPad; ++r) {
                    auto* row = reinterpret_cast<quint16*>(tile->origin8 + qint64(r) * tile->rowBytes
                                                           + qint64(k) * tile->planeBytes - kPad * 2);
                    for (int c = 0; c < width; ++c)
                        row[c] = table[row[c]];
                }
            }
        });
    setRate(state);
}

// The kit's statistics of the level measured for a 24-megapixel image
// (mip 2, 1500×1000), from its blue-green-red blob.
void CorrectionStatistics(benchmark::State& state)
{
    Tiles& all = tiles();
    for (auto _ : state) {
        PERFECTLYCLEARIMAGEBLOB blob = all.levelBlob;
        PCIMAGEPARAM* statistics = CalcImageBlobParam(&blob, &perfectlyClearProgress, nullptr);
        if (!statistics) {
            state.SkipWithError("statistics failed");
            break;
        }
        FreeImageParam(statistics);
    }
    state.counters["MPix/s"] = benchmark::Counter(double(all.levelBlob.width) * all.levelBlob.height * 1e-6
                                                      * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(CorrectionApply)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThreeTableLookups)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CorrectionStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
