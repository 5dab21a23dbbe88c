// The image block pool against the system allocator, from many threads, and
// the downscale of a camera-sized image against one plain read of its pixels
// (the memory-bandwidth floor of any resampler), beside the same read split
// over eight threads (the floor of any resampler on eight). The downscale's
// and the reads' CPU time is the whole process's: the downscale's bands run
// on threads of their own.
#include "image/BImage.h"
#include "image/BImagePool.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A 256 x 256 three-channel 16-bit planar tile with pad 4, and a whole block.
constexpr size_t kTileRequest = 420279;

size_t wholeBlock()
{
    return BImagePool::instance()->blockSize();
}

// The pool's figure is this pair at eight threads against BM_MallocTile: a
// tile-sized allocation and its free, what the pipe's workers do most.
void BM_PoolTile(benchmark::State& state)
{
    BImagePool* pool = BImagePool::instance();
    for (auto _ : state) {
        void* p = pool->allocate_p(kTileRequest);
        benchmark::DoNotOptimize(p);
        pool->free_p(p);
    }
}
BENCHMARK(BM_PoolTile)->Threads(1)->Threads(8)->UseRealTime();

void BM_MallocTile(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = std::malloc(kTileRequest);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocTile)->Threads(1)->Threads(8)->UseRealTime();

void BM_PoolWholeBlock(benchmark::State& state)
{
    BImagePool* pool = BImagePool::instance();
    const size_t size = wholeBlock();
    for (auto _ : state) {
        void* p = pool->allocate_p(size);
        benchmark::DoNotOptimize(p);
        pool->free_p(p);
    }
}
BENCHMARK(BM_PoolWholeBlock)->Threads(1)->Threads(8)->UseRealTime();

void BM_MallocWholeBlock(benchmark::State& state)
{
    const size_t size = wholeBlock();
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocWholeBlock)->Threads(1)->Threads(8)->UseRealTime();

// Each thread holds a dozen tiles at once before freeing them, more than the
// pool keeps per thread: the batches to and from the shared pool show here.
constexpr int kBurst = 12;

template <typename Allocate, typename Free>
void burst(benchmark::State& state, Allocate allocate, Free release)
{
    void* held[kBurst];
    for (auto _ : state) {
        for (void*& p : held)
            p = allocate(kTileRequest);
        benchmark::DoNotOptimize(held);
        for (void* p : held)
            release(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}

void BM_PoolTileBurst(benchmark::State& state)
{
    BImagePool* pool = BImagePool::instance();
    burst(state, [pool](size_t size) { return pool->allocate_p(size); }, [pool](void* p) { pool->free_p(p); });
}
BENCHMARK(BM_PoolTileBurst)->Threads(1)->Threads(8)->UseRealTime();

void BM_MallocTileBurst(benchmark::State& state)
{
    burst(state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocTileBurst)->Threads(1)->Threads(8)->UseRealTime();

// A 6000 x 4000 three-channel 16-bit planar image with a varied pattern.
BImage* cameraImage()
{
    static std::unique_ptr<BImage> image = [] {
        auto made = std::make_unique<BImage>(1, 6000, 4000, 3, 2, true, 4);
        for (int k = 0; k < 3; ++k) {
            for (int y = 0; y < made->height; ++y) {
                auto* row = reinterpret_cast<quint16*>(made->rowTable[y]) + k * made->planeBytes / 2;
                for (int x = 0; x < made->width; ++x)
                    row[x] = quint16(x * 7 + y * 13 + k * 1000);
            }
        }
        return made;
    }();
    return image.get();
}

// On 1 and 8 threads (the reduction is split by output rows).
void BM_DownscaleTo1024(benchmark::State& state)
{
    BImage* source = cameraImage();
    BImage destination(1, 1024, 683, 3, 2, true, 4);
    for (auto _ : state) {
        QRect all;
        BImage::pnmscale(*source, destination, all, int(state.range(0)));
        benchmark::DoNotOptimize(destination.data8);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source->totalBytes);
}
BENCHMARK(BM_DownscaleTo1024)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ReadSourceOnce(benchmark::State& state)
{
    BImage* source = cameraImage();
    const auto* words = reinterpret_cast<const quint64*>(source->data8);
    const size_t count = size_t(source->totalBytes) / sizeof(quint64);
    for (auto _ : state) {
        quint64 sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += words[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source->totalBytes);
}
BENCHMARK(BM_ReadSourceOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The floor of the downscale on eight threads: eight threads that do nothing
// but read the same source bytes once between them, each a contiguous
// eighth, started for each pass as the downscale starts its own. No
// eight-thread downscale can read less; where memory cannot feed eight
// readers, each waits for it on its processor, and this figure's processor
// time against BM_ReadSourceOnce's is the least such a downscale can take.
void BM_ReadSourceOnceOnEightThreads(benchmark::State& state)
{
    constexpr int kReaders = 8;
    BImage* source = cameraImage();
    const auto* words = reinterpret_cast<const quint64*>(source->data8);
    const size_t count = size_t(source->totalBytes) / sizeof(quint64);
    for (auto _ : state) {
        quint64 sums[kReaders] = {};
        const auto read = [&](int t) {
            quint64 sum = 0;
            for (size_t i = count * size_t(t) / kReaders; i < count * size_t(t + 1) / kReaders; ++i)
                sum += words[i];
            sums[t] = sum;
        };
        std::vector<std::thread> readers;
        readers.reserve(kReaders - 1);
        for (int t = 1; t < kReaders; ++t)
            readers.emplace_back(read, t);
        read(0);
        for (std::thread& reader : readers)
            reader.join();
        benchmark::DoNotOptimize(sums);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source->totalBytes);
}
BENCHMARK(BM_ReadSourceOnceOnEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The scaler logs one line per call; the figures should stay readable.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
