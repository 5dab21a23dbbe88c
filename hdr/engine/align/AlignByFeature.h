// Alignment by features: the middle frame is the reference; every other frame
// is registered on its neighbour towards the middle by a six-parameter model
// (shift dx, dy; rotation θ and scale about the centre; perspective kx, ky),
// estimated coarse to fine on a pyramid and scored on registration points of
// strong local contrast. The pairwise models, as 3 × 3 projective matrices (row
// vectors: (x, y, 1) × M), are composed towards the reference; each frame is
// then resampled into the reference's geometry, black where it has no source.
//
// Frames of different exposure are compared after matching the brightness
// histogram of one copy to the other. All differences use 8-bit values: a
// 16-bit sample is compared through its high byte.
#pragma once

#include "engine/align/AlignData.h"
#include "engine/align/AlignThreads.h"
#include "engine/align/CGenMatrix.h"
#include "engine/align/CMultipleLinearRegression.h"
#include "engine/base/CRandomMinStd.h"
#include "engine/base/BaseData.h"
#include "engine/base/CommandEvent.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"
#include "engine/geometry/ImageResample.h"
#include "engine/colour/InvLutLinear.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace HDREngine {

namespace FeatureDetail {

// The largest pixel difference: 3 × 255².
constexpr unsigned MaxPixelDiff = 195075;

// The model's coefficients: shift dx, dy; turn θ; perspective kx, ky; the
// change of scale (0 for none).
constexpr int ModelTerms = 6;

// A registration point (x, y) of the neighbour found at (u, v) in the frame.
struct PointMatch
{
    double x, y, u, v, weight;
};

// Solves the n × n system a · x = b (row-major a) by elimination with
// partial pivoting; false when it is singular.
inline bool solveSmallSystem(double* a, double* b, int n)
{
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col]))
                pivot = r;
        if (!(std::abs(a[pivot * n + col]) > 1e-12))
            return false;
        if (pivot != col) {
            for (int k = 0; k < n; ++k)
                std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (int r = col + 1; r < n; ++r) {
            const double f = a[r * n + col] / a[col * n + col];
            for (int k = col; k < n; ++k)
                a[r * n + k] -= f * a[col * n + k];
            b[r] -= f * b[col];
        }
    }
    for (int col = n - 1; col >= 0; --col) {
        double sum = b[col];
        for (int k = col + 1; k < n; ++k)
            sum -= a[col * n + k] * b[k];
        b[col] = sum / a[col * n + col];
    }
    return true;
}

// Weighted Gauss-Newton fit of the model's coefficients (w × h frame) to
// the matches, starting from `model`; the turn, the scale and the
// perspective terms are scaled to pixels at the frame's half size, so that
// the normal equations are of one magnitude. Matches more than 2.5 times the median distance
// (and over 0.3 pixels) off the first fit are dropped before the second.
// False, `model` unchanged, with fewer than 12 matches, a singular system or
// a fit whose matches stay more than 1.5 pixels off on average.
template <typename Aligner>
bool fitModelToMatches(std::vector<PointMatch> matches, int w, int h, double* model)
{
    const double half = std::max(w, h) * 0.5;
    const double scale[ModelTerms] = {1, 1, half, half * half, half * half, half};
    double q[ModelTerms];
    for (int i = 0; i < ModelTerms; ++i)
        q[i] = model[i] * scale[i];
    auto predict = [&](double const* params, PointMatch const& p, double& u, double& v) {
        double c[ModelTerms];
        for (int i = 0; i < ModelTerms; ++i)
            c[i] = params[i] / scale[i];
        double m[9];
        Aligner::modelToMatrix(c, w, h, m);
        Aligner::mapPoint(m, p.x, p.y, u, v);
    };
    double rms = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (matches.size() < 12)
            return false;
        for (int step = 0; step < 6; ++step) {
            double a[ModelTerms * ModelTerms] = {};
            double b[ModelTerms] = {};
            double weights = 0;
            double squares = 0;
            for (PointMatch const& p : matches) {
                double u0, v0;
                predict(q, p, u0, v0);
                const double ru = p.u - u0;
                const double rv = p.v - v0;
                double ju[ModelTerms];
                double jv[ModelTerms];
                for (int i = 0; i < ModelTerms; ++i) {
                    double moved[ModelTerms];
                    std::copy_n(q, ModelTerms, moved);
                    moved[i] += 1e-4;
                    double u1, v1;
                    predict(moved, p, u1, v1);
                    ju[i] = (u1 - u0) / 1e-4;
                    jv[i] = (v1 - v0) / 1e-4;
                }
                for (int i = 0; i < ModelTerms; ++i) {
                    for (int k = 0; k < ModelTerms; ++k)
                        a[i * ModelTerms + k] += p.weight * (ju[i] * ju[k] + jv[i] * jv[k]);
                    b[i] += p.weight * (ju[i] * ru + jv[i] * rv);
                }
                weights += p.weight;
                squares += p.weight * (ru * ru + rv * rv);
            }
            rms = weights > 0 ? std::sqrt(squares / weights) : 0;
            if (!solveSmallSystem(a, b, ModelTerms))
                return false;
            double largest = 0;
            for (int i = 0; i < ModelTerms; ++i) {
                if (!std::isfinite(b[i]))
                    return false;
                q[i] += b[i];
                largest = std::max(largest, std::abs(b[i]));
            }
            if (largest < 1e-4)
                break;
        }
        if (pass == 1)
            break;
        std::vector<double> distances;
        for (PointMatch const& p : matches) {
            double u, v;
            predict(q, p, u, v);
            distances.push_back(std::hypot(p.u - u, p.v - v));
        }
        std::vector<double> sorted(distances);
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        const double limit = std::max(0.3, 2.5 * sorted[sorted.size() / 2]);
        std::vector<PointMatch> kept;
        for (std::size_t i = 0; i < matches.size(); ++i)
            if (distances[i] <= limit)
                kept.push_back(matches[i]);
        matches.swap(kept);
    }
    if (!(rms < 1.5))
        return false;
    for (int i = 0; i < ModelTerms; ++i)
        model[i] = q[i] / scale[i];
    return true;
}

} // namespace FeatureDetail

