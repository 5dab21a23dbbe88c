// Real camera JPEGs: their EXIF structures and maker notes, read through
// Tiffer and MakerData. The files come with the Debian package
// golang-github-rwcarlsen-goexif-dev, which scripts/setup-deps installs.
#include "exif/MakerData.h"
#include "exif/Tiffer.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tifftest;

namespace {

QString samplesFolder()
{
    return goexifFolder() + QStringLiteral("/samples");
}

// The file's bytes, with a clear failure when the sample set is missing.
QByteArray sampleBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString()
                      << " (scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev)";
        return {};
    }
    return file.readAll();
}

// The text of a tag, up to its first zero byte.
QByteArray text(Tiffer::IfdBase& dir, unsigned short tag)
{
    QByteArray out;
    if (dir.read(tag, out, true) < 0)
        return "<absent>";
    const int zero = out.indexOf('\0');
    return zero < 0 ? out : out.left(zero);
}

// One opened sample: the JPEG as the device, the EXIF TIFF header as base.
struct Sample {
    QByteArray bytes;
    std::unique_ptr<QFile> file;
    unsigned int base = 0;
    std::unique_ptr<Tiffer> tiffer;

    explicit Sample(const QString& name)
    {
        const QString path = samplesFolder() + QLatin1Char('/') + name;
        bytes = sampleBytes(path);
        const ExifBlock block = findExifBlock(bytes);
        if (block.start < 0)
            return;
        base = unsigned(block.start);
        file = std::make_unique<QFile>(path);
        tiffer = std::make_unique<Tiffer>(*file, base);
    }

    // The EXIF directory, parsed with the given tags.
    std::unique_ptr<Tiffer::Ifd> exif(const QSet<unsigned short>& tags)
    {
        Tiffer::IfdBase* ifd0 = tiffer->ifd(0);
        ifd0->parse({34665}, false);
        if (!ifd0->tags.contains(34665))
            return nullptr;
        auto dir = std::make_unique<Tiffer::Ifd>(*file, ifd0->tags.value(34665)->value.toUInt(), base,
                                                 tiffer->littleEndian, 0);
        dir->parse(tags, false);
        return dir;
    }
};

} // namespace

TEST(CameraSamplesTest, EverySampleGivesItsDirectoriesAndDates)
{
    const QStringList names = QDir(samplesFolder()).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no samples in " << samplesFolder().toStdString()
                                  << " (scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev)";
    // Most names begin with the moment the picture was taken; f1..f8 are
    // the eight orientations.
    const QRegularExpression dated(QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)-"));
    const QRegularExpression oriented(QStringLiteral("^f(\\d)-exif"));
    int datesChecked = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Sample s(name);
        ASSERT_TRUE(s.tiffer) << "no EXIF block";
        ASSERT_GE(s.tiffer->ifds.size(), 1);
        // Every directory of the chain parses, and every tag's bytes are there.
        for (Tiffer::Ifd* dir : s.tiffer->ifds) {
            dir->parse({}, true);
            EXPECT_FALSE(dir->tags.isEmpty());
            for (auto it = dir->tags.cbegin(); it != dir->tags.cend(); ++it) {
                QByteArray out;
                EXPECT_EQ(dir->read(it.key(), out, true),
                          qint64(it.value()->count) * Tiffer::typeWidth(it.value()->type))
                    << "tag " << it.key();
            }
        }

        const auto match = dated.match(name);
        if (match.hasMatch()) {
            auto exif = s.exif({36867});
            ASSERT_TRUE(exif);
            const QString expected = QStringLiteral("%1:%2:%3 %4:%5:%6")
                                         .arg(match.captured(1), match.captured(2), match.captured(3),
                                              match.captured(4), match.captured(5), match.captured(6));
            EXPECT_EQ(QString::fromLatin1(text(*exif, 36867)), expected);
            ++datesChecked;
        }
        const auto orientation = oriented.match(name);
        if (orientation.hasMatch()) {
            Tiffer::IfdBase* ifd0 = s.tiffer->ifd(0);
            ifd0->parse({274}, false);
            ASSERT_TRUE(ifd0->tags.contains(274));
            EXPECT_EQ(ifd0->tags.value(274)->value, QVariant(orientation.captured(1).toInt()));
        }
    }
    EXPECT_GT(datesChecked, 40);
}

