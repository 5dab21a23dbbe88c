#include "OptionTestSupport.h"
#include "XmpTestSupport.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace xmptest;
namespace F = FactoryOption;

namespace {

// Stands in for the EXIF field list of an image file: an option list over a
// field table of its own, with the fields' names and ids.
class FakeExifList : public BaseOptionList
{
public:
    FakeExifList() : BaseOptionList(fieldTable()) {}
    bool isExifList() const override { return true; }

    FakeExifList& text(const char* name, const QString& value)
    {
        setString(name, 0, value);
        return *this;
    }
    FakeExifList& number(const char* name, int value)
    {
        setInt(name, 0, value);
        return *this;
    }

private:
    static OptionTable* fieldTable()
    {
        static OptionTable* table = [] {
            BaseOptionList::registerArrayTypes();
            auto* t = new OptionTable;
            const std::pair<int, const char*> texts[] = {
                {4, "TIFFTAG_DATETIME"},           {5, "TIFFTAG_ORIGINALDATETIME"},
                {6, "TIFFTAG_DIGITZEDDATETIME"},   {7, "TIFFTAG_COPYRIGHT"},
                {8, "TIFFTAG_IMAGEDESCRIPTION"},   {53, "Date"},
                {54, "Time"},                      {55, "title"},
                {58, "SupplementalCategory"},      {63, "description"},
                {73, "subject"},                   {98, "TIFFTAG_SUBSECTIME"},
                {99, "TIFFTAG_SUBSECTIMEORIGINAL"}, {131, "TIFFTAG_SUBSECTIMEDIGITIZED"},
                {101, "GPSLatitudeRef"},           {102, "GPSLatitude"},
                {103, "GPSLongitudeRef"},          {104, "GPSLongitude"},
                {107, "GPSTimeStamp"},             {129, "GPSDateStamp"},
                {148, "GPSLatitudeRAT"},           {149, "GPSLongitudeRAT"},
                {150, "GPSAltitudeRAT"},           {138, "ExposureTime"},
                {201, "City"},                     {202, "rights"},
                {203, "GPSMapDatum"},              {204, "GPSStatus"},
            };
            const QString none;
            for (const auto& [id, name] : texts) {
                const QString path = id == 5 ? "exif:DateTimeOriginal"
                    : id == 138             ? "exif:ExposureTime"
                    : id == 201             ? "photoshop:City"
                                            : name;
                t->addString(id, 0, name, name, "EXIF", path, none, "", 0);
            }
            t->addInt(105, 0, "GPSAltitudeRef", "Ref", "GPS", "Ref", none, 0, 0);
            t->addInt(200, 0, "Priority", "Urgency", "IPTC", "Urgency", none, 0, 0);
            t->addVariant(100, 0, "GPSVersionID", "Version", "GPS", "Version", none,
                          QVariant::fromValue(int2Array()), 0);
            t->finalize();
            return t;
        }();
        return table;
    }
};

class StandardMetadataExifTest : public FactoryTablesTest
{
protected:
    static QString text(const OptionList& list, int id)
    {
        return list.contains(id, 0) ? stringValue(list, id) : QStringLiteral("<absent>");
    }
};

} // namespace

