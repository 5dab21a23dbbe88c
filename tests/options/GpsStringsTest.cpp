#include "XmpTestSupport.h"

#include "options/BaseOptionList.h"

#include <gtest/gtest.h>

using namespace xmptest;

namespace {

OptionTable* gpsTable()
{
    static OptionTable* table = [] {
        auto* t = new OptionTable;
        const QString none;
        t->addString(1, 0, "GPSLatitudeRAT", "Latitude", "GPS", "Latitude", none, "", 0);
        t->addString(2, 0, "GPSLatitudeRef", "Reference", "GPS", "Reference", none, "", 0);
        t->addString(3, 0, "GPSLatitude", "Latitude", "GPS", "exif:GPSLatitude", none, "", 0);
        t->finalize();
        return t;
    }();
    return table;
}

BaseOptionList coordinates(const char* rationals, const char* reference)
{
    BaseOptionList list(gpsTable());
    list.setString(1, 0, rationals, false);
    list.setString(2, 0, reference, false);
    return list;
}

} // namespace

TEST(GpsStringsTest, ExifRationalsToXmpCoordinates)
{
    const std::tuple<const char*, const char*, QString> cases[] = {
        {"54/1,59/1,23/1", "N", "54,59,23N"},
        {"54/1,59/1,2280/100", "N", "54,59.38N"},
        {"54/1,5938/100,0/1", "N", "54,59.38N"},
        {"545/10,30/10,0/1", "E", "54,33E"},
        {"12/1,30/1,1530/100", "S", "12,30.255S"},
        {"54,59/1,0/1", "N", "1,59,0N"},
        {"10/0,30/2,0/1", "W", "10,15W"},
        {"54/1,59/1", "N", QString()},
        {"", "N", QString()},
        {"1/1,2/1,3/1,4/1", "N", QString()},
    };
    for (const auto& [rationals, reference, expected] : cases) {
        const QString coordinate = coordinates(rationals, reference)
                                       .makeXMPLongLatString("GPSLatitudeRAT", "GPSLatitudeRef");
        EXPECT_EQ(coordinate, expected) << rationals;
        EXPECT_EQ(coordinate.isNull(), expected.isNull()) << rationals;
    }
    BaseOptionList withoutReference(gpsTable());
    withoutReference.setString(1, 0, "54/1,59/1,23/1", false);
    EXPECT_TRUE(withoutReference.makeXMPLongLatString("GPSLatitudeRAT", "GPSLatitudeRef").isNull());
}

TEST(GpsStringsTest, XmpCoordinatesToExifRationals)
{
    struct Case
    {
        const char* xmp;
        bool ok;
        const char* exif;
        const char* ref;
    };
    const Case cases[] = {
        {"54,59,23N", true, "54/1,59/1,23/1", "N"},
        {"5,9,3E", true, " 5/1, 9/1, 3/1", "E"},
        {"54,59.38N", true, "54/1,59/1,136800/6000", "N"},
        {"12,30.5W", true, "12/1,30/1,180000/6000", "W"},
        {"54,59,23.5N", false, "unchanged", "unchanged"},
        {"54,x,23N", false, "unchanged", "N"},
        {"54,59N", false, "unchanged", "unchanged"},
        {"", false, "unchanged", "unchanged"},
    };
    for (const Case& c : cases) {
        QString exif = "unchanged";
        QString ref = "unchanged";
        EXPECT_EQ(BaseOptionList::makeEXIFLongLatStrings(c.xmp, exif, ref), c.ok) << c.xmp;
        EXPECT_EQ(exif, QString(c.exif)) << c.xmp;
        EXPECT_EQ(ref, QString(c.ref)) << c.xmp;
    }
}

TEST(GpsStringsTest, CoordinateTagWrite)
{
    initXmp();
    const char* const exifNs = "http://ns.adobe.com/exif/1.0/";
    Meta meta;
    BaseOptionList list = coordinates("54/1,59/1,2280/100", "N");
    EXPECT_TRUE(list.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef", "exif:GPSLatitude",
                                        false));
    EXPECT_EQ(property(meta, exifNs, "GPSLatitude"), QString("54,59.38N"));

    BaseOptionList broken = coordinates("54/1", "N");
    EXPECT_FALSE(broken.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef", nullptr, false));
    EXPECT_TRUE(broken.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef",
                                          "exif:GPSLatitude", true));
    EXPECT_EQ(property(meta, exifNs, "GPSLatitude"), QString("54,59.38N"));
}
