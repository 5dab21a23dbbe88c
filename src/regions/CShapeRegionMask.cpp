// The shape's share of a layer's mask: the feathered mask image of the
// full-resolution shape (computed once per shape state by the version's
// region images) sampled into each pipe tile at the tile's pyramid level
// and through its step's transform.
#include "regions/CShapeRegionImpl.h"

#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "library/versions/VersionAsset.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "regions/RegionTileMath.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QDebug>
#include <QTransform>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

// Reads a mask image sample by sample, remembering the tile it is in.
class MaskSampler
{
public:
    explicit MaskSampler(CRegionAlphaImgAsset& mask) : m_mask(mask), m_wide(mask.bytesPerChannel == 2) {}

    quint32 at(int x, int y)
    {
        if (!m_tile || x < m_tile->x || y < m_tile->y || x >= m_tile->x + m_tile->width
            || y >= m_tile->y + m_tile->height) {
            m_tile = m_mask.tileAt(x, y);
            if (!m_tile || !m_tile->image())
                return 0;
        }
        const quint8* row = m_tile->image()->rowTable[y - m_tile->y];
        const int i = x - m_tile->x;
        // An 8-bit sample spans the full 16-bit range (255 -> 65535), so a
        // fully covered pixel is fully in or fully cut out.
        return m_wide ? reinterpret_cast<const quint16*>(row)[i] : quint32(row[i]) * 257u;
    }

private:
    CRegionAlphaImgAsset& m_mask;
    const bool m_wide;
    BImageTileAsset* m_tile = nullptr;
};

inline void shapeMerge(quint16& d, quint32 s, quint32 factor, bool add)
{
    if (add)
        d = quint16(std::max<quint32>(d, (s * factor) >> 16));
    else
        d = quint16(std::min<quint32>(d, ((65535u - s) * factor) >> 16));
}

inline quint32 shapeSample(quint16 s)
{
    return s;
}

inline quint32 shapeSample(quint8 s)
{
    return quint32(s) * 257u;
}

// Eight mask samples widened to 16 bits (8-bit v becomes v * 257).
inline __m128i shapeLoad8(const quint16* s)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}

inline __m128i shapeLoad8(const quint8* s)
{
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    return _mm_unpacklo_epi8(v, v);
}

// Merges `steps` mask samples, `stride` apart, into consecutive samples.
// Adjacent samples (level 0) go eight at a time: with the factor f below
// 65536, (s * f) >> 16 is the high half of the 16-bit product; unsigned
// max and min come from saturating subtraction.
template <class Sample>
void shapeMergeRun(quint16* d, const Sample* s, int steps, int stride, quint32 factor, bool add)
{
    int i = 0;
    if (stride == 1) {
        const bool full = factor >= 65536;
        const __m128i f = _mm_set1_epi16(short(quint16(full ? 0 : factor)));
        const __m128i ones = _mm_set1_epi16(-1);
        for (; i + 8 <= steps; i += 8) {
            __m128i v = shapeLoad8(s + i);
            if (!add)
                v = _mm_xor_si128(v, ones); // 65535 - s
            if (!full)
                v = _mm_mulhi_epu16(v, f);
            __m128i* out = reinterpret_cast<__m128i*>(d + i);
            const __m128i old = _mm_loadu_si128(out);
            const __m128i merged = add ? _mm_add_epi16(_mm_subs_epu16(old, v), v)
                                       : _mm_sub_epi16(old, _mm_subs_epu16(old, v));
            _mm_storeu_si128(out, merged);
        }
    }
    s += i * stride;
    if (add) {
        for (; i < steps; ++i, s += stride)
            d[i] = quint16(std::max<quint32>(d[i], (shapeSample(*s) * factor) >> 16));
    } else {
        for (; i < steps; ++i, s += stride)
            d[i] = quint16(std::min<quint32>(d[i], ((65535u - shapeSample(*s)) * factor) >> 16));
    }
}

// One pipe tile's share of a shape's mask: where the mask lands in the
// tile, and the mask tiles under it, found once by grid cell.
struct ShapeMaskCell
{
    BImageTileAsset* tile = nullptr;
    BImage* image = nullptr;
};

