#include "engine/retouch/BlemishFixerCommand.h"

#include "engine/base/CExtent3D.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace HDREngine {

namespace {

// The colour directions over (R, G, B) along which the flanks are compared.
const double kadVec[7][3] = {{1, 0, 0},
                             {0, 1, 0},
                             {0, 0, 1},
                             {0.5773502691896258, 0.5773502691896258, 0.5773502691896258},
                             {0.5773502691896258, -0.5773502691896258, 0.5773502691896258},
                             {-0.5773502691896258, -0.5773502691896258, 0.5773502691896258},
                             {-0.5773502691896258, 0.5773502691896258, 0.5773502691896258}};

// A coordinate outside 0 ... last mirrored until it lies inside.
int blemishMirror(int v, int last)
{
    while (v < 0 || v > last) {
        v = std::abs(v);
        if (v > last)
            v = 2 * last - v;
    }
    return v;
}

template <typename S>
S blemishToSample(double value)
{
    const double top = double(std::numeric_limits<S>::max());
    return S(std::min(top, std::max(0.0, std::trunc(value * (top + 0.9999)))));
}

// One element of a ping-pong walk over lo ... hi.
void blemishBounce(int& position, int& direction, int lo, int hi)
{
    position += direction;
    if (position < lo) {
        position += 2;
        direction = -direction;
    } else if (position > hi) {
        position -= 2;
        direction = -direction;
    }
    position = std::min(hi, std::max(lo, position));
}

} // namespace

template <typename T>
bool BlemishFixerCommand<T const>::doImpl()
{
    if (!m_pResultBuf)
        return false;
    if (m_patchX == -1 && m_patchY == -1 && m_spotX == -1 && m_spotY == -1 && m_patchRadius == 0 &&
        m_spotRadius == 0 && m_strength == 0)
        return false;
    m_pResultBuf->copy(m_pSourceBuf, false);
    return spotRemove(m_pResultBuf, HDRPoint<int>{int(m_patchX), int(m_patchY)},
                      HDRPoint<int>{int(m_spotX), int(m_spotY)}, m_patchRadius, m_spotRadius,
                      float(m_strength / 100.0));
}

