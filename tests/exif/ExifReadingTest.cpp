// Reading EXIF from byte-built TIFF structures through both routes: which
// tag becomes which field in which form, where the file route and the
// parser route part ways, the IPTC block of tag 33723, libtiff handles, and
// broken structures.
#include "exif/ExifList.h"
#include "exif/Tiffer.h"

#include "core/files/MemoryFile.h"
#include "core/files/TiffIO.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <variant>

using namespace tifftest;

namespace {

using Value = std::variant<int, double, const char*>;

struct Field {
    const char* name;
    Value value;
};

// Each field holds its value; doubles within `tolerance`.
void expectFields(const ExifList& list, const std::vector<Field>& fields, double tolerance = 5e-5)
{
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        const QString name = QLatin1String(f.name);
        ASSERT_TRUE(list.contains(name, 0)) << "missing";
        if (const int* i = std::get_if<int>(&f.value)) {
            EXPECT_EQ(list.getInt(name), *i);
        } else if (const double* d = std::get_if<double>(&f.value)) {
            EXPECT_NEAR(list.getDouble(name), *d, tolerance);
        } else {
            EXPECT_EQ(list.getString(name).toQString(), QString::fromUtf8(std::get<const char*>(f.value)));
        }
    }
}

void expectAbsent(const ExifList& list, const std::vector<const char*>& names)
{
    for (const char* name : names)
        EXPECT_FALSE(list.contains(QLatin1String(name), 0)) << name;
}

// IFD0 with a link to an EXIF directory that `fill` completes.
QByteArray withExif(bool le, const std::function<void(DirBuilder& ifd0, DirBuilder& exif)>& fill)
{
    TiffBuilder b(le);
    DirBuilder& ifd0 = b.ifd();
    DirBuilder& exif = b.subIfd();
    fill(ifd0, exif);
    ifd0.link(34665, exif);
    return b.build();
}

enum class Route { File, Parser };

std::unique_ptr<ExifList> readThrough(Route route, const QByteArray& tiff)
{
    return route == Route::File ? readThroughFile(tiff) : readThroughParser(tiff);
}

const char* routeName(Route route)
{
    return route == Route::File ? "file route" : "parser route";
}

} // namespace

