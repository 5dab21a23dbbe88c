// The whole-image demosaic entry of the camera readers, and what every
// demosaic shares: a handle onto the sensor data and the window it reads.
#pragma once

#include "cameras/base/UnCompressedRawDataAsset.h"
#include "image/TBufferedPointer.h"
#include "tasks/assets/AssetPtr.h"

class BImage;
class BImageTileAsset;
class CameraReader;
class SettingsLayer;

class IDemosaic
{
public:
    virtual ~IDemosaic();
    // Demosaics the whole image into the three planes; true when done.
    virtual bool runDemosaic(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader,
                             BImageTileAsset* tiles, SettingsLayer* layer, BImage* red, BImage* green,
                             BImage* blue) = 0;

protected:
    TBufferedPointer<unsigned short> m_sensor; // shares the strips of the sensor data
    int m_windowLeft = 0;
    int m_windowTop = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
};
