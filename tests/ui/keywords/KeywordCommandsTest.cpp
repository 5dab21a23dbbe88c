// The keyword commands on the controller's real tree: generated names,
// refused adds and moves, pruned removals with their texts, undo and redo by
// path with fresh copies, and a seeded random run of mixed edits with undo,
// redo and jumps, checked at every stack position against the tree first
// seen there.
#include "keywords/KeywordFixture.h"

#include "commands/selection/Commander.h"
#include "commands/bulk/KeywordCommands.h"
#include "core/scribe/CKeyword.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

using namespace keywordtest;

namespace {

QList<QObject*> droppedCopies(const QList<CKeyword*>& sources)
{
    QList<QObject*> copies;
    for (CKeyword* source : sources) {
        auto* copy = new CKeyword(source);
        copy->setInternalPath(source->path());
        copies.append(copy);
    }
    return copies;
}

class KeywordCommandsTest : public KeywordFixture
{
protected:
    CKeywordsController& people()
    {
        writeKeywordFile([](CKeyword* root) {
            CKeyword* people = add(root, QStringLiteral("People"));
            CKeyword* alice = add(people, QStringLiteral("Alice"));
            add(alice, QStringLiteral("Kids"));
            add(people, QStringLiteral("Bob"));
            add(people, QStringLiteral("Carol"));
            add(root, QStringLiteral("Places"));
        });
        return open();
    }
    CKeyword* at(const char* path) { return controller().findKeyword(QString::fromUtf8(path)); }
};

TEST_F(KeywordCommandsTest, NewKeywordsTakeTheFirstFreeGeneratedName)
{
    const struct
    {
        QStringList siblings;
        const char* expected;
    } cases[] = {
        {{}, "New Keyword"},
        {{QStringLiteral("New Keyword")}, "New Keyword 2"},
        {{QStringLiteral("New Keyword"), QStringLiteral("New Keyword 2")}, "New Keyword 3"},
        {{QStringLiteral("New Keyword"), QStringLiteral("New Keyword 3")}, "New Keyword 2"},
        {{QStringLiteral("new keyword")}, "New Keyword"},
    };
    for (const auto& each : cases) {
        CKeyword parent;
        for (const QString& name : each.siblings)
            add(&parent, name);
        EXPECT_EQ(CKeywordAddCmd::newKeywordName(&parent), QString::fromUtf8(each.expected));
    }
}

TEST_F(KeywordCommandsTest, AddsUndoByPathAndEachRedoInsertsAFreshKeywordAndOpensIt)
{
    CKeywordsController& tree = people();
    tree.pushAddKeyword(at(";People"));
    CKeyword* made = at(";People;New Keyword");
    ASSERT_NE(made, nullptr);
    // The rename is its own step above the add, so the add's path fits again
    // when its turn comes.
    tree.setKeywordName(made, QStringLiteral("Dave"));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("rename keyword"));
    Commander::instance()->undo();
    Commander::instance()->undo();
    EXPECT_EQ(at(";People;New Keyword"), nullptr);
    EXPECT_EQ(at(";People;Dave"), nullptr);
    Commander::instance()->redo();
    EXPECT_NE(at(";People;New Keyword"), nullptr);
    EXPECT_EQ(view().edited, (QStringList{QStringLiteral(";People;New Keyword"), QStringLiteral(";People;New Keyword")}));
    Commander::instance()->redo();
    EXPECT_NE(at(";People;Dave"), nullptr);

    // Dropped copies: refused when a name is taken or given twice.
    const int index = Commander::instance()->index();
    EXPECT_FALSE(tree.addKeywords(droppedCopies({at(";People;Bob"), at(";Places")}), at(";People"), 0));
    EXPECT_FALSE(tree.addKeywords(droppedCopies({at(";Places"), at(";Places")}), at(";People;Bob"), 0));
    EXPECT_EQ(Commander::instance()->index(), index);
    ASSERT_TRUE(tree.addKeywords(droppedCopies({at(";People;Alice"), at(";Places")}), at(";People;Bob"), 0));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("add keywords"));
    EXPECT_EQ(dump(at(";People;Bob")), QStringLiteral("Alice\n  Kids\nPlaces\n"));
    Commander::instance()->undo();
    EXPECT_EQ(at(";People;Bob")->childCount(), 0);
}