TEST(ExifReadingTest, TagsBecomeFieldsOnBothRoutesInBothByteOrders)
{
    struct Case {
        const char* name;
        std::function<void(DirBuilder& ifd0, DirBuilder& exif)> fill;
        std::vector<Field> fields;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"DateTime fills all three dates until the EXIF ones come",
         [](DirBuilder& ifd0, DirBuilder& exif) {
             ifd0.ascii(306, "2011:05:01 10:00:00");
             exif.ascii(36867, "2011:05:01 09:59:58");
         },
         {{"TIFFTAG_DATETIME", "2011:05:01 10:00:00"},
          {"TIFFTAG_DIGITZEDDATETIME", "2011:05:01 10:00:00"},
          {"TIFFTAG_ORIGINALDATETIME", "2011:05:01 09:59:58"}},
         {}},
        {"exposure time and f-number give APEX values, rationals stay unreduced",
         [](DirBuilder&, DirBuilder& exif) {
             exif.rationals(33434, {{1, 250}}).rationals(33437, {{28, 10}});
         },
         {{"TIFFTAG_EXPOSEURETIME", 0.004},
          {"TIFFTAG_EXPOSEURETIMERAT", "1/250"},
          {"TIFFTAG_SHUTTER", 7.965784},
          {"TIFFTAG_FNUMBER", 2.8},
          {"TIFFTAG_FNUMBERRAT", "28/10"},
          {"TIFFTAG_APERTURE", 2.970854}},
         {"TIFFTAG_SHUTTERRAT", "TIFFTAG_APERTURERAT"}},
        {"recorded shutter speed and aperture win over the derived ones",
         [](DirBuilder&, DirBuilder& exif) {
             exif.rationals(33434, {{1, 250}})
                 .rationals(33437, {{28, 10}})
                 .rationals(37377, {{quint32(-2), 1}}, 10)
                 .rationals(37378, {{297, 100}});
         },
         {{"TIFFTAG_SHUTTER", -2.0},
          {"TIFFTAG_SHUTTERRAT", "-2/1"},
          {"TIFFTAG_APERTURE", 2.97},
          {"TIFFTAG_APERTURERAT", "297/100"}},
         {}},
        {"signed rationals",
         [](DirBuilder&, DirBuilder& exif) {
             exif.rationals(37379, {{quint32(-150), 100}}, 10).rationals(37380, {{quint32(-2), 3}}, 10);
         },
         {{"TIFFTAG_BRIGHTNESS", -1.5},
          {"TIFFTAG_BRIGHTNESSRAT", "-150/100"},
          {"TIFFTAG_EXPOSUREBIAS", -0.666667},
          {"TIFFTAG_EXPOSUREBIASRAT", "-2/3"}},
         {}},
        {"integers: the first of several values, long and short, bytes, a truncated rational",
         [](DirBuilder& ifd0, DirBuilder& exif) {
             ifd0.longs(256, {70000}).shorts(257, {3000}).shorts(258, {8, 8, 8}).shorts(274, {6});
             ifd0.rationals(282, {{300, 1}}).shorts(296, {2}).rationals(37397, {{1605, 10}});
             exif.shorts(34855, {200, 0}).shorts(37385, {25}).bytes(41729, QByteArray(1, '\x01'));
             exif.shorts(41990, {1}).shorts(41987, {1});
         },
         {{"TIFFTAG_IMAGEWIDTH", 70000},
          {"TIFFTAG_IMAGELENGTH", 3000},
          {"TIFFTAG_BITSPERSAMPLE", 8},
          {"TIFFTAG_ORIENTATION", 6},
          {"TIFFTAG_XRESOLUTION", 300.0},
          {"TIFFTAG_XRESOLUTIONRAT", "300/1"},
          {"TIFFTAG_RESOLUTIONUNIT", 2},
          {"TIFFTAG_EXPOSUREINDEX", 160},
          {"TIFFTAG_ISO", 200},
          {"TIFFTAG_FLASH", 25},
          {"TIFFTAG_SCENETYPE", 1},
          {"TIFFTAG_SCENECAPTURETYPE", 1},
          {"TIFFTAG_WBMODE", 1}},
         {}},
        {"the sub-second tags of the original and digitized times cross",
         [](DirBuilder&, DirBuilder& exif) {
             exif.ascii(37520, "11").ascii(37521, "22").ascii(37522, "33");
         },
         {{"TIFFTAG_SUBSECTIME", "11"},
          {"TIFFTAG_SUBSECTIMEDIGITIZED", "22"},
          {"TIFFTAG_SUBSECTIMEORIGINAL", "33"}},
         {}},
        {"texts end at their first zero; bytes that are not UTF-8 are Latin-1",
         [](DirBuilder& ifd0, DirBuilder&) {
             ifd0.ascii(270, QByteArray("abc\0def", 7)).ascii(271, "Caf\xE9");
         },
         {{"TIFFTAG_IMAGEDESCRIPTION", "abc"}, {"TIFFTAG_MAKE", "Caf\xC3\xA9"}},
         {}},
        {"texts that are valid UTF-8 are UTF-8: accents, CJK, emoji",
         [](DirBuilder& ifd0, DirBuilder&) {
             ifd0.ascii(270, "Chart n\xC2\xBA 5").ascii(315, "\xE5\xB1\xB1\xE7\x94\xB0 \xF0\x9F\x93\xB7");
             ifd0.ascii(33432, "\xC2\xA9 Zo\xC3\xAB");
         },
         {{"TIFFTAG_IMAGEDESCRIPTION", "Chart n\xC2\xBA 5"},
          {"TIFFTAG_ARTIST", "\xE5\xB1\xB1\xE7\x94\xB0 \xF0\x9F\x93\xB7"},
          {"TIFFTAG_COPYRIGHT", "\xC2\xA9 Zo\xC3\xAB"}},
         {}},
        {"near-UTF-8 (overlong, surrogate, cut off) is Latin-1",
         [](DirBuilder& ifd0, DirBuilder&) {
             ifd0.ascii(270, "a\xC0\xAF").ascii(315, "\xED\xA0\x80").ascii(33432, "\xC2\xA9 \xE2\x82");
         },
         {{"TIFFTAG_IMAGEDESCRIPTION", "a\xC3\x80\xC2\xAF"},
          {"TIFFTAG_ARTIST", "\xC3\xAD\xC2\xA0\xC2\x80"},
          {"TIFFTAG_COPYRIGHT", "\xC3\x82\xC2\xA9 \xC3\xA2\xC2\x82"}},
         {}},
    };
    for (const Case& c : cases) {
        for (bool le : {true, false}) {
            for (Route route : {Route::File, Route::Parser}) {
                SCOPED_TRACE(testing::Message() << c.name << (le ? ", II, " : ", MM, ") << routeName(route));
                const auto list = readThrough(route, withExif(le, c.fill));
                ASSERT_TRUE(list);
                expectFields(*list, c.fields);
                expectAbsent(*list, c.absent);
            }
        }
    }
}

