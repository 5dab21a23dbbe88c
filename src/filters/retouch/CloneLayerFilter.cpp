#include "filters/retouch/CloneLayerFilter.h"

#include "filters/base/PlaneSamples.h"
#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/stages/TileProcessingRect.h"
#include "pipe/engine/TileStack.h"
#include "settings/ICloneRegion.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

SettingsLayer* cloneLayer(ProcessingSettings const& settings)
{
    return settings.layers.value(Settings::kHealCloneLayerId);
}

SettingsRegion* checkedRegion(SettingsRegion* region)
{
    if (!region)
        THROW_BERROR(QStringLiteral("Region is NULL"), BError::eNullRegion);
    return region;
}

// The region as a clone-mode spot, or null.
ICloneRegion* cloneSpot(SettingsRegion* region)
{
    auto* spot = dynamic_cast<ICloneRegion*>(region);
    return spot && spot->compositionMode() == ICloneRegion::kClone ? spot : nullptr;
}

AssetPtr<TileStack> ownStack(StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(QStringLiteral("Tile stack is NULL"), BError::eNullStack);
    return stack;
}

// Halves go up (towards positive).
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

} // namespace

CloneLayerFilter::~CloneLayerFilter() = default;

QString CloneLayerFilter::name()
{
    return QStringLiteral("CloneLayer");
}

bool CloneLayerFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    SettingsLayer* layer = cloneLayer(settings);
    if (!layer || !layer->enabled() || layer->regions.isEmpty())
        return false;
    for (SettingsRegion* region : layer->regions)
        if (cloneSpot(region))
            return true;
    return false;
}

bool CloneLayerFilter::isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return needsToRun(settings, pipe);
}

QList<BaseAssetPtr> CloneLayerFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                    StackTile& tile)
{
    QList<BaseAssetPtr> assets;
    if (!needsToRun(settings, pipe))
        return assets;
    addDependentTiles(settings, pipe, tile, assets);
    const BaseAssetPtr own = ownStack(tile)->tileAtXY(tile.x(), tile.y(), step() - 1);
    if (own && !assets.contains(own))
        assets.append(own);
    return assets;
}

void CloneLayerFilter::addDependentTiles(ProcessingSettings const& settings, PipeSettings const& pipe,
                                         StackTile& tile, QList<BaseAssetPtr>& assets) const
{
    SettingsLayer* layer = cloneLayer(settings);
    if (settings.layers.size() < 2 || !layer)
        return;
    AssetPtr<TileStack> stack = ownStack(tile);
    for (SettingsRegion* region : layer->regions) {
        ICloneRegion* spot = cloneSpot(checkedRegion(region));
        if (!spot || !region->alphaInTile(tile, layer, pipe))
            continue;
        assets.append(region->dependencies(AssetPtr<VersionAsset>()));
        for (const AssetPtr<StackTile>& source : stack->tilesIn(calculateROI(pipe, tile, spot), step() - 1))
            assets.append(source);
    }
}

QRect CloneLayerFilter::calculateROI(PipeSettings const& pipe, StackTile& tile, ICloneRegion const* region) const
{
    const QSize active = tile.activeSize();
    QRect rect(tile.x() - pipe.pad, tile.y() - pipe.pad, active.width() + 2 * pipe.pad,
               active.height() + 2 * pipe.pad);
    if (region) {
        const double scale = double(1 << pipe.mip);
        const QPoint offset = region->offset();
        rect.translate(roundHalfUp(offset.x() / scale), roundHalfUp(offset.y() / scale));
    }
    return rect;
}

void CloneLayerFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    if (!needsToRun(settings, pipe))
        return;
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    BImage* image = tile.image();
    if (!image || !image->isFormat(1, tw, th, 3, 2, true, p)) {
        BImage* made = new BImage(1, tw, th, 3, 2, true, p);
        tile.setImage(made, true);
        delete image;
        image = made;
    }
    if (!image)
        THROW_BERROR(QStringLiteral("Tile image is NULL"), BError::eNullImage);
    SettingsLayer* layer = cloneLayer(settings);
    if (!layer)
        THROW_BERROR(QStringLiteral("NULL Layer"), BError::eNullLayer);

    AutoUser user;
    QList<BaseAssetPtr> sources;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        StackTile::waitValid(asset.get(), user);
        if (dynamic_cast<StackTile*>(asset.get()))
            sources.append(asset);
    }
    AssetPtr<StackTile> input = ownStack(tile)->tileAtXY(tile.x(), tile.y(), step() - 1);
    if (!input || !input->image())
        THROW_BERROR(QStringLiteral("NULL image"), BError::eNullImage);
    image->copy(input->image());

    QList<SettingsRegion*> spots;
    for (SettingsRegion* region : layer->regions) {
        checkedRegion(region);
        if (region->enabled() && cloneSpot(region) && region->alphaInTile(tile, layer, pipe))
            spots.append(region);
    }
    if (spots.isEmpty())
        return;
    TileProcessingRect rect(sources, pipe.tileSize, p);
    std::unique_ptr<BImage> mask(new BImage(1, tw, th, 1, 2, false, p));
    for (SettingsRegion* region : spots) {
        mask->clear(0, 0, 0);
        cloneRegion(pipe, tile, rect, region, mask.get(), layer);
    }
}

void CloneLayerFilter::cloneRegion(PipeSettings const& pipe, StackTile& tile, TileProcessingRect& sources,
                                   SettingsRegion* region, BImage* mask, SettingsLayer* layer) const
{
    if (!region->renderAlpha(tile, mask, pipe, false, layer)) {
        qDebug("Throwing from CloneLayerFilter::cloneRegion - Region asset wasn't ready. :-(");
        throw TMReturnStatus(TMReturnStatus::Again);
    }
    const QSize input = ownStack(tile)->steps().stepSizes.value(step() - 1);
    const QRect d = calculateROI(pipe, tile, nullptr);
    const QRect s = calculateROI(pipe, tile, dynamic_cast<ICloneRegion*>(region));
    const int p = pipe.pad;
    BImage* out = tile.image();
    const int rows = std::min(d.height(), s.height());
    const int columns = std::min(d.width(), s.width());
    AssetPtr<StackTile> source;
    QRect sourceArea;
    for (int j = 0; j < rows; ++j) {
        const quint16* alpha = reinterpret_cast<const quint16*>(mask->origin8 + qint64(j - p) * mask->rowBytes) - p;
        const int sy = std::clamp(s.top() + j, 0, input.height() - 1);
        for (int i = 0; i < columns; ++i) {
            const quint32 a = alpha[i];
            if (a == 0)
                continue;
            const int sx = std::clamp(s.left() + i, 0, input.width() - 1);
            if (!source || !sourceArea.contains(sx, sy)) {
                source = sources.tileAtXY(sx, sy);
                if (!source || !source->image())
                    THROW_BERROR(QStringLiteral("Old tile list"), BError::eOldTileList);
                sourceArea = QRect(source->x(), source->y(), pipe.tileSize.width(), pipe.tileSize.height());
            }
            BImage* in = source->image();
            for (int k = 0; k < 3; ++k) {
                quint16* target = planeSample(out, k, i - p, j - p);
                const quint32 value = *planeSample(in, k, sx - source->x(), sy - source->y());
                *target = quint16((quint32(*target) * (65535u - a) + value * a) >> 16);
            }
        }
    }
}
