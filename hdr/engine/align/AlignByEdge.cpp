#include "engine/align/AlignByEdge.h"

#include "engine/align/AlignThreads.h"
#include "primitives/Planes.h"

#include <cmath>

namespace HDREngine {

template class AlignByEdge<unsigned char>;
template class AlignByEdge<unsigned short>;

namespace EdgeDetail {

namespace {

using Primitives::AlignedPlane;
using Primitives::ComplexF;

// The exponent of the smallest power of two not below v (v ≥ 1); a value a
// hair above an integer counts as that integer.
int ceilLog2(int v)
{
    const double e = std::log10(double(v)) / std::log10(2.0);
    const double whole = std::floor(e);
    int exponent = e - whole < 0.000001 ? int(whole) : int(whole) + 1;
    if ((1 << exponent) < v)
        ++exponent;
    return exponent;
}

void resize(std::vector<std::uint8_t>& plane, int& w, int& h, int newW, int newH)
{
    std::vector<std::uint8_t> out(std::size_t(newW) * std::size_t(newH));
    Primitives::resizeLinear8u(plane.data(), w, h, w, out.data(), newW, newH, newW);
    plane.swap(out);
    w = newW;
    h = newH;
}

struct Peak
{
    float value;
    int row;
    int column;
    // Where a parabola through the peak and its two neighbours has its top,
    // along each axis, within half a cell of the peak.
    float subRow = 0;
    float subColumn = 0;
};

// The top of the parabola through (-1, l), (0, c), (1, r), for a peak c.
// Tops within 1/64 cell of the peak are the transform's rounding, not
// motion: a still tripod bracket keeps its exact zero shift, and with it
// frames that are not resampled at all.
float parabolaTop(float l, float c, float r)
{
    const float curvature = l - 2 * c + r;
    if (!(curvature < 0))
        return 0;
    const float top = std::clamp(0.5f * (l - r) / curvature, -0.5f, 0.5f);
    return std::abs(top) < 1.0f / 64 ? 0.0f : top;
}

// Correlation of a turned and scaled edge image against a reference spectrum.
class Correlator
{
public:
    Correlator(AlignedPlane<float> const& edgesA, std::vector<ComplexF> const& spectrumB, int w, int h)
        : m_edgesA(edgesA), m_spectrumB(spectrumB), m_w(w), m_h(h), m_rotated(w, h),
          m_spectrum(std::size_t(w) * std::size_t(h)), m_surface(w, h)
    {
    }

    AlignedPlane<float> const& rotate(double degrees, double scale)
    {
        Primitives::rotateCenter32f(m_edgesA.data(), m_rotated.data(), m_w, m_h, degrees, scale, m_w * 0.5,
                                    m_h * 0.5);
        return m_rotated;
    }