TEST(ExifReadingTest, CfaPatternTextsFromTheExifAndTheTiffEpTags)
{
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "II" : "MM");
        // EXIF: the two dimensions in the file's byte order, then the codes.
        const QByteArray dims = le ? QByteArray("\x02\x00\x02\x00", 4) : QByteArray("\x00\x02\x00\x02", 4);
        const QByteArray pattern = dims + QByteArray("\x00\x01\x01\x02", 4);
        for (Route route : {Route::File, Route::Parser}) {
            SCOPED_TRACE(routeName(route));
            auto list = readThrough(route, withExif(le, [&](DirBuilder&, DirBuilder& exif) {
                                        exif.bytes(41730, pattern);
                                    }));
            expectFields(*list, {{"CFAPatternColumns", 2},
                                 {"CFAPatternRows", 2},
                                 {"CFAPatternValues", "0 1 1 2 "},
                                 {"CFAPattern", "2 2 0 1 1 2 "}});
            list = readThrough(route, withExif(le, [&](DirBuilder&, DirBuilder& exif) {
                                   exif.bytes(41730, pattern.left(7));
                               }));
            expectAbsent(*list, {"CFAPatternColumns", "CFAPatternRows", "CFAPatternValues", "CFAPattern"});
        }

        // TIFF/EP: repeat dimensions as shorts, the codes as bytes.
        for (int codes : {4, 3}) {
            SCOPED_TRACE(codes);
            TiffBuilder b(le);
            b.ifd().shorts(33421, {2, 2}).bytes(33422, QByteArray("\x01\x00\x02\x01", codes), 1);
            auto device = deviceOver(b.build());
            Tiffer tiffer(*device, 0);
            Tiffer::Ifd& dir = *tiffer.ifds.at(0);
            dir.parse({33421, 33422}, false);
            ExifList list;
            list.parseTiffCfaPattern(dir);
            if (codes == 4)
                expectFields(list, {{"CFAPatternColumns", 2},
                                    {"CFAPatternRows", 2},
                                    {"CFAPatternValues", "1 0 2 1 "},
                                    {"CFAPattern", "2 2 1 0 2 1 "}});
            else
                expectAbsent(list, {"CFAPatternColumns", "CFAPatternRows", "CFAPatternValues", "CFAPattern"});
        }
    }
}

