#include "OptionTestSupport.h"
#include "XmpTestSupport.h"

#include "core/state/Globals.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "options/XmpNamespaces.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <memory>

using namespace xmptest;
namespace F = FactoryOption;

namespace {

class StandardMetadataTest : public FactoryTablesTest
{
protected:
    static QString text(const OptionList& list, int id) { return stringValue(list, id); }
    static int number(const OptionList& list, int id)
    {
        bool ok = false;
        return list.getInt(id, 0, ok);
    }
};

QString altItem(const char* language, const char* text)
{
    return QString("<rdf:li xml:lang=\"%1\">%2</rdf:li>").arg(language, text);
}

QString bag(const char* property, const QStringList& items, const char* form = "Bag")
{
    QString body = QString("<%1><rdf:%2>").arg(property, form);
    for (const QString& item : items)
        body += "<rdf:li>" + item + "</rdf:li>";
    return body + QString("</rdf:%1></%2>").arg(form, property);
}

} // namespace

// ---- import ----

TEST_F(StandardMetadataTest, ImportReadsEveryValueForm)
{
    Meta meta = packet(
        "<dc:title><rdf:Alt>" + altItem("de-DE", "Hafen") + altItem("x-default", "Harbour")
        + "</rdf:Alt></dc:title>"
        "<dc:description><rdf:Alt>" + altItem("fr-FR", "Le port") + "</rdf:Alt></dc:description>"
        "<dc:rights><rdf:Alt>" + altItem("x-default", " ") + "</rdf:Alt></dc:rights>"
        + bag("dc:creator", {"Ann", "Bob"}, "Seq") + bag("Iptc4xmpCore:Scene", {"011900", "012300"})
        + "<Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\">"
          "<Iptc4xmpCore:CiAdrCity>Rouen</Iptc4xmpCore:CiAdrCity>"
          "<Iptc4xmpCore:CiEmailWork>ann@example.org</Iptc4xmpCore:CiEmailWork>"
          "</Iptc4xmpCore:CreatorContactInfo>"
          "<photoshop:City>  Le Havre </photoshop:City><photoshop:urgency>2</photoshop:urgency>"
          "<photoshop:DateCreated>2011-05-20T14:03:22Z</photoshop:DateCreated>"
          "<exif:DateTimeDigitized>2011-05-20T14:03:22.5+02:00</exif:DateTimeDigitized>"
          "<xmp:Rating>4</xmp:Rating><xmp:Label>Yellow</xmp:Label>"
          "<exif:GPSVersionID>2.2.0.0</exif:GPSVersionID>"
          "<exif:GPSLatitude>54,59.38N</exif:GPSLatitude>"
          "<exif:GPSTimeStamp>2011-05-20T12:03:22Z</exif:GPSTimeStamp>"
          "<exif:GPSAltitude>1234/10</exif:GPSAltitude><exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>");
    OptionList list(true);
    EXPECT_TRUE(list.importExternalMeta(meta, false, false));

    EXPECT_EQ(text(list, F::title), QString("x-default|Harbour"));
    EXPECT_EQ(text(list, F::description), QString("fr-FR|Le port"));
    EXPECT_FALSE(list.contains(F::rights, 0));
    EXPECT_EQ(text(list, F::creator), QString("Ann,Bob"));
    EXPECT_EQ(text(list, F::Scene), QString("011900,012300"));
    EXPECT_EQ(text(list, F::CiAdrCity), QString("Rouen"));
    EXPECT_EQ(text(list, F::CiEmailWork), QString("ann@example.org"));
    EXPECT_EQ(text(list, F::City), QString("Le Havre"));
    EXPECT_EQ(text(list, F::Priority), QString("2"));
    EXPECT_EQ(text(list, F::Date), QString("2011-05-20 14:03:22"));
    EXPECT_EQ(text(list, F::DigitizedDateTime), QString("2011-05-20 14:03:22.5+02:00"));
    EXPECT_EQ(number(list, F::rating), 4);
    EXPECT_EQ(number(list, F::label), 2);
    EXPECT_EQ(text(list, F::GPSVersionID), QString("2.2.0.0"));
    EXPECT_EQ(text(list, F::GPSLatitude), QString("54,59.38N"));
    EXPECT_EQ(text(list, F::GPSTimeStamp), QString("2011-05-20 12:03:22"));
    EXPECT_EQ(text(list, F::GPSAltitude), QString("-1234/10"));
    EXPECT_EQ(number(list, F::GPSAltitudeRef), 1);
    EXPECT_FALSE(list.contains(F::subject, 0));
    EXPECT_FALSE(list.contains(F::GPSDateStamp, 0));
}