struct ShapeMaskJob
{
    CRegionAlphaImgAsset* mask = nullptr;
    BImage* alpha = nullptr;
    int tileX = 0, tileY = 0;
    QRect in;     // the tile's pixels the mask's box covers
    QRect mapped; // the mask's box at the tile's level, through its step
    QRect box;    // the mask's box at the tile's level, before the step
    QTransform step;
    int e = 1; // full-resolution pixels per pixel of the level
    quint32 factor = 65536;
    std::vector<ShapeMaskCell> cells;
    int tx0 = 0, ty0 = 0, columns = 0, rows = 0, tw = 1, th = 1;

    quint16* pixel(int x, int y) const
    {
        return reinterpret_cast<quint16*>(alpha->origin8 + qint64(y - tileY) * alpha->rowBytes) + (x - tileX);
    }
};

// Finds the mask tiles over full-resolution columns c0..c1 and rows r0..r1,
// waiting for each.
void shapeFindMaskTiles(ShapeMaskJob& job, StackTile& tile, int c0, int c1, int r0, int r1)
{
    job.th = std::max(1, job.mask->tileHeight);
    job.tw = std::max(1, job.mask->tileWidth);
    job.tx0 = c0 / job.tw;
    job.ty0 = r0 / job.th;
    job.columns = std::max(0, c1 / job.tw - job.tx0 + 1);
    job.rows = std::max(0, r1 / job.th - job.ty0 + 1);
    job.cells.assign(size_t(job.columns) * size_t(job.rows), ShapeMaskCell());
    for (int ty = job.ty0 * job.th; ty <= r1; ty += job.th)
        for (int tx = job.tx0 * job.tw; tx <= c1; tx += job.tw)
            if (BImageTileAsset* maskTile = job.mask->tileAt(tx, ty)) {
                StackTile::waitValid(maskTile, tile.inUse());
                job.cells[size_t(ty / job.th - job.ty0) * size_t(job.columns) + size_t(tx / job.tw - job.tx0)] =
                    {maskTile, maskTile->image()};
            }
}

// An untransformed step: each output pixel reads the mask sample at its
// own place, a level's step apart.
void shapeDirectRows(const ShapeMaskJob& job, bool add)
{
    using Cell = ShapeMaskCell;
    const CRegionAlphaImgAsset* mask = job.mask;
    const int maskW = mask->width, maskH = mask->height, e = job.e;
    const QRect in = job.in, mapped = job.mapped;
    const std::vector<ShapeMaskCell>& cells = job.cells;
    const int tw = job.tw, th = job.th, tx0 = job.tx0, ty0 = job.ty0, columns = job.columns;
    const quint32 factor = job.factor;
    const int rowEnd = std::min(maskH, (in.bottom() + 1 - mapped.top()) * e);
    const int colEnd = std::min(maskW, (in.right() + 1 - mapped.left()) * e);
    const int colStart = std::max(0, (in.left() - mapped.left()) * e);
    const bool wide = mask->bytesPerChannel == 2;
    const int sampleBytes = wide ? 2 : 1;
    const int rowStart = std::max(0, (in.top() - mapped.top()) * e);
    // Pixel k of a row reads column colStart + k e. The columns go by
    // mask tile, each tile's rows top to bottom, so that reads stride
    // evenly through one tile at a time. A row stops at the first
    // tile without an image, as a left-to-right pass would.
    const int count = std::min(in.width(), colEnd > colStart ? (colEnd - colStart + e - 1) / e : 0);
    const int rowCount = rowEnd > rowStart ? std::min(in.height(), (rowEnd - rowStart + e - 1) / e) : 0;
    if (count <= 0 || rowCount <= 0)
        return;
    const int firstTile = colStart / tw - tx0, lastTile = (colStart + (count - 1) * e) / tw - tx0;
    std::vector<int> reach(size_t(job.rows), lastTile + 1);
    for (size_t band = 0; band < reach.size(); ++band)
        for (int c = firstTile; c <= lastTile; ++c)
            if (!cells[band * size_t(columns) + size_t(c)].image) {
                reach[band] = c;
                break;
            }
    for (int k = 0; k < count;) {
        const int col = colStart + k * e;
        const int c = col / tw - tx0;
        const int tileEnd = std::min(colEnd, (col / tw + 1) * tw);
        const int steps = std::min((tileEnd - col + e - 1) / e, count - k);
        const int runBytes = ((steps - 1) * e + 1) * sampleBytes;
        for (int n = 0, row = rowStart; n < rowCount; ++n, row += e) {
            const size_t band = size_t(row / th - ty0);
            if (c >= reach[band])
                continue;
            const Cell& cell = cells[band * size_t(columns) + size_t(c)];
            const quint8* source = cell.image->rowTable[row - cell.tile->y];
            // Short runs in rows a tile apart (and at reduced levels a
            // level's step apart) outrun the hardware's prefetch: ask
            // for the run a few rows ahead.
            const int ahead = row + std::max(2 * e, 8) - cell.tile->y;
            if (ahead < cell.image->height) {
                const quint8* next = cell.image->rowTable[ahead] + (col - cell.tile->x) * sampleBytes;
                for (int b = 0; b < runBytes; b += 64)
                    _mm_prefetch(reinterpret_cast<const char*>(next + b), _MM_HINT_T0);
            }
            quint16* d = job.pixel(in.left() + k, in.top() + n);
            if (wide)
                shapeMergeRun(d, reinterpret_cast<const quint16*>(source) + (col - cell.tile->x), steps, e, factor,
                              add);
            else
                shapeMergeRun(d, source + (col - cell.tile->x), steps, e, factor, add);
        }
        k += steps;
    }
}

