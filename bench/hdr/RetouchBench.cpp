// One click of each retouch engine on a 6000 x 4000 16-bit scene (skin with
// texture, a small and a large red eye, dark spots of three sizes, a 1 MP
// region of joined yellowish teeth under red gums) at 1 and 8 threads, each
// beside its anchor in the same run:
//  - the floor of every click: a copy of the whole picture into fresh
//    memory (every engine starts its result so);
//  - red eye, sizes 40 and 500, through the engine; its clustering on the
//    same Lab vectors beside OpenCV's kmeans (k 5, one attempt, random
//    centres, as many passes as ours ran), per pass;
//  - blemish, brushes 20, 100 and 500, through the engine; the spot removal
//    alone (the direction search and rebuild, without the copy) apart, and
//    OpenCV's Telea inpainting of the same disc on the 8-bit twin beside;
//  - toothbrush: our selection (CGenerateFillSelMask, the toothbrush
//    setting) from a seed in the teeth beside OpenCV's floodFill from the
//    same seed on the 8-bit twin (fixed range, mask only, 4-connected); the
//    lookup table build timed apart.
// Run with bench/run figures (medians of interleaved repetitions, CPU beside
// wall, quiet and loaded).
#include "BenchAnchor.h"

#include "app/adjust/ImageBlemishFixerEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageToothBrushEngine.h"
#include "engine/retouch/BlemishFixerCommand.h"
#include "engine/kernels/CKMeans.h"
#include "engine/base/CMask08.h"
#include "engine/colour/ColorUtils.h"
#include "engine/kernels/FillSelMask.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

constexpr int kRetouchWidth = 6000;
constexpr int kRetouchHeight = 4000;

struct RetouchEye
{
    int x, y, pupil;
};
const RetouchEye kSmallEye{1000, 1000, 20};
const RetouchEye kLargeEye{3000, 1200, 250};
struct RetouchSpot
{
    int x, y, brush;
};
const RetouchSpot kSpots[3] = {{1000, 3000, 20}, {2000, 3000, 100}, {3600, 3000, 500}};
// Teeth region 4500 ... 5499 x 2500 ... 3499; teeth 60 wide between 6-pixel
// gaps, joined by a band at the bottom.
const int kTeethX = 4500, kTeethY = 2500, kTeethSide = 1000;
const int kToothSeedX = 4530, kToothSeedY = 2900;

void retouchPaint(int x, int y, double rgb[3])
{
    const double texture = 5 * std::sin(0.9 * x) * std::sin(0.7 * y);
    double c[3] = {200 + texture + 0.004 * x, 160 + texture, 140 + texture - 0.003 * y};
    for (RetouchEye const& e : {kSmallEye, kLargeEye}) {
        const double d = std::hypot(x - e.x, y - e.y);
        if (d <= e.pupil) {
            c[0] = 170, c[1] = 35, c[2] = 40;
            if (std::hypot(x - e.x + e.pupil / 3, y - e.y + e.pupil / 3) <= e.pupil / 8.0)
                c[0] = c[1] = c[2] = 250;
        } else if (d <= 2 * e.pupil) {
            c[0] = 95 + texture, c[1] = 70, c[2] = 50;
        }
    }
    for (RetouchSpot const& s : kSpots)
        if (std::hypot(x - s.x, y - s.y) <= s.brush * 0.3)
            c[0] -= 50, c[1] -= 50, c[2] -= 50;
    if (x >= kTeethX && x < kTeethX + kTeethSide && y >= kTeethY && y < kTeethY + kTeethSide) {
        const bool gap = (x - kTeethX) % 66 >= 60 && y < kTeethY + kTeethSide - 50;
        if (y < kTeethY + 100) {
            c[0] = 170, c[1] = 60, c[2] = 70;
        } else if (gap) {
            c[0] = 70, c[1] = 50, c[2] = 45;
        } else {
            c[0] = 225 + texture / 2, c[1] = 205, c[2] = 150;
        }
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(c[i], 0.0, 255.0);
}

HDRImage const& retouchScene(bool sixteen)
{
    static const auto make = [](bool deep) {
        HDRImage image(kRetouchWidth, kRetouchHeight, deep ? Format16Bit : Format8Bit);
        for (int y = 0; y < kRetouchHeight; ++y)
            for (int x = 0; x < kRetouchWidth; ++x) {
                double rgb[3];
                retouchPaint(x, y, rgb);
                for (int c = 0; c < 3; ++c) {
                    if (deep)
                        reinterpret_cast<unsigned short*>(image.scanLine(y))[3 * x + c] =
                            static_cast<unsigned short>(std::lround(rgb[c] * 257));
                    else
                        image.scanLine(y)[3 * x + c] = static_cast<unsigned char>(std::lround(rgb[c]));
                }
            }
        return image;
    };
    static const HDRImage deep = make(true);
    static const HDRImage plain = make(false);
    return sixteen ? deep : plain;
}

std::size_t retouchLineBytes(HDRImage const& image)
{
    return std::size_t(image.constScanLine(1) - image.constScanLine(0));
}

std::size_t retouchBytes(HDRImage const& image)
{
    return retouchLineBytes(image) * std::size_t(image.height());
}

void BM_RetouchCopyFloor(benchmark::State& state)
{
    HDRImage const& scene = retouchScene(true);
    const std::size_t bytes = retouchBytes(scene);
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> fresh(new unsigned char[bytes]);
        std::memcpy(fresh.get(), scene.constBits(), bytes);
        benchmark::DoNotOptimize(fresh.get());
    }
}

