#include "filters/detail/USMFilter.h"

#include "core/base/SimdLevel.h"
#include "filters/base/BaseLayerOptions.h"
#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <vector>

namespace {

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
    OptionList* options = baseLayerOptions(settings);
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
    const int r = blurRadius(baseLayerOptions(settings), pipe, tile);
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
    OptionList* options = baseLayerOptions(settings);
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
constexpr int kStrip = 128;
// Output rows per horizontal band: the band's column sums are four 4-lane
// vectors.
constexpr int kBand = 16;

// The compiler's vector arithmetic, for both instruction sets.
typedef quint32 U32x4 __attribute__((vector_size(16)));
typedef quint32 U32x8 __attribute__((vector_size(32)));
typedef qint32 I32x8 __attribute__((vector_size(32)));
typedef qint64 I64x4 __attribute__((vector_size(32)));
typedef quint64 U64x2 __attribute__((vector_size(16)));
typedef quint64 U64x4 __attribute__((vector_size(32)));
typedef double F64x2 __attribute__((vector_size(16)));
typedef double F64x4 __attribute__((vector_size(32)));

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
    int tileColumns = 0;          // tile columns the source columns come from
    // Three plane rows per source row and tile column.
    std::vector<const quint16*> planes;
    const BImage* own = nullptr;
    BImage* out = nullptr;
    double strength = 0, scale = 0;
};

// Rows ahead of the luminance whose source samples are fetched early: the
// rows of a strip lie a tile row apart in memory, too far for the
// processor to guess.
constexpr int kAhead = 8;

// The order in which the 64-bit lanes of the column sums take eight
// columns: pairs from each half, which widen without crossing halves.
constexpr int kColumnOrder[2][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}};

// The pixel's own luminance on the blur's scale, so a flat area or a radius
// of 0 keeps its value exactly.
inline double gainFor(double blur, qint64 luma, double strength)
{
    const double l = double(luma) / 256.0;
    return ((l - blur) * strength + l) / l;
}

// The blur's vector code is written once, in USMFilterLanes.h, and built
// twice: as plain SSE2 and under the AVX2 target, each copy with the few
// operations below that the two instruction sets do differently.
namespace sse2 {

struct Ops
{
    // Sixteen samples times w as 32-bit products: pixels 0–3, 8–11 in
    // `low`, 4–7, 12–15 in `high` (the order of the wider set's halves).
    [[gnu::always_inline]] static void products(const quint16* from, quint16 w, U32x8& low, U32x8& high)
    {
        const __m128i k = _mm_set1_epi16(short(w));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
        const __m128i aLow = _mm_mullo_epi16(a, k), aHigh = _mm_mulhi_epu16(a, k);
        const __m128i bLow = _mm_mullo_epi16(b, k), bHigh = _mm_mulhi_epu16(b, k);
        low = U32x8(__builtin_shufflevector(U32x4(_mm_unpacklo_epi16(aLow, aHigh)),
                                            U32x4(_mm_unpacklo_epi16(bLow, bHigh)), 0, 1, 2, 3, 4, 5, 6, 7));
        high = U32x8(__builtin_shufflevector(U32x4(_mm_unpackhi_epi16(aLow, aHigh)),
                                             U32x4(_mm_unpackhi_epi16(bLow, bHigh)), 0, 1, 2, 3, 4, 5, 6, 7));
    }

    // Lanes 0, 1, 4, 5 and 2, 3, 6, 7 of s, sign-extended to 64 bits.
    [[gnu::always_inline]] static void widen(const I32x8& s, U64x4& first, U64x4& second)
    {
        const __m128i a = __m128i(__builtin_shufflevector(s, s, 0, 1, 2, 3));
        const __m128i b = __m128i(__builtin_shufflevector(s, s, 4, 5, 6, 7));
        const __m128i aSign = _mm_srai_epi32(a, 31), bSign = _mm_srai_epi32(b, 31);
        first = U64x4(__builtin_shufflevector(U64x2(_mm_unpacklo_epi32(a, aSign)),
                                              U64x2(_mm_unpacklo_epi32(b, bSign)), 0, 1, 2, 3));
        second = U64x4(__builtin_shufflevector(U64x2(_mm_unpackhi_epi32(a, aSign)),
                                               U64x2(_mm_unpackhi_epi32(b, bSign)), 0, 1, 2, 3));
    }

