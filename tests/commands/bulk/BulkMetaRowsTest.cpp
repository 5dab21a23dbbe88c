// The metadata side of bulk changes on a real catalog: keyword paths become
// list rows and browse rows level by level and go again on removal, an
// addition and a removal in one change meet only where they conflict,
// metadata values are filed under their nodes (updated in place, inserted,
// removed, dates by level, IPTC values holding ";"), and hostile texts only
// ever reach SQL as bound values.
#include "BulkFixture.h"

#include "commands/bulk/BulkMetaRows.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"

using namespace commandstest;

namespace {

class BulkMeta : public BulkFixture
{
protected:
    void apply(QList<DbID> versions, const QList<QPair<QString, QVariant>>& values, const QString& clear = QString())
    {
        const std::unique_ptr<Settings> change = baseChange(values);
        BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Metadata"), clear);
        ASSERT_TRUE(command.applied());
    }
    QStringList keywordsOf(const DbID& version) const
    {
        QStringList rows = rawRows(version.catalog(),
                                   QStringLiteral("SELECT m.value FROM NewSettingsMulti m JOIN Version v ON "
                                                  "m.settingsID = v.settingID WHERE v.id = %1 AND m.name = "
                                                  "'keywordlist'")
                                       .arg(version.row()));
        rows.sort();
        return rows;
    }
    // "node path|value|implied" of the version's browse rows, sorted.
    QStringList browseOf(const DbID& version) const
    {
        QStringList rows = rawRows(version.catalog(), QStringLiteral("SELECT coalesce(m.path, 'NULL'), b.value, "
                                                                     "b.implied FROM Browse b LEFT JOIN MetaData m ON "
                                                                     "m.id = b.id WHERE b.childID = %1")
                                                          .arg(version.row()));
        rows.sort();
        return rows;
    }
};

TEST_F(BulkMeta, KeywordPathAddedLevelByLevelAndRemovedAgain)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    apply(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Animals;Dogs;Terrier")}});
    const QStringList added{QStringLiteral("Root of All Meta;Keywords;Animals;Dogs|Terrier|0"),
                            QStringLiteral("Root of All Meta;Keywords;Animals|Dogs|1"),
                            QStringLiteral("Root of All Meta;Keywords|Animals|1")};
    for (const DbID& version : versions) {
        EXPECT_EQ(keywordsOf(version), QStringList{QStringLiteral("Animals;Dogs;Terrier")});
        QStringList expected = added;
        expected.sort();
        EXPECT_EQ(browseOf(version), expected);
    }
    // The new nodes have their ID rows, parents first.
    EXPECT_EQ(rawRows(m_catalog, QStringLiteral("SELECT m.path, p.path, i.type FROM MetaData m JOIN MetaData p ON "
                                                "p.id = m.parent JOIN ID i ON i.id = m.id WHERE m.path LIKE "
                                                "'%Animals%' ORDER BY m.path")),
              (QStringList{QStringLiteral("Root of All Meta;Keywords;Animals|Root of All Meta;Keywords|8"),
                           QStringLiteral("Root of All Meta;Keywords;Animals;Dogs|Root of All Meta;Keywords;Animals|8")}));
    // Adding the same keyword again changes nothing.
    apply(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Animals;Dogs;Terrier")}});
    EXPECT_EQ(browseOf(versions.first()).size(), 3);
    apply(versions, {{QStringLiteral("keywordlist"), QStringLiteral("-Animals;Dogs;Terrier")}});
    for (const DbID& version : versions) {
        EXPECT_EQ(keywordsOf(version), QStringList());
        EXPECT_EQ(browseOf(version), QStringList());
    }
    // One History row per version and entry, with the mark toggled before.
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM History WHERE name = 'keywordlist' AND newValue "
                                              "= '-Animals;Dogs;Terrier' AND oldValue = 'Animals;Dogs;Terrier'")),
              2);
}

