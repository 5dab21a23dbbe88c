#include "regions/CurveGeometry.h"

#include <algorithm>
#include <cmath>

int MAXDEPTH = 32;

namespace {

constexpr int kCurveDegree = 3;
constexpr int kNearestDegree = 2 * kCurveDegree - 1;

// The solvers' notion of zero: coefficients of the normalised equations.
bool curveIsZero(double x)
{
    return x > -1e-9 && x < 1e-9;
}

int curveSign(double x)
{
    return x < 0 ? -1 : 1;
}

// Where the chord from w[0] to w[degree] crosses y = 0.
double curveChordIntercept(const Vec2d* w, int degree)
{
    const Vec2d& a = w[0];
    const Vec2d& b = w[degree];
    return a.x - (b.x - a.x) * a.y / (b.y - a.y);
}

} // namespace

double V2SquaredLength(const Vec2d* a)
{
    return a->x * a->x + a->y * a->y;
}

double V2Dot(const Vec2d* a, const Vec2d* b)
{
    return a->x * b->x + a->y * b->y;
}

Vec2d* V2Sub(const Vec2d* a, const Vec2d* b, Vec2d* c)
{
    c->x = a->x - b->x;
    c->y = a->y - b->y;
    return c;
}

Vec2d V2ScaleII(const Vec2d* a, double s)
{
    return Vec2d{a->x * s, a->y * s};
}

std::array<Vec2d, 6> ConvertToBezierForm(Vec2d p, const Vec2d* v)
{
    // The weights of the products of the degree-3 and degree-2 Bernstein
    // bases in the degree-5 basis: C(3,i) C(2,j) / C(5,i+j).
    static const double z[kCurveDegree][kCurveDegree + 1] = {
        {1.0, 0.6, 0.3, 0.1},
        {0.4, 0.6, 0.6, 0.4},
        {0.1, 0.3, 0.6, 1.0},
    };
    Vec2d c[kCurveDegree + 1];
    Vec2d d[kCurveDegree];
    for (int i = 0; i <= kCurveDegree; ++i)
        V2Sub(&v[i], &p, &c[i]);
    for (int j = 0; j < kCurveDegree; ++j) {
        Vec2d diff;
        V2Sub(&v[j + 1], &v[j], &diff);
        d[j] = V2ScaleII(&diff, 3.0);
    }
    std::array<Vec2d, 6> w;
    for (int k = 0; k <= kNearestDegree; ++k)
        w[size_t(k)] = Vec2d{double(k) / kNearestDegree, 0.0};
    for (int j = 0; j < kCurveDegree; ++j)
        for (int i = 0; i <= kCurveDegree; ++i)
            w[size_t(i + j)].y += V2Dot(&d[j], &c[i]) * z[j][i];
    return w;
}

int ControlPolygonFlatEnough(const Vec2d* w, int degree)
{
    // The chord a x + b y + c = 0; every control point lies between its two
    // parallels through the farthest points on either side, so the root
    // lies between where those parallels cross y = 0. The offsets are the
    // points' own line values: squaring them (as a distance) lets a steep
    // polygon pass as flat and the root land pixels away.
    const double a = w[0].y - w[degree].y;
    const double b = w[degree].x - w[0].x;
    const double c = w[0].x * w[degree].y - w[degree].x * w[0].y;
    double above = 0, below = 0;
    for (int i = 1; i < degree; ++i) {
        const double value = a * w[i].x + b * w[i].y + c;
        above = std::max(above, value);
        below = std::min(below, value);
    }
    const double i1 = (above - c) / a;
    const double i2 = (below - c) / a;
    const double error = 0.5 * std::abs(i1 - i2);
    return error < std::ldexp(1.0, -(MAXDEPTH + 1)) ? 1 : 0;
}

Vec2d Bezier(const Vec2d* v, int degree, double t, Vec2d* left, Vec2d* right)
{
    constexpr int kMax = 5;
    if (degree < 0 || degree > kMax)
        return Vec2d{};
    Vec2d tri[kMax + 1][kMax + 1];
    for (int j = 0; j <= degree; ++j)
        tri[0][j] = v[j];
    for (int i = 1; i <= degree; ++i)
        for (int j = 0; j <= degree - i; ++j) {
            tri[i][j].x = (1.0 - t) * tri[i - 1][j].x + t * tri[i - 1][j + 1].x;
            tri[i][j].y = (1.0 - t) * tri[i - 1][j].y + t * tri[i - 1][j + 1].y;
        }
    if (left)
        for (int j = 0; j <= degree; ++j)
            left[j] = tri[j][0];
    if (right)
        for (int j = 0; j <= degree; ++j)
            right[j] = tri[degree - j][j];
    return tri[degree][0];
}

