#include "filters/USMFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileMapper.h"
#include "pipe/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/AutoUser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

OptionList* baseOptions(ProcessingSettings const& settings)
{
    SettingsLayer* base = settings.layerByID(0);
    return base ? base->options : nullptr;
}

inline const quint16* sampleRow(BImage const* image, int k, int y)
{
    return reinterpret_cast<const quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                            + qint64(k) * image->planeBytes);
}

// 0.2126 R + 0.7152 G + 0.0722 B in units of 1/256, the weights in
// 1/65536 (summing to 65536), rounded.
inline qint64 lumaUnits(quint32 r, quint32 g, quint32 b)
{
    return qint64((r * 13933u + g * 46871u + b * 4732u + 128u) >> 8);
}

inline quint16 toSample(double v)
{
    if (!(v > 0.0))
        return 0;
    return v > 65535.0 ? quint16(65535) : quint16(v);
}

} // namespace

QString USMFilter::name()
{
    return QStringLiteral("USM");
}

bool USMFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    OptionList* options = baseOptions(settings);
    if (!options)
        return false;
    bool ok = false;
    return options->getBool(FactoryOption::lc_enabled, 0, ok);
}

bool USMFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool USMFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

int USMFilter::radiusFor(int r0, int width)
{
    const qint64 r = ((qint64(r0) * width) >> 10) + 2;
    return int(std::clamp<qint64>(r & ~qint64(3), 0, kMaxRadius));
}

int USMFilter::reflect(int v, int size)
{
    if (v < 0)
        return std::min(-v, size - 1);
    if (v >= size)
        return std::max(2 * size - v - 1, 0);
    return v;
}

QSize USMFilter::inputSize(StackTile& tile) const
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack || step() <= 0)
        return QSize();
    return stack->steps().stepSizes.value(step() - 1);
}

int USMFilter::blurRadius(OptionList* options, PipeSettings const&, StackTile& tile)
{
    int r0 = 50;
    if (options) {
        bool ok = false;
        r0 = options->getInt(FactoryOption::lc_radius, 0, ok);
    }
    return radiusFor(r0, inputSize(tile).width());
}

QList<BaseAssetPtr> USMFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                             StackTile& tile)
{
    QList<BaseAssetPtr> assets;
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return assets;
    assets.append(stack);
    const QSize in = inputSize(tile);
    const int r = blurRadius(baseOptions(settings), pipe, tile);
    const int m = r + 3 * pipe.pad;
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height();
    auto edges = [](int low, int high, int size) {
        if (reflect(high, size) < low)
            low = reflect(high, size);
        if (reflect(low, size) > high)
            high = reflect(low, size);
        return std::make_pair(low, high);
    };
    const auto columns = edges(tile.x() - m, tile.x() + tw + m - 1, in.width());
    const auto rows = edges(tile.y() - m, tile.y() + th + m - 1, in.height());
    const QRect area(QPoint(columns.first, rows.first), QPoint(columns.second, rows.second));
    for (const AssetPtr<StackTile>& source : stack->tilesIn(area, step() - 1))
        assets.append(source);
    return assets;
}

void USMFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), pad = pipe.pad;
    BImage* out = tile.image();
    if (!out || !out->isFormat(1, tw, th, 3, 2, true, pad)) {
        out = new BImage(1, tw, th, 3, 2, true, pad);
        tile.setImage(out, true);
    }
    AutoUser user;
    QList<BaseAssetPtr> assets;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        assets.append(asset);
        StackTile::waitValid(asset.get(), user);
    }
    const TileMapper sources(assets, pipe.mip);
    OptionList* options = baseOptions(settings);
    const int r = blurRadius(options, pipe, tile);
    double strength = 0.15;
    if (options) {
        bool ok = false;
        strength = options->getInt(FactoryOption::lc_strength, 0, ok) * 0.003;
    }
    const int prev = step() - 1;
    render([&sources, prev](int column, int row) { return sources.imageAt(column, row, prev); }, inputSize(tile),
           QPoint(tile.x(), tile.y()), r, strength, out);
}

