// The metadata-set commands through the controller on the command hub: new
// and dropped sets take free names, removals come back at their rows, moves
// and renames undo by name, the undo texts, and a seeded run of mixed edits
// with undo, redo and jumps checked at every stack position.
#include "MetadataSetFixture.h"

#include "commands/bulk/IptcDataSetCommands.h"
#include "commands/selection/Commander.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "ui/metadata/CIptcDataSetModel.h"

#include <QLineEdit>
#include <QMap>
#include <QRandomGenerator>
#include <QTreeView>

namespace {

using namespace metadatatest;

class MetadataSetCommandsTest : public MetadataSetFixture
{
protected:
    Commander& hub() { return *Commander::instance(); }
    void openWith(const SetList& list)
    {
        writeSetsFile(list);
        openManager();
        showManager();
    }
    static QList<QObject*> droppedSets(const QStringList& names)
    {
        QList<QObject*> list;
        for (const QString& name : names) {
            auto* set = new CIptcDataSet(name);
            set->setIptcDataList({QStringLiteral(";City")});
            list.append(set);
        }
        return list;
    }
    QString names()
    {
        QStringList list;
        for (const CIptcDataSet* set : sets().sets())
            list << set->name();
        return list.join(QLatin1Char(','));
    }
};

TEST_F(MetadataSetCommandsTest, NewAndDroppedSetsTakeFreeNamesAndTheirTexts)
{
    openWith({{QStringLiteral("New Set"), {}}, {QStringLiteral("New Set 2"), {}}, {QStringLiteral("Travel"), {}},
              {QStringLiteral("Travel 2"), {}}});
    sets().addSet();
    EXPECT_EQ(names(), QStringLiteral("New Set,New Set 2,Travel,Travel 2,New Set 3"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("add Iptc Data set"));
    QTreeView* tree = manager().view()->form().setsTreeView;
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("New Set 3")) << "its name editor opened";
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("New Set 3"));
    hub().undo();
    EXPECT_EQ(names(), QStringLiteral("New Set,New Set 2,Travel,Travel 2"));
    hub().redo();
    EXPECT_EQ(names(), QStringLiteral("New Set,New Set 2,Travel,Travel 2,New Set 3"));

