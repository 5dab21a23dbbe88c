// DNG files through the registry (the generic DNG reader with its own
// lossless JPEG tiles and strips, or LibRaw): read, decoded or refused, and a
// decode that succeeds fills the frame it describes.
#include "FuzzSupport.h"
#include "DngTestWriter.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "core/base/BError.h"
#include "core/base/BString.h"
#include "exif/ExifList.h"

#include <memory>
#include <new>

std::vector<QByteArray> fuzzSeeds()
{
    dngtest::DngOptions plain;
    plain.width = 32;
    plain.height = 24;
    dngtest::DngOptions lossless = plain;
    lossless.compression = 7;
    lossless.bits = 14;
    lossless.samples = dngtest::testSamples(lossless.width, lossless.height, 14, 3);
    dngtest::DngOptions tiled = lossless;
    tiled.tileSide = 16;
    dngtest::DngOptions packed = plain;
    packed.bits = 12;
    packed.samples = dngtest::testSamples(packed.width, packed.height, 12, 5);
    return {dngtest::dngBytes(plain), dngtest::dngBytes(lossless), dngtest::dngBytes(tiled), dngtest::dngBytes(packed)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
        return true;
    }();
    (void)registered;
    const QString path = fuzz::writeTemp(QStringLiteral("input.dng"), fuzz::bytesOf(data, size));
    try {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        if (!reader)
            return 0;
        std::unique_ptr<ExifList> exif(reader->readExif());
        if (!exif)
            return 0;
        reader->setupFromExif(exif.get());
        reader->parseMaker(exif.get());
        TBufferedPointer<unsigned char> raw;
        if (!reader->extractRawData(raw))
            return 0;
        TBufferedPointer<unsigned short> out;
        int bits = 0;
        if (reader->decompressRawData(out, raw, &bits, nullptr))
            fuzz::check(out.size() == quint64(reader->rawWidth) * quint64(reader->rawHeight),
                        "a decode did not fill the frame it describes");
    } catch (const BError&) {
        // Refused.
    } catch (const std::bad_alloc&) {
        // Refused for want of memory.
    }
    return 0;
}
