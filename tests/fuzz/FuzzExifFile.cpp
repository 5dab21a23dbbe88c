// A TIFF file's metadata by the file route (libtiff over the program's own
// I/O, the GPS directory by the program's parser).
#include "FuzzSupport.h"
#include "ExifSeeds.h"

#include "core/base/BString.h"
#include "exif/ExifList.h"

std::vector<QByteArray> fuzzSeeds()
{
    return fuzzseeds::tiffSeeds();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExifList::buildFactoryDefaults();
    const QString path = fuzz::writeTemp(QStringLiteral("input.tif"), fuzz::bytesOf(data, size));
    ExifList list;
    list.loadExif(BString(path));
    return 0;
}
