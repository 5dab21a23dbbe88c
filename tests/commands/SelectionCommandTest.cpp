// Selection commands: state before and after, the live list found by uid,
// the hot version that follows, and snapshots shared between commands.
#include "commands/BUndoStack.h"
#include "commands/SelectionCommand.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

SelectionRecord rec(quint64 n, quint32 flags = SelectionRecord::Visible)
{
    SelectionRecord record(HID(1, n), DbID(1, 1), DbID(1, 100 + n));
    record.flags = flags;
    return record;
}

QList<quint64> handles(const SelectionList& list)
{
    QList<quint64> out;
    for (const SelectionRecord& r : list.selected())
        out << r.hid.handle();
    return out;
}

class HotVersions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectionCommand::installHotVersionHook([this](const DbID& id) { hot << id; });
    }
    void TearDown() override { SelectionCommand::installHotVersionHook(nullptr); }

    void select(SelectionList& list, const QList<SelectionRecord>& records, quint64 hotHandle)
    {
        list.beginChange();
        list.setList(records);
        list.setHot(HID(1, hotHandle), true);
        list.endChange();
    }

    QList<DbID> hot;
};

} // namespace

TEST_F(HotVersions, EditUndoRedoMoveTheLiveListAndTheHotVersion)
{
    SelectionList live;
    select(live, {rec(1), rec(2), rec(3)}, 3);
    live.setLastTouched(HID(1, 3));
    BUndoStack stack;

    auto* command = new SelectionCommand(live);
    SelectionList* working = command->workingSelection();
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(handles(*working), handles(live));
    working->removeItem(HID(1, 3));
    working->addItem(rec(4));
    working->setHot(HID(1, 4), true);
    working->setLastTouched(HID(1, 4));
    EXPECT_EQ(handles(live), QList<quint64>({1, 2, 3})) << "nothing applied before the push";
    EXPECT_TRUE(command->finalize());
    EXPECT_EQ(command->workingSelection(), nullptr);
    ASSERT_TRUE(stack.push(command));

    EXPECT_EQ(handles(live), QList<quint64>({1, 2, 4}));
    EXPECT_EQ(live.hot(), HID(1, 4));
    EXPECT_EQ(live.lastTouched(), HID(1, 4));
    stack.undo();
    EXPECT_EQ(handles(live), QList<quint64>({1, 2, 3}));
    EXPECT_EQ(live.lastTouched(), HID(1, 3));
    EXPECT_EQ(live.hot(), HID(1, 3));
    EXPECT_EQ(hot, QList<DbID>({DbID(1, 104), DbID(1, 103)}));

    // Emptying the selection leaves no hot version; undo brings it back.
    auto* clearAll = new SelectionCommand(live);
    clearAll->workingSelection()->setList({});
    clearAll->finalize();
    stack.push(clearAll);
    EXPECT_TRUE(live.selected().isEmpty());
    EXPECT_EQ(hot.last(), DbID());
    stack.undo();
    EXPECT_EQ(handles(live), QList<quint64>({1, 2, 3}));
    EXPECT_EQ(hot.last(), DbID(1, 103));
}

TEST_F(HotVersions, FinalizeReportsWhetherAnythingChanged)
{
    SelectionList live;
    select(live, {rec(1), rec(2)}, 2);

    SelectionCommand unchanged(live);
    EXPECT_FALSE(unchanged.finalize());
    // Pushed anyway, it sets the same state and hot version again.
    EXPECT_TRUE(unchanged.redo());
    EXPECT_TRUE(unchanged.undo());
    EXPECT_EQ(handles(live), QList<quint64>({1, 2}));
    EXPECT_EQ(hot, QList<DbID>({DbID(1, 102), DbID(1, 102)}));

    SelectionCommand touched(live);
    touched.workingSelection()->setLastTouched(HID(1, 1));
    EXPECT_TRUE(touched.finalize());

    SelectionCommand flagged(live);
    flagged.workingSelection()->setActive(HID(1, 1), true);
    EXPECT_TRUE(flagged.finalize());

    // Destroyed before finalize: the working copy goes with it.
    auto abandoned = std::make_unique<SelectionCommand>(live);
    const int workingUid = abandoned->workingSelection()->uid();
    abandoned.reset();
    EXPECT_EQ(SelectionList::listFromUid(workingUid), nullptr);
}

TEST_F(HotVersions, ClosedBrowserIsSkipped)
{
    auto live = std::make_unique<SelectionList>();
    select(*live, {rec(1)}, 1);
    BUndoStack stack;
    auto* command = new SelectionCommand(*live);
    command->workingSelection()->addItem(rec(2));
    command->finalize();
    stack.push(command);
    hot.clear();
    live.reset();
    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    stack.redo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_TRUE(hot.isEmpty());
}

TEST_F(HotVersions, EqualSelectionsShareOneSnapshot)
{
    QList<SelectionRecord> all;
    for (quint64 n = 1; n <= 500; ++n)
        all << rec(n);
    SelectionList live;
    select(live, all, 1);
    std::vector<std::unique_ptr<SelectionCommand>> commands;
    for (int i = 0; i < 6; ++i) {
        auto command = std::make_unique<SelectionCommand>(live);
        if (i % 2 == 0)
            command->workingSelection()->setList({rec(7)});
        else
            command->workingSelection()->setList(all);
        command->finalize();
        command->redo();
        commands.push_back(std::move(command));
    }
    EXPECT_EQ(live.selected().size(), 500);
    // Every later "all" snapshot is the same data, not an equal copy; so is
    // every "one" snapshot.
    const SelectionRecord* all1 = &commands[1]->recordsAfter().first();
    const SelectionRecord* one = &commands[0]->recordsAfter().first();
    EXPECT_NE(all1, one);
    for (size_t i = 2; i < commands.size(); ++i) {
        const SelectionRecord* expectedBefore = i % 2 ? one : all1;
        const SelectionRecord* expectedAfter = i % 2 ? all1 : one;
        EXPECT_EQ(&commands[i]->recordsBefore().first(), expectedBefore) << i;
        EXPECT_EQ(&commands[i]->recordsAfter().first(), expectedAfter) << i;
    }
}
