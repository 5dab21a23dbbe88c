// The metadata browse rows through bulk undo and redo on a real catalog:
// keywords level by level, their removal, language-tagged texts, dates by
// level, IPTC values holding ";", ratings kept in place, two options with
// one value, and revisions without metadata. Each undo gives back the rows
// before the change and each redo the rows after it.
#include "BulkFixture.h"

#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkBrowseReplay.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "options/OptionListXmp.h"

using namespace commandstest;

namespace {

class BulkBrowse : public BulkFixture
{
protected:
    // Pushes a change of the versions on the stack.
    void change(QList<DbID> versions, const QList<QPair<QString, QVariant>>& values)
    {
        const std::unique_ptr<Settings> settings = baseChange(values);
        ASSERT_TRUE(m_stack.push(new BulkSettingsChangedCmd(versions, settings.get(), QStringLiteral("Meta"), QString())));
    }
    // "node path|value|implied" of the version's live browse rows, sorted.
    QStringList browseOf(const DbID& version) const
    {
        QStringList rows = rawRows(version.catalog(), QStringLiteral("SELECT coalesce(m.path, 'NULL'), b.value, "
                                                                     "b.implied FROM Browse b LEFT JOIN MetaData m ON "
                                                                     "m.id = b.id WHERE b.childID = %1 AND b.remove = 0")
                                                          .arg(version.row()));
        rows.sort();
        return rows;
    }
    // Undo gives `before` back, redo `after`, twice over.
    void expectUndoRedo(const QStringList& before, const QStringList& after)
    {
        for (int round = 0; round < 2; ++round) {
            m_stack.undo();
            EXPECT_EQ(snapshot(m_catalog), before) << differences(before, snapshot(m_catalog));
            m_stack.redo();
            EXPECT_EQ(snapshot(m_catalog), after) << differences(after, snapshot(m_catalog));
        }
    }
    BUndoStack m_stack;
};

TEST_F(BulkBrowse, KeywordLevelsGoOnUndoAndComeBackOnRedo)
{
    QList<DbID> versions = rowVersions(m_catalog, 3);
    // Another keyword under the same parent stays through it all.
    change({versions.first()}, {{QStringLiteral("keywordlist"), QStringLiteral("Animals;Cats")}});
    const QStringList before = snapshot(m_catalog);
    const QStringList firstBefore = browseOf(versions.first());
    change(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Animals;Dogs")}});
    const QStringList after = snapshot(m_catalog);
    m_stack.undo();
    EXPECT_EQ(browseOf(versions.first()), firstBefore);
    EXPECT_EQ(browseOf(versions.last()), QStringList());
    m_stack.redo();
    EXPECT_EQ(browseOf(versions.last()), (QStringList{QStringLiteral("Root of All Meta;Keywords;Animals|Dogs|0"),
                                                      QStringLiteral("Root of All Meta;Keywords|Animals|1")}));
    expectUndoRedo(before, after);

    // Undoing a removal files the keyword again.
    change(versions, {{QStringLiteral("keywordlist"), QStringLiteral("-Animals;Dogs")}});
    EXPECT_EQ(browseOf(versions.last()), QStringList());
    expectUndoRedo(after, snapshot(m_catalog));
}

TEST_F(BulkBrowse, EachVersionsAncestorRowsFollowItsOwnEntries)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    change({versions.first()}, {{QStringLiteral("keywordlist"), QStringLiteral("Animals;Cats")}});
    const QStringList before = snapshot(m_catalog);
    // The first version swaps Cats for Dogs; the second, without Cats, only
    // gains Dogs, with its ancestor row. An entry written twice counts once.
    change(versions, {{QStringLiteral("keywordlist"),
                       QStringLiteral("Animals;Dogs,-Animals;Cats,Animals;Dogs")}});
    const QStringList dogs{QStringLiteral("Root of All Meta;Keywords;Animals|Dogs|0"),
                           QStringLiteral("Root of All Meta;Keywords|Animals|1")};
    for (const DbID& version : versions)
        EXPECT_EQ(browseOf(version), dogs);
    expectUndoRedo(before, snapshot(m_catalog));
}

TEST_F(BulkBrowse, LanguageTaggedTextsLoseTheirTagAndATagAloneIsEmpty)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    change(versions, {{QStringLiteral("rights"), QStringLiteral("x-default|Old text")}});
    const QStringList old = snapshot(m_catalog);
    EXPECT_EQ(browseOf(versions.first()).filter(QStringLiteral("|Old text|0")).size(), 1);
    change(versions, {{QStringLiteral("rights"), QStringLiteral("x-default|New text")}});
    const QStringList renamed = snapshot(m_catalog);
    // The new text takes the old one's row, whatever the option's node is
    // called.
    EXPECT_TRUE(browseOf(versions.first()).filter(QStringLiteral("Old text")).isEmpty());
    m_stack.undo();
    const QStringList rows = browseOf(versions.first());
    EXPECT_EQ(rows.filter(QStringLiteral("|Old text|0")).size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("x-default")).isEmpty());
    EXPECT_TRUE(rows.filter(QStringLiteral("New text")).isEmpty());
    m_stack.redo();
    EXPECT_EQ(snapshot(m_catalog), renamed) << differences(renamed, snapshot(m_catalog));

    change(versions, {{QStringLiteral("rights"), QStringLiteral("x-default|")}});
    EXPECT_TRUE(browseOf(versions.first()).filter(QStringLiteral("text")).isEmpty());
    expectUndoRedo(renamed, snapshot(m_catalog));
    m_stack.undo();
    m_stack.undo();
    EXPECT_EQ(snapshot(m_catalog), old) << differences(old, snapshot(m_catalog));
}

