// The camera readers, chosen by the registry as for an imported file: the
// first byte of the input picks the extension, the rest is the file. Any
// file is identified, read and decoded or refused, never crashing, and a
// decode that succeeds fills the whole frame the reader describes.
#include "FuzzSupport.h"
#include "MakerTestFiles.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "core/base/BError.h"
#include "core/base/BString.h"
#include "exif/ExifList.h"

#include <memory>
#include <new>

namespace {

const makerfiles::Kind kFuzzMakerKinds[] = {
    makerfiles::Kind::FujiRaf,    makerfiles::Kind::KodakDcr,  makerfiles::Kind::MinoltaMrw,
    makerfiles::Kind::PanasonicRaw, makerfiles::Kind::PanasonicRw2, makerfiles::Kind::SamsungSrw,
    makerfiles::Kind::SonyArw,    makerfiles::Kind::SonySr2,   makerfiles::Kind::PentaxPef,
    makerfiles::Kind::PentaxDng,  makerfiles::Kind::OlympusOrf, makerfiles::Kind::CanonCr2,
    makerfiles::Kind::CanonTif,   makerfiles::Kind::CanonCrw,  makerfiles::Kind::NikonNef,
    makerfiles::Kind::NikonNrw};
constexpr int kFuzzKindCount = int(sizeof kFuzzMakerKinds / sizeof kFuzzMakerKinds[0]);

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    std::vector<QByteArray> seeds;
    for (int i = 0; i < kFuzzKindCount; ++i) {
        makerfiles::Options small;
        small.width = 32;
        small.height = 32;
        small.jpegPreview = i % 2 == 0;
        seeds.push_back(char(i) + makerfiles::build(kFuzzMakerKinds[i], small).bytes);
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool registered = [] {
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
        return true;
    }();
    (void)registered;
    const makerfiles::Kind kind = kFuzzMakerKinds[data[0] % kFuzzKindCount];
    const QString path = fuzz::writeTemp(QStringLiteral("input") + makerfiles::extensionOf(kind),
                                         fuzz::bytesOf(data + 1, size - 1));
    try {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        if (!reader)
            return 0;
        std::unique_ptr<ExifList> exif(reader->readExif());
        if (exif)
            reader->setupFromExif(exif.get());
        if (reader->parseMaker(nullptr) != 0)
            return 0;
        char* preview = nullptr;
        int length = 0;
        if (reader->extractJpegPreview(&preview, &length))
            delete[] preview;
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
        // Refused for want of memory; the reader let it pass on.
    }
    return 0;
}
