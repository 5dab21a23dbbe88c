// Lossless JPEG streams as camera files carry them, decoded into a raster or
// into CR2 slices: nothing is written outside the output buffer, a refusal
// is a false result or the decoder's data error, and a stream decodes the
// same every time (its Huffman tables come from a process-wide cache the
// second time).
#include "FuzzSupport.h"
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include "cameras/jpeg/LosslessJpegDecoder.h"
#include "core/base/BError.h"

#include <new>

namespace {

// The input: the raster's width and height (1..64 each), the slice layout
// (0: a plain raster; otherwise full slices, their width and the last
// width, each from 1..8 samples), then the stream.
constexpr size_t kLjpegFuzzHeader = 4;

QByteArray ljpegFuzzInput(int width, int height, int slicing, const QByteArray& stream)
{
    QByteArray input;
    input.append(char(width - 1));
    input.append(char(height - 1));
    input.append(char(slicing));
    input.append(char(0));
    return input + stream;
}

struct LjpegFuzzResult
{
    bool decoded = false;
    int error = 0; // BError type, 0 when none was thrown
    std::vector<quint16> samples;
};

LjpegFuzzResult decodeOnce(int width, int height, int slicing, const TBufferedPointer<unsigned char>& stream)
{
    rawtest::DecoderTestReader reader(width, height);
    rawtest::TestTask task;
    const quint64 count = quint64(width) * quint64(height);
    auto out = rawtest::samplesBuffer(count, width);
    LosslessJpegDecoder decoder(&reader);
    if (slicing != 0) {
        decoder.slices[0] = (slicing & 3);
        decoder.slices[1] = 1 + ((slicing >> 2) & 7);
        decoder.slices[2] = 1 + ((slicing >> 5) & 7);
    }
    float gains[4] = {1.0f, 1.5f, 2.0f, 0.5f};
    decoder.setWb(16, -1, gains);
    LjpegFuzzResult result;
    try {
        result.decoded = decoder.decode(out, stream, &task);
    } catch (const BError& error) {
        result.error = int(error.type());
        fuzz::check(error.type() == BError::eCorruptData, "a decode failed with an error other than corrupt data");
        return result;
    }
    fuzz::check(out.size() == count, "a decode changed the size of its output");
    result.samples = rawtest::contents(out);
    return result;
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    using namespace ljpegtest;
    std::vector<QByteArray> seeds;
    const struct
    {
        int precision, components, sampling, predictor, restart, width, height;
    } frames[] = {
        {12, 2, 0x11, 1, 0, 4, 4},  {14, 2, 0x11, 6, 2, 8, 3}, {12, 4, 0x11, 7, 3, 2, 6},
        {15, 1, 0x11, 4, 0, 16, 2}, {12, 3, 0x21, 1, 0, 3, 4}, {12, 3, 0x22, 1, 2, 2, 4},
    };
    unsigned seed = 1;
    for (const auto& f : frames) {
        EncoderOptions o;
        o.precision = f.precision;
        o.components = f.components;
        o.sampling = f.sampling;
        o.predictor = f.predictor;
        o.restartInterval = f.restart;
        o.width = f.width;
        o.height = f.height;
        const int perMcu = samplesPerMcu(o);
        const size_t n = size_t(f.width) * size_t(f.height) * size_t(perMcu);
        const QByteArray stream = encodeLosslessJpeg(o, rawtest::sensorLike(n, f.precision, seed++));
        // The raster holds the frame's samples in rows as wide as one line
        // of MCUs; a CR2-like slicing of the same samples beside it.
        const int rasterWidth = f.width * perMcu;
        seeds.push_back(ljpegFuzzInput(rasterWidth, f.height, 0, stream));
        seeds.push_back(ljpegFuzzInput(rasterWidth, f.height, 1 | (1 << 2) | (1 << 5), stream));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kLjpegFuzzHeader)
        return 0;
    const int width = 1 + (data[0] & 63);
    const int height = 1 + (data[1] & 63);
    const int slicing = data[2];
    const QByteArray bytes = fuzz::bytesOf(data + kLjpegFuzzHeader, size - kLjpegFuzzHeader);
    // An exact-length copy: a read beyond the stream is a fault the
    // sanitizer reports.
    const TBufferedPointer<unsigned char> stream = rawtest::bytesBuffer(bytes);
    try {
        const LjpegFuzzResult first = decodeOnce(width, height, slicing, stream);
        const LjpegFuzzResult second = decodeOnce(width, height, slicing, stream);
        fuzz::check(first.decoded == second.decoded && first.error == second.error &&
                        first.samples == second.samples,
                    "a stream decoded differently the second time");
    } catch (const std::bad_alloc&) {
        // Refused for want of memory.
    }
    return 0;
}
