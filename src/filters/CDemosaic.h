// Demosaicing of a full-size mosaic tile and the copy of its sensor window.
#pragma once

#include "cameras/UnCompressedRawDataAsset.h"
#include "tasks/AssetPtr.h"

class CameraReader;
class StackTile;

class CDemosaic
{
public:
    // Copies the tile's mosaic window (tile plus the image's pad) from the
    // sensor data into the tile's one-channel image; cells outside the sensor
    // frame take the mirrored sensor sample. True at once for X-Trans
    // sensors (their reader demosaics from the sensor data itself). False
    // without a tile, an image, or filled data.
    bool extractRawData(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader, StackTile* tile);

private:
    CameraReader* m_reader = nullptr;
};
