// The "AutoLevel" stage: when the base layer asks for it, stretches every
// tile so that a small share of the darkest and of the brightest pixels of
// the whole image clips, with black and white points from the luminance
// histogram of the stage before it (the version's auto-level histogram).
#pragma once

#include "pipe/engine/PipeFilter.h"

class AutoLevelFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The version's auto-level histogram.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};
