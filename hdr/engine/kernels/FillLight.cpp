#include "engine/kernels/FillLight.h"

#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace HDREngine {

unsigned char const LumTable[256] = {
    0,   9,   18,  26,  34,  41,  48,  55,  61,  66,  72,  77,  82,  86,  90,  94,  98,  101, 105, 108, 111, 113,
    116, 118, 120, 122, 124, 126, 128, 130, 131, 133, 134, 135, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146,
    147, 148, 149, 150, 150, 151, 152, 153, 154, 155, 156, 156, 157, 158, 159, 160, 161, 162, 162, 163, 164, 165,
    165, 166, 167, 167, 168, 169, 169, 170, 170, 171, 171, 172, 173, 173, 174, 174, 175, 175, 176, 176, 177, 177,
    177, 178, 178, 179, 179, 180, 180, 181, 181, 181, 182, 182, 183, 183, 183, 184, 184, 185, 185, 185, 186, 186,
    186, 187, 187, 188, 188, 188, 189, 189, 189, 190, 190, 190, 191, 191, 192, 192, 192, 193, 193, 193, 194, 194,
    194, 195, 195, 196, 196, 196, 197, 197, 197, 198, 198, 199, 199, 199, 200, 200, 200, 201, 201, 202, 202, 202,
    203, 203, 203, 204, 204, 205, 205, 205, 206, 206, 207, 207, 207, 208, 208, 209, 209, 209, 210, 210, 211, 211,
    211, 212, 212, 213, 213, 213, 214, 214, 215, 215, 216, 216, 216, 217, 217, 218, 218, 219, 219, 220, 220, 220,
    221, 221, 222, 222, 223, 223, 224, 224, 225, 225, 226, 226, 227, 227, 228, 228, 229, 229, 230, 230, 231, 232,
    232, 233, 233, 234, 234, 235, 236, 236, 237, 238, 238, 239, 240, 240, 241, 242, 242, 243, 244, 244, 245, 246,
    246, 247, 248, 248, 249, 250, 250, 251, 252, 252, 253, 254, 254, 255};

namespace {

// The sliding box of both blurs: output i is the mean of inputs
// i - half ... i - half + K - 1, the ends repeated. `divide` turns the
// running sum of all outputs but the first into a value.
template <typename V, typename Divide>
void slide(V const* in, V* out, int length, int K, Divide const& divide)
{
    const int half = K / 2;
    auto at = [&](int i) { return std::int64_t(in[std::clamp(i, 0, length - 1)]); };
    std::int64_t sum = 0;
    for (int j = -half; j < -half + K; ++j)
        sum += at(j);
    out[0] = static_cast<V>(sum / K);
    for (int i = 1; i < length; ++i) {
        sum += at(i - half + K - 1) - at(i - half - 1);
        out[i] = divide(sum);
    }
}

} // namespace

template <typename T>
FillLight<T const>::FillLight()
    : m_baseCurves(Blocks), m_curves(Blocks), m_blockHistograms(Blocks), m_smoothedHistograms(Blocks),
      m_scratchHistograms(Blocks)
{
}

template <typename T>
FillLight<T const>::~FillLight()
{
    End();
}

template <typename T>
void FillLight<T const>::End()
{
    m_lightness = {};
    m_wideBlur = {};
    m_narrowBlur = {};
    m_rowBlock.clear();
    m_colBlock.clear();
    m_rowWeight.clear();
    m_colWeight.clear();
}

template <typename T>
void FillLight<T const>::HorAvgBlur_8u_C1(int passes, unsigned char* a, unsigned char* b, int width, int rows,
                                          int step, int size, unsigned char const* divisionTable)
{
    const int K = std::min(size, width);
    for (int r = 0; r < rows; ++r) {
        unsigned char* data = a + std::ptrdiff_t(r) * step;
        unsigned char* scratch = b + std::ptrdiff_t(r) * step;
        if (K < 2)
            continue;
        unsigned char* from = data;
        unsigned char* to = scratch;
        for (int p = 0; p < passes; ++p) {
            slide(from, to, width, K, [&](std::int64_t s) { return divisionTable[s]; });
            std::swap(from, to);
        }
        if (from != data)  // an odd number of passes ends in the scratch
            std::copy(from, from + width, data);
    }
}

