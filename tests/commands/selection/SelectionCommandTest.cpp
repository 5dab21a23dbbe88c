// Selection commands: state before and after, the live list found by uid,
// the hot version that follows, and snapshots shared between commands.
#include "commands/undo/BUndoStack.h"
#include "commands/selection/SelectionCommand.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <memory>
#include <tuple>
#include <vector>

namespace {

SelectionRecord selectionCommandRec(quint64 n, quint32 flags = SelectionRecord::Visible)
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
    select(live, {selectionCommandRec(1), selectionCommandRec(2), selectionCommandRec(3)}, 3);
    live.setLastTouched(HID(1, 3));
    BUndoStack stack;

    auto* command = new SelectionCommand(live);
    SelectionList* working = command->workingSelection();
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(handles(*working), handles(live));
    working->removeItem(HID(1, 3));
    working->addItem(selectionCommandRec(4));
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
    select(live, {selectionCommandRec(1), selectionCommandRec(2)}, 2);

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
    select(*live, {selectionCommandRec(1)}, 1);
    BUndoStack stack;
    auto* command = new SelectionCommand(*live);
    command->workingSelection()->addItem(selectionCommandRec(2));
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

// The catalog gate asks a command for the catalogs of the versions selected
// before and after, whether or not the step changed their records: the
// commands built on a selection write to them.
TEST_F(HotVersions, CatalogsCoverTheSelectionBeforeAndAfter)
{
    auto inCatalog = [](quint64 n, quint64 catalog) {
        SelectionRecord record(HID(1, n), DbID(catalog, 1), DbID(catalog, 100 + n));
        record.flags = SelectionRecord::Visible;
        return record;
    };
    SelectionList live;
    select(live, {inCatalog(1, 4), inCatalog(2, 5), inCatalog(3, 5)}, 1);
    EXPECT_EQ(live.catalogs(), QList<quint64>({4, 5}));

    SelectionCommand touched(live);
    touched.workingSelection()->setLastTouched(HID(1, 2));
    ASSERT_TRUE(touched.finalize());
    EXPECT_TRUE(touched.change().isEmpty());
    EXPECT_EQ(touched.catalogs(), QList<quint64>({4, 5}));

    SelectionCommand swapped(live);
    swapped.workingSelection()->removeItem(HID(1, 2));
    swapped.workingSelection()->removeItem(HID(1, 3));
    swapped.workingSelection()->addItem(inCatalog(4, 6));
    ASSERT_TRUE(swapped.finalize());
    EXPECT_EQ(swapped.catalogs(), QList<quint64>({4, 5, 6}));
    swapped.redo();
    EXPECT_EQ(live.catalogs(), QList<quint64>({4, 6}));
    swapped.undo();
    EXPECT_EQ(live.catalogs(), QList<quint64>({4, 5}));
}

// A step over 5,000 selected entries that moves the hot mark keeps the two
// records it changed, and the live list takes it, its undo and its redo in
// place: its records are never copied whole for a step.
TEST_F(HotVersions, AStepKeepsAndTouchesOnlyTheRecordsItChanged)
{
    QList<SelectionRecord> all;
    for (quint64 n = 1; n <= 5000; ++n)
        all << selectionCommandRec(n);
    SelectionList live;
    select(live, all, 1);
    const SelectionRecord* records = &live.selected().first();
    BUndoStack stack;
    for (quint64 step = 2; step <= 4; ++step) {
        auto* command = new SelectionCommand(live);
        command->workingSelection()->setHot(HID(1, step), true);
        ASSERT_TRUE(command->finalize());
        ASSERT_EQ(command->change().before.size(), 2u);
        ASSERT_EQ(command->change().after.size(), 2u);
        EXPECT_EQ(command->change().before[0].hid, HID(1, step - 1));
        EXPECT_TRUE(command->change().before[0].isHot());
        EXPECT_EQ(command->change().after[1].hid, HID(1, step));
        EXPECT_TRUE(command->change().after[1].isHot());
        ASSERT_TRUE(stack.push(command));
        EXPECT_EQ(live.hot(), HID(1, step));
    }
    stack.undo();
    stack.undo();
    EXPECT_EQ(live.hot(), HID(1, 2));
    stack.redo();
    EXPECT_EQ(live.hot(), HID(1, 3));
    EXPECT_EQ(&live.selected().first(), records);
    int hotRecords = 0;
    for (const SelectionRecord& record : live.selected())
        hotRecords += record.isHot();
    EXPECT_EQ(hotRecords, 1);
    EXPECT_TRUE(live.selected().at(2).isHot());
    EXPECT_EQ(live.selected().size(), 5000);

    // Select none keeps what it removed, and its undo puts it back.
    auto* none = new SelectionCommand(live);
    none->workingSelection()->setList({});
    ASSERT_TRUE(none->finalize());
    EXPECT_EQ(none->change().before.size(), 5000u);
    EXPECT_TRUE(none->change().after.empty());
    ASSERT_TRUE(stack.push(none));
    EXPECT_TRUE(live.selected().isEmpty());
    stack.undo();
    EXPECT_EQ(live.selected().size(), 5000);
    EXPECT_EQ(live.hot(), HID(1, 3));
    EXPECT_EQ(live.selected().at(4999).hid, HID(1, 5000)) << "the order comes back";
}

namespace {

// What a selection shows, order numbers aside (an entry selected again by
// an undo takes a new place at the end, as any new selection does).
struct ListState
{
    std::map<std::pair<quint64, quint64>, std::tuple<DbID, DbID, quint32>> records;
    HID hot;
    HID lastTouched;

