// The keyword sets controller on real files in a temporary user folder:
// loading against the tree, the file's form and round trip, broken and
// oversized files (no sets, the file kept aside before the next save),
// writing only on change, following the tree's renames, moves and
// deletions with exact "Sets" counts, and tagging versions.
#include "keywords/KeywordSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

using namespace keywordtest;

namespace {

class KeywordSetsControllerTest : public KeywordSetFixture
{
protected:
    void SetUp() override
    {
        KeywordSetFixture::SetUp();
        writePeopleTree();
    }
};

TEST_F(KeywordSetsControllerTest, LoadingKeepsTheEntriesTheTreeHoldsWithTheirShortcuts)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Gone"),
                                               QStringLiteral(";People;Bob")}},
                   {QStringLiteral("Trip|Ctrl+Alt+T"), {QStringLiteral(";Places;Paris")}}});
    openManager();
    EXPECT_EQ(setsDump(), QStringLiteral("Family: ;People;Alice, ;People;Bob[Ctrl+Alt+B] | Trip[Ctrl+Alt+T]: ;Places;Paris"));
    // A synchronised entry computes the tree keyword's path.
    EXPECT_TRUE(entriesInTree());
    EXPECT_TRUE(countsExact());
}

TEST_F(KeywordSetsControllerTest, TheFileRoundTripsEveryKindOfSet)
{
    writeKeywordFile([](CKeyword* root) {
        CKeyword* places = add(root, QStringLiteral("Orte"));
        add(places, QStringLiteral("Zürich"));
        add(places, QStringLiteral("A;B"));
    });
    writeSetsFile({{QStringLiteral("Leer"), {}},
                   {QStringLiteral("Städte & <Orte>"), {QStringLiteral(";Orte;Zürich"), QStringLiteral(";Orte;A;B")}},
                   {QStringLiteral("Semi;colon|Ctrl+Shift+K"), {QStringLiteral(";Orte;A;B")}}});
    openManager();
    const QString first = setsDump();
    EXPECT_EQ(first, QStringLiteral("Leer:  | Städte & <Orte>: ;Orte;Zürich, ;Orte;A;B | Semi;colon[Ctrl+Shift+K]: ;Orte;A;B"));
    // A change makes the save write; the file then reads back the same.
    sets().doMoveSet(sets().getSet(0), 2);
    ASSERT_TRUE(sets().saveSets());
    QDomDocument written;
    ASSERT_TRUE(written.setContent(setsFileBytes()));
    const QDomElement empty = written.documentElement().lastChildElement(QStringLiteral("CKeywordSet"));
    EXPECT_EQ(empty.attribute(QStringLiteral("name")), QStringLiteral("Leer"));
    EXPECT_EQ(empty.attribute(QStringLiteral("hotkey"), QStringLiteral("absent")), QString());
    EXPECT_TRUE(empty.firstChildElement(QStringLiteral("StringList")).isNull());
    const QByteArray document = setsDocument();
    openManager();
    EXPECT_EQ(setsDocument(), document);
    EXPECT_EQ(sets().getSet(1)->name(), QStringLiteral("Semi;colon"));
}

TEST_F(KeywordSetsControllerTest, ABrokenFileLoadsNoSetsAndIsKeptAsideBeforeTheNextSave)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Alice")}}});
    const QByteArray good = setsFileBytes();
    QByteArray deep = "<!DOCTYPE VurivodiDiziru><VurivodiDiziru version=\"1\">";
    for (int i = 0; i < 10000; ++i)
        deep += "<CKeywordSet name=\"x\">";
    QByteArray huge = good;
    huge.insert(huge.indexOf("</VurivodiDiziru>"), QByteArray(20 * 1024 * 1024, ' '));
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"version 2", QByteArray(good).replace("version=\"1\"", "version=\"2\"")},
        {"nested 10,000 deep", deep},
        {"20 MB", huge},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QFile::remove(CKeywordSetsController::setsFile() + QStringLiteral(".bak"));
        writeSetsBytes(each.bytes);
        openManager();
        EXPECT_EQ(sets().setCount(), 0);
        EXPECT_TRUE(sets().setsFileUnreadable());
        sets().addSet();
        ASSERT_TRUE(sets().saveSets());
        QFile kept(CKeywordSetsController::setsFile() + QStringLiteral(".bak"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == each.bytes);
        openManager();
        EXPECT_EQ(setsDump(), QStringLiteral("New Set: "));
    }
}

TEST_F(KeywordSetsControllerTest, ForeignElementsAndEmptyItemsAreSkipped)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Bob")}}});
    QByteArray bytes = setsFileBytes();
    bytes.replace("<li>;People;Bob</li>", "<li></li><li>;People;Bob</li>");
    bytes.insert(bytes.indexOf("<CKeywordSet"), "<Intruder name=\"x\"/>");
    writeSetsBytes(bytes);
    openManager();
    EXPECT_FALSE(sets().setsFileUnreadable());
    EXPECT_EQ(setsDump(), QStringLiteral("Family: ;People;Alice, ;People;Bob[Ctrl+Alt+B]"));
}

