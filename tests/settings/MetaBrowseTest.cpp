// Browse paths and kinds of metadata options, the value paths a version
// files, and the entries its settings contribute.
#include "SettingsTestSupport.h"

#include "settings/MetaBrowse.h"

#include <gtest/gtest.h>

#include <QPair>

using namespace settingstest;

namespace {

class RecordingInserter : public MetaPathInserter
{
public:
    bool insert(const QString& path, const QString& kind) override
    {
        inserted.append(qMakePair(path, kind));
        return result;
    }
    QList<QPair<QString, QString>> inserted;
    bool result = true;
};

class MetaBrowse : public ::testing::Test
{
protected:
    void SetUp() override { ensureEnvironment(); }

    static QStringList entries(const QMap<QString, MetaChildItem>& map)
    {
        QStringList list;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            EXPECT_EQ(it.value().name.toQString(), it.key());
            list.append(it.key() + (it.value().ancestor ? QStringLiteral(" ^") : QString()));
        }
        return list;
    }
};

TEST_F(MetaBrowse, PathsTypesAndKindsOfOptions)
{
    const struct
    {
        int id;
        const char* path;
        const char* type;
        const char* kind;
    } cases[] = {
        {FactoryOption::City, "Root of All Meta;IPTC;Image;City", "", "STRING"},
        {FactoryOption::Credit, "Root of All Meta;IPTC;Other;Credit", "", "STRING"},
        {FactoryOption::rights, "Root of All Meta;IPTC;Status;rights", "", "STRING"},
        {FactoryOption::Date, "Root of All Meta;EXIF;Date/Time", "", "DATETIME"},
        {FactoryOption::keywordlist, "Root of All Meta;Keywords", "KW", "KW"},
        {FactoryOption::tag, "Root of All Meta;Tag", "", "TAG"},
        {FactoryOption::rating, "Root of All Meta;Rating", "", "RATING"},
        {FactoryOption::label, "Root of All Meta;Color Label", "", "LABEL"},
        {FactoryOption::lens, "Root of All Meta;EXIF;Lens", "", "LENSINFO"},
        {FactoryOption::GPSLatitude, "", "", ""}, // not browsable
        {FactoryOption::Category, "", "", ""},    // not browsable
        {9999, "", "", ""},                       // no such option
    };
    const OptionList list(true);
    for (const auto& c : cases) {
        EXPECT_EQ(OptionListMeta::getMetaName(list, c.id, 0), QString::fromLatin1(c.path)) << c.id;
        EXPECT_EQ(OptionListMeta::getMetaType(list, c.id, 0), QString::fromLatin1(c.type)) << c.id;
        const MetaChildItem item = OptionListMeta::getMetaItem(list, c.id, 0);
        EXPECT_EQ(item.name.toQString(), QString::fromLatin1(c.path)) << c.id;
        EXPECT_EQ(item.type.toQString(), QString::fromLatin1(c.kind)) << c.id;
        EXPECT_EQ(item.versionCount, 0);
        EXPECT_FALSE(item.ancestor);
        EXPECT_EQ(item.id, DbID());
    }
}

