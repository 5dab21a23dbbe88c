// Interpolation of sensors with the 6x6 X-Trans colour filter, over plain
// values like Bayer binning: the tile's geometry and planes come through
// BinTile, the sensor rows through a row reader. Positions outside the
// active area read the photosite mirrored into it, with that photosite's own
// colour.
#pragma once

#include "cameras/base/RawBinning.h"

#include <array>

struct XTransSensor : RawFrame
{
    // Colour (0 red, 1 green, 2 blue) of each position, indexed from the
    // active area's top-left photosite: [row % 6][column % 6].
    std::array<std::array<char, 6>, 6> pattern{};
};

// Full size (the tile's level is ignored): green is the photosite where it
// is green, else the mean of the greens around it; red and blue are the
// photosite's own value or green plus the mean colour difference to green of
// that colour's photosites within two positions, nearer ones weighing more.
// False when the active area is empty.
bool xTransDemosaicTile(const XTransSensor& sensor, const BinRowReader& readRow, BinTile& tile);

// Reduced levels: each colour is the mean of its photosites in the block of
// 2^mip x 2^mip the pixel covers, widened to 6 x 6 around the block where it
// is smaller so that every colour is present. False when the active area is
// empty or the level is not 1..30.
bool xTransBinTile(const XTransSensor& sensor, const BinRowReader& readRow, BinTile& tile);
