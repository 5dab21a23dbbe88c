#include "cameras/NikonReader.h"

#include <QCoreApplication>

#include <cmath>

const BString NikonReader::s_extension("NONE");
const BString NikonReader::s_extension1("NONE");
const BString NikonReader::s_maker("NIKON CORPORATION");
const BString NikonReader::s_filefilter("");
const BString NikonReader::s_qualName("NikonBase");

const BString NefReader::s_extension(".NEF");
const BString NefReader::s_extension1(".NRW");
const BString NefReader::s_maker("NIKON CORPORATION");
const BString NefReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Nikon NEF files ( *.nef *.NEF *.nrw *.NRW )"));
const BString NefReader::s_qualName("NefReader");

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
    return fileMaker(path) == FileMaker::Nikon;
}
