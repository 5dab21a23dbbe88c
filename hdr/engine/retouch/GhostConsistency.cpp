#include "engine/retouch/GhostConsistency.h"

#include "engine/base/DataRowIterator.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace HDREngine {

namespace Ghost {

namespace {

// A sample's interval is its value ± (kGhostSigmas noise sigmas + half the
// margin): the frames' own noise (a code or so, after quantisation) stays
// far inside it, and so does a camera curve that departs from sRGB by a few
// hundredths of a stop; an object 1 stop off what lies behind it does not.
constexpr float kGhostSigmas = 4.0f;
constexpr float kGhostMarginStops = 0.3f;
// A neighbour pair's gain needs this many well-exposed pixel pairs before
// their median is trusted over the ratio of the frames' means.
constexpr std::size_t kGhostMinimumPairs = 64;
// The gains are measured on a grid of about this many pixels.
constexpr double kGhostGainSamples = 262144.0;

struct GhostLevelTables
{
    float logValue[256];
    float linear[256];
    float halfWidth[256];

    GhostLevelTables()
    {
        for (int v = 0; v < 256; ++v) {
            const double x = v / 255.0;
            linear[v] = float(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
            logValue[v] = v == 0 ? -std::numeric_limits<float>::infinity() : std::log(linear[v]);
        }
        const float margin = 0.5f * kGhostMarginStops * float(std::log(2.0));
        for (int v = 0; v < 256; ++v) {
            // One code of noise in log radiance: the slope of the coding's
            // logarithm there (level 0 and 255 only ever serve as bounds).
            const int lo = std::max(1, v - 1), hi = std::min(255, v + 1);
            const float slope = (logValue[hi] - logValue[lo]) / float(hi - lo);
            halfWidth[v] = kGhostSigmas * slope + margin;
        }
    }
};

GhostLevelTables const& ghostTables()
{
    static const GhostLevelTables tables;
    return tables;
}

template <typename T>
inline unsigned ghostLevel(T value)
{
    return sizeof(T) == 1 ? unsigned(value) : unsigned(value) >> 8;
}

inline bool ghostWellExposed(unsigned level) { return level >= kLowestLevel && level <= kHighestLevel; }

bool ghostFramesAgree(Interval const* a, Interval const* b)
{
    return agree(a[0], b[0]) && agree(a[1], b[1]) && agree(a[2], b[2]);
}

// The step ln gain(a) - ln gain(b) of two neighbouring frames in one channel.
template <typename T>
float ghostGainStep(BaseData<T> const& a, BaseData<T> const& b, int channel, int step, std::vector<float>& scratch)
{
    GhostLevelTables const& t = ghostTables();
    scratch.clear();
    double sumA = 0, sumB = 0;
    const int width = a.width();
    for (int y = 0; y < a.height(); y += step) {
        T const* ra = DataRowIterator<T>(a, y, 0).checkedSpan(width * 3);
        T const* rb = DataRowIterator<T>(b, y, 0).checkedSpan(width * 3);
        for (int x = 0; x < width; x += step) {
            const unsigned la = ghostLevel(ra[3 * x + channel]), lb = ghostLevel(rb[3 * x + channel]);
            sumA += t.linear[la];
            sumB += t.linear[lb];
            if (ghostWellExposed(la) && ghostWellExposed(lb))
                scratch.push_back(t.logValue[la] - t.logValue[lb]);
        }
    }
    if (scratch.size() >= kGhostMinimumPairs) {
        auto middle = scratch.begin() + std::ptrdiff_t(scratch.size() / 2);
        std::nth_element(scratch.begin(), middle, scratch.end());
        return *middle;
    }
    // Frames that share almost no well-exposed pixel: their mean brightness
    // is the best left, and with none (both black) they are taken as equal.
    return sumA > 0 && sumB > 0 ? float(std::log(sumA / sumB)) : 0.0f;
}

// One pass of a square window along rows (`alongRows`) or columns over a
// 0/1 buffer: eroding keeps a pixel set only when every in-image pixel of
// its window is set, dilating sets it when any is. The image border is not
// treated as unset, so a region touching it is not eaten from there. Both
// passes keep a running count of the set pixels in the window; the column
// pass keeps one per column of its band and walks the rows in memory order.
void ghostWindowPass(std::vector<unsigned char> const& in, std::vector<unsigned char>& out, int width, int height,
                     int radius, bool erode, bool alongRows)
{
    const std::size_t w = std::size_t(width);
    if (alongRows) {
        Primitives::forEachRowBand(height, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                unsigned char const* row = in.data() + std::size_t(y) * w;
                unsigned char* target = out.data() + std::size_t(y) * w;
                // Masks are mostly empty, and an empty row stays empty.
                if (!std::memchr(row, 1, w)) {
                    std::fill(target, target + width, 0);
                    continue;
                }
                int count = 0;
                for (int i = 0; i <= std::min(radius, width - 1); ++i)
                    count += row[i];
                for (int x = 0; x < width; ++x) {
                    if (x > 0) {
                        if (x + radius < width)
                            count += row[x + radius];
                        if (x - radius - 1 >= 0)
                            count -= row[x - radius - 1];
                    }
                    const int size = std::min(width - 1, x + radius) - std::max(0, x - radius) + 1;
                    target[x] = (erode ? count == size : count > 0) ? 1 : 0;
                }
            }
        });
        return;
    }
    // Bands of columns, each wide enough to keep a cache line busy. Where
    // the window holds no row with a set pixel in the band, the counts are
    // all 0 and the output is too.
    constexpr int kBandColumns = 256;
    const int bands = (width + kBandColumns - 1) / kBandColumns;
    Primitives::forEachRowBand(bands, [&](int firstBand, int lastBand) {
        std::vector<int> counts;
        std::vector<unsigned char> rowSet(static_cast<std::size_t>(height));
        for (int band = firstBand; band < lastBand; ++band) {
            const int x0 = band * kBandColumns, x1 = std::min(width, x0 + kBandColumns);
            for (int y = 0; y < height; ++y) {
                unsigned char const* row = in.data() + std::size_t(y) * w;
                rowSet[std::size_t(y)] = std::memchr(row + x0, 1, std::size_t(x1 - x0)) ? 1 : 0;
            }
            counts.assign(std::size_t(x1 - x0), 0);
            int setRows = 0;
            auto add = [&](int y, int sign) {
                if (!rowSet[std::size_t(y)])
                    return;
                setRows += sign;
                unsigned char const* row = in.data() + std::size_t(y) * w;
                for (int x = x0; x < x1; ++x)
                    counts[std::size_t(x - x0)] += sign * row[x];
            };
            for (int i = 0; i <= std::min(radius, height - 1); ++i)
                add(i, 1);
            for (int y = 0; y < height; ++y) {
                if (y > 0) {
                    if (y + radius < height)
                        add(y + radius, 1);
                    if (y - radius - 1 >= 0)
                        add(y - radius - 1, -1);
                }
                const int size = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
                unsigned char* target = out.data() + std::size_t(y) * w;
                if (setRows == 0) {
                    std::fill(target + x0, target + x1, 0);
                    continue;
                }
                for (int x = x0; x < x1; ++x) {
                    const int count = counts[std::size_t(x - x0)];
                    target[x] = (erode ? count == size : count > 0) ? 1 : 0;
                }
            }
        }
    });
}

void ghostMorphology(std::vector<unsigned char>& bits, std::vector<unsigned char>& scratch, int width, int height,
                     int radius, bool erode)
{
    ghostWindowPass(bits, scratch, width, height, radius, erode, true);
    ghostWindowPass(scratch, bits, width, height, radius, erode, false);
}

// Clears the 8-connected regions of set pixels smaller than `minimum`.
void ghostDropSmallRegions(std::vector<unsigned char>& bits, int width, int height, std::size_t minimum)
{
    constexpr unsigned char seen = 2;
    std::vector<std::size_t> region, stack;
    for (std::size_t start = 0; start < bits.size(); ++start) {
        if (bits[start] != 1)
            continue;
        region.clear();
        stack.assign(1, start);
        bits[start] = seen;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            region.push_back(at);
            const int x = int(at % std::size_t(width)), y = int(at / std::size_t(width));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const std::size_t next = std::size_t(ny) * std::size_t(width) + std::size_t(nx);
                    if (bits[next] == 1) {
                        bits[next] = seen;
                        stack.push_back(next);
                    }
                }
        }
        if (region.size() < minimum)
            for (std::size_t at : region)
                bits[at] = 0;
    }
    for (unsigned char& b : bits)
        b = b != 0 ? 1 : 0;
}

} // namespace

