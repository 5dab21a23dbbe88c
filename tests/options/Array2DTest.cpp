#include "OptionTestSupport.h"

#include "options/Array2D.h"
#include "options/BaseOptionList.h"

#include <QBuffer>
#include <QDataStream>

#include <gtest/gtest.h>

using optiontest::intArray;

TEST(Array2D, CellAccessUsesTheFlatIndexOnly)
{
    int2Array array = intArray(2, 3, {1, 2, 3, 4, 5, 6});
    struct Case
    {
        int col;
        int row;
        unsigned short expected;
    };
    const Case cases[] = {
        {0, 0, 1}, {2, 0, 3}, {1, 1, 5},
        {3, 0, 4},      // past the end of row 0: column 0 of row 1
        {0, 2, 0xffff}, // past the last row
        {6, 0, 0xffff}, {-1, 0, 0xffff}, {0, -1, 0xffff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(array.get(c.col, c.row), c.expected) << c.col << "," << c.row;

    array.set(0, 2, 99);
    array.set(-1, 0, 99);
    array.set(3, 0, 40);
    EXPECT_EQ(array.toString(), "2,3,1,2,3,40,5,6");

    int2Array empty;
    empty.set(0, 0, 5);
    EXPECT_EQ(empty.get(0, 0), 0xffff);
    float2Array emptyFloat;
    emptyFloat.set(0, 0, 5.0);
    EXPECT_EQ(emptyFloat.get(0, 0), -1.0);
    EXPECT_EQ(empty.toString(), "0,0");
}

TEST(Array2D, CopiesOwnTheirCells)
{
    int2Array source = intArray(1, 2, {1, 2});
    int2Array copy(source);
    int2Array assigned;
    assigned = source;
    source.set(0, 0, 9);
    EXPECT_EQ(copy.toString(), "1,2,1,2");
    EXPECT_EQ(assigned.toString(), "1,2,1,2");
    assigned = assigned;
    EXPECT_EQ(assigned.toString(), "1,2,1,2");

    const QVariant held = QVariant::fromValue(source);
    source.set(1, 0, 8);
    EXPECT_EQ(qvariant_cast<int2Array>(held).toString(), "1,2,9,2");
    // A variant of another type casts to an empty array.
    EXPECT_TRUE(qvariant_cast<int2Array>(QVariant(5)).isEmpty());
    EXPECT_TRUE(qvariant_cast<float2Array>(QVariant::fromValue(source)).isEmpty());
}

TEST(Array2D, IntTextFormReadsLikeStoredValues)
{
    struct Case
    {
        const char* text;
        const char* expected; // toString() afterwards; the array started as 1,1,9
        bool ok;
    };
    const Case cases[] = {
        {"2,3,1,2,3,4,5,6", "2,3,1,2,3,4,5,6", true},
        {"2,3,1,2,3,4,5,6,7", "2,3,1,2,3,4,5,6", true}, // extra pieces ignored
        {"1,2,-1,70000", "1,2,65535,4464", true},       // low 16 bits
        {"2,2,1", "2,2,1,0,0,0", true},                 // cells not given are 0
        {"2,2,x,,5", "2,2,0,0,5,0", true},              // unreadable cells are 0
        {"0,5", "0,5", true},                           // counts kept, reads empty
        {"65538,1,4", "2,1,4,0", true},                 // row count keeps its low 16 bits
        {"", "1,1,9", false},
        {"5", "1,1,9", false},          // no column count
        {"abc,3,1,2,3", "0,3", false},  // row count not a number
        {"256,256", "256,256", true},   // the largest accepted size (cells 0)
        {"256,257,1", "1,1,9", false},  // one row over the limit
        {"65535,65535", "1,1,9", false}, // would be 4 G cells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int2Array array = intArray(1, 1, {9});
        bool ok = !c.ok;
        array.setString(c.text, ok);
        EXPECT_EQ(ok, c.ok);
        const QString text = array.toString();
        if (QByteArray(c.expected) == "256,256") {
            EXPECT_TRUE(text.startsWith("256,256,0,0,") && text.endsWith(",0"));
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }

    int2Array zeroRows = intArray(1, 1, {9});
    bool ok = true;
    zeroRows.setString("0,5", ok);
    EXPECT_TRUE(zeroRows.isEmpty());
    EXPECT_EQ(zeroRows.get(0, 0), 0xffff);
}

TEST(Array2D, FloatTextForm)
{
    float2Array third(1, 2);
    third.set(0, 0, 1.0 / 3.0);
    third.set(1, 0, 1234567.0);
    EXPECT_EQ(third.toString(), "1,2,0.333333,1.23457e+06");

    struct Case
    {
        const char* text;
        const char* expected;
        bool okBefore;
        bool okAfter;
    };
    const Case cases[] = {
        {"2,1,0.5,x", "2,1,0.5,0", true, true},
        {"1,3,-2.25", "1,3,-2.25,0,0", true, true},
        // A row count that is not a number leaves ok as the caller set it.
        {"abc,3,1", "0,3", true, true},
        {"abc,3,1", "0,3", false, false},
        {"", "1,1,7", true, false},
        {"3", "1,1,7", true, false},
        {"1000,1000", "1,1,7", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float2Array array(1, 1);
        array.set(0, 0, 7.0);
        bool ok = c.okBefore;
        array.setString(c.text, ok);
        EXPECT_EQ(ok, c.okAfter);
        EXPECT_EQ(array.toString(), c.expected);
    }
}

namespace {

template <typename Array>
Array streamedBack(const Array& array)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << array;
    }
    QDataStream in(bytes);
    Array result;
    in >> result;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd());
    return result;
}

QByteArray counts(qint16 rows, qint16 cols)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << rows << cols;
    return bytes;
}

} // namespace