template <typename T>
bool BlemishFixerCommand<T const>::spotRemove(BaseData<T>* data, HDRPoint<int> const& P, HDRPoint<int> S, int R,
                                              int r, float f)
{
    const int width = data->width();
    const int height = data->height();
    // A patch of one pixel has no reference to rebuild from.
    if (width <= 7 || height <= 7 || R < 1)
        return true;
    const int format = data->format();
    HDR_ENGINE_CHECK(format == 1 || format == 2 || format == 3 || format == 6, "Unsupport image format!");
    const int channels = data->colorCount();
    const double top = double(std::numeric_limits<Sample>::max());

    const int n = 2 * R + 1;
    const int left = P.x - R, upper = P.y - R;
    std::vector<Sample> planeR(size_t(n) * n), planeG(planeR.size()), planeB(planeR.size());
    for (int py = 0; py < n; ++py) {
        Sample const* row = data->data() + std::ptrdiff_t(blemishMirror(upper + py, height - 1)) * data->stride();
        for (int px = 0; px < n; ++px) {
            Sample const* pixel = row + std::ptrdiff_t(blemishMirror(left + px, width - 1)) * channels;
            const size_t at = size_t(py) * n + px;
            planeR[at] = pixel[0];
            planeG[at] = channels == 3 ? pixel[1] : pixel[0];
            planeB[at] = channels == 3 ? pixel[2] : pixel[0];
        }
    }

    CMask08 labels(n, n, 0, left, upper);
    labels.Circle(labels.xImageToMask(P.x), labels.yImageToMask(P.y), R, 1, true);
    labels.Circle(labels.xImageToMask(S.x), labels.yImageToMask(S.y), r, 2, true);

    // Directions: from the left edge bottom-up, then along the top edge,
    // each through the centre to the mirrored point.
    const int N = 2 * n - 2;
    const int k = std::max(1, N / 200);
    auto measure = [&](int p, int spacing) {
        int x0, y0, x1, y1;
        directionLine(p, n, x0, y0, x1, y1);
        std::vector<int> xs(size_t(n) * 2 + 2), ys(xs.size());
        const int points = GetBresenhamPoints(x0, y0, x1, y1, xs.data(), ys.data());
        return MeasureDifference2D(planeR.data(), planeG.data(), planeB.data(), labels, xs.data(), ys.data(), points,
                                   spacing);
    };
    // The coarse directions stand alone; the best is chosen afterwards in
    // position order so that any thread count finds the same one.
    const int coarse = (N + k - 1) / k;
    std::vector<double> differences(static_cast<size_t>(coarse));
    Primitives::forEachRowBand(coarse, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            differences[size_t(i)] = measure(i * k, k);
    });
    int best = 0;
    double bestDifference = 1e20;
    for (int i = 0; i < coarse; ++i)
        if (differences[size_t(i)] < bestDifference) {
            bestDifference = differences[size_t(i)];
            best = i * k;
        }
    if (k > 1) {
        for (int p = std::max(0, best - k + 1); p < best + k && p < N; ++p) {
            const double d = measure(p, 1);
            if (d < bestDifference) {
                bestDifference = d;
                best = p;
            }
        }
    }

    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    {
        int x0, y0, x1, y1;
        directionLine(best, n, x0, y0, x1, y1);
        std::vector<int> xs(size_t(n) * 2 + 2), ys(xs.size());
        const int points = GetBresenhamPoints(x0, y0, x1, y1, xs.data(), ys.data());
        Clone2D(planeR.data(), planeG.data(), planeB.data(), labels, xs.data(), ys.data(), points, spec);
    }

    for (int y = S.y - r; y <= S.y + r; ++y) {
        const int ly = labels.yImageToMask(y);
        if (y < 0 || y >= height || ly < 0 || ly >= n)
            continue;
        Sample* row = data->data() + std::ptrdiff_t(y) * data->stride();
        for (int x = S.x - r; x <= S.x + r; ++x) {
            const int lx = labels.xImageToMask(x);
            if (x < 0 || x >= width || lx < 0 || lx >= n || labels(lx, ly) != 2)
                continue;
            Sample* pixel = row + std::ptrdiff_t(x) * channels;
            const size_t at = size_t(ly) * n + lx;
            const Sample rebuilt[3] = {planeR[at], planeG[at], planeB[at]};
            for (int c = 0; c < channels; ++c) {
                if (f > 0.995f) {
                    pixel[c] = rebuilt[c];
                } else {
                    const double old = pixel[c] / top;
                    pixel[c] = blemishToSample<Sample>((rebuilt[c] / top - old) * f + old);
                }
            }
        }
    }
    return true;
}

template <typename T>
void BlemishFixerCommand<T const>::directionLine(int p, int n, int& x0, int& y0, int& x1, int& y1)
{
    if (p < n) {
        x0 = 0;
        y0 = n - 1 - p;
    } else {
        x0 = p - n + 1;
        y0 = 0;
    }
    x1 = n - 1 - x0;
    y1 = n - 1 - y0;
}

template <typename T>
void BlemishFixerCommand<T const>::lineCopies(int const* xs, int const* ys, int points, int n, bool& alongX,
                                              int& first, int& count)
{
    const int last = points - 1;
    alongX = xs[0] != 0;
    if (alongX) {
        first = -std::max(xs[0], xs[last]);
        count = n + std::abs(xs[last] - xs[0]);
    } else {
        first = -std::max(ys[0], ys[last]);
        count = n + std::abs(ys[last] - ys[0]);
    }
}

template <typename T>
int BlemishFixerCommand<T const>::copyPoints(int const* xs, int const* ys, int points, int n, bool alongX, int shift,
                                             CMask08& labels, size_t* where, unsigned char* lineLabels)
{
    int m = 0;
    for (int i = 0; i < points; ++i) {
        const int x = alongX ? xs[i] + shift : xs[i];
        const int y = alongX ? ys[i] : ys[i] + shift;
        if (x < 0 || y < 0 || x >= n || y >= n)
            continue;
        where[m] = size_t(y) * n + x;
        lineLabels[m] = labels(x, y);
        ++m;
    }
    return m;
}

