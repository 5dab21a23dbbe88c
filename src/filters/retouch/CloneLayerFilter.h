// The clone spots of a version: regions of the heal/clone layer in clone
// mode copy the pixels found at their offset into the spot, blended through
// the spot's feathered mask. Every spot reads the stage's input, so spots
// never copy each other's results; where spots overlap, the higher region
// id is blended last. Heal-mode spots are left to the healing renderer of
// the next stage. Settings changes of layers or regions re-render from this
// stage's step, so its name and place matter beyond it.
#pragma once

#include "pipe/engine/PipeFilter.h"

#include <QRect>

class BImage;
class ICloneRegion;
class SettingsLayer;
class SettingsRegion;
class TileProcessingRect;

class CloneLayerFilter : public PipeFilter
{
public:
    ~CloneLayerFilter() override;

    QString name() override;
    // The heal/clone layer is enabled and holds a clone-mode region (enabled
    // or not).
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The spots' mask assets and the input tiles under their sources, then
    // the input tile at this tile's place.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    virtual void addDependentTiles(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                   QList<BaseAssetPtr>& assets) const;
    // The tile's padded area, or with a region the area its pixels come
    // from: moved by the offset at the pipe's level, halves rounded up.
    virtual QRect calculateROI(PipeSettings const& pipe, StackTile& tile, ICloneRegion const* region) const;
    // Blends one spot into the tile through `mask` (cleared by the caller).
    virtual void cloneRegion(PipeSettings const& pipe, StackTile& tile, TileProcessingRect& sources,
                             SettingsRegion* region, BImage* mask, SettingsLayer* layer) const;
};
