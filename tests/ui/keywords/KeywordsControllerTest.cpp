// The keywords controller over a real keyword file and a real catalog: the
// tree read and written (unreadable files kept aside), lookups, the edit
// slots, the signals of moves and deletions, the "KW: " shortcuts, and
// keywords applied to the versions panels act on.
#include "keywords/KeywordFixture.h"

#include "common/HostileXml.h"
#include "common/XmlCanonical.h"
#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/state/Globals.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>

using namespace keywordtest;

namespace {

QByteArray keywordFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeKeywordBytes(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class KeywordsControllerTest : public KeywordFixture
{
protected:
    void writeAnimals()
    {
        writeKeywordFile([](CKeyword* root) {
            CKeyword* animals = add(root, QStringLiteral("Animals"));
            animals->setExpanded(true);
            CKeyword* dogs = add(animals, QStringLiteral("Dogs"), "Ctrl+Alt+D");
            add(dogs, QStringLiteral("Terrier"), "", true);
            add(dogs, QStringLiteral("Poodle"));
            add(animals, QStringLiteral("Cats"));
            add(root, QStringLiteral("Sky"), "Ctrl+Alt+S");
            add(root, QStringLiteral("a;b"));
        });
    }
};

TEST_F(KeywordsControllerTest, FirstStartSavesOnlyTheRootAndTreesComeBackWithTheirShortcuts)
{
    window();
    CKeywordsController& first = open();
    EXPECT_EQ(first.getRoot()->childCount(), 0);
    EXPECT_TRUE(first.getRoot()->isPrivate());
    ASSERT_TRUE(first.saveKeywords());
    QDomDocument saved;
    ASSERT_TRUE(saved.setContent(keywordFileBytes(CKeywordsController::keywordFile())));
    const QDomElement root = saved.documentElement().firstChildElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("CKeyword"));
    EXPECT_TRUE(root.nextSiblingElement().isNull());
    EXPECT_TRUE(root.firstChildElement().isNull());
    EXPECT_EQ(root.attribute(QStringLiteral("name"), QStringLiteral("x")), QString());
    EXPECT_EQ(root.attribute(QStringLiteral("path"), QStringLiteral("x")), QString());
    EXPECT_EQ(root.attribute(QStringLiteral("isPrivate")), QStringLiteral("true"));

    writeAnimals();
    const QByteArray written = keywordFileBytes(CKeywordsController::keywordFile());
    CKeywordsController& second = open();
    const QString expected = QStringLiteral("Animals [e]\n  Dogs [Ctrl+Alt+D]\n    Terrier [p]\n    Poodle\n  Cats\n"
                                            "Sky [Ctrl+Alt+S]\na;b\n");
    EXPECT_EQ(dump(second.getRoot()), expected);
    EXPECT_TRUE(pathsStored(second.getRoot()));
    EXPECT_EQ(keywordActions(), (QStringList{QStringLiteral("KW: Dogs=Ctrl+Alt+D"), QStringLiteral("KW: Sky=Ctrl+Alt+S")}));
    // Saving what was read writes the same document.
    ASSERT_TRUE(second.saveKeywords());
    EXPECT_EQ(keywordFileBytes(CKeywordsController::keywordFile()), written);
    // An export to another file leaves the keyword file alone. It is the
    // same document, its attributes in the order the writer takes them.
    const QString exported = m_config.filePath(QStringLiteral("export/k.xml"));
    ASSERT_TRUE(second.saveKeywords(exported));
    EXPECT_EQ(xmlcanonical::text(keywordFileBytes(exported)), xmlcanonical::text(written));
    EXPECT_NE(xmlcanonical::text(written), QStringLiteral("unparsed"));
    EXPECT_EQ(keywordFileBytes(CKeywordsController::keywordFile()), written);
    // A path whose folder is a file cannot be written.
    EXPECT_FALSE(second.saveKeywords(exported + QStringLiteral("/x.xml")));
}

TEST_F(KeywordsControllerTest, UnreadableKeywordFilesAreKeptAsideByTheFirstSave)
{
    writeAnimals();
    const QByteArray good = keywordFileBytes(CKeywordsController::keywordFile());
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"version 2", QByteArray(good).replace("version=\"1\"", "version=\"2\"")},
        {"foreign element", QByteArray(good).replace("<CKeyword ", "<CIptcData ")},
        {"nested 100,000 deep", hostilexml::bytes(hostilexml::Kind::Deep)},
        {"entity expansion", hostilexml::bytes(hostilexml::Kind::Entities)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_NE(each.bytes, good);
        const QString file = CKeywordsController::keywordFile();
        QFile::remove(file + QStringLiteral(".bak"));
        QFile::remove(file + QStringLiteral(".bak2"));
        writeKeywordBytes(file, each.bytes);
        CKeywordsController& controller = open();
        EXPECT_EQ(controller.getRoot()->childCount(), 0);
        EXPECT_TRUE(controller.getRoot()->isPrivate());
        EXPECT_TRUE(controller.keywordFileUnreadable());
        // An export elsewhere does not touch it.
        ASSERT_TRUE(controller.saveKeywords(m_config.filePath(QStringLiteral("elsewhere.xml"))));
        EXPECT_EQ(keywordFileBytes(file), each.bytes);
        ASSERT_TRUE(controller.saveKeywords());
        EXPECT_EQ(keywordFileBytes(file + QStringLiteral(".bak")), each.bytes);
        EXPECT_FALSE(controller.keywordFileUnreadable());
        // Later saves replace the new file only.
        ASSERT_TRUE(controller.saveKeywords());
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak2")));
    }
    // A taken name gets a number.
    const QString file = CKeywordsController::keywordFile();
    writeKeywordBytes(file, "<broken");
    open().saveKeywords();
    EXPECT_EQ(keywordFileBytes(file + QStringLiteral(".bak2")), QByteArray("<broken"));
    // No file at all: nothing to keep.
    QDir(QFileInfo(file).path()).removeRecursively();
    CKeywordsController& fresh = open();
    EXPECT_FALSE(fresh.keywordFileUnreadable());
    ASSERT_TRUE(fresh.saveKeywords());
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList{QStringLiteral("keywords.xml")});
}