TEST(Array2D, StreamFormKeepsIntsAndSinglePrecision)
{
    const int2Array ints = intArray(2, 2, {0, 1, 65535, 300});
    EXPECT_EQ(streamedBack(ints).toString(), "2,2,0,1,65535,300");

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << ints;
    }
    // Counts and cells as big-endian 16-bit integers.
    EXPECT_EQ(bytes.toHex(), QByteArray("0002000200000001ffff012c"));

    float2Array floats(1, 2);
    floats.set(0, 0, 0.1);
    floats.set(1, 0, -3.5);
    const float2Array back = streamedBack(floats);
    EXPECT_EQ(QString::number(back.get(0, 0), 'g', 15), "0.100000001490116");
    EXPECT_EQ(back.get(1, 0), -3.5);

    EXPECT_EQ(streamedBack(int2Array()).toString(), "0,0");
}

TEST(Array2D, StreamFormFollowsTheStreamSettings)
{
    float2Array floats(1, 3);
    floats.set(0, 0, 0.1);
    floats.set(1, 0, -2.5e10);
    floats.set(2, 0, 1.0 / 3.0);
    const int2Array ints = intArray(1, 2, {0x1234, 0xfedc});
    struct Case
    {
        QDataStream::ByteOrder order;
        QDataStream::FloatingPointPrecision precision;
        QDataStream::Version version;
    };
    const Case cases[] = {
        {QDataStream::BigEndian, QDataStream::DoublePrecision, QDataStream::Qt_5_15},
        {QDataStream::LittleEndian, QDataStream::DoublePrecision, QDataStream::Qt_5_15},
        {QDataStream::BigEndian, QDataStream::SinglePrecision, QDataStream::Qt_5_15},
        {QDataStream::LittleEndian, QDataStream::SinglePrecision, QDataStream::Qt_5_15},
        {QDataStream::BigEndian, QDataStream::DoublePrecision, QDataStream::Qt_4_5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " " << c.precision << " " << c.version);
        auto configure = [&c](QDataStream& stream) {
            stream.setByteOrder(c.order);
            stream.setFloatingPointPrecision(c.precision);
            stream.setVersion(c.version);
        };
        // The same bytes as writing each count and cell with QDataStream's own operators.
        QByteArray expected;
        {
            QDataStream out(&expected, QIODevice::WriteOnly);
            configure(out);
            out << qint16(1) << qint16(3);
            for (int col = 0; col < 3; ++col)
                out << static_cast<float>(floats.get(col, 0));
            out << qint16(1) << qint16(2) << quint16(0x1234) << quint16(0xfedc);
        }
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            configure(out);
            out << floats << ints;
        }
        EXPECT_EQ(bytes.toHex(), expected.toHex());

        QDataStream in(bytes);
        configure(in);
        float2Array floatsBack;
        int2Array intsBack;
        in >> floatsBack >> intsBack;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(floatsBack.get(0, 0), double(0.1f));
        EXPECT_EQ(floatsBack.get(1, 0), double(-2.5e10f));
        EXPECT_EQ(floatsBack.get(2, 0), double(1.0f / 3.0f));
        EXPECT_EQ(intsBack.toString(), "1,2,4660,65244");
    }
}