void BM_RedEyeClick(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(1)));
    HDRImage const& scene = retouchScene(true);
    const RetouchEye eye = state.range(0) == 40 ? kSmallEye : kLargeEye;
    for (auto _ : state) {
        HDRImage result = ImageRedEyeEngine().apply(scene, RedEyeOptions(QPoint(eye.x, eye.y), double(state.range(0))),
                                                    nullptr);
        benchmark::DoNotOptimize(result.constBits());
    }
    Primitives::setRowThreadCount(0);
}

// The Lab vectors the red-eye command clusters for a click of `size` on the
// eye (smoothed chroma as the command makes them).
std::vector<double> const& retouchLabVectors(int size)
{
    static std::vector<double> cache[2];
    std::vector<double>& v = cache[size == 40 ? 0 : 1];
    if (!v.empty())
        return v;
    const RetouchEye eye = size == 40 ? kSmallEye : kLargeEye;
    HDRImage const& scene = retouchScene(true);
    HDREngine::SColorSpecRGB spec;
    HDREngine::ColorUtils::getSColorSpecRGB(spec);
    const int side = 2 * size;
    HDREngine::CMask08 L(side, side, 0, 0, 0), a(L), b(L);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx) {
            unsigned short const* p =
                reinterpret_cast<unsigned short const*>(scene.constScanLine(eye.y - size + my)) + 3 * (eye.x - size + mx);
            double l, aa, bb;
            HDREngine::ColorUtils::RGBDtoLab(p[0] / 65535.0, p[1] / 65535.0, p[2] / 65535.0, l, aa, bb, spec);
            HDREngine::ColorUtils::EncodeLab(l, aa, bb, L(mx, my), a(mx, my), b(mx, my), false);
        }
    a.blur(2), a.blur(2), b.blur(2), b.blur(2);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx) {
            double lab[3];
            HDREngine::ColorUtils::DecodeLab(L(mx, my), a(mx, my), b(mx, my), lab[0], lab[1], lab[2], false);
            v.insert(v.end(), lab, lab + 3);
        }
    return v;
}

// Our passes until the change falls below the command's threshold.
int retouchOurPasses(int size)
{
    std::vector<double> const& v = retouchLabVectors(size);
    const int n = int(v.size() / 3);
    HDREngine::CKMeans k(n, 5, 3);
    k.addNewVectors(n, v.data());
    k.generateMissingMeans();
    int passes = 0;
    while (passes < 50) {
        ++passes;
        k.assignMeansToVectors();
        if (k.computeNewMeans() < 0.001)
            break;
    }
    return passes;
}

void BM_RedEyeClustering(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(1)));
    std::vector<double> const& v = retouchLabVectors(int(state.range(0)));
    const int n = int(v.size() / 3);
    const int passes = retouchOurPasses(int(state.range(0)));
    for (auto _ : state) {
        HDREngine::CKMeans k(n, 5, 3);
        k.addNewVectors(n, v.data());
        k.runKMeans(0.001);
        benchmark::DoNotOptimize(k.getMeanID(0));
    }
    Primitives::setRowThreadCount(0);
    state.counters["passes"] = passes;
}