template <typename T>
class AlignByFeature
{
public:
    struct SAutoReg
    {
        int strength;
        int x;
        int y;
    };
    enum { GridSize = 16, PointCount = GridSize * GridSize };
    // The model's terms the random search of each level moves: all but the
    // scale, which the fit to matched points that closes each level finds
    // (a 1 % change moves a corner of the coarsest level by about a pixel,
    // well within a point's reach). A sixth searched term would lengthen
    // every search by a third: its quadratic has 28 coefficients, not 21.
    static constexpr int SearchedTerms = 5;

    AlignByFeature(std::vector<BaseData<T>*> const& images, bool autoCrop) : m_autoCrop(autoCrop)
    {
        for (BaseData<T>* image : images)
            m_views.emplace_back(*image);
        m_count = int(m_views.size());
        if (m_count > 0) {
            m_width = m_views.front().width();
            m_height = m_views.front().height();
            m_colorCount = m_views.front().colorCount();
        }
    }

    void setEvent(CommandEvent* event) { m_event = event; }
    HDRRect<int> const& cropRect() const { return m_cropRect; }
    std::vector<AlignData<T>> const& views() const { return m_views; }

    // Runs the alignment; false when stopped or a pair failed to register.
    bool operator()()
    {
        BaseData<T> temporary;
        temporary.create(m_width, m_height, m_colorCount, true);
        for (AlignData<T>& view : m_views)
            setIdentity(view.m_matrix);
        const int reference = (m_count - 1) / 2;
        int pairs = 0;
        for (int i = reference + 1; i < m_count; ++i) {
            if (!report(int(++pairs * 0.55 / m_count * 100)))
                return false;
            if (!registerPair(i, i - 1))
                return false;
        }
        for (int i = reference - 1; i >= 0; --i) {
            if (!report(int(++pairs * 0.55 / m_count * 100)))
                return false;
            if (!registerPair(i, i + 1))
                return false;
        }
        for (int i = 0; i < m_count; ++i) {
            if (!report(int((0.55 + 0.45 * (i + 1) / m_count) * 100)))
                break;
            warp(m_views[std::size_t(i)], temporary);
        }
        if (m_autoCrop) {
            m_cropRect = {0, 0, m_width, m_height};
            getCropRect(reference, m_cropRect);
        }
        return !stopped();
    }