// Without an "x-default" item the item of the interface language wins;
// before the global state exists that language is English.
TEST_F(StandardMetadataTest, ImportPrefersTheInterfaceLanguage)
{
    Meta meta = packet("<dc:title><rdf:Alt>" + altItem("en", "Harbour") + altItem("de", "Hafen")
                       + "</rdf:Alt></dc:title>");
    OptionList english(true);
    english.importExternalMeta(meta, false, false);
    EXPECT_EQ(text(english, F::title), QString("en|Harbour"));

    Globals state;
    state.language = 1;
    globals = &state;
    OptionList german(true);
    german.importExternalMeta(meta, false, false);
    globals = nullptr;
    EXPECT_EQ(Globals::nameForLanguage(1), QString("de"));
    EXPECT_EQ(text(german, F::title), QString("de|Hafen"));
}

TEST_F(StandardMetadataTest, ImportKeepsHeldValuesButNotGps)
{
    Meta meta = packet("<photoshop:City>Paris</photoshop:City><xmp:Label>Orange</xmp:Label>"
                       "<xmp:Rating>many</xmp:Rating><photoshop:Source>Agency</photoshop:Source>"
                       "<dc:source>Archive</dc:source><exif:GPSLatitude>54,59.38N</exif:GPSLatitude>");
    for (bool overwrite : {false, true}) {
        OptionList list(true);
        list.setString(F::City, 0, "Lyon", false);
        list.setString(F::Source, 0, "Mine", false);
        list.setInt(F::label, 0, 4, false);
        list.setString(F::GPSLatitude, 0, "1,2,3N", false);
        EXPECT_TRUE(list.importExternalMeta(meta, overwrite, false));
        EXPECT_EQ(text(list, F::City), QString(overwrite ? "Paris" : "Lyon"));
        EXPECT_EQ(text(list, F::Source), QString(overwrite ? "Archive" : "Mine"));
        EXPECT_EQ(number(list, F::label), overwrite ? 0 : 4);
        EXPECT_EQ(number(list, F::rating), 0);
        EXPECT_TRUE(list.contains(F::rating, 0));
        EXPECT_EQ(text(list, F::GPSLatitude), QString("54,59.38N"));
    }
    // dc:source also counts when empty.
    Meta emptySource = packet("<dc:source></dc:source>");
    OptionList list(true);
    list.importExternalMeta(emptySource, false, false);
    EXPECT_TRUE(list.contains(F::Source, 0));
    EXPECT_EQ(text(list, F::Source), QString());
}

TEST_F(StandardMetadataTest, ImportKeywordsAndCategories)
{
    Meta meta = packet(bag("lr:hierarchicalSubject", {"Places|Europe|France"})
                       + bag("dc:subject", {"Places", "Europe", "France", "Harbour"})
                       + bag("photoshop:SupplementalCategories", {"Art", "Boats", "Cars"}, "Seq"));
    struct Case
    {
        bool overwrite;
        bool merge;
        const char* heldKeywords;     // null: not held
        const char* heldCategories;
        const char* keywords;
        const char* categories;
    };
    const Case cases[] = {
        {false, false, nullptr, nullptr, "Harbour,Places;Europe;France", "Art,Boats,Cars"},
        {false, true, "Europe,Boat", "Boats", "Harbour,Places;Europe;France,Boat", "Art,Cars,Boats"},
        {false, false, "Europe,Boat", "Boats", "Europe,Boat", "Boats"},
        {true, false, "Europe,Boat", "Boats", "Harbour,Places;Europe;France", "Art,Boats,Cars"},
        {false, true, "Harbour", "", "Places;Europe;France,Harbour", "Art,Boats,Cars"},
    };
    for (const Case& c : cases) {
        OptionList list(true);
        if (c.heldKeywords)
            list.setString(F::keywordlist, 0, c.heldKeywords, false);
        if (c.heldCategories)
            list.setString(F::SupplementalCategory, 0, c.heldCategories, false);
        EXPECT_TRUE(list.importExternalMeta(meta, c.overwrite, c.merge));
        EXPECT_EQ(text(list, F::keywordlist), QString(c.keywords)) << c.keywords;
        EXPECT_EQ(text(list, F::SupplementalCategory), QString(c.categories)) << c.categories;
    }
}

