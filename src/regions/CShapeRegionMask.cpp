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
    for (int ty = (wr0 / th) * th; ty <= wr1; ty += th)
        for (int tx = (wc0 / tw) * tw; tx <= wc1; tx += tw)
            if (BImageTileAsset* maskTile = mask->tileAt(tx, ty))
                StackTile::waitValid(maskTile, tile.inUse());

    const quint32 factor = shapeOpacityFactor(layer);
    const bool add = (blendMode() == eAdditive) != invertsAlpha();
    MaskSampler sample(*mask);
    auto destination = [&](int x, int y) -> quint16& {
        return reinterpret_cast<quint16*>(alpha->origin8 + qint64(y - tile.y()) * alpha->rowBytes)[x - tile.x()];
    };
    if (direct) {
        const int rowEnd = std::min(maskH, (in.bottom() + 1 - mapped.top()) * e);
        const int colEnd = std::min(maskW, (in.right() + 1 - mapped.left()) * e);
        int row = std::max(0, (in.top() - mapped.top()) * e);
        for (int y = in.top(); y <= in.bottom() && row < rowEnd; ++y, row += e) {
            int col = std::max(0, (in.left() - mapped.left()) * e);
            for (int x = in.left(); x <= in.right() && col < colEnd; ++x, col += e)
                shapeMerge(destination(x, y), sample.at(col, row), factor, add);
        }
        return true;
    }
    const QTransform inverse = t.inverted();
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            const QPointF u = inverse.map(QPointF(x, y));
            const double mx = u.x() * e - double(a.left()) * e;
            const double my = u.y() * e - double(a.top()) * e;
            if (mx < 0 || my < 0 || mx >= maskW - 1 || my >= maskH - 1)
                continue;
            const int i = int(mx), j = int(my);
            const double fx = mx - i, fy = my - j;
            const double v = (1 - fy) * ((1 - fx) * sample.at(i, j) + fx * sample.at(i + 1, j))
                             + fy * ((1 - fx) * sample.at(i, j + 1) + fx * sample.at(i + 1, j + 1));
            shapeMerge(destination(x, y), quint32(v), factor, add);
        }
    }
    return true;
}