TEST_F(KeywordCommandsTest, MovesThatWouldBreakTheTreeOrClashAreRefused)
{
    CKeywordsController& tree = people();
    const QByteArray before = document(tree.getRoot());
    const struct
    {
        const char* name;
        QList<const char*> sources;
        const char* target;
    } refused[] = {
        {"onto its own parent", {";People;Bob"}, ";People"},
        {"under a parent with that name", {";People;Alice;Kids"}, ";People;Alice"},
        {"under itself", {";People"}, ";People"},
        {"under its grandchild", {";People"}, ";People;Alice;Kids"},
        {"two of one name", {";People;Alice;Kids", ";People;Alice"}, ";Places"},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.name);
        QList<CKeyword*> sources;
        for (const char* path : each.sources)
            sources.append(at(path));
        QList<QObject*> copies = droppedCopies(sources);
        if (QString::fromUtf8(each.name) == QLatin1String("two of one name"))
            static_cast<CKeyword*>(copies.at(1))->setName(QStringLiteral("Kids"));
        EXPECT_FALSE(tree.moveKeywords(copies, at(each.target), -1));
        EXPECT_EQ(Commander::instance()->count(), 0);
        EXPECT_EQ(document(tree.getRoot()), before);
    }
    // A source that is gone.
    QList<QObject*> ghost{new CKeyword(QStringLiteral("Ghost"))};
    static_cast<CKeyword*>(ghost.first())->setInternalPath(QStringLiteral(";People;Ghost"));
    EXPECT_FALSE(tree.moveKeywords(ghost, at(";Places"), -1));

    // Two siblings listed against their row order come back where they were.
    ASSERT_TRUE(tree.moveKeywords(droppedCopies({at(";People;Carol"), at(";People;Alice")}), at(";Places"), -1));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("move keywords"));
    EXPECT_EQ(dump(tree.getRoot()), QStringLiteral("People\n  Bob\nPlaces\n  Carol\n  Alice\n    Kids\n"));
    Commander::instance()->undo();
    EXPECT_EQ(document(tree.getRoot()), before);
    // A moved keyword's name taken by then: the undo fails and keeps its place.
    Commander::instance()->redo();
    CKeyword* carol = at(";Places;Carol");
    ASSERT_NE(carol, nullptr);
    QList<CKeyword*> other{new CKeyword(QStringLiteral("Carol"))};
    tree.doAddKeywords(at(";People"), other, -1);
    tree.setItemName(carol, QStringLiteral("Caroline"));
    const int index = Commander::instance()->index();
    Commander::instance()->undo();
    EXPECT_EQ(Commander::instance()->index(), index);
}

TEST_F(KeywordCommandsTest, RemovalsKeepOnlyAncestorsAndRestoreWholeSubtrees)
{
    CKeywordsController& tree = people();
    const QByteArray before = document(tree.getRoot());
    EXPECT_EQ(CKeywordRemoveCmd::pruneKeywords({at(";People;Alice;Kids"), at(";People;Bob"), at(";People")}),
              QList<CKeyword*>{at(";People")});
    const struct
    {
        QList<const char*> paths;
        const char* text;
        const char* left;
    } cases[] = {
        {{";People;Bob"}, "remove keyword", "People\n  Alice\n    Kids\n  Carol\nPlaces\n"},
        {{";People;Alice", ";People;Alice;Kids"}, "remove keywords", "People\n  Bob\n  Carol\nPlaces\n"},
        {{";People;Carol", ";People;Alice"}, "remove keywords", "People\n  Bob\nPlaces\n"},
    };
    for (const auto& each : cases) {
        QList<CKeyword*> keywords;
        for (const char* path : each.paths)
            keywords.append(at(path));
        tree.pushRemoveKeywords(keywords);
        EXPECT_EQ(Commander::instance()->undoText(), QString::fromUtf8(each.text));
        EXPECT_EQ(dump(tree.getRoot()), QString::fromUtf8(each.left));
        Commander::instance()->undo();
        EXPECT_EQ(document(tree.getRoot()), before);
        // Undone and done again many times, each with new copies.
        Commander::instance()->redo();
        Commander::instance()->undo();
        EXPECT_EQ(document(tree.getRoot()), before);
    }
}

TEST_F(KeywordCommandsTest, RenamesFlagsAndShortcutsUndoByTheirCurrentPath)
{
    CKeywordsController& tree = people();
    tree.setKeywordName(at(";People;Alice"), QStringLiteral("Alicia"));
    EXPECT_EQ(at(";People;Alicia;Kids")->internalPath(), QStringLiteral(";People;Alicia;Kids"));
    Commander::instance()->undo();
    EXPECT_NE(at(";People;Alice;Kids"), nullptr);
    EXPECT_EQ(at(";People;Alicia"), nullptr);
    // Unchanged names push nothing; others are normalised.
    tree.setKeywordName(at(";People;Bob"), QStringLiteral("Bob"));
    EXPECT_FALSE(Commander::instance()->canUndo());
    tree.setKeywordName(at(";People;Bob"), QStringLiteral("  Bob   Smith "));
    EXPECT_NE(at(";People;Bob Smith"), nullptr);

    tree.setKeywordPrivate(QStringLiteral(";Places"), true);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("keyword private state"));
    EXPECT_TRUE(at(";Places")->isPrivate());
    Commander::instance()->undo();
    EXPECT_FALSE(at(";Places")->isPrivate());

    tree.setKeywordHotkey(QStringLiteral(";Places"), QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("keyword shortcut"));
    Commander::instance()->undo();
    EXPECT_TRUE(at(";Places")->hotkey().isEmpty());
    // A path that finds nothing: the command never enters the stack.
    const int count = Commander::instance()->count();
    tree.setKeywordPrivate(QStringLiteral(";Nowhere"), true);
    tree.setKeywordHotkey(QStringLiteral(";Nowhere"), QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    EXPECT_EQ(Commander::instance()->count(), count);
}

