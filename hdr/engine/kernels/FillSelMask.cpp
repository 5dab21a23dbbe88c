#include "engine/kernels/FillSelMask.h"

#include "engine/base/EngineCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace HDREngine {

namespace {

double fillHueDistance(double h1, double h2)
{
    const double d = std::fabs(h1 - h2);
    return d > 0.5 ? 1 - d : d;
}

template <typename T>
T fillToSample(double value)
{
    const double top = double(std::numeric_limits<T>::max());
    return T(std::min(top, std::max(0.0, std::trunc(value * (top + 0.9999)))));
}

// The node rules of the match modes, RGB and one-channel images.
char fillSampleRule(int format, int mode)
{
    static const char rgb[] = "AEIIAAIEKKK";
    static const char grey[] = "AAAAAAAAAAA";
    const bool isRgb = format == FormatRGB24 || format == FormatRGB48;
    HDR_ENGINE_CHECK(isRgb || format == FormatGrey8 || format == FormatGrey16, "Unsupport image format!");
    if (mode < 0 || mode > 10)
        return 'A';
    return isRgb ? rgb[mode] : grey[mode];
}

template <typename Samples, typename S>
void fillCreateSamples(Samples& samples, int format, int mode, SColorSpecRGB const& spec, int tolerance, int softness,
                       S const (&seed)[3], int top, int step)
{
    const char rule = fillSampleRule(format, mode);
    if (rule == 'A')
        return;
    const int D = (tolerance * top + 100) / 200;
    const int C = (softness * top + 100) / 200;
    for (int axis = 0; axis < 3; ++axis) {
        const int s = seed[axis];
        samples.addSample(axis, S(s));
        if (rule == 'E') {
            auto both = [&](int r) {
                if (s + r <= top - 1)
                    samples.addSample(axis, S(s + r));
                if (s - r > 0)
                    samples.addSample(axis, S(s - r));
            };
            for (int k = 0; k < 12; ++k)
                both(int(std::trunc(double(k) * C / 12 + D)));
            both(D);
            both(tolerance * top + 100 <= 199 ? 0 : D - 1);
            both(C + D);
            both(C + D <= 0 ? 0 : C + D - 1);
        } else if (rule == 'I') {
            for (int v = s - step; v >= 1; v -= step)
                samples.addSample(axis, S(v));
            for (int v = s + step; v < top; v += step)
                samples.addSample(axis, S(v));
        } else if (rule == 'K') {
            for (int k = 0; k < 30; ++k) {
                const double value = std::trunc(ColorUtils::LtoD(k / 29.0, spec) * (top + 0.9999));
                const S node = S(std::min(double(top), std::max(0.0, value)));
                for (int all = 0; all < 3; ++all)
                    samples.addSample(all, node);
            }
        }
    }
}

} // namespace

