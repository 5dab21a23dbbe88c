// The reader's own lossless JPEG row decoder: sub-sampled CR2 frames with
// luma and chroma tables, its header rules, markers and corrupt data.
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include "cameras/base/CameraReaderJhead.h"
#include "core/base/BError.h"

#include <gtest/gtest.h>

using namespace ljpegtest;
using namespace rawtest;

namespace {

struct CameraReaderJheadDecoded
{
    bool initialised = false;
    std::vector<quint16> samples;
    QString error; // message of a BError thrown by decodeRow
};

CameraReaderJheadDecoded decodeAll(const QByteArray& stream)
{
    TBufferedPointer<unsigned char> in = bytesBuffer(stream);
    CameraReaderJhead head;
    CameraReaderJheadDecoded decoded;
    decoded.initialised = head.init(in);
    if (!decoded.initialised)
        return decoded;
    const int lineSamples = head.width * head.samplesPerMcu;
    try {
        for (int line = 0; line < head.height; ++line) {
            const unsigned short* row = head.decodeRow(line, in);
            decoded.samples.insert(decoded.samples.end(), row, row + lineSamples);
        }
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eCorruptData);
        decoded.error = error.message();
    }
    return decoded;
}

EncoderOptions frame(int precision, int components, int sampling, int width, int height)
{
    EncoderOptions o;
    o.precision = precision;
    o.components = components;
    o.sampling = sampling;
    o.width = width;
    o.height = height;
    return o;
}

TEST(CameraReaderJhead, DecodesSubsampledFramesWithLumaAndChromaTables)
{
    struct Case
    {
        const char* name;
        EncoderOptions options;
        std::vector<int> slotTables;
        bool jumps;
    };
    EncoderOptions restarts = frame(15, 3, 0x22, 12, 10);
    restarts.predictor = 6;
    restarts.restartInterval = 12;
    EncoderOptions separate = frame(12, 2, 0x11, 16, 8);
    separate.separateDht = true;
    const Case cases[] = {
        {"2x1 sampling", frame(15, 3, 0x21, 16, 8), {0, 0, 1, 1}, true},
        {"2x2 sampling, predictor 6, restart every line", restarts, {0, 0, 0, 0, 1, 1}, true},
        {"table 0 and table 1 in two DHT segments", separate, {0, 1}, true},
        {"16-bit, starting with category 16", frame(16, 2, 0x11, 8, 4), {0, 1}, false},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        EncoderOptions o = c.options;
        o.slotTables = c.slotTables;
        const size_t count = size_t(o.width) * size_t(o.height) * size_t(samplesPerMcu(o));
        std::vector<quint16> samples = sensorLike(count, o.precision, seed++, 80, c.jumps);
        if (o.precision == 16)
            samples[0] = 0; // the difference -32768 from the start value
        const CameraReaderJheadDecoded decoded = decodeAll(encodeLosslessJpeg(o, samples));
        ASSERT_TRUE(decoded.initialised) << c.name;
        EXPECT_TRUE(decoded.error.isEmpty()) << c.name << ": " << decoded.error.toStdString();
        EXPECT_EQ(decoded.samples, samples) << c.name;
    }
}

TEST(CameraReaderJhead, HeaderRules)
{
    const EncoderOptions o = frame(12, 2, 0x11, 4, 2);
    const std::vector<quint16> samples = sensorLike(16, 12, 2);
    const QByteArray good = encodeLosslessJpeg(o, samples);
    const int sof = good.indexOf(QByteArray::fromHex("ffc3"));
    const int afterSof = sof + 2 + ((uchar(good[sof + 2]) << 8) | uchar(good[sof + 3]));

    // One component: a frame header of 9 bytes, after which one byte is
    // skipped.
    const EncoderOptions single = frame(12, 1, 0x11, 8, 2);
    const QByteArray plain = encodeLosslessJpeg(single, samples);
    const int singleSof = plain.indexOf(QByteArray::fromHex("ffc3"));
    QByteArray padded = plain;
    padded.insert(singleSof + 2 + 11, char(0x42));

    QByteArray noTableZero = good;
    noTableZero[good.indexOf(QByteArray::fromHex("ffc4")) + 4] = char(2); // table 0 becomes table 2
    QByteArray sevenSamples = good;
    sevenSamples[sof + 4 + 5] = char(4);
    sevenSamples[sof + 4 + 7] = char(0x22);

    const struct
    {
        const char* name;
        QByteArray stream;
        bool accepted;
    } cases[] = {
        {"start of image by its second byte", QByteArray::fromHex("00") + good.mid(1), true},
        {"one byte after a 9-byte frame header", padded, true},
        {"second byte not 0xD8", QByteArray::fromHex("ffd9") + good.mid(2), false},
        {"marker below 0xFF01", good.left(2) + QByteArray::fromHex("ff000004abcd") + good.mid(2), false},
        {"segment length below 2", good.left(2) + QByteArray::fromHex("ffe10001") + good.mid(2), false},
        {"data ending inside the header", good.left(afterSof + 3), false},
        {"no table for the first sample", noTableZero, false},
        {"more than six samples per MCU", sevenSamples, false},
    };
    for (const auto& c : cases) {
        const CameraReaderJheadDecoded decoded = decodeAll(c.stream);
        EXPECT_EQ(decoded.initialised, c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(decoded.error.isEmpty()) << c.name;
            EXPECT_EQ(decoded.samples, samples) << c.name;
        }
    }
}

TEST(CameraReaderJhead, CorruptDataThrows)
{
    const EncoderOptions o = frame(12, 2, 0x11, 8, 6);
    const QByteArray stream = encodeLosslessJpeg(o, sensorLike(96, 12, 9, 500));
    const int data = stream.indexOf(QByteArray::fromHex("ffda")) + 12;

    EncoderOptions one = frame(12, 2, 0x11, 1, 1);
    const struct
    {
        const char* name;
        QByteArray stream;
        QString error;
    } cases[] = {
        // A marker stops the reader; the rest of the line lacks bits.
        {"data cut short", stream.left(data + 20) + QByteArray::fromHex("ffd9"),
         "CameraReader::jhead::getbithuff: Error, corrupt data in lossless jpeg stream."},
        {"restart marker inside a line", stream.left(data + 20) + QByteArray::fromHex("ffd0") + stream.mid(data + 20),
         "CameraReader::jhead::getbithuff: Error, corrupt data in lossless jpeg stream."},
        {"12-bit value 4095", encodeDifferences(one, {2047, 0}), QString()},
        {"12-bit value -1", encodeDifferences(one, {-2049, 0}),
         "CameraReader::jhead::decodeRow: Error, corrupt data in lossless jpeg stream."},
    };
    for (const auto& c : cases) {
        const CameraReaderJheadDecoded decoded = decodeAll(c.stream);
        ASSERT_TRUE(decoded.initialised) << c.name;
        EXPECT_EQ(decoded.error, c.error) << c.name;
    }
}

} // namespace
