// The keyword-set commands on the real controller and command hub: names of
// new and dropped sets, undo texts, sets dropped at the end in list order,
// removal of sets with their entries and of single entries, the order a
// move's undo restores, and a seeded random run of tree and set edits with
// undo, redo and jumps, checked at every stack position against what was
// first seen there.
#include "keywords/KeywordSetFixture.h"

#include "commands/bulk/KeywordSetCommands.h"
#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/keywords/CKeywordSetModel.h"


#include <QItemSelectionModel>
#include <QMap>
#include <QTreeView>
#include <QRandomGenerator>

#include <iterator>

using namespace keywordtest;

namespace {

QList<QObject*> droppedSets(const QStringList& names)
{
    QList<QObject*> sets;
    for (const QString& name : names) {
        auto* set = new CKeywordSet(name);
        set->setKeywordList({QStringLiteral(";Places;Paris")});
        sets.append(set);
    }
    return sets;
}

QList<QObject*> droppedKeywords(CKeywordsController& tree, const QStringList& paths)
{
    QList<QObject*> keywords;
    for (const QString& path : paths) {
        auto* copy = new CKeyword(tree.findKeyword(path));
        copy->setInternalPath(path);
        keywords.append(copy);
    }
    return keywords;
}

class KeywordSetCommandsTest : public KeywordSetFixture
{
protected:
    void SetUp() override
    {
        KeywordSetFixture::SetUp();
        writePeopleTree();
    }
    void openWith(const QList<QPair<QString, QStringList>>& list)
    {
        writeSetsFile(list);
        openManager();
    }
    Commander& hub() { return *Commander::instance(); }
};

TEST_F(KeywordSetCommandsTest, NewAndDroppedSetsTakeFreeNamesAndTheirTexts)
{
    openWith({{QStringLiteral("New Set"), {}}, {QStringLiteral("New Set 2"), {}}, {QStringLiteral("Travel"), {}}});
    sets().addSet();
    EXPECT_EQ(sets().getSet(3)->name(), QStringLiteral("New Set 3"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("add keyword set"));
    // The new set's name editor is open.
    EXPECT_TRUE(manager().view()->setsTree()->isPersistentEditorOpen(QModelIndex()) ||
                manager().view()->setsTree()->currentIndex() == manager().view()->keywordSetModel()->index(3, 0));

    // Two "Travel" in one drop: unique against the list and each other.
    ASSERT_TRUE(sets().addSets(droppedSets({QStringLiteral("Travel"), QStringLiteral("Travel")}), 1));
    EXPECT_EQ(hub().undoText(), QStringLiteral("add keyword sets"));
    EXPECT_EQ(setsDump(), QStringLiteral("New Set:  | Travel 2: ;Places;Paris | Travel 3: ;Places;Paris | New Set 2:  | "
                                         "Travel:  | New Set 3: "));
    // Name-keyed undo removes those two, not the older Travel.
    hub().undo();
    EXPECT_EQ(setsDump(), QStringLiteral("New Set:  | New Set 2:  | Travel:  | New Set 3: "));

    // Three dropped after the last set keep their list order.
    ASSERT_TRUE(sets().addSets(droppedSets({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}), -1));
    EXPECT_EQ(setsDump(), QStringLiteral("New Set:  | New Set 2:  | Travel:  | New Set 3:  | C: ;Places;Paris | "
                                         "A: ;Places;Paris | B: ;Places;Paris"));

    // Invalid drops push nothing.
    const int steps = hub().count();
    EXPECT_FALSE(sets().addSets({}, 0));
    EXPECT_FALSE(sets().addSets({new CKeyword(QStringLiteral("x"))}, 0));
    EXPECT_FALSE(sets().addKeywords({}, sets().getSet(0), -1));
    EXPECT_EQ(hub().count(), steps);

    const struct
    {
        QStringList paths;
        const char* text;
    } texts[] = {{{QStringLiteral(";People;Bob")}, "add keyword to set"},
                 {{QStringLiteral(";People;Bob"), QStringLiteral(";Places;Paris")}, "add keywords to set"}};
    for (const auto& each : texts) {
        ASSERT_TRUE(sets().addKeywords(droppedKeywords(tree(), each.paths), sets().getSet(0), -1));
        EXPECT_EQ(hub().undoText(), QString::fromUtf8(each.text));
    }
}

TEST_F(KeywordSetCommandsTest, RemovingSetsAndEntriesComesBackAtTheSameRows)
{
    openWith({{QStringLiteral("A"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Bob"), QStringLiteral(";Places;Paris")}},
              {QStringLiteral("B"), {QStringLiteral(";People;Bob")}},
              {QStringLiteral("C"), {QStringLiteral(";Places;Paris")}}});
    const QString start = setsDump();
    // A set and one of its own entries, given in reverse row order, with an
    // entry of another set: the set's entry goes with the set.
    CKeywordSet* a = sets().getSet(0);
    CKeywordSet* c = sets().getSet(2);
    // Only the entries of a removed set go with it, not others of its path.
    CKWSetRemoveCmd probe(&sets(), {c, a}, {a->keyword(1), sets().getSet(1)->keyword(0)});
    EXPECT_EQ(probe.pruneKeywords({a->keyword(1), sets().getSet(1)->keyword(0)}),
              QList<CKeyword*>{sets().getSet(1)->keyword(0)});
    hub().push(new CKWSetRemoveCmd(&sets(), {c, a}, {a->keyword(1), sets().getSet(1)->keyword(0)}));
    EXPECT_EQ(hub().undoText(), QStringLiteral("remove keyword sets"));
    EXPECT_EQ(setsDump(), QStringLiteral("B: "));
    hub().undo();
    EXPECT_EQ(setsDump(), start);
    hub().redo();
    EXPECT_EQ(setsDump(), QStringLiteral("B: "));
    hub().undo();

    // One entry out of the middle of a set.
    const int length = hub().index();
    manager().view()->setsTree()->selectionModel()->select(
        manager().view()->keywordSetModel()->createModelIndex(nullptr, sets().getSet(0)->keyword(1)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sets().removeSets();
    EXPECT_EQ(setsDump(), QStringLiteral("A: ;People;Alice, ;Places;Paris | B: ;People;Bob[Ctrl+Alt+B] | C: ;Places;Paris"));
    hub().undo();
    EXPECT_EQ(setsDump(), start);
    EXPECT_EQ(hub().index(), length);
    EXPECT_TRUE(countsExact());
}

TEST_F(KeywordSetCommandsTest, MovesRenamesAndShortcutsUndoByName)
{
    openWith({{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}, {QStringLiteral("C"), {}}, {QStringLiteral("D"), {}}});
    const auto order = [this] {
        QStringList names;
        for (const CKeywordSet* set : sets().sets())
            names.append(set->name());
        return names.join(QString());
    };
    QList<QObject*> dragged = droppedSets({QStringLiteral("C"), QStringLiteral("D")});
    ASSERT_TRUE(sets().moveSets(dragged, 0));
    EXPECT_EQ(hub().undoText(), QStringLiteral("move keyword sets"));
    EXPECT_EQ(order(), QStringLiteral("DCAB"));
    ASSERT_TRUE(sets().moveSets(droppedSets({QStringLiteral("D"), QStringLiteral("A")}), -1));
    EXPECT_EQ(order(), QStringLiteral("CBDA"));
    hub().undo();
    EXPECT_EQ(order(), QStringLiteral("DCAB"));
    hub().undo();
    EXPECT_EQ(order(), QStringLiteral("ABCD"));
    sets().doMoveSet(sets().getSet(0), 2);
    EXPECT_EQ(order(), QStringLiteral("BCAD"));

    const int steps = hub().count();
    sets().setName(sets().getSet(0), QStringLiteral("B"));
    EXPECT_EQ(hub().count(), steps);
    sets().setName(sets().getSet(0), QStringLiteral("Bee"));
    sets().setHotkey(sets().findSet(QStringLiteral("Bee")), QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    EXPECT_EQ(setsDump(), QStringLiteral("Bee[Ctrl+Alt+E]:  | C:  | A:  | D: "));
    hub().undo();
    hub().undo();
    EXPECT_EQ(setsDump(), QStringLiteral("B:  | C:  | A:  | D: "));
}

// One seeded run: tree edits (add, rename of parents, move, remove) and set
// edits (new sets, clashing drops, moves, renames, shortcuts, entries in and
// out) with undo, redo and jumps. At every stack position the tree and sets
// equal what was first seen there; every stored path names a tree keyword;
// the "Sets" counts are a recount; a save and a reload give the same
// documents.
TEST_F(KeywordSetCommandsTest, ASeededRunOfMixedEditsKeepsEveryStackPositionExact)
{
    openWith({{QStringLiteral("Family"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Alice;Kids;Toys")}},
              {QStringLiteral("Trip"), {QStringLiteral(";Places;Paris"), QStringLiteral(";People;Alice;Kids")}}});
    QRandomGenerator random(4242);
    QMap<int, QPair<QByteArray, QByteArray>> seen;
    const auto snapshot = [this] { return qMakePair(document(tree().getRoot()), setsDocument()); };
    const auto check = [&](int step) {
        const auto now = snapshot();
        const int at = hub().index();
        if (!seen.contains(at))
            seen.insert(at, now);
        ASSERT_EQ(QString::fromUtf8(seen.value(at).first), QString::fromUtf8(now.first)) << "step " << step << " index " << at;
        ASSERT_EQ(QString::fromUtf8(seen.value(at).second), QString::fromUtf8(now.second)) << "step " << step << " index " << at;
        ASSERT_TRUE(entriesInTree()) << "step " << step;
        ASSERT_TRUE(countsExact()) << "step " << step;
    };
    const auto allKeywords = [this] {
        QList<CKeyword*> list;
        QList<CKeyword*> pending = tree().getRoot()->children();
        while (!pending.isEmpty()) {
            CKeyword* node = pending.takeFirst();
            list.append(node);
            pending.append(node->children());
        }
        return list;
    };
    check(-1);
    for (int step = 0; step < 240; ++step) {
        const QList<CKeyword*> keywords = allKeywords();
        CKeyword* someKeyword = keywords.isEmpty() ? nullptr : keywords.at(random.bounded(keywords.size()));
        CKeywordSet* someSet = sets().setCount() ? sets().getSet(random.bounded(sets().setCount())) : nullptr;
        const int kind = random.bounded(12);
        const int before = hub().index();
        SCOPED_TRACE(QStringLiteral("step %1, edit %2, before: %3").arg(step).arg(kind).arg(setsDump()).toStdString());
        switch (kind) {
        case 0:
            tree().pushAddKeyword(someKeyword ? someKeyword : tree().getRoot());
            break;
        case 1:
            if (someKeyword && someKeyword->childCount())
                tree().setKeywordName(someKeyword, someKeyword->name() + QLatin1Char('x'));
            break;
        case 2:
            if (someKeyword && keywords.size() > 1) {
                CKeyword* target = keywords.at(random.bounded(keywords.size()));
                auto* copy = new CKeyword(someKeyword);
                copy->setInternalPath(someKeyword->path());
                tree().moveKeywords({copy}, random.bounded(3) == 0 ? tree().getRoot() : target, -1);
            }
            break;
        case 3:
            if (someKeyword && random.bounded(3) == 0)
                tree().pushRemoveKeywords({someKeyword});
            break;
        case 4:
            sets().addSet();
            break;
        case 5:
            sets().addSets(droppedSets({QStringLiteral("Trip"), someSet ? someSet->name() : QStringLiteral("Trip")}),
                           random.bounded(-1, sets().setCount() + 1));
            break;
        case 6:
            if (someSet)
                sets().moveSets(droppedSets({someSet->name()}), random.bounded(-1, sets().setCount() + 1));
            break;
        case 7:
            if (someSet)
                sets().setName(someSet, QStringLiteral("S") + QString::number(random.bounded(6)));
            break;
        case 8:
            if (someSet)
                sets().setHotkey(someSet, random.bounded(2) ? QKeySequence() : QKeySequence(QStringLiteral("Ctrl+Alt+%1").arg(QChar('A' + random.bounded(5)))));
            break;
        case 9:
            if (someSet && someKeyword)
                sets().addKeywords(droppedKeywords(tree(), {someKeyword->path()}), someSet,
                                   random.bounded(-1, someSet->keywordCount() + 1));
            break;
        case 10:
            if (someSet) {
                QList<CKeyword*> entries;
                if (someSet->keywordCount())
                    entries.append(someSet->keyword(random.bounded(someSet->keywordCount())));
                hub().push(new CKWSetRemoveCmd(&sets(), random.bounded(3) == 0 ? QList<CKeywordSet*>{someSet}
                                                                               : QList<CKeywordSet*>{},
                                               entries));
            }
            break;
        default:
            if (random.bounded(2))
                hub().undo();
            else if (random.bounded(3) == 0)
                hub().setIndex(random.bounded(hub().count() + 1));
            else
                hub().redo();
            break;
        }
        // A new step replaces the positions of the redo tail it cut off.
        if (kind < 11 && hub().index() != before) {
            for (auto it = seen.begin(); it != seen.end();)
                it = it.key() >= hub().index() ? seen.erase(it) : std::next(it);
        }
        check(step);
        if (HasFatalFailure())
            return;
    }
    // The files read back as they were written.
    const auto last = snapshot();
    manager().save();
    openManager();
    EXPECT_EQ(document(tree().getRoot()), last.first);
    EXPECT_EQ(setsDocument(), last.second);
}

} // namespace