float logLinear(unsigned level)
{
    return ghostTables().logValue[std::min(level, 255u)];
}

Interval sampleInterval(unsigned level, float logGain)
{
    GhostLevelTables const& t = ghostTables();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (level < kLowestLevel)
        return {-infinity, t.logValue[kLowestLevel] - logGain + t.halfWidth[kLowestLevel]};
    if (level > kHighestLevel)
        return {t.logValue[kHighestLevel] - logGain - t.halfWidth[kHighestLevel], infinity};
    const float value = t.logValue[level] - logGain;
    return {value - t.halfWidth[level], value + t.halfWidth[level]};
}

LevelBounds::LevelBounds(float logGain)
{
    for (unsigned v = 0; v < 256; ++v) {
        const Interval i = sampleInterval(v, logGain);
        low[v] = i.low;
        high[v] = i.high;
    }
}

template <typename T>
void neighbourhoodLevels(BaseData<T> const& frame, int y, unsigned char* lowest, unsigned char* highest,
                         std::vector<unsigned char>& scratch)
{
    const int width = frame.width(), height = frame.height();
    const std::size_t samples = 3 * std::size_t(width);
    T const* above = DataRowIterator<T>(frame, std::max(y - 1, 0), 0).checkedSpan(width * 3);
    T const* row = DataRowIterator<T>(frame, y, 0).checkedSpan(width * 3);
    T const* below = DataRowIterator<T>(frame, std::min(y + 1, height - 1), 0).checkedSpan(width * 3);
    // Down the three rows first, then along the row (a neighbour is three
    // samples away); the row's two ends have one neighbour only.
    scratch.resize(2 * samples);
    unsigned char* down = scratch.data();
    unsigned char* up = down + samples;
    for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char a = static_cast<unsigned char>(ghostLevel(above[i]));
        const unsigned char b = static_cast<unsigned char>(ghostLevel(row[i]));
        const unsigned char c = static_cast<unsigned char>(ghostLevel(below[i]));
        down[i] = std::min(a, std::min(b, c));
        up[i] = std::max(a, std::max(b, c));
    }
    if (width == 1) {
        std::copy(down, down + samples, lowest);
        std::copy(up, up + samples, highest);
        return;
    }
    for (std::size_t i = 3; i + 3 < samples; ++i) {
        lowest[i] = std::min(down[i - 3], std::min(down[i], down[i + 3]));
        highest[i] = std::max(up[i - 3], std::max(up[i], up[i + 3]));
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t last = samples - 3 + c;
        lowest[c] = std::min(down[c], down[c + 3]);
        highest[c] = std::max(up[c], up[c + 3]);
        lowest[last] = std::min(down[last], down[last - 3]);
        highest[last] = std::max(up[last], up[last - 3]);
    }
}