TEST_F(MetaBrowse, ValuePathsOfAVersion)
{
    MetaBrowseLabels::registerLabel(FactoryOption::exposureval, QStringLiteral("Exposure"));
    MetaBrowseLabels::registerLabel(FactoryOption::rating, QStringLiteral("Stars"));
    OptionList list(true);
    list.setString(FactoryOption::rights, 0, QStringLiteral("en-US|All rights reserved"), false);
    list.setString(FactoryOption::City, 0, QStringLiteral(";;Oslo"), false);
    list.setString(FactoryOption::Date, 0, QStringLiteral("2011-05-20 14:03:22"), false);
    list.setString(FactoryOption::DigitizedDateTime, 0, QStringLiteral("someday; maybe"), false);
    list.setDouble(FactoryOption::exposureval, 0, 1.0 / 3.0, false);
    list.setInt(FactoryOption::rating, 0, 4, false);
    list.setString(FactoryOption::Credit, 0, QStringLiteral("   "), false);
    const BString exif("Root of All Meta;EXIF;");

    RecordingInserter inserter;
    EXPECT_TRUE(OptionListMeta::appendMetaString(list, FactoryOption::rights, 0, inserter, BString(), BString()));
    EXPECT_TRUE(OptionListMeta::appendMetaString(list, FactoryOption::City, 0, inserter, BString(), BString()));
    EXPECT_TRUE(OptionListMeta::appendMetaString(list, FactoryOption::City, 0, inserter, exif, BString("Town")));
    EXPECT_TRUE(OptionListMeta::appendMetaDate(list, FactoryOption::Date, 0, inserter, BString()));
    EXPECT_TRUE(OptionListMeta::appendMetaDate(list, FactoryOption::DigitizedDateTime, 0, inserter, exif));
    EXPECT_TRUE(OptionListMeta::appendMetaRational(list, FactoryOption::exposureval, 0, inserter, exif));
    EXPECT_TRUE(OptionListMeta::appendMetaInteger(list, FactoryOption::rating, 0, inserter, exif));
    // Nothing to file: the option is absent or blank.
    EXPECT_TRUE(OptionListMeta::appendMetaString(list, FactoryOption::State, 0, inserter, BString(), BString()));
    EXPECT_TRUE(OptionListMeta::appendMetaString(list, FactoryOption::Credit, 0, inserter, BString(), BString()));
    EXPECT_TRUE(OptionListMeta::appendMetaInteger(list, FactoryOption::tag, 0, inserter, exif));

    const QList<QPair<QString, QString>> expected{
        {"Root of All Meta;IPTC;Status;rights;All rights reserved", "STRING"},
        {"Root of All Meta;IPTC;Image;City;Oslo", "STRING"},
        {"Root of All Meta;EXIF;Town;Oslo", "STRING"},
        {"Root of All Meta;EXIF;Date/Time;2011;05;20;14", "DATETIME"},
        {"Root of All Meta;EXIF;;someday maybe", "DATETIME"},
        {"Root of All Meta;EXIF;Exposure;0.333333", "RATIONAL"},
        {"Root of All Meta;EXIF;Stars;4", "INTEGER"},
    };
    EXPECT_EQ(inserter.inserted, expected);

    RecordingInserter failing;
    failing.result = false;
    EXPECT_FALSE(OptionListMeta::appendMetaString(list, FactoryOption::City, 0, failing, BString(), BString()));
}

TEST_F(MetaBrowse, EntriesOfSettings)
{
    Settings keywords(true);
    optionsOf(keywords.layers.value(0))
        .setString(FactoryOption::keywordlist, 0, QStringLiteral("Places;Europe,Harbour"), false);
    QMap<QString, MetaChildItem> map;
    keywords.metaPaths(map, false);
    EXPECT_EQ(entries(map), QStringList({"Root of All Meta ^", "Root of All Meta;Keywords ^",
                                         "Root of All Meta;Keywords;Places ^"}));

    Settings city(true);
    optionsOf(city.layers.value(0)).setString(FactoryOption::City, 0, QStringLiteral("Oslo"), false);
    map.clear();
    city.metaPaths(map, false);
    EXPECT_EQ(entries(map), QStringList({"Root of All Meta;IPTC;Image;City"}));
    map.clear();
    city.metaPaths(map, true);
    EXPECT_EQ(entries(map), QStringList({"Root of All Meta ^", "Root of All Meta;IPTC ^",
                                         "Root of All Meta;IPTC;Image ^",
                                         "Root of All Meta;IPTC;Image;City"}));

    Settings dated(true);
    optionsOf(dated.layers.value(0)).setString(FactoryOption::Date, 0, QStringLiteral("2011-05-20 14:03:22"), false);
    map.clear();
    dated.metaPaths(map, false);
    EXPECT_EQ(entries(map), QStringList({"Root of All Meta ^", "Root of All Meta;EXIF ^",
                                         "Root of All Meta;EXIF;Date/Time ^",
                                         "Root of All Meta;EXIF;Date/Time;2011 ^",
                                         "Root of All Meta;EXIF;Date/Time;2011;05 ^",
                                         "Root of All Meta;EXIF;Date/Time;2011;05;20 ^"}));
}

TEST_F(MetaBrowse, KindsOfMultiValuedOptionsInTableOrder)
{
    Settings settings(true);
    OptionList& options = optionsOf(settings.layers.value(0));
    options.setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);
    options.setString(FactoryOption::Category, 0, QStringLiteral("b"), false);
    EXPECT_EQ(settings.multiMetaTypes(), QStringLiteral("'','KW'"));
    EXPECT_TRUE(Settings(true).multiMetaTypes().isEmpty());
}

} // namespace
