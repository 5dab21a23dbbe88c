// One print tile's conversion for the painter: the page draws every tile of
// the output pipe as an opaque 32-bit image of the high bytes of its 16-bit
// planar samples. A 520 x 520 tile (512 and its pad of 4 on each side),
// against OpenCV merging the three planes and scaling them to 8 bits, and
// against the floor of copying the bytes read and written.
#include "BenchAnchor.h"
#include "image/BImage.h"
#include "ui/print/PrintPageAsset.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#ifdef ZANDREL_HAVE_OPENCV_CORE
#include <opencv2/core.hpp>
#endif

namespace {

constexpr int kPrintTileEdge = 512;
constexpr int kPrintTilePad = 4;
constexpr int kPrintPadded = kPrintTileEdge + 2 * kPrintTilePad;

BImage& printBenchTile()
{
    static BImage* tile = [] {
        auto* image = new BImage(1, kPrintTileEdge, kPrintTileEdge, 3, 2, true, kPrintTilePad);
        for (int k = 0; k < 3; ++k)
            for (int y = -kPrintTilePad; y < kPrintTileEdge + kPrintTilePad; ++y) {
                auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                       - qint64(kPrintTilePad) * 2 + qint64(k) * image->planeBytes);
                for (int x = 0; x < kPrintPadded; ++x)
                    row[x] = quint16((x * 97 + y * 31 + k * 4099) & 0xFFFF);
            }
        return image;
    }();
    return *tile;
}

void BM_PrintConvertBImage(benchmark::State& state)
{
    const BImage& tile = printBenchTile();
    for (auto _ : state) {
        QImage converted = PrintPageAsset::convertBImage(&tile);
        benchmark::DoNotOptimize(converted.constBits());
    }
    state.SetBytesProcessed(state.iterations() * qint64(kPrintPadded) * kPrintPadded * 10);
}
BENCHMARK(BM_PrintConvertBImage)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the 6 bytes a pixel has to read (summed as 64-bit words) and
// the 4 it writes (filled), nothing computed in between.
void BM_PrintTileCopyFloor(benchmark::State& state)
{
    std::vector<quint64> planes(size_t(kPrintPadded) * kPrintPadded * 6 / 8, 0x0123456789abcdefULL);
    std::vector<quint32> out(size_t(kPrintPadded) * kPrintPadded);
    for (auto _ : state) {
        quint64 sum = 0;
        for (quint64 word : planes)
            sum += word;
        std::fill(out.begin(), out.end(), quint32(sum));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * qint64(kPrintPadded) * kPrintPadded * 10);
}
BENCHMARK(BM_PrintTileCopyFloor)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

#ifdef ZANDREL_HAVE_OPENCV_CORE
void BM_OpenCVMergeConvertTile(benchmark::State& state)
{
    const BImage& tile = printBenchTile();
    std::vector<cv::Mat> planes;
    for (int k = 0; k < 3; ++k)
        planes.emplace_back(kPrintPadded, kPrintPadded, CV_16UC1,
                            const_cast<quint8*>(tile.origin8 - qint64(kPrintTilePad) * tile.rowBytes
                                                - qint64(kPrintTilePad) * 2 + qint64(k) * tile.planeBytes),
                            size_t(tile.rowBytes));
    cv::Mat merged;
    cv::Mat out;
    for (auto _ : state) {
        cv::merge(planes, merged);
        merged.convertTo(out, CV_8UC3, 1.0 / 256);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * qint64(kPrintPadded) * kPrintPadded * 10);
}
BENCHMARK(BM_OpenCVMergeConvertTile)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
#else
ZANDREL_MISSING_ANCHOR(BM_OpenCVMergeConvertTile, "OpenCV core");
#endif

} // namespace
