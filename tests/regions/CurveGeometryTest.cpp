// The numeric helpers of the curve outlines: the nearest point of a cubic
// segment against dense sampling of random segments, and the closed-form
// solvers against polynomials built from known roots.
#include "regions/CurveGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

Vec2d curveAt(const Vec2d* v, double t)
{
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return Vec2d{b0 * v[0].x + b1 * v[1].x + b2 * v[2].x + b3 * v[3].x,
                 b0 * v[0].y + b1 * v[1].y + b2 * v[2].y + b3 * v[3].y};
}

double dist2(const Vec2d& a, const Vec2d& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The smallest squared distance from p to 4001 samples of the segment,
// refined by a golden-section search around the best sample.
double sampledNearest(const Vec2d* v, const Vec2d& p)
{
    constexpr int kSamples = 4000;
    int best = 0;
    double bestDist = dist2(curveAt(v, 0), p);
    for (int i = 1; i <= kSamples; ++i) {
        const double d = dist2(curveAt(v, double(i) / kSamples), p);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    double lo = std::max(0.0, (best - 1.0) / kSamples), hi = std::min(1.0, (best + 1.0) / kSamples);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 60; ++k) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (dist2(curveAt(v, a), p) < dist2(curveAt(v, b), p))
            hi = b;
        else
            lo = a;
    }
    return std::min(bestDist, dist2(curveAt(v, (lo + hi) / 2), p));
}

} // namespace

TEST(CurveGeometry, NearestPointOfRandomSegmentsMatchesDenseSampling)
{
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> coordinate(-500, 500);
    for (int n = 0; n < 10000; ++n) {
        Vec2d v[4];
        for (Vec2d& c : v)
            c = Vec2d{coordinate(random), coordinate(random)};
        const Vec2d p{coordinate(random), coordinate(random)};
        const Vec2d q = NearestPointOnCurve(p, v);
        const double got = dist2(q, p);
        const double want = sampledNearest(v, p);
        // The answer is a point of the segment, at least as near as the
        // nearest sample.
        ASSERT_LE(std::sqrt(got), std::sqrt(want) + 1e-6) << "case " << n;
        double onCurve = 1e300;
        for (int i = 0; i <= 2000; ++i)
            onCurve = std::min(onCurve, dist2(curveAt(v, i / 2000.0), q));
        ASSERT_LT(std::sqrt(onCurve), 1.0) << "case " << n;
    }
}

TEST(CurveGeometry, NearestPointAtTheEnds)
{
    const Vec2d v[4] = {{0, 0}, {30, 60}, {70, 60}, {100, 0}};
    for (const Vec2d& p : {v[0], v[3], Vec2d{-50, -10}, Vec2d{160, -5}}) {
        const Vec2d q = NearestPointOnCurve(p, v);
        const Vec2d& end = p.x < 50 ? v[0] : v[3];
        EXPECT_DOUBLE_EQ(q.x, end.x) << p.x;
        EXPECT_DOUBLE_EQ(q.y, end.y) << p.x;
    }
    // Equal distances to both ends (and nothing nearer): the start wins.
    const Vec2d straight[4] = {{0, 0}, {0, -40}, {100, -40}, {100, 0}};
    const Vec2d q = NearestPointOnCurve(Vec2d{50, 400}, straight);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
}

TEST(CurveGeometry, SolversFindTheRootsTheyWereBuiltFrom)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> root(-20, 20), lead(0.5, 4);
    auto sorted = [](double* s, int n) { return std::vector<double>(s, s + n); };
    for (int n = 0; n < 2000; ++n) {
        double r[3] = {root(random), root(random), root(random)};
        std::sort(r, r + 3);
        // Roots kept apart, so that each is found as a simple root.
        if (r[1] - r[0] < 0.5 || r[2] - r[1] < 0.5)
            continue;
        const double a = lead(random) * (random() % 2 ? 1 : -1);
        const double quad[3] = {a * r[0] * r[1], -a * (r[0] + r[1]), a};
        double s[3];
        ASSERT_EQ(SolveQuadric(quad, s), 2);
        std::vector<double> got = sorted(s, 2);
        std::sort(got.begin(), got.end());
        EXPECT_NEAR(got[0], r[0], 1e-7);
        EXPECT_NEAR(got[1], r[1], 1e-7);

        const double cubic[4] = {-a * r[0] * r[1] * r[2], a * (r[0] * r[1] + r[0] * r[2] + r[1] * r[2]),
                                 -a * (r[0] + r[1] + r[2]), a};
        ASSERT_EQ(SolveCubic(cubic, s), 3);
        got = sorted(s, 3);
        std::sort(got.begin(), got.end());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[size_t(k)], r[k], 1e-6 * (1 + std::abs(r[k])));

        // One real root and a complex pair (x - r)(x^2 + 1).
        const double single[4] = {-a * r[0], a, -a * r[0], a};
        ASSERT_EQ(SolveCubic(single, s), 1);
        EXPECT_NEAR(s[0], r[0], 1e-7 * (1 + std::abs(r[0])));
    }
}

TEST(CurveGeometry, SolverEdgeCases)
{
    const struct
    {
        const char* name;
        std::vector<double> c;
        std::vector<double> roots;
    } cases[] = {
        {"double root of (x - 3)^2", {9, -6, 1}, {3}},
        {"discriminant within 1e-9 of zero", {1 - 5e-10, -2, 1}, {1}},
        {"no real root", {5, 0, 1}, {}},
        {"x^3 = 0", {0, 0, 0, 1}, {0}},
        {"(x - 1)^2 (x + 2)", {2, -3, 0, 1}, {-2, 1}},
        {"x^3 - 8", {-8, 0, 0, 1}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double s[3] = {};
        const int n = c.c.size() == 3 ? SolveQuadric(c.c.data(), s) : SolveCubic(c.c.data(), s);
        ASSERT_EQ(n, int(c.roots.size()));
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(s[k], c.roots[size_t(k)], 1e-6);
    }
}
