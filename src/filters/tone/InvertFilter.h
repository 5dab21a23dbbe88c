// The "Invert" stage: per layer, every sample x becomes 65535 − x over the
// tile's active area and its border. Holds no state.
#pragma once

#include "pipe/stages/LayerFilter.h"

class InvertFilter : public LayerFilter
{
public:
    QString name() override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // destination = 65535 − source over `active` plus the border, counted
    // from the bordered top-left corner.
    static void invert(BImage const* source, BImage* destination, QSize active);
};
