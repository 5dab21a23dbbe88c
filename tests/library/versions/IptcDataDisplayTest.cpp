// The metadata field catalogue over real versions: the field table, the
// controls, values read from a version's settings and from an exiftool-tagged
// JPEG's EXIF (numbers checked against exiftool -n), language alternatives as
// stored, and the suggestions read from the catalog's settings rows.
#include "OwnSidecarSupport.h"

#include "core/base/BError.h"
#include "library/versions/IptcDataDisplay.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "TaskTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace sidecartest;

namespace {

struct FieldRow
{
    const char* id;
    const char* name;
    const char* group;
};

// The catalogue as the user sees it, in order.
const FieldRow kCatalogue[] = {
    {"Date", "Date", "IPTC"},
    {"DigitizedDateTime", "Digitized Date", "IPTC"},
    {"title", "Title", "IPTC"},
    {"Priority", "Priority", "IPTC"},
    {"Category", "Category", "IPTC"},
    {"SupplementalCategory", "Supp. Category", "IPTC"},
    {"creator", "Creator", "IPTC"},
    {"AuthorsPosition", "Creators's Job Title", "IPTC"},
    {"rights", "Copyright", "IPTC"},
    {"Credit", "Credit", "IPTC"},
    {"description", "Caption", "IPTC"},
    {"CaptionWriter", "Caption Writer", "IPTC"},
    {"City", "City", "IPTC"},
    {"State", "State", "IPTC"},
    {"Country", "Country", "IPTC"},
    {"CountryCode", "Country Code", "IPTC"},
    {"Headline", "Headline", "IPTC"},
    {"Instructions", "Instructions", "IPTC"},
    {"TransmissionReference", "Job ID", "IPTC"},
    {"Source", "Source", "IPTC"},
    {"subject", "Subject", "IPTC"},
    {"IntellectualGenre", "Int. Genre", "IPTC"},
    {"CiAdrCity", "Creator's City", "IPTC"},
    {"CiAdrCtry", "Creator's Country", "IPTC"},
    {"CiAdrExtadr", "Creator's Address", "IPTC"},
    {"CiAdrPcode", "Creator's Postal Code", "IPTC"},
    {"CiAdrRegion", "Creator's State", "IPTC"},
    {"CiEmailWork", "Creator's Email", "IPTC"},
    {"CiTelWork", "Creator's Phone", "IPTC"},
    {"CiUrlWork", "Creator's Website", "IPTC"},
    {"UsageTerms", "Usage Terms", "IPTC"},
    {"Location", "Location", "IPTC"},
    {"SubjectCode", "Subject Code", "IPTC"},
    {"Scene", "Scene", "IPTC"},
    {"keywordlist", "Keyword List", "Metadata"},
    {"rating", "Rating", "Metadata"},
    {"label", "Label", "Metadata"},
    {"tag", "Pick", "Metadata"},
    {"lens", "Lens", "Metadata"},
    {"GPSVersionID", "GPS Version", "GPS"},
    {"GPSLatitude", "GPS Latitude", "GPS"},
    {"GPSLongitude", "GPS Longitude", "GPS"},
    {"GPSAltitudeRef", "GPS Altitude Ref", "GPS"},
    {"GPSAltitude", "GPS Altitude", "GPS"},
    {"GPSTimeStamp", "GPS Timestamp", "GPS"},
    {"GPSSatellites", "GPS Satellites", "GPS"},
    {"GPSStatus", "GPS Status", "GPS"},
    {"GPSMeasureMode", "GPS Measure Mode", "GPS"},
    {"GPSDateStamp", "GPS Date Stamp", "GPS"},
    {"GPSMapDatum", "GPS Map Datum", "GPS"},
    {"GPSAreaInformation", "GPS Area Name", "GPS"},
    {"GPSProcessingMethod", "GPS Processing", "GPS"},
    {"TIFFTAG_MAKE", "Make", "EXIF"},
    {"TIFFTAG_MODEL", "Model", "EXIF"},
    {"EL_FILETYPE", "File Type", "EXIF"},
    {"TIFFTAG_IMAGEWIDTH", "Width", "EXIF"},
    {"TIFFTAG_IMAGELENGTH", "Height", "EXIF"},
    {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Mode", "EXIF"},
    {"TIFFTAG_METERINGMODE", "Metering Mode", "EXIF"},
    {"TIFFTAG_LIGHT", "Light Source", "EXIF"},
    {"TIFFTAG_FOCALUNIT", "Focal Length Unit", "EXIF"},
    {"TIFFTAG_EXPMODE", "Exposure Mode", "EXIF"},
    {"TIFFTAG_WBMODE", "White Balance", "EXIF"},
    {"TIFFTAG_FL35", "35 mm Focal Length", "EXIF"},
    {"TIFFTAG_CAPT", "Scene Type", "EXIF"},
    {"TIFFTAG_CONT", "Contrast", "EXIF"},
    {"TIFFTAG_SAT", "Saturation", "EXIF"},
    {"TIFFTAG_SHARP", "Sharpening", "EXIF"},
    {"TIFFTAG_DIST", "Subject Distance", "EXIF"},
    {"TIFFTAG_ISO", "ISO Rating", "EXIF"},
    {"TIFFTAG_FLASH", "Flash", "EXIF"},
    {"TIFFTAG_MAXAPERTURE", "Max Aperture", "EXIF"},
    {"TIFFTAG_APERTURE", "Aperture Value", "EXIF"},
    {"TIFFTAG_SHUTTERRAT", "Shutter Speed Value", "EXIF"},
    {"TIFFTAG_BRIGHTNESSRAT", "Brightness Value", "EXIF"},
    {"TIFFTAG_FNUMBER", "Aperture", "EXIF"},
    {"TIFFTAG_EXPOSUREBIASRAT", "Exposure Bias", "EXIF"},
    {"TIFFTAG_FOCALLENGTH", "Focal Length", "EXIF"},
    {"TIFFTAG_XRESOLUTIONRAT", "X-Resolution", "EXIF"},
    {"TIFFTAG_YRESOLUTIONRAT", "Y-Resolution", "EXIF"},
    {"TIFFTAG_RESOLUTIONUNIT", "Resolution Unit", "EXIF"},
    {"TIFFTAG_ORIENTATION", "Orientation", "EXIF"},
    {"TIFFTAG_EXPOSEURETIME", "Shutter Speed", "EXIF"},
    {"TIFFTAG_BITSPERSAMPLE", "Bit Depth", "EXIF"},
    {"TIFFTAG_SOFTWARE", "Software", "EXIF"},
    {"filename", "Filename", "Misc"},
    {"fullfilename", "Full Filename", "Misc"},
};

class IptcDataDisplayTest : public SidecarFixture
{
protected:
    // Applies one base-layer value to the version's settings as an edit
    // would, through the catalogue's typed writer.
    void store(const Version& v, QString id, QVariant value)
    {
        Settings change(true);
        IptcDataDisplay::setOptionListValue(change.layerByID(0)->options, id, value);
        v->settingsAsset()->changeSettings(&change);
        tasktest::drainNotifications();
    }
    QString stored(const Version& v, const QString& id)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        return v->settingsAsset()->settings.layerByID(0)->options->getString(id).toQString();
    }
    void insertRows(const char* table, const QString& name, const QString& value, int rows)
    {
        for (int i = 0; i < rows; ++i) {
            exec(QStringLiteral("INSERT INTO %1 (settingsID, layer, name, value, remove) VALUES (%2, 0, '%3', '%4', 0)")
                     .arg(QLatin1String(table))
                     .arg(m_nextSettingsRow++)
                     .arg(name, QString(value).replace(QLatin1Char('\''), QStringLiteral("''"))));
        }
    }
    qint64 m_nextSettingsRow = 100000;
};

TEST_F(IptcDataDisplayTest, FieldsNamesAndGroupsFollowTheTable)
{
    const IptcDataDisplay display;
    QStringList expected;
    for (const FieldRow& row : kCatalogue)
        expected << QLatin1String(row.id);
    ASSERT_EQ(display.properties(), expected);
    for (const FieldRow& row : kCatalogue) {
        EXPECT_EQ(display.getDisplayName(QLatin1String(row.id)), QLatin1String(row.name)) << row.id;
        EXPECT_EQ(display.getGroupName(QLatin1String(row.id)), QLatin1String(row.group)) << row.id;
    }
    EXPECT_TRUE(display.getDisplayName(QStringLiteral("city")).isNull());
    EXPECT_TRUE(display.getGroupName(QStringLiteral("TIFFTAG_EXPOSURETIME")).isNull());
}

TEST_F(IptcDataDisplayTest, ControlTypesAndReadOnlyFlags)
{
    const IptcDataDisplay display;
    const struct
    {
        const char* id;
        bool found;
        IptcDataDisplay::ControlType type;
        bool readOnly;
    } cases[] = {
        {"GPSTimeStamp", true, IptcDataDisplay::DateTime, false},
        {"Date", true, IptcDataDisplay::DateTime, false},
        {"DigitizedDateTime", true, IptcDataDisplay::DateTime, false},
        {"GPSLatitude", true, IptcDataDisplay::Label, true},
        {"GPSAltitudeRef", true, IptcDataDisplay::Label, true},
        {"GPSProcessingMethod", true, IptcDataDisplay::Label, true},
        {"TIFFTAG_ISO", true, IptcDataDisplay::Label, true},
        {"Priority", true, IptcDataDisplay::SingleLine, false},
        {"Headline", true, IptcDataDisplay::SingleLine, false},
        {"description", true, IptcDataDisplay::MultiLine, false},
        {"lens", true, IptcDataDisplay::Combo, false},
        {"rating", true, IptcDataDisplay::Rating, false},
        {"label", true, IptcDataDisplay::LabelControl, false},
        {"tag", true, IptcDataDisplay::TagControl, false},
        {"keywordlist", true, IptcDataDisplay::Keyword, false},
        {"Category", true, IptcDataDisplay::Keyword, false},
        {"SupplementalCategory", true, IptcDataDisplay::Keyword, false},
        {"fullfilename", true, IptcDataDisplay::Label, true},
        {"filename", true, IptcDataDisplay::Label, true},
        {"city", false, IptcDataDisplay::Label, true},
    };
    for (const auto& c : cases) {
        IptcDataDisplay::ControlType type = IptcDataDisplay::Keyword;
        bool readOnly = false;
        EXPECT_EQ(display.getControlType(QLatin1String(c.id), type, readOnly), c.found) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(readOnly, c.readOnly) << c.id;
    }
}

TEST_F(IptcDataDisplayTest, ValuesOfAVersionFromSettingsAndFileNames)
{
    const Master m = master(jpeg(QStringLiteral("IMG_0007.jpg")));
    ASSERT_TRUE(m);
    const Version v = addNamedVersion(m, QStringLiteral("Harbour edit"), 0.0);
    ASSERT_TRUE(v);
    const IptcDataDisplay display;

    store(v, QStringLiteral("title"), QStringLiteral("Chart n\u00BA 5"));
    store(v, QStringLiteral("Headline"), QStringLiteral("Chart n\u00BA 5"));
    store(v, QStringLiteral("rating"), 3);
    store(v, QStringLiteral("label"), 1);
    store(v, QStringLiteral("City"), QStringLiteral("\u6771\u4EAC"));
    EXPECT_EQ(stored(v, QStringLiteral("title")), QStringLiteral("x-default|Chart n\u00BA 5"));
    EXPECT_EQ(stored(v, QStringLiteral("Headline")), QStringLiteral("Chart n\u00BA 5"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("title"), v), QStringLiteral("Chart n\u00BA 5"));
    EXPECT_EQ(display.getUnModulatedDisplayValue(QStringLiteral("title"), v), QStringLiteral("x-default|Chart n\u00BA 5"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("City"), v), QStringLiteral("\u6771\u4EAC"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("rating"), v), QStringLiteral("3"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("label"), v), QStringLiteral("Red"));
    EXPECT_EQ(display.getUnModulatedDisplayValue(QStringLiteral("label"), v), QStringLiteral("1"));

    // No value in the base layer: the formatter's text of an invalid value.
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("Credit"), v), QString());
    EXPECT_FALSE(display.getDisplayValue(QStringLiteral("Credit"), v).isNull());

    EXPECT_EQ(display.getDisplayValue(QStringLiteral("filename"), v), QStringLiteral("Harbour edit"));
    EXPECT_TRUE(display.getUnModulatedDisplayValue(QStringLiteral("filename"), v).isNull());
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("fullfilename"), v), imagePath(QStringLiteral("IMG_0007.jpg")));
    EXPECT_TRUE(display.getDisplayValue(QStringLiteral("city"), v).isNull());
    EXPECT_TRUE(display.getDisplayValue(QStringLiteral("City"), Version()).isNull());

    // Typed reading and writing on a bare list.
    OptionList list(true);
    QString rating = QStringLiteral("rating");
    EXPECT_FALSE(IptcDataDisplay::variantValue(&list, rating).isValid());
    QVariant text = QStringLiteral("4");
    IptcDataDisplay::setOptionListValue(&list, rating, text);
    EXPECT_EQ(IptcDataDisplay::variantValue(&list, rating), QVariant(4));
    EXPECT_FALSE(IptcDataDisplay::variantValue(nullptr, rating).isValid());
}

