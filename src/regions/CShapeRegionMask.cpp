// The shape's share of a layer's mask: the feathered mask image of the
// full-resolution shape (computed once per shape state by the version's
// region images) sampled into each pipe tile at the tile's pyramid level
// and through its step's transform.
#include "regions/CShapeRegionImpl.h"

#include "filters/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "library/VersionAsset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QDebug>
#include <QTransform>

#include <algorithm>
#include <vector>

#include <emmintrin.h>

namespace {

// The transform of the pipe step the tile is rendering.
QTransform shapeStepTransform(StackTile& tile)
{
    const AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return QTransform();
    const QVector<QTransform>& transforms = stack->steps().stepTransforms;
    const int step = tile.currentStep();
    return step >= 0 && step < transforms.size() ? transforms[step] : QTransform();
}

// The layer opacity as a 16.16 factor; a stored value outside 0..1 is
// clamped, as the layer's own fill is, so the product stays in 32 bits.
quint32 shapeOpacityFactor(SettingsLayer* layer)
{
    if (!layer || !layer->options || !layer->options->contains(FactoryOption::layerOpacity, 0))
        return 65536;
    bool ok = false;
    const double v = layer->options->getDouble(FactoryOption::layerOpacity, 0, ok);
    if (!ok)
        return 65536;
    return quint32(int(std::min(std::max(v, 0.0), 1.0) * 65536));
}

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
    const QRectF mapped = shapeStepTransform(tile).mapRect(bounds);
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
    const QTransform t = shapeStepTransform(tile);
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
    const int wc0 = direct ? c0 : 0, wc1 = direct ? c1 : maskW - 1;
    const int wr0 = direct ? r0 : 0, wr1 = direct ? r1 : maskH - 1;
    const int th = std::max(1, mask->tileHeight), tw = std::max(1, mask->tileWidth);
    // The tiles found once, by grid cell, for the sampling below.
    const int tx0 = wc0 / tw, ty0 = wr0 / th;
    const int columns = std::max(0, wc1 / tw - tx0 + 1);
    struct Cell
    {
        BImageTileAsset* tile = nullptr;
        BImage* image = nullptr;
    };
    std::vector<Cell> cells(size_t(columns) * size_t(std::max(0, wr1 / th - ty0 + 1)));
    for (int ty = ty0 * th; ty <= wr1; ty += th)
        for (int tx = tx0 * tw; tx <= wc1; tx += tw)
            if (BImageTileAsset* maskTile = mask->tileAt(tx, ty)) {
                StackTile::waitValid(maskTile, tile.inUse());
                cells[size_t(ty / th - ty0) * size_t(columns) + size_t(tx / tw - tx0)] = {maskTile, maskTile->image()};
            }

    const quint32 factor = shapeOpacityFactor(layer);
    const bool add = (blendMode() == eAdditive) != invertsAlpha();
    MaskSampler sample(*mask);
    auto destination = [&](int x, int y) -> quint16& {
        return reinterpret_cast<quint16*>(alpha->origin8 + qint64(y - tile.y()) * alpha->rowBytes)[x - tile.x()];
    };
    if (direct) {
        const int rowEnd = std::min(maskH, (in.bottom() + 1 - mapped.top()) * e);
        const int colEnd = std::min(maskW, (in.right() + 1 - mapped.left()) * e);
        const int colStart = std::max(0, (in.left() - mapped.left()) * e);
        const bool wide = mask->bytesPerChannel == 2;
        int row = std::max(0, (in.top() - mapped.top()) * e);
        for (int y = in.top(); y <= in.bottom() && row < rowEnd; ++y, row += e) {
            quint16* d = &destination(in.left(), y);
            int x = in.left();
            int col = colStart;
            // Runs of columns within one mask tile, stepped by pointer.
            while (x <= in.right() && col < colEnd) {
                const Cell& cell = cells[size_t(row / th - ty0) * size_t(columns) + size_t(col / tw - tx0)];
                if (!cell.image)
                    break;
                BImageTileAsset* maskTile = cell.tile;
                const int tileEnd = std::min(colEnd, (col / tw + 1) * tw);
                const int steps = std::min((tileEnd - col + e - 1) / e, in.right() - x + 1);
                const quint8* source = cell.image->rowTable[row - maskTile->y];
                if (wide)
                    shapeMergeRun(d, reinterpret_cast<const quint16*>(source) + (col - maskTile->x), steps, e, factor,
                                  add);
                else
                    shapeMergeRun(d, source + (col - maskTile->x), steps, e, factor, add);
                d += steps;
                x += steps;
                col += steps * e;
            }
        }
        return true;
    }
    // The inverse is affine: mapped as QTransform::map maps, term by term,
    // so the samples are the same; each 2 x 2 block inside one mask tile is
    // read straight from its rows.
    const QTransform inverse = t.inverted();
    const double m11 = inverse.m11(), m21 = inverse.m21(), m12 = inverse.m12(), m22 = inverse.m22();
    const double dx = inverse.dx(), dy = inverse.dy();
    const bool wide = mask->bytesPerChannel == 2;
    auto rowSample = [wide](const quint8* row, int i) -> quint32 {
        return wide ? reinterpret_cast<const quint16*>(row)[i] : quint32(row[i]) * 257u;
    };
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            const double ux = m11 * x + m21 * y + dx;
            const double uy = m12 * x + m22 * y + dy;
            const double mx = ux * e - double(a.left()) * e;
            const double my = uy * e - double(a.top()) * e;
            if (mx < 0 || my < 0 || mx >= maskW - 1 || my >= maskH - 1)
                continue;
            const int i = int(mx), j = int(my);
            const double fx = mx - i, fy = my - j;
            quint32 s00, s10, s01, s11;
            const Cell& cell = cells[size_t(j / th - ty0) * size_t(columns) + size_t(i / tw - tx0)];
            if (cell.image && i + 1 < cell.tile->x + tw && j + 1 < cell.tile->y + th) {
                const quint8* top = cell.image->rowTable[j - cell.tile->y];
                const quint8* bottom = cell.image->rowTable[j + 1 - cell.tile->y];
                const int k = i - cell.tile->x;
                s00 = rowSample(top, k);
                s10 = rowSample(top, k + 1);
                s01 = rowSample(bottom, k);
                s11 = rowSample(bottom, k + 1);
            } else {
                s00 = sample.at(i, j);
                s10 = sample.at(i + 1, j);
                s01 = sample.at(i, j + 1);
                s11 = sample.at(i + 1, j + 1);
            }
            const double v = (1 - fy) * ((1 - fx) * s00 + fx * s10) + fy * ((1 - fx) * s01 + fx * s11);
            shapeMerge(destination(x, y), quint32(v), factor, add);
        }
    }
    return true;
}
