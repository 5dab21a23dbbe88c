// What the tone and detail stage benchmarks share: the 6000×4000 image in
// 512-pixel tiles with a pad of 4, work spread over threads tile by tile,
// the rate counter, and (with libvips) writing a peer's result to memory.
#pragma once

#include "image/BImage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#ifdef ZANDREL_HAVE_VIPS
// GLib names a struct member after Qt's keyword macro.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")
#endif

namespace tonebench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTile = 512;
constexpr int kPad = 4;

// `work(index, tile)` for every tile, the tiles dealt round-robin to
// `threads` threads.
template <typename Work>
void overTiles(std::vector<std::unique_ptr<BImage>>& all, int threads, Work work)
{
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = size_t(t); i < all.size(); i += size_t(threads))
                work(i, all[i].get());
        });
    for (std::thread& thread : pool)
        thread.join();
}

inline void setRate(benchmark::State& state)
{
    state.counters["MPix/s"] =
        benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

#ifdef ZANDREL_HAVE_VIPS
// Writes `out` to memory and drops it; false when there was nothing to
// write.
inline bool finish(VipsImage* out)
{
    size_t size = 0;
    void* data = out ? vips_image_write_to_memory(out, &size) : nullptr;
    g_free(data);
    if (out)
        g_object_unref(out);
    return data != nullptr;
}
#endif

} // namespace tonebench
