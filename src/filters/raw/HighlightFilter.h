// The "Highlights" stage on the processor: rebuilds RAW pixels whose channels
// lie above the sensor white (16383), keeping the hue and saturation of the
// clipped pixel and raising its value with the strength option and the
// channels' excess; the change fades in over the first 4000 units of excess.
#pragma once

#include "pipe/stages/LayerFilter.h"

class HighlightFilter : public LayerFilter
{
public:
    ~HighlightFilter() override;
    QString name() override;
    bool needsMainLayerCopy() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // k = v / 100 x 2.4 + 0.6 for the option value v limited to 0..100.
    static double strength(int optionValue);
    // Hue (degrees) and saturation of the values clipped to 1; value from the
    // unclipped mean: (k (mean - 1))^2 + 1.
    static void RGBtoHSV_HR(double r, double g, double b, double k, double& h, double& s, double& v);
    // The HSL form of the same idea (lightness from the unclipped values).
    static void RGBtoHSL_HR(double r, double g, double b, double& h, double& s, double& l);
    // One pixel of 16-bit samples, white 16383.
    static void rebuild(const quint16 in[3], double k, quint16 out[3]);
};
