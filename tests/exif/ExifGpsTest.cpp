// The GPS directory on the file route, the parser route and a libtiff
// handle, in both byte orders: values, their forms, the time text, and the
// entries that are not stored.
#include "exif/ExifList.h"
#include "exif/Tiffer.h"
#include "options/Array2D.h"

#include "core/files/MemoryFile.h"
#include "core/files/TiffIO.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

enum class ExifGpsRoute { File, Parser, Handle };

const char* exifGpsRouteName(ExifGpsRoute route)
{
    switch (route) {
    case ExifGpsRoute::File:
        return "file route";
    case ExifGpsRoute::Parser:
        return "parser route";
    case ExifGpsRoute::Handle:
        return "libtiff handle";
    }
    return "";
}

// IFD0 with a GPS directory that `fill` completes.
QByteArray withGps(bool le, const std::function<void(DirBuilder& gps)>& fill)
{
    TiffBuilder b(le);
    DirBuilder& ifd0 = b.ifd();
    DirBuilder& gps = b.subIfd();
    ifd0.ascii(271, "Maker");
    fill(gps);
    ifd0.link(34853, gps);
    return b.build();
}

std::unique_ptr<ExifList> exifGpsReadThrough(ExifGpsRoute route, const QByteArray& tiff)
{
    switch (route) {
    case ExifGpsRoute::File:
        return readThroughFile(tiff);
    case ExifGpsRoute::Parser:
        return readThroughParser(tiff);
    case ExifGpsRoute::Handle:
        break;
    }
    const qint64 slot = mfs_open(nullptr, 0, 0, "w");
    EXPECT_GE(slot, 0);
    mfs_write(slot, tiff.constData(), tiff.size());
    mfs_lseek(slot, 0, 0);
    TIFF* handle = tiffMemOpen(slot, "gps", "rh");
    EXPECT_TRUE(handle);
    auto list = std::make_unique<ExifList>();
    if (handle) {
        EXPECT_EQ(list->loadExifGPS(handle), 0);
        TIFFClose(handle);
    }
    mfs_destroy(slot, true);
    return list;
}

QVector<int> intCells(const ExifList& list, int id)
{
    bool ok = false;
    const int2Array a = list.getVariant(id, 0, ok).value<int2Array>();
    QVector<int> cells;
    for (int i = 0; i < a.rows; ++i)
        cells << a.get(0, i);
    return cells;
}

QVector<double> realCells(const ExifList& list, int id)
{
    bool ok = false;
    const float2Array a = list.getVariant(id, 0, ok).value<float2Array>();
    QVector<double> cells;
    for (int i = 0; i < a.rows; ++i)
        cells << a.get(0, i);
    return cells;
}

QString exifGpsText(const ExifList& list, int id)
{
    bool ok = false;
    return list.getString(id, 0, ok).toQString();
}

const ExifGpsRoute kRoutes[] = {ExifGpsRoute::File, ExifGpsRoute::Parser, ExifGpsRoute::Handle};

} // namespace

TEST(ExifGpsTest, DirectoryFieldsInTheirFormsOnEveryRoute)
{
    ExifList::buildFactoryDefaults();
    for (bool le : {true, false}) {
        const QByteArray tiff = withGps(le, [](DirBuilder& gps) {
            gps.bytes(0, QByteArray("\x02\x02\x00\x00", 4), 1)
                .ascii(1, "N")
                .rationals(2, {{51, 1}, {30, 1}, {1234, 100}})
                .ascii(3, "W")
                // Seconds with a numerator of 2^31 and more.
                .rationals(4, {{0, 1}, {7, 1}, {3000000000u, 100000000}})
                .bytes(5, QByteArray(1, '\x01'), 1)
                .rationals(6, {{1520, 10}})
                .rationals(7, {{14, 1}, {35, 1}, {125, 10}})
                .ascii(8, "07")
                .ascii(9, "A")
                .ascii(10, "2")
                .rationals(11, {{5, 1}}) // GPSDOP has no field
                .ascii(18, "WGS-84")
                .ascii(29, "2011:05:07");
        });
        for (ExifGpsRoute route : kRoutes) {
            SCOPED_TRACE(testing::Message() << (le ? "II, " : "MM, ") << exifGpsRouteName(route));
            const auto list = exifGpsReadThrough(route, tiff);
            EXPECT_EQ(intCells(*list, ExifList::kGPSVersionID), (QVector<int>{2, 2, 0, 0}));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSLatitudeRef), QStringLiteral("N"));
            const QVector<double> latitude = realCells(*list, ExifList::kGPSLatitude);
            ASSERT_EQ(latitude.size(), 3);
            EXPECT_DOUBLE_EQ(latitude[0], 51.0);
            EXPECT_DOUBLE_EQ(latitude[1], 30.0);
            EXPECT_NEAR(latitude[2], 12.34, 1e-6);
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSLatitudeRAT), QStringLiteral("51/1,30/1,1234/100"));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSLongitudeRef), QStringLiteral("W"));
            EXPECT_EQ(realCells(*list, ExifList::kGPSLongitude), (QVector<double>{0.0, 7.0, 30.0}));
            // The file route writes rational texts as signed numbers.
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSLongitudeRAT),
                      route == ExifGpsRoute::Parser ? QStringLiteral("0/1,7/1,3000000000/100000000")
                                             : QStringLiteral("0/1,7/1,-1294967296/100000000"));
            EXPECT_EQ(list->getInt(QStringLiteral("GPSAltitudeRef")), 1);
            EXPECT_EQ(realCells(*list, ExifList::kGPSAltitude), QVector<double>{152.0});
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSAltitudeRAT), QStringLiteral("1520/10"));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSTimeStamp), QStringLiteral("14:35:12.500"));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSSatellites), QStringLiteral("07"));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSStatus), QStringLiteral("A"));
            EXPECT_EQ(intCells(*list, ExifList::kGPSMeasureMode), (QVector<int>{'2', 0}));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSMapDatum), QStringLiteral("WGS-84"));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSDateStamp), QStringLiteral("2011:05:07"));
        }
    }
}