void markDisagreeing(int n, int reference, Interval const* intervals, bool* marked, std::vector<int>& scratch)
{
    auto frame = [intervals](int i) { return intervals + 3 * std::ptrdiff_t(i); };
    // Most pixels are still: the reference agreeing with all is the answer.
    bool still = true;
    for (int k = 0; k < n && still; ++k)
        still = k == reference || ghostFramesAgree(frame(reference), frame(k));
    if (still) {
        std::fill(marked, marked + n, false);
        return;
    }
    // The frames in order of their distance from the reference (the lower
    // first on equal distance): seeds are tried, and members added, in it.
    scratch.resize(3 * std::size_t(n));
    int* order = scratch.data();
    int* group = order + n;
    int* best = group + n;
    for (int i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order, order + n, [reference](int a, int b) { return std::abs(a - reference) < std::abs(b - reference); });
    // A group is grown from each seed by taking every frame that agrees with
    // all members so far. Frames that agree pairwise share one radiance in
    // every channel, so a group is a set of frames that tell one story; the
    // largest group wins, the first found (nearest the reference) on ties.
    // Growing rather than counting whom each frame agrees with keeps a frame
    // whose sample is only a bound (clipped, or in the floor), which agrees
    // with both sides of a conflict, from settling it.
    int bestSize = 0;
    for (int s = 0; s < n; ++s) {
        int size = 0;
        group[size++] = order[s];
        for (int j = 0; j < n; ++j) {
            const int k = order[j];
            if (k == order[s])
                continue;
            bool fits = true;
            for (int m = 0; m < size && fits; ++m)
                fits = ghostFramesAgree(frame(group[m]), frame(k));
            if (fits)
                group[size++] = k;
        }
        if (size > bestSize) {
            bestSize = size;
            std::copy(group, group + size, best);
        }
    }
    std::fill(marked, marked + n, true);
    for (int m = 0; m < bestSize; ++m)
        marked[best[m]] = false;
}