// A turned or scaled step: each output pixel samples the mask bilinearly
// where the step's inverse lands. One pass per sample width and merge
// direction, each compiled with both fixed.
template <bool kWide, bool kAdd>
void shapeTurnedRows(const ShapeMaskJob& job, MaskSampler& sample)
{
    using Cell = ShapeMaskCell;
    const int e = job.e, maskW = job.mask->width, maskH = job.mask->height;
    const QRect in = job.in;
    const std::vector<ShapeMaskCell>& cells = job.cells;
    const int th = job.th, tw = job.tw, ty0 = job.ty0, tx0 = job.tx0, columns = job.columns;
    const quint32 factor = job.factor;
    // The inverse is affine: mapped as QTransform::map maps, term by term
    // and in its order ((m11 x + m21 y) + dx), so the samples are the same.
    // The column terms are taken once per tile and the row terms once per
    // row. Each 2 x 2 block inside one mask tile is read straight from the
    // two rows of the tile the previous pixel used, found again only when
    // the block leaves it; blocks across tile edges read through the cells.
    const QTransform inverse = job.step.inverted();
    const double m11 = inverse.m11(), m21 = inverse.m21(), m12 = inverse.m12(), m22 = inverse.m22();
    const double dx = inverse.dx(), dy = inverse.dy();
    const double scale = e, left = double(job.box.left()) * e, top = double(job.box.top()) * e;
    const double lastX = maskW - 1, lastY = maskH - 1;
    const int width = in.width();
    std::vector<double> columnX(size_t(std::max(0, width))), columnY(size_t(std::max(0, width)));
    for (int k = 0; k < width; ++k) {
        const int x = in.left() + k;
        columnX[size_t(k)] = m11 * x;
        columnY[size_t(k)] = m12 * x;
    }
    auto rowSample = [](const quint8* row, int i) -> quint32 {
        return kWide ? reinterpret_cast<const quint16*>(row)[i] : quint32(row[i]) * 257u;
    };
    auto cellSample = [&](int i, int j) -> quint32 {
        const Cell& cell = cells[size_t(j / th - ty0) * size_t(columns) + size_t(i / tw - tx0)];
        if (!cell.image)
            return sample.at(i, j);
        return rowSample(cell.image->rowTable[j - cell.tile->y], i - cell.tile->x);
    };
    for (int y = in.top(); y <= in.bottom(); ++y) {
        const double rowX = m21 * y, rowY = m22 * y;
        quint16* d = job.pixel(in.left(), y);
        // The mask tile of the last block: its rows, the columns i and
        // rows j whose blocks (i + 1, j + 1 too) lie inside it, and the
        // two rows of block row j; none yet.
        quint8* const* rows = nullptr;
        const quint8* upper = nullptr;
        const quint8* lower = nullptr;
        int blockRow = -1, firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1, tileLeft = 0, tileTop = 0;
        // Takes up the mask tile of the block at (i, j), or none.
        auto takeTile = [&](int i, int j) {
            const Cell& cell = cells[size_t(j / th - ty0) * size_t(columns) + size_t(i / tw - tx0)];
            blockRow = -1;
            if (cell.image) {
                rows = cell.image->rowTable;
                tileLeft = firstColumn = cell.tile->x;
                tileTop = firstRow = cell.tile->y;
                lastColumn = tileLeft + tw - 2;
                lastRow = tileTop + th - 2;
            } else {
                firstColumn = firstRow = 0;
                lastColumn = lastRow = -1;
            }
        };
        // The 2 x 2 block at (i, j) as s00, s10, s01, s11: from the
        // tile in hand, else from the block's own tile, taken up; a
        // block across tile edges reads through the cells.
        auto block = [&](int i, int j, quint32* s) {
            if (i < firstColumn || i > lastColumn || j < firstRow || j > lastRow) {
                takeTile(i, j);
                if (i > lastColumn || j > lastRow) {
                    s[0] = cellSample(i, j);
                    s[1] = cellSample(i + 1, j);
                    s[2] = cellSample(i, j + 1);
                    s[3] = cellSample(i + 1, j + 1);
                    return;
                }
            }
            if (j != blockRow) {
                blockRow = j;
                upper = rows[j - tileTop];
                lower = rows[j + 1 - tileTop];
            }
            const int c = i - tileLeft;
            s[0] = rowSample(upper, c);
            s[1] = rowSample(upper, c + 1);
            s[2] = rowSample(lower, c);
            s[3] = rowSample(lower, c + 1);
        };
        // Two pixels at a time: the same operations in the same order on
        // each lane, so each lane rounds as the one-pixel form below does.
        const __m128d rowXs = _mm_set1_pd(rowX), rowYs = _mm_set1_pd(rowY);
        const __m128d dxs = _mm_set1_pd(dx), dys = _mm_set1_pd(dy);
        const __m128d scales = _mm_set1_pd(scale), lefts = _mm_set1_pd(left), tops = _mm_set1_pd(top);
        const __m128d lastXs = _mm_set1_pd(lastX), lastYs = _mm_set1_pd(lastY);
        const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
        int k = 0;
        for (; k + 2 <= width; k += 2) {
            const __m128d ux = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(&columnX[size_t(k)]), rowXs), dxs);
            const __m128d uy = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(&columnY[size_t(k)]), rowYs), dys);
            const __m128d mx = _mm_sub_pd(_mm_mul_pd(ux, scales), lefts);
            const __m128d my = _mm_sub_pd(_mm_mul_pd(uy, scales), tops);
            const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(mx, zero), _mm_cmpge_pd(my, zero)),
                                              _mm_and_pd(_mm_cmplt_pd(mx, lastXs), _mm_cmplt_pd(my, lastYs)));
            const int lanes = _mm_movemask_pd(inside);
            if (lanes == 0)
                continue;
            const __m128i iv = _mm_cvttpd_epi32(mx), jv = _mm_cvttpd_epi32(my);
            const __m128d fx = _mm_sub_pd(mx, _mm_cvtepi32_pd(iv));
            const __m128d fy = _mm_sub_pd(my, _mm_cvtepi32_pd(jv));
            alignas(16) qint32 is[4], js[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(is), iv);
            _mm_store_si128(reinterpret_cast<__m128i*>(js), jv);
            const __m128d gx = _mm_sub_pd(one, fx), gy = _mm_sub_pd(one, fy);
            // Mostly both blocks lie in one block row of the tile in
            // hand: each sample pair of a block row comes in one load
            // and the pair of pixels is merged at once, as
            // shapeMergeRun merges.
            if (lanes == 3 && js[0] == js[1] && js[0] >= firstRow && js[0] <= lastRow && is[0] >= firstColumn
                && is[0] <= lastColumn && is[1] >= firstColumn && is[1] <= lastColumn) {
                if (js[0] != blockRow) {
                    blockRow = js[0];
                    upper = rows[blockRow - tileTop];
                    lower = rows[blockRow + 1 - tileTop];
                }
                const int c0 = is[0] - tileLeft, c1 = is[1] - tileLeft;
                // Lanes 0 and 1: s00 | s10 << bits above, s01 | s11 << bits below.
                auto pairOf = [](const quint8* row, int c) -> qint32 {
                    if (kWide) {
                        quint32 v;
                        std::memcpy(&v, row + 2 * c, 4);
                        return qint32(v);
                    }
                    quint16 v;
                    std::memcpy(&v, row + c, 2);
                    return qint32(v);
                };
                const __m128i above = _mm_set_epi32(0, 0, pairOf(upper, c1), pairOf(upper, c0));
                const __m128i below = _mm_set_epi32(0, 0, pairOf(lower, c1), pairOf(lower, c0));
                const int bits = kWide ? 16 : 8;
                const __m128i low = _mm_set1_epi32(kWide ? 0xffff : 0xff);
                // 8-bit v becomes v * 257 = v + (v << 8).
                auto widened = [](__m128i v) { return kWide ? v : _mm_add_epi32(v, _mm_slli_epi32(v, 8)); };
                const __m128d s00 = _mm_cvtepi32_pd(widened(_mm_and_si128(above, low)));
                const __m128d s10 = _mm_cvtepi32_pd(widened(_mm_srli_epi32(above, bits)));
                const __m128d s01 = _mm_cvtepi32_pd(widened(_mm_and_si128(below, low)));
                const __m128d s11 = _mm_cvtepi32_pd(widened(_mm_srli_epi32(below, bits)));
                const __m128d upperMix = _mm_add_pd(_mm_mul_pd(gx, s00), _mm_mul_pd(fx, s10));
                const __m128d lowerMix = _mm_add_pd(_mm_mul_pd(gx, s01), _mm_mul_pd(fx, s11));
                const __m128i v32 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(gy, upperMix), _mm_mul_pd(fy, lowerMix)));
                // The low halves of the two 32-bit results side by side.
                __m128i v = _mm_shufflelo_epi16(v32, _MM_SHUFFLE(3, 3, 2, 0));
                if (!kAdd)
                    v = _mm_xor_si128(v, _mm_set1_epi16(-1)); // 65535 - s
                if (factor < 65536)
                    v = _mm_mulhi_epu16(v, _mm_set1_epi16(short(quint16(factor))));
                quint32 pixels;
                std::memcpy(&pixels, d + k, 4);
                const __m128i old = _mm_cvtsi32_si128(qint32(pixels));
                const __m128i merged = kAdd ? _mm_add_epi16(_mm_subs_epu16(old, v), v)
                                            : _mm_sub_epi16(old, _mm_subs_epu16(old, v));
                pixels = quint32(_mm_cvtsi128_si32(merged));
                std::memcpy(d + k, &pixels, 4);
                continue;
            }
            quint32 a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            if (lanes & 1)
                block(is[0], js[0], a);
            if (lanes & 2)
                block(is[1], js[1], b);
            auto pair = [](quint32 p, quint32 q) { return _mm_cvtepi32_pd(_mm_set_epi32(0, 0, qint32(q), qint32(p))); };
            const __m128d upperMix = _mm_add_pd(_mm_mul_pd(gx, pair(a[0], b[0])), _mm_mul_pd(fx, pair(a[1], b[1])));
            const __m128d lowerMix = _mm_add_pd(_mm_mul_pd(gx, pair(a[2], b[2])), _mm_mul_pd(fx, pair(a[3], b[3])));
            const __m128i v = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(gy, upperMix), _mm_mul_pd(fy, lowerMix)));
            if (lanes & 1)
                shapeMerge(d[k], quint32(_mm_cvtsi128_si32(v)), factor, kAdd);
            if (lanes & 2)
                shapeMerge(d[k + 1], quint32(_mm_cvtsi128_si32(_mm_srli_si128(v, 4))), factor, kAdd);
        }
        for (; k < width; ++k) {
            const double ux = columnX[size_t(k)] + rowX + dx;
            const double uy = columnY[size_t(k)] + rowY + dy;
            const double mx = ux * scale - left;
            const double my = uy * scale - top;
            if (mx < 0 || my < 0 || mx >= lastX || my >= lastY)
                continue;
            const int i = int(mx), j = int(my);
            const double fx = mx - i, fy = my - j;
            quint32 q[4];
            block(i, j, q);
            const double v = (1 - fy) * ((1 - fx) * q[0] + fx * q[1]) + fy * ((1 - fx) * q[2] + fx * q[3]);
            shapeMerge(d[k], quint32(v), factor, kAdd);
        }
    }
}

} // namespace

