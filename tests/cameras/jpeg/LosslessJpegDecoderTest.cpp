// The camera lossless JPEG decoder: white-balance tables chosen by the
// colour filter array, CR2 slices, levels, cancellation.
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include "cameras/jpeg/LosslessJpegDecoder.h"
#include "core/base/BError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ljpegtest;
using namespace rawtest;

namespace {

EncoderOptions twelveBit(int width, int height, int components = 2)
{
    EncoderOptions o;
    o.precision = 12;
    o.components = components;
    o.width = width;
    o.height = height;
    return o;
}

TEST(LosslessJpegDecoder, ChoosesTheTableOfEachSampleByTheColourFilterPhase)
{
    // Gains 1 to 4 make the table of every output sample visible.
    const EncoderOptions o = twelveBit(4, 4);
    const std::vector<quint16> samples = sensorLike(32, 12, 21, 200, false);
    const QByteArray stream = encodeLosslessJpeg(o, samples);
    const struct
    {
        int gry;
        int grx;
        int evenRow[2]; // tables of even and odd columns
        int oddRow[2];
    } cases[] = {
        {0, 1, {0, 1}, {2, 3}},
        {0, 0, {1, 0}, {3, 2}},
        {1, 1, {2, 3}, {0, 1}},
        {1, 0, {3, 2}, {1, 0}},
        {-1, 1, {2, 3}, {2, 3}}, // no row phase: every row on tables 2 and 3
    };
    for (const auto& c : cases) {
        DecoderTestReader reader(8, 4, c.grx, c.gry);
        TestTask task;
        auto out = samplesBuffer(32, 8);
        LosslessJpegDecoder decoder(&reader);
        float gains[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        decoder.setWb(0, -1, gains);
        ASSERT_TRUE(decoder.decode(out, bytesBuffer(stream), &task));
        const std::vector<quint16> values = contents(out);
        for (int k = 0; k < 32; ++k) {
            const int row = k / 8;
            const int table = (row & 1 ? c.oddRow : c.evenRow)[k & 1];
            EXPECT_EQ(values[size_t(k)], quint16((samples[size_t(k)] * (table + 1)) << 2))
                << "gry " << c.gry << " grx " << c.grx << " sample " << k;
        }
    }
}

TEST(LosslessJpegDecoder, FillsCr2SlicesTopToBottomOneAfterAnother)
{
    // Three lines of three MCUs of two samples; one slice 4 wide, the last 2.
    const EncoderOptions o = twelveBit(3, 3);
    std::vector<quint16> samples(18);
    for (int k = 0; k < 18; ++k)
        samples[size_t(k)] = quint16(100 + k);
    const QByteArray stream = encodeLosslessJpeg(o, samples);
    const struct
    {
        const char* name;
        unsigned short slices[3];
        std::vector<int> raster; // sample index at each of 6 x 3 positions, -1 untouched
    } cases[] = {
        {"slices (1, 4, 2)", {1, 4, 2}, {0, 1, 2, 3, 12, 13, 4, 5, 6, 7, 14, 15, 8, 9, 10, 11, 16, 17}},
        {"odd slice widths (1, 3, 3)", {1, 3, 3}, {0, 1, 2, 9, 10, 11, 3, 4, 5, 12, 13, 14, 6, 7, 8, 15, 16, 17}},
        {"more samples than slices hold", {1, 2, 2}, {0, 1, 6, 7, -1, -1, 2, 3, 8, 9, -1, -1, 4, 5, 10, 11, -1, -1}},
    };
    for (const auto& c : cases) {
        DecoderTestReader reader(6, 3);
        TestTask task;
        auto out = samplesBuffer(18, 6);
        LosslessJpegDecoder decoder(&reader);
        std::copy(std::begin(c.slices), std::end(c.slices), decoder.slices);
        ASSERT_TRUE(decoder.decode(out, bytesBuffer(stream), &task)) << c.name;
        std::vector<quint16> expected;
        for (int index : c.raster)
            expected.push_back(index < 0 ? 0xBEEF : quint16(samples[size_t(index)] << 2));
        EXPECT_EQ(contents(out), expected) << c.name;
    }
}

TEST(LosslessJpegDecoder, NegativeBlackMeansNoneAndThePointTransformLowersThePrecision)
{
    // A 14-bit frame with point transform 2 holds 12-bit samples; they are
    // not shifted back, and the tables are 12-bit ones.
    EncoderOptions o = twelveBit(4, 2);
    o.pointTransform = 2;
    const std::vector<quint16> samples = sensorLike(16, 12, 8);
    DecoderTestReader reader(8, 2);
    TestTask task;
    auto out = samplesBuffer(16, 8);
    LosslessJpegDecoder decoder(&reader);
    float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    decoder.setWb(-5, -1, gains);
    ASSERT_TRUE(decoder.decode(out, bytesBuffer(encodeLosslessJpeg(o, samples)), &task));
    EXPECT_EQ(decoder.header.precision, 12);
    std::vector<quint16> expected;
    for (quint16 v : samples)
        expected.push_back(quint16(v << 2));
    EXPECT_EQ(contents(out), expected);
}

TEST(LosslessJpegDecoder, StreamEndingAfterItsTablesHasNoLines)
{
    EncoderOptions o = twelveBit(4, 2);
    o.writeScan = false;
    QByteArray stream = encodeLosslessJpeg(o, sensorLike(16, 12, 1));
    stream.truncate(stream.indexOf(QByteArray::fromHex("ffc3"))); // no frame header either
    DecoderTestReader reader(8, 2);
    TestTask task;
    auto out = samplesBuffer(16, 8);
    LosslessJpegDecoder decoder(&reader);
    EXPECT_TRUE(decoder.decode(out, bytesBuffer(stream), &task));
    EXPECT_EQ(contents(out), std::vector<quint16>(16, 0xBEEF));
}

TEST(LosslessJpegDecoder, WithoutTaskOrReaderNothingIsDecoded)
{
    const QByteArray stream = encodeLosslessJpeg(twelveBit(4, 2), sensorLike(16, 12, 1));
    DecoderTestReader reader(8, 2);
    TestTask task;
    auto out = samplesBuffer(16, 8);
    LosslessJpegDecoder withoutTask(&reader);
    EXPECT_FALSE(withoutTask.decode(out, bytesBuffer(stream), nullptr));
    LosslessJpegDecoder withoutReader(nullptr);
    EXPECT_FALSE(withoutReader.decode(out, bytesBuffer(stream), &task));
    EXPECT_EQ(contents(out), std::vector<quint16>(16, 0xBEEF));
}

// Lines written before a decode stopped: rows that lost the fill value.
int writtenRows(const std::vector<quint16>& values, int rowLength)
{
    int rows = 0;
    while (size_t((rows + 1) * rowLength) <= values.size() && values[size_t(rows * rowLength)] != 0xBEEF)
        ++rows;
    return rows;
}

TEST(LosslessJpegDecoder, CancelledTaskStopsAfterTheHeaderAndEverySixtyFourLines)
{
    // A long frame whose task is cancelled while it decodes; the decoder
    // looks before every line numbered 63 modulo 64.
    EncoderOptions o = twelveBit(64, 30000);
    const std::vector<quint16> samples = sensorLike(size_t(64) * 30000 * 2, 12, 4, 20, false);
    const QByteArray stream = encodeLosslessJpeg(o, samples);
    DecoderTestReader reader(128, 30000);

    {
        TestTask task;
        task.setPriority(-1);
        auto out = samplesBuffer(128 * 8, 128);
        TBufferedPointer<unsigned short> kept(out);
        LosslessJpegDecoder decoder(&reader);
        try {
            decoder.decode(out, bytesBuffer(stream), &task);
            FAIL() << "a cancelled task decoded";
        } catch (const BError& error) {
            EXPECT_EQ(error.type(), BError::eCancelled);
            EXPECT_EQ(error.message(), QStringLiteral("decompressRawData cancelled"));
        }
        EXPECT_EQ(out.size(), 0u) << "the output is released";
        EXPECT_EQ(writtenRows(contents(kept), 128), 0);
    }

    // The cancel comes from another thread halfway through a decode, timed
    // by an uncancelled decode on this machine (sanitizer builds and small
    // machines are many times slower than a plain build).
    std::chrono::microseconds fullDecode{0};
    {
        TestTask task;
        auto out = samplesBuffer(quint64(128) * 30000, 128);
        LosslessJpegDecoder decoder(&reader);
        const auto start = std::chrono::steady_clock::now();
        decoder.decode(out, bytesBuffer(stream), &task);
        fullDecode = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    // A loaded machine can make a decode much faster or slower than the
    // measured one: a decode that finished before its cancel halves the wait
    // of the next attempt, one cancelled before its first line doubles it.
    int stoppedAt = 0;
    auto wait = fullDecode / 2;
    for (int attempt = 0; attempt < 24 && stoppedAt == 0; ++attempt) {
        TestTask task;
        auto out = samplesBuffer(quint64(128) * 30000, 128);
        TBufferedPointer<unsigned short> kept(out);
        std::atomic<bool> started{false};
        std::thread canceller([&] {
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(wait);
            task.setPriority(-1);
        });
        LosslessJpegDecoder decoder(&reader);
        int errorType = 0;
        started.store(true);
        try {
            decoder.decode(out, bytesBuffer(stream), &task);
        } catch (const BError& error) {
            errorType = error.type();
        }
        canceller.join();
        if (errorType == 0) {
            wait /= 2; // finished before the task was cancelled
            continue;
        }
        EXPECT_EQ(errorType, int(BError::eCancelled));
        EXPECT_EQ(out.size(), 0u);
        stoppedAt = writtenRows(contents(kept), 128);
        if (stoppedAt == 0)
            wait *= 2;
    }
    ASSERT_GT(stoppedAt, 0) << "never cancelled while decoding";
    EXPECT_EQ(stoppedAt % 64, 63) << "stopped before line " << stoppedAt;
}

} // namespace