TEST_F(StandardMetadataExifTest, CaptureDates)
{
    struct Case
    {
        const char* what;
        QList<QPair<const char*, const char*>> fields;
        const char* date;
        const char* digitized;
    };
    const Case cases[] = {
        // The reader keeps the original time's sub-seconds in the field
        // named "digitized" and the other way round.
        {"original with sub-seconds",
         {{"TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:22"}, {"TIFFTAG_SUBSECTIMEDIGITIZED", "12"},
          {"TIFFTAG_DATETIME", "2012:01:01 00:00:00"}},
         "2011-05-20 14:03:22.120", "<absent>"},
        {"both times with their own sub-seconds",
         {{"TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:58"}, {"TIFFTAG_SUBSECTIMEDIGITIZED", "123"},
          {"TIFFTAG_DIGITZEDDATETIME", "2011:05:20 14:03:59"}, {"TIFFTAG_SUBSECTIMEORIGINAL", "45"}},
         "2011-05-20 14:03:58.123", "2011-05-20 14:03:59.450"},
        {"original without sub-seconds takes none of another time",
         {{"TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:22"}, {"TIFFTAG_SUBSECTIMEORIGINAL", "45"},
          {"TIFFTAG_SUBSECTIME", "7"}},
         "2011-05-20 14:03:22.000", "<absent>"},
        {"file date only", {{"TIFFTAG_DATETIME", "2011:05:20 14:03:22"}, {"TIFFTAG_SUBSECTIME", "5"}},
         "2011-05-20 14:03:22.500", "<absent>"},
        {"digitized",
         {{"TIFFTAG_DIGITZEDDATETIME", "2011:05:21 10:00:00"}, {"TIFFTAG_SUBSECTIMEORIGINAL", "3"}},
         "2011-05-21 10:00:00.300", "2011-05-21 10:00:00.300"},
        {"IPTC date and time",
         {{"Date", "20110520"}, {"Time", "140322+0200"}, {"TIFFTAG_ORIGINALDATETIME", "2012:01:01 00:00:00"}},
         "2011-05-20 14:03:22+02:00", "<absent>"},
        {"IPTC date alone", {{"Date", "20110520"}}, "2011-05-20 00:00:00", "<absent>"},
        {"IPTC time that does not read", {{"Date", "20110520"}, {"Time", "14h"}}, "2011-05-20",
         "<absent>"},
        {"IPTC date without digits",
         {{"Date", "May 2011"}, {"TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:22"}}, "<absent>",
         "<absent>"},
        {"unreadable EXIF date", {{"TIFFTAG_ORIGINALDATETIME", "unknown"}}, "<absent>", "<absent>"},
    };
    for (const Case& c : cases) {
        FakeExifList exif;
        for (const auto& [name, value] : c.fields)
            exif.text(name, value);
        OptionList list(true);
        list.copyMetaData(&exif);
        EXPECT_EQ(text(list, F::Date), QString(c.date)) << c.what;
        EXPECT_EQ(text(list, F::DigitizedDateTime), QString(c.digitized)) << c.what;
    }
    FakeExifList exif;
    exif.text("TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:22");
    OptionList held(true);
    held.setString(F::Date, 0, "2000-01-01 00:00:00", false);
    held.copyMetaData(&exif);
    EXPECT_EQ(text(held, F::Date), QString("2000-01-01 00:00:00"));
}

TEST_F(StandardMetadataExifTest, TextsGetTheirStoredForms)
{
    FakeExifList exif;
    exif.text("TIFFTAG_IMAGEDESCRIPTION", "EXIF caption")
        .text("description", "IPTC caption")
        .text("TIFFTAG_COPYRIGHT", "All rights reserved")
        .text("title", "Sunset")
        .text("City", "Le Havre")
        .number("Priority", 2);
    OptionList list(true);
    list.setString(F::Credit, 0, "Mine", false);
    list.copyMetaData(&exif);
    EXPECT_EQ(text(list, F::description), QString("x-default|IPTC caption"));
    EXPECT_EQ(text(list, F::rights), QString("x-default|All rights reserved"));
    EXPECT_EQ(text(list, F::title), QString("x-default|Sunset"));
    EXPECT_EQ(text(list, F::City), QString("Le Havre"));
    EXPECT_EQ(text(list, F::Priority), QString("2"));
    EXPECT_EQ(text(list, F::Credit), QString("Mine"));

    // Cameras fill unused texts with blanks: those never hide a sidecar's value.
    FakeExifList blanks;
    blanks.text("TIFFTAG_COPYRIGHT", "    ").text("title", "").text("City", " ");
    OptionList empty(true);
    empty.copyMetaData(&blanks);
    EXPECT_EQ(empty.count(), 0);

    const std::pair<const char*, const char*> rights[] = {
        {"en-US|Reserved", "en-US|Reserved"}, {"de|Alle Rechte", "de|Alle Rechte"},
        {"Wi-Fi Inc.", "x-default|Wi-Fi Inc."}};
    for (const auto& [copyright, stored] : rights) {
        FakeExifList file;
        file.text("TIFFTAG_COPYRIGHT", copyright);
        OptionList target(true);
        target.copyMetaData(&file);
        EXPECT_EQ(text(target, F::rights), QString(stored)) << copyright;
    }
}

TEST_F(StandardMetadataExifTest, KeywordsAndCategoriesMerge)
{
    FakeExifList exif;
    exif.text("subject", "Europe, Boat ,Harbour").text("SupplementalCategory", "Art,Boats,Art");
    OptionList list(true);
    list.setString(F::keywordlist, 0, "Places;Europe;France,Harbour", false);
    list.setString(F::SupplementalCategory, 0, "Boats", false);
    list.copyMetaData(&exif);
    EXPECT_EQ(text(list, F::keywordlist), QString("Places;Europe;France,Harbour,Boat"));
    EXPECT_EQ(text(list, F::SupplementalCategory), QString("Boats,Art"));
    EXPECT_EQ(text(list, F::subject), QString("Europe, Boat ,Harbour"));

    OptionList fresh(true);
    fresh.copyMetaData(&exif);
    EXPECT_EQ(text(fresh, F::keywordlist), QString("Europe,Boat,Harbour"));
}

