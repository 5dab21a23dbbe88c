// Writes a radiance map as a Radiance RGBE (".hdr") file: the text header, the
// resolution line, run-length encoded scanlines of 4-byte RGBE pixels, and,
// when one is given, the merge's base layer appended as raw native floats so
// that the program can re-render the file later.
//
// The file is written under a temporary name in the target's folder and
// renamed over the target only once every byte is written and the file is
// closed: a failed or cancelled write leaves no partial file, and an existing
// target stays as it was.
#pragma once

#include "engine/base/BaseCommand.h"

#include <cstdio>
#include <string>
#include <vector>

namespace HDREngine {

// Optional header facts; the application never writes any.
struct rgbe_header_info;

class SaveHDRFileCommand : public BaseCommand<float>
{
public:
    // `path` must not be empty and `radiance` must be given (callers check);
    // neither image is owned, `baseLayer` may be null.
    SaveHDRFileCommand(std::wstring const& path, BaseData<float> const* radiance, BaseData<float> const* baseLayer);
    ~SaveHDRFileCommand() override;

    bool doImpl() override;

    bool writeRGBE(FILE* file, BaseData<float> const* radiance, BaseData<float> const* baseLayer);
    bool writeRGBEHeader(FILE* file, int width, int height, rgbe_header_info* info, bool withBaseLayer);
    bool writeRGBEPixels_RLE(FILE* file, BaseData<float> const* radiance);
    bool writeRGBEBytes_RLE(FILE* file, unsigned char* bytes, int count);

private:
    bool writeBaseLayer(FILE* file, BaseData<float> const* radiance, BaseData<float> const* baseLayer);

    std::wstring m_filePath;
    BaseData<float> const* m_pHdrImage;
    BaseData<float> const* m_pBaseLayer;
    // The encoded bytes of one plane, flushed with a single write.
    std::vector<unsigned char> m_encoded;
};

} // namespace HDREngine
