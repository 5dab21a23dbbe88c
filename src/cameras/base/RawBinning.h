// Binning of a 2x2 Bayer mosaic into a reduced-size RGB tile: every output
// pixel is estimated from the first 2x2 cell of the block of sensor samples
// it covers and a small weighted neighbourhood of that cell. Plain values
// only: the pipe hands the tile's geometry and image through BinTile.
#pragma once

#include <QtGlobal>

#include <functional>

// Frame size of decoded sensor data and its inclusive active area.
struct RawFrame
{
    int rawWidth = 0;
    int rawHeight = 0;
    int cropTop = 0;
    int cropLeft = 0;
    int cropBottom = -1;
    int cropRight = -1;
};

// The sensor side of binning: the frame and the green phase.
struct BinSensor : RawFrame
{
    int grx = -1;
    int gry = -1;
};

// The tile side: origin in pixels of its level, level, pad and a planar
// three-plane 16-bit image addressed from its pixel (0, 0).
struct BinTile
{
    int x = 0;
    int y = 0;
    int mip = 1;
    int pad = 0;
    int width = 0;
    int height = 0;
    quint16* plane[3] = {nullptr, nullptr, nullptr}; // pixel (0, 0) of each plane
    qint64 rowStride = 0;                            // samples between rows
};

// Copies sensor row `row` (rawWidth samples) into `out`.
using BinRowReader = std::function<void(int row, quint16* out)>;

// Fills the tile; pixels whose source lies outside the sensor or past the
// active area are then filled from the nearest written pixel. False when the
// green phase is unset or not 0/1, or the sensor is smaller than 2x2.
bool binBayerTile(const BinSensor& sensor, const BinRowReader& readRow, BinTile& tile);