bool CShapeRegionImpl::alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe)
{
    if (inputMode() == eCreating || !enabled())
        return false;
    const bool inverted = layer && layer->invertsRegions();
    setInvertsAlpha(inverted);
    if (inverted)
        return true;
    const double s = 1.0 / double(1 << pipe.mip);
    QRectF bounds = boundingRect().translated(getPos());
    bounds = QRectF(bounds.left() * s, bounds.top() * s, bounds.width() * s, bounds.height() * s);
    const QRectF mapped = regiontiles::stepTransform(tile).mapRect(bounds);
    return mapped.intersects(QRectF(tile.x(), tile.y(), pipe.tileSize.width(), pipe.tileSize.height()));
}

bool CShapeRegionImpl::alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int, int mip)
{
    if (!tile || inputMode() == eCreating || !enabled())
        return false;
    SettingsLayer* layer = settings ? settings->layerByID(layerId) : nullptr;
    const bool inverted = layer && layer->invertsRegions();
    setInvertsAlpha(inverted);
    if (inverted)
        return true;
    CShapeRegion* reduced = getMipShape(mip);
    if (!reduced)
        return false;
    return reduced->boundingRect().translated(reduced->getPos()).intersects(
        QRectF(tile->x, tile->y, tile->width, tile->height));
}

