#include "engine/geometry/CCoordinator.h"

#include "engine/geometry/CMatrix.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/EngineDebug.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <string>

namespace HDREngine {

namespace {

int coordinatorRoundHalfAway(double v)
{
    return int(v >= 0 ? v + 0.5 : v - 0.5);
}

void coordinatorExtend(HDRRect<int>& box, HDRPoint<int> const& p)
{
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x + 1);
    box.bottom = std::max(box.bottom, p.y + 1);
}

// The box of a block's four corner positions: for a matrix mapper (affine
// or a projective map that keeps the block on one side of its horizon) the
// extremes lie there.
void coordinatorCornerBox(HDRRect<int>& box, HDRPoint<int> const* points, HDRRect<int> const& rect)
{
    const std::size_t w = std::size_t(rect.right - rect.left);
    const std::size_t h = std::size_t(rect.bottom - rect.top);
    HDRPoint<int> const corners[4] = {points[0], points[w - 1], points[(h - 1) * w], points[(h - 1) * w + w - 1]};
    box = {corners[0].x, corners[0].y, corners[0].x + 1, corners[0].y + 1};
    for (HDRPoint<int> const& c : corners)
        coordinatorExtend(box, c);
}

struct CoordinatorExtent
{
    double minX, maxX, minY, maxY;
};

// The extent of four points mapped through m (projectively).
CoordinatorExtent coordinatorMapExtent(double const (*m)[3], double const (&pts)[4][2])
{
    CoordinatorExtent e{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const double x = pts[i][0];
        const double y = pts[i][1];
        const double w = m[2][0] * x + m[2][1] * y + m[2][2];
        const double mx = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
        const double my = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
        if (i == 0) {
            e = {mx, mx, my, my};
        } else {
            e.minX = std::min(e.minX, mx);
            e.maxX = std::max(e.maxX, mx);
            e.minY = std::min(e.minY, my);
            e.maxY = std::max(e.maxY, my);
        }
    }
    return e;
}

// Quintic Bézier through six control values.
double coordinatorBezier5(double const (&p)[6], double u)
{
    static const double binomial[6] = {1, 5, 10, 10, 5, 1};
    const double v = 1.0 - u;
    double sum = 0.0;
    for (int k = 0; k < 6; ++k)
        sum += binomial[k] * std::pow(u, k) * std::pow(v, 5 - k) * p[k];
    return sum;
}

} // namespace

double ceilWithTolerance(double v)
{
    const double c = std::ceil(v);
    return c - v > 0.999999 ? c - 1.0 : c;
}

CCoordinator::~CCoordinator() = default;

void CCoordinator::Realize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void CCoordinator::GetCoordinates(HDRPoint<int>* points, HDRRect<int> const& rect, HDRRect<int>* box)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    for (int y = rect.top; y < rect.bottom; ++y)
        GetCoordinates(points + std::size_t(y - rect.top) * std::size_t(w), y, rect.left, w);
    if (box && !GetBBox(*box, rect))
        GetPerimeterBBox(*box, points, w, h);
}

bool CCoordinator::GetBBox(HDRRect<int>&, HDRRect<int> const&)
{
    return false;
}

void CCoordinator::GetResultRect(HDRRect<int> const& source, HDRRect<int>& result) const
{
    const int rw = std::max(0, source.right - source.left);
    const int rh = std::max(0, source.bottom - source.top);
    if (rw == m_width && rh == m_height) {
        result = source;
        return;
    }
    result.left = source.left + (rw - m_width) / 2;
    result.top = source.top + (rh - m_height) / 2;
    result.right = result.left + m_width;
    result.bottom = result.top + m_height;
}

void GetPerimeterBBox(HDRRect<int>& box, HDRPoint<int> const* points, int width, int height)
{
    const HDRPoint<int> first = points[0];
    box = {first.x, first.y, first.x + 1, first.y + 1};
    if (width > 0) {
        for (int k = 0; k < width; ++k) {
            coordinatorExtend(box, points[k]);
            if (height > 0)
                coordinatorExtend(box, points[std::size_t(height - 1) * std::size_t(width) + std::size_t(k)]);
        }
    }
    if (height > 0 && width > 0) {
        for (int j = 0; j < height; ++j) {
            coordinatorExtend(box, points[std::size_t(j) * std::size_t(width)]);
            coordinatorExtend(box, points[std::size_t(j) * std::size_t(width) + std::size_t(width - 1)]);
        }
    }
}

