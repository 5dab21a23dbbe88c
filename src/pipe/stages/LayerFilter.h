// The base of every stage that honours layers. The stage runs once per
// layer on a tile: the base layer directly on the tile's image, every other
// layer into the tile's temporary image, which is then blended into the
// tile's image through the layer's alpha mask. Masks are made per tile when
// the prerequisites are asked, drawn by the regions when the stage runs, and
// kept in the stack tile for the following layer stages of the same run.
//
// Regions draw with SettingsRegion::renderAlpha: true means drawn; a region
// that must wait for an asset throws TMReturnStatus blocked on that asset's
// list (its assets stay in use, it is drawn when the run resumes); false
// means not drawn yet and the run is queued again.
#pragma once

#include "pipe/engine/PipeFilter.h"

class BImage;
class SettingsLayer;

class LayerFilter : public PipeFilter
{
public:
    // Layers start from the step's input (the main-layer image) rather than
    // from the result of earlier layers.
    virtual bool needsMainLayerCopy();
    virtual bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe,
                                 SettingsLayer* layer) = 0;
    // Base layer: in place in the tile's image. Other layers: the result in
    // the tile's temporary image, with the tile's blending flag set.
    virtual void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                          SettingsLayer* layer) = 0;
    virtual void allocateAlphaImages(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    virtual void renderAlphaImages(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    // Checks that every layer and region exists; adds nothing.
    virtual void addLayerAssets(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                QList<BaseAssetPtr>& assets);

    // Whether working out if the stage runs asks `layer`: not for a layer
    // above the base without an option list. The run reaches such a layer
    // only through its mask, which it never gets, while the stages throw for
    // a layer without options; settings may hold one all the same (a change
    // layer copied in as it is, a sidecar's layer without options).
    static bool asksLayer(SettingsLayer const* layer);
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    bool needsOriginalImage(ProcessingSettings const& settings, StackTile const& tile);
    // image = (image × (65535 − a) + a × layerResult) >> 16 wherever a ≠ 0,
    // over the padded area; throws BError 1003 "NULL image" for a null image.
    static void blendImagesWithAlpha(BImage* image, BImage const* layerResult, BImage const* alpha);
    static void doAlphaBlending(BImage* image, BImage const* layerResult, BImage const* alpha);
    static void doAlphaBlendingSIMD(BImage* image, BImage const* layerResult, BImage const* alpha);
};