TEST_F(StandardMetadataTest, ImportAltitudeSignAndEmptyPackets)
{
    OptionList held(true);
    held.setString(F::GPSAltitude, 0, "-1234/10", false);
    held.setInt(F::GPSAltitudeRef, 0, 1, false);
    Meta refOnly = packet("<exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>");
    EXPECT_TRUE(held.importExternalMeta(refOnly, false, false));
    EXPECT_EQ(text(held, F::GPSAltitude), QString("-1234/10"));

    OptionList list(true);
    list.setString(F::City, 0, "Lyon", false);
    Meta empty = packet();
    EXPECT_TRUE(list.importExternalMeta(empty, true, true));
    EXPECT_EQ(list.count(), 1);
}

TEST_F(StandardMetadataTest, ImportStopsAtAnXmpError)
{
    // A simple scene where an array belongs: the toolkit refuses to count it.
    Meta meta = packet("<photoshop:City>Paris</photoshop:City>"
                       "<Iptc4xmpCore:Scene>011900</Iptc4xmpCore:Scene><xmp:Rating>3</xmp:Rating>");
    optiontest::MessageLog log;
    OptionList list(true);
    EXPECT_FALSE(list.importExternalMeta(meta, false, false));
    EXPECT_EQ(text(list, F::City), QString("Paris"));
    EXPECT_FALSE(list.contains(F::rating, 0));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith("OptionList::importExternalMeta() XMP Error: "));
}

// ---- export ----

TEST_F(StandardMetadataTest, ExportKeywords)
{
    const char* const lr = "http://ns.adobe.com/lightroom/1.0/";
    const char* const dc = "http://purl.org/dc/elements/1.1/";
    struct Case
    {
        const char* keywords;
        QStringList hierarchical;
        QStringList flat;
    };
    const Case cases[] = {
        {"Places;Europe;France,Harbour", {"Places|Europe|France", "Harbour"},
         {"Places", "Europe", "France", "Harbour"}},
        {"A;B,A;C", {"A|B", "A|C"}, {"A", "B", "A", "C"}},
        {"  Sea ,, Sky  ", {"Sea ", " Sky"}, {"Sea ", " Sky"}},
        {"", {"Old"}, {"Old"}},
    };
    for (const Case& c : cases) {
        Meta meta = packet(bag("dc:subject", {"Old"}) + bag("lr:hierarchicalSubject", {"Old"}));
        OptionList list(true);
        list.setString(F::keywordlist, 0, c.keywords, false);
        EXPECT_TRUE(list.encodeStandardXMP(meta));
        EXPECT_EQ(arrayItems(meta, lr, "hierarchicalSubject"), c.hierarchical) << c.keywords;
        EXPECT_EQ(arrayItems(meta, dc, "subject"), c.flat) << c.keywords;
    }
}