TEST(CameraSamplesTest, MakeAndModelOfEachMaker)
{
    struct Case {
        const char* file;
        bool littleEndian;
        const char* make;
        const char* model;
    };
    const Case cases[] = {
        {"2004-01-11-22-45-15-sep-2004-01-11-22-45-15a.jpg", true, "Samsung Techwin", "U-CA 501"},
        {"2006-08-03-16-29-38-sep-2006-08-03-16-29-38a.jpg", true, "Canon", "Canon PowerShot SD600"},
        {"2011-10-28-18-25-43-sep-2011-10-28-18-25-43.jpg", false, "NIKON CORPORATION", "NIKON D80"},
        {"2010-06-08-04-44-24-sep-2010-06-08-04-44-24a.jpg", false, "SONY", "DSC-S600"},
        {"2007-11-07-11-40-44-sep-2007-11-07-11-40-44a.jpg", true, "FUJIFILM", "FinePix Z1"},
        {"2012-06-02-10-12-28-sep-2012-06-02-10-12-28.jpg", true, "Panasonic", "DMC-FH25"},
        {"2007-02-02-18-13-29-sep-2007-02-02-18-13-29a.jpg", false, "PENTAX Corporation", "PENTAX Optio S5z"},
        {"2216-11-15-11-46-51-sep-2216-11-15-11-46-51a.jpg", false, "EASTMAN KODAK COMPANY",
         "KODAK EASYSHARE C813 ZOOM DIGITAL CAMERA"},
        {"2010-09-02-08-43-02-sep-2010-09-02-08-43-02a.jpg", true, "OLYMPUS IMAGING CORP.", "FE370,X880,C575"},
        {"raw.exif", false, "Apple", "iPhone 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Sample s(QString::fromLatin1(c.file));
        ASSERT_TRUE(s.tiffer);
        EXPECT_EQ(s.tiffer->littleEndian, c.littleEndian);
        Tiffer::IfdBase* ifd0 = s.tiffer->ifd(0);
        ifd0->parse({271, 272}, false);
        // Some cameras pad with blanks.
        EXPECT_EQ(text(*ifd0, 271).trimmed(), QByteArray(c.make));
        EXPECT_EQ(text(*ifd0, 272).trimmed(), QByteArray(c.model));
    }
}

TEST(CameraSamplesTest, MakerNotesReadTheSameThroughTifferAndMakerData)
{
    struct Expect {
        unsigned short tag;
        QVariant value;   // a single small value
        QByteArray bytes; // or the bytes, in host order
    };
    struct Case {
        const char* file;
        int skip; // bytes of the maker's own header before the directory
        NoteOffsets offsets;
        QVector<Expect> expects;
        // The note's byte order where it differs from the file's.
        std::optional<bool> noteLittleEndian = std::nullopt;
    };
    const Case cases[] = {
        {"2006-08-03-16-29-38-sep-2006-08-03-16-29-38a.jpg", 0, NoteOffsets::OuterBase,
         {{0x0006, {}, QByteArray("IMG:PowerShot SD600 JPEG\0", 25)},
          {0x0008, uint(1000239), {}},
          {0x0010, uint(26673152), {}}}},
        {"2007-05-26-04-49-45-sep-2007-05-26-04-49-45a.jpg", 10, NoteOffsets::OwnHeader,
         {{0x0003, {}, QByteArray("COLOR\0", 6)}, {0x000a, {}, hostRationals({{5644, 1000}})}}},
        {"2011-10-28-18-25-43-sep-2011-10-28-18-25-43.jpg", 10, NoteOffsets::OwnHeader,
         {{0x0002, {}, hostBytes<quint16>({0, 1250})},
          {0x000c, {}, hostRationals({{449, 256}, {370, 256}, {256, 256}, {256, 256}})},
          {0x001d, {}, QByteArray("3453402\0", 8)},
          {0x0083, 6, {}},
          {0x0084, {}, hostRationals({{180, 10}, {1350, 10}, {35, 10}, {56, 10}})}}},
        {"2007-11-07-11-40-44-sep-2007-11-07-11-40-44a.jpg", 12, NoteOffsets::NoteStart,
         {{0x0000, {}, "0130"}, {0x1000, {}, QByteArray("NORMAL \0", 8)}, {0x1001, 3, {}}}},
        {"2010-06-08-04-44-24-sep-2010-06-08-04-44-24a.jpg", 12, NoteOffsets::OuterBase,
         {{0xb041, 6, {}}, {0xb047, 1, {}}, {0xb048, 0, {}}, {0xb04c, {}, hostRationals({{0, 0}})}},
         true},
        {"2012-06-02-10-12-28-sep-2012-06-02-10-12-28.jpg", 12, NoteOffsets::OuterBase,
         {{0x0001, 2, {}},
          {0x0025, {}, QByteArray("X131108050038\0\0\0", 16)},
          {0x004d, {}, hostRationals({{128, 256}, {128, 256}})}}},
        {"2007-02-02-18-13-29-sep-2007-02-02-18-13-29a.jpg", 6, NoteOffsets::OuterBase,
         {{0x0002, {}, hostBytes<quint16>({320, 240})}, {0x0005, uint(76560), {}}}},
        {"2010-09-02-08-43-02-sep-2010-09-02-08-43-02a.jpg", 12, NoteOffsets::NoteStart,
         {{0x0200, {}, hostBytes<quint32>({0, 0, 0})},
          {0x0209, {}, QByteArray("OLYMPUS DIGITAL CAMERA\0", 23) + QByteArray(9, '\xFF')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Sample s(QString::fromLatin1(c.file));
        ASSERT_TRUE(s.tiffer);
        auto exif = s.exif({37500});
        ASSERT_TRUE(exif && exif->tags.contains(37500));
        const unsigned int noteOffset = exif->tags.value(37500)->offset;
        QByteArray note;
        ASSERT_EQ(exif->read(37500, note, false), exif->tags.value(37500)->count);
        QSet<unsigned short> wanted;
        for (const Expect& e : c.expects)
            wanted << e.tag;

        std::unique_ptr<Tiffer> inner;
        std::unique_ptr<Tiffer::Ifd> own;
        Tiffer::IfdBase* dir = nullptr;
        if (c.offsets == NoteOffsets::OwnHeader) {
            inner = std::make_unique<Tiffer>(*s.file, s.base + noteOffset + unsigned(c.skip));
            dir = inner->ifd(0);
        } else {
            own = std::make_unique<Tiffer::Ifd>(*s.file, noteOffset + unsigned(c.skip), s.base,
                                                c.noteLittleEndian.value_or(s.tiffer->littleEndian),
                                                c.offsets == NoteOffsets::NoteStart ? noteOffset : 0);
            dir = own.get();
        }
        ASSERT_NE(dir, nullptr);
        dir->parse(wanted, false);

        // MakerData's offsets are file positions: give it the TIFF block as
        // the file, as a RAW file whose structure starts at 0.
        QTemporaryFile tiffFile;
        ASSERT_TRUE(tiffFile.open());
        tiffFile.write(s.bytes.mid(int(s.base)));
        tiffFile.close();
        MakerData md(wanted);
        const bool swap = dir->littleEndian != kHostLittle;
        const QByteArray buffer = c.offsets == NoteOffsets::OwnHeader ? note.mid(c.skip) : note;
        const unsigned int bufferPos = c.offsets == NoteOffsets::OuterBase ? noteOffset : 0;
        const unsigned int ifdPos = c.offsets == NoteOffsets::OwnHeader ? inner->firstIfdOffset : unsigned(c.skip);
        md.parse(reinterpret_cast<const uchar*>(buffer.constData()), unsigned(buffer.size()), bufferPos, swap,
                 tiffFile.fileName(), ifdPos);

        for (const Expect& e : c.expects) {
            SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << e.tag);
            ASSERT_TRUE(dir->tags.contains(e.tag));
            ASSERT_TRUE(md.tags.contains(e.tag));
            if (e.value.isValid()) {
                EXPECT_EQ(dir->tags.value(e.tag)->value, e.value);
                EXPECT_EQ(md.tags.value(e.tag)->value, e.value);
            } else {
                QByteArray out;
                dir->read(e.tag, out, true);
                EXPECT_EQ(out, e.bytes);
                EXPECT_EQ(md.tags.value(e.tag)->data, e.bytes);
            }
        }
    }
}

TEST(CameraSamplesTest, SubDirectoriesInsideMakerNotes)
{
    // A Nikon preview directory, linked by a LONG from a note with its own
    // TIFF header.
    {
        Sample s(QStringLiteral("2007-05-26-04-49-45-sep-2007-05-26-04-49-45a.jpg"));
        ASSERT_TRUE(s.tiffer);
        auto exif = s.exif({37500});
        ASSERT_TRUE(exif);
        Tiffer inner(*s.file, s.base + exif->tags.value(37500)->offset + 10);
        inner.ifd(0)->parse({0x0011}, false);
        Tiffer::Ifd preview(*s.file, inner.ifd(0)->tags.value(0x0011)->value.toUInt(), inner.base,
                            inner.littleEndian, 0);
        preview.parse({0x011a, 0x0201, 0x0202}, false);
        QByteArray out;
        preview.read(0x011a, out, true);
        EXPECT_EQ(out, hostRationals({{300, 1}}));
        EXPECT_EQ(preview.tags.value(0x0201)->value, QVariant(uint(13843)));
        EXPECT_EQ(preview.tags.value(0x0202)->value, QVariant(uint(17072)));
    }
    // An Olympus equipment directory, linked by an IFD-typed entry, whose
    // offsets count from the note's start and lie beyond the note's bytes.
    {
        Sample s(QStringLiteral("2010-09-02-08-43-02-sep-2010-09-02-08-43-02a.jpg"));
        ASSERT_TRUE(s.tiffer);
        auto exif = s.exif({37500});
        ASSERT_TRUE(exif);
        const unsigned int note = exif->tags.value(37500)->offset;
        Tiffer::Ifd main(*s.file, note + 12, s.base, true, note);
        main.parse({0x2010}, false);
        const Tiffer::TagData* link = main.tags.value(0x2010);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->type, Tiffer::eLong);
        Tiffer::Ifd equipment(*s.file, note + link->value.toUInt(), s.base, true, note);
        equipment.parse({0x0100, 0x0103, 0x0104}, false);
        EXPECT_EQ(text(equipment, 0x0100), QByteArray("D4372"));
        QByteArray out;
        equipment.read(0x0103, out, true);
        EXPECT_EQ(out, hostRationals({{7558, 1000}}));
        EXPECT_EQ(equipment.tags.value(0x0104)->value, QVariant(uint(114)));
    }
    // A Canon note repeats tag 0: a wanted tag keeps its first entry, all
    // tags keep the last.
    {
        Sample s(QStringLiteral("2006-08-03-16-29-38-sep-2006-08-03-16-29-38a.jpg"));
        ASSERT_TRUE(s.tiffer);
        auto exif = s.exif({37500});
        ASSERT_TRUE(exif);
        Tiffer::Ifd canon(*s.file, exif->tags.value(37500)->offset, s.base, true, 0);
        canon.parse({0}, false);
        EXPECT_EQ(canon.tags.value(0)->count, 6u);
        canon.parse({}, true);
        EXPECT_EQ(canon.tags.value(0)->count, 9u);
    }
}

TEST(CameraSamplesTest, CorruptSamplesGiveBoundedResults)
{
    const QString folder = goexifFolder() + QStringLiteral("/corrupt");
    struct Case {
        const char* file;
        unsigned short hugeTag; // 0: none
        int directories;
    };
    // Two ISO entries whose counts claim gigabytes, and a second directory
    // that links to itself.
    const Case cases[] = {
        {"huge_tag_exif.jpg", 0x8827, 2},
        {"max_uint32_exif.jpg", 0x8827, 2},
        {"infinite_loop_exif.jpg", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        const QByteArray bytes = sampleBytes(path);
        const ExifBlock block = findExifBlock(bytes);
        ASSERT_GE(block.start, 0);
        QFile file(path);
        Tiffer t(file, unsigned(block.start));
        EXPECT_EQ(t.ifds.size(), c.directories);
        bool sawHugeTag = false;
        for (Tiffer::Ifd* dir : t.ifds) {
            dir->parse({}, true);
            for (auto it = dir->tags.cbegin(); it != dir->tags.cend(); ++it) {
                QByteArray out;
                const qint64 n = dir->read(it.key(), out, true);
                EXPECT_LE(n, bytes.size());
                EXPECT_EQ(out.size(), qMax<qint64>(n, 0));
                if (c.hugeTag && it.key() == c.hugeTag) {
                    sawHugeTag = true;
                    EXPECT_GT(quint64(it.value()->count) * 2, quint64(1) << 32);
                    EXPECT_LT(n, bytes.size());
                }
            }
        }
        EXPECT_EQ(sawHugeTag, c.hugeTag != 0);
    }
}