void retouchBlemish(benchmark::State& state, bool spotOnly)
{
    Primitives::setRowThreadCount(int(state.range(1)));
    HDRImage const& scene = retouchScene(true);
    RetouchSpot spot = kSpots[0];
    for (RetouchSpot const& s : kSpots)
        if (s.brush == state.range(0))
            spot = s;
    const BlemishFixerOptions options(100, spot.brush, QPoint(spot.x, spot.y));
    if (!spotOnly) {
        for (auto _ : state) {
            HDRImage result = ImageBlemishFixerEngine().apply(scene, options, nullptr);
            benchmark::DoNotOptimize(result.constBits());
        }
    } else {
        // The spot removal on a copy made once: the patch planes, the
        // direction search, the rebuild and the write-back.
        std::vector<unsigned short> copy(reinterpret_cast<unsigned short const*>(scene.constBits()),
                                         reinterpret_cast<unsigned short const*>(scene.constBits()) +
                                             retouchBytes(scene) / 2);
        HDREngine::BaseData<unsigned short> data(copy.data(), kRetouchWidth, kRetouchHeight, 3, false);
        HDREngine::BaseData<unsigned short const> source(copy.data(), kRetouchWidth, kRetouchHeight, 3);
        HDREngine::BlemishFixerCommand<unsigned short const> command(&source, &data);
        for (auto _ : state)
            command.spotRemove(&data, {spot.x, spot.y}, {spot.x, spot.y}, options.patchRadius(), options.spotRadius(),
                               1.0f);
    }
    Primitives::setRowThreadCount(0);
}

void BM_BlemishClick(benchmark::State& state)
{
    retouchBlemish(state, false);
}

void BM_BlemishSpotRemoval(benchmark::State& state)
{
    retouchBlemish(state, true);
}

template <typename T>
void retouchSelection(benchmark::State& state, bool tableOnly)
{
    HDRImage const& scene = retouchScene(sizeof(T) == 2);
    HDREngine::SColorSpecRGB spec;
    HDREngine::ColorUtils::getSColorSpecRGB(spec);
    // The table build alone: the same call on a 2 x 2 corner of the seed.
    const int w = tableOnly ? 2 : kRetouchWidth, h = tableOnly ? 2 : kRetouchHeight;
    const int sx = tableOnly ? 0 : kToothSeedX, sy = tableOnly ? 0 : kToothSeedY;
    T* pixels = reinterpret_cast<T*>(const_cast<unsigned char*>(scene.constBits()));
    if (tableOnly)
        pixels += std::ptrdiff_t(kToothSeedY) * std::ptrdiff_t(retouchLineBytes(scene) / sizeof(T)) + 3 * kToothSeedX;
    HDREngine::BaseData<T> view(pixels, w, h, 3, false);
    int count = 0;
    for (auto _ : state) {
        HDREngine::BaseData<unsigned char> mask;
        mask.create(w, h, 1, true);
        HDREngine::HDRRect<int> box{0, 0, 0, 0};
        count = HDREngine::CGenerateFillSelMask<T>::BuildContiguousMatchColorMask(
            {sx, sy}, view, mask, {0, 0, 0, 0}, nullptr, HDREngine::MatchChromaticityLightness, 15, 10,
            HDREngine::DataRowIterator<T>(view, sy, sx), box, spec);
        benchmark::DoNotOptimize(mask.data());
    }
    state.counters["selected"] = count;
}

void BM_ToothSelection16(benchmark::State& state)
{
    retouchSelection<unsigned short>(state, false);
}

void BM_ToothSelection8(benchmark::State& state)
{
    retouchSelection<unsigned char>(state, false);
}

void BM_ToothSelectionTable16(benchmark::State& state)
{
    retouchSelection<unsigned short>(state, true);
}

void BM_ToothbrushClick(benchmark::State& state)
{
    Primitives::setRowThreadCount(int(state.range(0)));
    HDRImage const& scene = retouchScene(true);
    for (auto _ : state) {
        HDRImage result = ImageToothBrushEngine().apply(scene, ToothbrushOptions(100, kToothSeedX, kToothSeedY), nullptr);
        benchmark::DoNotOptimize(result.constBits());
    }
    Primitives::setRowThreadCount(0);
}

