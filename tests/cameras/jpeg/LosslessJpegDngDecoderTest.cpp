// The DNG lossless JPEG decoder: the caller's white-balance tables, the
// tables a DHT segment leaves to its components, refusals, cancellation.
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include "cameras/base/CWbLut.h"
#include "cameras/jpeg/LosslessJpegDngDecoder.h"
#include "core/base/BError.h"

#include <gtest/gtest.h>

using namespace ljpegtest;
using namespace rawtest;

namespace {

EncoderOptions frameOf(int precision, int width, int height, int components)
{
    EncoderOptions o;
    o.precision = precision;
    o.components = components;
    o.width = width;
    o.height = height;
    return o;
}

// Decodes without tables into a sentinel-filled buffer of `size` samples;
// null when the decode returned false.
std::unique_ptr<std::vector<quint16>> decodePlain(const QByteArray& stream, int rawWidth, int rawHeight,
                                                  CWbLut* lut = nullptr)
{
    DecoderTestReader reader(rawWidth, rawHeight);
    TestTask task;
    auto out = samplesBuffer(quint64(rawWidth) * quint64(rawHeight), rawWidth);
    CLosslessJpegDngDecoder decoder(&reader);
    if (!decoder.decode(out, bytesBuffer(stream), &task, lut))
        return nullptr;
    return std::make_unique<std::vector<quint16>>(contents(out));
}

TEST(LosslessJpegDngDecoder, SamplesGoThroughTheCallersTablesWithinTheirRange)
{
    // 16-bit samples through 12-bit tables: what lies beyond the tables
    // takes their last entry.
    const EncoderOptions o = frameOf(16, 2, 2, 2);
    const std::vector<quint16> samples = {100, 200, 300, 60000, 400, 500, 65000, 9000};
    CWbLut lut;
    const float gains[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(lut.init(12, 0, 4095, gains));
    const auto values = decodePlain(encodeLosslessJpeg(o, samples), 4, 2, &lut);
    ASSERT_TRUE(values);
    // Row phase 0, column phase 1: tables 0, 1 on row 0 and 2, 3 on row 1.
    const int tables[8] = {0, 1, 0, 1, 2, 3, 2, 3};
    for (int k = 0; k < 8; ++k) {
        const quint32 v = std::min<quint32>(samples[size_t(k)], quint32(lut.size - 1));
        EXPECT_EQ((*values)[size_t(k)], lut.channel(tables[k])[v]) << k;
    }
    EXPECT_EQ((*values)[3], quint16(4095 * 2) << 2);
}

// A stream of the given DHT payload, 12-bit, four one-sample MCUs, one
// line, whose entropy-coded data is `data`.
QByteArray withDhtAndData(const QByteArray& dht, const QByteArray& data)
{
    QByteArray s = QByteArray::fromHex("ffd8ffc4");
    s.append(char((dht.size() + 2) >> 8)).append(char((dht.size() + 2) & 0xFF)).append(dht);
    s.append(QByteArray::fromHex("ffc3000b0c0001000401011100"));
    s.append(QByteArray::fromHex("ffda0008010100010000"));
    return s + data + QByteArray::fromHex("ffd9");
}

TEST(LosslessJpegDngDecoder, ComponentsWithoutTablesAndCodesWithoutSymbols)
{
    QByteArray lengthOneCode(17, char(0));
    lengthOneCode[1] = char(1); // one code of length 1, "0", for category 1
    lengthOneCode.append(char(1));
    const struct
    {
        const char* name;
        QByteArray dht;
        QByteArray data;
        std::vector<quint16> expected;
    } cases[] = {
        // No DC table at all: every difference is 0 and takes no bits.
        {"only an AC table", QByteArray::fromHex("10") + QByteArray(16, char(0)), QByteArray::fromHex("a5"),
         {2048, 2048, 2048, 2048}},
        // Bits 1 | 0 1 | 1 | 0 0: the unassigned prefix "1" ends the code
        // tree after one bit and gives difference 0.
        {"unassigned code", lengthOneCode, QByteArray::fromHex("b3"), {2048, 2049, 2049, 2048}},
    };
    for (const auto& c : cases) {
        const auto values = decodePlain(withDhtAndData(c.dht, c.data), 4, 1);
        ASSERT_TRUE(values) << c.name;
        EXPECT_EQ(*values, c.expected) << c.name;
    }

    // Tables 1 only: the first table serves every component.
    EncoderOptions o = frameOf(14, 16, 8, 2);
    const std::vector<quint16> samples = sensorLike(16 * 8 * 2, 14, 12);
    std::array<quint64, 17> frequencies{};
    frequencies.fill(1);
    o.tables = {optimalTable(1, frequencies)};
    o.slotTables = {1, 1};
    const auto values = decodePlain(encodeLosslessJpeg(o, samples), 32, 8);
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, samples);
}

TEST(LosslessJpegDngDecoder, RefusesStreamsItCannotDecode)
{
    const EncoderOptions o = frameOf(12, 4, 2, 2);
    const std::vector<quint16> samples = sensorLike(16, 12, 3);
    const QByteArray good = encodeLosslessJpeg(o, samples);

    EncoderOptions noScan = o;
    noScan.writeScan = false;
    EncoderOptions fiveComponents = frameOf(12, 2, 2, 5);
    // Three codes of one bit.
    const QByteArray oversubscribed = QByteArray::fromHex("0003") + QByteArray(15, char(0)) + QByteArray::fromHex("000102");

    const struct
    {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"tables and frame but no scan", encodeLosslessJpeg(noScan, samples) + QByteArray::fromHex("ffd9")},
        {"five samples per MCU", encodeLosslessJpeg(fiveComponents, sensorLike(20, 12, 4))},
        {"more codes than their lengths hold", withDhtAndData(oversubscribed, QByteArray::fromHex("00"))},
    };
    ASSERT_TRUE(decodePlain(good, 8, 2));
    for (const auto& c : cases)
        EXPECT_FALSE(decodePlain(c.stream, 8, 2)) << c.name;