TEST_F(KeywordsControllerTest, PathsFindKeywordsWithAndWithoutTheLeadingSeparator)
{
    writeAnimals();
    CKeywordsController& controller = open();
    CKeyword* dogs = controller.getRoot()->child(0)->child(0);
    const struct
    {
        const char* path;
        const CKeyword* expected;
    } cases[] = {
        {"", controller.getRoot()},
        {";Animals;Dogs", dogs},
        {"Animals;Dogs", dogs},
        {";Animals;Dogs;Poodle", dogs->child(1)},
        {";a;b", controller.getRoot()->child(2)},
        {"Animals;dogs", nullptr},
        {";Animals;Birds", nullptr},
    };
    for (const auto& each : cases)
        EXPECT_EQ(controller.findKeyword(QString::fromUtf8(each.path)), each.expected) << each.path;
}

TEST_F(KeywordsControllerTest, SlotsAddBesideAndUnderTheSelectionAndRemoveIt)
{
    writeAnimals();
    CKeywordsController& controller = open();
    // Nothing selected: a new top-level keyword, its editor opened.
    controller.addKeyword();
    view().select({QStringLiteral(";Animals;Dogs")});
    controller.addKeyword();
    // The new keyword became current; Dogs is chosen again.
    view().select({QStringLiteral(";Animals;Dogs")});
    controller.addChildKeyword();
    view().tree().selectionModel()->clearSelection();
    controller.addChildKeyword();
    EXPECT_EQ(view().edited, (QStringList{QStringLiteral(";New Keyword"), QStringLiteral(";Animals;New Keyword"),
                                          QStringLiteral(";Animals;Dogs;New Keyword"), QStringLiteral(";New Keyword 2")}));
    EXPECT_EQ(Commander::instance()->text(0), QStringLiteral("add keyword"));

    // The selection goes at once, ancestors covering their descendants.
    view().select({QStringLiteral(";Animals;Dogs"), QStringLiteral(";Animals;Dogs;Poodle"), QStringLiteral(";Sky")});
    controller.removeKeyword();
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("remove keywords"));
    EXPECT_EQ(dump(controller.getRoot()),
              QStringLiteral("Animals [e]\n  Cats\n  New Keyword\na;b\nNew Keyword\nNew Keyword 2\n"));
    Commander::instance()->undo();
    EXPECT_EQ(dump(controller.getRoot()),
              QStringLiteral("Animals [e]\n  Dogs [Ctrl+Alt+D]\n    Terrier [p]\n    Poodle\n    New Keyword\n  Cats\n"
                             "  New Keyword\nSky [Ctrl+Alt+S]\na;b\nNew Keyword\nNew Keyword 2\n"));
    // Without a view the slots do nothing.
    const int index = Commander::instance()->index();
    controller.setView(nullptr);
    controller.addKeyword();
    controller.removeKeyword();
    EXPECT_EQ(Commander::instance()->index(), index);
}