TEST_F(KeywordSetsControllerTest, SavingWritesOnlyWhenTheSetsChangedAndAFailedSaveKeepsThem)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Alice")}}});
    openManager();
    ASSERT_TRUE(sets().saveSets());
    const QString file = CKeywordSetsController::setsFile();
    const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800);
    {
        QFile stamp(file);
        ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamp.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(sets().saveSets());
    EXPECT_EQ(QFileInfo(file).lastModified(), old);
    sets().setItemName(sets().getSet(0), QStringLiteral("Kin"));
    ASSERT_TRUE(sets().saveSets());
    EXPECT_NE(QFileInfo(file).lastModified(), old);

    // The language folder replaced by a file: the save fails, the sets stay.
    const QByteArray before = setsFileBytes();
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_TRUE(QFile::rename(folder, folder + QStringLiteral(".moved")));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    sets().setItemName(sets().getSet(0), QStringLiteral("Clan"));
    EXPECT_FALSE(sets().saveSets());
    EXPECT_EQ(setsDump(), QStringLiteral("Clan: ;People;Alice"));
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral(".moved"), folder));
    EXPECT_EQ(setsFileBytes(), before);
}

TEST_F(KeywordSetsControllerTest, EntriesFollowRenamesMovesAndDeletionsOfTheTree)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Alice;Kids"),
                                               QStringLiteral(";People;Alice;Kids;Toys")}},
                   {QStringLiteral("Toys"), {QStringLiteral(";People;Alice;Kids;Toys"), QStringLiteral(";Places;Paris")}}});
    openManager();
    EXPECT_TRUE(countsExact());

    // A parent renamed two levels up: every entry below follows.
    tree().setKeywordName(tree().findKeyword(QStringLiteral(";People")), QStringLiteral("Folk"));
    EXPECT_EQ(setsDump(), QStringLiteral("Family: ;Folk;Alice, ;Folk;Alice;Kids, ;Folk;Alice;Kids;Toys | "
                                         "Toys: ;Folk;Alice;Kids;Toys, ;Places;Paris"));
    EXPECT_TRUE(entriesInTree());
    ASSERT_TRUE(sets().saveSets());
    EXPECT_TRUE(setsFileBytes().contains("<li>;Folk;Alice;Kids;Toys</li>"));

    // Kids moved under Places, with its child.
    CKeyword* kids = tree().findKeyword(QStringLiteral(";Folk;Alice;Kids"));
    auto* dropped = new CKeyword(kids);
    dropped->setInternalPath(kids->path());
    ASSERT_TRUE(tree().moveKeywords({dropped}, tree().findKeyword(QStringLiteral(";Places")), -1));
    EXPECT_EQ(setsDump(), QStringLiteral("Family: ;Folk;Alice, ;Places;Kids, ;Places;Kids;Toys | "
                                         "Toys: ;Places;Kids;Toys, ;Places;Paris"));
    EXPECT_TRUE(entriesInTree());
    EXPECT_TRUE(countsExact());

    // Undo of both gives the first paths back.
    Commander::instance()->undo();
    Commander::instance()->undo();
    EXPECT_EQ(setsDump(), QStringLiteral("Family: ;People;Alice, ;People;Alice;Kids, ;People;Alice;Kids;Toys | "
                                         "Toys: ;People;Alice;Kids;Toys, ;Places;Paris"));

    // Alice removed: she and her descendants leave every set.
    tree().pushRemoveKeywords({tree().findKeyword(QStringLiteral(";People;Alice"))});
    EXPECT_EQ(setsDump(), QStringLiteral("Family:  | Toys: ;Places;Paris"));
    EXPECT_TRUE(countsExact());
    EXPECT_EQ(setCounts(), QStringList{QStringLiteral(";Places;Paris=1")});
}

TEST_F(KeywordSetsControllerTest, SetCountsAreARecountAfterEverySetEdit)
{
    writeSetsFile({{QStringLiteral("A"), {QStringLiteral(";People;Bob")}}, {QStringLiteral("B"), {}}});
    openManager();
    // Entries added twice to one set count once; other sets add theirs.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(sets().addKeywords({new CKeyword(tree().findKeyword(QStringLiteral(";People;Bob")))},
                                       sets().getSet(1), -1));
    EXPECT_EQ(setCounts(), QStringList{QStringLiteral(";People;Bob=2")});
    sets().doRemoveSet(sets().getSet(0));
    EXPECT_EQ(setCounts(), QStringList{QStringLiteral(";People;Bob=1")});
    Commander::instance()->undo();
    Commander::instance()->undo();
    EXPECT_EQ(setCounts(), QStringList());
    // The keyword model's "Sets" column shows the count.
    Commander::instance()->redo();
    const QModelIndex bob = manager().view()->keywordModel()->createModelIndex(tree().findKeyword(QStringLiteral(";People;Bob")));
    EXPECT_EQ(bob.sibling(bob.row(), 3).data().toInt(), 1);
}

TEST_F(KeywordSetsControllerTest, PostedKeywordsTagTheChosenVersionsInOneStep)
{
    openManager();
    sets().postKeywords(QStringLiteral("People;Alice"));
    EXPECT_EQ(Commander::instance()->count(), 0);

    const QList<DbID> three = rowVersions(m_catalog, 3);
    select(three);
    sets().postKeywords(QStringLiteral("People;Alice,  Places;Paris"));
    EXPECT_EQ(Commander::instance()->count(), 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add Keywords"));
    for (const DbID& version : three)
        EXPECT_EQ(keywordsOf(version), (QStringList{QStringLiteral("People;Alice"), QStringLiteral("Places;Paris")}));
    EXPECT_EQ(keywordsWithTool(three.at(2)), (QStringList{QStringLiteral("People;Alice"), QStringLiteral("Places;Paris")}));
    sets().postKeywords(QStringLiteral("-People;Alice"));
    EXPECT_EQ(keywordsOf(three.at(0)), QStringList{QStringLiteral("Places;Paris")});
    Commander::instance()->undo();
    EXPECT_EQ(keywordsOf(three.at(0)), (QStringList{QStringLiteral("People;Alice"), QStringLiteral("Places;Paris")}));
}

} // namespace
