// The fine-tune step's noise removal and local tone mapping on a 6000 x 4000
// scene (gradients, flat patches, edges, fine texture) at 1 and 8 threads,
// each beside its peer at the same thread count in the same run:
//  - noise removal (default settings) on 8- and 16-bit twins with Gaussian
//    noise of 5 codes per channel, beside OpenCV's non-local means
//    (fastNlMeansDenoisingColored, h 6, windows 7 and 21) on the 8-bit twin;
//    each reports its PSNR gain against the clean scene;
//  - local tone mapping (strength 50, 8 blocks) on the 16-bit twin beside
//    lcms2 sRGB -> Lab (16-bit), OpenCV's CLAHE (8 x 8 tiles) on the L plane
//    and lcms2 Lab -> sRGB; the building of the two colour tables is timed
//    apart.
// Run with bench/run figures (medians of interleaved repetitions, CPU beside
// wall, quiet and loaded).
#include "BenchAnchor.h"

#include "engine/kernels/Clahe.h"
#include "engine/commands/LocalToneMappingCommand.h"
#include "engine/commands/NoiseRemovalCommand.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

constexpr int kNoiseToneWidth = 6000;
constexpr int kNoiseToneHeight = 4000;
constexpr double kNoiseToneSigma = 5.0;

// The clean scene's value of channel c at (x, y), 0 ... 255.
double noiseToneClean(int x, int y, int c)
{
    const double u = double(x) / kNoiseToneWidth, t = double(y) / kNoiseToneHeight;
    double v;
    if (t < 0.3) {
        const double g[3] = {20 + 215 * u, 40 + 150 * u * u, 200 - 160 * u};
        v = g[c];
    } else if (t < 0.6) {
        const double level = 25 + 40 * int(u * 6);
        const double p[3] = {level, std::min(255.0, level * 0.9 + 10), std::max(0.0, level * 1.1 - 20)};
        v = p[c];
    } else {
        const double texture = 18 * std::sin(x * 0.9) * std::sin(y * 0.7);
        const double base = 60 + 120 * t;
        const double p[3] = {base + texture + ((x / 40) % 5 == 0 ? 50 : 0), base + texture, base - texture};
        v = p[c];
    }
    return std::clamp(v, 0.0, 255.0);
}

template <typename T>
int noiseToneStride()
{
    return HDREngine::Layout::stride(kNoiseToneWidth * 3, sizeof(T));
}

// The noisy twin of the scene (fixed seed), or the clean one.
template <typename T>
std::vector<T> noiseToneScene(double sigma)
{
    const int stride = noiseToneStride<T>();
    std::vector<T> v(std::size_t(stride) * kNoiseToneHeight);
    std::mt19937 random(77);
    std::normal_distribution<double> normal(0.0, sigma > 0 ? sigma : 1.0);
    const double scale = sizeof(T) == 2 ? 257.0 : 1.0, largest = sizeof(T) == 2 ? 65535.0 : 255.0;
    for (int y = 0; y < kNoiseToneHeight; ++y)
        for (int x = 0; x < kNoiseToneWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const double n = sigma > 0 ? normal(random) : 0.0;
                v[std::size_t(y) * stride + std::size_t(x) * 3 + c] =
                    T(std::clamp(std::round((noiseToneClean(x, y, c) + n) * scale), 0.0, largest));
            }
    return v;
}

std::vector<unsigned char> const& noiseToneNoisy8()
{
    static const std::vector<unsigned char> v = noiseToneScene<unsigned char>(kNoiseToneSigma);
    return v;
}

std::vector<unsigned short> const& noiseToneNoisy16()
{
    static const std::vector<unsigned short> v = noiseToneScene<unsigned short>(kNoiseToneSigma);
    return v;
}

std::vector<unsigned short> const& noiseToneClean16()
{
    static const std::vector<unsigned short> v = noiseToneScene<unsigned short>(0);
    return v;
}

