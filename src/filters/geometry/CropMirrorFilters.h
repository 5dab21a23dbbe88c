// The two geometry stages that only move whole pixels: "Mirror" flips the
// image left to right, "Crop" cuts the version's crop rectangle out of it.
// Both assemble each output tile from tiles of the previous step, on the
// pipe's 16-bit planar three-channel tile format, and hold no state.
#pragma once

#include "pipe/engine/PipeFilter.h"

#include <QRectF>

class MirrorFilter : public PipeFilter
{
public:
    QString name() override;
    // Only when the base layer's own list holds "bMirrorOn" set to true.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};

class CropFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // The crop rectangle in whole pixels at the pipe's pyramid level, in the
    // coordinates of the input (of size `in` at that level); the whole input
    // when the crop switch or "cropon" is off, or the options give an empty
    // or undefined rectangle.
    static QRectF cropRect(ProcessingSettings const& settings, PipeSettings const& pipe, QSize const& in);
};