    bool operator==(const ListState& other) const
    {
        return records == other.records && hot == other.hot && lastTouched == other.lastTouched;
    }
};

ListState stateOf(const SelectionList& list)
{
    ListState state;
    for (const SelectionRecord& r : list.selected())
        state.records[{r.hid.catalog(), r.hid.handle()}] = std::make_tuple(r.parentId, r.id, r.flags);
    state.hot = list.hotness().hid; // a hot mark on an entry not held is no part of it
    state.lastTouched = list.lastTouched();
    return state;
}

// Random edits of a command's working selection over entries 1 to 12.
void randomEdits(SelectionList& working, QRandomGenerator& random)
{
    const int edits = random.bounded(1, 5);
    for (int e = 0; e < edits; ++e) {
        const quint64 n = random.bounded(1, 13);
        const HID hid(1, n);
        switch (random.bounded(9)) {
        case 0: working.addItem(selectionCommandRec(n, random.bounded(16u) & ~quint32(SelectionRecord::Hot))); break;
        case 1: working.removeItem(hid); break;
        case 2: working.setVisible(hid, random.bounded(2)); break;
        case 3: working.setActive(hid, random.bounded(2)); break;
        case 4: working.setHot(hid, random.bounded(3) != 0); break;
        case 5: working.setParentId(hid, DbID(1, random.bounded(1u, 4u))); break;
        case 6: working.setLastTouched(random.bounded(4) ? hid : HID()); break;
        case 7:
            // Commands that read their own result commit part way.
            working.endChange();
            working.beginChange();
            break;
        default: {
            QList<SelectionRecord> next;
            for (const SelectionRecord& r : working.selected()) {
                if (random.bounded(3))
                    next << r;
            }
            next << selectionCommandRec(n, SelectionRecord::Visible | (random.bounded(2) ? int(SelectionRecord::Hot) : 0));
            working.setList(next);
            break;
        }
        }
    }
}

} // namespace

// Random commands on two browsers' lists, pushed, undone and redone in a
// random walk: at every stack index both lists show exactly the selection
// they had when the stack last stood there, and the hot version follows the
// list that moved.
TEST_F(HotVersions, RandomCommandsUndoAndRedoRestoreTheLists)
{
    QRandomGenerator random(20261217);
    SelectionList lists[2];
    for (SelectionList& list : lists)
        select(list, {selectionCommandRec(1), selectionCommandRec(2), selectionCommandRec(3)}, 2);
    BUndoStack stack;
    std::vector<std::pair<ListState, ListState>> states{{stateOf(lists[0]), stateOf(lists[1])}};

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int choice = random.bounded(5);
        int moved = -1;
        if (choice < 2 || !stack.canUndo()) {
            const int which = random.bounded(2);
            auto* command = new SelectionCommand(lists[which]);
            // The same edits on a plain copy give the state the push must
            // leave.
            SelectionList expectedAfter;
            expectedAfter.beginChange();
            expectedAfter.setList(lists[which].selected());
            expectedAfter.endChange();
            expectedAfter.setLastTouched(lists[which].lastTouched());
            expectedAfter.beginChange();
            QRandomGenerator sameEdits = random;
            randomEdits(*command->workingSelection(), random);
            randomEdits(expectedAfter, sameEdits);
            expectedAfter.endChange();
            command->finalize();
            ASSERT_TRUE(stack.push(command));
            ASSERT_TRUE(stateOf(lists[which]) == stateOf(expectedAfter));
            states.resize(size_t(stack.index()));
            states.emplace_back(stateOf(lists[0]), stateOf(lists[1]));
            moved = which;
        } else if (choice < 4) {
            moved = lists[0].uid() == static_cast<const SelectionCommand*>(stack.command(stack.index() - 1))->sourceUid() ? 0 : 1;
            stack.undo();
        } else if (stack.canRedo()) {
            moved = lists[0].uid() == static_cast<const SelectionCommand*>(stack.command(stack.index()))->sourceUid() ? 0 : 1;
            stack.redo();
        }
        const auto& expected = states[size_t(stack.index())];
        ASSERT_TRUE(stateOf(lists[0]) == expected.first);
        ASSERT_TRUE(stateOf(lists[1]) == expected.second);
        if (moved >= 0) {
            ASSERT_EQ(hot.last(), lists[moved].hotness().id);
        }
    }
}

