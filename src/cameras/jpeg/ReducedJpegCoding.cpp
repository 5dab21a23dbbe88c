#include "cameras/jpeg/ReducedJpegCoding.h"

#include <algorithm>
#include <cstring>

namespace {

// libjpeg-turbo scales by 1/8 at most.
constexpr unsigned kLargestJpegScale = 8;

bool startCoders(ReducedJpegCoders& c, unsigned scale, int quality)
{
    if (setjmp(c.sourceError.jump))
        return false;
    if (setjmp(c.targetError.jump))
        return false;
    c.source.scale_num = 1;
    c.source.scale_denom = scale;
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
    jpeg_set_quality(&c.target, quality, TRUE);
    jpeg_start_compress(&c.target, TRUE);
    return true;
}

// Averages the `rows` decoded rows (1 or 2) into the reduced row, 2 x 2
// pixels at a time, rounding to nearest.
void boxReduce(ReducedJpegCoders& c, unsigned rows)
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

} // namespace

ReducedJpegCoders::ReducedJpegCoders(void (*warning)(j_common_ptr))
{
    std::memset(&source, 0, sizeof(source));
    std::memset(&target, 0, sizeof(target));
    source.err = jpegErrorRecordInit(sourceError);
    target.err = jpegErrorRecordInit(targetError);
    sourceError.manager.output_message = warning;
    targetError.manager.output_message = warning;
}

ReducedJpegCoders::~ReducedJpegCoders()
{
    // Destroying a zeroed or half-made coder is safe: libjpeg checks for its
    // memory manager.
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
}

bool startReducedCoding(ReducedJpegCoders& c, unsigned denominator, int quality)
{
    c.box = denominator > kLargestJpegScale ? denominator / kLargestJpegScale : 1;
    if (!startCoders(c, std::min(denominator, kLargestJpegScale), quality))
        return false;
    c.decoded.resize(size_t(c.source.output_width) * 3 * c.box);
    c.reduced.resize(size_t(c.target.image_width) * 3);
    return true;
}

bool copyReducedRows(ReducedJpegCoders& c)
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