TEST(ExifReadingTest, FileRouteStoresOnlyMeaningfulValuesWhereTheParserStoresAll)
{
    struct Case {
        const char* name;
        std::function<void(DirBuilder& ifd0, DirBuilder& exif)> fill;
        std::vector<Field> both;         // stored by both routes
        std::vector<Field> parserOnly;   // stored by the parser route alone
        std::vector<const char*> never;  // stored by neither
    };
    const Case cases[] = {
        {"exposure time 0", [](DirBuilder&, DirBuilder& exif) { exif.rationals(33434, {{0, 1}}); },
         {},
         {{"TIFFTAG_EXPOSEURETIME", 0.0}, {"TIFFTAG_EXPOSEURETIMERAT", "0/1"}},
         {"TIFFTAG_SHUTTER"}},
        {"f-number 0", [](DirBuilder&, DirBuilder& exif) { exif.rationals(33437, {{0, 10}}); },
         {},
         {{"TIFFTAG_FNUMBER", 0.0}, {"TIFFTAG_FNUMBERRAT", "0/10"}},
         {"TIFFTAG_APERTURE"}},
        {"a zero denominator is the value 0, without APEX value",
         [](DirBuilder&, DirBuilder& exif) { exif.rationals(33434, {{1, 0}}); },
         {},
         {{"TIFFTAG_EXPOSEURETIME", 0.0}, {"TIFFTAG_EXPOSEURETIMERAT", "1/0"}},
         {"TIFFTAG_SHUTTER"}},
        {"focal length, aperture and maximum aperture of 1 or 0",
         [](DirBuilder&, DirBuilder& exif) {
             exif.rationals(37386, {{1, 1}}).rationals(37378, {{0, 1}}).rationals(37381, {{0, 1}});
         },
         {},
         {{"TIFFTAG_FOCALLENGTH", 1.0}, {"TIFFTAG_APERTURERAT", "0/1"}, {"TIFFTAG_MAXAPERTURERAT", "0/1"}},
         {}},
        {"an exposure bias of 0 counts in the EXIF directory only",
         [](DirBuilder& ifd0, DirBuilder&) { ifd0.rationals(37380, {{0, 3}}, 10); },
         {},
         {{"TIFFTAG_EXPOSUREBIASRAT", "0/3"}},
         {}},
        {"an exposure bias of 0 in the EXIF directory",
         [](DirBuilder&, DirBuilder& exif) { exif.rationals(37380, {{0, 3}}, 10); },
         {{"TIFFTAG_EXPOSUREBIAS", 0.0}, {"TIFFTAG_EXPOSUREBIASRAT", "0/3"}},
         {},
         {}},
        {"tags outside the directory where they belong",
         [](DirBuilder& ifd0, DirBuilder& exif) {
             ifd0.shorts(37384, {4}).shorts(41986, {1});
             exif.ascii(270, "caption").ascii(305, "fw").shorts(274, {8});
         },
         {},
         {{"TIFFTAG_LIGHT", 4},
          {"TIFFTAG_EXPMODE", 1},
          {"TIFFTAG_IMAGEDESCRIPTION", "caption"},
          {"TIFFTAG_SOFTWARE", "fw"},
          {"TIFFTAG_ORIENTATION", 8}},
         {}},
        {"scene capture type",
         [](DirBuilder&, DirBuilder& exif) { exif.shorts(41990, {2}); },
         {{"TIFFTAG_SCENECAPTURETYPE", 2}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        for (Route route : {Route::File, Route::Parser}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << routeName(route));
            const auto list = readThrough(route, withExif(true, c.fill));
            expectFields(*list, c.both);
            expectAbsent(*list, c.never);
            if (route == Route::Parser) {
                expectFields(*list, c.parserOnly);
            } else {
                for (const Field& f : c.parserOnly)
                    EXPECT_FALSE(list->contains(QLatin1String(f.name), 0)) << f.name;
            }
        }
    }
    // SceneCaptureType goes to the scene type field on the file route only.
    const QByteArray capture = withExif(true, [](DirBuilder&, DirBuilder& exif) { exif.shorts(41990, {2}); });
    expectFields(*readThroughFile(capture), {{"TIFFTAG_CAPT", 2}});
    expectAbsent(*readThroughParser(capture), {"TIFFTAG_CAPT"});
}

TEST(ExifReadingTest, MaximumApertureOfOneTakesTheShotsAperture)
{
    // Parser route: the recorded 1/1 is kept as text, the value follows the aperture.
    const QByteArray tiff = withExif(true, [](DirBuilder&, DirBuilder& exif) {
        exif.rationals(37381, {{1, 1}}).rationals(37378, {{30, 10}});
    });
    expectFields(*readThroughParser(tiff), {{"TIFFTAG_MAXAPERTURE", 3.0},
                                            {"TIFFTAG_MAXAPERTURERAT", "1/1"},
                                            {"TIFFTAG_APERTURERAT", "30/10"}});

    // File route: it skips a recorded 1/1, so only a value held before the
    // call is fixed, and only when an EXIF directory was read.
    for (bool withExifDirectory : {true, false}) {
        SCOPED_TRACE(withExifDirectory);
        TiffBuilder b(true);
        DirBuilder& ifd0 = b.ifd();
        ifd0.rationals(37378, {{30, 10}});
        if (withExifDirectory) {
            DirBuilder& exif = b.subIfd();
            exif.shorts(34855, {100});
            ifd0.link(34665, exif);
        }
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(b.build());
        file.flush();
        ExifList::buildFactoryDefaults();
        ExifList list;
        list.setDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, 1.0);
        ASSERT_EQ(list.loadExif(BString(file.fileName())), 0);
        EXPECT_NEAR(list.getDouble(QStringLiteral("TIFFTAG_MAXAPERTURE")), withExifDirectory ? 3.0 : 1.0, 1e-6);
    }
}

