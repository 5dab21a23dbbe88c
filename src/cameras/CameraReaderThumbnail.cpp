// Reduced JPEG thumbnails of embedded previews. libjpeg reports failures by
// jumping back to a setjmp point; every function here that sets one holds no
// object with a destructor, so the jump skips nothing. The coders and buffers
// live in ThumbCoders, owned by the caller, which cleans up either way.
#include "cameras/CameraReader.h"

#include "cameras/CBufferedJpegCompressor.h"
#include "core/JpegErrorExit.h"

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
// libjpeg-turbo scales by 1/8 at most; 1/16 adds a 2 x 2 box step.
constexpr unsigned kLargestJpegScale = 8;

// libjpeg's warnings (a damaged preview decodes with them) go to the log
// instead of the standard error stream.
void logJpegWarning(j_common_ptr coder)
{
    char text[JMSG_LENGTH_MAX];
    coder->err->format_message(coder, text);
    qDebug() << "CameraReader::createThumbJpegFromJpegMem:" << text;
}

struct ThumbCoders
{
    ThumbCoders()
    {
        std::memset(&source, 0, sizeof(source));
        std::memset(&target, 0, sizeof(target));
        source.err = jpegErrorRecordInit(sourceError);
        target.err = jpegErrorRecordInit(targetError);
        sourceError.manager.output_message = logJpegWarning;
        targetError.manager.output_message = logJpegWarning;
    }
    ~ThumbCoders()
    {
        // Destroying a zeroed or half-made coder is safe: libjpeg checks
        // for its memory manager.
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
    }
    ThumbCoders(const ThumbCoders&) = delete;
    ThumbCoders& operator=(const ThumbCoders&) = delete;

    jpeg_decompress_struct source;
    JpegErrorRecord sourceError;
    jpeg_compress_struct target;
    JpegErrorRecord targetError;
    CBufferedJpegCompressor destination;
    unsigned box = 1; // 2: average 2 x 2 decoded pixels into one
    std::vector<JSAMPLE> decoded; // `box` decoded rows
    std::vector<JSAMPLE> reduced; // one output row
};

bool readHeader(ThumbCoders& c, const unsigned char* jpeg, unsigned long length)
{
    if (setjmp(c.sourceError.jump))
        return false;
    jpeg_create_decompress(&c.source);
    jpeg_mem_src(&c.source, jpeg, length);
    jpeg_read_header(&c.source, TRUE);
    return true;
}

bool startCoders(ThumbCoders& c, unsigned denominator)
{
    if (setjmp(c.sourceError.jump))
        return false;
    if (setjmp(c.targetError.jump))
        return false;
    c.source.scale_num = 1;
    c.source.scale_denom = denominator;
    c.source.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c.source);
    if (c.source.output_components != 3)
        return false;

    jpeg_create_compress(&c.target);
    c.destination.init(&c.target);
    c.target.image_width = (c.source.output_width + c.box - 1) / c.box;
    c.target.image_height = (c.source.output_height + c.box - 1) / c.box;
    c.target.input_components = 3;
    c.target.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.target);
    jpeg_set_quality(&c.target, kThumbQuality, TRUE);
    jpeg_start_compress(&c.target, TRUE);
    return true;
}

// Averages the `rows` decoded rows (1 or 2) into the reduced row, 2 x 2
// pixels at a time, rounding to nearest.
void boxReduce(ThumbCoders& c, unsigned rows)
{
    const unsigned width = c.source.output_width;
    const JSAMPLE* top = c.decoded.data();
    const JSAMPLE* bottom = top + size_t(width) * 3 * (rows - 1);
    for (unsigned x = 0; x < c.target.image_width; ++x) {
        const unsigned left = 2 * x;
        const unsigned right = left + 1 < width ? left + 1 : left;
        const unsigned count = (right != left ? 2 : 1) * rows;
        for (unsigned k = 0; k < 3; ++k) {
            unsigned sum = top[left * 3 + k] + (right != left ? top[right * 3 + k] : 0);
            if (rows == 2)
                sum += bottom[left * 3 + k] + (right != left ? bottom[right * 3 + k] : 0);
            c.reduced[size_t(x) * 3 + k] = JSAMPLE((sum + count / 2) / count);
        }
    }
}

bool copyRows(ThumbCoders& c)
{
    if (setjmp(c.sourceError.jump))
        return false;
    if (setjmp(c.targetError.jump))
        return false;
    const size_t rowBytes = size_t(c.source.output_width) * 3;
    while (c.source.output_scanline < c.source.output_height) {
        unsigned rows = 0;
        while (rows < c.box && c.source.output_scanline < c.source.output_height) {
            JSAMPROW row = c.decoded.data() + rowBytes * rows;
            if (jpeg_read_scanlines(&c.source, &row, 1) != 1)
                return false;
            ++rows;
        }
        JSAMPROW out = c.decoded.data();
        if (c.box == 2) {
            boxReduce(c, rows);
            out = c.reduced.data();
        }
        if (jpeg_write_scanlines(&c.target, &out, 1) != 1)
            return false;
    }
    jpeg_finish_compress(&c.target);
    jpeg_finish_decompress(&c.source);
    return true;
}

} // namespace

bool CameraReader::createThumbJpegFromJpegMem(unsigned char** out, unsigned int& outLength, unsigned char* jpeg,
                                              unsigned int length)
{
    if (!out || !jpeg || length == 0)
        return false;
    ThumbCoders coders;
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
    coders.box = denominator > kLargestJpegScale ? denominator / kLargestJpegScale : 1;
    if (!startCoders(coders, std::min(denominator, kLargestJpegScale)))
        return false;
    coders.decoded.resize(size_t(coders.source.output_width) * 3 * coders.box);
    coders.reduced.resize(size_t(coders.target.image_width) * 3);
    if (!copyRows(coders))
        return false;

    const unsigned int size = coders.destination.size();
    std::unique_ptr<unsigned char[]> thumb(new unsigned char[size]);
    coders.destination.serializeData(thumb.get());
    *out = thumb.release();
    outLength = size;
    return true;
}