template <typename T>
void FillLight<T const>::HistoAvgBlur_32s_C1(int passes, int* bins, int* scratch, int count, int size)
{
    const int K = std::min(size, count);
    if (K < 2)
        return;
    const int half = K / 2;
    int* from = bins;
    int* to = scratch;
    for (int p = 0; p < passes; ++p) {
        slide(from, to, count, K, [&](std::int64_t s) { return int((s + half) / K); });
        std::swap(from, to);
    }
    if (from != bins)
        std::copy(from, from + count, bins);
}

template <typename T>
void FillLight<T const>::AvgBlur_8u_C1(int passes, unsigned char* plane, int width, int height, int step, int size,
                                       int mode)
{
    if (size <= 1 || width <= 0 || height <= 0)
        return;
    // The mean of a box clipped to a short line is over the box's own length.
    auto divisions = [](int K) {
        std::vector<unsigned char> table(std::size_t(255 * K + 1));
        for (std::size_t s = 0; s < table.size(); ++s)
            table[s] = static_cast<unsigned char>(s / std::size_t(K));
        return table;
    };
    auto blurRows = [&](unsigned char* rows, int length, int count, int rowStep) {
        const std::vector<unsigned char> table = divisions(std::max(1, std::min(size, length)));
        Primitives::forEachRowBand(count, [&](int first, int last) {
            std::vector<unsigned char> scratch(static_cast<std::size_t>(rowStep));
            for (int r = first; r < last; ++r)
                HorAvgBlur_8u_C1(passes, rows + std::ptrdiff_t(r) * rowStep, scratch.data(), length, 1, rowStep, size,
                                 table.data());
        });
    };
    if (mode == 0 || mode == 1)
        blurRows(plane, width, height, step);
    if (mode == 0 || mode == 2) {
        Primitives::Plane8 turned(height, width);
        Primitives::transposePlane8(plane, step, turned.data(), turned.step(), width, height);
        blurRows(turned.data(), height, width, turned.step());
        Primitives::transposePlane8(turned.data(), turned.step(), plane, step, height, width);
    }
}

template <typename T>
bool FillLight<T const>::FindAnchor(int* h, int* anchors)
{
    anchors[0] = anchors[1] = anchors[2] = anchors[3] = 256;
    int p = 0;
    std::int64_t total = 0;
    for (int i = 0; i < 256; ++i) {
        total += h[i];
        if (h[i] > h[p])
            p = i;
    }
    const int m = h[p];
    if (m <= (total + 128) / 256 || total < 128)
        return true;
    int left = 0;
    for (int i = p - 1; i >= 1; --i)
        if (h[i] < m / 2 && h[i] < h[i - 1]) {
            left = i;
            break;
        }
    int right = 256;
    for (int i = p + 1; i <= 254; ++i)
        if (h[i] < m / 2 && h[i] < h[i + 1]) {
            right = i + 1;
            break;
        }
    int q = -1;
    for (int i = 0; i < 256; ++i)
        if ((i < left || i > right) && h[i] > 0 && (q < 0 || h[i] > h[q]))
            q = i;
    if (q < 0)
        return true;
    const int lo = std::min(p, q), hi = std::max(p, q), mid = (lo + hi) / 2;
    if (mid < 1 || mid > 255)
        return true;
    int anchor = mid;
    for (int j = hi - 1; j > lo; --j)
        if (h[j] < h[mid]) {
            anchor = j;
            break;
        }
    anchors[0] = anchor;
    return true;
}

