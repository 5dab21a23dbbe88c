// The reader of Fuji RAF files. Besides the shared LibRaw decoding it knows
// the 6x6 X-Trans colour filter of many Fuji sensors (the xTrans flag and
// the colour of each position) and finds the EXIF directories inside the
// JPEG preview that the RAF header points at.
#pragma once

#include "cameras/MakerRawReader.h"
#include "cameras/XTransInterpolation.h"

class QIODevice;

class FujiReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;

    // The colour of a position of the active area (0 red, 1 green, 2 blue):
    // from the X-Trans pattern when the sensor has one.
    int getRawRGB(int row, int col) override;
    // X-Trans sensors are binned and demosaiced by the reader's own
    // interpolation; other sensors bin as Bayer mosaics.
    bool runBin(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile) override;
    // Demosaics an X-Trans tile from the master's sensor data into the
    // tile's three-channel image; false for other sensors.
    bool runDemosaic(StackTile* tile) override;

    // The position of the TIFF header inside the EXIF segment of the RAF's
    // JPEG preview; -1 when the file has none.
    static qint64 exifBase(QIODevice& file);

protected:
    bool loadFileExif(ExifList& list) override;
    XTransSensor xTransSensor() const;
    void cameraIdentified() override;
};