template <typename T>
std::vector<std::array<float, 3>> logGains(std::vector<BaseData<T> const*> const& frames, int reference)
{
    const int n = int(frames.size());
    std::vector<std::array<float, 3>> gains(frames.size(), std::array<float, 3>{0.0f, 0.0f, 0.0f});
    if (n == 0)
        return gains;
    BaseData<T> const& first = *frames[0];
    const int step =
        std::max(1, int(std::ceil(std::sqrt(double(first.width()) * double(first.height()) / kGhostGainSamples))));
    std::vector<std::array<float, 3>> steps(frames.size());  // steps[i]: ln gain(i) - ln gain(i + 1)
    Primitives::forEachRowBand(n - 1, [&](int a, int b) {
        std::vector<float> scratch;
        for (int i = a; i < b; ++i)
            for (int c = 0; c < 3; ++c)
                steps[std::size_t(i)][std::size_t(c)] =
                    ghostGainStep(*frames[std::size_t(i)], *frames[std::size_t(i + 1)], c, step, scratch);
    });
    for (int c = 0; c < 3; ++c) {
        for (int i = reference - 1; i >= 0; --i)
            gains[std::size_t(i)][std::size_t(c)] =
                gains[std::size_t(i + 1)][std::size_t(c)] + steps[std::size_t(i)][std::size_t(c)];
        for (int i = reference + 1; i < n; ++i)
            gains[std::size_t(i)][std::size_t(c)] =
                gains[std::size_t(i - 1)][std::size_t(c)] - steps[std::size_t(i - 1)][std::size_t(c)];
    }
    return gains;
}

void cleanMask(BaseData<unsigned char>& mask, int grow)
{
    const int width = mask.width(), height = mask.height();
    if (width <= 0 || height <= 0)
        return;
    std::vector<unsigned char> bits(std::size_t(width) * std::size_t(height)), scratch(bits.size());
    for (int y = 0; y < height; ++y) {
        unsigned char const* row = DataRowIterator<unsigned char>(mask, y, 0).checkedSpan(width);
        for (int x = 0; x < width; ++x)
            bits[std::size_t(y) * std::size_t(width) + std::size_t(x)] = row[x] != 0 ? 1 : 0;
    }
    // The closing grows with the frame, so that pinholes of a like share of
    // an object are filled at every size.
    const int closing = std::max(1, std::min(width, height) / 400);
    ghostMorphology(bits, scratch, width, height, 1, true);
    ghostMorphology(bits, scratch, width, height, 1, false);
    ghostMorphology(bits, scratch, width, height, closing, false);
    ghostMorphology(bits, scratch, width, height, closing, true);
    const std::size_t side = std::size_t(2 * closing + 1);
    ghostDropSmallRegions(bits, width, height, side * side);
    if (grow > 0)
        ghostMorphology(bits, scratch, width, height, grow, false);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = DataRowIterator<unsigned char>(mask, y, 0).checkedSpan(width);
        for (int x = 0; x < width; ++x)
            row[x] = bits[std::size_t(y) * std::size_t(width) + std::size_t(x)] ? 255 : 0;
    }
}

template void neighbourhoodLevels<unsigned char>(BaseData<unsigned char> const&, int, unsigned char*, unsigned char*,
                                                std::vector<unsigned char>&);
template void neighbourhoodLevels<unsigned short>(BaseData<unsigned short> const&, int, unsigned char*, unsigned char*,
                                                 std::vector<unsigned char>&);
template std::vector<std::array<float, 3>> logGains<unsigned char>(std::vector<BaseData<unsigned char> const*> const&, int);
template std::vector<std::array<float, 3>> logGains<unsigned short>(std::vector<BaseData<unsigned short> const*> const&, int);

} // namespace Ghost

} // namespace HDREngine
