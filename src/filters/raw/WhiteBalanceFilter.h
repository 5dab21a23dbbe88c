// The "WhiteBalance" stage: scales the red and blue planes of each layer by
// two factors found from the white-balance options (preset, clicked white,
// temperature and tint) and the camera's multipliers (RAW sources) or the
// image's profile (JPEG and TIFF sources). Holds no state.
#pragma once

#include "core/base/BString.h"
#include "pipe/stages/LayerFilter.h"

class WhiteBalanceFilter : public LayerFilter
{
public:
    QString name() override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    bool needsMainLayerCopy() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    virtual void runWbRaw(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                          SettingsLayer* layer);
    virtual void runWbRendered(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                               SettingsLayer* layer, BString const& defaultProfile);
};