TEST(Array2D, StreamCarriesLargeArraysAndCutsShortOnes)
{
    int2Array large(100, 50);
    for (int i = 0; i < 5000; ++i)
        large.set(i % 50, i / 50, static_cast<unsigned short>(i * 7));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << large;
    }
    ASSERT_EQ(bytes.size(), 4 + 5000 * 2);
    EXPECT_EQ(streamedBack(large).toString(), large.toString());

    // Cut inside the second chunk: the cells before the cut survive.
    QDataStream in(bytes.left(4 + 4500 * 2 + 1));
    int2Array cut;
    in >> cut;
    EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
    EXPECT_EQ(cut.get(0, 89), 4450 * 7 % 65536);
    EXPECT_EQ(cut.get(49, 89), 4499 * 7 % 65536);
    EXPECT_EQ(cut.get(0, 90), 0);
    EXPECT_EQ(cut.get(49, 99), 0);
}

TEST(Array2D, StreamReadingRefusesZeroAndOversizedCounts)
{
    struct Case
    {
        const char* label;
        QByteArray bytes;
        QDataStream::Status status;
    };
    const Case cases[] = {
        {"zero rows", counts(0, 4), QDataStream::Ok},
        {"zero columns", counts(4, 0) + QByteArray(8, '\1'), QDataStream::Ok},
        {"65535 x 65535 cells", counts(-1, -1), QDataStream::ReadCorruptData},
        {"257 x 256 cells", counts(257, 256), QDataStream::ReadCorruptData},
        {"truncated counts", QByteArray(3, '\0'), QDataStream::ReadPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int2Array array = intArray(1, 1, {9});
        QDataStream in(c.bytes);
        in >> array;
        EXPECT_EQ(in.status(), c.status);
        EXPECT_EQ(array.toString(), "1,1,9");
    }

    // Cells missing at the end read as 0 and the stream reports it.
    int2Array array;
    QDataStream in(counts(1, 3) + QByteArray("\0\5", 2));
    in >> array;
    EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
    EXPECT_EQ(array.toString(), "1,3,5,0,0");
}

TEST(Array2D, MetaTypesShareOneFloatTypeUnderTwoNames)
{
    BaseOptionList::registerArrayTypes();
    EXPECT_EQ(int2Array::s_vtype, QMetaType::type("int2Array"));
    EXPECT_GE(int2Array::s_vtype, int(QMetaType::User));
    EXPECT_EQ(float2Array::s_vtype, QMetaType::type("float2Array"));
    EXPECT_EQ(double2Array::s_vtype, QMetaType::type("double2Array"));
    EXPECT_EQ(double2Array::s_vtype, float2Array::s_vtype);
    EXPECT_NE(int2Array::s_vtype, float2Array::s_vtype);

    float2Array value(2, 1);
    value.set(0, 0, 0.5);
    value.set(0, 1, 2.0);
    const QVariant held = QVariant::fromValue(value);
    EXPECT_EQ(held.userType(), QMetaType::type("double2Array"));

    // Saved and loaded through the name "double2Array" or inside a QVariant.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        ASSERT_TRUE(QMetaType::save(out, QMetaType::type("double2Array"), &value));
        out << held;
    }
    QDataStream in(bytes);
    float2Array loaded;
    ASSERT_TRUE(QMetaType::load(in, QMetaType::type("float2Array"), &loaded));
    QVariant loadedVariant;
    in >> loadedVariant;
    EXPECT_EQ(loaded.toString(), "2,1,0.5,2");
    EXPECT_EQ(loadedVariant.userType(), float2Array::s_vtype);
    EXPECT_EQ(qvariant_cast<float2Array>(loadedVariant).toString(), "2,1,0.5,2");
}
