// Reducing a 6000 × 4000 RGB image (16-bit and 8-bit) to 1024 × 682 with
// resizeLDRs, next to one plain sequential read of the same source buffer
// (the memory floor), in the same run.
#include "engine/geometry/ImageResample.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int ResampleWidth = 6000;
constexpr int ResampleHeight = 4000;

template <typename T>
HDREngine::BaseData<T>& source()
{
    static HDREngine::BaseData<T> image;
    if (!image.data()) {
        image.create(ResampleWidth, ResampleHeight, 3, true);
        for (int i = 0; i < image.size(); ++i)
            image.data()[i] = T(i * 2654435761u >> 7);
    }
    return image;
}

template <typename T>
void BM_ResizeLDRs(benchmark::State& state)
{
    std::vector<HDREngine::BaseData<T>*> sources{&source<T>()};
    for (auto _ : state) {
        auto* outputs = new HDREngine::BaseData<T>[1];
        if (!HDREngine::ImageUtils::resizeLDRs<HDREngine::BaseData<T>, T>(outputs, sources)) {
            state.SkipWithError("resampling failed");
            break;
        }
        benchmark::DoNotOptimize(outputs[0].data());
        delete[] outputs;
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(source<T>().size()) * std::int64_t(sizeof(T)));
}

// The floor: every element of the source read once, in order.
template <typename T>
void BM_SequentialRead(benchmark::State& state)
{
    const HDREngine::BaseData<T>& image = source<T>();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        const T* p = image.data();
        for (int i = 0; i < image.size(); ++i)
            sum += p[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(image.size()) * std::int64_t(sizeof(T)));
}

BENCHMARK_TEMPLATE(BM_ResizeLDRs, unsigned short)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_TEMPLATE(BM_SequentialRead, unsigned short)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_TEMPLATE(BM_ResizeLDRs, unsigned char)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_TEMPLATE(BM_SequentialRead, unsigned char)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
