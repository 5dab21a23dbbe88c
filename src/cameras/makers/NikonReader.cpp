#include "cameras/makers/NikonReader.h"

#include <QCoreApplication>

#include <cmath>

DEFINE_CAMERA_READER_RECORD(NikonReader, "NONE", "NONE", "NIKON CORPORATION", "", "NikonBase");

DEFINE_CAMERA_READER_RECORD(NefReader, ".NEF", ".NRW", "NIKON CORPORATION",
                            QT_TRANSLATE_NOOP("QObject", "Nikon NEF files ( *.nef *.NEF *.nrw *.NRW )"),
                            "NefReader");

void NikonReader::pixelScales(double pixelAspect, double& x, double& y)
{
    const bool square = std::abs(pixelAspect - 1.0) < 1e-6;
    x = square ? 1.0 : 0.75;
    y = square ? 1.0 : 1.5;
}

bool NikonReader::loadFileExif(ExifList& list)
{
    return loadTifferExif(list, 0, "NikonReader");
}

void NikonReader::cameraIdentified()
{
    pixelScales(facts().pixelAspect, xScale, yScale);
}

bool NefReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".NEF", ".NRW"});
}

bool NefReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const FileHead file = fileHead(path);
    return file.make.toUpper().startsWith(QLatin1String("NIKON"));
}