// Random edits of every kind, with undo, redo and jumps between them. At
// each stack position the tree (names, flags, shortcuts, order) is the one
// first seen there, stored paths follow computed ones, the model stays
// consistent, and undoing everything gives back the file byte for byte.
TEST_F(KeywordCommandsTest, RandomEditsUndoAndRedoToTheTreeFirstSeenAtEachPosition)
{
    CKeywordsController& tree = people();
    const QByteArray initialFile = [] {
        QFile file(CKeywordsController::keywordFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QAbstractItemModelTester tester(view().keywordModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    BUndoStack* stack = Commander::instance();
    stack->setUndoLimit(0);
    QRandomGenerator random(20261219);
    QMap<int, QByteArray> seen;
    seen.insert(0, document(tree.getRoot()));
    int fresh = 0;
    // How often an edit entered the stack, and a move over it was checked:
    // a run that refused everything would prove nothing.
    int pushed = 0;
    int compared = 0;

    const auto all = [&tree] {
        QList<CKeyword*> keywords;
        QList<CKeyword*> pending{tree.getRoot()};
        while (!pending.isEmpty()) {
            CKeyword* next = pending.takeFirst();
            for (CKeyword* child : next->children()) {
                keywords.append(child);
                pending.append(child);
            }
        }
        return keywords;
    };
    const auto any = [&](bool rootToo) -> CKeyword* {
        const QList<CKeyword*> keywords = all();
        if (keywords.isEmpty())
            return tree.getRoot();
        const int pick = random.bounded(int(keywords.size()) + (rootToo ? 1 : 0));
        return pick < keywords.size() ? keywords.at(pick) : tree.getRoot();
    };
    const auto some = [&]() {
        QList<CKeyword*> picked;
        const int wanted = 1 + random.bounded(3);
        for (int i = 0; i < wanted && !all().isEmpty(); ++i)
            picked.append(any(false));
        return picked;
    };

    for (int step = 0; step < 600; ++step) {
        const int before = stack->index();
        const int choice = random.bounded(12);
        bool edit = true;
        switch (choice) {
        case 0:
        case 1:
            tree.pushAddKeyword(any(true));
            break;
        case 2:
            if (CKeyword* keyword = any(false); keyword && keyword != tree.getRoot())
                tree.setKeywordName(keyword, QStringLiteral("K%1").arg(++fresh));
            break;
        case 3: {
            const QList<CKeyword*> sources = some();
            if (!sources.isEmpty())
                tree.moveKeywords(droppedCopies(sources), any(true), random.bounded(3) - 1);
            break;
        }
        case 4: {
            const QList<CKeyword*> sources = some();
            if (!sources.isEmpty())
                tree.addKeywords(droppedCopies(sources), any(true), random.bounded(3) - 1);
            break;
        }
        case 5: {
            const QList<CKeyword*> doomed = some();
            if (!doomed.isEmpty())
                tree.pushRemoveKeywords(doomed);
            break;
        }
        case 6:
            if (CKeyword* keyword = any(false); keyword && keyword != tree.getRoot())
                tree.setKeywordPrivate(keyword->path(), !keyword->isPrivate());
            break;
        case 7:
            if (CKeyword* keyword = any(false); keyword && keyword != tree.getRoot()) {
                const int key = random.bounded(4);
                tree.setKeywordHotkey(keyword->path(), key == 0 ? QKeySequence()
                                                                : QKeySequence(QStringLiteral("Ctrl+Alt+%1").arg(key)));
            }
            break;
        case 8:
        case 9:
            stack->undo();
            edit = false;
            break;
        case 10:
            stack->redo();
            edit = false;
            break;
        default:
            stack->setIndex(random.bounded(stack->count() + 1));
            edit = false;
            break;
        }
        const int now = stack->index();
        if (edit && now != before) {
            ASSERT_EQ(now, before + 1) << "step " << step;
            // A push cuts the redo branch: what was seen past it is gone.
            for (auto it = seen.begin(); it != seen.end();)
                it = it.key() >= now ? seen.erase(it) : std::next(it);
            seen.insert(now, document(tree.getRoot()));
            ++pushed;
        } else {
            compared += edit ? 0 : 1;
            ASSERT_TRUE(seen.contains(now)) << "step " << step;
            ASSERT_EQ(document(tree.getRoot()), seen.value(now)) << "step " << step << " choice " << choice;
        }
        ASSERT_TRUE(pathsStored(tree.getRoot())) << "step " << step;
    }
    EXPECT_GT(pushed, 200);
    EXPECT_GT(compared, 150);

    stack->setIndex(0);
    EXPECT_EQ(document(tree.getRoot()), seen.value(0));
    ASSERT_TRUE(tree.saveKeywords());
    QFile file(CKeywordsController::keywordFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), initialFile);
    // The furthest state written and read back is the same document.
    stack->setIndex(stack->count());
    const QByteArray last = document(tree.getRoot());
    ASSERT_TRUE(tree.saveKeywords());
    EXPECT_EQ(document(open().getRoot()), last);
}

} // namespace