namespace {

// Source columns per luminance strip: a strip's luminance for every source
// row stays in the second-level cache while the column sums run over it.
constexpr int kStrip = 64;
// Output rows per horizontal band: the band's column sums are four 4-lane
// vectors.
constexpr int kBand = 16;

// The compiler's vector arithmetic, so the blur is written once and built
// twice below: as plain SSE2 and under the AVX2 target.
typedef quint16 U16x4 __attribute__((vector_size(8)));
typedef quint16 U16x8 __attribute__((vector_size(16)));
typedef quint16 U16x16 __attribute__((vector_size(32)));
typedef quint32 U32x8 __attribute__((vector_size(32)));
typedef qint32 I32x4 __attribute__((vector_size(16)));
typedef qint32 I32x8 __attribute__((vector_size(32)));
typedef qint64 I64x4 __attribute__((vector_size(32)));
typedef quint64 U64x4 __attribute__((vector_size(32)));
typedef double F64x4 __attribute__((vector_size(32)));

template <typename V>
[[gnu::always_inline]] inline void load(V& v, const void* from)
{
    std::memcpy(&v, from, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void store(void* to, const V& v)
{
    std::memcpy(to, &v, sizeof v);
}

// lumaUnits of eight neighbouring pixels.
[[gnu::always_inline]] inline void lumaEight(const quint16* r, const quint16* g, const quint16* b, qint32* out)
{
    U16x8 r16, g16, b16;
    load(r16, r);
    load(g16, g);
    load(b16, b);
    const U32x8 l = (__builtin_convertvector(r16, U32x8) * 13933u + __builtin_convertvector(g16, U32x8) * 46871u
                     + __builtin_convertvector(b16, U32x8) * 4732u + 128u)
                    >> 8;
    store(out, l);
}

// lumaUnits of sixteen neighbouring pixels. The samples widen by
// interleaving with zeros inside each half, which leaves the pixels in the
// order 0–3, 8–11 and 4–7, 12–15 until the end.
[[gnu::always_inline]] inline void widenHalves(const quint16* from, U32x8& low, U32x8& high)
{
    U16x16 s;
    load(s, from);
    const U16x16 zero = {};
    low = U32x8(__builtin_shufflevector(s, zero, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27));
    high = U32x8(__builtin_shufflevector(s, zero, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31));
}

[[gnu::always_inline]] inline void lumaSixteen(const quint16* r, const quint16* g, const quint16* b, qint32* out)
{
    U32x8 rLow, rHigh, gLow, gHigh, bLow, bHigh;
    widenHalves(r, rLow, rHigh);
    widenHalves(g, gLow, gHigh);
    widenHalves(b, bLow, bHigh);
    const U32x8 low = (rLow * 13933u + gLow * 46871u + bLow * 4732u + 128u) >> 8;
    const U32x8 high = (rHigh * 13933u + gHigh * 46871u + bHigh * 4732u + 128u) >> 8;
    store(out, __builtin_shufflevector(low, high, 0, 1, 2, 3, 8, 9, 10, 11));
    store(out + 8, __builtin_shufflevector(low, high, 4, 5, 6, 7, 12, 13, 14, 15));
}

// Sums below 2^63 to double, rounded once as a plain conversion rounds:
// each 32-bit half converts exactly through the 2^52 exponent, and their
// sum is the one rounding.
[[gnu::always_inline]] inline void toDouble(F64x4& out, const U64x4& v)
{
    const quint64 exponent = 0x4330000000000000ull;
    const double offset = 4503599627370496.0;
    const F64x4 high = F64x4((v >> 32) | exponent) - offset;
    const F64x4 low = F64x4((v & 0xffffffffull) | exponent) - offset;
    out = high * 4294967296.0 + low;
}

// A run of neighbouring source columns from one tile column, in order
// (step 1) or mirrored at an image edge (step −1).
struct ColumnRun
{
    int first, count, slot, x, step;
};

// One tile's blur: source rows and columns are the tile's rows and columns
// with the pad and the radius on both sides, mirrored into the image.
struct TileBlur
{
    int r = 0, pad = 0;
    int cols = 0, rows = 0;       // outputs, pad included
    int width = 0, height = 0;    // source columns and rows
    int stride = 0;               // source columns rounded up to 8
    std::vector<ColumnRun> runs;  // by first column
    int tileColumns = 0;                // tile columns the source columns come from
    std::vector<const quint16*> planes; // three plane rows per source row and slot
    const BImage* own = nullptr;
    BImage* out = nullptr;
    double strength = 0, scale = 0;
};

// Luminance of source row i for columns [s0, s1), into `out`.
[[gnu::always_inline]] inline void stripLuma(const TileBlur& job, int i, int s0, int s1, size_t firstRun, qint32* out)
{
    const quint16* const* rowPlanes = job.planes.data() + size_t(i) * size_t(job.tileColumns) * 3;
    for (size_t k = firstRun; k < job.runs.size() && job.runs[k].first < s1; ++k) {
        const ColumnRun& run = job.runs[k];
        const int a = std::max(run.first, s0), n = std::min(run.first + run.count, s1) - a;
        const quint16* const* p = rowPlanes + run.slot * 3;
        const int x = run.x + (a - run.first) * run.step;
        qint32* to = out + (a - s0);
        if (run.step == 1 && n >= 16) {
            // The last sixteen overlap the ones before rather than leave a
            // tail.
            for (int q = 0;; q += 16) {
                const int at = std::min(q, n - 16);
                lumaSixteen(p[0] + x + at, p[1] + x + at, p[2] + x + at, to + at);
                if (at == n - 16)
                    break;
            }
        } else if (run.step == 1 && n >= 8) {
            lumaEight(p[0] + x, p[1] + x, p[2] + x, to);
            lumaEight(p[0] + x + n - 8, p[1] + x + n - 8, p[2] + x + n - 8, to + n - 8);
        } else {
            for (int q = 0; q < n; ++q) {
                const int xq = x + q * run.step;
                to[q] = qint32(lumaUnits(p[0][xq], p[1][xq], p[2][xq]));
            }
        }
    }
}

// Rows ahead of the luminance whose source samples are fetched early: the
// rows of a strip lie a tile row apart in memory, too far for the
// processor to guess.
constexpr int kAhead = 8;

[[gnu::always_inline]] inline void prefetchStrip(const TileBlur& job, int i, int s0, int s1, size_t firstRun)
{
    const quint16* const* rowPlanes = job.planes.data() + size_t(i) * size_t(job.tileColumns) * 3;
    for (size_t k = firstRun; k < job.runs.size() && job.runs[k].first < s1; ++k) {
        const ColumnRun& run = job.runs[k];
        const int a = std::max(run.first, s0), b = std::min(run.first + run.count, s1) - 1;
        const quint16* const* p = rowPlanes + run.slot * 3;
        const int xa = run.x + (a - run.first) * run.step, xb = run.x + (b - run.first) * run.step;
        const int low = std::min(xa, xb), high = std::max(xa, xb);
        #pragma GCC unroll 4
        for (int q = 0; q < 3; ++q)
            for (int x = low; x < high + 32; x += 32)
                __builtin_prefetch(p[q] + std::min(x, high));
    }
}

// The tent as running second differences over a line of samples s:
// d += s[i] − 2·s[i−r−1] + s[i−2r−2], t += d; then t is the tent sum
// centred on i − r, with samples before the line counting 0. The three
// phases leave out the terms that lie before the line.

// One row of eight source columns of a strip. The 64-bit lanes take the
// columns in the order kColumnOrder (pairs from each half, which widen
// without crossing halves).
constexpr int kColumnOrder[2][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}};

template <bool kSecond, bool kThird>
[[gnu::always_inline]] inline void columnStep(const qint32* luma, int i, int r, U64x4 (&d)[2], U64x4 (&t)[2])
{
    I32x8 s;
    load(s, luma + size_t(i) * 8);
    if (kSecond) {
        I32x8 back;
        load(back, luma + size_t(i - r - 1) * 8);
        s -= back + back;
    }
    if (kThird) {
        I32x8 back;
        load(back, luma + size_t(i - 2 * r - 2) * 8);
        s += back;
    }
    const I32x8 sign = s >> 31;
    d[0] += U64x4(__builtin_shufflevector(s, sign, 0, 8, 1, 9, 4, 12, 5, 13));
    d[1] += U64x4(__builtin_shufflevector(s, sign, 2, 10, 3, 11, 6, 14, 7, 15));
    t[0] += d[0];
    t[1] += d[1];
}

[[gnu::always_inline]] inline void columnStepAt(const qint32* luma, int i, int r, U64x4 (&d)[2], U64x4 (&t)[2])
{
    if (i >= 2 * r + 2)
        columnStep<true, true>(luma, i, r, d, t);
    else if (i >= r + 1)
        columnStep<true, false>(luma, i, r, d, t);
    else
        columnStep<false, false>(luma, i, r, d, t);
}

// Four rows of four lanes into four lanes of four rows.
[[gnu::always_inline]] inline void transpose(const U64x4 (&rows)[4], U64x4 (&columns)[4])
{
    const U64x4 low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 2, 6);
    const U64x4 high01 = __builtin_shufflevector(rows[0], rows[1], 1, 5, 3, 7);
    const U64x4 low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 2, 6);
    const U64x4 high23 = __builtin_shufflevector(rows[2], rows[3], 1, 5, 3, 7);
    columns[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    columns[1] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    columns[2] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    columns[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}

// Eight source columns of one strip down every source row; output row
// k = i − 2r goes to its band of `vt`, where `vt` is the first column's
// place in band 0. Output rows go four at a time, turned into four-row
// vectors of each column.
[[gnu::always_inline]] inline void columnBlock(const TileBlur& job, const qint32* luma, quint64* vt, size_t bandStride)
{
    const int r = job.r, n = job.height, firstOut = 2 * r;
    U64x4 d[2] = {}, t[2] = {};
    int i = 0;
    for (const int second = std::min(r + 1, firstOut); i < second; ++i)
        columnStep<false, false>(luma, i, r, d, t);
    for (; i < firstOut; ++i)
        columnStep<true, false>(luma, i, r, d, t);
    for (; i + 4 <= n; i += 4) {
        U64x4 rows[2][4];
        #pragma GCC unroll 4
        for (int e = 0; e < 4; ++e) {
            columnStepAt(luma, i + e, r, d, t);
            rows[0][e] = t[0];
            rows[1][e] = t[1];
        }
        const int k = i - firstOut;
        quint64* at = vt + size_t(k / kBand) * bandStride + size_t(k % kBand);
        #pragma GCC unroll 4
        for (int h = 0; h < 2; ++h) {
            U64x4 columns[4];
            transpose(rows[h], columns);
            #pragma GCC unroll 4
            for (int e = 0; e < 4; ++e)
                store(at + kColumnOrder[h][e] * kBand, columns[e]);
        }
    }
    for (; i < n; ++i) {
        columnStepAt(luma, i, r, d, t);
        const int k = i - firstOut;
        quint64* at = vt + size_t(k / kBand) * bandStride + size_t(k % kBand);
        #pragma GCC unroll 4
        for (int h = 0; h < 2; ++h)
            #pragma GCC unroll 4
            for (int e = 0; e < 4; ++e)
                at[kColumnOrder[h][e] * kBand] = t[h][e];
    }
}

// Sixteen output rows of one band along every source column; output column
// c − 2r goes to `blur` (the blurred luminance, one row of `cols` per
// output row).
template <bool kSecond, bool kThird>
[[gnu::always_inline]] inline void bandColumns(const quint64* band, int from, int to, int r, double scale, int cols,
                                               U64x4 (&d)[4], U64x4 (&t)[4], double* blur)
{
    for (int c = from; c < to; ++c) {
        #pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            U64x4 s;
            load(s, band + size_t(c) * kBand + 4 * q);
            if (kSecond) {
                U64x4 back;
                load(back, band + size_t(c - r - 1) * kBand + 4 * q);
                s -= back + back;
            }
            if (kThird) {
                U64x4 back;
                load(back, band + size_t(c - 2 * r - 2) * kBand + 4 * q);
                s += back;
            }
            d[q] += s;
            t[q] += d[q];
        }
        if (c >= 2 * r)
            #pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                F64x4 blurred;
                toDouble(blurred, t[q]);
                blurred *= scale;
                #pragma GCC unroll 4
                for (int e = 0; e < 4; ++e)
                    blur[size_t(4 * q + e) * size_t(cols) + size_t(c - 2 * r)] = blurred[e];
            }
    }
}

