#include "filters/base/RegionBlurAssets.h"

#include "filters/base/RegionImageAssets.h"
#include "filters/base/RegionTaskSupport.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "settings/CShapeRegion.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <emmintrin.h>

#include <cmath>
#include <type_traits>
#include <vector>

using namespace regiontask;

namespace {

BImage* tileImage(BaseTileAsset* tile)
{
    auto* imageTile = dynamic_cast<BImageTileAsset*>(tile);
    return imageTile ? imageTile->image() : nullptr;
}

// Rows: the forward sweep reads the 8-bit source, the backward sweep the
// stored result. Each row is given tile by tile (`edge` samples each). N
// rows advance together so their independent chains overlap in the core.
template <int N, class T>
void blurRows(const std::vector<const quint8*>* source, const std::vector<T*>* row, int n, int edge,
              const RegionBlurCoefficients& c)
{
    if (n <= 0)
        return;
    int acc[N];
    for (int r = 0; r < N; ++r) {
        acc[r] = c.fromSource(source[r][0][0]);
        row[r][0][0] = T(c.toStored(acc[r]));
    }
    for (size_t t = 0; t < row[0].size(); ++t) {
        const quint8* in[N];
        T* out[N];
        for (int r = 0; r < N; ++r) {
            in[r] = source[r][t];
            out[r] = row[r][t];
        }
        const int end = std::min(edge, n - int(t) * edge);
        for (int i = t == 0 ? 1 : 0; i < end; ++i)
#pragma GCC unroll 4
            for (int r = 0; r < N; ++r) {
                acc[r] = c.step(acc[r], c.fromSource(in[r][i]));
                out[r][i] = T(c.toStored(acc[r]));
            }
    }
    for (int x = n - 2; x >= 0;) {
        T* out[N];
        for (int r = 0; r < N; ++r)
            out[r] = row[r][size_t(x / edge)];
        const int base = x / edge * edge;
        for (int i = x - base; i >= 0; --i)
#pragma GCC unroll 4
            for (int r = 0; r < N; ++r) {
                acc[r] = c.step(acc[r], c.toAccumulator(out[r][i]));
                out[r][i] = T(c.toStored(acc[r]));
            }
        x = base - 1;
    }
}

// One column step for eight 8-bit columns: a += ((sample << 7) - a) * k >>
// shift, the result (a >> 7) written back and returned as 16-bit lanes. The
// accumulators stay within 0 ... 255 << 7, so the difference fits 16 bits
// and its product with k (below 65536) is formed from 16-bit halves.
struct ColumnStep8
{
    ColumnStep8(int k, int shift)
        : k16(_mm_set1_epi16(short(k))),
          kHigh(_mm_set1_epi16(short(k >= 32768 ? -1 : 0))),
          shiftCount(_mm_cvtsi32_si128(shift))
    {
    }

    __m128i operator()(int* a, quint8* row) const
    {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4));
        const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)),
                                                  _mm_setzero_si128());
        const __m128i d = _mm_sub_epi16(_mm_slli_epi16(samples, 7), _mm_packs_epi32(a0, a1));
        const __m128i low = _mm_mullo_epi16(d, k16);
        // The signed high half, corrected when k read as signed is negative.
        const __m128i high = _mm_add_epi16(_mm_mulhi_epi16(d, k16), _mm_and_si128(d, kHigh));
        const __m128i n0 = _mm_add_epi32(a0, _mm_sra_epi32(_mm_unpacklo_epi16(low, high), shiftCount));
        const __m128i n1 = _mm_add_epi32(a1, _mm_sra_epi32(_mm_unpackhi_epi16(low, high), shiftCount));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), n0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 4), n1);
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(n0, 7), _mm_srai_epi32(n1, 7));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(v, v));
        return v;
    }

    __m128i k16;
    __m128i kHigh;
    __m128i shiftCount;
};

} // namespace

RegionBlurCoefficients::RegionBlurCoefficients(int featherRadius, bool sixteenBit)
    : sixteenBit(sixteenBit), shift(sixteenBit ? 12 : 16)
{
    const int h = (featherRadius + 1) / 2;
    const double a = std::exp(-2.3 / (h + 1.0));
    k = int(double(1 << shift) * (1.0 - a));
}