    DecoderTestReader reader(8, 2);
    TestTask task;
    auto out = samplesBuffer(16, 8);
    CLosslessJpegDngDecoder withoutReader(nullptr);
    EXPECT_FALSE(withoutReader.decode(out, bytesBuffer(good), &task, nullptr));
    CLosslessJpegDngDecoder decoder(&reader);
    EXPECT_FALSE(decoder.decode(out, bytesBuffer(good), nullptr, nullptr));
    EXPECT_FALSE(decoder.decode(out, TBufferedPointer<unsigned char>(), &task, nullptr)) << "no bytes";
    EXPECT_EQ(contents(out), std::vector<quint16>(16, 0xBEEF));
    EXPECT_TRUE(decoder.decode(out, bytesBuffer(good), &task, nullptr)) << "the decoder serves later decodes";
}

// Cancels its task while decoding a chosen line.
class CancellingDecoder : public CLosslessJpegDngDecoder
{
public:
    CancellingDecoder(CameraReader* reader, TestTask* task, int line)
        : CLosslessJpegDngDecoder(reader), m_task(task), m_line(line)
    {
    }

protected:
    const quint16* decodeRow(int line, BufferedDecodeRec& rec) override
    {
        if (line == m_line)
            m_task->setPriority(-1);
        return CLosslessJpegDngDecoder::decodeRow(line, rec);
    }

private:
    TestTask* m_task;
    int m_line;
};

TEST(LosslessJpegDngDecoder, CancelledTaskStopsAfterTheHeaderAndEveryTwoHundredFiftySixLines)
{
    const EncoderOptions o = frameOf(12, 4, 1200, 2);
    const QByteArray stream = encodeLosslessJpeg(o, sensorLike(4 * 1200 * 2, 12, 6));
    DecoderTestReader reader(8, 1200);
    const struct
    {
        int cancelAtLine; // -1: cancelled before the decode
        int linesWritten;
    } cases[] = {{-1, 0}, {0, 255}, {300, 511}, {510, 511}, {511, 767}};
    for (const auto& c : cases) {
        TestTask task;
        if (c.cancelAtLine < 0)
            task.setPriority(-1);
        auto out = samplesBuffer(8 * 1200, 8);
        TBufferedPointer<unsigned short> kept(out);
        CancellingDecoder decoder(&reader, &task, c.cancelAtLine);
        int errorType = 0;
        try {
            decoder.decode(out, bytesBuffer(stream), &task, nullptr);
        } catch (const BError& error) {
            errorType = error.type();
        }
        EXPECT_EQ(errorType, int(BError::eCancelled)) << c.cancelAtLine;
        EXPECT_EQ(out.size(), 0u) << "the output is released";
        const std::vector<quint16> values = contents(kept);
        int rows = 0;
        while (rows < 1200 && values[size_t(rows) * 8] != 0xBEEF)
            ++rows;
        EXPECT_EQ(rows, c.linesWritten) << c.cancelAtLine;
    }
}

} // namespace