[[gnu::always_inline]] inline void bandRow(const TileBlur& job, const quint64* band, double* blur)
{
    const int r = job.r, n = job.width;
    const int second = std::min(r + 1, n), third = std::min(2 * r + 2, n);
    U64x4 d[4] = {}, t[4] = {};
    bandColumns<false, false>(band, 0, second, r, job.scale, job.cols, d, t, blur);
    bandColumns<true, false>(band, second, third, r, job.scale, job.cols, d, t, blur);
    bandColumns<true, true>(band, third, n, r, job.scale, job.cols, d, t, blur);
}

// The pixel's own luminance on the blur's scale, so a flat area or a radius
// of 0 keeps its value exactly.
inline double gainFor(double blur, qint64 luma, double strength)
{
    const double l = double(luma) / 256.0;
    return ((l - blur) * strength + l) / l;
}

// Rows [k0, k1) of the output from their band's blurred luminance.
[[gnu::always_inline]] inline void gainRows(const TileBlur& job, const double* blur, int k0, int k1)
{
    const int pad = job.pad, cols = job.cols;
    for (int k = k0; k < k1; ++k) {
        const int y = k - pad;
        const quint16* src[3] = {sampleRow(job.own, 0, y) - pad, sampleRow(job.own, 1, y) - pad,
                                 sampleRow(job.own, 2, y) - pad};
        quint16* dst[3] = {const_cast<quint16*>(sampleRow(job.out, 0, y)) - pad,
                           const_cast<quint16*>(sampleRow(job.out, 1, y)) - pad,
                           const_cast<quint16*>(sampleRow(job.out, 2, y)) - pad};
        const double* blurred = blur + size_t(k - k0) * size_t(cols);
        int c = 0;
        for (; c + 8 <= cols; c += 8) {
            qint32 luma[8];
            lumaEight(src[0] + c, src[1] + c, src[2] + c, luma);
            #pragma GCC unroll 4
            for (int half = 0; half < 8; half += 4) {
                const int at = c + half;
                F64x4 b;
                load(b, blurred + at);
                I32x4 own;
                load(own, luma + half);
                const F64x4 l = __builtin_convertvector(own, F64x4) / 256.0;
                const F64x4 f = ((l - b) * job.strength + l) / l;
                #pragma GCC unroll 4
                for (int p = 0; p < 3; ++p) {
                    U16x4 in;
                    load(in, src[p] + at);
                    F64x4 v = __builtin_convertvector(__builtin_convertvector(in, I32x4), F64x4) * f;
                    // toSample: NaN and below 0 to 0, above 65535 to 65535,
                    // else truncated.
                    v = F64x4(I64x4(v) & (v > 0.0));
                    v = v < 65535.0 ? v : 65535.0;
                    store(dst[p] + at, __builtin_convertvector(__builtin_convertvector(v, I32x4), U16x4));
                }
            }
        }
        for (; c < cols; ++c) {
            const double f = gainFor(blurred[c], lumaUnits(src[0][c], src[1][c], src[2][c]), job.strength);
            for (int p = 0; p < 3; ++p)
                dst[p][c] = toSample(src[p][c] * f);
        }
    }
}