TEST_F(KeywordsControllerTest, MovesAndDeletionsAnnounceEveryKeywordOfTheSubtree)
{
    writeAnimals();
    CKeywordsController& controller = open();
    QStringList reported;
    QObject::connect(&controller, &CKeywordsController::keywordPathChanged,
                     [&reported](const CKeyword* keyword, const QString& oldPath) {
                         reported << keyword->path() + QStringLiteral(" from ") + oldPath;
                     });
    QSignalSpy deleted(&controller, &CKeywordsController::keywordDeleted);
    CKeyword* dogs = controller.findKeyword(QStringLiteral(";Animals;Dogs"));
    QList<QObject*> dropped{new CKeyword(dogs)};
    static_cast<CKeyword*>(dropped.first())->setInternalPath(dogs->path());
    ASSERT_TRUE(controller.moveKeywords(dropped, controller.findKeyword(QStringLiteral(";Sky")), -1));
    EXPECT_EQ(reported, (QStringList{QStringLiteral(";Sky;Dogs from ;Animals;Dogs"),
                                     QStringLiteral(";Sky;Dogs;Terrier from ;Animals;Dogs;Terrier"),
                                     QStringLiteral(";Sky;Dogs;Poodle from ;Animals;Dogs;Poodle")}));
    EXPECT_TRUE(pathsStored(controller.getRoot()));

    controller.pushRemoveKeywords({controller.findKeyword(QStringLiteral(";Sky;Dogs;Terrier")),
                                   controller.findKeyword(QStringLiteral(";Animals"))});
    QStringList gone;
    for (const QList<QVariant>& signal : deleted)
        gone << signal.at(0).toString();
    EXPECT_EQ(gone, (QStringList{QStringLiteral(";Sky;Dogs;Terrier"), QStringLiteral(";Animals"),
                                 QStringLiteral(";Animals;Cats")}));
    // Removing objects directly announces nothing.
    QList<QObject*> direct{controller.findKeyword(QStringLiteral(";a;b"))};
    EXPECT_TRUE(controller.removeKeywords(direct));
    EXPECT_EQ(deleted.size(), 3);
    EXPECT_EQ(dump(controller.getRoot()), QStringLiteral("Sky [Ctrl+Alt+S]\n  Dogs [Ctrl+Alt+D]\n    Poodle\n"));
}