namespace {

// What one list reported in its last detailed signal.
struct ReportedChange
{
    QVector<SelectionRecord> added, removed, changed;
    int reports = 0;
    bool operator==(const ReportedChange& other) const
    {
        return added == other.added && removed == other.removed && changed == other.changed
               && reports == other.reports;
    }
};

SelectionRecord wholeStepRec(quint64 n)
{
    // Two catalogs, so that the lists' catalog counts move too.
    const quint64 catalog = 1 + n % 2;
    SelectionRecord record(HID(catalog, n), DbID(catalog, 7), DbID(catalog, 100 + n));
    record.flags = SelectionRecord::Visible;
    return record;
}

std::vector<SelectionRecord> heldRecords(const SelectionList& list)
{
    const SelectionRecords held = list.selected();
    return std::vector<SelectionRecord>(held.begin(), held.end());
}

QSet<HID> hidsOf(const std::vector<SelectionRecord>& records)
{
    QSet<HID> hids;
    for (const SelectionRecord& record : records)
        hids.insert(record.hid);
    return hids;
}

QSet<HID> hidsOf(const QVector<SelectionRecord>& records)
{
    return hidsOf(std::vector<SelectionRecord>(records.begin(), records.end()));
}

bool ascendingByHid(const QVector<SelectionRecord>& records)
{
    return std::is_sorted(records.begin(), records.end(),
                          [](const SelectionRecord& a, const SelectionRecord& b) { return a.hid < b.hid; });
}

// Whether `after` holds its records in ascending order numbers, each one
// that `before` held as it is (the same entry and number) ahead of every
// one the step brought: an addition takes a new place at the end.
bool additionsFollowKeptRecords(const std::vector<SelectionRecord>& before, const std::vector<SelectionRecord>& after)
{
    std::set<std::tuple<quint64, quint64, quint32>> kept;
    for (const SelectionRecord& record : before)
        kept.emplace(record.hid.catalog(), record.hid.handle(), record.sequence);
    bool brought = false;
    for (size_t i = 0; i < after.size(); ++i) {
        const SelectionRecord& record = after[i];
        if (i > 0 && after[i - 1].sequence >= record.sequence)
            return false;
        const bool held = kept.count({record.hid.catalog(), record.hid.handle(), record.sequence}) > 0;
        if (held && brought)
            return false;
        brought = brought || !held;
    }
    return true;
}

} // namespace

