// The fine-tune step's geometry engines on a 6000 x 4000 scene (smooth waves
// with sharp-edged blocks), 8- and 16-bit, at 1 and 8 threads, each beside
// its OpenCV peer at the same thread count (cv::setNumThreads) in the same
// run:
//  - straighten 5 degrees, without and with crop, beside cv::warpAffine
//    (bilinear, white border) with the same matrix onto the same canvas;
//  - crop of a 4000 x 3000 frame turned 5 degrees, beside cv::warpAffine of
//    the frame's box;
//  - thinify 0.3 at 40 %, beside cv::remap (bicubic, replicated border) with
//    the same column map;
//  - the quarter turn, beside cv::rotate;
// and brush tip stamps (sizes 32, 200, 999; round and a rectangle at 45
// degrees; hardness 0 and 100; dithered) beside QPainter drawing the same tip
// antialiased into a Format_Grayscale8 image of the tip's side.
// Straighten and crop results are allocated as the program allocates them
// (an image reallocated to the result's size, not zero-filled), as the peer's
// are.
// Run with bench/run figures (medians of interleaved repetitions, CPU beside
// wall, quiet and loaded).
#include "BenchAnchor.h"

#include "app/run/HDRImageAllocManager.h"
#include "app/images/HDRImage.h"

#include "engine/base/AllocManager.h"
#include "engine/kernels/BrushMask.h"
#include "engine/geometry/CCoordinator.h"
#include "engine/geometry/CDeformation.h"
#include "engine/transform/CropCommand.h"
#include "engine/transform/Rotate90Command.h"
#include "engine/transform/StraightenCommand.h"
#include "primitives/RowThreads.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kGeometryWidth = 6000;
constexpr int kGeometryHeight = 4000;

template <typename T>
HDREngine::BaseData<T>& geometryScene()
{
    static HDREngine::BaseData<T> image;
    if (!image.data()) {
        image.create(kGeometryWidth, kGeometryHeight, 3, true);
        const double top = sizeof(T) == 2 ? 65535.0 : 255.0;
        for (int y = 0; y < kGeometryHeight; ++y)
            for (int x = 0; x < kGeometryWidth; ++x) {
                double v = 0.5 + 0.2 * std::sin(0.013 * x + 0.007 * y) + 0.1 * std::sin(0.05 * x - 0.031 * y);
                if (((x / 250) + (y / 250)) % 4 == 0)
                    v += 0.15;
                for (int c = 0; c < 3; ++c)
                    image.data()[std::size_t(y) * std::size_t(image.stride()) + std::size_t(x) * 3 + std::size_t(c)] =
                        T(std::clamp(v * (1.0 - 0.1 * c), 0.0, 1.0) * top);
            }
    }
    return image;
}

template <typename T>
HDREngine::BaseData<T const> geometryView()
{
    HDREngine::BaseData<T>& scene = geometryScene<T>();
    return HDREngine::BaseData<T const>(scene.data(), scene.width(), scene.height(), 3);
}

struct GeometryThreads
{
    explicit GeometryThreads(int count)
    {
        Primitives::setRowThreadCount(count);
#ifdef ZANDREL_HAVE_OPENCV_PHOTO
        cv::setNumThreads(count);
#endif
    }
    ~GeometryThreads()
    {
        Primitives::setRowThreadCount(0);
#ifdef ZANDREL_HAVE_OPENCV_PHOTO
        cv::setNumThreads(-1);
#endif
    }
};

// The straighten line of a 5-degree lean, to be made vertical.
template <typename T>
void geometryStraighten(benchmark::State& state, bool crop)
{
    GeometryThreads threads(int(state.range(0)));
    HDREngine::BaseData<T const> view = geometryView<T>();
    for (auto _ : state) {
        HDRImage target;
        HDRImageAllocManager<T> results(&target);
        HDREngine::StraightenCommand<T const> command(nullptr, &view, &results);
        command.m_firstPoint = {0, 100};
        command.m_secondPoint = {100 * std::tan(5 * M_PI / 180), 0};
        command.m_mode = HDREngine::keRotateMakeVertical;
        command.m_crop = crop;
        if (!command.doImpl())
            state.SkipWithError("the straighten failed");
        benchmark::DoNotOptimize(results.buffer()->data());
    }
}

void BM_Straighten8(benchmark::State& state)
{
    geometryStraighten<unsigned char>(state, state.range(1) != 0);
}
void BM_Straighten16(benchmark::State& state)
{
    geometryStraighten<unsigned short>(state, state.range(1) != 0);
}