// ---------------------------------------------------------------------------

CBlurRowAsset::CBlurRowAsset(int band, AssetPtr<CRegionAlphaImgAsset> alpha, Allocator* allocator)
    : Asset(BaseAssetPtr(alpha), allocator), m_alpha(std::move(alpha)), m_band(band)
{
}

CBlurRowAsset::~CBlurRowAsset() = default;

TMReturnStatus CBlurRowAsset::run()
{
    AutoUser user;
    const AssetPtr<CRegionAlphaImgAsset> alpha = m_alpha;
    if (alpha)
        user.add(alpha.get());
    if (m_phase == 2) {
        allocator()->touchAsset(this);
        return finish(this, 0);
    }
    if (const int error = inputError(this))
        return finish(this, error);
    const AssetPtr<CRegionSourceImgAsset> source = alpha ? alpha->sourceImage() : AssetPtr<CRegionSourceImgAsset>();
    if (m_phase == 0) {
        if (!alpha) {
            qDebug("CBlurRowAsset::run() - Region Alpha Image is NULL.");
            return finish(this, 1);
        }
        if (!source) {
            qDebug("CBlurRowAsset::run() - no src image");
            return finish(this, 1);
        }
        pinAndWait(user, source.get());
        const QRect band(QPoint(m_band * alpha->tileHeight, 0), QPoint(m_band * alpha->tileHeight, INT_MAX / 2));
        m_sourceTiles = source->tilesIn(band);
        const QList<BaseTileAsset*> alphaTiles = alpha->tilesIn(band);
        const char* failure = nullptr;
        if (m_sourceTiles.isEmpty())
            failure = "CBlurRowAsset::run() - No source tiles";
        else if (alphaTiles.isEmpty())
            failure = "CBlurRowAsset::run() - No destination tiles";
        for (BaseTileAsset* tile : m_sourceTiles) {
            if (failure)
                break;
            if (!tile)
                failure = "CBlurRowAsset::run() - Source tile is NULL";
            else if (!tileImage(tile))
                failure = "CBlurRowAsset::run() - Source tile's BImage is NULL";
        }
        for (BaseTileAsset* tile : alphaTiles) {
            if (failure)
                break;
            if (!tile)
                failure = "CBlurRowAsset::run() - Destination tile is NULL";
            else if (!tileImage(tile))
                failure = "CBlurRowAsset::run() - Destination tile's BImage is NULL";
        }
        if (!failure && !alpha->shape())
            failure = "CBlurRowAsset::run() - Shape object is NULL";
        if (failure) {
            qDebug("%s", failure);
            m_sourceTiles.clear();
            return finish(this, 1);
        }
        m_phase = 1;
    }

    pinAndWait(user, source.get());
    for (BaseTileAsset* tile : m_sourceTiles)
        pinAndWait(user, tile);
    const int top = m_band * alpha->tileHeight;
    const QList<BaseTileAsset*> alphaTiles = alpha->tilesIn(QRect(QPoint(top, 0), QPoint(top, INT_MAX / 2)));
    for (BaseTileAsset* tile : alphaTiles)
        user.add(tile);
    const bool sixteen = alphaTiles.first()->bytesPerChannel == 2;
    const RegionBlurCoefficients c(alpha->shape()->getFeatherRadius(), sixteen);
    const int w = alpha->width;
    const int bottom = std::min(top + alpha->tileHeight, alpha->height);
    // Four rows at a time, then the rest one by one.
    constexpr int kRows = 4;
    std::vector<const quint8*> in[kRows];
    std::vector<quint8*> out[kRows];
    std::vector<quint16*> out16[kRows];
    for (int y = top; y < bottom;) {
        const int rows = bottom - y >= kRows ? kRows : 1;
        for (int r = 0; r < rows; ++r) {
            in[r].clear();
            out[r].clear();
            out16[r].clear();
            for (BaseTileAsset* tile : m_sourceTiles)
                in[r].push_back(tileImage(tile)->rowTable[y + r - top]);
            for (BaseTileAsset* tile : alphaTiles) {
                out[r].push_back(tileImage(tile)->rowTable[y + r - top]);
                out16[r].push_back(reinterpret_cast<quint16*>(out[r].back()));
            }
        }
        if (sixteen)
            rows == kRows ? blurRows<kRows>(in, out16, w, alpha->tileWidth, c)
                          : blurRows<1>(in, out16, w, alpha->tileWidth, c);
        else
            rows == kRows ? blurRows<kRows>(in, out, w, alpha->tileWidth, c)
                          : blurRows<1>(in, out, w, alpha->tileWidth, c);
        y += rows;
    }
    m_valid.store(true);
    m_phase = 2;
    allocator()->touchAsset(this);
    return finish(this, 0);
}

