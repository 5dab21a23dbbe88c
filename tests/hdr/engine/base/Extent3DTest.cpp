// The 37-slab extent: normals, inside tests and distances, thickness
// searches, expansion, and the ray-cast volume against a Monte Carlo count.
#include "engine/base/CExtent3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using HDREngine::CExtent3D;

TEST(Extent3D, NormalsAreDistinctUnitVectors)
{
    CExtent3D e;
    ASSERT_EQ(e.GetNormalCount(), 37);
    for (int i = 0; i < 37; ++i) {
        double x, y, z;
        ASSERT_TRUE(e.GetNormal(i, x, y, z));
        EXPECT_NEAR(x * x + y * y + z * z, 1.0, 1e-12) << i;
        for (int j = 0; j < i; ++j) {
            double u, v, w;
            e.GetNormal(j, u, v, w);
            EXPECT_LT(std::fabs(x * u + y * v + z * w), 1.0 - 1e-6) << i << " parallel to " << j;
        }
    }
    double x, y, z;
    EXPECT_FALSE(e.GetNormal(37, x, y, z));
    EXPECT_FALSE(e.SetNormalMinMax(-1, 0, 1));
}

TEST(Extent3D, CubeAndSphere)
{
    CExtent3D empty;
    EXPECT_NEAR(empty.MeasureDistance(0.3, -2, 5), 1e20, 1e6);
    EXPECT_FALSE(empty.IsPointInside(0, 0, 0));
    EXPECT_EQ(empty.EstimateVolume(8), 0);

    CExtent3D cube;
    for (int c = 0; c < 8; ++c)
        cube.AddNewPoint(c & 1, (c >> 1) & 1, (c >> 2) & 1);
    const struct {
        double x, y, z, distance;
        bool inside;
    } points[] = {
        {0.5, 0.5, 0.5, -0.5, true}, // the axis faces are the nearest
        {0.5, 0.5, 0.9, -0.1, true},
        {2, 0.5, 0.5, 1.0, false},
        {0.5, -0.25, 0.5, 0.25, false},
    };
    for (auto const& p : points) {
        EXPECT_NEAR(cube.MeasureDistance(p.x, p.y, p.z), p.distance, 1e-12) << p.x << "," << p.y << "," << p.z;
        EXPECT_EQ(cube.IsPointInside(p.x, p.y, p.z), p.inside) << p.x << "," << p.y << "," << p.z;
    }
    EXPECT_NEAR(cube.EstimateVolume(10), 1.0, 1e-9);
    int index;
    double thickness;
    EXPECT_NEAR(cube.GetMinimumThickness(index, thickness), 1.0, 1e-12);
    EXPECT_EQ(index, 22);
    EXPECT_NEAR(cube.GetMaximumThickness(index, thickness), std::sqrt(3.0), 1e-12);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(cube.GetThickness(99), cube.GetThickness(36));

    cube.Expand(0.1);
    EXPECT_NEAR(cube.GetMinimumThickness(), 1.2, 1e-12);
    EXPECT_TRUE(cube.IsPointInside(1.05, 0.5, 0.5));
    cube.Reset();
    EXPECT_FALSE(cube.IsPointInside(0.5, 0.5, 0.5));

    // A sphere's slab hull holds the sphere and is not much larger.
    CExtent3D sphere;
    std::mt19937 rng(7);
    std::normal_distribution<double> g;
    for (int i = 0; i < 4000; ++i) {
        double v[3] = {g(rng), g(rng), g(rng)};
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        sphere.AddNewPoint(2 * v[0] / n, 2 * v[1] / n + 5, 2 * v[2] / n);
    }
    const double ball = 4.0 / 3.0 * M_PI * 8;
    const double volume = sphere.EstimateVolume(60);
    EXPECT_GT(volume, ball * 0.99);
    EXPECT_LT(volume, ball * 1.25);
    EXPECT_LT(sphere.MeasureDistance(0, 5, 0), -1.9);
}

TEST(Extent3D, OnePointAndEmptyExtents)
{
    CExtent3D point;
    point.AddNewPoint(0.25, -1.5, 3);
    EXPECT_TRUE(point.IsPointInside(0.25, -1.5, 3));
    EXPECT_NEAR(point.MeasureDistance(0.25, -1.5, 3), 0, 1e-12);
    EXPECT_NEAR(point.GetMaximumThickness(), 0, 1e-12);
    point.Expand(0.5);
    EXPECT_NEAR(point.MeasureDistance(0.25, -1.5, 3), -0.5, 1e-12);

    // The searches start from the far values: when no slab is thinner
    // (thicker) than those, the index is left as it was.
    CExtent3D open;
    for (int i = 0; i < 37; ++i)
        open.SetNormalMinMax(i, -1e20, 1e20);
    int index = -7;
    double thickness = 0;
    open.GetMinimumThickness(index, thickness);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(thickness, 1e20);
    CExtent3D empty;
    index = -7;
    empty.GetMaximumThickness(index, thickness);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(thickness, -1e20);
    EXPECT_EQ(empty.GetThickness(-3), empty.GetThickness(0));

    double lo = 5, hi = 6;
    EXPECT_FALSE(empty.SetNormalMinMax(37, 0, 1));
    EXPECT_FALSE(empty.GetNormalMinMax(-1, lo, hi));
    EXPECT_EQ(lo, 5);
    EXPECT_TRUE(empty.GetNormalMinMax(36, lo, hi));
    EXPECT_EQ(lo, 1e20);
    EXPECT_EQ(hi, -1e20);
}

TEST(Extent3D, BoxVolumeIsExactForEveryGrid)
{
    CExtent3D box;
    for (int c = 0; c < 8; ++c)
        box.AddNewPoint(c & 1 ? 3 : -1, c & 2 ? 0.5 : 0, c & 4 ? 2 : 1);
    for (int n : {1, 2, 7, 32})
        EXPECT_NEAR(box.EstimateVolume(n), 4 * 0.5 * 1, 1e-9) << n;
}

TEST(Extent3D, VolumeOfARandomCloudMatchesAMonteCarloCount)
{
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> u(-1, 1);
    CExtent3D cloud;
    for (int i = 0; i < 60; ++i)
        cloud.AddNewPoint(2 * u(rng), u(rng) + 1, 0.5 * u(rng));
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k)
        cloud.GetNormalMinMax(22 + k, lo[k], hi[k]);
    const int samples = 1000000;
    int inside = 0;
    for (int i = 0; i < samples; ++i) {
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = lo[k] + (hi[k] - lo[k]) * (u(rng) + 1) / 2;
        inside += cloud.IsPointInside(p[0], p[1], p[2]);
    }
    const double box = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    const double counted = box * inside / samples;
    EXPECT_NEAR(cloud.EstimateVolume(64), counted, 0.01 * counted);
}
