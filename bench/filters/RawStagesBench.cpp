// The raw stage on a 24-megapixel mosaic: the demosaic stage through the
// pipe (the uncompressed-raw source and the stage on a new tile stack, every
// tile, on the pipe's CORES workers), against LibRaw's AHD (dcraw_process on
// as many OpenMP threads, unpack untimed) in the same run. Also reported:
// the maths alone (extraction plus the processor demosaic over every
// 512-pixel tile on as many plain threads), the per-tile raw chain on one
// thread, and Bayer binning per output pixel at levels 1 to 4.
#include "DemosaicReference.h"
#include "RawPipeSupport.h"
#include "../pipe/BenchTasks.h"

#include "cameras/base/RawBinning.h"
#include "filters/raw/DemosaicFilter.h"
#include "filters/raw/DemosaicMath.h"
#include "filters/raw/HighlightFilter.h"
#include "filters/raw/RawExtraction.h"
#include "filters/raw/RawNoiseMath.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" void omp_set_num_threads(int);

namespace {

constexpr int kRawStagesWidth = 6000;
constexpr int kRawStagesHeight = 4000;
constexpr int kRawStagesTile = 512;
constexpr int kPad = 4;

// Smooth gradients with fine noise and a few hard edges.
const std::vector<quint16>& mosaic()
{
    static const std::vector<quint16> m = [] {
        std::vector<quint16> out(size_t(kRawStagesWidth) * kRawStagesHeight);
        std::minstd_rand random(11);
        for (int y = 0; y < kRawStagesHeight; ++y)
            for (int x = 0; x < kRawStagesWidth; ++x) {
                const int edge = ((x / 700 + y / 500) & 1) ? 3000 : 0;
                out[size_t(y) * kRawStagesWidth + x] = quint16(1000 + x / 2 + y / 3 + edge + int(random() % 64));
            }
        return out;
    }();
    return m;
}

// Every tile of a new stack through the source and the demosaic stage, as a
// full-image render asks for them.
void BM_Demosaic24MP_Pipe(benchmark::State& state)
{
    benchWorkers();
    filtertest::RawPipe pipe(0, kRawStagesWidth, kRawStagesHeight, kRawStagesWidth);
    pipe.reader.cropRight = kRawStagesWidth - 1;
    pipe.reader.cropBottom = kRawStagesHeight - 1;
    pipe.fill(mosaic());
    DemosaicFilter stage;
    pipe.add(&stage);
    for (auto _ : state) {
        for (const AssetPtr<StackTile>& tile : pipe.runAll(0))
            if (tile->status() != 0 || !tile->image()) {
                state.SkipWithError("a demosaic tile failed");
                return;
            }
    }
    state.counters["workers"] = benchWorkers();
    state.SetItemsProcessed(state.iterations() * qint64(kRawStagesWidth) * kRawStagesHeight);
}
BENCHMARK(BM_Demosaic24MP_Pipe)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Demosaic24MP_MathsAlone(benchmark::State& state)
{
    const int threads = benchWorkers();
    for (auto _ : state) {
        std::vector<quint16> rgb = demosaicref::processorDemosaic(mosaic(), kRawStagesWidth, kRawStagesHeight, kRawStagesTile, threads);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawStagesWidth) * kRawStagesHeight);
}
BENCHMARK(BM_Demosaic24MP_MathsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Demosaic24MP_LibRawAhd(benchmark::State& state)
{
    omp_set_num_threads(benchWorkers());
    demosaicref::AhdReference ahd;
    QString error;
    if (!ahd.load(mosaic(), kRawStagesWidth, kRawStagesHeight, &error)) {
        state.SkipWithError(error.toLatin1().constData());
        return;
    }
    for (auto _ : state) {
        if (!ahd.process(&error)) {
            state.SkipWithError(error.toLatin1().constData());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawStagesWidth) * kRawStagesHeight);
}
BENCHMARK(BM_Demosaic24MP_LibRawAhd)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One tile through extraction, both noise passes, demosaic and highlight
// rebuilding, on one thread.
void BM_RawTileChain(benchmark::State& state)
{
    const RawFrame frame = demosaicref::wholeFrame(kRawStagesWidth, kRawStagesHeight);
    const RawSampleReader read = demosaicref::readerOf(mosaic());
    const int mw = kRawStagesTile + 4 * kPad, ow = kRawStagesTile + 2 * kPad;
    std::vector<quint16> source(size_t(mw) * mw), copy(source.size()), d(2 * source.size()), rgb(3 * size_t(ow) * ow);
    for (auto _ : state) {
        RawPlanes planes = demosaicref::planesAt(source.data(), mw, mw, 2 * kPad, 1);
        RawExtraction::extractMosaic(frame, read, 2048, 1536, planes);
        DemosaicMath::Plane s{source.data(), mw, mw, mw};
        RawNoiseMath::impulse(s, demosaicref::kGrx, demosaicref::kGry);
        std::copy(source.begin(), source.end(), copy.begin());
        const DemosaicMath::Plane c{copy.data(), mw, mw, mw};
        RawNoiseMath::smooth(s, c, 800, 400, demosaicref::kGrx, demosaicref::kGry);
        DemosaicMath::Plane d0{d.data(), mw, mw, mw};
        DemosaicMath::Plane d1{d.data() + source.size(), mw, mw, mw};
        DemosaicMath::Plane o[3];
        for (int k = 0; k < 3; ++k)
            o[k] = DemosaicMath::Plane{rgb.data() + size_t(k) * ow * ow, ow, ow, ow};
        DemosaicMath::calcD(s, d0, d1);
        DemosaicMath::rawInterpPlanar(o, s, d0, d1, kPad, demosaicref::kGrx, demosaicref::kGry, 85);
        const size_t n = size_t(ow) * ow;
        for (size_t i = 0; i < n; ++i) {
            const quint16 in[3] = {rgb[i], rgb[n + i], rgb[2 * n + i]};
            quint16 out[3];
            HighlightFilter::rebuild(in, 1.8, out);
            rgb[i] = out[0];
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawStagesTile) * kRawStagesTile);
}
BENCHMARK(BM_RawTileChain)->Unit(benchmark::kMillisecond);

// One 256-pixel tile of a reduced level: the time per output pixel.
void BM_BinPerPixel(benchmark::State& state)
{
    const std::vector<quint16>& m = mosaic();
    const int mip = int(state.range(0));
    BinSensor sensor;
    static_cast<RawFrame&>(sensor) = demosaicref::wholeFrame(kRawStagesWidth, kRawStagesHeight);
    sensor.grx = demosaicref::kGrx;
    sensor.gry = demosaicref::kGry;
    const BinRowReader readRow = [&m](int row, quint16* out) {
        std::copy(m.begin() + qint64(row) * kRawStagesWidth, m.begin() + qint64(row + 1) * kRawStagesWidth, out);
    };
    constexpr int kSide = 256;
    const int stride = kSide + 2 * kPad;
    std::vector<quint16> planes(3 * size_t(stride) * stride);
    BinTile tile;
    tile.mip = mip;
    tile.pad = kPad;
    tile.width = kSide;
    tile.height = kSide;
    tile.rowStride = stride;
    for (int c = 0; c < 3; ++c)
        tile.plane[c] = planes.data() + size_t(c) * stride * stride + kPad * stride + kPad;
    for (auto _ : state) {
        benchmark::DoNotOptimize(binBayerTile(sensor, readRow, tile));
    }
    state.SetItemsProcessed(state.iterations() * qint64(stride) * stride);
}
BENCHMARK(BM_BinPerPixel)->DenseRange(1, 4)->ArgName("mip")->Unit(benchmark::kMicrosecond);

} // namespace
