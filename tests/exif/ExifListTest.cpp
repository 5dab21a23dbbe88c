// The metadata field table and the lists over it: lookups both ways, the
// keys stored data relies on, registration order, types, defaults and the
// translation of display texts.
#include "exif/ExifList.h"
#include "options/Array2D.h"
#include "options/OptionTable.h"

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

const OptionTable& fieldTable()
{
    ExifList::buildFactoryDefaults();
    return *ExifList::s_table;
}

// The descriptor of a field by name, or null.
const OptionTable::BaseNode* exifListField(const QString& name)
{
    const OptionTable& table = fieldTable();
    return table.node(table.lookUp(ExifList::exifIdFromName(name), 0));
}

bool endsWithRat(const QString& name)
{
    return name.endsWith(QLatin1String("RAT"));
}

TEST(ExifFieldLookupTest, NamesResolveOnlyWhenExact)
{
    fieldTable();
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"TIFFTAG_MAKE", 0},
        {"EL_FILETYPE", 152},
        {"City", 65},
        {"GPSLatitude", 102},
        {"GPSLatitudeRAT", 148},
        {"TIFFTAG_EXPOSEURETIME", 15},
        {"TIFFTAG_DIGITZEDDATETIME", 6},
        {"TIFFTAG_AFMODE", 34},
        {"TIFFTAG_FLASHMODE", 36},
        {"title", 55},
        {"subject", 73},
        {"TIFFTAG_SCENECAPTURETYPE", 157},
        // Display names, other cases, blanks and corrected spellings are no keys.
        {"Make", -1},
        {"tifftag_make", -1},
        {"TIFFTAG_MAKE ", -1},
        {"", -1},
        {"Title", -1},
        {"Subject", -1},
        {"TIFFTAG_EXPOSURETIME", -1},
        {"TIFFTAG_DIGITIZEDDATETIME", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExifList::exifIdFromName(QString::fromLatin1(c.name)), c.id) << c.name;
}

TEST(ExifFieldTableTest, EveryFieldIsFoundByNameAndByIdUnderOwnerZero)
{
    const OptionTable& table = fieldTable();
    EXPECT_TRUE(table.isFinal());
    QSet<int> ids;
    QSet<QString> names;
    for (int slot = 0; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* node = table.node(slot);
        ids.insert(node->id);
        names.insert(node->name);
        EXPECT_EQ(node->owner, 0) << qPrintable(node->name);
        EXPECT_EQ(ExifList::exifIdFromName(node->name), node->id) << qPrintable(node->name);
        EXPECT_EQ(table.lookUp(node->id, 0), slot) << qPrintable(node->name);
    }
    EXPECT_EQ(ids.size(), table.count());
    EXPECT_EQ(names.size(), table.count());

    // Every id from 0 to 158 is taken except these; stored data and plug-ins
    // address fields by them.
    const QSet<int> freeIds = {42,  44,  74,  92,  111, 112, 113, 114, 115, 116, 117,
                               119, 120, 121, 122, 123, 124, 125, 126, 130, 151, 153};
    QSet<int> expected;
    for (int id = 0; id <= 158; ++id) {
        if (!freeIds.contains(id))
            expected.insert(id);
    }
    EXPECT_EQ(ids, expected);
}

TEST(ExifFieldTableTest, BlocksAreRegisteredInOrder)
{
    const OptionTable& table = fieldTable();
    ASSERT_EQ(table.count(), 137);
    // Shot facts, IPTC, the later EXIF fields, GPS.
    const std::map<int, const char*> boundaries = {
        {0, "TIFFTAG_MAKE"},       {1, "TIFFTAG_MODEL"},        {2, "EL_FILETYPE"},
        {72, "TIFFTAG_COMPRESSION"}, {73, "Date"},              {108, "IntellectualGenre"},
        {109, "CFAPatternColumns"}, {117, "TIFFTAG_EHEIGHT"},   {118, "TIFFTAG_ARTIST"},
        {119, "GPSVersionID"},      {136, "GPSProcessingMethod"},
    };
    for (const auto& [slot, name] : boundaries)
        EXPECT_EQ(table.node(slot)->name, QString::fromLatin1(name)) << slot;
    for (int slot = 0; slot < table.count(); ++slot) {
        const QString& group = table.node(slot)->group;
        EXPECT_EQ(group == QLatin1String("IPTC"), slot >= 73 && slot <= 108) << slot;
        EXPECT_EQ(group == QLatin1String("GPS"), slot >= 119) << slot;
    }
}

