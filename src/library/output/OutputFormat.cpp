#include "library/output/OutputFormat.h"

GalleryOutputFormat::GalleryOutputFormat()
{
    resizeMode = eFitWidthHeight;
    outputProfileName = BString(QStringLiteral("sRGB"));
    outputProfilePath = BString(QStringLiteral("srgb.icm"));
}

OutputList::~OutputList()
{
    while (!isEmpty())
        delete takeFirst();
}