int FindRoots(const Vec2d* w, int degree, double* t, int depth)
{
    int crossings = 0;
    for (int i = 1; i <= degree; ++i)
        if (curveSign(w[i].y) != curveSign(w[i - 1].y))
            ++crossings;
    if (crossings == 0)
        return 0;
    if (crossings == 1) {
        if (depth >= MAXDEPTH) {
            t[0] = (w[0].x + w[degree].x) / 2;
            return 1;
        }
        if (ControlPolygonFlatEnough(w, degree)) {
            t[0] = curveChordIntercept(w, degree);
            return 1;
        }
    }
    constexpr int kMax = 5;
    Vec2d left[kMax + 1], right[kMax + 1];
    double leftT[kMax], rightT[kMax];
    Bezier(w, degree, 0.5, left, right);
    const int nLeft = FindRoots(left, degree, leftT, depth + 1);
    const int nRight = FindRoots(right, degree, rightT, depth + 1);
    // A polygon's halves change sign no more often than the polygon, so
    // there are at most `degree` roots; the bound keeps t in its room.
    int n = 0;
    for (int i = 0; i < nLeft && n < degree; ++i)
        t[n++] = leftT[i];
    for (int i = 0; i < nRight && n < degree; ++i)
        t[n++] = rightT[i];
    return n;
}

Vec2d NearestPointOnCurve(Vec2d p, const Vec2d* v)
{
    const std::array<Vec2d, 6> w = ConvertToBezierForm(p, v);
    double roots[kNearestDegree];
    const int n = FindRoots(w.data(), kNearestDegree, roots, 0);
    Vec2d diff;
    double best = V2SquaredLength(V2Sub(&p, &v[0], &diff));
    double bestT = 0.0;
    for (int i = 0; i < n; ++i) {
        const Vec2d q = Bezier(v, kCurveDegree, roots[i], nullptr, nullptr);
        const double d = V2SquaredLength(V2Sub(&p, &q, &diff));
        if (d < best) {
            best = d;
            bestT = roots[i];
        }
    }
    if (V2SquaredLength(V2Sub(&p, &v[kCurveDegree], &diff)) < best)
        bestT = 1.0;
    return Bezier(v, kCurveDegree, bestT, nullptr, nullptr);
}

int SolveQuadric(const double c[3], double s[2])
{
    const double p = c[1] / (2 * c[2]);
    const double q = c[0] / c[2];
    const double D = p * p - q;
    if (curveIsZero(D)) {
        s[0] = -p;
        return 1;
    }
    if (D > 0) {
        const double root = std::sqrt(D);
        s[0] = root - p;
        s[1] = -root - p;
        return 2;
    }
    return 0;
}

int SolveCubic(const double c[4], double s[3])
{
    const double A = c[2] / c[3];
    const double B = c[1] / c[3];
    const double C = c[0] / c[3];
    // x = y - A/3 removes the quadratic term: y^3 + 3p y + 2q = 0.
    const double sqA = A * A;
    const double p = (-sqA / 3 + B) / 3;
    const double q = (2 * A * sqA / 27 - A * B / 3 + C) / 2;
    const double cbP = p * p * p;
    const double D = q * q + cbP;
    int n = 0;
    if (curveIsZero(D)) {
        if (curveIsZero(q)) {
            s[0] = 0;
            n = 1;
        } else {
            const double u = std::cbrt(-q);
            s[0] = 2 * u;
            s[1] = -u;
            n = 2;
        }
    } else if (D < 0) {
        // Rounding may carry the cosine a hair past 1.
        const double phi = std::acos(std::clamp(-q / std::sqrt(-cbP), -1.0, 1.0)) / 3;
        const double t = 2 * std::sqrt(-p);
        s[0] = t * std::cos(phi);
        s[1] = -t * std::cos(phi + M_PI / 3);
        s[2] = -t * std::cos(phi - M_PI / 3);
        n = 3;
    } else {
        const double root = std::sqrt(D);
        s[0] = std::cbrt(root - q) - std::cbrt(root + q);
        n = 1;
    }
    for (int i = 0; i < n; ++i)
        s[i] -= A / 3;
    return n;
}
