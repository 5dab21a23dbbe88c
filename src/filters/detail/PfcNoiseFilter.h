// The "AthentechPFCNoise" stage: for every layer with "PCNOn" set, the tile
// and a 16-pixel margin from its neighbours are filtered as one block by the
// master's noise engine, and the tile's own pixels are written back.
// Strength, detail and preset are the layer's options; ISO speed and camera
// model come from the image's EXIF data.
//
// A block's pixels depend only on block pixels within 14 of them, and the
// block's edges are either the image's own edges or at least 16 pixels away
// from every pixel written back; below the image's last row the block holds
// the image mirrored at that row. So a tile's pixels never depend on the
// tiling.
#pragma once

#include "autocorrect/PfcNoise.h"
#include "pipe/stages/LayerFilter.h"

#include <QRect>

struct PfcNoiseRecord;

class PfcNoiseFilter : public LayerFilter
{
public:
    QString name() override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    bool needsMainLayerCopy() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // The block filtered for a tile's active area `tileRect` (inclusive) in
    // an image of `image` size: the area grown by 16 on every side and
    // clipped to the image; one reaching the last row keeps 16 rows below
    // it; then the height is rounded up to a multiple of 32.
    static QRect blockRegion(const QRect& tileRect, QSize image);

    // Copies between the preceding stage's tiles and the block buffer. Rows
    // below the image read it mirrored at its last row; pixels with no tile
    // keep what the buffer held.
    static void readTiledBuf(void* record, _PfcNPixel* buffer);
    static void writeTiledBuf(void* record, _PfcNPixel* buffer);
};

// Registers the stage with the pipes' stage registry.
void registerNoiseStages();