TEST(ExifFieldTableTest, RationalTextsFollowTheirValueAndShareItsProperty)
{
    const OptionTable& table = fieldTable();
    std::map<int, int> pairs; // value id -> text id
    for (int slot = 1; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* text = table.node(slot);
        if (!endsWithRat(text->name))
            continue;
        const OptionTable::BaseNode* value = table.node(slot - 1);
        EXPECT_EQ(value->name + QLatin1String("RAT"), text->name);
        EXPECT_EQ(text->type, OptionTable::eString) << qPrintable(text->name);
        EXPECT_EQ(value->type, value->group == QLatin1String("GPS") ? OptionTable::eVariant
                                                                    : OptionTable::eDouble)
            << qPrintable(value->name);
        EXPECT_EQ(text->description, value->description) << qPrintable(text->name);
        EXPECT_EQ(text->group, value->group) << qPrintable(text->name);
        pairs[value->id] = text->id;
    }
    const std::map<int, int> expected = {
        {13, 136}, {14, 137}, {15, 138}, {16, 139}, {17, 140},  {18, 141},  {19, 142}, {20, 143},
        {21, 144}, {24, 145}, {94, 146}, {95, 147}, {102, 148}, {104, 149}, {106, 150},
    };
    EXPECT_EQ(pairs, expected);
}

TEST(ExifFieldTableTest, GroupsFlagsTypesAndProperties)
{
    const OptionTable& table = fieldTable();
    const QSet<QString> prefixes = {"tiff", "exif", "dc", "photoshop", "Iptc4xmpCore",
                                    "xmpRights"};
    QSet<QString> plainDescriptions;
    QSet<int> gpsVariants;
    for (int slot = 0; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* node = table.node(slot);
        const QString& name = node->name;
        const QString& group = node->group;
        EXPECT_NE(node->type, OptionTable::eBool) << qPrintable(name);
        EXPECT_EQ(node->flags, group == QLatin1String("IPTC") ? 0x2804u : 0u) << qPrintable(name);
        if (group.isEmpty()) {
            // Maker-note and file facts: named by themselves, explained in words.
            EXPECT_EQ(node->displayName, name);
            EXPECT_FALSE(node->description.isEmpty()) << qPrintable(name);
            EXPECT_FALSE(node->description.contains(':')) << qPrintable(name);
            continue;
        }
        EXPECT_TRUE(group == QLatin1String("EXIF") || group == QLatin1String("IPTC") ||
                    group == QLatin1String("GPS"))
            << qPrintable(name) << " " << qPrintable(group);
        const int colon = node->description.indexOf(':');
        if (colon < 0) {
            plainDescriptions.insert(name);
        } else {
            EXPECT_TRUE(prefixes.contains(node->description.left(colon)))
                << qPrintable(node->description);
        }
        if (group == QLatin1String("IPTC")) {
            EXPECT_EQ(node->type, name == QLatin1String("Priority") ? OptionTable::eInt
                                                                     : OptionTable::eString)
                << qPrintable(name);
        }
        if (group == QLatin1String("GPS") && node->type == OptionTable::eVariant)
            gpsVariants.insert(node->id);
    }
    EXPECT_EQ(plainDescriptions, (QSet<QString>{"EL_FILETYPE", "DigitizedDate", "DigitizedTime",
                                                "GPSTimeStamp", "GPSDateStamp"}));
    EXPECT_EQ(gpsVariants, (QSet<int>{100, 102, 104, 106, 110}));

    // One XMP property may serve fields of two groups.
    ASSERT_TRUE(exifListField("description") && exifListField("TIFFTAG_IMAGEDESCRIPTION"));
    EXPECT_EQ(exifListField("description")->description, QStringLiteral("dc:description"));
    EXPECT_EQ(exifListField("TIFFTAG_IMAGEDESCRIPTION")->description, QStringLiteral("dc:description"));
    EXPECT_EQ(exifListField("TIFFTAG_ISO")->description, QStringLiteral("exif:ISOSpeedRating"));
    EXPECT_EQ(exifListField("TIFFTAG_FNUMBER")->description, QStringLiteral("tiff:FNumber"));
    EXPECT_EQ(exifListField("TIFFTAG_BITSPERSAMPLE")->description, QStringLiteral("exif:BitSPerSample"));
    EXPECT_EQ(exifListField("TIFFTAG_CAPT")->description, exifListField("TIFFTAG_SCENECAPTURETYPE")->description);
}