TEST(ExifGpsTest, TimeStampTextWithThousandths)
{
    ExifList::buildFactoryDefaults();
    using R = QPair<quint32, quint32>;
    struct Case {
        QVector<R> time;
        const char* text;
    };
    const Case cases[] = {
        {{{14, 1}, {35, 1}, {125, 10}}, "14:35:12.500"},
        {{{9, 1}, {5, 1}, {0, 1}}, "09:05:00"},
        {{{9, 1}, {5, 1}, {1, 4}}, "09:05:00.250"},
        {{{23, 1}, {59, 1}, {5999, 100}}, "23:59:59.990"},
        {{{7, 1}, {3, 1}, {2, 1}}, "07:03:02"},
        {{{150, 10}, {30, 2}, {1234567, 1000}}, "15:15:1234.570"},
    };
    for (const Case& c : cases) {
        for (ExifGpsRoute route : kRoutes) {
            SCOPED_TRACE(testing::Message() << c.text << ", " << exifGpsRouteName(route));
            const auto list = exifGpsReadThrough(route, withGps(true, [&](DirBuilder& gps) { gps.rationals(7, c.time); }));
            EXPECT_EQ(exifGpsText(*list, ExifList::kGPSTimeStamp), QLatin1String(c.text));
        }
    }
    // A zero denominator is no time: both routes store nothing.
    const QByteArray zero = withGps(false, [](DirBuilder& gps) { gps.rationals(7, {{14, 0}, {35, 1}, {2, 1}}); });
    EXPECT_FALSE(readThroughFile(zero)->contains(ExifList::kGPSTimeStamp, 0));
    EXPECT_FALSE(readThroughParser(zero)->contains(ExifList::kGPSTimeStamp, 0));
}

TEST(ExifGpsTest, MalformedEntriesAndDirectoriesStoreNothing)
{
    ExifList::buildFactoryDefaults();
    struct Case {
        const char* name;
        std::function<void(DirBuilder& gps)> fill;
        int id;
    };
    const Case cases[] = {
        {"latitude of two rationals", [](DirBuilder& g) { g.rationals(2, {{51, 1}, {30, 1}}); },
         ExifList::kGPSLatitude},
        {"latitude of four rationals", [](DirBuilder& g) { g.rationals(2, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}); },
         ExifList::kGPSLatitudeRAT},
        {"latitude as 24 bytes of text", [](DirBuilder& g) { g.ascii(2, "51,30,12.34 and more pad"); },
         ExifList::kGPSLatitude},
        {"version of three bytes", [](DirBuilder& g) { g.bytes(0, QByteArray("\x02\x02\x00", 3), 1); },
         ExifList::kGPSVersionID},
        {"altitude as a long", [](DirBuilder& g) { g.longs(6, {1520, 10}); }, ExifList::kGPSAltitude},
        {"measure mode of three bytes", [](DirBuilder& g) { g.ascii(10, "3D"); }, ExifList::kGPSMeasureMode},
        // What cameras without a fix write: no position, not 0, 0.
        {"latitude of 0/0", [](DirBuilder& g) { g.rationals(2, {{0, 0}, {0, 0}, {0, 0}}); }, ExifList::kGPSLatitude},
        {"latitude text of 0/0", [](DirBuilder& g) { g.rationals(2, {{0, 0}, {0, 0}, {0, 0}}); },
         ExifList::kGPSLatitudeRAT},
        {"longitude with seconds of 0/0", [](DirBuilder& g) { g.rationals(4, {{5, 1}, {3, 1}, {0, 0}}); },
         ExifList::kGPSLongitude},
        {"altitude of 0/0", [](DirBuilder& g) { g.rationals(6, {{0, 0}}); }, ExifList::kGPSAltitude},
        {"time of 0/0", [](DirBuilder& g) { g.rationals(7, {{0, 0}, {0, 0}, {0, 0}}); }, ExifList::kGPSTimeStamp},
    };
    for (const Case& c : cases) {
        for (ExifGpsRoute route : kRoutes) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << exifGpsRouteName(route));
            EXPECT_FALSE(exifGpsReadThrough(route, withGps(true, c.fill))->contains(c.id, 0));
        }
    }

    // A GPS offset of 0 reads nothing; one outside the file stops only the
    // parser route.
    for (quint32 offset : {0u, 99999u}) {
        SCOPED_TRACE(offset);
        TiffBuilder b(true);
        b.ifd().ascii(271, "Maker").longs(34853, {offset});
        const QByteArray tiff = b.build();
        const auto list = readThroughFile(tiff);
        EXPECT_EQ(list->getString(QStringLiteral("TIFFTAG_MAKE")).toQString(), QStringLiteral("Maker"));
        auto device = deviceOver(tiff);
        Tiffer tiffer(*device, 0);
        ExifList parsed;
        if (offset == 0)
            parsed.loadExif(tiffer);
        else {
            EXPECT_TRUE(thrownError([&] { parsed.loadExif(tiffer); }));
        }
        EXPECT_TRUE(parsed.contains(QStringLiteral("TIFFTAG_MAKE"), 0));
    }
}