template <typename T>
void FillLight<T const>::buildCurve(int block, bool small)
{
    int* h = m_smoothedHistograms[std::size_t(block)].data();
    int scratch[256];
    HistoAvgBlur_32s_C1(2, h, scratch, 256, small ? 256 : 32);
    int anchors[4];
    FindAnchor(h, anchors);
    const int a = anchors[0];
    std::int64_t curve[256];
    std::int64_t sums[2] = {0, 0};
    const int starts[2] = {0, a < 256 ? a : 256};
    const int ends[2] = {a < 256 ? a : 256, 256};
    for (int segment = 0; segment < 2; ++segment) {
        std::int64_t n = 0;
        for (int v = starts[segment]; v < ends[segment]; ++v)
            n += h[v];
        sums[segment] = n;
        if (n == 0)
            n = 1;
        std::int64_t running = 0;
        for (int v = starts[segment]; v < ends[segment]; ++v) {
            running += h[v];
            curve[v] = 255 * running / n;
        }
    }
    if (a >= 1 && a <= 254) {
        const std::int64_t hiLow = *std::max_element(curve, curve + a);
        const std::int64_t loHigh = *std::min_element(curve + a, curve + 256);
        if (loHigh < hiLow && sums[0] + sums[1] > 0) {
            const std::int64_t s = (loHigh * sums[1] + sums[0] * hiLow) / (sums[0] + sums[1]);
            for (int v = 0; v < a; ++v)
                curve[v] = curve[v] * s / hiLow;
            for (int v = a; v < 256; ++v)
                curve[v] = s + curve[v] * (255 - s) / 255;
        }
    }
    unsigned char* base = m_baseCurves[std::size_t(block)].data();
    for (int v = 0; v < 256; ++v)
        base[v] = static_cast<unsigned char>(std::max<std::int64_t>(v, (curve[v] + LumTable[v] + 1) >> 1));
}