// The camera fields of a JPEG that exiftool tagged: the numbers as exiftool
// reads them back with -n, the words as the formatter gives them.
TEST_F(IptcDataDisplayTest, CameraFieldsOfAnExiftoolTaggedJpeg)
{
    const QString name = jpeg(QStringLiteral("tagged.jpg"));
    const ToolRun tag = runExiftool(
        {QStringLiteral("-overwrite_original"), QStringLiteral("-n"), QStringLiteral("-Make=Zeta"),
         QStringLiteral("-Model=Z 9"), QStringLiteral("-FNumber=5.6"), QStringLiteral("-ExposureTime=0.004"),
         QStringLiteral("-FocalLength=50"), QStringLiteral("-ExposureCompensation=0.7"),
         QStringLiteral("-MeteringMode=5"), QStringLiteral("-EXIF:Flash=25"), QStringLiteral("-ExposureProgram=3"),
         QStringLiteral("-Orientation=6"), QStringLiteral("-ISO=400"), QStringLiteral("-WhiteBalance=1"),
         QStringLiteral("-LightSource=10"), imagePath(name)});
    ASSERT_EQ(tag.exitCode, 0) << tag.output.toStdString();
    const ToolRun read = runExiftool({QStringLiteral("-n"), QStringLiteral("-j"), imagePath(name)});
    ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
    const QJsonObject tool = QJsonDocument::fromJson(read.output.toUtf8()).array().at(0).toObject();

    const Master m = master(name);
    ASSERT_TRUE(m);
    const Version v = addNamedVersion(m, QStringLiteral("tagged"), 0.0);
    ASSERT_TRUE(v);
    const IptcDataDisplay display;

    const struct
    {
        const char* id;
        const char* toolTag;
        const char* shown;
    } cases[] = {
        {"TIFFTAG_FNUMBER", "FNumber", "f/5.6"},
        {"TIFFTAG_EXPOSEURETIME", "ExposureTime", "1/250 sec"},
        {"TIFFTAG_FOCALLENGTH", "FocalLength", "50 mm"},
        {"TIFFTAG_METERINGMODE", "MeteringMode", "Pattern"},
        {"TIFFTAG_FLASH", "Flash", "Flash fired, auto mode"},
        {"TIFFTAG_EXPOSUREPROGRAM", "ExposureProgram", "Aperture priority"},
        {"TIFFTAG_ORIENTATION", "Orientation", "Right-top"},
        {"TIFFTAG_ISO", "ISO", "400"},
        {"TIFFTAG_WBMODE", "WhiteBalance", "Manual white balance"},
        {"TIFFTAG_LIGHT", "LightSource", "Cloudy weather"},
    };
    for (const auto& c : cases) {
        const QString raw = display.getUnModulatedDisplayValue(QLatin1String(c.id), v);
        EXPECT_NEAR(raw.toDouble(), tool.value(QLatin1String(c.toolTag)).toDouble(), 1e-4) << c.id;
        EXPECT_EQ(display.getDisplayValue(QLatin1String(c.id), v), QString::fromUtf8(c.shown)) << c.id;
    }
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("TIFFTAG_EXPOSUREBIASRAT"), v), QStringLiteral("+0.7 EV"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("TIFFTAG_MAKE"), v), QStringLiteral("Zeta"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("TIFFTAG_MODEL"), v), QStringLiteral("Z 9"));
}