template <typename T>
void geometryCrop(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    HDREngine::BaseData<T const> view = geometryView<T>();
    for (auto _ : state) {
        HDRImage target;
        HDRImageAllocManager<T> results(&target);
        HDREngine::CropCommand<T const> command(nullptr, &view, &results);
        command.m_centerX = 3000;
        command.m_centerY = 2000;
        command.m_halfWidth = 2000;
        command.m_halfHeight = 1500;
        command.m_angle = 5;
        if (!command.doImpl())
            state.SkipWithError("the crop failed");
        benchmark::DoNotOptimize(results.buffer()->data());
    }
}

void BM_Crop8(benchmark::State& state)
{
    geometryCrop<unsigned char>(state);
}
void BM_Crop16(benchmark::State& state)
{
    geometryCrop<unsigned short>(state);
}

template <typename T>
void geometryThinify(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    HDREngine::BaseData<T const> view = geometryView<T>();
    HDREngine::BaseData<T> result;
    result.create(kGeometryWidth, kGeometryHeight, 3, true);
    for (auto _ : state) {
        HDREngine::CDeformation<T> slim;
        slim.thinify(0.3, 40);
        if (!slim(&result, view))
            state.SkipWithError("the thinify failed");
        benchmark::DoNotOptimize(result.data());
    }
}

void BM_Thinify8(benchmark::State& state)
{
    geometryThinify<unsigned char>(state);
}
void BM_Thinify16(benchmark::State& state)
{
    geometryThinify<unsigned short>(state);
}

template <typename T>
void geometryRotate90(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    HDREngine::BaseData<T const> view = geometryView<T>();
    HDREngine::HDRAllocManager<T> results;
    results.alloc(kGeometryHeight, kGeometryWidth, 3);
    HDREngine::BaseData<T>* buffer = results.buffer();
    for (auto _ : state) {
        HDREngine::Rotate90Command<T const> command(&buffer, &view, nullptr);
        command.m_direction = 1;
        if (!command.doImpl())
            state.SkipWithError("the quarter turn failed");
        benchmark::DoNotOptimize(buffer->data());
    }
}

void BM_Rotate90_8(benchmark::State& state)
{
    geometryRotate90<unsigned char>(state);
}
void BM_Rotate90_16(benchmark::State& state)
{
    geometryRotate90<unsigned short>(state);
}

// Stamp arguments: size, shape (0 round, 1 rectangle at 45 degrees), hardness.
void BM_BrushStamp(benchmark::State& state)
{
    HDREngine::SBrushTipData tip;
    tip.size = int(state.range(0));
    tip.shape = int(state.range(1));
    tip.rotation = tip.shape == 1 ? 45 : 0;
    tip.hardness = int(state.range(2));
    tip.thickness = tip.shape == 1 ? 50 : 100;
    for (auto _ : state) {
        HDREngine::CBrushMask mask;
        mask.InitFromStruct(tip);
        if (!mask.InitializeAdjustedMask())
            state.SkipWithError("the stamp failed");
        HDREngine::HDRRect<int> rect{0, 0, 0, 0};
        mask.AdjustImpressionRect(rect, true);
        mask.adjustedMask().InitRowInfo();
        benchmark::DoNotOptimize(mask.adjustedMask().data());
    }
}

// The floor of a soft stamp: the arithmetic of the tip's fall-off formula
// for each distinct value it asks for (the stamp is point symmetric, an
// unturned round tip mirror symmetric too, and values below the cut need
// none), timed alone over the same count, without stores: for a round tip a
// square root, two divisions and an exponential, for a rectangle an
// exponential. Same arguments as BM_BrushStamp (hardness 0 only).
void BM_BrushStampFloor(benchmark::State& state)
{
    HDREngine::SBrushTipData tip;
    tip.size = int(state.range(0));
    tip.shape = int(state.range(1));
    tip.rotation = tip.shape == 1 ? 45 : 0;
    tip.hardness = 0;
    tip.thickness = tip.shape == 1 ? 50 : 100;
    HDREngine::CBrushMask mask;
    mask.InitFromStruct(tip);
    if (!mask.InitializeAdjustedMask()) {
        state.SkipWithError("the stamp failed");
        return;
    }
    HDREngine::CBrushMaskBuffer const& buffer = mask.adjustedMask();
    const std::size_t bytes = std::size_t(buffer.actualSize()) * std::size_t(buffer.actualSize());
    const long nonZero = long(std::count_if(buffer.data(), buffer.data() + bytes, [](unsigned char b) { return b; }));
    const long count = nonZero / 2 / (tip.shape == 0 ? 2 : 1);
    // Offsets (u, v) spread over the fall-off's reach, 1.75 radii.
    std::vector<double> us(std::size_t(std::max(count, 1L))), vs(us.size());
    const double reach = tip.size * 0.875, inverse = 4.0 / tip.size;
    for (std::size_t i = 0; i < us.size(); ++i) {
        const double a = 6.283 * double(i) / double(us.size()), r = reach * double(i % 997 + 1) / 997.0;
        us[i] = r * std::cos(a);
        vs[i] = r * std::sin(a);
    }
    const bool round = tip.shape == 0;
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < us.size(); ++i) {
            const double u = us[i], v = vs[i];
            double q;
            if (round) {
                const double d = std::sqrt(u * u + v * v);
                const double gu = std::fabs(u) * d / d * inverse, gv = std::fabs(v) * d / d * inverse;
                q = gu * gu + gv * gv;
            } else {
                q = (u * u + v * v) * inverse * inverse;
            }
            sum += std::exp(-0.5 * q);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["exponentials"] = double(count);
}