TEST(ExifReadingTest, ThumbnailOfTheSecondDirectoryOnTheFileRouteOnly)
{
    for (bool both : {true, false}) {
        SCOPED_TRACE(both ? "offset and length" : "offset alone");
        TiffBuilder b(false);
        b.ifd().ascii(271, "Maker");
        DirBuilder& ifd1 = b.ifd();
        ifd1.longs(513, {70000});
        if (both)
            ifd1.longs(514, {1234});
        const QByteArray tiff = b.build();
        const auto file = readThroughFile(tiff);
        if (both)
            expectFields(*file, {{"TIFFTAG_JPEGIFOFFSET", 70000}, {"TIFFTAG_JPEGIFBYTECOUNT", 1234}});
        else
            expectAbsent(*file, {"TIFFTAG_JPEGIFOFFSET", "TIFFTAG_JPEGIFBYTECOUNT"});
        expectAbsent(*readThroughParser(tiff), {"TIFFTAG_JPEGIFOFFSET", "TIFFTAG_JPEGIFBYTECOUNT"});
    }
}

TEST(ExifReadingTest, IptcBlockReachesTheParserInFileOrder)
{
    // 17 bytes: an Object Name and a Keywords dataset.
    const QByteArray block = QByteArray("\x1C\x02\x05\x00\x04Tree\x1C\x02\x19\x00\x03sky", 17);
    struct Case {
        const char* name;
        quint16 type;
        quint32 count;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UNDEFINED, its byte count", 7, 17, block},
        // As 32-bit words the block fills whole words; the rest is padding.
        {"LONG, words in file order", 4, 5, block + QByteArray(3, '\0')},
    };
    for (const Case& c : cases) {
        for (bool le : {true, false}) {
            for (Route route : {Route::File, Route::Parser}) {
                SCOPED_TRACE(testing::Message() << c.name << (le ? ", II, " : ", MM, ") << routeName(route));
                TiffBuilder b(le);
                b.ifd().raw(33723, c.type, c.count, c.bytes);
                const auto list = readThrough(route, b.build());
                expectFields(*list, {{"title", "Tree"}, {"subject", "sky"}});
            }
        }
    }
}