    Peak peakAt(double degrees, double scale)
    {
        rotate(degrees, scale);
        Primitives::spectrumScaled(m_rotated.data(), m_w, m_h, m_spectrum.data());
        Primitives::mulConj(m_spectrum.data(), m_spectrumB.data(), m_spectrum.size());
        Primitives::dftRealBackward2d(m_w, m_h, m_spectrum.data(), m_surface.data());
        Peak peak{m_surface.data()[0], 0, 0};
        for (int y = 0; y < m_h; ++y) {
            float const* row = m_surface.row(y);
            for (int x = 0; x < m_w; ++x)
                if (row[x] > peak.value)
                    peak = {row[x], y, x};
        }
        // The surface is periodic: the neighbours wrap around its edges.
        auto at = [this](int y, int x) { return m_surface.row((y + m_h) % m_h)[(x + m_w) % m_w]; };
        peak.subRow = parabolaTop(at(peak.row - 1, peak.column), peak.value, at(peak.row + 1, peak.column));
        peak.subColumn = parabolaTop(at(peak.row, peak.column - 1), peak.value, at(peak.row, peak.column + 1));
        return peak;
    }

private:
    AlignedPlane<float> const& m_edgesA;
    std::vector<ComplexF> const& m_spectrumB;
    int m_w;
    int m_h;
    AlignedPlane<float> m_rotated;
    std::vector<ComplexF> m_spectrum;
    AlignedPlane<float> m_surface;
};

AlignedPlane<float> edges(std::vector<std::uint8_t> const& greyPlane, int w, int h)
{
    std::vector<std::uint8_t> blurred(greyPlane);
    const int window = std::max(18, int(std::sqrt(double(w) * double(h)) / 20));
    avgBlur(3, blurred.data(), w, h, w, window);
    AlignedPlane<float> out(w, h);
    for (std::size_t i = 0; i < greyPlane.size(); ++i)
        out.data()[i] = float(greyPlane[i]) - float(blurred[i]);
    return out;
}

// A w x h plane in the middle of a W x H one of zeros.
AlignedPlane<float> centredIn(AlignedPlane<float> plane, int w, int h, int W, int H)
{
    if (w == W && h == H)
        return plane;
    AlignedPlane<float> out(W, H);
    std::fill_n(out.data(), std::size_t(W) * std::size_t(H), 0.0f);
    const int left = (W - w) / 2;
    const int top = (H - h) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(plane.data() + std::ptrdiff_t(y) * w, w, out.data() + std::ptrdiff_t(y + top) * W + left);
    return out;
}

// The plane with zeros outside its w x h middle inset by `margin` on every
// side.
AlignedPlane<float> insetOf(AlignedPlane<float> const& plane, int w, int h, int W, int H, int margin)
{
    AlignedPlane<float> out(W, H);
    std::fill_n(out.data(), std::size_t(W) * std::size_t(H), 0.0f);
    const int left = (W - w) / 2 + margin;
    const int top = (H - h) / 2 + margin;
    const int right = (W - w) / 2 + w - margin;
    const int bottom = (H - h) / 2 + h - margin;
    for (int y = top; y < bottom; ++y)
        std::copy(plane.row(y) + left, plane.row(y) + right, out.row(y) + left);
    return out;
}

float weighted(float peak, int slot, float angle)
{
    if (std::abs(angle) > 8.5f)
        return peak * 0.925f;
    switch (slot) {
    case 1:
    case 2:
        return peak * 0.985f;
    case 3:
    case 4:
        return peak * 0.975f;
    case 5:
    case 6:
        return peak * 0.95f;
    default:
        return peak;
    }
}

// From `value`, one term of the motion (the turn or the scale), the
// correlation peak is climbed to either side in the first step, then its top
// is taken from a parabola through the peaks a step to either side; the same
// again at the second step. Both sides of a step are evaluated at once;
// `peakOf(correlator, candidate)` evaluates one candidate.
// The climb stays within `reach` of where it started. A peak that still rises
// at that distance is no motion but a correlation that grows with the term
// itself (a picture of few, long edges grows its overlap with the reference
// as it is enlarged): the term keeps its starting value. Unbounded, such a
// climb took hundreds of transforms and ended at a scale of 2 on a still
// bracket.
template <typename PeakOf>
void climbPeak(AlignedPlane<float> const& edgesA, std::vector<ComplexF> const& spectrumB, int W, int H,
               float const (&steps)[2], float reach, PeakOf const& peakOf, float& value, Peak& best)
{
    const float start = value;
    const Peak startPeak = best;
    Correlator sides[2] = {Correlator(edgesA, spectrumB, W, H), Correlator(edgesA, spectrumB, W, H)};
    auto take = [&](float candidate, Peak const& peak) {
        if (peak.value > best.value) {
            value = candidate;
            best = peak;
        }
    };
    for (float step : steps) {
        for (;;) {
            if (std::abs(value - start) + step > reach * (1 + 1e-4f)) {
                value = start;
                best = startPeak;
                return;
            }
            const float candidates[2] = {value + step, value - step};
            Peak peaks[2];
            AlignThreads::forEach(2, [&](int k) { peaks[k] = peakOf(sides[k], candidates[k]); }, 2);
            const int better = peaks[0].value >= peaks[1].value ? 0 : 1;
            if (peaks[better].value > best.value) {
                take(candidates[better], peaks[better]);
                continue;
            }
            const float top = parabolaTop(peaks[1].value, best.value, peaks[0].value);
            if (top != 0) {
                const float candidate = value + top * step;
                take(candidate, peakOf(sides[0], candidate));
            }
            break;
        }
    }
}

// The turns tried above lie up to 1.5 degrees apart, and the slot weights
// favour the small ones: a turn between two of them is taken as the nearer
// smaller one, which leaves a frame's corners pixels off. From the chosen
// turn the peak is climbed in quarter degrees, its top taken at a quarter
// and at a sixteenth of a degree, at most 2 degrees (the widest gap between
// the turns tried) from where it started.
void refineTurn(AlignedPlane<float> const& edgesA, std::vector<ComplexF> const& spectrumB, int W, int H, float scale,
                float& angle, Peak& best)
{
    const float steps[2] = {0.25f, 0.0625f};
    climbPeak(edgesA, spectrumB, W, H, steps, 2.0f,
              [scale](Correlator& c, float candidate) { return c.peakAt(candidate, scale); }, angle, best);
}

// The turns are tried at the frame's own scale, but a frame taken a little
// nearer or farther (or refocused) is a little larger or smaller: 1 % left
// the corner patches of an 800 x 600 frame 4.6 px off. From scale 1 the peak is
// climbed in steps of 1/400, its top taken at 1/400 and at 1/1600, within
// 5 % of 1 (a bracket shot from one place). A scale whose top lies within
// 1/64 step of 1 is rounding, not motion: a still bracket keeps scale 1
// exactly.
void refineScale(AlignedPlane<float> const& edgesA, std::vector<ComplexF> const& spectrumB, int W, int H, float angle,
                 float& scale, Peak& best)
{
    const float steps[2] = {1.0f / 400, 1.0f / 1600};
    climbPeak(edgesA, spectrumB, W, H, steps, 0.05f,
              [angle](Correlator& c, float candidate) { return c.peakAt(angle, candidate); }, scale, best);
}

} // namespace

EdgeGrid edgeGrid(int w, int h)
{
    EdgeGrid grid;
    grid.borderX = w < 400 ? w / 100 : 3;
    grid.borderY = h < 400 ? h / 100 : 3;
    grid.innerW = w - 2 * grid.borderX;
    grid.innerH = h - 2 * grid.borderY;
    const int m = std::max(w, h);
    // A power of two near a quarter of the larger side, but never coarser
    // than the 1024 grid a 1024-pixel frame gets: frames of 1025 to 4096
    // pixels would otherwise work on 256 or 512 cells and lose the detail
    // that smaller frames keep.
    const int target = std::max(1024, 1 << ceilLog2(std::max(1, m / 4)));
    int cw = std::max(1, grid.innerW);
    int ch = std::max(1, grid.innerH);
    while (std::max(cw, ch) != target) {
        const int larger = std::max(cw, ch);
        if (2 * target < larger) {
            cw /= 2;
            ch /= 2;
        } else {
            cw = int(std::int64_t(cw) * target / larger);
            ch = int(std::int64_t(ch) * target / larger);
        }
        cw = std::max(cw, 1);
        ch = std::max(ch, 1);
        grid.steps.emplace_back(cw, ch);
    }
    grid.W = 1 << ceilLog2(cw);
    grid.H = 1 << ceilLog2(ch);
    if (grid.W != cw || grid.H != ch)
        grid.steps.emplace_back(grid.W, grid.H);
    return grid;
}

void estimateFromGrey(std::vector<std::uint8_t> const& greyA, std::vector<std::uint8_t> const& greyB,
                      EdgeGrid const& grid, float& dx, float& dy, float& angle, float& scale)
{
    std::vector<std::uint8_t> a(greyA);
    std::vector<std::uint8_t> b(greyB);
    int w = grid.innerW;
    int h = grid.innerH;
    const int W = grid.W;
    const int H = grid.H;
    // The last step stretches the frame to the transform's power-of-two
    // size. Stretched, a turn of the frame is no turn of the grid, and the
    // turn found is off by the stretch; the edges are taken at the frame's
    // own aspect instead and centred in the grid, with zeros around them.
    std::size_t kept = grid.steps.size();
    if (kept > 1 && grid.steps.back() == std::make_pair(W, H))
        --kept;
    for (std::size_t i = 0; i < kept; ++i) {
        int wb = w;
        int hb = h;
        resize(a, w, h, grid.steps[i].first, grid.steps[i].second);
        resize(b, wb, hb, grid.steps[i].first, grid.steps[i].second);
    }
    const int innerW = grid.innerW;
    const int innerH = grid.innerH;
    const AlignedPlane<float> edgesA = centredIn(edges(a, w, h), w, h, W, H);
    const AlignedPlane<float> edgesB = centredIn(edges(b, w, h), w, h, W, H);
    a.clear();
    b.clear();

    // The frame's edges are correlated with the reference's inset from the
    // content's border. Edges that fill the grid's width lose a strip at its
    // sides to any turn or shrinking of the frame, and none to an
    // enlargement: against the whole reference, the peak falls off faster
    // on one side of the true scale than on the other, and its top lies
    // above it (by 0.06 % for turns of 1 to 2 degrees: 0.3 px at the corner
    // patches of an 800 x 600 frame). Inset, the reference lies within the
    // turned and scaled frame for any motion the search meets, and the peak
    // is symmetric about the truth.
    const int margin = std::min(std::max(w, h) / 32, std::min(w, h) / 4);
    std::vector<ComplexF> spectrumB(std::size_t(W) * std::size_t(H));
    Primitives::spectrumScaled(insetOf(edgesB, w, h, W, H, margin).data(), W, H, spectrumB.data());
    Correlator correlator(edgesA, spectrumB, W, H);

    // Every slot's first angle is evaluated up front, in parallel (few
    // threads: each holds several planes); the choices below are then made
    // in slot order, evaluating the grown angles of slots 5 and 6 as they come.
    float angles[11] = {0, 0.25f, -0.25f, 0.5f, -0.5f, 1, -1, 1.5f, -1.5f, 3, -3};
    Peak firstPeaks[11];
    AlignThreads::forEach(
        11, [&](int k) { firstPeaks[k] = Correlator(edgesA, spectrumB, W, H).peakAt(angles[k], 1); }, 4);
    bool fresh[11] = {true, true, true, true, true, true, true, true, true, true, true};
    float bestScore = 0;
    float bestAngle = 0;
    Peak bestPeak{0, 0, 0};
    for (int k = 0; k < 11;) {
        const Peak peak = fresh[k] ? firstPeaks[k] : correlator.peakAt(angles[k], 1);
        fresh[k] = false;
        const float score = weighted(peak.value, k, angles[k]);
        if (score > bestScore) {
            bestScore = score;
            bestAngle = angles[k];
            bestPeak = peak;
        }
        if (score > 0.9f * bestScore) {
            if (k == 5 && angles[5] < 20) {
                angles[5] += 2;
                continue;
            }
            if (k == 6 && angles[6] > -20) {
                angles[6] -= 2;
                continue;
            }
        }
        ++k;
    }
    // The turn, then the scale, then the turn again at that scale.
    float bestScale = 1;
    refineTurn(edgesA, spectrumB, W, H, bestScale, bestAngle, bestPeak);
    refineScale(edgesA, spectrumB, W, H, bestAngle, bestScale, bestPeak);
    if (bestScale != 1)
        refineTurn(edgesA, spectrumB, W, H, bestScale, bestAngle, bestPeak);

    // The peak, centred, turned back by half the angle, and un-centred.
    const double hh = H / 2;
    const double wh = W / 2;
    const double r1 = (bestPeak.row >= hh ? bestPeak.row - hh : bestPeak.row + hh) + bestPeak.subRow;
    const double c1 = (bestPeak.column >= wh ? bestPeak.column - wh : bestPeak.column + wh) + bestPeak.subColumn;
    const double qr = r1 - hh;
    const double qc = c1 - wh;
    const double phi = 0.5 * bestAngle * 0.017453292519444445;
    double c2 = std::cos(phi) * qc + std::sin(phi) * qr + wh;
    double r2 = std::cos(phi) * qr - std::sin(phi) * qc + hh;
    if (c2 >= W)
        c2 -= W;
    else if (c2 < 0)
        c2 += W;
    if (r2 >= H)
        r2 -= H;
    else if (r2 < 0)
        r2 += H;
    const double r3 = r2 >= hh ? r2 - hh : r2 + hh;
    const double c3 = c2 >= wh ? c2 - wh : c2 + wh;
    const int C0 = int(c3 + 0.5);
    const int R0 = int(r3 + 0.5);
    // The shift's part finer than a cell, kept apart from the whole cells
    // the choice below works with.
    const double fineC = c3 - C0;
    const double fineR = r3 - R0;
    const int C1 = C0 - W;
    const int R1 = R0 - H;
    int columns[4] = {C0, C1, C0, C1};
    int rows[4] = {R0, R0, R1, R1};
    for (int i = 0; i < 4; ++i) {
        if (C0 > 4 * W / 5)
            columns[i] = C1;
        else if (C0 < W / 5)
            columns[i] = C0;
        if (R0 > 4 * H / 5)
            rows[i] = R1;
        else if (R0 < H / 5)
            rows[i] = R0;
    }

    AlignedPlane<float> const& rotated = correlator.rotate(bestAngle, bestScale);
    int best = 0;
    double bestMean = 0;
    for (int i = 0; i < 4; ++i) {
        const int sc = columns[i];
        const int sr = rows[i];
        const int ow = W - std::abs(sc);
        const int oh = H - std::abs(sr);
        double mean = 1e300;
        if (ow > 0 && oh > 0) {
            float const* r = rotated.data() + std::ptrdiff_t(std::max(sr, 0)) * W + std::max(sc, 0);
            float const* e = edgesB.data() + std::ptrdiff_t(std::max(-sr, 0)) * W + std::max(-sc, 0);
            mean = Primitives::normDiffL1(r, W, e, W, ow, oh) / (double(ow) * double(oh));
        }
        if (i == 0 || mean < bestMean) {
            best = i;
            bestMean = mean;
        }
    }
    dx = -float((columns[best] + fineC) * innerW / w);
    dy = -float((rows[best] + fineR) * innerH / h);
    angle = -bestAngle;
    scale = bestScale;
}

void horAvgBlur(int passes, std::uint8_t* source, std::uint8_t* destination, int width, int rows, int step, int window,
                std::uint8_t const* divisionTable)
{
    const int length = std::min(window, width);
    const int offset = window / 2;
    std::uint8_t* from = source;
    std::uint8_t* to = destination;
    for (int pass = 0; pass < passes; ++pass) {
        for (int r = 0; r < rows; ++r) {
            std::uint8_t const* in = from + std::ptrdiff_t(r) * step;
            std::uint8_t* out = to + std::ptrdiff_t(r) * step;
            if (width < 2) {
                std::copy_n(in, width, out);
                continue;
            }
            auto at = [&](int x) { return int(in[std::clamp(x, 0, width - 1)]); };
            int sum = 0;
            for (int k = 0; k < length; ++k)
                sum += at(-offset + k);
            for (int x = 0; x < width; ++x) {
                out[x] = divisionTable[sum];
                sum += at(x - offset + length) - at(x - offset);
            }
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the destination; after
    // an even one it is copied there.
    if (passes % 2 == 0)
        for (int r = 0; r < rows; ++r)
            std::copy_n(source + std::ptrdiff_t(r) * step, width, destination + std::ptrdiff_t(r) * step);
}

void avgBlur(int passes, std::uint8_t* plane, int width, int height, int step, int window)
{
    auto table = [](int length) {
        std::vector<std::uint8_t> t(std::size_t(length) * 255 + 1);
        for (std::size_t s = 0; s < t.size(); ++s)
            t[s] = std::uint8_t((s + std::size_t(length) / 2) / std::size_t(length));
        return t;
    };
    const std::vector<std::uint8_t> rowTable = table(std::min(window, width));
    std::vector<std::uint8_t> scratch(std::size_t(step) * std::size_t(height));
    horAvgBlur(passes, plane, scratch.data(), width, height, step, window, rowTable.data());
    // Columns: blur the rows of the transposed plane.
    std::vector<std::uint8_t> turned(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            turned[std::size_t(x) * std::size_t(height) + std::size_t(y)] = scratch[std::size_t(y) * std::size_t(step) + std::size_t(x)];
    std::vector<std::uint8_t> turnedOut(turned.size());
    const std::vector<std::uint8_t> columnTable = table(std::min(window, height));
    horAvgBlur(passes, turned.data(), turnedOut.data(), height, width, height, window, columnTable.data());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[std::ptrdiff_t(y) * step + x] = turnedOut[std::size_t(x) * std::size_t(height) + std::size_t(y)];
}

void autoCropRect(HDRRect<int>& rect, std::vector<std::uint8_t> const& mask, int width, int height)
{
    std::vector<int> s(std::size_t(height), 0);
    std::vector<int> e(std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t const* row = mask.data() + std::size_t(y) * std::size_t(width);
        int x = 0;
        while (x < width && row[x] != 0)
            ++x;
        if (x == width)
            continue;
        s[std::size_t(y)] = x;
        while (x < width && row[x] == 0)
            ++x;
        e[std::size_t(y)] = x;
    }
    long long bestArea = 0;
    int top = 0;
    int rows = height - 1;
    int left = 0;
    int columns = width - 1;
    bool downward = true;
    for (int k = 0; k < height; ++k) {
        int count = 0;
        for (int r = k; r < height && s[std::size_t(r)] <= s[std::size_t(k)]; ++r)
            ++count;
        const long long area = (long long)(e[std::size_t(k)] - s[std::size_t(k)]) * count;
        if (area > bestArea) {
            bestArea = area;
            top = k;
            rows = count;
            left = s[std::size_t(k)];
            columns = e[std::size_t(k)] - s[std::size_t(k)];
            downward = true;
        }
    }
    for (int k = height - 1; k >= 0; --k) {
        int count = 0;
        for (int r = k; r >= 0 && s[std::size_t(r)] <= s[std::size_t(k)]; --r)
            ++count;
        const long long area = (long long)(e[std::size_t(k)] - s[std::size_t(k)]) * count;
        if (area > bestArea) {
            bestArea = area;
            top = k - count + 1;
            rows = count;
            left = s[std::size_t(k)];
            columns = e[std::size_t(k)] - s[std::size_t(k)];
            downward = false;
        }
    }
    // The rows were compared at their left ends only: either drop the rows at
    // the far end that fall short of the right edge, or narrow the rectangle
    // to the shortest row; keep the larger.
    const int lastColumn = left + columns - 1;
    int dropped = 0;
    if (downward) {
        for (int r = top + rows - 1; r > top && e[std::size_t(r)] < lastColumn; --r)
            ++dropped;
    } else {
        for (int r = top; r < top + rows && e[std::size_t(r)] < lastColumn; ++r)
            ++dropped;
    }
    int narrowed = columns;
    for (int r = downward ? top + 1 : top; r < top + rows; ++r)
        narrowed = std::min(narrowed, e[std::size_t(r)] + 1 - left);
    if ((long long)narrowed * rows > (long long)columns * (rows - dropped)) {
        rect = {left, top, left + narrowed, top + rows};
    } else {
        const int newTop = downward ? top : top + dropped;
        rect = {left, newTop, left + columns, newTop + rows - dropped};
    }
}

} // namespace EdgeDetail

} // namespace HDREngine