// IPTC text in Latin-1 and in UTF-8 (with its character set marked) and XMP
// text in UTF-8, written by exiftool, read by the master's metadata load into
// a version's settings and shown through the catalogue.
TEST_F(IptcDataDisplayTest, TextOfEachEncodingShowsAsWritten)
{
    const struct
    {
        const char* file;
        QStringList tags;
        const char* field;
        const char* shown;
    } cases[] = {
        {"latin.jpg",
         {QStringLiteral("-charset"), QStringLiteral("iptc=Latin"), QStringLiteral("-IPTC:City=Z\xfcrich")},
         "City",
         "Z\u00FCrich"},
        {"utf8.jpg",
         {QStringLiteral("-IPTC:CodedCharacterSet=UTF8"), QStringLiteral("-IPTC:City=\u6771\u4EAC")},
         "City",
         "\u6771\u4EAC"},
        {"xmp.jpg",
         {QStringLiteral("-XMP-dc:Description=\u6E2F\u306E\u591C\u660E\u3051 n\u00BA 5"),
          QStringLiteral("-XMP-dc:Title=Harbour")},
         "description",
         "\u6E2F\u306E\u591C\u660E\u3051 n\u00BA 5"},
        {"xmp.jpg", {}, "title", "Harbour"},
    };
    const IptcDataDisplay display;
    for (const auto& c : cases) {
        const QString name = QLatin1String(c.file);
        if (!c.tags.isEmpty()) {
            jpeg(name);
            QStringList arguments = {QStringLiteral("-overwrite_original")};
            arguments << c.tags << imagePath(name);
            const ToolRun run = runExiftool(arguments);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        }
        const Master m = master(name);
        ASSERT_TRUE(m) << c.file;
        Settings loaded(false);
        ASSERT_EQ(m->loadMetaData(&loaded), 0) << c.file;
        const Version v = addNamedVersion(m, name, 0.0);
        ASSERT_TRUE(v);
        v->settingsAsset()->changeSettings(&loaded);
        tasktest::drainNotifications();
        EXPECT_EQ(display.getDisplayValue(QLatin1String(c.field), v), QString::fromUtf8(c.shown)) << c.file;
    }
}

