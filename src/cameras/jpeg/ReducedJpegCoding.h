// Reduced copies of JPEG images: the source decoded at a libjpeg scale (a
// 2 x 2 box step adds 1/16, since libjpeg-turbo scales by 1/8 at most) and
// encoded again at a fixed quality, for the thumbnails of embedded previews
// and of JPEG files. libjpeg reports failures by jumping back to a setjmp
// point; the functions that set one hold no object with a destructor, and
// the coders, owned by the caller, clean up either way.
#pragma once

#include "cameras/jpeg/CBufferedJpegCompressor.h"
#include "core/files/JpegErrorExit.h"

#include <vector>

struct ReducedJpegCoders
{
    // `warning` receives libjpeg's warnings (a damaged source decodes with
    // them), so they reach the log instead of the standard error stream.
    explicit ReducedJpegCoders(void (*warning)(j_common_ptr));
    ~ReducedJpegCoders();
    ReducedJpegCoders(const ReducedJpegCoders&) = delete;
    ReducedJpegCoders& operator=(const ReducedJpegCoders&) = delete;

    jpeg_decompress_struct source;
    JpegErrorRecord sourceError;
    jpeg_compress_struct target;
    JpegErrorRecord targetError;
    CBufferedJpegCompressor destination;
    unsigned box = 1;             // 2: average 2 x 2 decoded pixels into one
    std::vector<JSAMPLE> decoded; // `box` decoded rows
    std::vector<JSAMPLE> reduced; // one output row
};

// Starts decoding the source (its header read) at 1/denominator (1 to 16)
// in RGB and encoding the reduced image at `quality`. False on a libjpeg
// failure or a source that does not decode to three components.
bool startReducedCoding(ReducedJpegCoders& c, unsigned denominator, int quality);

// Decodes, reduces and encodes every row; false on a libjpeg failure.
bool copyReducedRows(ReducedJpegCoders& c);
