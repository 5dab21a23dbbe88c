// The "Mip" stage after the JPEG and TIFF sources. At level 0 it hands the
// source tile on as 16-bit data; at levels 1 to 4 it is the stack's pixel
// source, point sampling the level-0 tiles of the source stage, so a JPEG or
// TIFF master is decoded only once, at full size.
#pragma once

#include "pipe/engine/PipeFilter.h"

class BImage;

class MipFilter : public PipeFilter
{
public:
    QString name() override;
    // JPEG and TIFF masters, and the simple JPEG pipe's stacks.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    // Above level 0: the level-0 stack, then its source-stage tiles under
    // this tile (with its pad) mapped to full resolution.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // "TiffSrc" unless the master is a JPEG.
    static QString sourceStage(PipeSettings const& pipe);
    // Whether the stage runs for such a pipe (needsToRun).
    static bool runsFor(PipeSettings const& pipe);
    // Level 0's hand-over: `in`'s samples into `out`, of the output format,
    // 8-bit ones shifted up by 8 as BImage::copy does.
    static void widen(BImage* in, BImage* out);
};