    // Two dropped "Travel": unique against the list and within the drop.
    ASSERT_TRUE(sets().addSets(droppedSets({QStringLiteral("Travel"), QStringLiteral("Travel")}), 1));
    EXPECT_EQ(names(), QStringLiteral("New Set,Travel 3,Travel 4,New Set 2,Travel,Travel 2,New Set 3"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("add Iptc Data sets"));
    ASSERT_TRUE(sets().addSets(droppedSets({QStringLiteral("Solo")}), -1));
    EXPECT_EQ(hub().undoText(), QStringLiteral("add Iptc Data set"));
    hub().undo();
    hub().undo();
    EXPECT_EQ(names(), QStringLiteral("New Set,New Set 2,Travel,Travel 2,New Set 3"));

    // Invalid drops push nothing.
    const int steps = hub().count();
    EXPECT_FALSE(sets().addSets({}, -1));
    EXPECT_FALSE(sets().addSets({new QObject}, -1));
    EXPECT_FALSE(sets().addIptcData({new QObject}, sets().getSet(0), -1));
    EXPECT_FALSE(sets().addIptcData({}, sets().getSet(0), -1));
    EXPECT_EQ(hub().count(), steps);

    ASSERT_TRUE(sets().addIptcData({field(QStringLiteral("City")), field(QStringLiteral("State"))}, sets().getSet(0), -1));
    EXPECT_EQ(hub().undoText(), QStringLiteral("add IptcData to set"));
    ASSERT_TRUE(sets().moveSets(droppedSets({QStringLiteral("Travel")}), 0));
    EXPECT_EQ(hub().undoText(), QStringLiteral("move IptcData set"));
    ASSERT_TRUE(sets().moveSets(droppedSets({QStringLiteral("Travel"), QStringLiteral("New Set")}), 0));
    EXPECT_EQ(hub().undoText(), QStringLiteral("move IptcData sets"));
    sets().setName(sets().getSet(0), QStringLiteral("Renamed"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("rename set"));
}

TEST_F(MetadataSetCommandsTest, RemovalsComeBackAtTheirRowsAndMovesUndoTheWholeOrder)
{
    openWith({{QStringLiteral("A"), {QStringLiteral(";City"), QStringLiteral(";State"), QStringLiteral(";Country")}},
              {QStringLiteral("B"), {QStringLiteral(";City"), QStringLiteral(";title")}},
              {QStringLiteral("C"), {QStringLiteral(";rating")}}});
    const QString start = setsDump();
    CIptcDataSet* a = sets().findSet(QStringLiteral("A"));
    CIptcDataSet* b = sets().findSet(QStringLiteral("B"));
    // A with two of its own fields, and B's first field: A is recorded
    // alone, B's field on its own.
    hub().push(new CIptcDataSetRemoveCmd(&sets(), {a}, {a->entry(0), a->entry(2), b->entry(0)}));
    EXPECT_EQ(setsDump(), QStringLiteral("B: ;title | C: ;rating"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("remove Iptc Data sets"));
    hub().undo();
    EXPECT_EQ(setsDump(), start) << "each field once, at its place";
    EXPECT_EQ(sets().findSet(QStringLiteral("A"))->entry(1)->label(), QStringLiteral("IPTC:State"));
    hub().redo();
    hub().undo();
    EXPECT_EQ(setsDump(), start);

    // Fields without their set come back at their positions.
    a = sets().findSet(QStringLiteral("A"));
    hub().push(new CIptcDataSetRemoveCmd(&sets(), {}, {a->entry(1), a->entry(2)}));
    EXPECT_EQ(setsDump(), QStringLiteral("A: ;City | B: ;City, ;title | C: ;rating"));
    hub().undo();
    EXPECT_EQ(setsDump(), start);

    // Two sets moved to the top come in reverse order, to the end in list
    // order; undo brings back every set's row.
    ASSERT_TRUE(sets().moveSets({new CIptcDataSet(QStringLiteral("C")), new CIptcDataSet(QStringLiteral("B"))}, 0));
    EXPECT_EQ(names(), QStringLiteral("B,C,A"));
    ASSERT_TRUE(sets().moveSets({new CIptcDataSet(QStringLiteral("B")), new CIptcDataSet(QStringLiteral("C"))}, -1));
    EXPECT_EQ(names(), QStringLiteral("A,B,C"));
    ASSERT_TRUE(sets().moveSets({new CIptcDataSet(QStringLiteral("A"))}, 2));
    EXPECT_EQ(names(), QStringLiteral("B,C,A"));
    hub().undo();
    hub().undo();
    EXPECT_EQ(names(), QStringLiteral("B,C,A"));
    hub().undo();
    EXPECT_EQ(names(), QStringLiteral("A,B,C"));

    // A rename is undone by the new name; a later rename of the set under
    // it makes the undo fail rather than touch another set.
    sets().setName(sets().getSet(0), QStringLiteral("Z"));
    EXPECT_EQ(names(), QStringLiteral("Z,B,C"));
    hub().undo();
    EXPECT_EQ(names(), QStringLiteral("A,B,C"));
    hub().redo();
    sets().setItemName(sets().getSet(0), QStringLiteral("Y"));
    hub().undo();
    EXPECT_EQ(names(), QStringLiteral("Y,B,C"));
}

// One seeded run of set edits (new sets, clashing drops, moves, renames,
// fields in and out, removals) with undo, redo and jumps. At every stack
// position the sets equal what was first seen there, and the copy published
// for other threads equals the live sets.
TEST_F(MetadataSetCommandsTest, ASeededRunOfMixedEditsKeepsEveryStackPositionExact)
{
    openWith({{QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";Country")}},
              {QStringLiteral("Camera"), {QStringLiteral(";TIFFTAG_MAKE"), QStringLiteral(";lens")}}});
    const QStringList fieldIds{QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("title"),
                               QStringLiteral("rating"), QStringLiteral("filename"), QStringLiteral("TIFFTAG_ISO")};
    QRandomGenerator random(1590);
    QMap<int, QByteArray> seen;
    const auto check = [&](int step) {
        const QByteArray now = setsDocument();
        const int at = hub().index();
        if (!seen.contains(at))
            seen.insert(at, now);
        ASSERT_EQ(QString::fromUtf8(seen.value(at)), QString::fromUtf8(now)) << "step " << step << " index " << at;
        ASSERT_EQ(snapshotDump(), setsDump()) << "step " << step;
    };
    check(-1);
    for (int step = 0; step < 300; ++step) {
        CIptcDataSet* someSet = sets().setCount() ? sets().getSet(random.bounded(sets().setCount())) : nullptr;
        const int kind = random.bounded(8);
        const int before = hub().index();
        SCOPED_TRACE(QStringLiteral("step %1, edit %2, before: %3").arg(step).arg(kind).arg(setsDump()).toStdString());
        switch (kind) {
        case 0:
            sets().addSet();
            break;
        case 1:
            sets().addSets(droppedSets({QStringLiteral("Travel"), someSet ? someSet->name() : QStringLiteral("Travel")}),
                           random.bounded(-1, sets().setCount() + 1));
            break;
        case 2:
            if (someSet)
                sets().moveSets({new CIptcDataSet(someSet->name())}, random.bounded(-1, sets().setCount() + 1));
            break;
        case 3:
            if (someSet)
                sets().setName(someSet, QStringLiteral("S") + QString::number(random.bounded(5)));
            break;
        case 4:
            if (someSet)
                sets().addIptcData({field(fieldIds.at(random.bounded(fieldIds.size())))}, someSet,
                                   random.bounded(-1, someSet->entryCount() + 1));
            break;
        case 5:
            if (someSet) {
                QList<CIptcData*> entries;
                if (someSet->entryCount())
                    entries.append(someSet->entry(random.bounded(someSet->entryCount())));
                hub().push(new CIptcDataSetRemoveCmd(&sets(), random.bounded(3) == 0 ? QList<CIptcDataSet*>{someSet}
                                                                                     : QList<CIptcDataSet*>{},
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
        if (kind < 6 && hub().index() != before) {
            for (auto it = seen.begin(); it != seen.end();)
                it = it.key() >= hub().index() ? seen.erase(it) : std::next(it);
        }
        check(step);
        if (HasFatalFailure())
            return;
    }
    const QByteArray last = setsDocument();
    ASSERT_TRUE(sets().saveSets());
    openManager();
    EXPECT_EQ(setsDocument(), last);
}

} // namespace