    // Registers frame a on its neighbour b; `matrix` receives the model that
    // maps b's coordinates into a's. False when a pyramid level cannot be made.
    bool autoAlign(int a, int b, double* matrix)
    {
        AlignData<T> const& frameA = m_views[std::size_t(a)];
        AlignData<T> const& frameB = m_views[std::size_t(b)];
        BaseData<T> copyA;
        BaseData<T> copyB;
        copyA.copy(&frameA, true);
        copyB.copy(&frameB, true);
        if (b < a)
            matchImageBrightness(copyA, copyB);
        else
            matchImageBrightness(copyB, copyA);

        int levels = 1;
        for (int side = std::max(m_width, m_height); side > 256; side = int(side / 2.0 + 0.5))
            ++levels;
        std::vector<SAutoReg> points(PointCount, SAutoReg{-1, 0, 0});
        double model[FeatureDetail::ModelTerms] = {0, 0, 0, 0, 0, 0};
        int previousW = 0;
        int previousH = 0;
        for (int l = 0; l < levels; ++l) {
            int w = m_width;
            int h = m_height;
            for (int k = 0; k < levels - 1 - l; ++k) {
                w = int(w * 0.5 + 0.5);
                h = int(h * 0.5 + 0.5);
            }
            BaseData<T> levelB;
            BaseData<T> levelA;
            if (!resampleTo(copyB, levelB, w, h) || !resampleTo(copyA, levelA, w, h))
                return false;
            if (l == 0) {
                int strongestH = 0;
                int strongestV = 0;
                findRegistrationPoints(levelB, points.data(), GridSize, strongestH, strongestV);
                unsigned best = 0;
                int bestDx = 0;
                int bestDy = 0;
                bool first = true;
                const HDRRect<int> whole{0, 0, w - 1, h - 1};
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const unsigned d = imageDiff(levelB, whole, levelA, dx, dy);
                        if (first || d < best) {
                            first = false;
                            best = d;
                            bestDx = dx;
                            bestDy = dy;
                        }
                    }
                model[0] = bestDx;
                model[1] = bestDy;
            } else {
                for (SAutoReg& p : points) {
                    p.x *= 2;
                    p.y *= 2;
                    refineAutoReg(p, levelB, 2);
                }
                double m[9];
                modelToMatrix(model, previousW, previousH, m);
                m[2] *= 0.5;
                m[5] *= 0.5;
                m[6] *= 2;
                m[7] *= 2;
                matrixToModelCoeffs(m, w, h, model);
            }
            refineCoeffs(levelB, levelA, points.data(), model, l);
            fitToMatchedPoints(levelB, levelA, points.data(), model);
            previousW = w;
            previousH = h;
        }
        modelToMatrix(model, m_width, m_height, matrix);
        return true;
    }

    // The weighted mean window difference of a model over the points of grid
    // rows and columns 1 … 13; lower is better. The frame is sampled where
    // the model puts each point, between pixels too: scored at whole pixels,
    // the measure would be flat over a pixel's width at every point, and the
    // search would take noise for the terms (turn, perspective) that move
    // the far points least. Points of strength 0 (flat or
    // empty cells) do not count; with no weight at all the score is 0.
    double evaluate(BaseData<T> const& neighbour, BaseData<T> const& frame, SAutoReg const* points,
                    double const* coeffs, int radius) const
    {
        double m[9];
        modelToMatrix(coeffs, neighbour.width(), neighbour.height(), m);
        double weighted = 0;
        double weights = 0;
        for (int row = 1; row <= 13; ++row)
            for (int col = 1; col <= 13; ++col) {
                SAutoReg const& p = points[GridSize * row + col];
                if (p.strength <= 0)
                    continue;
                double u;
                double v;
                mapPoint(m, p.x, p.y, u, v);
                const double d = windowDifference(neighbour, p.x, p.y, frame, u, v, radius);
                weighted += double(p.strength) * d;
                weights += p.strength;
            }
        return weights > 0 ? weighted / weights : 0.0;
    }

    // A random search in a box around the model, closed by the minimum of a
    // quadratic fitted to the samples.
    void refineCoeffs(BaseData<T> const& neighbour, BaseData<T> const& frame, SAutoReg const* points, double* model,
                      int level) const
    {
        constexpr int N = SearchedTerms;
        double angle = 5.0832036923152595;  // golden ratio × π
        for (int k = 0; k < level; ++k)
            angle /= 1.618033988749895;
        const double side = std::max(neighbour.width(), neighbour.height());
        const double half[N] = {2, 2, angle / 180, 0.02 / side, 0.02 / side};
        CRandomMinStd random(1234567);
        CMultipleLinearRegression fit(2, N, 2);
        const int minimum = fit.GetMinimumPointCount();
        double low[N];
        for (int i = 0; i < N; ++i)
            low[i] = model[i] - half[i];
        double best = std::sqrt(evaluate(neighbour, frame, points, model, 2) / FeatureDetail::MaxPixelDiff);
        double bestUnit[N];
        std::fill_n(bestUnit, N, 0.5);
        double candidate[FeatureDetail::ModelTerms];
        std::copy_n(model, FeatureDetail::ModelTerms, candidate);
        int failures = 0;
        for (int k = 1;; ++k) {
            double unit[N];
            for (int i = 0; i < N; ++i) {
                unit[i] = random.Get(0.0, 1.0);
                candidate[i] = low[i] + 2 * half[i] * unit[i];
            }
            const double value =
                std::sqrt(evaluate(neighbour, frame, points, candidate, 2) / FeatureDetail::MaxPixelDiff);
            fit.AddNewPoint(value, unit);
            if (value < best) {
                best = value;
                failures = 0;
                for (int i = 0; i < N; ++i) {
                    model[i] = candidate[i];
                    bestUnit[i] = unit[i];
                    low[i] = model[i] - half[i];
                }
            } else {
                ++failures;
            }
            if (k >= 3 * minimum && failures >= minimum / 2)
                break;
        }
        // The fitted quadratic's minimum closes the search only where it
        // scores at least as well as the best sample: a fit of noise may put
        // its stationary point anywhere.
        double result[N];
        if (fit.FindLocalMinMax(bestUnit, result, 2, 0.0001)) {
            for (int i = 0; i < N; ++i)
                candidate[i] = low[i] + 2 * half[i] * result[i];
            const double value = std::sqrt(evaluate(neighbour, frame, points, candidate, 2) / FeatureDetail::MaxPixelDiff);
            if (value <= best)
                std::copy_n(candidate, N, model);
        }
    }

    // Closes a level with a least-squares fit of the model to where each
    // registration point is found in the frame. The random search scores the
    // model as a whole and keeps any sample that scores better, so the terms
    // that move the far points least (turn, perspective) pick up whatever
    // noise helped a sample; at the corners of a large frame that is pixels.
    // Here every point, the outer cells included, is matched on its own: the
    // window difference is taken at whole-pixel steps around where the model
    // puts it, and a parabola through the smallest and its neighbours gives
    // the sub-pixel position. The model follows the matches by Gauss-Newton
    // steps, points far off the fit are dropped, and the whole is repeated
    // from the new model. Too few matches, or a fit that stays far from its
    // points, leave the model as the search left it.
    void fitToMatchedPoints(BaseData<T> const& neighbour, BaseData<T> const& frame, SAutoReg const* points,
                            double* model) const
    {
        const int w = neighbour.width();
        const int h = neighbour.height();
        constexpr int Radius = 3;
        constexpr int Reach = 2;
        double fitted[FeatureDetail::ModelTerms];
        std::copy_n(model, FeatureDetail::ModelTerms, fitted);
        bool changed = false;
        for (int round = 0; round < 3; ++round) {
            double m[9];
            modelToMatrix(fitted, w, h, m);
            std::vector<FeatureDetail::PointMatch> matches;
            for (int i = 0; i < PointCount; ++i) {
                SAutoReg const& p = points[i];
                if (p.strength <= 0 || p.x < Radius || p.y < Radius || p.x + Radius >= w || p.y + Radius >= h)
                    continue;
                double u;
                double v;
                mapPoint(m, p.x, p.y, u, v);
                const double margin = Radius + Reach + 1;
                if (!(u >= margin && v >= margin && u < frame.width() - margin && v < frame.height() - margin))
                    continue;
                // The best offset starts at the first one scanned: a cell is
                // only ever compared with cells already computed.
                double d[2 * Reach + 1][2 * Reach + 1];
                int bestI = -Reach;
                int bestJ = -Reach;
                for (int j = -Reach; j <= Reach; ++j)
                    for (int i2 = -Reach; i2 <= Reach; ++i2) {
                        d[j + Reach][i2 + Reach] = windowDifference(neighbour, p.x, p.y, frame, u + i2, v + j, Radius);
                        if (d[j + Reach][i2 + Reach] < d[bestJ + Reach][bestI + Reach]) {
                            bestI = i2;
                            bestJ = j;
                        }
                    }
                if (std::abs(bestI) == Reach || std::abs(bestJ) == Reach)
                    continue;
                auto vertex = [](double before, double at, double after) {
                    const double curve = before - 2 * at + after;
                    return curve > 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
                };
                double const* rowOfBest = d[bestJ + Reach];
                const double sx = vertex(rowOfBest[bestI + Reach - 1], rowOfBest[bestI + Reach], rowOfBest[bestI + Reach + 1]);
                const double sy = vertex(d[bestJ + Reach - 1][bestI + Reach], d[bestJ + Reach][bestI + Reach],
                                         d[bestJ + Reach + 1][bestI + Reach]);
                matches.push_back({double(p.x), double(p.y), u + bestI + sx, v + bestJ + sy, double(p.strength)});
            }
            if (!FeatureDetail::fitModelToMatches<AlignByFeature>(matches, w, h, fitted))
                break;
            changed = true;
        }
        if (changed)
            std::copy_n(fitted, FeatureDetail::ModelTerms, model);
    }

    // The coefficients of a model matrix at size w × h, by least squares.
    static void matrixToModelCoeffs(double const* m, int w, int h, double* coeffs)
    {
        const double cx = w * 0.5;
        const double cy = h * 0.5;
        CGenMatrix a(6, 4);
        CGenMatrix b(6, 1);
        const double rows[6][5] = {
            {1, 0, m[2], 0, m[0] - m[2] * cx},      {0, 1, 0, m[2], m[1] - m[2] * cy},
            {0, -1, m[5], 0, m[3] - m[5] * cx},     {1, 0, 0, m[5], m[4] - m[5] * cy},
            {-cx, cy, m[8], 0, m[6] - m[8] * cx},   {-cy, -cx, 0, m[8], m[7] - m[8] * cy},
        };
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 4; ++j)
                a(i, j) = rows[i][j];
            b(i) = rows[i][4];
        }
        const CGenMatrix at = a.getTranspose();
        const CGenMatrix first = (at * a).getInverse() * at * b;
        const double c = first(0);
        const double s = first(1);
        CGenMatrix a2(3, 2);
        CGenMatrix b2(3, 1);
        a2(0, 0) = c;
        a2(0, 1) = s;
        a2(1, 0) = -s;
        a2(1, 1) = c;
        a2(2, 0) = cy * s - cx * c;
        a2(2, 1) = -cx * s - cy * c;
        b2(0) = m[2];
        b2(1) = m[5];
        b2(2) = m[8] - 1;
        const CGenMatrix at2 = a2.getTranspose();
        const CGenMatrix second = (at2 * a2).getInverse() * at2 * b2;
        coeffs[0] = first(2);
        coeffs[1] = first(3);
        coeffs[2] = std::atan2(s, c);
        coeffs[3] = second(0);
        coeffs[4] = second(1);
        coeffs[5] = std::hypot(c, s) - 1;
    }

    // The matrix of a model at size w × h: the turn's cosine and sine carry
    // the scale, so that the perspective terms act on the turned and scaled
    // position.
    static void modelToMatrix(double const* coeffs, int w, int h, double* m)
    {
        const double cx = w * 0.5;
        const double cy = h * 0.5;
        const double scale = 1 + coeffs[5];
        const double c = scale * std::cos(coeffs[2]);
        const double s = scale * std::sin(coeffs[2]);
        const double kx = coeffs[3];
        const double ky = coeffs[4];
        const double px = coeffs[0] + cx;
        const double py = coeffs[1] + cy;
        const double t = c * kx + s * ky;
        const double a = c * ky - s * kx;
        const double e = cy * s - cx * c;
        const double f = -cx * s - cy * c;
        const double b = ky * f + kx * e + 1;
        m[0] = t * px + c;
        m[1] = t * py + s;
        m[2] = t;
        m[3] = a * px - s;
        m[4] = a * py + c;
        m[5] = a;
        m[6] = b * px + e;
        m[7] = b * py + f;
        m[8] = b;
    }

    static void mapPoint(double const* m, double x, double y, double& u, double& v)
    {
        const double w = x * m[2] + y * m[5] + m[8];
        u = (x * m[0] + y * m[3] + m[6]) / w;
        v = (x * m[1] + y * m[4] + m[7]) / w;
    }

    // Writes the bilinear sample of 3 channels at (x, y) into row[index …];
    // true when (x, y) lies inside the source.
    static bool bilinearSample(double x, double y, BaseData<T> const& source, int w, int h,
                               DataRowIterator<T> const& row, int index)
    {
        T* out = row.checkedSpan(index + 3) + index;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            out[0] = out[1] = out[2] = 0;
            return false;
        }
        const double fx0 = std::floor(x);
        const double fy0 = std::floor(y);
        const int x0 = int(std::clamp(fx0, 0.0, double(w - 1)));
        const int y0 = int(std::clamp(fy0, 0.0, double(h - 1)));
        const int x1 = std::min(x0 + 1, w - 1);
        const int y1 = std::min(y0 + 1, h - 1);
        const double fx = x - fx0;
        const double fy = y - fy0;
        T const* r0 = source.data() + std::ptrdiff_t(y0) * source.stride();
        T const* r1 = source.data() + std::ptrdiff_t(y1) * source.stride();
        for (int c = 0; c < 3; ++c) {
            const double top = r0[x0 * 3 + c] + (double(r0[x1 * 3 + c]) - r0[x0 * 3 + c]) * fx;
            const double bottom = r1[x0 * 3 + c] + (double(r1[x1 * 3 + c]) - r1[x0 * 3 + c]) * fx;
            out[c] = T(int(top + (bottom - top) * fy + 0.5));
        }
        return x >= 0 && x <= w - 1 && y >= 0 && y <= h - 1;
    }

    // The largest rectangle of the reference's geometry that every frame
    // covers: `rect` holds (0, 0, W, H) on entry. Throws the matrix's
    // SingularMatrix for a model that cannot be inverted.
    void getCropRect(int reference, HDRRect<int>& rect) const
    {
        const int W = m_width;
        const int H = m_height;
        std::vector<int> s(std::size_t(H + 1), 0);
        std::vector<int> e(std::size_t(H + 1), W);
        for (int i = 0; i < m_count; ++i) {
            if (i == reference)
                continue;
            CGenMatrix m(3, 3);
            for (int k = 0; k < 9; ++k)
                m(k) = m_views[std::size_t(i)].m_matrix[k];
            m.invert();
            double inverse[9];
            for (int k = 0; k < 9; ++k)
                inverse[k] = m(k);
            const double corners[4][2] = {{0, 0}, {double(W), 0}, {double(W), double(H)}, {0, double(H)}};
            double X[4];
            double Y[4];
            for (int k = 0; k < 4; ++k)
                mapPoint(inverse, corners[k][0], corners[k][1], X[k], Y[k]);
            for (int y = 0; y <= H; ++y) {
                if (s[std::size_t(y)] > e[std::size_t(y)])
                    continue;
                double lo = 1e20;
                double hi = -1e20;
                for (int k = 0; k < 4; ++k) {
                    const int n = (k + 1) % 4;
                    if (Y[k] == y && Y[n] == y) {
                        lo = std::min({lo, X[k], X[n]});
                        hi = std::max({hi, X[k], X[n]});
                        continue;
                    }
                    const double d = std::abs(Y[k] - Y[n]) <= 1e-10 ? 0.5 : (y - Y[k]) / (Y[n] - Y[k]);
                    if (d >= 0 && d <= 1) {
                        const double x = X[k] + (X[n] - X[k]) * d;
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
                }
                if (hi < lo) {
                    s[std::size_t(y)] = W;
                    e[std::size_t(y)] = 0;
                } else {
                    s[std::size_t(y)] = std::max(s[std::size_t(y)], roundedInt(lo));
                    e[std::size_t(y)] = std::min(e[std::size_t(y)], roundedInt(hi));
                }
            }
        }
        int first = -1;
        int last = -1;
        for (int y = 0; y <= H; ++y)
            if (s[std::size_t(y)] <= e[std::size_t(y)]) {
                if (first < 0)
                    first = y;
                last = y;
            }
        if (first < 0 || first >= last)
            return;
        long long best = -1;
        for (int t = first; t < last; ++t)
            for (int b = t + 1; b <= last; ++b) {
                const int left = std::max(s[std::size_t(t)], s[std::size_t(b)]);
                const int right = std::min(e[std::size_t(t)], e[std::size_t(b)]);
                const long long area = (long long)(right - left) * (b - t);
                if (left < right && area > best) {
                    best = area;
                    rect = {left, t, right, b};
                }
            }
    }

    // ---- registration points, differences and brightness matching ----

    // Sum over the 3 channels of the squared difference of 8-bit levels.
    static unsigned pixelDiff(T const* p, T const* q)
    {
        unsigned sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = eightBitLevel(p[c]) - eightBitLevel(q[c]);
            sum += unsigned(d * d);
        }
        return sum;
    }

    // The same for two pixels given by row cursors and element indexes.
    static unsigned colorDiff(DataRowIterator<T> const& a, int i, DataRowIterator<T> const& b, int j, bool)
    {
        return pixelDiff(a.checkedSpan(i + 3) + i, b.checkedSpan(j + 3) + j);
    }

    // The strongest point of each cell of a g × g grid. Cells without a
    // pixel, and every cell of a flat image, get strength 0.
    static void findRegistrationPoints(BaseData<T> const& image, SAutoReg* points, int g, int& strongestH,
                                       int& strongestV)
    {
        const int w = image.width();
        const int h = image.height();
        for (int i = 0; i < g * g; ++i)
            points[i] = SAutoReg{-1, 0, 0};
        unsigned largest = 0;
        unsigned bestH = 0;
        unsigned bestV = 0;
        strongestH = 0;
        strongestV = 0;
        for (int y = 1; y <= h - 1; ++y) {
            T const* above = pixel(image, 0, y - 1);
            T const* row = pixel(image, 0, y);
            const int cellRow = g * (y - 1) / h;
            for (int x = 1; x <= w - 1; ++x) {
                T const* corner = above + (x - 1) * 3;
                const unsigned horizontal = pixelDiff(corner, above + x * 3);
                const unsigned vertical = pixelDiff(corner, row + (x - 1) * 3);
                const unsigned energy = horizontal + vertical;
                const int cell = g * cellRow + g * (x - 1) / w;
                if (int(energy) > points[cell].strength)
                    points[cell] = SAutoReg{int(energy), x, y};
                largest = std::max(largest, energy);
                if (horizontal > bestH) {
                    bestH = horizontal;
                    strongestH = cell;
                }
                if (vertical > bestV) {
                    bestV = vertical;
                    strongestV = cell;
                }
            }
        }
        for (int i = 0; i < g * g; ++i) {
            if (points[i].strength <= 0 || largest == 0)
                points[i].strength = 0;
            else
                points[i].strength = int(std::sqrt(double(points[i].strength) / largest) * 255 + 0.5);
        }
    }

    // Moves the point to the strongest position within the radius.
    static void refineAutoReg(SAutoReg& point, BaseData<T> const& image, int radius)
    {
        const int w = image.width();
        const int h = image.height();
        unsigned largest = 0;
        const int x = point.x;
        const int y = point.y;
        for (int i = y - radius; i <= y + radius; ++i) {
            if (i < 0 || i >= h - 1)
                continue;
            T const* row = pixel(image, 0, i);
            T const* below = pixel(image, 0, i + 1);
            for (int j = x - radius; j <= x + radius; ++j) {
                if (j < 0 || j >= w - 1)
                    continue;
                const unsigned energy = pixelDiff(row + j * 3, row + (j + 1) * 3) + pixelDiff(row + j * 3, below + j * 3);
                if (energy > largest) {
                    largest = energy;
                    point.x = j;
                    point.y = i;
                }
            }
        }
    }

    // Difference of the (2r + 1)² window at (x1, y1) of image 1 and the
    // window at the sub-pixel position (x2, y2) of image 2, sampled
    // bilinearly; positions outside either image cost the largest difference.
    static double windowDifference(BaseData<T> const& image1, int x1, int y1, BaseData<T> const& image2, double x2,
                                   double y2, int r)
    {
        const int w = image1.width();
        const int h = image1.height();
        const int w2 = image2.width();
        const int h2 = image2.height();
        if (!std::isfinite(x2) || !std::isfinite(y2) || std::abs(x2) > 1e6 || std::abs(y2) > 1e6)
            return double((2 * r + 1) * (2 * r + 1)) * FeatureDetail::MaxPixelDiff;
        const double fx0 = std::floor(x2);
        const double fy0 = std::floor(y2);
        const double fx = x2 - fx0;
        const double fy = y2 - fy0;
        const int bx = int(fx0);
        const int by = int(fy0);
        double sum = 0;
        for (int i = -r; i <= r; ++i) {
            const int ya = y1 + i;
            const int yb = by + i;
            for (int j = -r; j <= r; ++j) {
                const int xa = x1 + j;
                const int xb = bx + j;
                if (xa < 0 || xa >= w || ya < 0 || ya >= h || xb < 0 || xb + 1 >= w2 || yb < 0 || yb + 1 >= h2) {
                    // The last row and column have no right or lower
                    // neighbour: there only a whole-pixel position counts.
                    const bool exact = xb >= 0 && yb >= 0 && xb < w2 && yb < h2 && xa >= 0 && xa < w && ya >= 0
                        && ya < h && (xb + 1 < w2 || fx == 0) && (yb + 1 < h2 || fy == 0);
                    sum += exact ? double(pixelDiff(pixel(image1, xa, ya), pixel(image2, xb, yb)))
                                 : double(FeatureDetail::MaxPixelDiff);
                    continue;
                }
                T const* a = pixel(image1, xa, ya);
                T const* p00 = pixel(image2, xb, yb);
                T const* p01 = p00 + 3;
                T const* p10 = pixel(image2, xb, yb + 1);
                T const* p11 = p10 + 3;
                for (int c = 0; c < 3; ++c) {
                    const double top = eightBitLevel(p00[c]) + (eightBitLevel(p01[c]) - eightBitLevel(p00[c])) * fx;
                    const double bottom =
                        eightBitLevel(p10[c]) + (eightBitLevel(p11[c]) - eightBitLevel(p10[c])) * fx;
                    const double d = eightBitLevel(a[c]) - (top + (bottom - top) * fy);
                    sum += d * d;
                }
            }
        }
        return sum;
    }

    // Difference of the (2r + 1)² windows at (x1, y1) and (x2, y2); positions
    // outside either image cost the largest pixel difference.
    static unsigned colorDifference(BaseData<T> const& image1, int x1, int y1, BaseData<T> const& image2, int x2,
                                    int y2, int r)
    {
        const int w = image1.width();
        const int h = image1.height();
        unsigned sum = 0;
        for (int i = -r; i <= r; ++i) {
            if (y1 + i < 0 || y1 + i >= h || y2 + i < 0 || y2 + i >= h) {
                sum += unsigned(2 * r + 1) * FeatureDetail::MaxPixelDiff;
                continue;
            }
            for (int j = -r; j <= r; ++j) {
                if (x1 + j < 0 || x1 + j >= w || x2 + j < 0 || x2 + j >= w)
                    sum += FeatureDetail::MaxPixelDiff;
                else
                    sum += pixelDiff(pixel(image1, x1 + j, y1 + i), pixel(image2, x2 + j, y2 + i));
            }
        }
        return sum;
    }

    // Mean pixel difference of image 2 shifted by (dx, dy) against image 1
    // over a rectangle (right and bottom inclusive) of image 1; the largest
    // difference when nothing overlaps.
    static unsigned imageDiff(BaseData<T> const& image1, HDRRect<int> const& rect, BaseData<T> const& image2, int dx,
                              int dy)
    {
        const int w = image1.width();
        const int h = image1.height();
        const int left = std::max({rect.left, 0, -dx});
        const int right = std::min({rect.right, w - 1, w - 1 - dx, image2.width() - 1 - dx});
        const int top = std::max({rect.top, 0, -dy});
        const int bottom = std::min({rect.bottom, h - 1, h - 1 - dy, image2.height() - 1 - dy});
        std::uint64_t sum = 0;
        std::uint64_t count = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                sum += pixelDiff(pixel(image2, x + dx, y + dy), pixel(image1, x, y));
                ++count;
            }
        if (count == 0)
            return FeatureDetail::MaxPixelDiff;
        return unsigned(double(sum) / double(count) + 0.5);
    }

    // Maps each channel of `image` onto the histogram of `reference`, in place.
    static void matchImageBrightness(BaseData<T> const& reference, BaseData<T>& image)
    {
        double histR[3][256] = {};
        double histI[3][256] = {};
        countLevels(reference, histR);
        countLevels(image, histI);
        unsigned char table[3][256];
        for (int c = 0; c < 3; ++c)
            makeHistogramMapping(histI[c], histR[c], table[c]);
        for (int y = 0; y < image.height(); ++y) {
            T* row = image.data() + std::ptrdiff_t(y) * image.stride();
            for (int x = 0; x < image.width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    T& v = row[x * 3 + c];
                    v = T(sizeof(T) == 1 ? table[c][v] : table[c][eightBitLevel(v)] * 257);
                }
        }
    }

    // The table that maps the source histogram's cumulative distribution onto
    // the reference's.
    static void makeHistogramMapping(double const* source, double const* reference, unsigned char* table)
    {
        int used = 0;
        for (int k = 0; k < 256; ++k)
            if (source[k] > 0.000001)
                ++used;
        if (used <= 1) {
            for (int k = 0; k < 256; ++k)
                table[k] = (unsigned char)k;
            return;
        }
        double sc[257];
        double tc[257];
        sc[0] = 0;
        tc[0] = 0;
        for (int k = 0; k < 256; ++k) {
            sc[k + 1] = sc[k] + source[k];
            tc[k + 1] = tc[k] + reference[k];
        }
        const double sTotal = sc[256];
        const double tTotal = tc[256];
        for (int k = 0; k < 257; ++k) {
            sc[k] /= sTotal;
            tc[k] /= tTotal;
        }
        for (int j = 0; j < 256; ++j) {
            const double a = std::clamp(j / 255.0 * 256.0, 0.0, 256.0);
            const int i = int(a);
            const double b = i == 256 ? sc[256] : sc[i] + (sc[i + 1] - sc[i]) * (a - i);
            const double p = InvLutLinear(b, tc, 257);
            table[j] = (unsigned char)std::clamp(int(p * 255.9999), 0, 255);
        }
    }