double ColorDifference(double r, double g, double b, SColorCompare& c)
{
    const int mode = c.mode;
    if (mode <= MatchAll || mode > MatchChromaticityLightness)
        return 0;
    if (mode != MatchOpacity && mode != MatchOpacityLevel && c.seedOpacity == 0)
        return 1;
    switch (mode) {
    case MatchRGB:
        return std::max({std::fabs(r - c.seed[0]), std::fabs(g - c.seed[1]), std::fabs(b - c.seed[2])});
    case MatchHueSaturation:
    case MatchHue: {
        if (!c.converted) {
            double H, S, L;
            ColorUtils::ClassicRGBtoHSL(c.seed[0], c.seed[1], c.seed[2], H, S, L);
            c.seed[0] = H;
            c.seed[1] = S;
            c.seed[2] = L;
            c.converted = true;
        }
        double H, S, L;
        ColorUtils::ClassicRGBtoHSL(r, g, b, H, S, L);
        const double hue = 2 * fillHueDistance(H, c.seed[0]);
        return mode == MatchHue ? hue : std::max(hue, std::fabs(S - c.seed[1]));
    }
    case MatchLuma:
        if (!c.converted) {
            c.seed[0] = 0.3 * c.seed[0] + 0.59 * c.seed[1] + 0.11 * c.seed[2];
            c.converted = true;
        }
        return std::fabs(c.seed[0] - (0.3 * r + 0.59 * g + 0.11 * b));
    case MatchOpacity:
        return c.seedOpacity != 0 ? 0 : 1;
    case MatchOpacityLevel:
        return std::fabs(1 - c.seedOpacity);
    case MatchRGBAndDifferences: {
        const double dR = c.seed[0] - r, dG = c.seed[1] - g, dB = c.seed[2] - b;
        return std::max({std::fabs(dR), std::fabs(dG), std::fabs(dB), std::fabs(dR - dG), std::fabs(dG - dB),
                         std::fabs(dB - dR)});
    }
    case MatchLab: {
        if (!c.converted) {
            double L, a, bb;
            ColorUtils::RGBDtoLab(c.seed[0], c.seed[1], c.seed[2], L, a, bb, c.spec);
            c.seed[0] = L;
            c.seed[1] = a;
            c.seed[2] = bb;
            c.converted = true;
        }
        double L, a, bb;
        ColorUtils::RGBDtoLab(r, g, b, L, a, bb, c.spec);
        return ColorUtils::DeltaE(c.seed[0], c.seed[1], c.seed[2], L, a, bb, DeltaE_CIE76) * 0.01;
    }
    case MatchLightness:
        if (!c.converted) {
            c.seed[0] = ColorUtils::RGBDGetL(c.seed[0], c.seed[1], c.seed[2], c.spec);
            c.converted = true;
        }
        return std::fabs(ColorUtils::RGBDGetL(r, g, b, c.spec) - c.seed[0]);
    default: {  // chromaticity and lightness
        if (!c.converted) {
            double x, y, Y;
            ColorUtils::RGBDtoxyY(c.seed[0], c.seed[1], c.seed[2], x, y, Y, c.spec);
            c.seed[0] = x;
            c.seed[1] = y;
            c.seed[2] = ColorUtils::YtoL(Y);
            c.converted = true;
        }
        double x, y, Y;
        ColorUtils::RGBDtoxyY(r, g, b, x, y, Y, c.spec);
        const double dx = c.seed[0] - x, dy = c.seed[1] - y, dL = 0.1 * (c.seed[2] - ColorUtils::YtoL(Y));
        return 3 * std::sqrt(dx * dx + dy * dy + dL * dL);
    }
    }
}

namespace {

// One node of a difference table: one sample (grey) or three (RGB) to the
// scaled difference.
template <typename S>
S fillNodeDifference(S const* in, int format, int grey, int rgb, SColorCompare& compare)
{
    HDR_ENGINE_CHECK(format == grey || format == rgb, "Unsupport image format!");
    const double top = double(std::numeric_limits<S>::max());
    const double r = in[0] / top;
    const double g = format == rgb ? in[1] / top : r;
    const double b = format == rgb ? in[2] / top : r;
    return fillToSample<S>(ColorDifference(r, g, b, compare));
}

} // namespace

void ColorDifference16::operator()(unsigned short* in, unsigned short* out)
{
    out[0] = fillNodeDifference(in, m_format, FormatGrey16, FormatRGB48, m_compare);
}

void ColorDifference08::operator()(unsigned char* in, unsigned char* out)
{
    out[0] = fillNodeDifference(in, m_format, FormatGrey8, FormatRGB24, m_compare);
}

void CreateSamples(CTetraSamples16& samples, int format, int mode, SColorSpecRGB const& spec, int tolerance,
                   int softness, unsigned short s0, unsigned short s1, unsigned short s2)
{
    const unsigned short seed[3] = {s0, s1, s2};
    fillCreateSamples(samples, format, mode, spec, tolerance, softness, seed, 65535, 2048);
}

void CreateSamples(CTetraSamples8& samples, int format, int mode, SColorSpecRGB const& spec, int tolerance,
                   int softness, unsigned char s0, unsigned char s1, unsigned char s2)
{
    const unsigned char seed[3] = {s0, s1, s2};
    fillCreateSamples(samples, format, mode, spec, tolerance, softness, seed, 255, 8);
}