TEST_F(StandardMetadataTest, ExportFieldsGpsAndDates)
{
    const char* const ps = "http://ns.adobe.com/photoshop/1.0/";
    const char* const dc = "http://purl.org/dc/elements/1.1/";
    const char* const exif = "http://ns.adobe.com/exif/1.0/";
    const char* const xap = "http://ns.adobe.com/xap/1.0/";
    const char* const iptc = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

    Meta meta = packet(bag("photoshop:SupplementalCategories", {"Old"}, "Seq")
                       + "<photoshop:Country>Keep</photoshop:Country>");
    OptionList list(true);
    list.setString(F::Date, 0, "2011-05-20 14:03:22.120", false);
    list.setString(F::SupplementalCategory, 0, "", false);
    list.setString(F::AuthorsPosition, 0, "Photographer", false);
    list.setString(F::Source, 0, "Agency", false);
    list.setString(F::UsageTerms, 0, "x-default|Free use", false);
    list.setString(F::CiAdrCity, 0, "Rouen", false);
    list.setString(F::GPSAltitude, 0, "-12/1", false);
    list.setString(F::GPSTimeStamp, 0, "2011-05-20 12:03:22+02:00", false);
    list.setString(F::GPSLatitude, 0, "54,59.38N", false);
    list.setInt(F::rating, 0, 0, false);
    list.setInt(F::label, 0, 0, false);
    EXPECT_TRUE(list.encodeStandardXMP(meta));

    EXPECT_EQ(property(meta, ps, "DateCreated"), QString("2011-05-20T14:03:22.120Z"));
    EXPECT_EQ(arrayItems(meta, ps, "SupplementalCategories"), QStringList());
    EXPECT_EQ(property(meta, ps, "AuthorsPosition"), QString("Photographer"));
    EXPECT_EQ(property(meta, ps, "Source"), QString("Agency"));
    EXPECT_EQ(property(meta, dc, "source"), QString("Agency"));
    EXPECT_EQ(property(meta, ps, "Country"), QString("Keep"));
    XQString usage;
    XQString language;
    ASSERT_TRUE(meta.GetLocalizedText("http://ns.adobe.com/xap/1.0/rights/", "UsageTerms", "",
                                      "x-default", &language, &usage, nullptr));
    EXPECT_EQ(QString(usage), QString("Free use"));
    EXPECT_EQ(property(meta, iptc, "CreatorContactInfo/Iptc4xmpCore:CiAdrCity"), QString("Rouen"));
    EXPECT_EQ(property(meta, exif, "GPSAltitude"), QString("12/1"));
    EXPECT_EQ(property(meta, exif, "GPSAltitudeRef"), QString("1"));
    EXPECT_EQ(property(meta, exif, "GPSTimeStamp"), QString("2011-05-20T12:03:22+02:00"));
    EXPECT_EQ(property(meta, exif, "GPSLatitude"), QString("54,59.38N"));
    EXPECT_EQ(property(meta, exif, "GPSVersionID"), QString("<absent>"));
    EXPECT_EQ(property(meta, xap, "Rating"), QString("0"));
    EXPECT_EQ(property(meta, xap, "Label"), QString("<absent>"));

    // A blank altitude, signed or not, writes no reference either: alone it
    // would read back as no altitude.
    for (const char* blank : {"", "-"}) {
        Meta empty = packet("");
        OptionList unknown(true);
        unknown.setString(F::GPSAltitude, 0, blank, false);
        unknown.encodeStandardXMP(empty);
        EXPECT_EQ(property(empty, exif, "GPSAltitude"), QString("<absent>")) << blank;
        EXPECT_EQ(property(empty, exif, "GPSAltitudeRef"), QString("<absent>")) << blank;
    }

    // A date without a time takes no "Z"; one marked UTC keeps its mark.
    const std::pair<const char*, const char*> dates[] = {
        {"2011-05-20", "2011-05-20"}, {"2011-05-20 14:03:22z", "2011-05-20T14:03:22z"}};
    for (const auto& [stored, written] : dates) {
        OptionList dated(true);
        dated.setString(F::Date, 0, stored, false);
        EXPECT_TRUE(dated.writeXMPDateTag(meta, "Date", 0));
        EXPECT_EQ(property(meta, ps, "DateCreated"), QString(written));
    }
    // Without a position no GPS property is written: a status, an altitude
    // and its reference, a time would describe a fix the image never had.
    OptionList unplaced(true);
    unplaced.setString(F::GPSStatus, 0, "A", false);
    unplaced.setString(F::GPSAltitude, 0, "0/1", false);
    unplaced.setString(F::GPSTimeStamp, 0, "2011-05-20 12:03:22+02:00", false);
    unplaced.setString(F::GPSLatitude, 0, " ", false);
    Meta unplacedMeta;
    EXPECT_TRUE(unplaced.encodeStandardXMP(unplacedMeta));
    for (const char* name : {"GPSStatus", "GPSAltitude", "GPSAltitudeRef", "GPSTimeStamp", "GPSLatitude"})
        EXPECT_EQ(property(unplacedMeta, exif, name), QString("<absent>")) << name;

    OptionList blank(true);
    blank.setString(F::Date, 0, " ", false);
    EXPECT_FALSE(blank.writeXMPDateTag(meta, "Date", 0));
    EXPECT_FALSE(blank.writeXMPDateTag(meta, nullptr, 0));
}