void ResampleGetCoordinates256(HDRPoint<int>* points, int count, int x, int y, double const (*m)[3])
{
    if (!m || MatrixIsEqual(m, nullptr)) {
        for (int k = 0; k < count; ++k)
            points[k] = {(x + k) * 256, y * 256};
        return;
    }
    double X = (m[0][0] * x + m[0][1] * y + m[0][2]) * 256.0;
    double Y = (m[1][0] * x + m[1][1] * y + m[1][2]) * 256.0;
    const double stepX = 256.0 * m[0][0];
    const double stepY = 256.0 * m[1][0];
    if (std::fabs(m[2][0]) < 1e-6 && std::fabs(m[2][1]) < 1e-6 && std::fabs(m[2][2] - 1.0) < 1e-6) {
        for (int k = 0; k < count; ++k) {
            points[k] = {coordinatorRoundHalfAway(X), coordinatorRoundHalfAway(Y)};
            X += stepX;
            Y += stepY;
        }
        return;
    }
    double w = m[2][0] * x + m[2][1] * y + m[2][2];
    for (int k = 0; k < count; ++k) {
        const double r = 1.0 / w;
        HDR_ENGINE_CHECK(std::fabs(r) >= 1e-6, "!real_is_zero(d)");
        points[k] = {coordinatorRoundHalfAway(X * r), coordinatorRoundHalfAway(Y * r)};
        X += stepX;
        Y += stepY;
        w += m[2][0];
    }
}

void ResampleGetCoordinates256Block(HDRPoint<int>* points, HDRRect<int> const& rect, double const (*m)[3])
{
    const int count = rect.right - rect.left;
    const bool affine = m && !MatrixIsEqual(m, nullptr) && std::fabs(m[2][0]) < 1e-6 &&
                        std::fabs(m[2][1]) < 1e-6 && std::fabs(m[2][2] - 1.0) < 1e-6;
    int y = rect.top;
    if (affine) {
        // Each row's positions are a chain of additions, as in the row form;
        // two rows ride in the two lanes, so two chains run at once. Every
        // lane adds and rounds as the scalar code does: the same integers.
        const __m128d stepX = _mm_set1_pd(256.0 * m[0][0]);
        const __m128d stepY = _mm_set1_pd(256.0 * m[1][0]);
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d minusHalf = _mm_set1_pd(-0.5);
        const __m128d zero = _mm_setzero_pd();
        auto roundHalfAway = [&](__m128d v) {
            const __m128d positive = _mm_cmpge_pd(v, zero);
            const __m128d offset = _mm_or_pd(_mm_and_pd(positive, half), _mm_andnot_pd(positive, minusHalf));
            return _mm_cvttpd_epi32(_mm_add_pd(v, offset));
        };
        auto start = [&](int row, int k) {
            return (m[k][0] * rect.left + m[k][1] * row + m[k][2]) * 256.0;
        };
        for (; y + 1 < rect.bottom; y += 2) {
            // Lane 0 row y, lane 1 row y + 1.
            __m128d X = _mm_setr_pd(start(y, 0), start(y + 1, 0));
            __m128d Y = _mm_setr_pd(start(y, 1), start(y + 1, 1));
            HDRPoint<int>* first = points + std::size_t(y - rect.top) * std::size_t(count);
            HDRPoint<int>* second = first + count;
            for (int k = 0; k < count; ++k) {
                const __m128i xy = _mm_unpacklo_epi32(roundHalfAway(X), roundHalfAway(Y));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(first + k), xy);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(second + k), _mm_unpackhi_epi64(xy, xy));
                X = _mm_add_pd(X, stepX);
                Y = _mm_add_pd(Y, stepY);
            }
        }
    }
    for (; y < rect.bottom; ++y)
        ResampleGetCoordinates256(points + std::size_t(y - rect.top) * std::size_t(count), count, rect.left, y, m);
}

CCoordinatorMatrix::CCoordinatorMatrix()
{
    MatrixIdentity(m_matrix);
}

CCoordinatorMatrix::CCoordinatorMatrix(double const (*matrix)[3])
{
    MatrixCopy(m_matrix, matrix);
}

void CCoordinatorMatrix::Realize(int width, int height)
{
    double inverse[3][3];
    if (!MatrixGetInverse(m_matrix, inverse)) {
        // Nothing of the source can be placed: an empty destination.
        m_width = 0;
        m_height = 0;
        return;
    }
    const double centres[4][2] = {{0, 0}, {double(width - 1), 0}, {double(width - 1), double(height - 1)},
                                  {0, double(height - 1)}};
    const CoordinatorExtent e = coordinatorMapExtent(inverse, centres);
    m_width = int(ceilWithTolerance(e.maxX + 1 - 2e-6)) - int(std::floor(e.minX + 2e-6));
    m_height = int(ceilWithTolerance(e.maxY + 1 - 2e-6)) - int(std::floor(e.minY + 2e-6));
}

void CCoordinatorMatrix::GetCoordinates(HDRPoint<int>* points, int y, int x0, int count)
{
    ResampleGetCoordinates256(points, count, x0, y, m_matrix);
}

void CCoordinatorMatrix::GetCoordinates(HDRPoint<int>* points, HDRRect<int> const& rect, HDRRect<int>* box)
{
    if (rect.left == rect.right || rect.top == rect.bottom)
        return;
    CCoordinator::GetCoordinates(points, rect, nullptr);
    if (box)
        coordinatorCornerBox(*box, points, rect);
}

bool CCoordinatorMatrix::GetBBox(HDRRect<int>&, HDRRect<int> const&)
{
    return false;
}

