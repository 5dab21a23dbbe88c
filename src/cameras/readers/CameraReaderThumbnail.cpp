// Reduced JPEG thumbnails of embedded previews. libjpeg reports failures by
// jumping back to a setjmp point; every function here that sets one holds no
// object with a destructor, so the jump skips nothing. The coders and buffers
// live in ReducedJpegCoders, owned by the caller, which cleans up either way.
#include "cameras/base/CameraReader.h"

#include "cameras/jpeg/ReducedJpegCoding.h"

#include <QDebug>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kThumbQuality = 70;
// Sources smaller than this on their longer side are used as they are.
constexpr unsigned kCopyBelow = 1024;
// The reduced sides are at most this long, unless even 1/16 is too little.
constexpr unsigned kThumbSide = 512;

// libjpeg's warnings (a damaged preview decodes with them) go to the log
// instead of the standard error stream.
void logJpegWarning(j_common_ptr coder)
{
    char text[JMSG_LENGTH_MAX];
    coder->err->format_message(coder, text);
    qDebug() << "CameraReader::createThumbJpegFromJpegMem:" << text;
}

using ThumbCoders = ReducedJpegCoders;

bool readHeader(ThumbCoders& c, const unsigned char* jpeg, unsigned long length)
{
    if (setjmp(c.sourceError.jump))
        return false;
    jpeg_create_decompress(&c.source);
    jpeg_mem_src(&c.source, jpeg, length);
    jpeg_read_header(&c.source, TRUE);
    return true;
}

} // namespace

bool CameraReader::createThumbJpegFromJpegMem(unsigned char** out, unsigned int& outLength, unsigned char* jpeg,
                                              unsigned int length)
{
    if (!out || !jpeg || length == 0)
        return false;
    ThumbCoders coders(logJpegWarning);
    if (!readHeader(coders, jpeg, length))
        return false;

    const unsigned width = coders.source.image_width;
    const unsigned height = coders.source.image_height;
    if (std::max(width, height) < kCopyBelow) {
        std::unique_ptr<unsigned char[]> copy(new unsigned char[length]);
        std::memcpy(copy.get(), jpeg, length);
        *out = copy.release();
        outLength = length;
        return true;
    }

    unsigned denominator = 16;
    for (unsigned d : {2u, 4u, 8u}) {
        if (width / d <= kThumbSide && height / d <= kThumbSide) {
            denominator = d;
            break;
        }
    }
    if (!startReducedCoding(coders, denominator, kThumbQuality))
        return false;
    if (!copyReducedRows(coders))
        return false;

    const unsigned int size = coders.destination.size();
    std::unique_ptr<unsigned char[]> thumb(new unsigned char[size]);
    coders.destination.serializeData(thumb.get());
    *out = thumb.release();
    outLength = size;
    return true;
}
