#include "exif/MakerData.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace tifftest;

namespace {

const QString kNoFile = QStringLiteral("/nonexistent/maker.raw");
void parseBytes(MakerData& md, const QByteArray& buffer, unsigned int bufferPos, bool littleEndian,
                const QString& fileName, unsigned int ifdPos = 0)
{
    md.parse(reinterpret_cast<const uchar*>(buffer.constData()), unsigned(buffer.size()), bufferPos,
             littleEndian != kHostLittle, fileName, ifdPos);
}

} // namespace

TEST(MakerDataTest, ValuesDecodeByTypeInBothByteOrders)
{
    struct Case {
        const char* name;
        std::function<void(DirBuilder&, quint16)> add;
        int type; // -1: not stored
        QVariant value;
        QByteArray data; // host order
    };
    const Case cases[] = {
        {"BYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 1, 1, "\x07"); }, 1, QVariant(7), {}},
        {"type 0 as BYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 0, 1, "\xC8"); }, 1, QVariant(200), {}},
        {"UNDEFINED as BYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 7, 1, "\x09"); }, 1, QVariant(9), {}},
        {"SBYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 6, 1, "\xFB"); }, 6, QVariant(-5), {}},
        {"SHORT", [](DirBuilder& d, quint16 t) { d.shorts(t, {0xBEEF}); }, 3, QVariant(0xBEEF), {}},
        {"SSHORT", [](DirBuilder& d, quint16 t) { d.shorts(t, {0xFFFE}, 8); }, 8, QVariant(-2), {}},
        {"LONG", [](DirBuilder& d, quint16 t) { d.longs(t, {0x89ABCDEF}); }, 4, QVariant(uint(0x89ABCDEF)), {}},
        {"SLONG", [](DirBuilder& d, quint16 t) { d.longs(t, {quint32(-7)}, 9); }, 9, QVariant(-7), {}},
        {"FLOAT", [](DirBuilder& d, quint16 t) { d.floats(t, {-0.25f}); }, 11, QVariant(-0.25f), {}},
        {"DOUBLE", [](DirBuilder& d, quint16 t) { d.doubles(t, {1.0 / 3}); }, 12, QVariant(1.0 / 3), {}},
        {"RATIONAL", [](DirBuilder& d, quint16 t) { d.rationals(t, {{28, 10}}); }, 5, QVariant(),
         hostRationals({{28, 10}})},
        {"SRATIONAL", [](DirBuilder& d, quint16 t) { d.rationals(t, {{quint32(-2), 3}}, 10); }, 10, QVariant(),
         hostRationals({{quint32(-2), 3}})},
        {"SHORT x2 in the entry", [](DirBuilder& d, quint16 t) { d.shorts(t, {1, 0xABCD}); }, 3, QVariant(),
         hostBytes<quint16>({1, 0xABCD})},
        {"SHORT x3", [](DirBuilder& d, quint16 t) { d.shorts(t, {1, 2, 3}); }, 3, QVariant(),
         hostBytes<quint16>({1, 2, 3})},
        {"SSHORT x3", [](DirBuilder& d, quint16 t) { d.shorts(t, {0xFFFF, 2, 3}, 8); }, 8, QVariant(),
         hostBytes<qint16>({-1, 2, 3})},
        {"LONG x2", [](DirBuilder& d, quint16 t) { d.longs(t, {5, 0x01020304}); }, 4, QVariant(),
         hostBytes<quint32>({5, 0x01020304})},
        {"DOUBLE x2", [](DirBuilder& d, quint16 t) { d.doubles(t, {0.5, 8.0}); }, 12, QVariant(),
         hostBytes<double>({0.5, 8.0})},
        {"BYTE x5", [](DirBuilder& d, quint16 t) { d.bytes(t, "\1\2\3\4\5", 1); }, 1, QVariant(), "\1\2\3\4\5"},
        {"ASCII", [](DirBuilder& d, quint16 t) { d.ascii(t, "NORMAL "); }, 2, QVariant(),
         QByteArray("NORMAL \0", 8)},
        {"SHORT x0", [](DirBuilder& d, quint16 t) { d.shorts(t, {}); }, 3, QVariant(), QByteArray()},
        {"ASCII of just the zero", [](DirBuilder& d, quint16 t) { d.ascii(t, ""); }, -1, QVariant(), {}},
        {"IFD", [](DirBuilder& d, quint16 t) { d.longs(t, {8}, 13); }, -1, QVariant(), {}},
        {"IFD x2", [](DirBuilder& d, quint16 t) { d.longs(t, {8, 9}, 13); }, -1, QVariant(), {}},
        {"unknown type", [](DirBuilder& d, quint16 t) { d.raw(t, 99, 3, "abc"); }, -1, QVariant(), {}},
    };
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "II" : "MM");
        TiffBuilder note(le, false);
        DirBuilder& dir = note.ifd();
        QSet<unsigned short> wanted;
        for (quint16 i = 0; i < quint16(std::size(cases)); ++i) {
            cases[i].add(dir, quint16(100 + i));
            wanted << quint16(100 + i);
        }
        // Every value lies in the buffer: the file is never needed.
        MakerData md(wanted);
        parseBytes(md, note.build(5000), 5000, le, kNoFile);

        for (quint16 i = 0; i < quint16(std::size(cases)); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const MakerData::TagData* data = md.tags.value(quint16(100 + i));
            if (c.type < 0) {
                EXPECT_EQ(data, nullptr);
                continue;
            }
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->type, c.type);
            EXPECT_EQ(data->value.userType(), c.value.userType());
            EXPECT_EQ(data->value, c.value);
            EXPECT_EQ(data->data, c.data);
        }
    }
}

TEST(MakerDataTest, DataOutsideTheBufferComeFromTheFileOrAreSkipped)
{
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "II" : "MM");
        // The note sits at file position 64; its data offsets are file positions.
        TiffBuilder note(le, false);
        note.ifd()
            .longs(1, {11, 22})
            .longs(2, {33, 44, 55})
            .field(3, 4, 0xFFFFFFFF, 64) // sixteen gigabytes by its count
            .shorts(4, {77});
        const QByteArray noteBytes = note.build(64);
        const QByteArray fileBytes = QByteArray(64, '\x5A') + noteBytes;
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(fileBytes);
        file.close();
        const QSet<unsigned short> all{1, 2, 3, 4};

        // Without a place in the file, every value over 4 bytes is read from
        // the file; the buffer's data area is blanked to prove it.
        {
            const int dataStart = 2 + 12 * 4 + 4;
            QByteArray blanked = noteBytes;
            blanked.replace(dataStart, blanked.size() - dataStart, QByteArray(blanked.size() - dataStart, '\0'));
            MakerData md(all);
            parseBytes(md, blanked, 0xFFFFFFFF, le, file.fileName());
            ASSERT_TRUE(md.tags.contains(1));
            EXPECT_EQ(md.tags.value(1)->data, hostBytes<quint32>({11, 22}));
            EXPECT_EQ(md.tags.value(2)->data, hostBytes<quint32>({33, 44, 55}));
        }

        // A range that starts in the buffer and ends beyond it comes whole
        // from the file.
        {
            MakerData md(all);
            parseBytes(md, noteBytes.left(noteBytes.size() - 4), 64, le, file.fileName());
            ASSERT_TRUE(md.tags.contains(2));
            EXPECT_EQ(md.tags.value(2)->data, hostBytes<quint32>({33, 44, 55}));
        }

        // Data in neither place: one debug line per such tag, the other tags
        // still decode, and nothing near the huge count is allocated.
        {
            QTemporaryFile shortFile;
            ASSERT_TRUE(shortFile.open());
            shortFile.write(fileBytes.left(fileBytes.size() - 4));
            shortFile.close();
            DebugLines debug;
            MakerData md(all);
            parseBytes(md, noteBytes.left(noteBytes.size() - 4), 64, le, shortFile.fileName());
            EXPECT_EQ(md.tags.keys(), (QList<unsigned short>{1, 4}));
            EXPECT_EQ(md.tags.value(4)->value, QVariant(77));
            ASSERT_EQ(debug.lines().size(), 2);
            EXPECT_TRUE(debug.lines()[0].startsWith(QLatin1String(
                "MakerData: Source is pointing past the end of the buffer & file error, tag = 2, pSrc = ")));
            EXPECT_TRUE(debug.lines()[1].contains(QLatin1String("tag = 3,")));
            EXPECT_TRUE(debug.lines()[1].endsWith(QLatin1String(", Offset = 64   skipping...")));
        }
    }
}

