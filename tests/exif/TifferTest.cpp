#include "exif/Tiffer.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>

using namespace tifftest;

namespace {

const Tiffer::TagData* tagOf(const Tiffer::IfdBase& dir, unsigned short tag)
{
    return dir.tags.value(tag);
}

} // namespace

TEST(TifferChainTest, HeaderGivesByteOrderAndTheChainOfDirectories)
{
    struct Case {
        const char* mark;
        bool littleEndian;
        unsigned int base;
    };
    const Case cases[] = {
        {"II", true, 0},
        {"MM", false, 0},
        // Any mark but "II" is big-endian; a structure may start anywhere.
        {"XY", false, 37},
        {"II", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        TiffBuilder b(c.littleEndian);
        b.setByteOrderMark(c.mark);
        b.setVersion(0x1234); // the version word is not checked
        b.ifd().shorts(256, {640});
        b.ifd();
        b.ifd().shorts(256, {160}).shorts(257, {120});
        auto device = deviceOver(QByteArray(int(c.base), '\xAA') + b.build());

        Tiffer t(*device, c.base);
        EXPECT_EQ(t.littleEndian, c.littleEndian);
        EXPECT_EQ(t.base, c.base);
        EXPECT_EQ(t.firstIfdOffset, 8u);
        ASSERT_EQ(t.ifds.size(), 3);
        EXPECT_EQ(t.ifd(0)->numEntries, 1u);
        EXPECT_EQ(t.ifd(1)->numEntries, 0u);
        EXPECT_EQ(t.ifd(2)->numEntries, 2u);
        EXPECT_EQ(t.ifd(3), nullptr);
        EXPECT_EQ(t.ifd(-1), nullptr);
        EXPECT_TRUE(t.ifd(0)->tags.isEmpty()) << "directories come unparsed";

        t.ifd(2)->parse({257}, false);
        ASSERT_NE(tagOf(*t.ifd(2), 257), nullptr);
        EXPECT_EQ(tagOf(*t.ifd(2), 257)->value, QVariant(120));
    }
}

TEST(TifferChainTest, ChainEndsAtAZeroLinkOrAtARepeatedDirectory)
{
    // Directories without entries take 6 bytes each: 8, 14, 20, ...
    struct Case {
        const char* name;
        std::function<void(TiffBuilder&)> make;
        int directories;
    };
    const Case cases[] = {
        {"first offset 0", [](TiffBuilder& b) { b.ifd(); b.setFirstIfdOffset(0); }, 0},
        {"self link", [](TiffBuilder& b) { b.ifd().next(8); }, 1},
        {"back to the first", [](TiffBuilder& b) { b.ifd(); b.ifd(); b.ifd().next(8); }, 3},
        {"back to the middle", [](TiffBuilder& b) { b.ifd(); b.ifd(); b.ifd().next(14); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool le : {true, false}) {
            TiffBuilder b(le);
            c.make(b);
            auto device = deviceOver(b.build());
            Tiffer t(*device, 0);
            EXPECT_EQ(t.ifds.size(), c.directories);
        }
    }
}

TEST(TifferIfdTest, SingleValuesDecodeByType)
{
    struct Case {
        const char* name;
        std::function<void(DirBuilder&, quint16)> add;
        int type; // -1: not stored
        QVariant value;
    };
    const Case cases[] = {
        {"BYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 1, 1, "\xC8"); }, 1, QVariant(200)},
        {"type 0 as BYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 0, 1, "\x07"); }, 1, QVariant(7)},
        {"UNDEFINED as BYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 7, 1, "\x09"); }, 1, QVariant(9)},
        {"SBYTE", [](DirBuilder& d, quint16 t) { d.raw(t, 6, 1, "\xFB"); }, 6, QVariant(-5)},
        {"SHORT", [](DirBuilder& d, quint16 t) { d.shorts(t, {5}); }, 3, QVariant(5)},
        {"SHORT max", [](DirBuilder& d, quint16 t) { d.shorts(t, {65535}); }, 3, QVariant(65535)},
        {"SSHORT", [](DirBuilder& d, quint16 t) { d.shorts(t, {0xFFFE}, 8); }, 8, QVariant(-2)},
        {"LONG", [](DirBuilder& d, quint16 t) { d.longs(t, {0x89ABCDEF}); }, 4, QVariant(uint(0x89ABCDEF))},
        {"IFD as LONG", [](DirBuilder& d, quint16 t) { d.longs(t, {1234}, 13); }, 4, QVariant(uint(1234))},
        {"SLONG", [](DirBuilder& d, quint16 t) { d.longs(t, {quint32(-100000)}, 9); }, 9, QVariant(-100000)},
        {"FLOAT", [](DirBuilder& d, quint16 t) { d.floats(t, {1.5f}); }, 11, QVariant(1.5f)},
        {"DOUBLE", [](DirBuilder& d, quint16 t) { d.doubles(t, {1.0 / 3}); }, 12, QVariant(1.0 / 3)},
        {"ASCII of just the zero", [](DirBuilder& d, quint16 t) { d.ascii(t, ""); }, -1, QVariant()},
        {"unknown type", [](DirBuilder& d, quint16 t) { d.raw(t, 99, 1, "\1\2\3\4"); }, -1, QVariant()},
    };
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "II" : "MM");
        TiffBuilder b(le);
        DirBuilder& dir = b.ifd();
        quint16 tag = 100;
        for (const Case& c : cases)
            c.add(dir, tag++);
        auto device = deviceOver(b.build());
        Tiffer t(*device, 0);
        t.ifd(0)->parse({}, true);

        tag = 100;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Tiffer::TagData* data = tagOf(*t.ifd(0), tag++);
            if (c.type < 0) {
                EXPECT_EQ(data, nullptr);
                continue;
            }
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(int(data->type), c.type);
            EXPECT_EQ(data->value.userType(), c.value.userType());
            EXPECT_EQ(data->value, c.value);
            EXPECT_EQ(data->count, 0u);
            EXPECT_EQ(data->offset, 0u);
        }
    }
}

TEST(TifferIfdTest, ArraysAndRationalsReadInHostOrderFromTheEntryOrTheirOffset)
{
    struct Case {
        const char* name;
        std::function<void(DirBuilder&, quint16)> add;
        int type;
        unsigned int count;
        QByteArray bytes; // host order
        bool insideEntry;
    };
    const Case cases[] = {
        {"RATIONAL", [](DirBuilder& d, quint16 t) { d.rationals(t, {{28, 10}}); }, 5, 1,
         hostRationals({{28, 10}}), false},
        {"SRATIONAL", [](DirBuilder& d, quint16 t) { d.rationals(t, {{quint32(-2), 3}}, 10); }, 10, 1,
         hostRationals({{quint32(-2), 3}}), false},
        {"RATIONAL x2", [](DirBuilder& d, quint16 t) { d.rationals(t, {{449, 256}, {370, 256}}); }, 5, 2,
         hostRationals({{449, 256}, {370, 256}}), false},
        {"SHORT x2", [](DirBuilder& d, quint16 t) { d.shorts(t, {7, 0xABCD}); }, 3, 2,
         hostBytes<quint16>({7, 0xABCD}), true},
        {"SHORT x3", [](DirBuilder& d, quint16 t) { d.shorts(t, {1, 2, 0xABCD}); }, 3, 3,
         hostBytes<quint16>({1, 2, 0xABCD}), false},
        {"SSHORT x2", [](DirBuilder& d, quint16 t) { d.shorts(t, {0xFFFF, 2}, 8); }, 8, 2,
         hostBytes<qint16>({-1, 2}), true},
        {"LONG x2", [](DirBuilder& d, quint16 t) { d.longs(t, {0x01020304, 9}); }, 4, 2,
         hostBytes<quint32>({0x01020304, 9}), false},
        {"IFD x2", [](DirBuilder& d, quint16 t) { d.longs(t, {8, 30}, 13); }, 13, 2, hostBytes<quint32>({8, 30}),
         false},
        {"DOUBLE x2", [](DirBuilder& d, quint16 t) { d.doubles(t, {0.5, -2.25}); }, 12, 2,
         hostBytes<double>({0.5, -2.25}), false},
        {"BYTE x5", [](DirBuilder& d, quint16 t) { d.bytes(t, "\1\2\3\4\5", 1); }, 1, 5, "\1\2\3\4\5", false},
        {"ASCII x3", [](DirBuilder& d, quint16 t) { d.ascii(t, "ab"); }, 2, 3, QByteArray("ab\0", 3), true},
        {"SHORT x0", [](DirBuilder& d, quint16 t) { d.shorts(t, {}); }, 3, 0, QByteArray(), true},
    };
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "II" : "MM");
        TiffBuilder b(le);
        DirBuilder& dir = b.ifd();
        quint16 tag = 100;
        for (const Case& c : cases)
            c.add(dir, tag++);
        auto device = deviceOver(b.build());
        Tiffer t(*device, 0);
        Tiffer::IfdBase& ifd = *t.ifd(0);
        ifd.parse({}, true);
        const unsigned int directoryEnd = 8 + 2 + 12 * ifd.numEntries + 4;

        for (int i = 0; i < int(std::size(cases)); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const Tiffer::TagData* data = tagOf(ifd, quint16(100 + i));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(int(data->type), c.type);
            EXPECT_EQ(data->count, c.count);
            EXPECT_FALSE(data->value.isValid());
            if (c.insideEntry) {
                EXPECT_EQ(data->offset, 8u + 2 + 12 * i + 8);
            } else {
                EXPECT_GE(data->offset, directoryEnd);
            }
            QByteArray out("stale");
            EXPECT_EQ(ifd.read(quint16(100 + i), out, true), c.bytes.size());
            EXPECT_EQ(out, c.bytes);
        }
    }
}