TEST(ExifReadingTest, BrokenStructuresGiveErrorsAndKeepWhatWasRead)
{
    ExifList::buildFactoryDefaults();
    {
        DebugLines log;
        ExifList list;
        EXPECT_EQ(list.loadExif(BString(QStringLiteral("/nonexistent/file.tif"))), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to open file in loadexif")));
    }
    for (const QByteArray& notTiff : {QByteArray("plain text, no TIFF header"), QByteArray("II*\0\xF0\xFF\0\0", 8)}) {
        SCOPED_TRACE(notTiff.toStdString());
        DebugLines log;
        int result = 0;
        readThroughFile(notTiff, &result);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to open tiff in loadexif for \"")));
    }
    {
        DebugLines log;
        ExifList list;
        EXPECT_EQ(list.loadExifCommon(nullptr), -1);
        EXPECT_TRUE(log.contains(QStringLiteral("ExifList::loadExifCommon() NULL TIFF pointer")));
    }

    // An EXIF directory outside the file.
    TiffBuilder outside(true);
    outside.ifd().ascii(271, "Maker").longs(34665, {99999});
    {
        DebugLines log;
        int result = -5;
        const auto list = readThroughFile(outside.build(), &result);
        EXPECT_EQ(result, 0);
        expectFields(*list, {{"TIFFTAG_MAKE", "Maker"}});
        EXPECT_TRUE(log.contains(QStringLiteral("TIFFSetSubDirectory returned an error for offset 99999")));
    }
    {
        ExifList list;
        auto device = deviceOver(outside.build());
        Tiffer tiffer(*device, 0);
        EXPECT_TRUE(thrownError([&] { list.loadExif(tiffer); }));
        expectFields(list, {{"TIFFTAG_MAKE", "Maker"}});
        EXPECT_EQ(tiffer.ifd(0)->tags.keys(), (QList<unsigned short>{271, 34665}))
            << "only wanted tags stay in the directory's table";
    }

    // A tag whose value lies outside the file: the file route passes it
    // over, the parser route stops there.
    TiffBuilder badValue(false);
    badValue.ifd().field(270, 2, 40, 88888).ascii(271, "Maker");
    expectFields(*readThroughFile(badValue.build()), {{"TIFFTAG_MAKE", "Maker"}});
    {
        ExifList list;
        auto device = deviceOver(badValue.build());
        Tiffer tiffer(*device, 0);
        EXPECT_TRUE(thrownError([&] { list.loadExif(tiffer); }));
        expectAbsent(list, {"TIFFTAG_IMAGEDESCRIPTION"});
    }
}