TEST(ExifFieldTableTest, FieldsHoldTheirValueTypes)
{
    // Readers and writers set fields with typed setters, which refuse a
    // value of another type.
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"TIFFTAG_MAKE", OptionTable::eString},
        {"TIFFTAG_IMAGEWIDTH", OptionTable::eInt},
        {"TIFFTAG_RESOLUTIONUNIT", OptionTable::eInt},
        {"TIFFTAG_ORIENTATION", OptionTable::eInt},
        {"TIFFTAG_EXPOSEURETIME", OptionTable::eDouble},
        {"TIFFTAG_FOCALLENGTH", OptionTable::eDouble},
        {"TIFFTAG_ISO", OptionTable::eInt},
        {"TIFFTAG_SHARP", OptionTable::eInt},
        {"TIFFTAG_NSHARP", OptionTable::eString},
        {"TIFFTAG_FOCALMAX", OptionTable::eDouble},
        {"TIFFTAG_JPEGIFOFFSET", OptionTable::eInt},
        {"TIFFTAG_EWIDTH", OptionTable::eInt},
        {"CFAPatternColumns", OptionTable::eInt},
        {"CFAPatternValues", OptionTable::eString},
        {"TIFFTAG_SUBSECTIME", OptionTable::eString},
        {"GPSVersionID", OptionTable::eVariant},
        {"GPSAltitudeRef", OptionTable::eInt},
        {"GPSTimeStamp", OptionTable::eString},
        {"Priority", OptionTable::eInt},
    };
    for (const auto& c : cases) {
        const OptionTable::BaseNode* node = exifListField(QString::fromLatin1(c.name));
        ASSERT_TRUE(node) << c.name;
        EXPECT_EQ(node->type, c.type) << c.name;
    }

    const OptionTable& table = fieldTable();
    std::map<int, int> perType;
    for (int slot = 0; slot < table.count(); ++slot)
        ++perType[table.node(slot)->type];
    const std::map<int, int> expected = {{OptionTable::eInt, 32},
                                         {OptionTable::eDouble, 14},
                                         {OptionTable::eString, 86},
                                         {OptionTable::eVariant, 5}};
    EXPECT_EQ(perType, expected);
}

TEST(ExifFieldTableTest, GpsDirectoryTagsMatchTheGpsFields)
{
    const OptionTable& table = fieldTable();
    int gpsFields = 0;
    for (int slot = 0; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* node = table.node(slot);
        if (node->group != QLatin1String("GPS") || endsWithRat(node->name))
            continue;
        ++gpsFields;
        const int tag = node->id - 100;
        // Processing method and area information are not read from files.
        EXPECT_EQ(ExifList::s_gpsTags.contains(quint16(tag)), tag != 27 && tag != 28)
            << qPrintable(node->name);
    }
    EXPECT_EQ(gpsFields, 15);
    EXPECT_EQ(ExifList::s_gpsTags.size(), 13);
}

TEST(ExifFieldTableTest, MetadataNamesAreDistinctFields)
{
    fieldTable();
    QSet<int> ids;
    int count = 0;
    for (; ExifList::metadataNames[count]; ++count) {
        const char* name = ExifList::metadataNames[count];
        const int id = ExifList::exifIdFromName(QString::fromLatin1(name));
        EXPECT_GE(id, 0) << name;
        ids.insert(id);
    }
    EXPECT_EQ(count, 33);
    EXPECT_EQ(ids.size(), 33);
    EXPECT_STREQ(ExifList::metadataNames[0], "TIFFTAG_MAKE");
    EXPECT_STREQ(ExifList::metadataNames[32], "TIFFTAG_SOFTWARE");
}

