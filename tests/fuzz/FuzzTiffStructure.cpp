// The program's own TIFF structure parser and the metadata read through it:
// any bytes give directories or a BError, never a crash.
#include "FuzzSupport.h"
#include "ExifSeeds.h"

#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "exif/Tiffer.h"

#include <QBuffer>

std::vector<QByteArray> fuzzSeeds()
{
    return fuzzseeds::tiffSeeds();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExifList::buildFactoryDefaults();
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        Tiffer tiffer(device, 0);
        for (int i = 0; i < tiffer.ifds.size(); ++i)
            if (Tiffer::IfdBase* ifd = tiffer.ifd(i))
                ifd->parse({}, true);
        ExifList list;
        list.loadExif(tiffer);
    } catch (const BError&) {
        // Refused: what the parser is for.
    }
    return 0;
}