// A panel reads all its fields at once and keeps how it reads its list of
// ids between calls: every field then shows what it shows read alone, for
// versions of a tagged and an untagged file in turn, after an edit, with a
// second list read in between, and for ids the catalogue does not hold.
TEST_F(IptcDataDisplayTest, FieldsReadTogetherShowWhatEachShowsAlone)
{
    const QString tagged = jpeg(QStringLiteral("together.jpg"));
    const ToolRun tag = runExiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                     QStringLiteral("-Make=Zeta"), QStringLiteral("-FNumber=5.6"),
                                     QStringLiteral("-ExposureTime=0.004"), QStringLiteral("-MeteringMode=5"),
                                     QStringLiteral("-ISO=400"), imagePath(tagged)});
    ASSERT_EQ(tag.exitCode, 0) << tag.output.toStdString();
    const Master first = master(tagged);
    const Master second = master(jpeg(QStringLiteral("plain.jpg")));
    ASSERT_TRUE(first && second);
    const Version a = addNamedVersion(first, QStringLiteral("Harbour"), 0.0);
    const Version b = addNamedVersion(second, QStringLiteral("Quay"), 0.0);
    ASSERT_TRUE(a && b);
    store(a, QStringLiteral("title"), QStringLiteral("  Chart n\u00BA 5 "));
    store(a, QStringLiteral("rating"), 4);
    store(a, QStringLiteral("label"), 2);
    store(a, QStringLiteral("City"), QStringLiteral("\u6771\u4EAC"));
    store(b, QStringLiteral("description"), QStringLiteral("<b>x</b>"));
    store(b, QStringLiteral("tag"), 1);

    const IptcDataDisplay display;
    // Every field, an id twice and two the catalogue does not hold.
    const QStringList all = display.properties() + QStringList{QStringLiteral("City"), QStringLiteral("city"),
                                                                QStringLiteral("")};
    QStringList some = all.mid(30, 20);
    std::reverse(some.begin(), some.end());
    // Equal texts, and null where the text alone is null.
    const auto same = [](const QString& together, const QString& alone) {
        return together == alone && together.isNull() == alone.isNull();
    };
    const auto check = [&](const QStringList& ids, const Version& v, const char* step) {
        const IptcDataValues values = display.readValues(ids, v, true);
        for (const QString& id : ids) {
            const QString shown = display.displayValue(id, values);
            const QString alone = display.getDisplayValue(id, v);
            EXPECT_TRUE(same(shown, alone)) << step << " " << id.toStdString() << ": \"" << shown.toStdString()
                                            << "\" against \"" << alone.toStdString() << "\"";
            const QString raw = display.unModulatedValue(id, values);
            const QString rawAlone = display.getUnModulatedDisplayValue(id, v);
            EXPECT_TRUE(same(raw, rawAlone)) << step << " " << id.toStdString() << ": \"" << raw.toStdString()
                                             << "\" against \"" << rawAlone.toStdString() << "\"";
        }
    };
    check(some, a, "some of a");
    check(all, a, "a");
    check(all, b, "b");
    check(some, b, "some of b");
    check(all, a, "a again");
    store(a, QStringLiteral("title"), QStringLiteral("Dusk"));
    store(a, QStringLiteral("rating"), 1);
    check(all, a, "a edited");
    EXPECT_EQ(display.displayValue(QStringLiteral("title"), display.readValues(all, a, true)), QStringLiteral("Dusk"));
    check(all, Version(), "no version");
    check(all, b, "b again");
}

