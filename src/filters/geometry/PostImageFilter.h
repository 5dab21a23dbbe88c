// The "PostImage" stage of the output pipe: turns a version's developed
// image into the image an output or print job needs. It crops to the
// rectangle of the pipe's PostImageExtraPipeSettings, scales with a cubic
// kernel (a = -1), converts to the output profile and sharpens for output.
//
// Every pixel is a function of its absolute position only: the resampler
// takes output column X from input position X / scale + left, so a tile's
// size, origin or the number of workers never changes a sample. When the
// sharpening kernel reaches beyond the tile's pad, the run first resamples a
// wider border so that the kernel reads defined neighbours.
#pragma once

#include "pipe/engine/PipeFilter.h"

class PostImageExtraPipeSettings;

class PostImageFilter : public PipeFilter
{
public:
    QString name() override;
    // Only with extra settings of the kind PostImageExtraPipeSettings.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // With output sharpening: the kernel reads the neighbouring tiles.
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // A scale that is not a positive finite number, or an empty crop
    // rectangle, answers the input size (the run then fails the tile).
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    // (x, y) -> (scale (x - left), scale (y - top)): the mapping the
    // resampler uses, and a crop's translation like the crop stage's.
    QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // The steps of a run. Each writes the tile's image over its whole
    // border, whose width (the image's pad) may exceed the pipe's.
    void copyTile(StackTile* tile, PipeSettings const& pipe);
    void bicubicTile(StackTile* tile, PipeSettings const& pipe);
    void bicubicDownsampleTile(StackTile* tile, PipeSettings const& pipe);
    // Sharpens the tile's part inside the image.
    void sharpen(StackTile* tile, PipeSettings const& pipe);

    // Cubic convolution kernel with a = -1.
    static float cubic(float x);

    // The border a run resamples: the pipe's pad, or the sharpening
    // kernel's reach ceil(2 radius) when that is wider.
    static int workingPad(PipeSettings const& pipe);

private:
    void resample(StackTile* tile, PipeSettings const& pipe, bool down);
};
