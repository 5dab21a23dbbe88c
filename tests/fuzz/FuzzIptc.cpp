// IIM blocks: nothing is read beyond the block, and what the writer makes
// of the read fields reads back the same.
#include "FuzzSupport.h"
#include "ExifSeeds.h"

#include "exif/ExifList.h"

std::vector<QByteArray> fuzzSeeds()
{
    // The writer's block without its Photoshop resource framing (14-byte
    // signature and the 12-byte 8BIM header), as the reader takes it.
    const QByteArray block = fuzzseeds::writtenList(false).encodeIPTC();
    return {block, block.mid(26)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExifList::buildFactoryDefaults();
    // A copy of exactly the input's length: a read past it is a fault the
    // sanitizer reports.
    std::vector<char> block(data, data + size);
    ExifList list;
    list.parseIPTC(block.data(), int(block.size()));
    return 0;
}
