// The 8-bit matrix conversion of a 360x240 thumbnail, row by row as the
// thumbnail jobs call it, by each kernel of the vector form, against a plain
// copy of the same pixels (the floor: every run starts from such a copy);
// and the tables' construction, once per transform.
//
// Run interleaved, e.g.
//   bench_color --benchmark_filter=Widened --benchmark_repetitions=9
//               --benchmark_enable_random_interleaving=true
#include "color/CLabbyConversion.h"
#include "color/WidenedMatrixTables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 240;

// sRGB-encoded pixels to a wider gamma-2.2 space: an sRGB-shaped curve in,
// a power curve out, as a photo's thumbnail takes to a wide monitor.
struct Fixture
{
    Fixture()
    {
        in.resize(65536);
        out.resize(65536);
        for (int k = 0; k < 65536; ++k) {
            const double x = k / 65535.0;
            const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            in[size_t(k)] = quint16(std::lround(65535 * linear));
            out[size_t(k)] = quint16(std::lround(65535 * std::pow(x, 1 / 2.2)));
        }
        const float rows[3][3] = {{0.8225f, 0.1774f, 0.0f}, {0.0332f, 0.9669f, 0.0f}, {0.0171f, 0.0724f, 0.9108f}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                matrix[r][c] = rows[r][c];
        // Smooth gradients with a little noise, as a photo's thumbnail has.
        pixels.resize(size_t(kWidth) * kHeight);
        quint32 seed = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28) - 8;
                const int r = std::clamp(x * 255 / kWidth + noise, 0, 255);
                const int g = std::clamp(y * 255 / kHeight - noise, 0, 255);
                const int b = std::clamp((x + 2 * y) * 255 / (kWidth + 2 * kHeight) + noise / 2, 0, 255);
                pixels[size_t(y) * kWidth + size_t(x)] = 0xff000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
            }
    }
    std::vector<quint16> in, out;
    FMatrixType matrix;
    std::vector<quint32> pixels;
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

void BM_WidenedThumbnailCopy(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<quint32> work(f.pixels.size());
    for (auto _ : state) {
        std::memcpy(work.data(), f.pixels.data(), work.size() * sizeof(quint32));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * qint64(work.size()));
}
BENCHMARK(BM_WidenedThumbnailCopy);

// Argument: the kernel (1 pixel by pixel, 2 gathered, 3 searched).
void BM_WidenedThumbnailConvert(benchmark::State& state)
{
    const Fixture& f = fixture();
    const auto kernel = WidenedMatrixTables::Kernel(state.range(0));
    const WidenedMatrixTables tables(f.matrix, f.in.data(), 1, f.out.data(), 1);
    std::vector<quint32> work(f.pixels.size());
    const int saved = CLabbyConversion::s_nSIMDVersion;
    CLabbyConversion::s_nSIMDVersion = 2;
    if (!tables.apply(work.data(), 1, kernel)) {
        state.SkipWithError("kernel not available for these tables on this processor");
        CLabbyConversion::s_nSIMDVersion = saved;
        return;
    }
    for (auto _ : state) {
        std::memcpy(work.data(), f.pixels.data(), work.size() * sizeof(quint32));
        for (int y = 0; y < kHeight; ++y)
            tables.apply(work.data() + size_t(y) * kWidth, kWidth, kernel);
        benchmark::ClobberMemory();
    }
    CLabbyConversion::s_nSIMDVersion = saved;
    state.SetItemsProcessed(state.iterations() * qint64(work.size()));
}
BENCHMARK(BM_WidenedThumbnailConvert)->Arg(1)->Arg(2)->Arg(3);

void BM_WidenedTablesBuild(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        WidenedMatrixTables tables(f.matrix, f.in.data(), 1, f.out.data(), 1);
        benchmark::DoNotOptimize(&tables);
    }
}
BENCHMARK(BM_WidenedTablesBuild);

} // namespace
