// The turns, crops and thinify of the deformation against the continuous
// scene rendered by the test at the same geometry: the residual shift per
// 64 × 64 interior tile (least squares on the truth's gradient, with an
// offset term since the kernels truncate) must stay below a tenth of a pixel.
#include "../AlignScene.h"

#include "engine/base/AllocManager.h"
#include "engine/geometry/CCoordinator.h"
#include "engine/geometry/CDeformation.h"
#include "engine/transform/CropCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace HDREngine;

namespace {

const int kTruthWidth = 576;
const int kTruthHeight = 448;

std::unique_ptr<BaseData<unsigned short>> truthPicture(aligntest::Scene const& scene, int width, int height)
{
    auto image = std::make_unique<BaseData<unsigned short>>();
    image->create(width, height, 3, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image->data()[std::size_t(y) * std::size_t(image->stride()) + std::size_t(x) * 3 + std::size_t(c)] =
                    (unsigned short)(std::lround(scene.at(x, y) * 65535));
    return image;
}

struct TruthResidual
{
    double mean = 0;
    double max = 0;
    int tiles = 0;
};

// `result` against truth(x, y) (0 … 1) where `inside` holds for the whole
// tile.
TruthResidual truthResidual(BaseData<unsigned short> const& result, std::function<double(double, double)> const& truth,
                            std::function<bool(int, int)> const& inside)
{
    TruthResidual out;
    double sum = 0;
    for (int ty = 1; ty + 64 < result.height(); ty += 64)
        for (int tx = 1; tx + 64 < result.width(); tx += 64) {
            if (!inside(tx - 1, ty - 1) || !inside(tx + 64, ty - 1) || !inside(tx - 1, ty + 64) ||
                !inside(tx + 64, ty + 64))
                continue;
            double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
            double b[3] = {0, 0, 0};
            for (int y = ty; y < ty + 64; ++y)
                for (int x = tx; x < tx + 64; ++x) {
                    const double t = truth(x, y);
                    const double gx = (truth(x + 1, y) - truth(x - 1, y)) / 2;
                    const double gy = (truth(x, y + 1) - truth(x, y - 1)) / 2;
                    const double r =
                        result.data()[std::size_t(y) * std::size_t(result.stride()) + std::size_t(x) * 3] / 65535.0 - t;
                    const double v[3] = {gx, gy, 1};
                    for (int i = 0; i < 3; ++i) {
                        b[i] += v[i] * r;
                        for (int j = 0; j < 3; ++j)
                            a[i][j] += v[i] * v[j];
                    }
                }
            // Cramer's rule on the 3 × 3 normal equations.
            auto det = [](double const (*m)[3]) {
                return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
            };
            const double d = det(a);
            double shift[2];
            for (int k = 0; k < 2; ++k) {
                double m[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        m[i][j] = j == k ? b[i] : a[i][j];
                shift[k] = det(m) / d;
            }
            const double length = std::hypot(shift[0], shift[1]);
            sum += length;
            out.max = std::max(out.max, length);
            ++out.tiles;
        }
    out.mean = out.tiles ? sum / out.tiles : 0;
    return out;
}

void truthReport(const char* what, double parameter, TruthResidual const& r)
{
    std::printf("residual %s %.4g: tiles %d mean %.4f px max %.4f px\n", what, parameter, r.tiles, r.mean, r.max);
    EXPECT_GT(r.tiles, 4) << what << " " << parameter;
    EXPECT_LE(r.mean, 0.05) << what << " " << parameter;
    EXPECT_LE(r.max, 0.1) << what << " " << parameter;
}

// A destination point through a mapper's matrix.
HDRPoint<double> truthMap(double const (*m)[3], double x, double y)
{
    return {m[0][0] * x + m[0][1] * y + m[0][2], m[1][0] * x + m[1][1] * y + m[1][2]};
}

// The thinify curve's source x (pixels) of each column, from the curve's
// control values, inverted by dense sampling.
std::vector<double> truthThinifyColumns(int width, double s, double position)
{
    const double f = std::clamp(position * 0.01, 0.0, 1.0);
    const int n = width - 1;
    const int d = int(f * n + 0.5);
    const double e = double(d) / n;
    const int m = std::min(width - d, d);
    std::vector<double> xs, ys;
    if (e == 0.5) {
        xs = {0, s * e, e, e, 1 - (1 - e) * s, 1};
        ys = {0, s * e / 2, e, e, 1 - (1 - e) * s / 2, 1};
    } else if (e < 0.5) {
        const double q = double(m + d) / n;
        xs = {0, e * s, e, q - (q - e) * s, q, 1};
        ys = {0, e * s / 2, e, q, q, 1};
    } else {
        const double q = double(d - m) / n;
        xs = {0, q, q + (e - q) * s, e, 1 - (1 - e) * s, 1};
        ys = {0, q, q, e, 1 - (1 - e) * s / 2, 1};
    }
    auto bezier = [](std::vector<double> const& p, double u) {
        const double binomial[6] = {1, 5, 10, 10, 5, 1};
        double v = 0;
        for (int k = 0; k < 6; ++k)
            v += binomial[k] * std::pow(u, k) * std::pow(1 - u, 5 - k) * p[std::size_t(k)];
        return v;
    };
    const int samples = 400000;
    std::vector<double> out(std::size_t(width), 0.0);
    int next = 0;
    double prevX = 0, prevY = 0;
    for (int i = 0; i <= samples && next < width; ++i) {
        const double u = double(i) / samples;
        const double X = bezier(xs, u);
        const double Y = bezier(ys, u);
        while (next < width && double(next) / n <= X) {
            const double t = double(next) / n;
            const double w = X > prevX ? (t - prevX) / (X - prevX) : 0;
            out[std::size_t(next)] = (prevY + w * (Y - prevY)) * n;
            ++next;
        }
        prevX = X;
        prevY = Y;
    }
    return out;
}

} // namespace

TEST(GeometryTruth, TurnsOfTheStraighten)
{
    const aligntest::Scene scene(kTruthWidth, kTruthHeight, 21);
    const auto source = truthPicture(scene, kTruthWidth, kTruthHeight);
    for (double angle : {0.5, 5.0, 30.0, 89.9}) {
        HDRAllocManager<unsigned short> canvas;
        CDeformation<unsigned short> turn;
        turn.rotate(-angle);
        turn.setAllocator(&canvas);
        ASSERT_TRUE(turn(nullptr, *source));
        CCoordinatorRotate mapper(-angle);
        mapper.Realize(kTruthWidth, kTruthHeight);
        double const (*m)[3] = mapper.matrix();
        const auto truth = [&](double x, double y) {
            const HDRPoint<double> p = truthMap(m, x, y);
            return scene.at(p.x, p.y);
        };
        const auto inside = [&](int x, int y) {
            const HDRPoint<double> p = truthMap(m, x, y);
            return p.x >= 2 && p.y >= 2 && p.x <= kTruthWidth - 3 && p.y <= kTruthHeight - 3;
        };
        truthReport("straighten", angle, truthResidual(*canvas.buffer(), truth, inside));
    }
}

TEST(GeometryTruth, CropFrames)
{
    const aligntest::Scene scene(kTruthWidth, kTruthHeight, 22);
    const auto source = truthPicture(scene, kTruthWidth, kTruthHeight);
    BaseData<unsigned short const> view(source->data(), kTruthWidth, kTruthHeight, 3);
    struct Frame
    {
        double angle;
        int width, height;
    } const frames[] = {{0, 400, 300}, {5, 401, 301}, {-12, 360, 250}, {-12, 361, 251}};
    for (Frame const& f : frames) {
        HDRAllocManager<unsigned short> results;
        CropCommand<unsigned short const> crop(nullptr, &view, &results);
        crop.m_centerX = 290 + (f.width % 2) * 0.5;
        crop.m_centerY = 220 + (f.height % 2) * 0.5;
        crop.m_halfWidth = f.width / 2;
        crop.m_halfHeight = f.height / 2;
        crop.m_angle = f.angle;
        ASSERT_TRUE(crop.doImpl());
        BaseData<unsigned short> const& result = *results.buffer();
        ASSERT_EQ(result.width(), 2 * (f.width / 2));
        // The crop's own geometry: the frame's turned box, turned, and the
        // canvas centre of the result's size.
        const HDRRect<int> box = CropGeometry::getRotateBoundingBox(
            {crop.m_centerX - crop.m_halfWidth, crop.m_centerY - crop.m_halfHeight, crop.m_centerX + crop.m_halfWidth,
             crop.m_centerY + crop.m_halfHeight},
            f.angle * M_PI / 180);
        CCoordinatorRotate mapper(f.angle);
        mapper.Realize(box.width(), box.height());
        const int x0 = mapper.GetWidth() / 2 - result.width() / 2;
        const int y0 = mapper.GetHeight() / 2 - result.height() / 2;
        double const (*m)[3] = mapper.matrix();
        const auto where = [&](double x, double y) {
            const HDRPoint<double> p = truthMap(m, x + x0, y + y0);
            return HDRPoint<double>{p.x + box.left, p.y + box.top};
        };
        const auto truth = [&](double x, double y) {
            const HDRPoint<double> p = where(x, y);
            return scene.at(p.x, p.y);
        };
        const auto inside = [&](int x, int y) {
            const HDRPoint<double> p = where(x, y);
            return p.x >= std::max(box.left, 0) + 2 && p.y >= std::max(box.top, 0) + 2 &&
                   p.x <= std::min(box.right, kTruthWidth) - 3 && p.y <= std::min(box.bottom, kTruthHeight) - 3;
        };
        truthReport("crop", f.angle, truthResidual(result, truth, inside));
    }
}

TEST(GeometryTruth, Thinify)
{
    const aligntest::Scene scene(kTruthWidth, kTruthHeight, 23);
    const auto source = truthPicture(scene, kTruthWidth, kTruthHeight);
    BaseData<unsigned short const> view(source->data(), kTruthWidth, kTruthHeight, 3);
    for (double strength : {0.1, 0.5})
        for (double position : {30.0, 50.0, 100.0}) {
            BaseData<unsigned short> result;
            result.create(kTruthWidth, kTruthHeight, 3, true);
            CDeformation<unsigned short> slim;
            slim.thinify(strength, position);
            ASSERT_TRUE(slim(&result, view));
            const std::vector<double> columns = truthThinifyColumns(kTruthWidth, strength, position);
            const auto truth = [&](double x, double y) {
                const int i = std::clamp(int(x), 0, kTruthWidth - 1);
                return scene.at(columns[std::size_t(i)], y);
            };
            const auto inside = [&](int x, int y) {
                return x >= 0 && x < kTruthWidth && y >= 0 && y < kTruthHeight && columns[std::size_t(x)] >= 2 &&
                       columns[std::size_t(x)] <= kTruthWidth - 3;
            };
            truthReport("thinify", strength * 1000 + position, truthResidual(result, truth, inside));
        }
}