TEST(MakerDataTest, ParseStopsAtTheBufferAndKeepsTheFirstOfDuplicates)
{
    TiffBuilder note(true, false);
    note.ifd().shorts(1, {10}).shorts(2, {20}).shorts(1, {30}).shorts(3, {40});
    const QByteArray bytes = note.build();

    MakerData md({1, 2, 3});
    parseBytes(md, bytes, 0, true, kNoFile);
    EXPECT_EQ(md.tags.keys(), (QList<unsigned short>{1, 2, 3}));
    EXPECT_EQ(md.tags.value(1)->value, QVariant(10));

    // The count promises four entries; the buffer ends inside the fourth.
    parseBytes(md, bytes.left(2 + 12 * 3 + 11), 0, true, kNoFile);
    EXPECT_EQ(md.tags.keys(), (QList<unsigned short>{1, 2}));

    // The count itself outside the buffer, an empty buffer, a null buffer.
    parseBytes(md, bytes, 0, true, kNoFile, unsigned(bytes.size() - 1));
    EXPECT_TRUE(md.tags.isEmpty());
    parseBytes(md, QByteArray(), 0, true, kNoFile);
    EXPECT_TRUE(md.tags.isEmpty());
    md.parse(nullptr, 100, 0, false, kNoFile, 0);
    EXPECT_TRUE(md.tags.isEmpty());

    MakerData nothingWanted({});
    parseBytes(nothingWanted, bytes, 0, true, kNoFile);
    EXPECT_TRUE(nothingWanted.tags.isEmpty());
}
