// The "Equalizer" stage: the RAW exposure compensation used while
// profiling a camera, every sample of the tile times a power of two. The
// pipe holds it only in profiler mode, before the working-space conversion.
#pragma once

#include "pipe/engine/PipeFilter.h"

class EqualizerFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};