void CCoordinatorRotate::GetCoordinates(HDRPoint<int>* points, HDRRect<int> const& rect, HDRRect<int>* box)
{
    if (rect.left == rect.right || rect.top == rect.bottom)
        return;
    // Every row of a turn is the matrix's row form, so the rows of the
    // block can be found side by side.
    ResampleGetCoordinates256Block(points, rect, m_matrix);
    if (box)
        coordinatorCornerBox(*box, points, rect);
}

void CCoordinatorRotate::Realize(int width, int height)
{
    engineDebug("iSW:" + std::to_string(width) + " iSH:" + std::to_string(height));
    m_width = width;
    m_height = height;
    const double theta = m_angle * 0.017453292519943295;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    double a[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};

    const double w = width;
    const double h = height;
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const CoordinatorExtent outer = coordinatorMapExtent(a, corners);
    const int dw = int(ceilWithTolerance(outer.maxX - outer.minX));
    const int dh = int(ceilWithTolerance(outer.maxY - outer.minY));
    engineDebug("iDW:" + std::to_string(dw) + " iDH:" + std::to_string(dh));

    const double centres[4][2] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    const CoordinatorExtent inner = coordinatorMapExtent(a, centres);
    // A side whose turned pixel centres coincide (one pixel across at a
    // quarter turn) has nothing to stretch: it keeps scale 1.
    const double ex = inner.maxX - inner.minX;
    const double ey = inner.maxY - inner.minY;
    const double scale[3][3] = {{ex > 1e-6 ? (dw - 1) / ex : 1.0, 0, 0}, {0, ey > 1e-6 ? (dh - 1) / ey : 1.0, 0},
                                {0, 0, 1}};
    MatrixMultiply(a, scale, a);
    const CoordinatorExtent placed = coordinatorMapExtent(a, centres);
    const double shift[3][3] = {{1, 0, -placed.minX}, {0, 1, -placed.minY}, {0, 0, 1}};
    MatrixMultiply(a, shift, a);

    m_width = dw;
    m_height = dh;
    engineDebug("iDW:" + std::to_string(dw) + " iDH:" + std::to_string(dh));
    if (!MatrixGetInverse(a, m_matrix)) {
        m_width = 0;
        m_height = 0;
    }
}

void CCoordinatorThinify::Realize(int width, int height)
{
    HDR_ENGINE_CHECK(width != 0, "false");
    m_width = width;
    m_height = height;
    m_columns.clear();
    // One column cannot move, and no strength moves none.
    if (std::fabs(m_strength) < 1e-6 || width <= 1)
        return;
    m_columns.assign(std::size_t(width), 0);

    const double fraction = m_position < 0 ? 0.0 : m_position > 100 ? 1.0 : m_position * 0.01;
    const int n = width - 1;
    const int d = int(fraction * n + 0.5);
    const double e = double(d) / n;
    const int m = std::min(width - d, d);
    const double s = m_strength;
    double xs[6];
    double ys[6];
    if (e == 0.5) {
        const double xv[6] = {0, s * e, e, e, 1 - (1 - e) * s, 1};
        const double yv[6] = {0, s * e / 2, e, e, 1 - (1 - e) * s / 2, 1};
        std::copy(xv, xv + 6, xs);
        std::copy(yv, yv + 6, ys);
    } else if (e < 0.5) {
        const double q = double(m + d) / n;
        const double xv[6] = {0, e * s, e, q - (q - e) * s, q, 1};
        const double yv[6] = {0, e * s / 2, e, q, q, 1};
        std::copy(xv, xv + 6, xs);
        std::copy(yv, yv + 6, ys);
    } else {
        const double q = double(d - m) / n;
        const double xv[6] = {0, q, q + (e - q) * s, e, 1 - (1 - e) * s, 1};
        const double yv[6] = {0, q, q, e, 1 - (1 - e) * s / 2, 1};
        std::copy(xv, xv + 6, xs);
        std::copy(yv, yv + 6, ys);
    }
    double const (&xc)[6] = xs;
    double const (&yc)[6] = ys;
    const double stop = 1.0 / (256.0 * n);
    for (int i = 0; i < width; ++i) {
        const double t = double(i) / n;
        double lo = 0, hi = 1, xlo = 0, xhi = 1;
        do {
            const double mid = (lo + hi) / 2;
            const double xm = coordinatorBezier5(xc, mid);
            if (t < xm) {
                hi = mid;
                xhi = xm;
            } else {
                lo = mid;
                xlo = xm;
            }
        } while (xhi - xlo > stop);
        const double u = (lo + hi) / 2;
        m_columns[std::size_t(i)] = int(coordinatorBezier5(yc, u) * 256.0 * n + 0.5);
    }
}

void CCoordinatorThinify::GetCoordinates(HDRPoint<int>* points, int y, int x0, int count)
{
    if (m_columns.empty() || m_width == 1) {
        for (int k = 0; k < count; ++k)
            points[k] = {(x0 + k) * 256, y * 256};
        return;
    }
    for (int k = 0; k < count; ++k)
        points[k] = {m_columns[std::size_t(x0 + k)], y * 256};
}

} // namespace HDREngine