// PSNR against the clean scene on the 0 ... 255 scale; rows of `stride`
// samples, pixels of `step` samples.
template <typename T>
double noiseTonePsnr(T const* data, int stride, int step)
{
    const double scale = sizeof(T) == 2 ? 257.0 : 1.0;
    double sum = 0;
    for (int y = 0; y < kNoiseToneHeight; ++y)
        for (int x = 0; x < kNoiseToneWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = data[std::size_t(y) * stride + std::size_t(x) * step + c] / scale - noiseToneClean(x, y, c);
                sum += d * d;
            }
    return 10 * std::log10(255.0 * 255.0 * 3.0 * kNoiseToneWidth * kNoiseToneHeight / sum);
}

template <typename T>
void noiseToneRemoval(benchmark::State& state, std::vector<T> const& noisy)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    const HDREngine::BaseData<T const> source(noisy.data(), kNoiseToneWidth, kNoiseToneHeight, 3);
    double gain = 0;
    for (auto _ : state) {
        std::unique_ptr<T[]> out(new T[noisy.size()]);
        HDREngine::BaseData<T> result(out.get(), kNoiseToneWidth, kNoiseToneHeight, 3, false);
        HDREngine::NoiseRemovalCommand<T const> command(&source, &result);
        if (!command.doImpl())
            state.SkipWithError("the noise removal failed");
        state.PauseTiming();
        gain = noiseTonePsnr(out.get(), noiseToneStride<T>(), 3) - noiseTonePsnr(noisy.data(), noiseToneStride<T>(), 3);
        state.ResumeTiming();
    }
    Primitives::setRowThreadCount(0);
    state.counters["psnr_gain_dB"] = gain;
}

void BM_NoiseRemoval8(benchmark::State& state)
{
    noiseToneRemoval(state, noiseToneNoisy8());
}

void BM_NoiseRemoval16(benchmark::State& state)
{
    noiseToneRemoval(state, noiseToneNoisy16());
}

void BM_LocalToneMapping16(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    std::vector<unsigned short> const& clean = noiseToneClean16();
    const HDREngine::BaseData<unsigned short const> source(clean.data(), kNoiseToneWidth, kNoiseToneHeight, 3);
    for (auto _ : state) {
        std::unique_ptr<unsigned short[]> out(new unsigned short[clean.size()]);
        HDREngine::BaseData<unsigned short> result(out.get(), kNoiseToneWidth, kNoiseToneHeight, 3, false);
        HDREngine::LocalToneMappingCommand<unsigned short const> command(&source, &result);
        command.m_strength = 50;
        command.m_blockSize = 8;
        if (!command.doImpl())
            state.SkipWithError("the local tone mapping failed");
        benchmark::DoNotOptimize(out.get());
    }
    Primitives::setRowThreadCount(0);
}

// The two colour tables the mapping builds once per run.
void BM_LocalToneMappingTables16(benchmark::State& state)
{
    HDREngine::SColorSpecRGB spec;
    HDREngine::ColorUtils::getSColorSpecRGB(spec);
    for (auto _ : state) {
        HDREngine::VTetra* lightness = HDREngine::ClaheDetail::newLightnessTable16(spec);
        HDREngine::VTetra* colour = HDREngine::ClaheDetail::newLightnessSampledColourTable16(spec);
        benchmark::DoNotOptimize(colour);
        HDREngine::ClaheDetail::destroy(lightness);
        HDREngine::ClaheDetail::destroy(colour);
    }
}

#ifdef ZANDREL_HAVE_OPENCV_PHOTO

