// The "Curves" stage: per layer, a tone curve per colour channel and a
// master curve after them, each a natural cubic spline through the user's
// points (stored on the sRGB-encoded scale the editor shows, decoded before
// use) between input levels with a gamma and output levels. The four
// 65,536-entry tables of a layer are built once and kept by the version;
// every tile maps through them. Holds no state.
#pragma once

#include "pipe/stages/LayerFilter.h"

class CurvesFilter : public LayerFilter
{
public:
    QString name() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // Over the padded tile: each plane through its own table (tables 1..3),
    // then every sample through the master table (table 0).
    static void map(BImage const* source, BImage* destination, const quint16* tables);
};
