// The "USM" stage, local contrast: a wide unsharp mask on luminance. Each
// pixel's brightness moves by the difference between its luminance and a
// large tent blur of the luminance around it, keeping its colour ratios.
// The radius follows the width of the image entering the stage, so it
// shrinks with the pyramid level.
//
// The blur runs on luminance in units of 1/256 with exact integer running
// sums and one division per pixel, and the radius is capped at 504 whatever
// the tile size, so a pixel never depends on the tile size or where its
// tile starts.
#pragma once

#include "pipe/engine/PipeFilter.h"

#include <functional>

class OptionList;

class USMFilter : public PipeFilter
{
public:
    static constexpr int kMaxRadius = 504;

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // The radius in pixels at the tile's level.
    int blurRadius(OptionList* options, PipeSettings const& pipe, StackTile& tile);
    // ((r0 · width) >> 10) + 2, a multiple of 4, at most kMaxRadius.
    static int radiusFor(int r0, int width);
    // v mirrored into 0..size−1: the edge sample is not repeated at the low
    // edge and is repeated at the high edge.
    static int reflect(int v, int size);
    // The instruction sets the blur runs on; the widest the processor has is
    // the one the stage uses.
    enum class Lanes { Sse2, Avx2 };
    static Lanes widestLanes();
    // One tile into `out` (its size and pad are the tile geometry), at
    // `origin` of an input image of size `in` whose tiles `source` gives by
    // column and row. Every instruction set gives the same samples.
    static void render(const std::function<BImage*(int, int)>& source, QSize in, QPoint origin, int r,
                       double strength, BImage* out, Lanes lanes = widestLanes());

private:
    QSize inputSize(StackTile& tile) const;
};

// The stage's OpenCL place: the queues never offer zero-copy host memory,
// so it renders on the processor like the stage itself.
class USMFilterCL : public USMFilter
{
public:
    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};