QList<BaseAssetPtr> CShapeRegionImpl::dependencies(const AssetPtr<VersionAsset>& version)
{
    if (!version)
        return {};
    return {version->regionAlphaImgAsset(this)};
}

bool CShapeRegionImpl::renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                                   SettingsLayer* layer)
{
    setInvertsAlpha(inverted);
    const int n = pipe.mip;
    const int e = 1 << n;
    CShapeRegion* m = getMipShape(n);
    if (!m || !alpha)
        return true;
    if (!pipe.version) {
        qDebug("CShapeRegion::renderAlpha: VersionAsset is NULL!");
        return true;
    }
    m->buildShape();
    const AssetPtr<CRegionAlphaImgAsset> mask(pipe.version->regionAlphaImgAsset(this));
    if (!mask) {
        qDebug("CShapeRegion::renderAlpha: the version has no mask images");
        return true;
    }
    if (mask->shape() && mask->shape()->getCacheString() != getCacheString())
        mask->updateRegion(this);
    StackTile::waitValid(mask.get(), tile.inUse());

    const QRect r(tile.x() - pipe.pad, tile.y() - pipe.pad, pipe.tileSize.width() + 2 * pipe.pad,
                  pipe.tileSize.height() + 2 * pipe.pad);
    const QPainterPath* path = m->shapePath();
    if (!path)
        return true;
    const int margin = int(1.5 * m->getFeatherRadius());
    const QRect outline = path->boundingRect().toRect();
    const QPoint p = m->getPos();
    const int maskW = mask->width, maskH = mask->height;
    const QRect a(outline.left() - margin + p.x(), outline.top() - margin + p.y(), maskW, maskH);
    const QTransform t = regiontiles::stepTransform(tile);
    const QRect mapped = t.mapRect(a);
    if (!r.intersects(mapped)) {
        if (!invertsAlpha())
            qDebug() << "CShapeRegion::renderAlpha  rects don't intersect (possible error), rTile = " << r;
        return true;
    }
    const QRect in = r & mapped;
    // The mask tiles under the work, full-resolution mask pixels.
    const int c0 = std::max(0, (in.left() - mapped.left()) * e);
    const int c1 = std::min(maskW - 1, (in.right() + 1 - mapped.left()) * e - 1);
    const int r0 = std::max(0, (in.top() - mapped.top()) * e);
    const int r1 = std::min(maskH - 1, (in.bottom() + 1 - mapped.top()) * e - 1);
    const bool direct = t.type() <= QTransform::TxTranslate;
    if (c0 > c1 || r0 > r1) {
        if (direct)
            return true;
    }
    // A transformed step samples wherever the inverse lands; wait for all.
    ShapeMaskJob job;
    job.mask = mask.get();
    if (direct)
        shapeFindMaskTiles(job, tile, c0, c1, r0, r1);
    else
        shapeFindMaskTiles(job, tile, 0, maskW - 1, 0, maskH - 1);
    job.alpha = alpha;
    job.tileX = tile.x();
    job.tileY = tile.y();
    job.in = in;
    job.mapped = mapped;
    job.box = a;
    job.step = t;
    job.e = e;
    job.factor = regiontiles::opacityFactor(layer);
    const bool add = (blendMode() == eAdditive) != invertsAlpha();
    if (direct) {
        shapeDirectRows(job, add);
        return true;
    }
    MaskSampler sample(*mask);
    if (mask->bytesPerChannel == 2) {
        if (add)
            shapeTurnedRows<true, true>(job, sample);
        else
            shapeTurnedRows<true, false>(job, sample);
    } else {
        if (add)
            shapeTurnedRows<false, true>(job, sample);
        else
            shapeTurnedRows<false, false>(job, sample);
    }
    return true;
}
