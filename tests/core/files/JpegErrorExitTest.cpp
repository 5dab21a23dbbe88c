#include "core/files/JpegErrorExit.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <vector>

namespace {

int s_messagesPrinted = 0;

void countMessage(j_common_ptr)
{
    ++s_messagesPrinted;
}

void ignoreWarning(j_common_ptr, int) {}

// A small grey JPEG encoded on the fly (libjpeg's default quality).
QByteArray encodeJpeg()
{
    std::vector<quint8> pixels;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(quint8(x * 8 + y));
    return testsupport::encodeJpeg(32, 24, 1, JCS_GRAYSCALE, pixels, 75);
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