// The whole blur and gain of one tile: luminance strip by strip with the
// column sums of each strip, then band by band the row sums and the gain.
[[gnu::always_inline]] inline void blurTile(const TileBlur& job)
{
    std::unique_ptr<qint32[]> luma(new qint32[size_t(job.height) * kStrip]);
    const int bands = (job.rows + kBand - 1) / kBand;
    const size_t bandStride = size_t(job.stride) * kBand;
    // Every place is written by the column sums but the rows past the last
    // output row of the last band, which the row sums read and never use.
    std::unique_ptr<quint64[]> vt(new quint64[size_t(bands) * bandStride]);
    if (job.rows % kBand)
        std::fill(vt.get() + size_t(bands - 1) * bandStride, vt.get() + size_t(bands) * bandStride, 0);
    size_t firstRun = 0;
    for (int s0 = 0; s0 < job.width; s0 += kStrip) {
        const int s1 = std::min(s0 + kStrip, job.width);
        const int blocks = (s1 - s0 + 7) / 8;
        while (job.runs[firstRun].first + job.runs[firstRun].count <= s0)
            ++firstRun;
        for (int i = 0; i < job.height; ++i) {
            if (i + kAhead < job.height)
                prefetchStrip(job, i + kAhead, s0, s1, firstRun);
            alignas(32) qint32 row[kStrip];
            stripLuma(job, i, s0, s1, firstRun, row);
            std::fill(row + (s1 - s0), row + blocks * 8, 0);
            for (int b = 0; b < blocks; ++b)
                std::memcpy(luma.get() + (size_t(b) * size_t(job.height) + size_t(i)) * 8, row + 8 * b,
                            8 * sizeof(qint32));
        }
        for (int b = 0; b < blocks; ++b)
            columnBlock(job, luma.get() + size_t(b) * size_t(job.height) * 8, vt.get() + size_t(s0 + 8 * b) * kBand, bandStride);
    }
    std::unique_ptr<double[]> blur(new double[size_t(job.cols) * kBand]);
    for (int k0 = 0; k0 < job.rows; k0 += kBand) {
        bandRow(job, vt.get() + size_t(k0 / kBand) * bandStride, blur.get());
        gainRows(job, blur.get(), k0, std::min(k0 + kBand, job.rows));
    }
}

