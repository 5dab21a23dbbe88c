// Swap files of a 6000 × 4000 16-bit image: storing (fromStoredHDRImage) and a
// full reload(), next to a plain QFile write and read of the same bytes in the
// same run, which is the file system's floor.
#include "app/images/HDRImage.h"
#include "app/images/HDRPixels.h"
#include "app/HDRTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int SwapFileWidth = 6000;
constexpr int SwapFileHeight = 4000;

HDRImage& sourceImage()
{
    static HDRImage image = [] {
        HDRImage made(SwapFileWidth, SwapFileHeight, Format16Bit);
        for (int r = 0; r < SwapFileHeight; ++r)
            std::memset(made.scanLine(r), r & 0xFF, size_t(made.imageRawSize().width()));
        return made;
    }();
    return image;
}

qint64 imageBytes()
{
    return qint64(sourceImage().imageRawSize().width()) * SwapFileHeight;
}

void BM_SwapStore(benchmark::State& state)
{
    const HDRImage& image = sourceImage();
    // One store before the clock runs: the first in a process makes the
    // swap folder and grows the page cache, which the figure must not carry
    // (or it would depend on which of this and its floor ran first).
    HDRPixels::fromStoredHDRImage(image);
    for (auto _ : state) {
        HDRPixels block = HDRPixels::fromStoredHDRImage(image);
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        block = HDRPixels();  // removes the file
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * imageBytes());
}

void BM_SwapReload(benchmark::State& state)
{
    HDRPixels block = HDRPixels::fromStoredHDRImage(sourceImage());
    // The first reload allocates and faults in the block's memory; the anchor's
    // buffer is likewise made and touched before its loop.
    block.reload();
    for (auto _ : state) {
        block.reload();
        benchmark::DoNotOptimize(block.bits());
    }
    state.SetBytesProcessed(state.iterations() * imageBytes());
}

// The floor: the same bytes in one QFile write, in a file of the same folder.
void BM_QFileWrite(benchmark::State& state)
{
    const HDRImage& image = sourceImage();
    const QString path = QDir::tempPath() + "/zandrel_hdr_bench.raw";
    // One untimed write first, as the store has one.
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(reinterpret_cast<const char*>(image.constBits()), imageBytes());
    }
    QFile::remove(path);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot write the anchor file");
            break;
        }
        file.write(reinterpret_cast<const char*>(image.constBits()), imageBytes());
        file.close();
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * imageBytes());
}

void BM_QFileRead(benchmark::State& state)
{
    const HDRImage& image = sourceImage();
    const QString path = QDir::tempPath() + "/zandrel_hdr_bench.raw";
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(image.constBits()), imageBytes());
    }
    std::vector<char> buffer(static_cast<size_t>(imageBytes()));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the anchor file");
            break;
        }
        benchmark::DoNotOptimize(file.read(buffer.data(), imageBytes()));
    }
    QFile::remove(path);
    state.SetBytesProcessed(state.iterations() * imageBytes());
}

BENCHMARK(BM_SwapStore)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QFileWrite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SwapReload)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QFileRead)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerHDRTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
