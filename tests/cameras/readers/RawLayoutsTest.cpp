// Uncompressed raw rows: packed 12-bit in both bit orders, 16-bit
// containers of 10- to 16-bit data in both byte orders, 8-bit; clamping and
// linearisation, padded rows, colour-filter tables, cancellation.
#include "RawDecoderTestSupport.h"

#include "cameras/readers/RawLayouts.h"
#include "core/base/BError.h"

#include <gtest/gtest.h>

using namespace rawtest;

namespace {

enum class Op { Packed12High, Packed12Low, Big16, Little16, Eight };

bool run(Op op, const CameraReader& reader, TBufferedPointer<unsigned short>& out,
         const TBufferedPointer<unsigned char>& in, TmTask* task, const QVector<unsigned short>* curve = nullptr)
{
    switch (op) {
    case Op::Packed12High:
        return RawLayouts::decodePacked12(reader, out, in, task, true);
    case Op::Packed12Low:
        return RawLayouts::decodePacked12(reader, out, in, task, false);
    case Op::Big16:
        return RawLayouts::decodeUncompressed16(reader, out, in, task, true, curve);
    case Op::Little16:
        return RawLayouts::decodeUncompressed16(reader, out, in, task, false, curve);
    case Op::Eight:
        return RawLayouts::decodeUncompressed8(reader, out, in, task, curve);
    }
    return false;
}

// With black 0, white 2^n - 1 and gains 1 the tables only bring n-bit
// values to the 14-bit scale.
quint16 to14(quint32 v, int bits)
{
    return quint16(bits <= 14 ? v << (14 - bits) : v >> (bits - 14));
}

TEST(RawLayouts, DecodesEveryLayoutInBothOrders)
{
    const struct
    {
        const char* name;
        Op op;
        int white;
        int bits;
        QByteArray row; // one row of four samples
        std::vector<quint32> values;
    } cases[] = {
        {"12-bit packed, high bits first", Op::Packed12High, 4095, 12, QByteArray::fromHex("abcdef123456"),
         {0xABC, 0xDEF, 0x123, 0x456}},
        {"12-bit packed, low bits first", Op::Packed12Low, 4095, 12, QByteArray::fromHex("abcdef123456"),
         {0xDAB, 0xEFC, 0x412, 0x563}},
        {"10-bit in 16, big-endian", Op::Big16, 1023, 10, QByteArray::fromHex("012303ff0000020a"),
         {0x123, 0x3FF, 0, 0x20A}},
        {"12-bit in 16, little-endian", Op::Little16, 4095, 12, QByteArray::fromHex("3402ff0f01000008"),
         {0x234, 0xFFF, 0x001, 0x800}},
        {"14-bit in 16, big-endian", Op::Big16, 16383, 14, QByteArray::fromHex("123400013fff2000"),
         {0x1234, 0x0001, 0x3FFF, 0x2000}},
        {"14-bit in 16, little-endian", Op::Little16, 16383, 14, QByteArray::fromHex("34120100ff3f0020"),
         {0x1234, 0x0001, 0x3FFF, 0x2000}},
        {"16-bit, big-endian", Op::Big16, 65535, 16, QByteArray::fromHex("1234ffff00040008"),
         {0x1234, 0xFFFF, 0x0004, 0x0008}},
        {"16-bit, little-endian", Op::Little16, 65535, 16, QByteArray::fromHex("3412ffff04000800"),
         {0x1234, 0xFFFF, 0x0004, 0x0008}},
        {"8-bit", Op::Eight, 255, 8, QByteArray::fromHex("00ff8001"), {0x00, 0xFF, 0x80, 0x01}},
    };
    for (const auto& c : cases) {
        DecoderTestReader reader(4, 2);
        reader.whiteLevel = c.white;
        TestTask task;
        TBufferedPointer<unsigned short> out;
        // Two identical rows, the second padded by 16 spare bytes per row.
        const QByteArray padded = c.row + QByteArray(16, char(0x77));
        ASSERT_TRUE(run(c.op, reader, out, bytesBuffer(padded + padded, padded.size()), &task)) << c.name;
        std::vector<quint16> expected;
        for (int r = 0; r < 2; ++r) {
            for (quint32 v : c.values)
                expected.push_back(to14(v, c.bits));
        }
        EXPECT_EQ(contents(out), expected) << c.name;
        EXPECT_EQ(out.align(), 4) << c.name << ": rows of the raw width";
    }
}

TEST(RawLayouts, ClampsToTheWhiteLevelOrTheCurve)
{
    // 16-bit containers of 12-bit data: 5000 lies above the white level.
    const QByteArray row = QByteArray::fromHex("1388") + QByteArray::fromHex("0fff") + QByteArray::fromHex("0001")
                           + QByteArray::fromHex("0800");
    QVector<unsigned short> inverting(4096);
    for (int v = 0; v < 4096; ++v)
        inverting[v] = (unsigned short)(4095 - v);
    QVector<unsigned short> huge(4096, 60000); // entries past the tables take their last one
    const QVector<unsigned short> empty;
    const struct
    {
        const char* name;
        const QVector<unsigned short>* curve;
        std::vector<quint16> expected;
    } cases[] = {
        {"no curve", nullptr, {16380, 16380, 4, 8192}},
        {"empty curve", &empty, {16380, 16380, 4, 8192}},
        {"curve of 4096 entries", &inverting, {0, 0, 16376, 8188}},
        {"curve beyond the tables", &huge, {16380, 16380, 16380, 16380}},
    };
    for (const auto& c : cases) {
        DecoderTestReader reader(4, 1);
        reader.whiteLevel = 4095;
        TestTask task;
        TBufferedPointer<unsigned short> out;
        ASSERT_TRUE(run(Op::Big16, reader, out, bytesBuffer(row), &task, c.curve)) << c.name;
        EXPECT_EQ(contents(out), c.expected) << c.name;
    }
}

TEST(RawLayouts, ChoosesTablesByTheColourFilterPhase)
{
    // Gains 1 to 4 show the table of every sample of two 8-bit rows.
    const QByteArray rows = QByteArray::fromHex("0a0a0a0a0a0a0a0a");
    const struct
    {
        int grx;
        int gry;
        std::vector<quint16> gainsSeen;
    } cases[] = {
        {1, 0, {1, 2, 1, 2, 3, 4, 3, 4}},
        {0, 0, {2, 1, 2, 1, 4, 3, 4, 3}},
        {1, 1, {3, 4, 3, 4, 1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        DecoderTestReader reader(4, 2, c.grx, c.gry);
        reader.whiteLevel = 255;
        const float gains[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        std::copy(gains, gains + 4, reader.multipliers);
        TestTask task;
        TBufferedPointer<unsigned short> out;
        ASSERT_TRUE(RawLayouts::decodeUncompressed8(reader, out, bytesBuffer(rows), &task, nullptr));
        std::vector<quint16> expected;
        for (quint16 g : c.gainsSeen)
            expected.push_back(quint16((10 * g) << 6));
        EXPECT_EQ(contents(out), expected) << "grx " << c.grx << " gry " << c.gry;
    }
}

TEST(RawLayouts, RefusesMissingInputsAndFailsOnShortData)
{
    DecoderTestReader reader(4, 2);
    reader.whiteLevel = 4095;
    TestTask task;
    const auto bytes = bytesBuffer(QByteArray(12, char(1)));
    TBufferedPointer<unsigned short> out = samplesBuffer(3, -1);
    EXPECT_FALSE(RawLayouts::decodePacked12(reader, out, bytes, nullptr, true)) << "no task";
    EXPECT_FALSE(RawLayouts::decodePacked12(reader, out, TBufferedPointer<unsigned char>(), &task, true)) << "no bytes";
    DecoderTestReader empty(0, 2);
    EXPECT_FALSE(RawLayouts::decodePacked12(empty, out, bytes, &task, true)) << "no width";
    EXPECT_EQ(contents(out), std::vector<quint16>(3, 0xBEEF)) << "the output is left alone";

    DecoderTestReader tall(4, 3); // three rows need 18 bytes
    try {
        RawLayouts::decodePacked12(tall, out, bytes, &task, true);
        FAIL() << "decoded past the end of the input";
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eCorruptData);
    }
    EXPECT_EQ(out.size(), 0u) << "the output is released";
}

TEST(RawLayouts, CancelledTaskStopsBeforeRow255)
{
    // A task cancelled from the start: rows 0 to 254 decode, row 255 stops.
    for (int height : {255, 256}) {
        DecoderTestReader reader(2, height);
        reader.whiteLevel = 255;
        TestTask task;
        task.setPriority(-1);
        const auto in = bytesBuffer(QByteArray(2 * height, char(3)), 2);
        TBufferedPointer<unsigned short> out;
        int errorType = 0;
        bool decoded = false;
        try {
            decoded = RawLayouts::decodeUncompressed8(reader, out, in, &task, nullptr);
        } catch (const BError& error) {
            errorType = error.type();
        }
        if (height == 255) {
            EXPECT_TRUE(decoded);
            EXPECT_EQ(out.size(), 510u);
        } else {
            EXPECT_EQ(errorType, int(BError::eCancelled));
            EXPECT_EQ(out.size(), 0u) << "the output is released";
        }
    }
}

} // namespace