#ifdef ZANDREL_HAVE_OPENCV_PHOTO

void BM_OpenCVKMeans(benchmark::State& state)
{
    cv::setNumThreads(int(state.range(1)));
    std::vector<double> const& v = retouchLabVectors(int(state.range(0)));
    const int passes = retouchOurPasses(int(state.range(0)));
    cv::Mat data(int(v.size() / 3), 3, CV_32F);
    for (int i = 0; i < data.rows; ++i)
        for (int d = 0; d < 3; ++d)
            data.at<float>(i, d) = float(v[std::size_t(i) * 3 + d]);
    for (auto _ : state) {
        cv::Mat labels, centres;
        cv::theRNG().state = 12345;
        cv::kmeans(data, 5, labels, cv::TermCriteria(cv::TermCriteria::COUNT, passes, 0), 1, cv::KMEANS_RANDOM_CENTERS,
                   centres);
        benchmark::DoNotOptimize(labels.data);
    }
    cv::setNumThreads(-1);
    state.counters["passes"] = passes;
}

void BM_OpenCVInpaintTelea(benchmark::State& state)
{
    cv::setNumThreads(int(state.range(1)));
    HDRImage const& scene = retouchScene(false);
    RetouchSpot spot = kSpots[0];
    for (RetouchSpot const& s : kSpots)
        if (s.brush == state.range(0))
            spot = s;
    const int R = spot.brush, n = 2 * R + 1;
    const cv::Mat whole(kRetouchHeight, kRetouchWidth, CV_8UC3, const_cast<unsigned char*>(scene.constBits()),
                        retouchLineBytes(scene));
    const cv::Rect patch(spot.x - R, spot.y - R, n, n);
    cv::Mat mask = cv::Mat::zeros(n, n, CV_8U);
    cv::circle(mask, cv::Point(R, R), spot.brush / 2, cv::Scalar(255), cv::FILLED);
    for (auto _ : state) {
        cv::Mat result;
        cv::inpaint(whole(patch), mask, result, 3, cv::INPAINT_TELEA);
        benchmark::DoNotOptimize(result.data);
    }
    cv::setNumThreads(-1);
}

void BM_OpenCVFloodFill8(benchmark::State& state)
{
    HDRImage const& scene = retouchScene(false);
    cv::Mat image(kRetouchHeight, kRetouchWidth, CV_8UC3, const_cast<unsigned char*>(scene.constBits()),
                  retouchLineBytes(scene));
    int count = 0;
    for (auto _ : state) {
        cv::Mat mask = cv::Mat::zeros(kRetouchHeight + 2, kRetouchWidth + 2, CV_8U);
        count = cv::floodFill(image, mask, cv::Point(kToothSeedX, kToothSeedY), cv::Scalar(), nullptr,
                              cv::Scalar(38, 38, 38), cv::Scalar(38, 38, 38),
                              4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        benchmark::DoNotOptimize(mask.data);
    }
    state.counters["selected"] = count;
}

#else

ZANDREL_MISSING_ANCHOR(BM_OpenCVKMeans, "OpenCV core, imgproc and photo");
ZANDREL_MISSING_ANCHOR(BM_OpenCVInpaintTelea, "OpenCV core, imgproc and photo");
ZANDREL_MISSING_ANCHOR(BM_OpenCVFloodFill8, "OpenCV core, imgproc and photo");

#endif

} // namespace

BENCHMARK(BM_RetouchCopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RedEyeClick)->ArgsProduct({{40, 500}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RedEyeClustering)->ArgsProduct({{40, 500}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_BlemishClick)->ArgsProduct({{20, 100, 500}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_BlemishSpotRemoval)->ArgsProduct({{20, 100, 500}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ToothSelection16)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ToothSelection8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ToothSelectionTable16)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ToothbrushClick)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#ifdef ZANDREL_HAVE_OPENCV_PHOTO
BENCHMARK(BM_OpenCVKMeans)->ArgsProduct({{40, 500}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OpenCVInpaintTelea)->ArgsProduct({{20, 100, 500}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OpenCVFloodFill8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#endif