__attribute__((target("avx2"))) void blurTileAvx2(const TileBlur& job)
{
    blurTile(job);
}

void blurTileSse2(const TileBlur& job)
{
    blurTile(job);
}

} // namespace

USMFilter::Lanes USMFilter::widestLanes()
{
    static const Lanes widest = __builtin_cpu_supports("avx2") ? Lanes::Avx2 : Lanes::Sse2;
    return widest;
}

void USMFilter::render(const std::function<BImage*(int, int)>& source, QSize in, QPoint origin, int r,
                       double strength, BImage* out, Lanes lanes)
{
    const int w = in.width(), h = in.height();
    if (w <= 0 || h <= 0)
        return;
    const int tw = out->width, th = out->height, pad = out->padColumns;
    TileBlur job;
    job.r = r;
    job.pad = pad;
    job.cols = tw + 2 * pad;
    job.rows = th + 2 * pad;
    job.width = job.cols + 2 * r;
    job.height = job.rows + 2 * r;
    job.stride = (job.width + 7) & ~7;
    const int left = origin.x() - pad - r, top = origin.y() - pad - r;

    // Source columns as runs inside tile columns, so each source row is read
    // straight from its tiles.
    int firstColumn = INT_MAX, lastColumn = -1;
    for (int j = 0; j < job.width; ++j) {
        const int sx = reflect(left + j, w);
        const int column = sx / tw, x = sx % tw;
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
        if (!job.runs.empty()) {
            ColumnRun& run = job.runs.back();
            const int next = run.x + run.count * run.step;
            if (run.slot == column && (next == x || (run.count == 1 && run.x - 1 == x))) {
                if (run.count == 1)
                    run.step = x - run.x;
                ++run.count;
                continue;
            }
        }
        job.runs.push_back({j, 1, column, x, 1});
    }
    job.tileColumns = lastColumn - firstColumn + 1;
    std::vector<char> used(size_t(job.tileColumns), 0);
    for (ColumnRun& run : job.runs) {
        run.slot -= firstColumn;
        used[size_t(run.slot)] = 1;
    }

    // The tiles each source row passes, asked for once each.
    std::vector<int> tileRow(size_t(job.height)), rowIn(size_t(job.height));
    for (int i = 0; i < job.height; ++i) {
        const int sy = reflect(top + i, h);
        tileRow[size_t(i)] = sy / th;
        rowIn[size_t(i)] = sy % th;
    }
    const int firstRow = *std::min_element(tileRow.begin(), tileRow.end());
    const int lastRow = *std::max_element(tileRow.begin(), tileRow.end());
    std::vector<BImage*> images(size_t(job.tileColumns) * size_t(lastRow - firstRow + 1), nullptr);
    job.planes.assign(size_t(job.height) * size_t(job.tileColumns) * 3, nullptr);
    for (int i = 0; i < job.height; ++i)
        for (int slot = 0; slot < job.tileColumns; ++slot) {
            if (!used[size_t(slot)])
                continue;
            BImage*& image = images[size_t(tileRow[size_t(i)] - firstRow) * size_t(job.tileColumns) + size_t(slot)];
            if (!image)
                image = source(firstColumn + slot, tileRow[size_t(i)]);
            for (int k = 0; k < 3; ++k)
                job.planes[(size_t(i) * size_t(job.tileColumns) + size_t(slot)) * 3 + size_t(k)] =
                    sampleRow(image, k, rowIn[size_t(i)]);
        }

    job.own = source(origin.x() / tw, origin.y() / th);
    job.out = out;
    job.strength = strength;
    job.scale = 1.0 / (double(r + 1) * double(r + 1) * double(r + 1) * double(r + 1) * 256.0);
    if (lanes == Lanes::Avx2)
        blurTileAvx2(job);
    else
        blurTileSse2(job);
}

bool USMFilterCL::isOpenCL(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

StackTile::PixelFormat USMFilterCL::pixelFormat(ProcessingSettings const&, PipeSettings const&)
{
    return StackTile::e16BitFormat;
}

void USMFilterCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    USMFilter::run(settings, pipe, tile);
}