// The same tip drawn by QPainter: a turned ellipse or rectangle of the tip's
// size, antialiased, its hardness as a radial gradient's fall-off.
void BM_QPainterStamp(benchmark::State& state)
{
    const int size = int(state.range(0));
    const bool rectangle = state.range(1) == 1;
    const int hardness = int(state.range(2));
    const int side = int(size * 1.5) + 2;
    for (auto _ : state) {
        QImage image(side, side, QImage::Format_Grayscale8);
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(side / 2.0, side / 2.0);
        if (rectangle)
            painter.rotate(45);
        QRadialGradient fall(QPointF(0, 0), size / 2.0);
        fall.setColorAt(0, Qt::white);
        fall.setColorAt(std::clamp(hardness / 100.0, 0.0, 0.999), Qt::white);
        fall.setColorAt(1, Qt::black);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fall);
        const QRectF tipRect = rectangle ? QRectF(-size / 2.0, -size / 4.0, size, size / 2.0)
                                         : QRectF(-size / 2.0, -size / 2.0, size, size);
        if (rectangle)
            painter.drawRect(tipRect);
        else
            painter.drawEllipse(tipRect);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

#ifdef ZANDREL_HAVE_OPENCV_PHOTO
template <typename T>
int geometryCvType()
{
    return sizeof(T) == 2 ? CV_16UC3 : CV_8UC3;
}

template <typename T>
cv::Mat geometryMat()
{
    HDREngine::BaseData<T>& scene = geometryScene<T>();
    return cv::Mat(scene.height(), scene.width(), geometryCvType<T>(), scene.data(),
                   std::size_t(scene.stride()) * sizeof(T));
}

// The rotation mapper's destination-to-source matrix and canvas.
cv::Mat geometryTurnMatrix(double angle, int width, int height, cv::Size& canvas)
{
    HDREngine::CCoordinatorRotate mapper(angle);
    mapper.Realize(width, height);
    canvas = cv::Size(mapper.GetWidth(), mapper.GetHeight());
    double const (*m)[3] = mapper.matrix();
    return (cv::Mat_<double>(2, 3) << m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2]);
}