template <typename T>
bool FillLight<T const>::Init(BaseData<T const> const* source, IppiRect const& rect)
{
    if (m_prepared)
        return false;
    const int w = std::max(0, rect.width), h = std::max(0, rect.height);
    if (rect != m_area) {
        End();
        m_area = rect;
        m_lightness = Primitives::Plane8(w, h);
        m_narrowBlur = Primitives::Plane8(w, h);
        m_wideBlur = Primitives::Plane8(w, h);
        m_rowBlock.assign(std::size_t(h), 0);
        m_rowWeight.assign(std::size_t(h), 0);
        m_colBlock.assign(std::size_t(w), 0);
        m_colWeight.assign(std::size_t(w), 0);
    }
    if (m_scale == 0)
        m_scale = int(std::sqrt(double(float(w) * float(h))) + 0.5);
    const int channels = source->colorCount();
    constexpr int shift = sizeof(T) == 2 ? 9 : 1;
    Primitives::forEachRowBand(h, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            T const* in = source->data() + std::ptrdiff_t(y) * source->stride();
            unsigned char* out = m_lightness.row(y);
            for (int x = 0; x < w; ++x) {
                T const* p = in + std::ptrdiff_t(x) * channels;
                const unsigned hi = channels >= 3 ? std::max({p[0], p[1], p[2]}) : p[0];
                const unsigned lo = channels >= 3 ? std::min({p[0], p[1], p[2]}) : p[0];
                out[x] = static_cast<unsigned char>((hi + lo + 1) >> shift);
            }
        }
    });
    Primitives::copyPlane8(m_lightness.data(), m_lightness.step(), m_narrowBlur.data(), m_narrowBlur.step(), w, h);
    AvgBlur_8u_C1(2, m_narrowBlur.data(), w, h, m_narrowBlur.step(), int(float(m_scale) / 96) + 3, 0);
    Primitives::copyPlane8(m_narrowBlur.data(), m_narrowBlur.step(), m_wideBlur.data(), m_wideBlur.step(), w, h);
    AvgBlur_8u_C1(2, m_wideBlur.data(), w, h, m_wideBlur.step(), int(float(m_scale) / 24) + 3, 0);

    const int bw = (w + 47) / 48, bh = (h + 47) / 48;
    for (auto& histogram : m_blockHistograms)
        histogram.fill(0);
    // Each block row counts into its own histograms.
    Primitives::forEachRowBand(Grid, [&](int firstBlockRow, int lastBlockRow) {
        for (int y = firstBlockRow * bh; y < h && y < lastBlockRow * bh; ++y) {
            unsigned char const* row = m_lightness.row(y);
            auto* blockRow = &m_blockHistograms[std::size_t(y / bh) * Grid];
            for (int x = 0; x < w; ++x)
                ++blockRow[x / bw][row[x]];
        }
    });
    const std::int64_t full = std::int64_t(bw) * bh;
    for (auto& histogram : m_blockHistograms) {
        std::int64_t t = 0;
        for (int v : histogram)
            t += v;
        if (t != 0 && t != full)
            for (int& v : histogram)
                v = int(v * full / t);
    }
    m_smoothedHistograms = m_blockHistograms;
    // Across blocks: sums of seven neighbours along block rows, then means
    // of seven along block columns, the edge blocks repeated.
    for (int iteration = 0; iteration < 2; ++iteration) {
        for (int direction = 0; direction < 2; ++direction) {
            // Every block's sum reads the previous round only: block rows on threads.
            Primitives::forEachRowBand(Grid, [&](int firstRow, int lastRow) {
                for (int i = firstRow; i < lastRow; ++i)
                    for (int j = 0; j < Grid; ++j) {
                        std::array<int, 256>& sum = m_scratchHistograms[std::size_t(i * Grid + j)];
                        sum.fill(0);
                        for (int d = -3; d <= 3; ++d) {
                            const int k = std::clamp((direction == 0 ? j : i) + d, 0, Grid - 1);
                            const int from0 = direction == 0 ? i * Grid + k : k * Grid + j;
                            auto const& from = m_smoothedHistograms[std::size_t(from0)];
                            for (int v = 0; v < 256; ++v)
                                sum[std::size_t(v)] += from[std::size_t(v)];
                        }
                        if (direction == 1)
                            for (int& v : sum)
                                v /= 7;
                    }
            });
            std::swap(m_smoothedHistograms, m_scratchHistograms);
        }
    }
    const bool small = w < 128 && h < 128;
    Primitives::forEachRowBand(Grid, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            for (int j = 0; j < Grid; ++j)
                buildCurve(i * Grid + j, small);
    });

    const int halfY = (h + 47) / 96, halfX = (w + 47) / 96;
    for (int y = 0; y < h; ++y) {
        m_rowBlock[std::size_t(y)] = std::int16_t((halfY + y) / bh - 1);
        m_rowWeight[std::size_t(y)] = ((y - m_rowBlock[std::size_t(y)] * bh - halfY) * 256) / bh;
    }
    for (int x = 0; x < w; ++x) {
        m_colBlock[std::size_t(x)] = std::int16_t((halfX + x) / bw - 1);
        m_colWeight[std::size_t(x)] = ((x - m_colBlock[std::size_t(x)] * bw - halfX) * 256) / bw;
    }
    m_prepared = true;
    return true;
}