void BuildDiffToMaskTable(int tolerance, int softness, unsigned char* table, bool sixteen)
{
    const int top = sixteen ? 65535 : 255;
    const int D = (tolerance * top + 100) / 200;
    const int C = (softness * top + 100) / 200;
    const int lo = std::max(0, D - C);
    const int entries = top + 1;
    for (int i = 0; i < entries; ++i) {
        if (i <= lo)
            table[i] = 255;
        else if (i <= C + D)
            table[i] = (unsigned char)std::min(
                255.0, std::max(0.0, std::trunc(double(C + D + 1 - i) / double(C + D + 1 - lo) * 255.9999)));
        else
            table[i] = 0;
    }
}

unsigned char GetMaskValue(unsigned char const* row8, CTetra8 const* table8, unsigned short const* row16,
                           CTetra16 const* table16, unsigned char const* diffToMask, int column, int channels)
{
    if (row8) {
        unsigned char difference = 0;
        table8->transform(row8 + std::ptrdiff_t(column) * channels, &difference, 1, channels, 1, true);
        return diffToMask[difference];
    }
    unsigned short difference = 0;
    table16->transform(row16 + std::ptrdiff_t(column) * channels, &difference, 1, channels, 1, true);
    return diffToMask[difference];
}

namespace {

template <typename T>
struct FillTableTraits;

template <>
struct FillTableTraits<unsigned short>
{
    typedef CTetra16 Table;
    typedef CTetraSamples16 Samples;
    typedef ColorDifference16 Functor;
    static constexpr int format = FormatRGB48;
    static constexpr int greyFormat = FormatGrey16;
};

template <>
struct FillTableTraits<unsigned char>
{
    typedef CTetra8 Table;
    typedef CTetraSamples8 Samples;
    typedef ColorDifference08 Functor;
    static constexpr int format = FormatRGB24;
    static constexpr int greyFormat = FormatGrey8;
};

struct FillSegment
{
    int row, left, right, dir;
};

} // namespace