template <typename T>
void geometryWarpAffine(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    const cv::Mat source = geometryMat<T>();
    cv::Size canvas;
    const cv::Mat matrix = geometryTurnMatrix(-5.0 + 1e-6, kGeometryWidth, kGeometryHeight, canvas);
    const double white = sizeof(T) == 2 ? 65535 : 255;
    HDREngine::HDRRect<int> crop{0, 0, 0, 0};
    HDREngine::StraightenGeometry::calculateCropRectangle({0, 0, kGeometryWidth, kGeometryHeight}, 5 - 1e-6, crop);
    crop.right = std::min(crop.right, canvas.width);
    crop.bottom = std::min(crop.bottom, canvas.height);
    for (auto _ : state) {
        cv::Mat out;
        cv::warpAffine(source, out, matrix, canvas, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar(white, white, white));
        if (state.range(1) != 0)
            out = out(cv::Rect(crop.left, crop.top, crop.width(), crop.height())).clone();
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCVWarpAffine8(benchmark::State& state)
{
    geometryWarpAffine<unsigned char>(state);
}
void BM_OpenCVWarpAffine16(benchmark::State& state)
{
    geometryWarpAffine<unsigned short>(state);
}

template <typename T>
void geometryWarpAffineBox(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    const cv::Mat source = geometryMat<T>();
    const HDREngine::HDRRect<int> box =
        HDREngine::CropGeometry::getRotateBoundingBox({1000, 500, 5000, 3500}, 5 * M_PI / 180);
    const cv::Rect inside(std::max(box.left, 0), std::max(box.top, 0),
                          std::min(box.right, kGeometryWidth) - std::max(box.left, 0),
                          std::min(box.bottom, kGeometryHeight) - std::max(box.top, 0));
    cv::Size canvas;
    const cv::Mat matrix = geometryTurnMatrix(5, box.width(), box.height(), canvas);
    const double white = sizeof(T) == 2 ? 65535 : 255;
    for (auto _ : state) {
        const cv::Mat region = source(inside);
        cv::Mat out;
        cv::warpAffine(region, out, matrix, canvas, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar(white, white, white));
        out = out(cv::Rect(canvas.width / 2 - 2000, canvas.height / 2 - 1500, 4000, 3000)).clone();
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCVWarpAffineBox8(benchmark::State& state)
{
    geometryWarpAffineBox<unsigned char>(state);
}
void BM_OpenCVWarpAffineBox16(benchmark::State& state)
{
    geometryWarpAffineBox<unsigned short>(state);
}

template <typename T>
void geometryRemap(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    const cv::Mat source = geometryMat<T>();
    HDREngine::CCoordinatorThinify mapper(0.3, 40);
    mapper.Realize(kGeometryWidth, kGeometryHeight);
    std::vector<HDREngine::HDRPoint<int>> row(std::size_t(kGeometryWidth), HDREngine::HDRPoint<int>{0, 0});
    mapper.GetCoordinates(row.data(), 0, 0, kGeometryWidth);
    cv::Mat mapX(kGeometryHeight, kGeometryWidth, CV_32FC1);
    cv::Mat mapY(kGeometryHeight, kGeometryWidth, CV_32FC1);
    for (int y = 0; y < kGeometryHeight; ++y)
        for (int x = 0; x < kGeometryWidth; ++x) {
            mapX.at<float>(y, x) = float(row[std::size_t(x)].x / 256.0);
            mapY.at<float>(y, x) = float(y);
        }
    for (auto _ : state) {
        cv::Mat out;
        cv::remap(source, out, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCVRemap8(benchmark::State& state)
{
    geometryRemap<unsigned char>(state);
}
void BM_OpenCVRemap16(benchmark::State& state)
{
    geometryRemap<unsigned short>(state);
}

template <typename T>
void geometryCvRotate(benchmark::State& state)
{
    GeometryThreads threads(int(state.range(0)));
    const cv::Mat source = geometryMat<T>();
    cv::Mat out(kGeometryWidth, kGeometryHeight, geometryCvType<T>());
    for (auto _ : state) {
        cv::rotate(source, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCVRotate8(benchmark::State& state)
{
    geometryCvRotate<unsigned char>(state);
}
void BM_OpenCVRotate16(benchmark::State& state)
{
    geometryCvRotate<unsigned short>(state);
}
#else
ZANDREL_MISSING_ANCHOR(BM_OpenCVWarpAffine8, "OpenCV imgproc");
ZANDREL_MISSING_ANCHOR(BM_OpenCVWarpAffineBox8, "OpenCV imgproc");
ZANDREL_MISSING_ANCHOR(BM_OpenCVRemap8, "OpenCV imgproc");
ZANDREL_MISSING_ANCHOR(BM_OpenCVRotate8, "OpenCV imgproc");
#endif

} // namespace

#define GEOMETRY_TIMED(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
GEOMETRY_TIMED(BM_Straighten8)->ArgsProduct({{1, 8}, {0, 1}})->Iterations(3);
GEOMETRY_TIMED(BM_Straighten16)->ArgsProduct({{1, 8}, {0, 1}})->Iterations(3);
GEOMETRY_TIMED(BM_Crop8)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_Crop16)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_Thinify8)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_Thinify16)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_Rotate90_8)->Arg(1)->Arg(8)->Iterations(5);
GEOMETRY_TIMED(BM_Rotate90_16)->Arg(1)->Arg(8)->Iterations(5);
BENCHMARK(BM_BrushStamp)
    ->ArgsProduct({{32, 200, 999}, {0, 1}, {0, 100}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_BrushStampFloor)
    ->ArgsProduct({{32, 200, 999}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_QPainterStamp)
    ->ArgsProduct({{32, 200, 999}, {0, 1}, {0, 100}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
#ifdef ZANDREL_HAVE_OPENCV_PHOTO
GEOMETRY_TIMED(BM_OpenCVWarpAffine8)->ArgsProduct({{1, 8}, {0, 1}})->Iterations(3);
GEOMETRY_TIMED(BM_OpenCVWarpAffine16)->ArgsProduct({{1, 8}, {0, 1}})->Iterations(3);
GEOMETRY_TIMED(BM_OpenCVWarpAffineBox8)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_OpenCVWarpAffineBox16)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_OpenCVRemap8)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_OpenCVRemap16)->Arg(1)->Arg(8)->Iterations(3);
GEOMETRY_TIMED(BM_OpenCVRotate8)->Arg(1)->Arg(8)->Iterations(5);
GEOMETRY_TIMED(BM_OpenCVRotate16)->Arg(1)->Arg(8)->Iterations(5);
#endif
