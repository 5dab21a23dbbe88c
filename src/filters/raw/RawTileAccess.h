// Small adapters between the pipe's types and the plain-value raw routines.
#pragma once

#include "filters/raw/RawExtraction.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "image/TBufferedPointer.h"
#include "tasks/assets/AssetPtr.h"

class BImage;
class CameraReader;
class StackTile;
struct BinTile;

namespace RawTileAccess {

// A 16-bit planar image (one stripe) as planes from its padded corner.
RawPlanes planes(BImage& image);
// The reader's frame and active area.
RawFrame frame(const CameraReader& reader);
// Reads through a private copy of the handle (shares the strips); samples
// past the buffer's end read 0.
RawSampleReader reader(const TBufferedPointer<unsigned short>& buffer);
// The binning view of a tile: origin, level, pad and planes of its image.
bool binTile(StackTile* tile, BinTile& out);
// The decoded sensor data of the master the tile's stack renders; null
// without one.
AssetPtr<UnCompressedRawDataAsset> rawData(StackTile* tile);

} // namespace RawTileAccess