TEST(TifferIfdTest, ReadWithoutFixingKeepsTheFileOrder)
{
    TiffBuilder b(false);
    b.ifd().shorts(1, {1, 2, 0xABCD});
    auto device = deviceOver(b.build());
    Tiffer t(*device, 0);
    t.ifd(0)->parse({1}, false);
    QByteArray out;
    ASSERT_EQ(t.ifd(0)->read(1, out, false), 6);
    EXPECT_EQ(out, QByteArray("\x00\x01\x00\x02\xAB\xCD", 6));
}

TEST(TifferIfdTest, ParseKeepsWantedTagsAndTheFirstOfDuplicates)
{
    TiffBuilder b(true);
    b.ifd().shorts(10, {1}).shorts(20, {2}).shorts(10, {3}).shorts(30, {4});
    auto device = deviceOver(b.build());
    Tiffer t(*device, 0);
    Tiffer::IfdBase& ifd = *t.ifd(0);

    ifd.parse({10, 30, 99}, false);
    EXPECT_EQ(ifd.tags.keys(), (QList<unsigned short>{10, 30}));
    EXPECT_EQ(tagOf(ifd, 10)->value, QVariant(1));

    // With every tag, a later entry replaces an earlier one.
    ifd.parse({}, true);
    EXPECT_EQ(ifd.tags.keys(), (QList<unsigned short>{10, 20, 30}));
    EXPECT_EQ(tagOf(ifd, 10)->value, QVariant(3));

    ifd.parse({}, false);
    EXPECT_TRUE(ifd.tags.isEmpty());
}

