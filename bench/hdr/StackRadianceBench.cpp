// The merged preview's stack (5 previews of 1200 × 800 with removal masks)
// beside OpenCV computing the same weighted mean on one thread, and a
// 6000 × 4000 radiance map saved as ".hdr" with its base layer beside
// libvips' float2rad + radsave, in the same run; beside them the floor of
// the bytes written: the finished file's bytes copied into a new file that
// replaces the old one, as the save does.
#include "BenchAnchor.h"

#include "engine/base/BaseData.h"
#include "engine/commands/SaveHDRFileCommand.h"
#include "engine/commands/StackImageCommand.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
#include <opencv2/core.hpp>
#endif
#ifdef ZANDREL_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kStackWidth = 1200;
constexpr int kStackHeight = 800;
constexpr int kStackSources = 5;
constexpr int kMapWidth = 6000;
constexpr int kMapHeight = 4000;

int stackStride()
{
    return HDREngine::Layout::stride(kStackWidth * 3, 1);
}

int maskStride()
{
    return HDREngine::Layout::stride(kStackWidth, 1);
}

struct StackScene
{
    std::vector<std::vector<unsigned char>> pixels;
    std::vector<std::unique_ptr<HDREngine::BaseData<unsigned char>>> masks;
};

StackScene const& stackScene()
{
    static StackScene scene = [] {
        StackScene s;
        unsigned noise = 11;
        for (int i = 0; i < kStackSources; ++i) {
            std::vector<unsigned char> p(std::size_t(stackStride()) * kStackHeight);
            for (unsigned char& v : p) {
                noise = noise * 1103515245u + 12345u;
                v = static_cast<unsigned char>(noise >> 24);
            }
            s.pixels.push_back(std::move(p));
            auto mask = std::make_unique<HDREngine::BaseData<unsigned char>>();
            mask->create(kStackWidth, kStackHeight, 1, true);
            for (int y = 0; y < kStackHeight; ++y)
                for (int x = 0; x < kStackWidth; ++x)
                    mask->data()[y * maskStride() + x] =
                        static_cast<unsigned char>(((x / 40 + y / 30 + i) % 5 == 0) ? 255 : (x + y * i) % 64);
            s.masks.push_back(std::move(mask));
        }
        return s;
    }();
    return scene;
}

void BM_PreviewStack(benchmark::State& state)
{
    StackScene const& scene = stackScene();
    HDREngine::BaseData<unsigned char> result;
    result.create(kStackWidth, kStackHeight, 3, true);
    std::vector<std::unique_ptr<HDREngine::StackImageInput>> inputs;
    for (int i = 0; i < kStackSources; ++i)
        inputs.push_back(std::make_unique<HDREngine::StackImageInput>(scene.pixels[std::size_t(i)].data(), kStackWidth,
                                                                      kStackHeight, scene.masks[std::size_t(i)].get()));
    for (auto _ : state) {
        HDREngine::StackImageCommand<unsigned char const> command(&result);
        for (auto& input : inputs)
            command.addHandlerData(input.get());
        if (!command.doImpl()) {
            state.SkipWithError("stack failed");
            break;
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kStackWidth * kStackHeight * kStackSources);
}

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
// The same mean in OpenCV: weights 255 − mask, weighted samples summed with
// the weights, one division, an 8-bit result.
void BM_OpenCVWeightedMean(benchmark::State& state)
{
    cv::setNumThreads(1);
    StackScene const& scene = stackScene();
    std::vector<cv::Mat> sources, weights;
    for (int i = 0; i < kStackSources; ++i) {
        sources.emplace_back(kStackHeight, kStackWidth, CV_8UC3, const_cast<unsigned char*>(scene.pixels[std::size_t(i)].data()),
                             std::size_t(stackStride()));
        const cv::Mat mask(kStackHeight, kStackWidth, CV_8UC1, scene.masks[std::size_t(i)]->data(), std::size_t(maskStride()));
        cv::Mat weight;
        cv::subtract(cv::Scalar(255), mask, weight, cv::noArray(), CV_32S);
        weights.push_back(weight);
    }
    cv::Mat sum(kStackHeight, kStackWidth, CV_32SC3), weightSum(kStackHeight, kStackWidth, CV_32SC1), product, weight3,
        source32, result;
    for (auto _ : state) {
        sum.setTo(cv::Scalar::all(0));
        weightSum.setTo(cv::Scalar::all(0));
        for (int i = 0; i < kStackSources; ++i) {
            sources[std::size_t(i)].convertTo(source32, CV_32S);
            cv::merge(std::vector<cv::Mat>(3, weights[std::size_t(i)]), weight3);
            cv::multiply(source32, weight3, product);
            sum += product;
            weightSum += weights[std::size_t(i)];
        }
        cv::merge(std::vector<cv::Mat>(3, weightSum), weight3);
        cv::divide(sum, weight3, result, 1, CV_8U);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kStackWidth * kStackHeight * kStackSources);
}
#else
ZANDREL_MISSING_ANCHOR(BM_OpenCVWeightedMean, "OpenCV photo and imgproc");
#endif

struct RadianceScene
{
    HDREngine::BaseData<float> map;
    HDREngine::BaseData<float> base;
};

RadianceScene& radianceScene()
{
    static RadianceScene* scene = [] {
        auto* s = new RadianceScene;
        s->map.create(kMapWidth, kMapHeight, 3, true);
        s->base.create(kMapWidth, kMapHeight, 1, true);
        for (int y = 0; y < kMapHeight; ++y)
            for (int x = 0; x < kMapWidth; ++x) {
                // A smooth scene over five decades with fine texture.
                const float v = std::pow(10.0f, 5.0f * x / kMapWidth - 2.0f) * (1.0f + 0.1f * float((x * 7 + y * 13) % 17) / 17);
                float* p = s->map.data() + std::size_t(y) * std::size_t(s->map.stride()) + std::size_t(x) * 3;
                p[0] = v;
                p[1] = v * 0.8f;
                p[2] = v * (0.5f + 0.5f * float(y) / kMapHeight);
                s->base.data()[std::size_t(y) * kMapWidth + std::size_t(x)] = std::log10(v);
            }
        return s;
    }();
    return *scene;
}

std::string benchFile(const char* name)
{
    return std::string("/tmp/zandrel-bench-") + std::to_string(::getpid()) + "-" + name;
}

// MB/s of the radiance map's floats (the base layer's are written on top).
void setRadianceBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * std::int64_t(kMapWidth) * kMapHeight * 3 * 4);
}

