// The copy routines of the raw source stage over plain values: the mosaic
// window of a full-size tile, three-value sensor data at any level, the
// tile's green phase and the stage's size.
#pragma once

#include "cameras/base/RawBinning.h"

#include <QSize>
#include <QtGlobal>

#include <functional>

// One 16-bit planar image seen from its padded top-left corner.
struct RawPlanes
{
    quint16* corner = nullptr; // padded (0, 0) of plane 0
    qint64 rowStride = 0;      // samples
    qint64 planeStride = 0;    // samples
    int width = 0;             // without the pad
    int height = 0;
    int pad = 0;
    int channels = 1;
};

// Copies `n` samples starting at element `start` of the sensor buffer.
using RawSampleReader = std::function<void(quint64 start, quint16* out, int n)>;

namespace RawExtraction {

// The active area, or the whole `fullSize` when it is empty.
RawFrame effectiveArea(const RawFrame& frame, QSize fullSize);
// The stage's size at a level: the active area shifted right by the level.
QSize stageSize(const RawFrame& frame, QSize fullSize, int mip);
// The green phase inside the tile's 2x2 cells (cells start at the active
// area's origin): the reader's phase, flipped by an odd origin.
int tileGreen(int readerGreen, int areaStart);
// Mirrors a coordinate into 0..n-1 about the first and last sample
// (c -> -c, c -> 2(n - 1) - c), which keeps the mosaic colour of c.
int mirrorInside(qint64 c, int n);

// Fills the whole padded one-channel image from the mosaic window of the
// tile at full-size origin (x0, y0); window cells outside the sensor frame
// take the mirrored sensor sample. False for an empty frame.
bool extractMosaic(const RawFrame& frame, const RawSampleReader& read, int x0, int y0, RawPlanes& image);

// Copies three-value data (rows `rowLength` apart, three runs of rawWidth
// samples) for a tile at (x0, y0) in its level's pixels with `active` valid
// pixels: the active part plus the pad, positions outside the active area
// mirrored (c < 0 reads -c, c >= A reads 2A - 1 - c). Above level 0, one
// sample per 2^mip block, at its centre.
bool copyThreeValue(const RawFrame& frame, quint64 rowLength, const RawSampleReader& read, int x0, int y0,
                    QSize active, int mip, RawPlanes& image);

} // namespace RawExtraction
