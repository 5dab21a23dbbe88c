// The "FillLight" stage: brightens dark parts of the image and leaves
// bright ones alone. Each pixel is multiplied by 2^(amount·r²), r falling
// from 1 for black to 0 at the range's share of white, by the pixel's own
// light level. Holds no state.
#pragma once

#include "pipe/stages/LayerFilter.h"

class FillLightFilter : public LayerFilter
{
public:
    QString name() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // The layer's range, or the base layer's when an adjustment layer has
    // none of its own.
    static float effectiveRange(ProcessingSettings const& settings, SettingsLayer const* layer);
    // The padded tile from `source` into `destination` (may be the same);
    // white is 16383 for camera RAW sources, else 65535.
    static void apply(BImage const* source, BImage* destination, double amount, float range, int white);
};
