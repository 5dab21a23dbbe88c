// Noise removal on a 6000×4000 generated scene (gradients, edges, texture
// and bars) with signal-dependent noise of 2 % at mid-grey: the stage's
// per-tile work (each 512-pixel tile gathered with its 16-pixel margin and
// 32-row rounding, filtered by the noise engine, written back), on 1 and 8
// threads; the anchor, in the same run, is OpenCV's non-local means on the
// same image in 8 bits with the same threads. Both report their luminance
// PSNR gain. Noise detection on the mip-1 image is timed on its own.
#include "SceneSupport.h"

#include "autocorrect/PfcNoise.h"
#include "filters/detail/PfcNoiseFilter.h"

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <QRect>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

constexpr int kNoiseStageWidth = 6000;
constexpr int kNoiseStageHeight = 4000;
constexpr int kTile = 512;
constexpr int kMargin = 16;

struct Scene
{
    scenes::Image16 clean;
    scenes::Image16 noisy;
    scenes::Image16 half; // the noisy image at mip 1
    PFCNProfile profile{};
    int detected = -1;
};

// The scene is one 1500×1000 generated scene tiled 4 × 4, so the big
// image has every kind of content everywhere.
const Scene& scene()
{
    static const Scene s = [] {
        Scene out;
        const scenes::Linear small = scenes::makeScene(kNoiseStageWidth / 4, kNoiseStageHeight / 4, 3);
        scenes::Linear big;
        big.width = kNoiseStageWidth;
        big.height = kNoiseStageHeight;
        big.px.resize(size_t(kNoiseStageWidth) * kNoiseStageHeight);
        for (int y = 0; y < kNoiseStageHeight; ++y)
            for (int x = 0; x < kNoiseStageWidth; ++x)
                big.at(x, y) = small.at(x % small.width, y % small.height);
        out.clean = scenes::encode(big);
        out.noisy = scenes::encode(scenes::addNoise(big, 0.02f, 5));
        out.half.width = kNoiseStageWidth / 2;
        out.half.height = kNoiseStageHeight / 2;
        out.half.samples.resize(size_t(out.half.width) * out.half.height * 3);
        for (int y = 0; y < out.half.height; ++y)
            for (int x = 0; x < out.half.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int dx, int dy) {
                        return int(out.noisy.samples[(size_t(2 * y + dy) * kNoiseStageWidth + size_t(2 * x + dx)) * 3 + c]);
                    };
                    out.half.samples[(size_t(y) * out.half.width + x) * 3 + c]
                        = uint16_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
        PFCNParams params;
        PrefillParams(&params, 0);
        out.detected = NoiseDetect(&params, out.half.bytes(), PFCN_FORMAT_RGB16, out.half.width, out.half.height,
                                   out.half.rowBytes(), nullptr, nullptr, &out.profile);
        return out;
    }();
    return s;
}

// The stage's work for the tiles dealt to one thread: gather the block,
// filter it, write the tile's own pixels back.
void filterTiles(const Scene& s, scenes::Image16& out, int first, int step)
{
    const int across = (kNoiseStageWidth + kTile - 1) / kTile;
    const int down = (kNoiseStageHeight + kTile - 1) / kTile;
    std::vector<_PfcNPixel> block;
    for (int index = first; index < across * down; index += step) {
        const QRect tile(index % across * kTile, index / across * kTile, kTile, kTile);
        const QRect area = tile & QRect(0, 0, kNoiseStageWidth, kNoiseStageHeight);
        const QRect region = PfcNoiseFilter::blockRegion(area, QSize(kNoiseStageWidth, kNoiseStageHeight));
        block.assign(size_t(region.width()) * size_t(region.height()), _PfcNPixel{0, 0, 0});
        for (int y = region.top(); y <= region.bottom(); ++y) {
            const int sy = y < kNoiseStageHeight ? y : std::max(2 * (kNoiseStageHeight - 1) - y, 0);
            std::memcpy(&block[size_t(y - region.top()) * size_t(region.width())],
                        &s.noisy.samples[(size_t(sy) * kNoiseStageWidth + size_t(region.left())) * 3],
                        size_t(region.width()) * 6);
        }
        PFCNParams params;
        PrefillParams(&params, 0);
        PFCNProfile profile = s.profile;
        NoiseFilter(&params, 0, reinterpret_cast<unsigned char*>(block.data()), PFCN_FORMAT_RGB16, region.width(),
                    region.height(), double(region.width()) * region.height() * 3 / 1e6, region.width() * 6,
                    nullptr, nullptr, &profile);
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(&out.samples[(size_t(y) * kNoiseStageWidth + size_t(area.left())) * 3],
                        &block[size_t(y - region.top()) * size_t(region.width()) + size_t(area.left() - region.left())],
                        size_t(area.width()) * 6);
    }
}

