// Demosaicing of a full-size mosaic tile and the copy of its sensor window.
#pragma once

#include "cameras/base/UnCompressedRawDataAsset.h"
#include "filters/raw/IDemosaic.h"
#include "tasks/assets/AssetPtr.h"

class BImage;
class CameraReader;
class StackTile;

class CDemosaic : public IDemosaic
{
public:
    ~CDemosaic() override;
    // The whole-image entry: tiles are demosaiced by the pipe, so this
    // answers false.
    bool runDemosaic(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader, BImageTileAsset* tiles,
                     SettingsLayer* layer, BImage* red, BImage* green, BImage* blue) override;
    // Copies the tile's mosaic window (tile plus the image's pad) from the
    // sensor data into the tile's one-channel image; cells outside the sensor
    // frame take the mirrored sensor sample. True at once for X-Trans
    // sensors (their reader demosaics from the sensor data itself). False
    // without a tile, an image, or filled data.
    bool extractRawData(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader, StackTile* tile);
    // The same window copied straight into the host memory of the tile's
    // OpenCL image (one channel of 16-bit samples, a border of twice the
    // stack's pad), X-Trans sensors included. False without a tile, such an
    // image or filled data.
    bool extractRawDataCL(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader, StackTile* tile);

    // Demosaics the mosaic into the tile's current (three-channel) image;
    // X-Trans sensors go to their reader. False without an output image or
    // when the mosaic's border is too small for the neighbourhoods.
    bool runDemosaic(CameraReader* reader, StackTile* tile, BImage* mosaic);

private:
    CameraReader* m_reader = nullptr;
};