private:
    // Halves away from zero; far or undefined positions become a far one.
    static int roundedInt(double v)
    {
        if (!(v > -1e9))
            return -1000000000;
        return v < 1e9 ? int(std::round(v)) : 1000000000;
    }

    static T const* pixel(BaseData<T> const& image, int x, int y)
    {
        return image.data() + std::ptrdiff_t(y) * image.stride() + std::ptrdiff_t(x) * 3;
    }

    static void countLevels(BaseData<T> const& image, double (*hist)[256])
    {
        for (int y = 0; y < image.height(); ++y) {
            T const* row = pixel(image, 0, y);
            for (int x = 0; x < image.width() * 3; x += 3)
                for (int c = 0; c < 3; ++c)
                    hist[c][eightBitLevel(row[x + c])] += 1;
        }
    }

    static void setIdentity(double* m)
    {
        for (int k = 0; k < 9; ++k)
            m[k] = (k % 4 == 0) ? 1.0 : 0.0;
    }

    bool report(int percent)
    {
        if (!m_event)
            return true;
        if (!m_event->progressHandler(ProgressData(std::uint32_t(percent))))
            m_event->m_stopped = true;
        return !m_event->m_stopped;
    }
    bool stopped() const { return m_event && m_event->m_stopped; }

    static bool resampleTo(BaseData<T> const& source, BaseData<T>& level, int w, int h)
    {
        if (w <= 0 || h <= 0)
            return false;
        level.create(w, h, 3, true);
        return ImageResample<T>().ioResampleWeightedAverage(level, source, HDRRect<int>{0, 0, w, h},
                                                             HDRRect<double>{0, 0, double(source.width()),
                                                                             double(source.height())});
    }

    // Frame i's model and its neighbour's composed model give frame i's.
    bool registerPair(int i, int neighbour)
    {
        double pair[9];
        if (!autoAlign(i, neighbour, pair))
            return false;
        double const* p = m_views[std::size_t(neighbour)].m_matrix;
        double* out = m_views[std::size_t(i)].m_matrix;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += p[r * 3 + k] * pair[k * 3 + c];
                out[r * 3 + c] = sum;
            }
        return true;
    }

    void warp(AlignData<T>& view, BaseData<T>& temporary) const
    {
        double const* m = view.m_matrix;
        AlignThreads::forRows(m_height, [&](int firstRow, int lastRow) {
            for (int y = firstRow; y < lastRow; ++y) {
                DataRowIterator<T> row(temporary, y, 0);
                for (int x = 0; x < m_width; ++x) {
                    double sx;
                    double sy;
                    mapPoint(m, x, y, sx, sy);
                    if (!bilinearSample(sx, sy, view, m_width, m_height, row, x * 3)) {
                        T* out = row.checkedSpan(x * 3 + 3) + x * 3;
                        out[0] = out[1] = out[2] = 0;
                    }
                }
            }
        });
        for (int y = 0; y < m_height; ++y)
            std::copy_n(temporary.data() + std::ptrdiff_t(y) * temporary.stride(), 3 * m_width,
                        view.data() + std::ptrdiff_t(y) * view.stride());
    }

    std::vector<AlignData<T>> m_views;
    int m_count = 0;
    int m_width = 0;
    int m_height = 0;
    int m_colorCount = 3;
    bool m_autoCrop;
    HDRRect<int> m_cropRect{0, 0, 0, 0};
    CommandEvent* m_event = nullptr;
};

} // namespace HDREngine