template <typename T>
double BlemishFixerCommand<T const>::MeasureDifference2D(Sample const* r, Sample const* g, Sample const* b,
                                                         CMask08& labels, int const* xs, int const* ys, int points,
                                                         int spacing) const
{
    const int n = std::max(labels.getXSize(), labels.getYSize());
    const double top = double(std::numeric_limits<Sample>::max());
    bool alongX;
    int first, count;
    lineCopies(xs, ys, points, n, alongX, first, count);
    std::vector<double> lr(static_cast<size_t>(points)), lg(lr.size()), lb(lr.size());
    std::vector<unsigned char> lineLabels(static_cast<size_t>(points));
    std::vector<size_t> where(static_cast<size_t>(points));
    double sum = 0;
    int crossing = 0;
    for (int c = 0; c < count; c += spacing) {
        const int m = copyPoints(xs, ys, points, n, alongX, first + c, labels, where.data(), lineLabels.data());
        for (int i = 0; i < m; ++i) {
            lr[size_t(i)] = r[where[size_t(i)]] / top;
            lg[size_t(i)] = g[where[size_t(i)]] / top;
            lb[size_t(i)] = b[where[size_t(i)]] / top;
        }
        double difference;
        if (MeasureDifference1D(m, lr.data(), lg.data(), lb.data(), lineLabels.data(), difference)) {
            sum += difference;
            ++crossing;
        }
    }
    return crossing ? sum / crossing : 0;
}

template <typename T>
bool BlemishFixerCommand<T const>::MeasureDifference1D(int count, double const* r, double const* g, double const* b,
                                                       unsigned char const* labels, double& result)
{
    int first2 = -1, last2 = -1;
    for (int i = 0; i < count; ++i)
        if (labels[i] == 2) {
            if (first2 < 0)
                first2 = i;
            last2 = i;
        }
    if (first2 < 0)
        return false;
    // Left flank: the element before the spot and the reference run before
    // it; right flank likewise after the spot.
    int leftBegin = first2, rightEnd = last2 + 1;
    if (first2 > 0) {
        leftBegin = first2 - 1;
        while (leftBegin > 0 && labels[leftBegin - 1] == 1)
            --leftBegin;
    }
    if (last2 + 1 < count) {
        rightEnd = last2 + 2;
        while (rightEnd < count && labels[rightEnd] == 1)
            ++rightEnd;
    }
    result = MeasureColorDifference(first2 - leftBegin, r + leftBegin, g + leftBegin, b + leftBegin,
                                    rightEnd - (last2 + 1), r + last2 + 1, g + last2 + 1, b + last2 + 1);
    return true;
}

template <typename T>
double BlemishFixerCommand<T const>::MeasureColorDifference(int leftCount, double const* lr, double const* lg,
                                                            double const* lb, int rightCount, double const* rr,
                                                            double const* rg, double const* rb)
{
    // A spot that reaches the end of its line has one flank only: nothing
    // to compare.
    if (leftCount < 1 || rightCount < 1)
        return 0;
    auto moments = [](int count, double const* r, double const* g, double const* b, double const* v, double& mean,
                      double& variance) {
        double s = 0, s2 = 0;
        for (int i = 0; i < count; ++i) {
            const double p = v[0] * r[i] + v[1] * g[i] + v[2] * b[i];
            s += p;
            s2 += p * p;
        }
        mean = s / count;
        variance = std::max(0.0, s2 / count - mean * mean);
    };
    double result = 0;
    for (auto const& v : kadVec) {
        double m1, v1, m2, v2;
        moments(leftCount, lr, lg, lb, v, m1, v1);
        moments(rightCount, rr, rg, rb, v, m2, v2);
        const double value = (m1 - m2) * (m1 - m2) + v1 + v2 - 2 * std::sqrt(v1 * v2);
        result = std::max(result, value);
    }
    return result;
}