TEST_F(StandardMetadataTest, ExportedLabelIsEnglishUnderAnyLanguage)
{
    GermanLabels german;
    OptionList list(true);
    list.setInt(F::label, 0, 3, false);
    Meta meta;
    list.encodeStandardXMP(meta);
    EXPECT_EQ(property(meta, "http://ns.adobe.com/xap/1.0/", "Label"), QString("Green"));
    OptionList back(true);
    back.importExternalMeta(meta, false, false);
    EXPECT_EQ(number(back, F::label), 3);
}

TEST_F(StandardMetadataTest, ExportErrorSkipsOnlyTheRestOfItsBlock)
{
    const char* const ps = "http://ns.adobe.com/photoshop/1.0/";
    // A simple subject code where the export appends to an array.
    Meta meta = packet("<Iptc4xmpCore:SubjectCode>04000000</Iptc4xmpCore:SubjectCode>");
    OptionList list(true);
    list.setString(F::City, 0, "Paris", false);
    list.setString(F::SubjectCode, 0, "15000000", false);
    list.setString(F::IntellectualGenre, 0, "Feature", false);
    list.setInt(F::rating, 0, 3, false);
    list.setString(F::keywordlist, 0, "Harbour", false);
    list.setString(F::SupplementalCategory, 0, "Boats", false);
    // Not the stored default "A", which says nothing and is not written.
    list.setString(F::GPSStatus, 0, "V", false);
    list.setString(F::GPSLongitude, 0, "1,5.5E", false);
    optiontest::MessageLog log;
    EXPECT_TRUE(list.encodeStandardXMP(meta));
    EXPECT_EQ(property(meta, ps, "City"), QString("Paris"));
    EXPECT_EQ(property(meta, "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "IntellectualGenre"),
              QString("<absent>"));
    EXPECT_EQ(property(meta, "http://ns.adobe.com/xap/1.0/", "Rating"), QString("<absent>"));
    EXPECT_EQ(arrayItems(meta, "http://purl.org/dc/elements/1.1/", "subject"), QStringList{"Harbour"});
    EXPECT_EQ(arrayItems(meta, ps, "SupplementalCategories"), QStringList{"Boats"});
    EXPECT_EQ(property(meta, "http://ns.adobe.com/exif/1.0/", "GPSStatus"), QString("V"));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith("encodeStandardXMP -  XMP Error writing IPTC "));
}