template <typename T>
template <typename U>
bool FillLight<T const>::process(BaseData<U const> const* source, BaseData<U>* result, IppiRect const& rect,
                                 ADJUSTPARA& parameters, bool flag)
{
    constexpr bool sixteen = sizeof(U) == 2;
    constexpr int top = sixteen ? 65535 : 255;
    if (m_channels != 1 && m_channels != 3)
        return false;
    parameters.fillLight = std::max(0, parameters.fillLight);
    if (flag)
        return false;
    if constexpr (!std::is_same<T, U>::value) {
        return false;  // a worker reads the sample type it was made for
    } else if (!Init(source, rect)) {
        return false;
    }
    if (rect.x < m_area.x || rect.y < m_area.y || rect.x + rect.width > m_area.x + m_area.width ||
        rect.y + rect.height > m_area.y + m_area.height)
        return false;
    // Above 128 the curve would leave the 8-bit range.
    const int f = std::min(parameters.fillLight, 128);
    if (f != 0)
        for (int b = 0; b < Blocks; ++b)
            for (int v = 0; v < 256; ++v)
                m_curves[std::size_t(b)][std::size_t(v)] = static_cast<unsigned char>(
                    v + (((m_baseCurves[std::size_t(b)][std::size_t(v)] - v) * f) >> 7));
    int clar[511];
    for (int k = 0; k <= 510; ++k)
        clar[k] = int(float(k - 255) * float(parameters.clarity) / 192.0f + 0.5f);
    const int w = std::max(0, rect.width), h = std::max(0, rect.height);
    const int channels = m_channels;
    Primitives::forEachRowBand(h, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            U const* in = source->data() + std::ptrdiff_t(y) * source->stride();
            U* out = result->data() + std::ptrdiff_t(y) * result->stride();
            unsigned char const* lightness = m_lightness.row(y);
            unsigned char const* wide = m_wideBlur.row(y);
            const int m = m_rowBlock[std::size_t(y)];
            const int r0 = std::clamp(m, 0, Grid - 2);
            const int r1 = m < 0 ? 0 : std::min(m + 1, Grid - 1);
            const int wy = m < 0 ? 0 : m > Grid - 2 ? 256 : m_rowWeight[std::size_t(y)];
            for (int x = 0; x < w; ++x) {
                U const* p = in + std::ptrdiff_t(x) * channels;
                U* q = out + std::ptrdiff_t(x) * channels;
                const int detail = clar[lightness[x] - wide[x] + 255];
                if (f == 0) {
                    const int o = sixteen ? detail * 256 : detail;
                    for (int c = 0; c < channels; ++c)
                        q[c] = static_cast<U>(std::clamp(int(p[c]) + o, 0, top));
                    continue;
                }
                const int A = channels == 3 ? std::max({p[0], p[1], p[2]}) : p[0];
                const int D = channels == 3 ? std::min({p[0], p[1], p[2]}) : p[0];
                const int L = sixteen ? (A + D + 1) >> 9 : (A + D + 1) >> 1;
                const int V = sixteen ? (A - D) >> 8 : A - D;
                const int n = m_colBlock[std::size_t(x)];
                const int c0 = std::clamp(n, 0, Grid - 2);
                const int c1 = n < 0 ? 0 : std::min(n + 1, Grid - 1);
                const int wx = n < 0 ? 0 : n > Grid - 2 ? 256 : m_colWeight[std::size_t(x)];
                auto curve = [&](int r, int c) { return int(m_curves[std::size_t(r * Grid + c)][std::size_t(L)]); };
                const int a00 = curve(r0, c0), a01 = curve(r0, c1), a10 = curve(r1, c0), a11 = curve(r1, c1);
                const int upper = 256 * a00 + wx * (a01 - a00);
                const int lower = 256 * a10 + wx * (a11 - a10);
                int lifted = (256 * upper + wy * (lower - upper)) >> 16;
                if (parameters.clarity != 0)
                    lifted += detail;
                const std::int64_t offset = std::int64_t(sixteen ? 256 : 1) * (V + 1) * (lifted - L);
                for (int c = 0; c < channels; ++c) {
                    const std::int64_t s = p[c];
                    const std::int64_t v = (offset + s * (lifted + V + 1)) / (L + V + 1);
                    q[c] = static_cast<U>(std::clamp<std::int64_t>(v, 0, top));
                }
            }
        }
    });
    return true;
}

template <typename T>
bool FillLight<T const>::Process_8u(BaseData<unsigned char const> const* source, BaseData<unsigned char>* result,
                                    IppiRect const& rect, ADJUSTPARA& parameters, bool flag)
{
    return process(source, result, rect, parameters, flag);
}

template <typename T>
bool FillLight<T const>::Process_16u(BaseData<unsigned short const> const* source, BaseData<unsigned short>* result,
                                     IppiRect const& rect, ADJUSTPARA& parameters, bool flag)
{
    return process(source, result, rect, parameters, flag);
}

template class FillLight<unsigned char const>;
template class FillLight<unsigned short const>;

} // namespace HDREngine