TEST(TifferIfdTest, ReadReportsMissingTagsAndShortDataAndBoundsItsAllocation)
{
    TiffBuilder b(true);
    // The LONG x4 is the last data of the structure; the device is cut so
    // that 6 of its 16 bytes are missing.
    b.ifd()
        .shorts(1, {5})
        .field(2, 3, 0xFFFFFFFF, 8) // four billion SHORTs from offset 8
        .field(3, 4, 2, 0x7FFFFFF0) // data far beyond the end
        .longs(4, {1, 2, 3, 4});
    QByteArray bytes = b.build();
    bytes.chop(6);
    auto device = deviceOver(bytes);
    Tiffer t(*device, 0);
    Tiffer::IfdBase& ifd = *t.ifd(0);
    ifd.parse({}, true);

    QByteArray out("kept");
    EXPECT_EQ(ifd.read(99, out, true), -1);
    EXPECT_EQ(out, QByteArray("kept"));

    EXPECT_EQ(ifd.read(1, out, true), 0) << "a value held in the entry has no bytes to read";
    EXPECT_TRUE(out.isEmpty());

    EXPECT_EQ(ifd.read(4, out, true), 10);
    EXPECT_EQ(out, hostBytes<quint32>({1, 2, 3, 4}).left(10));

    EXPECT_EQ(ifd.read(2, out, true), bytes.size() - 8);
    EXPECT_EQ(out.size(), bytes.size() - 8);
    // A limit reads only the first values, whatever the count claims.
    EXPECT_EQ(ifd.read(2, out, true, 2), 2);
    EXPECT_EQ(out.size(), 2);
    EXPECT_EQ(ifd.read(4, out, true, 8), 8);
    EXPECT_EQ(out, hostBytes<quint32>({1, 2}));

    const auto error = thrownError([&] { ifd.read(3, out, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), BError::eReadError);
    EXPECT_EQ(error->message(), QStringLiteral("Tiffer::IfdBase:Seek error."));
}

TEST(TifferErrorTest, ConstructionFailuresAreReadErrors)
{
    auto structure = [](const std::function<void(TiffBuilder&)>& make) {
        TiffBuilder b(true);
        make(b);
        return b.build();
    };
    const QByteArray good = structure([](TiffBuilder& b) { b.ifd().shorts(1, {2}).shorts(3, {4}); });

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QIODevice>()> device;
        unsigned int base;
        BError::eType type;
        QString message; // the text, or its start when it ends in ": "
    };
    const Case cases[] = {
        {"missing file", [] { return std::make_unique<QFile>(QStringLiteral("/nonexistent/none.tif")); }, 0,
         BError::eOpenFailed, QStringLiteral("Unable to open device for reading: ")},
        {"write-only device",
         [] {
             auto d = std::make_unique<QBuffer>();
             d->open(QIODevice::WriteOnly);
             return d;
         },
         0, BError::eReadError, QStringLiteral("Tiffer:Device not readable.")},
        {"short header", [] { return deviceOver("II*\0\x08"); }, 0, BError::eReadError,
         QStringLiteral("Tiffer:Read error: ")},
        {"base past the end", [&] { return deviceOver(good); }, unsigned(good.size() + 1), BError::eReadError,
         QStringLiteral("Tiffer:Seek error.")},
        {"first directory past the end",
         [&] { return deviceOver(structure([](TiffBuilder& b) { b.ifd(); b.setFirstIfdOffset(0x10000); })); }, 0,
         BError::eReadError, QStringLiteral("Tiffer::IfdBase:Seek error.")},
        {"entries run past the end", [&] { return deviceOver(good.left(8 + 2 + 12 + 5)); }, 0,
         BError::eReadError, QStringLiteral("Tiffer::Ifd:Read error: ")},
        {"next link cut", [&] { return deviceOver(good.left(good.size() - 2)); }, 0, BError::eReadError,
         QStringLiteral("Tiffer:Read error: ")},
        {"second directory past the end",
         [&] { return deviceOver(structure([](TiffBuilder& b) { b.ifd().next(0x7FFFFFFF); })); }, 0,
         BError::eReadError, QStringLiteral("Tiffer::IfdBase:Seek error.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = c.device();
        const auto error = thrownError([&] { Tiffer t(*device, c.base); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->type(), c.type);
        if (c.message.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(error->message().startsWith(c.message)) << error->message().toStdString();
        } else {
            EXPECT_EQ(error->message(), c.message);
        }
    }
}

TEST(TifferErrorTest, DirectoryAndValueFailuresThrow)
{
    TiffBuilder b(true);
    b.ifd().field(1, 12, 1, 0x7FFFFFF0); // a DOUBLE whose 8 bytes lie beyond the end
    auto device = deviceOver(b.build());
    Tiffer t(*device, 0);

    auto error = thrownError([&] { t.ifd(0)->parse({1}, false); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Tiffer::Ifd:Seek error."));

    QBuffer writeOnly;
    writeOnly.open(QIODevice::WriteOnly);
    error = thrownError([&] { Tiffer::Ifd ifd(writeOnly, 0, 0, true, 0); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Tiffer::IfdBase:Device not readable."));
}

TEST(TifferRebaseTest, StructureAndDirectoryMoveToAnotherPlaceOfTheDevice)
{
    TiffBuilder first(true);
    DirBuilder& exif = first.subIfd();
    exif.shorts(34855, {400});
    first.ifd().link(34665, exif);
    first.ifd();
    TiffBuilder second(false);
    second.ifd().longs(256, {6000});
    const QByteArray head = first.build();
    const QByteArray bytes = head + second.build();
    auto device = deviceOver(bytes);

    Tiffer t(*device, 0);
    ASSERT_EQ(t.ifds.size(), 2);
    Tiffer::IfdBase& ifd0 = *t.ifd(0);
    ifd0.parse({34665}, false);
    const unsigned int exifOffset = tagOf(ifd0, 34665)->value.toUInt();

    // The same directory object describes the EXIF directory after a rebase.
    Tiffer::Ifd moving(*device, 8, 0, true, 0);
    moving.parse({34665}, false);
    moving.rebase(exifOffset, 0, true, 0);
    EXPECT_TRUE(moving.tags.isEmpty());
    EXPECT_EQ(moving.numEntries, 1u);
    moving.parse({34855}, false);
    EXPECT_EQ(tagOf(moving, 34855)->value, QVariant(400));

    t.rebase(unsigned(head.size()));
    EXPECT_FALSE(t.littleEndian);
    EXPECT_EQ(t.base, unsigned(head.size()));
    ASSERT_EQ(t.ifds.size(), 1);
    t.ifd(0)->parse({256}, false);
    EXPECT_EQ(tagOf(*t.ifd(0), 256)->value, QVariant(uint(6000)));

    // A failed rebuild keeps no directories.
    EXPECT_TRUE(thrownError([&] { t.rebase(unsigned(bytes.size() + 3)); }));
    EXPECT_TRUE(t.ifds.isEmpty());
    EXPECT_EQ(t.ifd(0), nullptr);
}

TEST(TifferMiniIfdTest, RecordsBecomeUndefinedBytesThatSetTypeReinterprets)
{
    // Big-endian: three records (tag, size, data), at base 10.
    const QByteArray mini = QByteArray("\0\0\0\x03", 4) + QByteArray("\x01\x00\x00\x04\x0F\xA0\x0B\xB8", 8)
        + QByteArray("\x01\x01\x00\x02\x00\x07", 6) + QByteArray("\x01\x2C\x00\x03" "abc", 7);
    auto device = deviceOver(QByteArray(10, '\0') + mini);

    Tiffer::MiniIfd dir(*device, 0, 10, false, 0);
    EXPECT_EQ(dir.numEntries, 3u);
    dir.parse({256}, false);
    ASSERT_EQ(dir.tags.keys(), QList<unsigned short>{256});
    Tiffer::TagData* dims = dir.tags.value(256);
    EXPECT_EQ(dims->type, Tiffer::eUndefined);
    EXPECT_EQ(dims->count, 4u);
    EXPECT_EQ(dims->offset, 8u);
    dims->setType(Tiffer::eShort);
    EXPECT_EQ(dims->count, 2u);
    QByteArray out;
    EXPECT_EQ(dir.read(256, out, true), 4);
    EXPECT_EQ(out, hostBytes<quint16>({4000, 3000}));

    dir.parse({}, true);
    EXPECT_EQ(dir.tags.keys(), (QList<unsigned short>{256, 257, 300}));
    EXPECT_EQ(dir.read(300, out, true), 3);
    EXPECT_EQ(out, QByteArray("abc"));

    // A record whose data run past the end stops a parse that has to pass
    // it, not one that is done before.
    auto cut = deviceOver(QByteArray(10, '\0') + mini.left(mini.size() - 1));
    Tiffer::MiniIfd cutDir(*cut, 0, 10, false, 0);
    cutDir.parse({256}, false);
    EXPECT_EQ(cutDir.tags.size(), 1);
    auto error = thrownError([&] { cutDir.parse({}, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Tiffer::MiniIfd:Seek error."));

    // A record count that cannot fit in the device is refused at once.
    auto tooMany = deviceOver(QByteArray("\0\0\x01\0", 4) + mini.mid(4));
    error = thrownError([&] { Tiffer::MiniIfd bad(*tooMany, 0, 0, false, 0); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().startsWith(QLatin1String("Tiffer::Ifd:Read error: ")));
}
