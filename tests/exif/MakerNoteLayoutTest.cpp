// Maker notes in their three layouts, read through Tiffer's directories and
// through MakerData: both must find the same values.
#include "exif/MakerData.h"
#include "exif/Tiffer.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>

using namespace tifftest;

namespace {

struct NoteCase {
    const char* name;
    QByteArray prefix;
    NoteOffsets offsets;
};

QByteArray fujiPrefix()
{
    // The maker's name, then the directory's offset from the note's start.
    return QByteArray("FUJIFILM\x0C\0\0\0", 12);
}

} // namespace

TEST(MakerNoteLayoutTest, EveryLayoutReadsTheSameThroughBothParsers)
{
    const NoteCase cases[] = {
        {"no header, offsets from the TIFF start", QByteArray(), NoteOffsets::OuterBase},
        {"12-byte header, offsets from the TIFF start", QByteArray("SONY DSC \0\0\0", 12), NoteOffsets::OuterBase},
        {"header, offsets from the note's start", fujiPrefix(), NoteOffsets::NoteStart},
        {"own TIFF header", QByteArray("Nikon\0\x02\x10\0\0", 10), NoteOffsets::OwnHeader},
    };
    for (const NoteCase& c : cases) {
        for (bool le : {true, false}) {
            for (bool noteLe : {true, false}) {
                if (c.offsets != NoteOffsets::OwnHeader && noteLe != le)
                    continue;
                SCOPED_TRACE(testing::Message() << c.name << (le ? " II" : " MM") << (noteLe ? "/II" : "/MM"));
                const QByteArray bytes = cameraLikeTiff({le, c.prefix, c.offsets, noteLe});
                auto device = deviceOver(bytes);

                Tiffer t(*device, 0);
                ASSERT_EQ(t.ifds.size(), 2);
                t.ifd(0)->parse({34665}, false);
                Tiffer::Ifd exif(*device, t.ifd(0)->tags.value(34665)->value.toUInt(), 0, le, 0);
                exif.parse({37500}, false);
                const unsigned int noteOffset = exif.tags.value(37500)->offset;
                QByteArray note;
                ASSERT_EQ(exif.read(37500, note, false), exif.tags.value(37500)->count);
                const unsigned int skip = unsigned(c.prefix.size());

                // Through Tiffer: where the directory lies and where its offsets count from.
                std::unique_ptr<Tiffer> inner;
                std::unique_ptr<Tiffer::Ifd> own;
                Tiffer::IfdBase* dir = nullptr;
                unsigned int subBase = 0;
                unsigned int subValueBase = 0;
                if (c.offsets == NoteOffsets::OwnHeader) {
                    inner = std::make_unique<Tiffer>(*device, noteOffset + skip);
                    EXPECT_EQ(inner->littleEndian, noteLe);
                    dir = inner->ifd(0);
                    subBase = inner->base;
                } else {
                    subValueBase = c.offsets == NoteOffsets::NoteStart ? noteOffset : 0;
                    own = std::make_unique<Tiffer::Ifd>(*device, noteOffset + skip, 0, le, subValueBase);
                    dir = own.get();
                }
                ASSERT_NE(dir, nullptr);
                dir->parse({1, 2, 3, 4, 0x11}, false);
                QByteArray out;
                dir->read(1, out, true);
                EXPECT_EQ(out, hostBytes<quint16>({7, 9}));
                dir->read(2, out, true);
                EXPECT_EQ(out, QByteArray("NORMAL \0", 8));
                dir->read(3, out, true);
                EXPECT_EQ(out, hostRationals({{449, 256}}));
                EXPECT_EQ(dir->tags.value(4)->value, QVariant(uint(70000)));

                Tiffer::Ifd sub(*device, subValueBase + dir->tags.value(0x11)->value.toUInt(), subBase,
                                dir->littleEndian, subValueBase);
                sub.parse({0x201, 0x202}, false);
                EXPECT_EQ(sub.tags.value(0x201)->value, QVariant(uint(13843)));
                sub.read(0x202, out, true);
                EXPECT_EQ(out, hostBytes<quint16>({1, 2, 3}));

                // Through MakerData, with the structure as the file that
                // offsets from the TIFF start point into.
                QTemporaryFile file;
                ASSERT_TRUE(file.open());
                file.write(bytes);
                file.close();
                MakerData md({1, 2, 3, 4, 0x11});
                const bool hostLe = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
                switch (c.offsets) {
                case NoteOffsets::OuterBase:
                    md.parse(reinterpret_cast<const uchar*>(note.constData()), unsigned(note.size()), noteOffset,
                             le != hostLe, file.fileName(), skip);
                    break;
                case NoteOffsets::NoteStart:
                    md.parse(reinterpret_cast<const uchar*>(note.constData()), unsigned(note.size()), 0,
                             le != hostLe, file.fileName(), skip);
                    break;
                case NoteOffsets::OwnHeader: {
                    const QByteArray innerTiff = note.mid(int(skip));
                    md.parse(reinterpret_cast<const uchar*>(innerTiff.constData()), unsigned(innerTiff.size()), 0,
                             noteLe != hostLe, file.fileName(), 8);
                    break;
                }
                }
                ASSERT_EQ(md.tags.keys(), (QList<unsigned short>{1, 2, 3, 4, 0x11}));
                EXPECT_EQ(md.tags.value(1)->data, hostBytes<quint16>({7, 9}));
                EXPECT_EQ(md.tags.value(2)->data, QByteArray("NORMAL \0", 8));
                EXPECT_EQ(md.tags.value(3)->data, hostRationals({{449, 256}}));
                EXPECT_EQ(md.tags.value(4)->value, QVariant(uint(70000)));
                EXPECT_EQ(md.tags.value(0x11)->value, dir->tags.value(0x11)->value);
            }
        }
    }
}
