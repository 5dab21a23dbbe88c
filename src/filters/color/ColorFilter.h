// The "Color" stage: per layer, red, green and blue gains, then a hue shift
// and a saturation change (with an optional vibrance term that lifts medium
// saturations most) in the HSV or HSL model. Region layers blend their own
// result through their mask. Holds no state.
#pragma once

#include "pipe/stages/LayerFilter.h"

class OptionList;

class ColorFilter : public LayerFilter
{
public:
    struct Amounts
    {
        int red = 0, green = 0, blue = 0, hue = 0, sat = 0, vibe = 0;
        bool useHSL = false;

        static Amounts read(OptionList const* options);
        bool any() const { return red || green || blue || hue || sat || vibe; }
    };

    QString name() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // In place over the padded tile; with an alpha image only where it is
    // not 0, blended below full weight.
    static void apply(BImage* image, BImage const* alpha, const Amounts& amounts);
};