// ---------------------------------------------------------------------------

CBlurColAsset::CBlurColAsset(int band, AssetPtr<CRegionAlphaImgAsset> alpha, Allocator* allocator)
    : Asset(BaseAssetPtr(alpha), allocator), m_alpha(std::move(alpha)), m_band(band)
{
}

CBlurColAsset::~CBlurColAsset() = default;

void CBlurColAsset::scaleToRange(int low, int top)
{
    m_min = low;
    m_max = top;
    m_phase.store(2);
    m_valid.store(false);
}

TMReturnStatus CBlurColAsset::run()
{
    AutoUser user;
    const AssetPtr<CRegionAlphaImgAsset> alpha = m_alpha;
    if (alpha)
        user.add(alpha.get());
    switch (m_phase.load()) {
    case 0: {
        if (!alpha) {
            qDebug("CBlurColAsset::run() - Region Alpha Image is NULL.");
            return finish(this, 1);
        }
        const int left = m_band * alpha->tileWidth;
        m_tiles = alpha->tilesIn(QRect(QPoint(0, left), QPoint(INT_MAX / 2, left)));
        const char* failure = nullptr;
        if (m_tiles.isEmpty())
            failure = "CBlurColAsset::run() - No source tiles";
        for (BaseTileAsset* tile : m_tiles) {
            if (failure)
                break;
            if (!tile)
                failure = "CBlurColAsset::run() - Source tile is NULL";
            else if (!tileImage(tile))
                failure = "CBlurColAsset::run() - Source tile's BImage is NULL";
        }
        if (!failure && !alpha->shape())
            failure = "CBlurColAsset::run() - Shape object is NULL";
        if (failure) {
            qDebug("%s", failure);
            m_tiles.clear();
            return finish(this, 1);
        }
        m_min = INT_MAX;
        m_max = INT_MIN;
        m_phase.store(1);
    }
        [[fallthrough]];
    case 1:
        for (BaseTileAsset* tile : m_tiles)
            user.add(tile);
        blur();
        break;
    case 2:
        for (BaseTileAsset* tile : m_tiles)
            user.add(tile);
        rescale();
        break;
    default:
        break;
    }
    m_valid.store(true);
    m_phase.store(3);
    allocator()->touchAsset(this);
    return finish(this, 0);
}