// A browser's select all stages every shown entry in one call and its
// select none every held record at once; a list that takes the same steps
// one record at a time (select all: each entry not held yet, in the shown
// order; none: a removal per held record) must end with the same records,
// order numbers, hot entry and counts after every step and undo or redo,
// and report the same signals. Each report is also checked against the
// lists themselves: what it adds and removes is what changed; and the
// order against the step: what it kept stays ahead of what it brought.
TEST_F(HotVersions, WholeListStepsMatchTheSameStepsTakenRecordByRecord)
{
    const quint32 seed = 20270101;
    QRandomGenerator random(seed);
    constexpr int kEntries = 40;
    SelectionList whole, single;
    BUndoStack wholeStack, singleStack;
    ReportedChange reported[2];
    SelectionList* lists[2] = {&whole, &single};
    for (int k = 0; k < 2; ++k) {
        QObject::connect(
            lists[k],
            qOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                      const QVector<SelectionRecord>&>(&SelectionList::selectionChanged),
            [&reported, k](const QVector<SelectionRecord>& a, const QVector<SelectionRecord>& r,
                           const QVector<SelectionRecord>& c) {
                reported[k].added = a;
                reported[k].removed = r;
                reported[k].changed = c;
                ++reported[k].reports;
            });
    }
    auto clear = [](SelectionList& working, bool wholeList) {
        if (wholeList) {
            working.removeAll();
            return;
        }
        for (const SelectionRecord& record : working.selected())
            working.removeItem(record.hid);
    };
    auto selectAll = [](SelectionList& working, bool wholeList, const std::vector<SelectionRecord>& shown) {
        if (wholeList) {
            working.addItemsNotHeld(shown);
        } else {
            for (const SelectionRecord& record : shown) {
                if (!working.holdsAfterChange(record.hid))
                    working.addItem(record);
            }
        }
        if (working.hot() == HID() && !shown.empty())
            working.setHot(shown.front().hid, true);
        working.setLastTouched(HID());
    };

    for (int step = 0; step < 600; ++step) {
        // The shown order: a random part of the entries in a random order,
        // now and then naming one twice.
        std::vector<SelectionRecord> shown;
        for (int n = 1; n <= kEntries; ++n) {
            if (random.bounded(5) != 0)
                shown.push_back(wholeStepRec(quint64(n)));
        }
        std::shuffle(shown.begin(), shown.end(), std::mt19937(random.generate()));
        if (!shown.empty() && random.bounded(4) == 0)
            shown.push_back(shown.front());
        const quint64 one = random.bounded(1, kEntries + 1);
        const int action = random.bounded(9);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " action " << action);
        const std::vector<SelectionRecord> before = heldRecords(whole);
        for (ReportedChange& r : reported)
            r = ReportedChange();
        if (action == 7) {
            if (wholeStack.canUndo()) {
                wholeStack.undo();
                singleStack.undo();
            }
        } else if (action == 8) {
            if (wholeStack.canRedo()) {
                wholeStack.redo();
                singleStack.redo();
            }
        } else {
            for (int k = 0; k < 2; ++k) {
                auto* command = new SelectionCommand(*lists[k]);
                SelectionList& working = *command->workingSelection();
                const bool wholeList = k == 0;
                const HID hid = wholeStepRec(one).hid;
                switch (action) {
                case 0:
                case 1: selectAll(working, wholeList, shown); break;
                case 2: clear(working, wholeList); working.setLastTouched(HID()); break;
                case 3:
                    // A click on an entry not selected.
                    clear(working, wholeList);
                    working.addItem(wholeStepRec(one));
                    working.setHot(hid, true);
                    working.setLastTouched(hid);
                    break;
                case 4:
                    // A control-click.
                    if (working.holdsAfterChange(hid)) {
                        working.removeItem(hid);
                    } else {
                        working.addItem(wholeStepRec(one));
                        working.setHot(hid, true);
                    }
                    break;
                case 5:
                    // A shift-click: the first part of the shown order.
                    for (size_t i = 0; i < shown.size() / 2; ++i) {
                        if (!working.holdsAfterChange(shown[i].hid))
                            working.addItem(shown[i]);
                    }
                    working.setHot(hid, true);
                    break;
                default:
                    // Select all after a removal in the same step, which it
                    // takes back.
                    working.removeItem(hid);
                    selectAll(working, wholeList, shown);
                    break;
                }
                command->finalize();
                BUndoStack& stack = k == 0 ? wholeStack : singleStack;
                ASSERT_TRUE(stack.push(command));
            }
        }
        ASSERT_EQ(heldRecords(whole), heldRecords(single));
        EXPECT_EQ(whole.hot(), single.hot());
        EXPECT_EQ(whole.hotness().hid, single.hotness().hid);
        EXPECT_EQ(whole.lastTouched(), single.lastTouched());
        EXPECT_EQ(whole.visible().size(), single.visible().size());
        EXPECT_EQ(whole.active().size(), single.active().size());
        EXPECT_EQ(whole.catalogs(), single.catalogs());
        ASSERT_TRUE(reported[0] == reported[1]);
        const std::vector<SelectionRecord> after = heldRecords(whole);
        EXPECT_TRUE(additionsFollowKeptRecords(before, after));
        if (reported[0].reports > 0) {
            EXPECT_EQ(hidsOf(reported[0].added), hidsOf(after) - hidsOf(before));
            EXPECT_EQ(hidsOf(reported[0].removed), hidsOf(before) - hidsOf(after));
            EXPECT_TRUE(ascendingByHid(reported[0].added) && ascendingByHid(reported[0].removed)
                        && ascendingByHid(reported[0].changed));
        }
        // The counts follow the records.
        QSet<quint64> catalogs;
        for (const SelectionRecord& record : after)
            catalogs.insert(record.id.catalog());
        const QList<quint64> counted = whole.catalogs();
        EXPECT_EQ(QSet<quint64>(counted.begin(), counted.end()), catalogs);
        EXPECT_EQ(whole.visible().size(), int(after.size()));
    }
}