TEST_F(StandardMetadataTest, ExportThenImportGivesTheSameMetadata)
{
    const QList<QPair<int, QString>> texts = {
        {F::Date, "2011-05-20 14:03:22.120"},
        {F::title, "x-default|Harbour at dusk"},
        {F::rights, "x-default|All rights reserved"},
        {F::description, "x-default|Boats, \"quays\" & <nets>"},
        {F::UsageTerms, "x-default|Free use"},
        {F::Priority, "2"},
        {F::Category, "NEW"},
        {F::creator, "Ann,Bob"},
        {F::AuthorsPosition, "Photographer"},
        {F::Credit, "Agency"},
        {F::CaptionWriter, "Cy"},
        {F::City, "Le Havre"},
        {F::State, "Normandie"},
        {F::Country, "France"},
        {F::CountryCode, "FR"},
        {F::Headline, "Harbour"},
        {F::Instructions, "None"},
        {F::TransmissionReference, "J-12"},
        {F::Source, "Archive"},
        {F::IntellectualGenre, "Feature"},
        {F::CiAdrCity, "Rouen"},
        {F::CiAdrCtry, "France"},
        {F::CiAdrExtadr, "1 Quai"},
        {F::CiAdrPcode, "76000"},
        {F::CiAdrRegion, "Normandie"},
        {F::CiEmailWork, "ann@example.org"},
        {F::CiTelWork, "+33 1"},
        {F::CiUrlWork, "http://example.org"},
        {F::Location, "Quay"},
        {F::SubjectCode, "04000000,15000000"},
        {F::Scene, "011900"},
        {F::keywordlist, "Harbour,Places;Europe;France"},
        {F::SupplementalCategory, "Art,Boats"},
        {F::GPSLatitude, "54,59.38N"},
        {F::GPSLongitude, "1,5,30W"},
        {F::GPSAltitude, "-1234/10"},
        {F::GPSTimeStamp, "2011-05-20 12:03:22"},
        {F::GPSSatellites, "7"},
        {F::GPSStatus, "A"},
        {F::GPSMeasureMode, "3"},
        {F::GPSMapDatum, "WGS-84"},
        {F::GPSAreaInformation, "Harbour"},
        {F::GPSProcessingMethod, "GPS"},
    };
    OptionList original(true);
    for (const auto& [id, value] : texts)
        original.setString(id, 0, value, false);
    original.setInt(F::rating, 0, 5, false);
    original.setInt(F::label, 0, 4, false);
    original.setInt(F::GPSAltitudeRef, 0, 1, false);

    Meta meta;
    EXPECT_TRUE(original.encodeStandardXMP(meta));
    Meta reparsed;
    const QByteArray packet = serialize(meta);
    reparsed.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
    OptionList copy(true);
    EXPECT_TRUE(copy.importExternalMeta(reparsed, false, false));
    for (const auto& [id, value] : texts)
        EXPECT_EQ(text(copy, id), value) << copy.getName(id, 0).toStdString();
    EXPECT_EQ(number(copy, F::rating), 5);
    EXPECT_EQ(number(copy, F::label), 4);
    EXPECT_EQ(number(copy, F::GPSAltitudeRef), 1);
}