void filterImage(const Scene& s, scenes::Image16& out, int threads)
{
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { filterTiles(s, out, t, threads); });
    for (std::thread& thread : pool)
        thread.join();
}

void setRate(benchmark::State& state)
{
    state.counters["MPix/s"]
        = benchmark::Counter(double(kNoiseStageWidth) * kNoiseStageHeight * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

double gainOf(const scenes::Image16& filtered)
{
    const Scene& s = scene();
    const auto reference = scenes::luma(s.clean);
    return scenes::psnr(reference, scenes::luma(filtered)) - scenes::psnr(reference, scenes::luma(s.noisy));
}

void NoiseStageTiles(benchmark::State& state)
{
    const Scene& s = scene();
    if (s.detected != 0) {
        state.SkipWithError("noise detection failed");
        return;
    }
    scenes::Image16 out = s.noisy;
    for (auto _ : state) {
        filterImage(s, out, int(state.range(0)));
        benchmark::ClobberMemory();
    }
    setRate(state);
    state.counters["PSNR gain dB"] = gainOf(out);
}

void NoiseDetectMip1(benchmark::State& state)
{
    const Scene& s = scene();
    scenes::Image16 half = s.half;
    int result = 0;
    for (auto _ : state) {
        PFCNParams params;
        PrefillParams(&params, 0);
        PFCNProfile profile;
        result = NoiseDetect(&params, half.bytes(), PFCN_FORMAT_RGB16, half.width, half.height, half.rowBytes(),
                             nullptr, nullptr, &profile);
        benchmark::DoNotOptimize(profile);
    }
    if (result != 0)
        state.SkipWithError("noise detection failed");
}

} // namespace

BENCHMARK(NoiseStageTiles)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(NoiseDetectMip1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
namespace {

// OpenCV's colour non-local means (its default strengths for a 2 % noise,
// h = 10 on 8-bit samples), 8 bits in and out.
void OpenCvNonLocalMeans(benchmark::State& state)
{
    const Scene& s = scene();
    // OpenCV keeps colour pixels as blue, green, red.
    auto swapped = [](size_t i) { return i - i % 3 + (2 - i % 3); };
    cv::Mat noisy8(kNoiseStageHeight, kNoiseStageWidth, CV_8UC3);
    for (size_t i = 0; i < s.noisy.samples.size(); ++i)
        noisy8.data[swapped(i)] = uchar(s.noisy.samples[i] >> 8);
    cv::setNumThreads(int(state.range(0)));
    cv::Mat out;
    for (auto _ : state) {
        cv::fastNlMeansDenoisingColored(noisy8, out, 10, 10, 7, 21);
        benchmark::ClobberMemory();
    }
    setRate(state);
    scenes::Image16 widened = s.noisy;
    for (size_t i = 0; i < widened.samples.size(); ++i)
        widened.samples[i] = uint16_t(out.data[swapped(i)] * 257);
    scenes::Image16 noisyWidened = s.noisy;
    for (size_t i = 0; i < noisyWidened.samples.size(); ++i)
        noisyWidened.samples[i] = uint16_t(noisy8.data[swapped(i)] * 257);
    const auto reference = scenes::luma(s.clean);
    state.counters["PSNR gain dB"]
        = scenes::psnr(reference, scenes::luma(widened)) - scenes::psnr(reference, scenes::luma(noisyWidened));
}

} // namespace

BENCHMARK(OpenCvNonLocalMeans)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#else
ZANDREL_MISSING_ANCHOR(OpenCvNonLocalMeansAnchor, "OpenCV photo");
#endif
