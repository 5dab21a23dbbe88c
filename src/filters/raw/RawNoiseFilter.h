// The "RawNoise" stage on the processor: cleans the full-size mosaic before
// demosaicing. An impulse pass removes hot and dead photosites and single
// spikes; an optional smoothing pass, whose threshold follows the shot's ISO
// speed, blends flat neighbourhoods towards their median.
#pragma once

#include "pipe/engine/PipeFilter.h"

class SettingsLayer;

class RawNoiseFilter : public PipeFilter
{
public:
    // What a run needs, read from the base layer and the EXIF data.
    struct Parameters
    {
        bool smooth = false;
        int threshold = 400; // T
        int blend = 50;      // b
        int limit = 200;     // L
        int grx = 0;
        int gry = 0;
    };

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

protected:
    // False when the tile holds no mosaic ("dataFormat" other than 0).
    static bool isMosaic(StackTile& tile);
    // Options, derived values and the tile's colour phase; waits for the
    // EXIF asset (TMReturnStatus while it is not ready).
    static Parameters parameters(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    // The base layer with its option list, or BError 1001 / 1002.
    static SettingsLayer* baseLayer(ProcessingSettings const& settings);
};