// Arg 1: with the base layer (as the program saves); 0: the RGBE part alone,
// the same bytes the libvips anchor writes.
void BM_SaveRadianceFile(benchmark::State& state)
{
    RadianceScene& scene = radianceScene();
    const HDREngine::BaseData<float>* base = state.range(0) ? &scene.base : nullptr;
    const std::string path = benchFile("ours.hdr");
    const std::wstring wide(path.begin(), path.end());
    for (auto _ : state) {
        HDREngine::SaveHDRFileCommand command(wide, &scene.map, base);
        if (!command.doImpl()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    setRadianceBytes(state);
    std::remove(path.c_str());
}

// Arg as BM_SaveRadianceFile's: the bytes that save wrote, from memory, in
// writes of 4 MiB to a new file renamed over the last one.
void BM_RadianceFileWriteFloor(benchmark::State& state)
{
    RadianceScene& scene = radianceScene();
    const std::string source = benchFile("floor-source.hdr");
    const std::wstring wideSource(source.begin(), source.end());
    if (!HDREngine::SaveHDRFileCommand(wideSource, &scene.map, state.range(0) ? &scene.base : nullptr).doImpl()) {
        state.SkipWithError("save failed");
        return;
    }
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(source.c_str());
    const std::string path = benchFile("floor.hdr");
    const std::string part = path + ".part";
    constexpr std::size_t piece = std::size_t(4) << 20;
    for (auto _ : state) {
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        bool ok = fd >= 0;
        for (std::size_t at = 0; ok && at < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
            ok = written > 0;
            at += ok ? std::size_t(written) : 0;
        }
        ok = fd >= 0 && ::close(fd) == 0 && ok;
        if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    setRadianceBytes(state);
    std::remove(path.c_str());
}

#ifdef ZANDREL_HAVE_VIPS
void BM_VipsRadSave(benchmark::State& state)
{
    static const bool started = vips_init("bench_hdr") == 0;
    (void)started;
    vips_concurrency_set(1);
    RadianceScene& scene = radianceScene();
    const std::string path = benchFile("vips.hdr");
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(scene.map.data(), std::size_t(scene.map.size()) * sizeof(float),
                                                   kMapWidth, kMapHeight, 3, VIPS_FORMAT_FLOAT);
        VipsImage* coded = nullptr;
        const bool ok = in && vips_float2rad(in, &coded, nullptr) == 0 && vips_radsave(coded, path.c_str(), nullptr) == 0;
        if (coded)
            g_object_unref(coded);
        if (in)
            g_object_unref(in);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
    }
    setRadianceBytes(state);
    std::remove(path.c_str());
}
#else
ZANDREL_MISSING_ANCHOR(BM_VipsRadSave, "libvips");
#endif

} // namespace

BENCHMARK(BM_PreviewStack)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#ifdef ZANDREL_HAVE_OPENCV_PHOTO
BENCHMARK(BM_OpenCVWeightedMean)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#endif
BENCHMARK(BM_SaveRadianceFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_RadianceFileWriteFloor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
#ifdef ZANDREL_HAVE_VIPS
BENCHMARK(BM_VipsRadSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
#endif