TEST_F(KeywordsControllerTest, ShortcutsApplyTheKeywordsPathAndFollowTheirHotkey)
{
    window();
    writeAnimals();
    CKeywordsController& controller = open();
    const QList<DbID> versions = rowVersions(m_catalog, 2);
    select(versions);
    QStringList rekeyed;
    QObject::connect(&controller, &CKeywordsController::keywordHotkeyChanged,
                     [&rekeyed](const CKeyword* keyword) { rekeyed << keyword->path(); });

    // A rename refiles the keyword: its key applies the new path.
    CKeyword* dogs = controller.findKeyword(QStringLiteral(";Animals;Dogs"));
    controller.setKeywordName(dogs, QStringLiteral("  Hounds "));
    EXPECT_EQ(dogs->path(), QStringLiteral(";Animals;Hounds"));
    ASSERT_NE(dogs->hotkeyAction(), nullptr);
    QAction* action = dogs->hotkeyAction()->action();
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    action->trigger();
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add Keywords"));
    for (const DbID& version : versions)
        EXPECT_EQ(keywordsOf(version), QStringList{QStringLiteral("Animals;Hounds")});

    // A new key replaces the action; the same key again changes nothing.
    controller.setKeywordHotkey(dogs->path(), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    controller.setKeywordHotkey(dogs->path(), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    EXPECT_EQ(rekeyed, QStringList{QStringLiteral(";Animals;Hounds")});
    EXPECT_EQ(keywordActions(), (QStringList{QStringLiteral("KW: Hounds=Ctrl+Alt+H"), QStringLiteral("KW: Sky=Ctrl+Alt+S")}));
    // Cleared: no action, and the old one claims no key.
    controller.setKeywordHotkey(dogs->path(), QKeySequence());
    EXPECT_EQ(dogs->hotkeyAction(), nullptr);
    EXPECT_EQ(keywordActions(), QStringList{QStringLiteral("KW: Sky=Ctrl+Alt+S")});
    for (const QAction* each : window().findChildren<QAction*>())
        EXPECT_NE(each->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+H"))) << each->text().toStdString();
    // Undone back over the three shortcut steps (the unchanged one did
    // nothing): the first key is back, and so is its shortcut.
    for (int step = 0; step < 3; ++step)
        Commander::instance()->undo();
    EXPECT_EQ(keywordActions(), (QStringList{QStringLiteral("KW: Hounds=Ctrl+Alt+D"), QStringLiteral("KW: Sky=Ctrl+Alt+S")}));
}

TEST_F(KeywordsControllerTest, KeywordsBroughtBackGetTheirShortcutOnlyWhileTheKeyIsFree)
{
    window();
    writeAnimals();
    CKeywordsController& controller = open();
    // Removed and restored: the key was freed with the keyword.
    controller.pushRemoveKeywords({controller.findKeyword(QStringLiteral(";Sky"))});
    EXPECT_EQ(keywordActions(), QStringList{QStringLiteral("KW: Dogs=Ctrl+Alt+D")});
    Commander::instance()->undo();
    EXPECT_EQ(keywordActions(), (QStringList{QStringLiteral("KW: Dogs=Ctrl+Alt+D"), QStringLiteral("KW: Sky=Ctrl+Alt+S")}));
    // A dropped copy of Dogs carries its key, which Dogs still holds.
    CKeyword* dogs = controller.findKeyword(QStringLiteral(";Animals;Dogs"));
    QList<QObject*> copy{new CKeyword(dogs)};
    ASSERT_TRUE(controller.addKeywords(copy, controller.findKeyword(QStringLiteral(";Sky")), -1));
    CKeyword* dropped = controller.findKeyword(QStringLiteral(";Sky;Dogs"));
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    EXPECT_EQ(dropped->hotkeyAction(), nullptr);
    EXPECT_EQ(dropped->internalPath(), QStringLiteral(";Sky;Dogs"));
    EXPECT_EQ(keywordActions(), (QStringList{QStringLiteral("KW: Dogs=Ctrl+Alt+D"), QStringLiteral("KW: Sky=Ctrl+Alt+S")}));
}

TEST_F(KeywordsControllerTest, AppliedKeywordsGoToTheSelectedOrActiveVersionsInOneStep)
{
    CKeywordsController& controller = open();
    const QList<DbID> five = rowVersions(m_catalog, 5);
    // Nothing selected: nothing pushed.
    controller.applyKeywords(QStringLiteral("Sky"));
    EXPECT_EQ(Commander::instance()->count(), 0);

    const struct
    {
        const char* name;
        bool multiView;
        bool thumbnailsOnly;
        QList<DbID> expected;
    } cases[] = {
        {"all selected", false, false, five},
        {"the active ones in the multi-image view", true, false, {five.at(1), five.at(3)}},
        {"all while thumbnails only show", true, true, five},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        select(five, {five.at(1), five.at(3)});
        globals->multiView = each.multiView;
        m_thumbnailsOnly = each.thumbnailsOnly;
        const int before = Commander::instance()->index();
        controller.applyKeywords(QStringLiteral(" Animals ; Dogs ,Sky"));
        EXPECT_EQ(Commander::instance()->index(), before + 1);
        EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add Keywords"));
        for (const DbID& version : five) {
            const QStringList expected = each.expected.contains(version)
                                             ? QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Sky")}
                                             : QStringList();
            EXPECT_EQ(keywordsOf(version), expected);
        }
        // Read with another tool too.
        EXPECT_EQ(keywordsWithTool(each.expected.first()),
                  (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Sky")}));
        Commander::instance()->undo();
        for (const DbID& version : five)
            EXPECT_EQ(keywordsOf(version), QStringList());
    }
}

} // namespace