template <typename T>
int CGenerateFillSelMask<T>::BuildContiguousMatchColorMask(HDRPoint<int> const& seed, BaseData<T> const& image,
                                                           BaseData<unsigned char>& mask,
                                                           HDRRect<int> const& limitRect,
                                                           BaseData<unsigned char> const* limitMask, int mode,
                                                           int tolerance, int softness,
                                                           DataRowIterator<T> const& seedPixel, HDRRect<int>& box,
                                                           SColorSpecRGB const& spec)
{
    typedef FillTableTraits<T> Traits;
    const int format = image.format();
    if (format != Traits::format && format != Traits::greyFormat)
        return 0;
    const int channels = format == Traits::format ? 3 : 1;
    const double top = double(std::numeric_limits<T>::max());

    const T s0 = seedPixel[0], s1 = seedPixel[1], s2 = seedPixel[2];
    SColorCompare compare;
    compare.mode = mode;
    compare.spec = spec;
    compare.converted = false;
    compare.seedOpacity = 1.0;
    compare.seed[0] = s0 / top;
    compare.seed[1] = s1 / top;
    compare.seed[2] = s2 / top;
    typename Traits::Functor functor(compare, format);
    typename Traits::Samples samples(2, 2, 2, 2, 2);
    CreateSamples(samples, format, mode, spec, tolerance, softness, s0, s1, s2);

    box = HDRRect<int>{mask.width(), mask.height(), 0, 0};
    int X0 = 0, Y0 = 0, X1 = mask.width(), Y1 = mask.height();
    if (limitMask) {
        X0 = std::max(X0, limitRect.left);
        Y0 = std::max(Y0, limitRect.top);
        X1 = std::min(X1, limitRect.right);
        Y1 = std::min(Y1, limitRect.bottom);
    }

    std::unique_ptr<typename Traits::Table> table;
    std::vector<FillSegment> stack;
    std::vector<unsigned char> diffToMask;
    try {
        table.reset(new typename Traits::Table(channels, 1, samples, functor));
        stack.reserve(65535);
        diffToMask.resize(size_t(top) + 1);
    } catch (std::bad_alloc const&) {
        return 0;
    } catch (VTetra::OutOfMemory const&) {
        return 0;
    }
    BuildDiffToMaskTable(tolerance, softness, diffToMask.data(), sizeof(T) == 2);

    int count = 0;
    typedef typename Traits::Table Table;
    Table const& lookup = *table;
    // Copies of the table's arrays, which the mask stores cannot change.
    const typename Table::Grid3 grid = channels == 3 ? lookup.grid3() : typename Table::Grid3{};
    unsigned char const* diff = diffToMask.data();
    // The row being filled: its index, mask and pixels.
    int fillRow = 0;
    unsigned char* cells = nullptr;
    T const* pixels = nullptr;
    // Fills x of the current row when it is selectable and not yet selected.
    auto tryFill = [&](int x) __attribute__((always_inline)) {
        unsigned char* cell = cells + x;
        if (*cell)
            return false;
        if (limitMask) {
            const int lx = x - limitRect.left, ly = fillRow - limitRect.top;
            if (x < limitRect.left || x >= limitRect.right || lx < 0 || ly < 0 || lx >= limitMask->width() ||
                ly >= limitMask->height() || !limitMask->data()[std::ptrdiff_t(ly) * limitMask->stride() + lx])
                return false;
        }
        unsigned char value;
        if (channels == 3) {
            value = diff[Table::interpolate3(grid, pixels + std::ptrdiff_t(x) * 3)];
        } else {
            T difference = 0;
            lookup.transform(pixels + x, &difference, 1, 1, 1, true);
            value = diff[difference];
        }
        if (!value)
            return false;
        *cell = value;
        return true;
    };
    auto push = [&](int row, int left, int right, int dir) {
        if (row + dir >= Y0 && row + dir < Y1 && stack.size() < 65535)
            stack.push_back(FillSegment{row, left, right, dir});
    };
    // Every filled pixel belongs to exactly one run pushed here, so the count
    // and the box are kept per run.
    auto pushRun = [&](int y, int left, int right, int dir) {
        count += right - left + 1;
        box.left = std::min(box.left, left);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, right + 1);
        box.bottom = std::max(box.bottom, y + 1);
        push(y, left, right, dir);
        // The segment just pushed is the next one taken, and the one after
        // it usually continues below it: fetch that row's pixels and mask
        // ahead, as they lie whole image rows away from the current ones.
        const int ahead = y + 2 * dir;
        if (ahead >= Y0 && ahead < Y1) {
            T const* rowAhead = image.data() + std::ptrdiff_t(ahead) * image.stride();
            char const* from = reinterpret_cast<char const*>(rowAhead + std::ptrdiff_t(left) * channels);
            char const* to = reinterpret_cast<char const*>(rowAhead + std::ptrdiff_t(right + 1) * channels);
            for (char const* line = from; line < to; line += 64)
                __builtin_prefetch(line);
            unsigned char const* maskAhead = mask.data() + std::ptrdiff_t(ahead) * mask.stride();
            for (int at = left; at <= right; at += 64)
                __builtin_prefetch(maskAhead + at);
        }
    };

    push(seed.y, seed.x, seed.x, +1);
    push(seed.y + 1, seed.x, seed.x, -1);
    while (!stack.empty()) {
        const FillSegment segment = stack.back();
        stack.pop_back();
        const int y = segment.row + segment.dir;
        const int l = segment.left, r = segment.right, dir = segment.dir;
        fillRow = y;
        cells = mask.data() + std::ptrdiff_t(y) * mask.stride();
        pixels = image.data() + std::ptrdiff_t(y) * image.stride();
        int x = l;
        while (x >= X0 && tryFill(x))
            --x;
        int start = 0;
        bool inRun = false;
        if (x != l) {
            start = x + 1;
            if (start < l)
                push(y, start, l - 1, -dir);
            x = l + 1;
            inRun = true;
        }
        for (;;) {
            if (inRun) {
                while (x < X1 && tryFill(x))
                    ++x;
                pushRun(y, start, x - 1, dir);
                if (x > r + 1)
                    push(y, r + 1, x - 1, -dir);
            }
            ++x;
            while (x <= r && !tryFill(x))
                ++x;
            if (x > r)
                break;
            start = x;
            ++x;
            inRun = true;
        }
    }
    return count;
}

template class CGenerateFillSelMask<unsigned short>;
template class CGenerateFillSelMask<unsigned char>;

} // namespace HDREngine