TEST_F(IptcDataDisplayTest, SuggestionsMostUsedFirstWithoutLanguageOrEmptyValues)
{
    insertRows("NewSettings", QStringLiteral("City"), QStringLiteral("Paris"), 12);
    insertRows("NewSettings", QStringLiteral("City"), QStringLiteral("Lyon"), 9);
    insertRows("NewSettings", QStringLiteral("City"), QStringLiteral("Nice"), 3);
    insertRows("NewSettings", QStringLiteral("City"), QString(), 20);
    insertRows("NewSettings", QStringLiteral("title"), QStringLiteral("x-default|Dawn"), 2);
    insertRows("NewSettings", QStringLiteral("title"), QStringLiteral("Dusk"), 2);
    insertRows("NewSettings", QStringLiteral("city"), QStringLiteral("Oslo"), 30);
    insertRows("NewSettingsMulti", QStringLiteral("keywordlist"), QStringLiteral("Animals;Dogs"), 4);
    insertRows("NewSettingsMulti", QStringLiteral("keywordlist"), QStringLiteral("Sea"), 5);
    insertRows("NewSettings", QStringLiteral("keywordlist"), QStringLiteral("Stale"), 50);

    const IptcDataDisplay display;
    EXPECT_EQ(display.autoCompleteList(QStringLiteral("City"), m_catalog),
              QStringList({QStringLiteral("Paris"), QStringLiteral("Lyon"), QStringLiteral("Nice")}));
    // Equal counts: descending text.
    EXPECT_EQ(display.autoCompleteList(QStringLiteral("title"), m_catalog),
              QStringList({QStringLiteral("Dusk"), QStringLiteral("Dawn")}));
    EXPECT_EQ(display.autoCompleteList(QStringLiteral("keywordlist"), m_catalog),
              QStringList({QStringLiteral("Sea"), QStringLiteral("Animals;Dogs")}));
    // The id is bound, never spliced into the statement.
    EXPECT_TRUE(display.autoCompleteList(QStringLiteral("City' OR 1=1 --"), m_catalog).isEmpty());
    EXPECT_TRUE(display.autoCompleteList(QStringLiteral("Credit"), m_catalog).isEmpty());
    // A catalog without a connection fails as its query does.
    EXPECT_THROW(display.autoCompleteList(QStringLiteral("City"), m_catalog + 977), BError);
}

} // namespace
