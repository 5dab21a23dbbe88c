#include "core/JpegErrorExit.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <vector>

namespace {

int s_messagesPrinted = 0;

void countMessage(j_common_ptr)
{
    ++s_messagesPrinted;
}

void ignoreWarning(j_common_ptr, int) {}

// A small grey JPEG encoded on the fly.
QByteArray encodeJpeg()
{
    JpegErrorRecord record;
    jpeg_compress_struct coder;
    coder.err = jpegErrorRecordInit(record);
    jpeg_create_compress(&coder);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    if (setjmp(record.jump)) {
        jpeg_destroy_compress(&coder);
        std::free(output);
        return QByteArray();
    }
    jpeg_mem_dest(&coder, &output, &size);
    coder.image_width = 32;
    coder.image_height = 24;
    coder.input_components = 1;
    coder.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&coder);
    jpeg_start_compress(&coder, TRUE);
    unsigned char row[32];
    while (coder.next_scanline < coder.image_height) {
        for (int x = 0; x < 32; ++x)
            row[x] = static_cast<unsigned char>(x * 8 + coder.next_scanline);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&coder, rows, 1);
    }
    jpeg_finish_compress(&coder);
    jpeg_destroy_compress(&coder);
    const QByteArray bytes(reinterpret_cast<const char*>(output), int(size));
    std::free(output);
    return bytes;
}

struct DecodeResult
{
    bool jumped = false;
    int jumpValue = 0;
    int rows = 0;
};

// Decodes `data`; a libjpeg error lands at the jump point, as in every coder
// of the program.
DecodeResult decode(const QByteArray& data)
{
    DecodeResult result;
    JpegErrorRecord record;
    jpeg_decompress_struct coder;
    coder.err = jpegErrorRecordInit(record);
    // Warnings (a cut stream warns before it fails) are dropped; what is
    // still printed can only come from the error exit.
    record.manager.emit_message = ignoreWarning;
    record.manager.output_message = countMessage;
    jpeg_create_decompress(&coder);
    std::vector<unsigned char> row;
    const int jumpValue = setjmp(record.jump);
    if (jumpValue) {
        jpeg_destroy_decompress(&coder);
        result.jumped = true;
        result.jumpValue = jumpValue;
        return result;
    }
    jpeg_mem_src(&coder, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    jpeg_read_header(&coder, TRUE);
    jpeg_start_decompress(&coder);
    row.resize(coder.output_width * coder.output_components);
    while (coder.output_scanline < coder.output_height) {
        JSAMPROW rows[1] = {row.data()};
        result.rows += int(jpeg_read_scanlines(&coder, rows, 1));
    }
    jpeg_finish_decompress(&coder);
    jpeg_destroy_decompress(&coder);
    return result;
}

} // namespace

TEST(JpegErrorExitTest, BadDataReturnsThroughTheJumpPointSilently)
{
    const QByteArray jpeg = encodeJpeg();
    ASSERT_GT(jpeg.size(), 200);

    const DecodeResult good = decode(jpeg);
    EXPECT_FALSE(good.jumped);
    EXPECT_EQ(good.rows, 24);

    struct Case { const char* name; QByteArray data; };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("GIF89a and then some more bytes that are no JPEG")},
        {"cut inside the headers", jpeg.left(100)},
        {"start marker only", jpeg.left(2)},
    };
    for (const Case& c : cases) {
        s_messagesPrinted = 0;
        const DecodeResult bad = decode(c.data);
        EXPECT_TRUE(bad.jumped) << c.name;
        EXPECT_EQ(bad.jumpValue, 1) << c.name;
        EXPECT_EQ(s_messagesPrinted, 0) << c.name;
    }
}
