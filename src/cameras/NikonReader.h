// The Nikon readers: NikonReader, the base that is created by name only
// (registered as "NikonBase"), and NefReader for .NEF and .NRW files. Their
// EXIF directories are read through the program's own TIFF parser. The one
// Nikon camera with non-square pixels (the D1X) gets the horizontal and
// vertical scales that square them.
#pragma once

#include "cameras/MakerRawReader.h"

class NikonReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;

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

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);
};