TEST(ExifListTest, NewListAnswersEveryDefault)
{
    const OptionTable& table = fieldTable();
    const ExifList list;
    EXPECT_EQ(list.count(), 0);

    bool ok = true;
    EXPECT_EQ(list.getDouble(ExifList::kTIFFTAG_XRESOLUTION, 0, ok), 150.0);
    EXPECT_FALSE(ok);

    // Non-zero defaults; every other scalar field is 0 or empty.
    const std::map<QString, QVariant> special = {
        {"TIFFTAG_XRESOLUTION", 150.0},
        {"TIFFTAG_YRESOLUTION", 150.0},
        {"TIFFTAG_XRESOLUTIONRAT", "150/1"},
        {"TIFFTAG_YRESOLUTIONRAT", "150/1"},
        {"TIFFTAG_RESOLUTIONUNIT", 2},
        {"TIFFTAG_SUBSECTIME", "000"},
        {"TIFFTAG_SUBSECTIMEORIGINAL", "000"},
        {"TIFFTAG_SUBSECTIMEDIGITIZED", "000"},
        {"Priority", 1},
        {"GPSLatitudeRef", " "},
        {"GPSLongitudeRef", " "},
        {"GPSStatus", " "},
    };
    for (int slot = 0; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* node = table.node(slot);
        const auto found = special.find(node->name);
        const QVariant expected = found == special.end() ? QVariant() : found->second;
        switch (node->type) {
        case OptionTable::eInt:
            EXPECT_EQ(list.getInt(node->id, 0, ok), expected.toInt()) << qPrintable(node->name);
            break;
        case OptionTable::eDouble:
            EXPECT_EQ(list.getDouble(node->id, 0, ok), expected.toDouble())
                << qPrintable(node->name);
            break;
        case OptionTable::eString:
            EXPECT_EQ(list.getString(node->id, 0, ok).toQString(), expected.toString())
                << qPrintable(node->name);
            break;
        default:
            continue;
        }
        EXPECT_FALSE(ok) << qPrintable(node->name);
    }

    for (const char* name : {"GPSLatitude", "GPSLongitude", "GPSAltitude"}) {
        const QVariant value = list.getVariant(QString::fromLatin1(name), 0, ok);
        EXPECT_FALSE(ok);
        ASSERT_EQ(value.userType(), qMetaTypeId<float2Array>()) << name;
        const float2Array array = value.value<float2Array>();
        EXPECT_EQ(array.rows, 3) << name;
        EXPECT_EQ(array.cols, 1) << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(array.get(0, i), 0.0) << name;
    }
    const QVariant version = list.getVariant(QStringLiteral("GPSVersionID"));
    ASSERT_EQ(version.userType(), qMetaTypeId<int2Array>());
    const int2Array versionArray = version.value<int2Array>();
    EXPECT_EQ(versionArray.rows, 4);
    EXPECT_EQ(versionArray.cols, 1);
    const unsigned short versionCells[] = {0, 0, 0, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(versionArray.get(0, i), versionCells[i]) << i;
    const QVariant mode = list.getVariant(QStringLiteral("GPSMeasureMode"));
    ASSERT_EQ(mode.userType(), qMetaTypeId<int2Array>());
    const int2Array modeArray = mode.value<int2Array>();
    EXPECT_EQ(modeArray.rows, 1);
    EXPECT_EQ(modeArray.cols, 1);
    EXPECT_EQ(modeArray.get(0, 0), 0);
}

TEST(ExifListTest, ListsShareTheFieldTableAndKeepTheirOwnValues)
{
    fieldTable();
    ExifList first;
    ExifList second;
    EXPECT_EQ(first.table(), ExifList::s_table);
    EXPECT_EQ(first.constTable(), ExifList::s_table);
    EXPECT_EQ(second.table(), first.table());
    EXPECT_EQ(second.constTable(), first.constTable());

    // By name in, by id out, and the other way round.
    EXPECT_TRUE(first.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("Nikon")));
    EXPECT_TRUE(first.setDouble(ExifList::kTIFFTAG_FNUMBER, 0, 2.8, false));
    EXPECT_TRUE(first.setInt(QStringLiteral("TIFFTAG_ISO"), 0, 400));
    float2Array latitude(3, 1);
    latitude.set(0, 0, 51.0);
    latitude.set(0, 2, 12.5);
    EXPECT_TRUE(first.setVariant(ExifList::kGPSLatitude, 0, QVariant::fromValue(latitude), false));

    bool ok = false;
    EXPECT_EQ(first.getString(ExifList::kTIFFTAG_MAKE, 0, ok).toQString(), QStringLiteral("Nikon"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(first.getDouble(QStringLiteral("TIFFTAG_FNUMBER")), 2.8);
    EXPECT_EQ(first.getInt(ExifList::kTIFFTAG_ISO, 0, ok), 400);
    EXPECT_EQ(first.getVariant(QStringLiteral("GPSLatitude")).value<float2Array>().get(0, 2),
              12.5);
    EXPECT_TRUE(first.contains(QStringLiteral("GPSLatitude"), 0));
    EXPECT_EQ(first.count(), 4);

    // A value of the wrong type is refused.
    EXPECT_FALSE(first.setInt(ExifList::kTIFFTAG_MAKE, 0, 7, false));

    EXPECT_EQ(second.count(), 0);
    EXPECT_EQ(second.getString(ExifList::kTIFFTAG_MAKE, 0, ok).toQString(), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(second.getDescription(QStringLiteral("TIFFTAG_XRESOLUTIONRAT")),
              QStringLiteral("tiff:XResolution"));
}

// Marks every text of the "QObject" context so translated texts show.
class BracketTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        if (qstrcmp(context, "QObject") != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
};

// Runs in a fresh process: checks the unbuilt table, then builds it with a
// translator installed. Returns the number of mismatches, each printed.
int checkFreshBuild()
{
    int failures = 0;
    auto check = [&failures](bool good, const QString& what) {
        if (!good) {
            std::fprintf(stderr, "mismatch: %s\n", qPrintable(what));
            ++failures;
        }
    };
    check(ExifList::s_table == nullptr, "table exists before it is built");
    check(ExifList::exifIdFromName(QStringLiteral("TIFFTAG_MAKE")) == -1,
          "a name resolves before the table is built");

    BracketTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ExifList::buildFactoryDefaults();
    QCoreApplication::removeTranslator(&translator);
    check(ExifList::exifIdFromName(QStringLiteral("TIFFTAG_MAKE")) == 0, "names are translated");

    const struct {
        const char* name;
        const char* displayName;
        const char* group;
        const char* description;
    } cases[] = {
        {"TIFFTAG_MAKE", "[Make]", "[EXIF]", "tiff:Make"},
        {"TIFFTAG_XRESOLUTIONRAT", "[X-Resolution]", "[EXIF]", "tiff:XResolution"},
        {"EL_FILETYPE", "[File Type]", "[EXIF]", ""},
        {"TIFFTAG_ORIGINALDATETIME", "[Original Date Time]", "EXIF", "exif:DateTimeOriginal"},
        {"TIFFTAG_SUBSECTIMEDIGITIZED", "[Sub Second Time Digitized]", "EXIF",
         "exif:SubSecTimeDigitized"},
        {"CFAPattern", "CFA Pattern (exif)", "EXIF", "exif:CFAPattern"},
        {"TIFFTAG_AFMODE", "TIFFTAG_AFMODE", "", "[AF Mode]"},
        {"TIFFTAG_JPEGIFOFFSET", "TIFFTAG_JPEGIFOFFSET", "", "[Jpeg Offset]"},
        {"City", "City", "IPTC", "photoshop:City"},
        {"DigitizedDate", "Digitized Date", "IPTC", "Date Digitized"},
        {"GPSLatitude", "[GPS Latitude]", "GPS", "exif:GPSLatitude"},
        {"GPSTimeStamp", "[GPS Time]", "GPS", "[GPS Timestamp from EXIF]"},
        {"GPSDateStamp", "[GPS Date]", "GPS", "[GPS Date]"},
    };
    const OptionTable& table = *ExifList::s_table;
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const OptionTable::BaseNode* node =
            table.node(table.lookUp(ExifList::exifIdFromName(name), 0));
        if (!node) {
            check(false, name + " missing");
            continue;
        }
        check(node->displayName == QLatin1String(c.displayName), name + ": " + node->displayName);
        check(node->group == QLatin1String(c.group), name + ": " + node->group);
        check(node->description == QLatin1String(c.description), name + ": " + node->description);
    }

    // Only the date, sub-second and CFA fields keep the group untranslated.
    const QSet<QString> plainExif = {"TIFFTAG_ORIGINALDATETIME", "TIFFTAG_SUBSECTIME",
                                     "TIFFTAG_SUBSECTIMEORIGINAL", "TIFFTAG_SUBSECTIMEDIGITIZED",
                                     "CFAPatternColumns", "CFAPatternRows", "CFAPatternValues",
                                     "CFAPattern"};
    for (int slot = 0; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* node = table.node(slot);
        if (node->group == QLatin1String("EXIF"))
            check(plainExif.contains(node->name), node->name + " has an untranslated group");
        else if (node->group == QLatin1String("[EXIF]"))
            check(!plainExif.contains(node->name), node->name + " has a translated group");
    }
    return failures;
}

TEST(ExifFieldTableDeathTest, UnbuiltTableResolvesNothingAndBuildTranslatesDisplayTexts)
{
    // A re-executed child starts without the table whatever ran before here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkFreshBuild() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