    // Four 32-bit integers or samples to double; four doubles in 0..65535
    // truncated to samples.
    [[gnu::always_inline]] static void toDoubles(const qint32* from, F64x4& to)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        to = F64x4(__builtin_shufflevector(F64x2(_mm_cvtepi32_pd(v)), F64x2(_mm_cvtepi32_pd(_mm_srli_si128(v, 8))),
                                           0, 1, 2, 3));
    }

    [[gnu::always_inline]] static void samplesToDoubles(const quint16* from, F64x4& to)
    {
        const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                                             _mm_setzero_si128());
        to = F64x4(__builtin_shufflevector(F64x2(_mm_cvtepi32_pd(v)), F64x2(_mm_cvtepi32_pd(_mm_srli_si128(v, 8))),
                                           0, 1, 2, 3));
    }

    [[gnu::always_inline]] static void storeSamples(quint16* to, const F64x4& v)
    {
        const __m128i low = _mm_cvttpd_epi32(__m128d(__builtin_shufflevector(v, v, 0, 1)));
        const __m128i high = _mm_cvttpd_epi32(__m128d(__builtin_shufflevector(v, v, 2, 3)));
        // Without an unsigned pack: shift into the signed range and back.
        const __m128i shifted = _mm_sub_epi32(_mm_unpacklo_epi64(low, high), _mm_set1_epi32(32768));
        const __m128i packed = _mm_packs_epi32(shifted, shifted);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_xor_si128(packed, _mm_set1_epi16(short(0x8000))));
    }
};

#include "filters/detail/USMFilterLanes.h"

} // namespace sse2

// GCC switches the instruction set for what follows; clang takes the same
// target as an attribute of every function that follows.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

struct Ops
{
    [[gnu::always_inline]] static void products(const quint16* from, quint16 w, U32x8& low, U32x8& high)
    {
        const __m256i k = _mm256_set1_epi16(short(w));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i productLow = _mm256_mullo_epi16(s, k), productHigh = _mm256_mulhi_epu16(s, k);
        low = U32x8(_mm256_unpacklo_epi16(productLow, productHigh));
        high = U32x8(_mm256_unpackhi_epi16(productLow, productHigh));
    }

    [[gnu::always_inline]] static void widen(const I32x8& s, U64x4& first, U64x4& second)
    {
        const __m256i v = __m256i(s), sign = _mm256_srai_epi32(v, 31);
        first = U64x4(_mm256_unpacklo_epi32(v, sign));
        second = U64x4(_mm256_unpackhi_epi32(v, sign));
    }

    [[gnu::always_inline]] static void toDoubles(const qint32* from, F64x4& to)
    {
        to = F64x4(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))));
    }

    [[gnu::always_inline]] static void samplesToDoubles(const quint16* from, F64x4& to)
    {
        to = F64x4(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)))));
    }

    [[gnu::always_inline]] static void storeSamples(quint16* to, const F64x4& v)
    {
        const __m128i samples = _mm256_cvttpd_epi32(__m256d(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi32(samples, samples));
    }
};

#include "filters/detail/USMFilterLanes.h"

} // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
} // namespace

USMFilter::Lanes USMFilter::widestLanes()
{
    return simd::has(simd::Level::Avx2) ? Lanes::Avx2 : Lanes::Sse2;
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
    // A processor without AVX2 runs the SSE2 copy whatever is asked.
    if (lanes == Lanes::Avx2 && widestLanes() == Lanes::Avx2)
        avx2::blurTile(job);
    else
        sse2::blurTile(job);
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