TEST_F(BulkBrowse, DatesAreReplacedLevelByLevel)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    change(versions, {{QStringLiteral("Date"), QStringLiteral("2024-05-17T14:30:00")}});
    const QStringList before = snapshot(m_catalog);
    change(versions, {{QStringLiteral("Date"), QStringLiteral("2023-01-02T03:00:00")}});
    const QStringList after = snapshot(m_catalog);
    m_stack.undo();
    const QStringList rows = browseOf(versions.last());
    for (const char* level : {"Date/Time|2024|1", "Date/Time;2024|05|1", "Date/Time;2024;05|17|1",
                              "Date/Time;2024;05;17|14|0"})
        EXPECT_EQ(rows.filter(QLatin1String(level)).size(), 1) << level << "\n" << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("2023")).isEmpty());
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM Version WHERE sortdate = '2024-05-17T14:30:00'")),
              2);
    m_stack.redo();
    expectUndoRedo(before, after);
}

TEST_F(BulkBrowse, IptcValuesAndTwoOptionsWithOneValue)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    change(versions, {{QStringLiteral("City"), QStringLiteral("Rio;de Janeiro")}});
    const QStringList rio = snapshot(m_catalog);
    change(versions, {{QStringLiteral("City"), QStringLiteral("Springfield")},
                      {QStringLiteral("State"), QStringLiteral("Springfield")}});
    const QStringList both = snapshot(m_catalog);
    // Each option's own rows, once per version.
    const QStringList rows = browseOf(versions.first());
    EXPECT_EQ(rows.filter(QStringLiteral("City|Springfield|0")).size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows.filter(QStringLiteral("State|Springfield|0")).size(), 1);
    // The same values again file nothing twice.
    const QStringList filed = browseOf(versions.first());
    change(versions, {{QStringLiteral("City"), QStringLiteral("Springfield")}});
    EXPECT_EQ(browseOf(versions.first()), filed);
    m_stack.undo();
    m_stack.undo();
    EXPECT_EQ(browseOf(versions.first()).filter(QStringLiteral("|Rio;de Janeiro|0")).size(), 1);
    EXPECT_TRUE(browseOf(versions.first()).filter(QStringLiteral("Springfield")).isEmpty());
    m_stack.redo();
    expectUndoRedo(rio, both);
}