void BM_OpenCVNonLocalMeans8(benchmark::State& state)
{
    cv::setNumThreads(int(state.range(0)));
    std::vector<unsigned char> const& noisy = noiseToneNoisy8();
    // OpenCV orders a pixel's samples B, G, R: the same samples in the other
    // order are the same picture to it, and the PSNR reads them back alike.
    const cv::Mat source(kNoiseToneHeight, kNoiseToneWidth, CV_8UC3, const_cast<unsigned char*>(noisy.data()),
                         std::size_t(noiseToneStride<unsigned char>()));
    double gain = 0;
    for (auto _ : state) {
        cv::Mat result;
        cv::fastNlMeansDenoisingColored(source, result, 6, 6, 7, 21);
        state.PauseTiming();
        gain = noiseTonePsnr(result.ptr<unsigned char>(), int(result.step1()), 3) -
               noiseTonePsnr(noisy.data(), noiseToneStride<unsigned char>(), 3);
        state.ResumeTiming();
    }
    cv::setNumThreads(-1);
    state.counters["psnr_gain_dB"] = gain;
}

// lcms2 sRGB -> Lab (16-bit), CLAHE on the L plane, lcms2 Lab -> sRGB; the
// conversions banded over the threads, CLAHE on OpenCV's threads.
void BM_Lcms2OpenCVClahe16(benchmark::State& state)
{
    const int threads = int(state.range(0));
    cv::setNumThreads(threads);
    std::vector<unsigned short> const& clean = noiseToneClean16();
    const std::size_t pixels = std::size_t(kNoiseToneWidth) * kNoiseToneHeight;
    auto banded = [threads](std::function<void(int first, int last)> const& work) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] { work(kNoiseToneHeight * t / threads, kNoiseToneHeight * (t + 1) / threads); });
        for (auto& thread : pool)
            thread.join();
    };
    for (auto _ : state) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
        cmsHTRANSFORM fromLab = cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
        std::vector<unsigned short> labPixels(pixels * 3);
        cv::Mat L(kNoiseToneHeight, kNoiseToneWidth, CV_16UC1);
        banded([&](int first, int last) {
            for (int y = first; y < last; ++y) {
                cmsDoTransform(toLab, clean.data() + std::size_t(y) * noiseToneStride<unsigned short>(),
                               labPixels.data() + std::size_t(y) * kNoiseToneWidth * 3, kNoiseToneWidth);
                unsigned short* l = L.ptr<unsigned short>(y);
                for (int x = 0; x < kNoiseToneWidth; ++x)
                    l[x] = labPixels[(std::size_t(y) * kNoiseToneWidth + x) * 3];
            }
        });
        cv::Mat equalised;
        cv::createCLAHE(4.775, cv::Size(8, 8))->apply(L, equalised);
        std::unique_ptr<unsigned short[]> out(new unsigned short[clean.size()]);
        banded([&](int first, int last) {
            for (int y = first; y < last; ++y) {
                unsigned short const* l = equalised.ptr<unsigned short>(y);
                for (int x = 0; x < kNoiseToneWidth; ++x)
                    labPixels[(std::size_t(y) * kNoiseToneWidth + x) * 3] = l[x];
                cmsDoTransform(fromLab, labPixels.data() + std::size_t(y) * kNoiseToneWidth * 3,
                               out.get() + std::size_t(y) * noiseToneStride<unsigned short>(), kNoiseToneWidth);
            }
        });
        benchmark::DoNotOptimize(out.get());
        cmsDeleteTransform(toLab);
        cmsDeleteTransform(fromLab);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
    }
    cv::setNumThreads(-1);
}

#else

ZANDREL_MISSING_ANCHOR(BM_OpenCVNonLocalMeans8, "OpenCV photo");
ZANDREL_MISSING_ANCHOR(BM_Lcms2OpenCVClahe16, "OpenCV photo");

#endif

} // namespace

BENCHMARK(BM_NoiseRemoval8)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_NoiseRemoval16)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_LocalToneMapping16)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_LocalToneMappingTables16)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#ifdef ZANDREL_HAVE_OPENCV_PHOTO
BENCHMARK(BM_OpenCVNonLocalMeans8)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Lcms2OpenCVClahe16)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
#endif