TEST(ExifGpsTest, GpsInTheExifDirectoryOnTheParserRoute)
{
    ExifList::buildFactoryDefaults();
    TiffBuilder b(false);
    DirBuilder& ifd0 = b.ifd();
    DirBuilder& exif = b.subIfd();
    DirBuilder& gps = b.subIfd();
    gps.ascii(1, "S");
    exif.link(34853, gps);
    ifd0.link(34665, exif);
    const QByteArray tiff = b.build();
    EXPECT_EQ(exifGpsText(*readThroughParser(tiff), ExifList::kGPSLatitudeRef), QStringLiteral("S"));
    EXPECT_FALSE(readThroughFile(tiff)->contains(ExifList::kGPSLatitudeRef, 0)) << "the file route reads IFD0's";
}

TEST(ExifGpsTest, IntArrayFromText)
{
    struct Case {
        const char* text;
        const char* separator;
        QVector<int> cells;
    };
    const Case cases[] = {
        {"2.2.0.0", ".", {2, 2, 0, 0}},
        {"", ".", {0}},
        {"1..3", ".", {1, 0, 3}},
        {"a.5", ".", {0, 5}},
        {"70000", ".", {70000 & 0xFFFF}},
        {"1--2", "--", {1, 2}},
        {"2.2", "x", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant v = ExifList::makeIntArrayFromString(QLatin1String(c.text), c.separator);
        ASSERT_EQ(v.userType(), qMetaTypeId<int2Array>());
        const int2Array a = v.value<int2Array>();
        EXPECT_EQ(a.cols, 1);
        QVector<int> cells;
        for (int i = 0; i < a.rows; ++i)
            cells << a.get(0, i);
        EXPECT_EQ(cells, c.cells);
    }
}

// GPSProcessingMethod and GPSAreaInformation keep an 8-byte character code
// before their text: read in every form writers use, written with the code.
TEST(ExifGpsTest, CharacterCodedTextsBothWays)
{
    const QString area = QStringLiteral("Z\u00fcrich \u6e2f");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool big;
        QString text;
    };
    const Case cases[] = {
        {"ASCII", QByteArray("ASCII\0\0\0GPS", 11), false, QStringLiteral("GPS")},
        {"ASCII with a zero after", QByteArray("ASCII\0\0\0WLAN\0junk", 17), false, QStringLiteral("WLAN")},
        {"no code", QByteArray(8, '\0') + "MANUAL", false, QStringLiteral("MANUAL")},
        {"UNICODE, II", QByteArray("UNICODE\0", 8) + QByteArray("Z\0\xfc\0r\0i\0c\0h\0 \0\x2f\x6e", 16), false, area},
        {"UNICODE, MM", QByteArray("UNICODE\0", 8) + QByteArray("\0Z\0\xfc\0r\0i\0c\0h\0 \x6e\x2f", 16), true, area},
        {"shorter than its code", QByteArray("GPS"), false, QStringLiteral("GPS")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExifList::characterCodedText(c.bytes, c.big), c.text) << c.name;
    }
    for (const bool big : {false, true}) {
        EXPECT_EQ(ExifList::characterCodedBytes(QStringLiteral("GPS"), big), QByteArray("ASCII\0\0\0GPS", 11));
        EXPECT_EQ(ExifList::characterCodedText(ExifList::characterCodedBytes(area, big), big), area);
        EXPECT_TRUE(ExifList::characterCodedBytes(area, big).startsWith(QByteArray("UNICODE\0", 8)));
    }
}
