// Two small stages of the pipes: the output pipe's source, which takes the
// developed image of the same version from its main-pipe tile stack, and the
// buffer before red-eye removal, which keeps every tile's image as it was
// before the correction (also for the neighbours the removal reads).
#pragma once

#include "pipe/engine/PipeFilter.h"

class TileStack;

class VersionStackSrcFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The size of the version's main-pipe stack at its last step.
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    // The main-pipe tile at this tile's origin, at the step before
    // "WorkingToMonitor".
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    static AssetPtr<TileStack> mainStack(PipeSettings const& pipe);
};

class RedeyeBufFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isTempBuffer(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};

// Enters both stages, and the mip stage, in the stage registry.
void registerSourceStages();