TEST_F(StandardMetadataExifTest, GpsFields)
{
    FakeExifList exif;
    exif.text("GPSLatitude", "54/1,59/1,2280/100")
        .text("GPSLatitudeRAT", "54/1,59/1,2280/100")
        .text("GPSLatitudeRef", "N")
        .text("GPSLongitude", "1/1,5/1,30/1")
        .text("GPSLongitudeRAT", "1/1,5/1,30/1")
        .text("GPSLongitudeRef", "W")
        .text("GPSAltitudeRAT", "1234/10")
        .number("GPSAltitudeRef", 1)
        .text("GPSTimeStamp", "12:03:22")
        .text("GPSDateStamp", " 2011:05:20 ")
        .text("GPSMapDatum", "WGS-84");
    exif.setVariant("GPSVersionID", 0, QVariant::fromValue(optiontest::intArray(4, 1, {2, 2, 0, 0})));
    OptionList list(true);
    list.setString(F::GPSStatus, 0, "V", false);
    list.copyMetaData(&exif);
    EXPECT_EQ(text(list, F::GPSVersionID), QString("2.2.0.0"));
    EXPECT_EQ(text(list, F::GPSLatitude), QString("54,59.38N"));
    EXPECT_EQ(text(list, F::GPSLongitude), QString("1,5,30W"));
    EXPECT_EQ(text(list, F::GPSAltitude), QString("-1234/10"));
    EXPECT_EQ(text(list, F::GPSTimeStamp), QString("2011-05-20 12:03:22"));
    EXPECT_EQ(text(list, F::GPSMapDatum), QString("WGS-84"));
    EXPECT_EQ(text(list, F::GPSStatus), QString("V"));
    EXPECT_FALSE(list.contains(F::GPSAltitudeRef, 0));
    EXPECT_FALSE(list.contains(F::GPSDateStamp, 0));

    // Without a GPS date the image's date gives the day.
    FakeExifList noDate;
    noDate.text("GPSTimeStamp", "14:03:22").text("TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:22")
        .text("TIFFTAG_SUBSECTIMEORIGINAL", "12");
    optiontest::MessageLog log;
    OptionList dated(true);
    dated.copyMetaData(&noDate);
    EXPECT_EQ(text(dated, F::GPSTimeStamp), QString("2011-05-20 14:03:22"));
    EXPECT_TRUE(log.messages().contains("Didn't find EXIF GPS Date Stamp - using image date stamp"));

    FakeExifList timeOnly;
    timeOnly.text("GPSTimeStamp", "14:03:22");
    OptionList undated(true);
    undated.copyMetaData(&timeOnly);
    EXPECT_FALSE(undated.contains(F::GPSTimeStamp, 0));

    // A coordinate without its reference is not copied.
    FakeExifList noReference;
    noReference.text("GPSLatitude", "1").text("GPSLatitudeRAT", "54/1,59/1,23/1");
    OptionList unreferenced(true);
    unreferenced.copyMetaData(&noReference);
    EXPECT_FALSE(unreferenced.contains(F::GPSLatitude, 0));
}

TEST_F(StandardMetadataExifTest, ExifFieldsAreWrittenAsXmpValues)
{
    const char* const exifNs = "http://ns.adobe.com/exif/1.0/";
    FakeExifList exif;
    // The original time's sub-seconds are kept in the "digitized" field;
    // the other one holds the digitized time's.
    exif.text("TIFFTAG_ORIGINALDATETIME", "2011:05:20 14:03:22")
        .text("TIFFTAG_SUBSECTIMEDIGITIZED", "12")
        .text("TIFFTAG_SUBSECTIMEORIGINAL", "99")
        .text("ExposureTime", " 1 / 250 ")
        .text("City", "  Le   Havre ");
    Meta meta;
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "TIFFTAG_ORIGINALDATETIME", nullptr));
    EXPECT_EQ(property(meta, exifNs, "DateTimeOriginal"), QString("2011-05-20T14:03:22.120"));
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "ExposureTime", nullptr));
    EXPECT_EQ(property(meta, exifNs, "ExposureTime"), QString("1/250"));
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "City", nullptr));
    EXPECT_EQ(property(meta, "http://ns.adobe.com/photoshop/1.0/", "City"), QString("Le Havre"));

    exif.text("TIFFTAG_ORIGINALDATETIME", "not a date");
    EXPECT_FALSE(exif.writeStdXmpTag(meta, "TIFFTAG_ORIGINALDATETIME", nullptr));
    EXPECT_EQ(property(meta, exifNs, "DateTimeOriginal"), QString("2011-05-20T14:03:22.120"));
}