TEST_F(BulkMeta, AdditionsAndRemovalsMeetOnlyWhereTheyConflict)
{
    QList<DbID> versions = rowVersions(m_catalog, 1);
    apply(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Animals;Cats")}});
    apply(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Sunset,Animals;Dogs,-Animals;Cats")}});
    EXPECT_EQ(keywordsOf(versions.first()), (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Sunset")}));
    EXPECT_EQ(browseOf(versions.first()),
              (QStringList{QStringLiteral("Root of All Meta;Keywords;Animals|Dogs|0"),
                           QStringLiteral("Root of All Meta;Keywords|Animals|1"),
                           QStringLiteral("Root of All Meta;Keywords|Sunset|0")}));
    // The same keyword added and removed at once: neither happens.
    apply(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Sunset,-Sunset,Beach")}});
    EXPECT_EQ(keywordsOf(versions.first()),
              (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Beach"), QStringLiteral("Sunset")}));
}

TEST_F(BulkMeta, MetadataValuesAreFiledUnderTheirNodes)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    // One version has a rating already, filed under the rating node.
    apply({versions.first()}, {{QStringLiteral("rating"), 2}});
    ASSERT_EQ(browseOf(versions.first()), QStringList{QStringLiteral("Root of All Meta;Rating|2|0")});
    apply(versions, {{QStringLiteral("rating"), 4}});
    for (const DbID& version : versions)
        EXPECT_EQ(browseOf(version), QStringList{QStringLiteral("Root of All Meta;Rating|4|0")});
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM Browse")), 2);

    const DbID version = versions.first();
    apply({version}, {{QStringLiteral("rights"), QStringLiteral("x-default|Alice & Co")},
                      {QStringLiteral("City"), QStringLiteral("Rio;de Janeiro")},
                      {QStringLiteral("Date"), QStringLiteral("2024-05-17T14:30:00")}});
    const QStringList rows = browseOf(version);
    EXPECT_TRUE(rows.filter(QStringLiteral("|Alice & Co|0")).size() == 1) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("|Rio;de Janeiro|0")).size() == 1) << rows.join(QLatin1Char('\n')).toStdString();
    for (const char* level : {"Date/Time|2024|", "Date/Time;2024|05|", "Date/Time;2024;05|17|", "Date/Time;2024;05;17|14|0"})
        EXPECT_EQ(rows.filter(QLatin1String(level)).size(), 1) << level << "\n" << rows.join(QLatin1Char('\n')).toStdString();
    // A new date replaces every level of the old one.
    apply({version}, {{QStringLiteral("Date"), QStringLiteral("2023-01-02T03:00:00")}});
    EXPECT_TRUE(browseOf(version).filter(QStringLiteral("2024")).isEmpty());
    EXPECT_EQ(browseOf(version).filter(QStringLiteral("Date/Time;2023;01;02|03|0")).size(), 1);
    // An emptied value takes the version out of its node.
    apply({version}, {{QStringLiteral("City"), QString()}});
    EXPECT_TRUE(browseOf(version).filter(QStringLiteral("Rio")).isEmpty());
}

TEST_F(BulkMeta, HostileTextsAreOnlyEverBound)
{
    QList<DbID> versions = rowVersions(m_catalog, 1);
    const QString hostile = QStringLiteral("O'Brien %_\"); DROP TABLE NewSettings; --");
    apply(versions, {{QStringLiteral("keywordlist"), hostile}, {QStringLiteral("creator"), hostile}});
    EXPECT_EQ(keywordsOf(versions.first()), QStringList{hostile});
    EXPECT_EQ(optionOf(versions.first(), QStringLiteral("creator")).toString(), hostile);
    // Every level of the keyword path is filed with its text as written.
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM Browse WHERE value = ' --' AND implied = 0")), 1);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM settingsDb.sqlite_master WHERE name = "
                                              "'NewSettings'")),
              1);
    // Names to clear are split, unquoted and bound one by one: a hostile
    // name matches nothing and drops nothing.
    apply(versions, {{QStringLiteral("rating"), 1}},
          QStringLiteral("\"creator\", \"x\"\"); DROP TABLE NewSettings; --\""));
    EXPECT_FALSE(optionOf(versions.first(), QStringLiteral("creator")).isValid());
    EXPECT_EQ(optionOf(versions.first(), QStringLiteral("rating")).toInt(), 1);
    EXPECT_EQ(keywordsOf(versions.first()), QStringList{hostile});
    EXPECT_EQ(BulkSettingsChangedCmd::namesFromText(QStringLiteral("\"a\", \"b c\" ,\"\",")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b c")}));
}

// A metadata reload names the list options and the fields the reloaded
// metadata lacks to be cleared, and applies what it holds: the version ends
// with the browse rows of exactly what it then has, as if the reloaded
// metadata had been applied to a version without any.
TEST_F(BulkMeta, ClearedNamesLeaveTheBrowseIndexInStep)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    const DbID reloaded = versions.first();
    const DbID fresh = versions.last();
    apply({reloaded}, {{QStringLiteral("City"), QStringLiteral("Rio")},
                       {QStringLiteral("Country"), QStringLiteral("Brazil")},
                       {QStringLiteral("keywordlist"), QStringLiteral("Animals;Dogs;Terrier,Beach")}});
    const QList<QPair<QString, QVariant>> reload{{QStringLiteral("City"), QStringLiteral("Rio")},
                                                 {QStringLiteral("keywordlist"), QStringLiteral("Animals;Cats")}};
    apply({reloaded}, reload,
          QStringLiteral("\"Country\",\"keywordlist\",\"SupplementalCategory\",\"Category\""));
    apply({fresh}, reload);
    EXPECT_EQ(keywordsOf(reloaded), QStringList{QStringLiteral("Animals;Cats")});
    EXPECT_FALSE(optionOf(reloaded, QStringLiteral("Country")).isValid());
    EXPECT_EQ(optionOf(reloaded, QStringLiteral("City")).toString(), QStringLiteral("Rio"));
    EXPECT_EQ(browseOf(reloaded), browseOf(fresh));
    EXPECT_EQ(browseOf(reloaded).filter(QStringLiteral("|Rio|0")).size(), 1);
}

TEST(BulkMetaEntries, LanguageTagsAndEntryLevels)
{
    struct Case
    {
        const char* option;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"rights", "x-default|Text", "Text"}, {"title", "en-US|Hello|World", "Hello|World"},
        {"rights", "english|Text", "english|Text"}, {"creator", "x-default|Text", "x-default|Text"},
        {"description", "toolongtag-x|T", "toolongtag-x|T"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BulkMetaRows::withoutLanguage(QLatin1String(c.option), QLatin1String(c.value)), QLatin1String(c.expected))
            << c.option << " " << c.value;

    BulkMetaRows rows;
    NewSettingsItem keyword;
    keyword.name = QStringLiteral("keywordlist");
    keyword.value = QStringLiteral("A;B,-C");
    keyword.meta = true;
    keyword.metaName = QStringLiteral("Root of All Meta;Keywords");
    rows.addRow(keyword);
    QStringList made;
    for (const BulkKeywordEntry& entry : rows.keywords)
        made << QStringLiteral("%1>%2 %3%4%5").arg(entry.parentPath, entry.value, entry.pathLessValue,
                                                  entry.implied ? QStringLiteral(" implied") : QString(),
                                                  entry.removal ? QStringLiteral(" removal") : QString());
    EXPECT_EQ(made, (QStringList{QStringLiteral("Root of All Meta;Keywords;A>B A;B"),
                                 QStringLiteral("Root of All Meta;Keywords>A A;B implied"),
                                 QStringLiteral("Root of All Meta;Keywords>C C removal")}));
}

} // namespace
