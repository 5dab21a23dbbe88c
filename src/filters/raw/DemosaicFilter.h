// The "Demosaic" stage on the processor: turns the full-size mosaic tile
// into red, green and blue planes with the plain pad. Three-value data and
// reduced levels arrive as three channels and pass unchanged.
#pragma once

#include "pipe/engine/PipeFilter.h"

class DemosaicFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};