TEST_F(BulkBrowse, RatingsStayInTheirRowsAndAnEmptiedOneIsMarkedRemoved)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    // Versions without a rating row: the change files one, undo marks it
    // removed, redo brings that row back.
    rawRun(m_catalog, QStringLiteral("DELETE FROM NewSettings WHERE name = 'rating'"));
    change(versions, {{QStringLiteral("rating"), 2}});
    const QString rowsQuery = QStringLiteral("SELECT hid, childID, value, remove FROM Browse WHERE id = 11 ORDER BY hid");
    const QStringList filed = rawRows(m_catalog, rowsQuery);
    ASSERT_EQ(filed.size(), 2);
    change(versions, {{QStringLiteral("rating"), 5}});
    m_stack.undo();
    EXPECT_EQ(rawRows(m_catalog, rowsQuery), filed);
    m_stack.undo();
    QStringList removed = filed;
    for (QString& row : removed)
        row.chop(1), row += QLatin1Char('1');
    EXPECT_EQ(rawRows(m_catalog, rowsQuery), removed);
    m_stack.redo();
    EXPECT_EQ(rawRows(m_catalog, rowsQuery), filed);
}

TEST_F(BulkBrowse, ARevisionWithoutMetadataLeavesBrowseAlone)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    change(versions, {{QStringLiteral("keywordlist"), QStringLiteral("Beach")}, {QStringLiteral("rating"), 3}});
    const QString all = QStringLiteral("SELECT * FROM Browse ORDER BY hid");
    const QStringList rows = rawRows(m_catalog, all);
    change(versions, {{QStringLiteral("exposureval"), 0.75}});
    m_stack.undo();
    m_stack.redo();
    EXPECT_EQ(rawRows(m_catalog, all), rows);
}

TEST_F(BulkBrowse, MetadataPathsOfOptionNames)
{
    EXPECT_EQ(BulkBrowseReplay::metaPathOf(QStringLiteral("rating")), QStringLiteral("Root of All Meta;Rating"));
    EXPECT_EQ(BulkBrowseReplay::metaPathOf(QStringLiteral("keywordlist")), QStringLiteral("Root of All Meta;Keywords"));
    EXPECT_TRUE(BulkBrowseReplay::metaPathOf(QStringLiteral("-layerID")).isEmpty());
    EXPECT_TRUE(BulkBrowseReplay::metaPathOf(QStringLiteral("exposureval")).isEmpty());
    // A group no loaded plug-in registered has no path; a plug-in's names
    // are looked up in its own group.
    EXPECT_TRUE(BulkBrowseReplay::metaPathOf(QStringLiteral("NoSuchPlugin.City")).isEmpty());
    struct FakeGroups : PluginGroupNames
    {
        QString groupName(int owner) const override { return owner == 0 ? QString() : QStringLiteral("Fake"); }
        int groupId(const QString& group) const override
        {
            asked.append(group);
            return group == QLatin1String("Fake") ? 0 : -1;
        }
        mutable QStringList asked;
    } fake;
    // The names installed for the whole binary go back, or later suites
    // would find no plug-in group at all.
    const PluginGroupNames* const installed = PluginGroupNames::installed();
    PluginGroupNames::install(&fake);
    const QString path = BulkBrowseReplay::metaPathOf(QStringLiteral("Fake.City"));
    PluginGroupNames::install(installed);
    EXPECT_EQ(fake.asked, QStringList{QStringLiteral("Fake")});
    EXPECT_EQ(path, BulkBrowseReplay::metaPathOf(QStringLiteral("City")));
    EXPECT_FALSE(path.isEmpty());
}

} // namespace