template <typename T>
void BlemishFixerCommand<T const>::Clone2D(Sample* r, Sample* g, Sample* b, CMask08& labels, int const* xs,
                                           int const* ys, int points, SColorSpecRGB const& spec) const
{
    const int n = std::max(labels.getXSize(), labels.getYSize());
    bool alongX;
    int first, count;
    lineCopies(xs, ys, points, n, alongX, first, count);
    std::vector<Sample> lr(static_cast<size_t>(points)), lg(lr.size()), lb(lr.size());
    std::vector<unsigned char> lineLabels(static_cast<size_t>(points));
    std::vector<size_t> where(static_cast<size_t>(points));
    for (int c = 0; c < count; ++c) {
        const int m = copyPoints(xs, ys, points, n, alongX, first + c, labels, where.data(), lineLabels.data());
        for (int i = 0; i < m; ++i) {
            lr[size_t(i)] = r[where[size_t(i)]];
            lg[size_t(i)] = g[where[size_t(i)]];
            lb[size_t(i)] = b[where[size_t(i)]];
        }
        Clone1D(m, lr.data(), lg.data(), lb.data(), lineLabels.data(), spec);
        for (int i = 0; i < m; ++i)
            if (lineLabels[size_t(i)] == 2) {
                r[where[size_t(i)]] = lr[size_t(i)];
                g[where[size_t(i)]] = lg[size_t(i)];
                b[where[size_t(i)]] = lb[size_t(i)];
            }
    }
}

template <typename T>
void BlemishFixerCommand<T const>::Clone1D(int count, Sample* r, Sample* g, Sample* b, unsigned char const* labels,
                                           SColorSpecRGB const& spec)
{
    const double top = double(std::numeric_limits<Sample>::max());
    CExtent3D hull;
    int first1 = -1, last1 = -1, first2 = -1, last2 = -1;
    for (int i = 0; i < count; ++i) {
        if (labels[i] == 1) {
            hull.AddNewPoint(r[i], g[i], b[i]);
            if (first1 < 0)
                first1 = i;
            last1 = i;
        } else if (labels[i] == 2) {
            if (first2 < 0)
                first2 = i;
            last2 = i;
        }
    }
    // Without a spot there is nothing to rebuild, without reference nothing
    // to rebuild from.
    if (first2 < 0 || first1 < 0)
        return;
    int d = last2 + 1;
    for (int i = first2; i <= last2; ++i)
        if (hull.MeasureDistance(r[i], g[i], b[i]) > 0) {
            d = i;
            break;
        }
    int e = d - 1;
    for (int i = last2; i >= d; --i)
        if (hull.MeasureDistance(r[i], g[i], b[i]) > 0) {
            e = i;
            break;
        }
    if (e < d)
        return;

    // The sources walk the reference on each side; a side without reference
    // borrows the other's.
    int leftLo = first1, leftHi = d - 1, rightLo = e + 1, rightHi = last1;
    if (leftHi < leftLo) {
        leftLo = rightLo;
        leftHi = rightHi;
    }
    if (rightHi < rightLo) {
        rightLo = leftLo;
        rightHi = leftHi;
    }
    int gL = std::min(leftHi, std::max(leftLo, d - 1)), dirL = -1;
    int gR = std::min(rightHi, std::max(rightLo, e + 1)), dirR = +1;
    Sample* planes[3] = {r, g, b};
    for (int l = 0; l <= e - d; ++l) {
        const double t = d == e ? 0.5 : double(l) / (e - d);
        const double weight = (3 - 2 * t) * t * t;
        for (Sample* plane : planes) {
            const double y = ColorUtils::DtoY(plane[gL] / top, spec) * (1 - weight) +
                             ColorUtils::DtoY(plane[gR] / top, spec) * weight;
            plane[d + l] = blemishToSample<Sample>(ColorUtils::YtoD(y, spec));
        }
        blemishBounce(gL, dirL, leftLo, leftHi);
        blemishBounce(gR, dirR, rightLo, rightHi);
    }
}

template <typename T>
int BlemishFixerCommand<T const>::GetBresenhamPoints(int x0, int y0, int x1, int y1, int* xs, int* ys)
{
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const bool yMajor = dy > dx;
    const int major = yMajor ? dy : dx, minor = yMajor ? dx : dy;
    int x = x0, y = y0;
    int error = 2 * minor - major;
    for (int i = 0; i <= major; ++i) {
        xs[i] = x;
        ys[i] = y;
        if (i == major)
            break;
        while (error >= 0) {
            if (yMajor)
                x += sx;
            else
                y += sy;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (yMajor)
            y += sy;
        else
            x += sx;
    }
    return major + 1;
}

template class BlemishFixerCommand<unsigned short const>;
template class BlemishFixerCommand<unsigned char const>;

} // namespace HDREngine