void CBlurColAsset::blur()
{
    CRegionAlphaImgAsset* alpha = m_alpha.get();
    const bool sixteen = m_tiles.first()->bytesPerChannel == 2;
    const RegionBlurCoefficients c(alpha->shape()->getFeatherRadius(), sixteen);
    const int h = alpha->height;
    const int width = std::min(alpha->tileWidth, alpha->width - m_band * alpha->tileWidth);
    const int edge = alpha->tileHeight;
    // All columns of the band advance together, row by row, so memory is
    // walked along rows; each column keeps its own accumulator.
    std::vector<BImage*> images;
    for (BaseTileAsset* tile : m_tiles)
        images.push_back(tileImage(tile));
    auto rowAt = [&](int y) { return images[size_t(y / edge)]->rowTable[y % edge]; };
    std::vector<int> acc(size_t(std::max(width, 0)));
    const int k = c.k, shift = c.shift;
    int* a = acc.data();
    auto visit = [&](auto* sample0) {
        using T = std::remove_pointer_t<decltype(sample0)>;
        // 8-bit samples are held as value x 128; the sample size is fixed
        // here so the loops over the row vectorise.
        constexpr int scale = sizeof(T) == 2 ? 0 : 7;
        // 8-bit columns go eight at a time; the rest one by one.
        const int vectorWidth = sizeof(T) == 1 ? width / 8 * 8 : 0;
        const ColumnStep8 step8(k, shift);
        const T* first = reinterpret_cast<const T*>(rowAt(0));
        for (int x = 0; x < width; ++x)
            a[x] = int(first[x]) << scale;
        for (int y = 1; y < h; ++y) {
            T* row = reinterpret_cast<T*>(rowAt(y));
            for (int x = 0; x < vectorWidth; x += 8)
                step8(a + x, reinterpret_cast<quint8*>(row + x));
            for (int x = vectorWidth; x < width; ++x) {
                a[x] += ((int(row[x]) << scale) - a[x]) * k >> shift;
                row[x] = T(a[x] >> scale);
            }
        }
        int low = m_min, high = m_max;
        __m128i lowV = _mm_set1_epi16(0x7FFF), highV = _mm_set1_epi16(-0x8000);
        for (int y = h - 2; y >= 0; --y) {
            T* row = reinterpret_cast<T*>(rowAt(y));
            for (int x = 0; x < vectorWidth; x += 8) {
                const __m128i v = step8(a + x, reinterpret_cast<quint8*>(row + x));
                lowV = _mm_min_epi16(lowV, v);
                highV = _mm_max_epi16(highV, v);
            }
            for (int x = vectorWidth; x < width; ++x) {
                a[x] += ((int(row[x]) << scale) - a[x]) * k >> shift;
                const int v = a[x] >> scale;
                row[x] = T(v);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        if (vectorWidth > 0 && h > 1) {
            alignas(16) qint16 lows[8], highs[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lows), lowV);
            _mm_store_si128(reinterpret_cast<__m128i*>(highs), highV);
            for (int i = 0; i < 8; ++i) {
                low = std::min(low, int(lows[i]));
                high = std::max(high, int(highs[i]));
            }
        }
        m_min = low;
        m_max = high;
    };
    if (sixteen)
        visit(static_cast<quint16*>(nullptr));
    else
        visit(static_cast<quint8*>(nullptr));
}

void CBlurColAsset::rescale()
{
    CRegionAlphaImgAsset* alpha = m_alpha.get();
    const bool sixteen = !m_tiles.isEmpty() && m_tiles.first()->bytesPerChannel == 2;
    const int full = sixteen ? 65535 : 255;
    const int low = m_min;
    const int top = m_max;
    // A band of one value everywhere (a shape filling its box without
    // feather) has no range to stretch: what reaches the lowest value is
    // inside. Without any value (one-pixel-high images) everything is 0.
    const bool flat = top <= low && low != INT_MAX;
    const qint32 range = qint32(quint32(top) - quint32(low));
    const int e = flat ? 0 : int(double(full) / double(range) * 32768.0 + 0.5);
    auto scaled = [&](int v) -> int {
        if (flat)
            return v >= low ? full : 0;
        const qint64 d = v > low ? qint64(v) - low : 0;
        const qint64 p = d * e;
        if (sixteen)
            return p > INT_MAX || p < 0 ? 65535 : int(p >> 15);
        return p > 0x7FFFFF || p < 0 ? 255 : int(p >> 15);
    };
    // 8-bit samples take their value from a table of all 256.
    quint8 table[256];
    if (!sixteen)
        for (int v = 0; v < 256; ++v)
            table[v] = quint8(scaled(v));
    for (BaseTileAsset* tile : m_tiles) {
        BImage* image = tileImage(tile);
        const int right = std::min(alpha->tileWidth, alpha->width - tile->x);
        for (int y = 0; y < tile->height; ++y) {
            quint8* row = image->rowTable[y];
            if (sixteen) {
                auto* row16 = reinterpret_cast<quint16*>(row);
                for (int x = 0; x < right; ++x)
                    row16[x] = quint16(scaled(row16[x]));
            } else {
                for (int x = 0; x < right; ++x)
                    row[x] = table[row[x]];
            }
        }
    }
}
