// The Nikon readers: NikonReader, the base that is created by name only
// (registered as "NikonBase"), and NefReader for .NEF and .NRW files. Their
// EXIF directories are read through the program's own TIFF parser. The one
// Nikon camera with non-square pixels (the D1X) gets the horizontal and
// vertical scales that square them.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class NikonReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;

    // The scales for a pixel aspect (width over height of a pixel): 0.75
    // and 1.5 when it is not 1, else 1 and 1.
    static void pixelScales(double pixelAspect, double& x, double& y);

protected:
    bool loadFileExif(ExifList& list) override;
    void cameraIdentified() override;
};

class NefReader : public NikonReader
{
public:
    using NikonReader::NikonReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};