TEST_F(StandardMetadataTest, AnIndependentReaderSeesTheWrittenValues)
{
    OptionList list(true);
    list.setString(F::title, 0, "x-default|Harbour at dusk", false);
    list.setString(F::description, 0, "de-DE|Der Hafen", false);
    list.setString(F::creator, 0, "Ann,Bob", false);
    list.setString(F::City, 0, "Le Havre", false);
    list.setString(F::Date, 0, "2011-05-20 14:03:22.120", false);
    list.setString(F::keywordlist, 0, "Places;Europe;France,Harbour", false);
    list.setString(F::SupplementalCategory, 0, "Art,Boats", false);
    list.setString(F::CiEmailWork, 0, "ann@example.org", false);
    list.setString(F::GPSLatitude, 0, "54,59.38N", false);
    list.setString(F::GPSAltitude, 0, "-1234/10", false);
    list.setInt(F::rating, 0, 4, false);
    list.setInt(F::label, 0, 5, false);
    Meta meta;
    GermanLabels german;
    list.encodeStandardXMP(meta);

    const QJsonObject read = exiftoolRead(serialize(meta), {"-n"});
    EXPECT_EQ(read.value("XMP-dc:Title").toString(), QString("Harbour at dusk"));
    EXPECT_EQ(read.value("XMP-dc:Description-de-DE").toString(), QString("Der Hafen"));
    EXPECT_EQ(read.value("XMP-dc:Creator").toArray(), (QJsonArray{"Ann", "Bob"}));
    EXPECT_EQ(read.value("XMP-photoshop:City").toString(), QString("Le Havre"));
    EXPECT_EQ(read.value("XMP-photoshop:DateCreated").toString(), QString("2011:05:20 14:03:22.120Z"));
    EXPECT_EQ(read.value("XMP-lr:HierarchicalSubject").toArray(),
              (QJsonArray{"Places|Europe|France", "Harbour"}));
    EXPECT_EQ(read.value("XMP-dc:Subject").toArray(), (QJsonArray{"Places", "Europe", "France", "Harbour"}));
    EXPECT_EQ(read.value("XMP-photoshop:SupplementalCategories").toArray(), (QJsonArray{"Art", "Boats"}));
    EXPECT_EQ(read.value("XMP-iptcCore:CreatorContactInfo").toObject().value("CiEmailWork").toString(),
              QString("ann@example.org"));
    EXPECT_NEAR(read.value("XMP-exif:GPSLatitude").toDouble(), 54 + 59.38 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(read.value("XMP-exif:GPSAltitude").toDouble(), 123.4);
    EXPECT_EQ(read.value("XMP-exif:GPSAltitudeRef").toInt(), 1);
    EXPECT_EQ(read.value("XMP-xmp:Rating").toInt(), 4);
    EXPECT_EQ(read.value("XMP-xmp:Label").toString(), QString("Purple"));
}

// ---- keeping metadata in step ----

TEST_F(StandardMetadataTest, ClearingGroupsOfMetadata)
{
    OptionList full(false);
    OptionList iptc = full;
    iptc.clearIPTC();
    for (int id : {126, 146, 228, 233, 334, 340})
        EXPECT_FALSE(iptc.contains(id, 0)) << id;
    EXPECT_EQ(iptc.count(), full.count() - 34);
    EXPECT_TRUE(iptc.contains(F::keywordlist, 0));

    OptionList gps = full;
    gps.clearGPS();
    EXPECT_EQ(gps.count(), full.count() - 12);
    EXPECT_TRUE(gps.contains(F::GPSProcessingMethod, 0));
    EXPECT_FALSE(gps.contains(F::GPSDateStamp, 0));

    OptionList metadata = full;
    metadata.clearMetaData();
    EXPECT_EQ(metadata.count(), full.count() - 52);
    EXPECT_TRUE(metadata.contains(F::kelvin, 0));
    for (const char* const* name = OptionList::metadataNames; *name; ++name)
        EXPECT_GE(full.idFromName(*name, 0), 0) << *name;
}

TEST_F(StandardMetadataTest, MergeAndImageSpecificCopies)
{
    OptionList paris(true);
    paris.setString(F::City, 0, "Paris", false);
    paris.setInt(F::rating, 0, 4, false);
    OptionList lyon(true);
    lyon.setString(F::City, 0, "Lyon", false);
    lyon.mergeMetaData(&paris);
    EXPECT_EQ(text(lyon, F::City), QString("Lyon"));
    EXPECT_EQ(number(lyon, F::rating), 4);
    OptionList none(true);
    none.mergeMetaData(&paris);
    EXPECT_EQ(text(none, F::City), QString("Paris"));
    EXPECT_EQ(none.count(), 2);

    OptionList source(true);
    source.setInt(F::rating, 0, 4, false);
    source.setInt(F::label, 0, 0, false);
    source.setInt(F::kelvin, 0, 6500, false);
    source.setString(F::GPSLatitude, 0, "54,59.38N", false);
    source.setString(F::City, 0, "Paris", false);
    OptionList target(true);
    target.setInt(F::rating, 0, 2, false);
    target.setInt(F::label, 0, 3, false);
    target.copyImageSpecificData(&source);
    EXPECT_EQ(number(target, F::rating), 2);
    EXPECT_EQ(number(target, F::label), 0);
    EXPECT_EQ(number(target, F::kelvin), 6500);
    EXPECT_EQ(text(target, F::GPSLatitude), QString("54,59.38N"));
    EXPECT_FALSE(target.contains(F::City, 0));
}

TEST(TrimKeywordListTest, NormalisesKeywordLists)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  Places ; Europe ,,  cats and   dogs ", "Places;Europe,cats and dogs"},
        {"a; b;c", "a;b;c"},
        {"a;;b, ;x; ,", "a;b,x"},
        {",,,", ",,,"},
        {"", ""},
        {";;", ";;"},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(trimKeywordList(list), QString(expected)) << list;
}
