// The "Exposure" stage: per layer, exposure compensation in stops, and, once
// contrast, black point or (camera RAW sources) highlight recovery are in
// play, the layer's shared tone table. Exposure alone takes the direct path
// and builds no table. Layers with a region mask blend their own result
// through it. Holds no state.
#pragma once

#include "pipe/stages/LayerFilter.h"

class OptionList;

class ExposureFilter : public LayerFilter
{
public:
    QString name() override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // The table path.
    virtual void runExposure(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                             SettingsLayer* layer);
    // The direct path, or the table path when the layer needs a table.
    virtual void runExposureSIMD(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                 SettingsLayer* layer);

    static bool needsLuts(OptionList const* options, PipeSettings const& pipe);
    // x·2^ev over the padded tile, eight samples at a time in single
    // precision (rounded), the rest of a row in double precision
    // (truncated); with an alpha image only where it is not 0, blended.
    static void applyGain(BImage* image, BImage const* alpha, double ev);
    // x → table[x] over the padded tile; with an alpha image blended where
    // it is not 0.
    static void applyTable(BImage* image, BImage const* alpha, const quint16* table);
};