TEST(ExifReadingTest, CorruptCameraFilesGiveErrorsNotCrashes)
{
    ExifList::buildFactoryDefaults();
    struct Case {
        const char* file;
        bool parserThrows;
    };
    // Two ISO entries whose counts claim gigabytes at offsets outside the
    // file, and a chain whose second directory links to itself.
    const Case cases[] = {
        {"huge_tag_exif.jpg", true},
        {"max_uint32_exif.jpg", true},
        {"infinite_loop_exif.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(goexifFolder() + QStringLiteral("/corrupt/") + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev";
        const QByteArray bytes = file.readAll();
        const ExifBlock block = findExifBlock(bytes);
        ASSERT_GE(block.start, 0);
        const QByteArray tiff = bytes.mid(int(block.start), int(block.end - block.start));

        int result = -5;
        const auto list = readThroughFile(tiff, &result);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(list->contains(QStringLiteral("TIFFTAG_DATETIME"), 0));
        EXPECT_FALSE(list->contains(QStringLiteral("TIFFTAG_ISO"), 0));

        ExifList parsed;
        auto device = deviceOver(tiff);
        Tiffer tiffer(*device, 0);
        if (c.parserThrows) {
            EXPECT_TRUE(thrownError([&] { parsed.loadExif(tiffer); }));
        } else
            parsed.loadExif(tiffer);
    }
}

TEST(ExifReadingTest, LibtiffHandlesAreReadThroughTheirOwnStream)
{
    ExifList::buildFactoryDefaults();
    const QByteArray tiff = withExif(false, [](DirBuilder& ifd0, DirBuilder& exif) {
        ifd0.ascii(271, "Maker");
        exif.rationals(33437, {{28, 10}});
    });

    // A memory file, opened header-only: libtiff refuses the directories
    // themselves. Loading closes the handle and so the slot.
    {
        const qint64 slot = mfs_open(nullptr, 0, 0, "w");
        ASSERT_GE(slot, 0);
        ASSERT_EQ(mfs_write(slot, tiff.constData(), tiff.size()), tiff.size());
        mfs_lseek(slot, 0, 0);
        TIFF* handle = tiffMemOpen(slot, "memory", "rh");
        ASSERT_TRUE(handle);
        ExifList list;
        EXPECT_EQ(list.loadExifCommon(handle), 0);
        expectFields(list, {{"TIFFTAG_MAKE", "Maker"}, {"TIFFTAG_FNUMBERRAT", "28/10"}});
        EXPECT_EQ(mfs_close(slot), -1) << "the handle's close has closed the slot";
        EXPECT_EQ(mfs_destroy(slot, true), 0);
    }
    // A device on which the structure starts after other bytes.
    {
        auto* device = new QBuffer;
        device->setData(QByteArray("JUNK!") + tiff);
        ASSERT_TRUE(device->open(QIODevice::ReadOnly));
        device->seek(5);
        TIFF* handle = tiffDeviceOpen(device, "embedded", "rh");
        ASSERT_TRUE(handle);
        ExifList list;
        EXPECT_EQ(list.loadExifCommon(handle), 0);
        expectFields(list, {{"TIFFTAG_MAKE", "Maker"}, {"TIFFTAG_FNUMBER", 2.8}});
    }
}

TEST(ExifReadingTest, RationalTextsOfTheCurrentLibtiffDirectory)
{
    EXPECT_EQ(ExifList::ratString(28u, 10u), QStringLiteral("28/10"));
    EXPECT_EQ(ExifList::ratString(-2, 3), QStringLiteral("-2/3"));
    const unsigned int pairs[] = {51, 1, 30, 1, 1234, 100};
    EXPECT_EQ(ExifList::ratString(pairs, 3), QStringLiteral("51/1,30/1,1234/100"));
    EXPECT_EQ(ExifList::ratString(pairs, 0), QString());

    // An image directory libtiff opens as it is.
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "II" : "MM");
        TiffBuilder b(le);
        b.ifd()
            .shorts(256, {1})
            .shorts(257, {1})
            .shorts(258, {8})
            .shorts(259, {1})
            .shorts(262, {1})
            .longs(273, {8})
            .shorts(277, {1})
            .shorts(278, {1})
            .longs(279, {1})
            .rationals(282, {{300, 1}})
            .rationals(283, {{300, 1}})
            .rationals(37380, {{quint32(-2), 3}}, 10)
            .rationals(50000, {{1, 2}, {3, 4}, {5, 6}}, 10);
        auto* device = new QBuffer;
        device->setData(b.build());
        ASSERT_TRUE(device->open(QIODevice::ReadOnly));
        DebugLines quiet; // libtiff warns about the unknown tag
        TIFF* handle = tiffDeviceOpen(device, "image", "r");
        ASSERT_TRUE(handle);
        EXPECT_EQ(ExifList::fromTifRat(handle, 282), QStringLiteral("300/1"));
        EXPECT_EQ(ExifList::fromTifRatS(handle, 37380), QStringLiteral("-2/3"));
        EXPECT_EQ(ExifList::fromTifRatS(handle, 50000, 3), QStringLiteral("1/2,3/4,5/6"));
        EXPECT_TRUE(ExifList::fromTifRatS(handle, 50000, 4).isNull()) << "fewer pairs than asked";
        EXPECT_TRUE(ExifList::fromTifRat(handle, 256).isNull()) << "not a rational";
        EXPECT_TRUE(ExifList::fromTifRat(handle, 70000).isNull());
        EXPECT_TRUE(ExifList::fromTifRat(handle, -1).isNull());
        TIFFClose(handle);
    }
}
