// Opening and closing stacks on real catalogs: the open column read back
// with the plain SQLite C API, the stack assets and the selection compared
// after the push, undo and redo.
#include "CatalogFixture.h"
#include "ContainerFixture.h"

#include "catalog/engine/DbManager.h"
#include "commands/undo/BUndoStack.h"
#include "commands/selection/StackCommands.h"
#include "common/TestSupport.h"

#include <QSet>

namespace {

class ToggleStackTest : public librarytest::ContainerTest
{
protected:
    int openRow(const AssetPtr<ContainerAsset>& stack) const
    {
        const DbIndex catalog = stack->id().catalog();
        const QString base = DbManager::instance()->spec(catalog).url.toQString() + QStringLiteral("/base");
        return catalogtest::rawValue(base, QStringLiteral("select ifnull(open, 0) from ContainerInfo where id = %1")
                                               .arg(stack->id().row()))
            .toInt();
    }
    // Records of the members of a stack (or loose entries of a folder).
    static QList<SelectionRecord> recordsOf(const AssetPtr<ContainerAsset>& container)
    {
        QList<SelectionRecord> out;
        for (const ContainerChildItem& child : container->members())
            if (child.type == 2)
                out.append(SelectionRecord(child.hid, container->id(), child.childID));
        return out;
    }
    static void select(SelectionList& list, const QList<SelectionRecord>& records)
    {
        list.beginChange();
        list.setList(records);
        list.endChange();
    }
    static QSet<quint64> handles(const SelectionList& list)
    {
        QSet<quint64> out;
        for (const SelectionRecord& record : list.selected())
            out.insert(record.hid.handle());
        return out;
    }
    // Builds, finalizes and pushes as the browser does.
    static bool push(BUndoStack& stack, SelectionList& live)
    {
        auto* command = new ToggleStackCommand(live);
        command->finalize();
        return stack.push(command);
    }
};

TEST_F(ToggleStackTest, ClosingKeepsOnlyTheTopOpeningKeepsTheSelection)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const AssetPtr<ContainerAsset> stack = addStack(root, 3, nullptr);
    exec(catalog, QStringLiteral("update ContainerInfo set open = 1 where id = ?"), {stack->id().row()});
    stack->setOpen(true, true, false);
    const QList<SelectionRecord> members = recordsOf(stack);
    ASSERT_EQ(members.size(), 3);

    struct Case {
        const char* name;
        QList<int> selected; // member positions
    };
    // The top (lowest handle) selected or not; two members collect the
    // stack once.
    for (const Case& c : {Case{"top not selected", {1, 2}}, Case{"top selected", {0, 2}}}) {
        SelectionList live;
        QList<SelectionRecord> chosen;
        for (int i : c.selected)
            chosen.append(members[i]);
        select(live, chosen);
        BUndoStack undo;
        ASSERT_TRUE(push(undo, live)) << c.name;
        EXPECT_EQ(openRow(stack), 0) << c.name;
        EXPECT_FALSE(stack->item().open);
        EXPECT_EQ(handles(live), QSet<quint64>{quint64(members[0].hid.handle())}) << c.name;

        undo.undo();
        EXPECT_EQ(openRow(stack), 1) << c.name;
        EXPECT_TRUE(stack->item().open);
        QSet<quint64> before;
        for (const SelectionRecord& r : chosen)
            before.insert(r.hid.handle());
        EXPECT_EQ(handles(live), before) << c.name;

        undo.redo();
        EXPECT_EQ(openRow(stack), 0) << c.name;
        EXPECT_EQ(handles(live), QSet<quint64>{quint64(members[0].hid.handle())});
        // Back to open for the next case.
        undo.undo();
    }

    // Closed now: opening leaves the selection as it was.
    exec(catalog, QStringLiteral("update ContainerInfo set open = 0 where id = ?"), {stack->id().row()});
    stack->setOpen(false, true, false);
    SelectionList live;
    select(live, {members[0]});
    BUndoStack undo;
    ASSERT_TRUE(push(undo, live));
    EXPECT_EQ(openRow(stack), 1);
    EXPECT_EQ(handles(live), QSet<quint64>{quint64(members[0].hid.handle())});
}

TEST_F(ToggleStackTest, StacksOfTwoCatalogsGetARecordEachLooseVersionsNone)
{
    const DbIndex first = newCatalog();
    const DbIndex second = newCatalog();
    const AssetPtr<ContainerAsset> rootA = folder(first, m_dir.path() + QStringLiteral("/a"));
    const AssetPtr<ContainerAsset> rootB = folder(second, m_dir.path() + QStringLiteral("/b"));
    const AssetPtr<ContainerAsset> stackA = addStack(rootA, 2, nullptr);
    const AssetPtr<ContainerAsset> stackB = addStack(rootB, 2, nullptr);
    addVersion(rootA, 10, 10);
    SelectionList live;
    select(live, recordsOf(stackA) + recordsOf(stackB) + recordsOf(rootA));
    const int selected = live.selected().size();
    auto* command = new ToggleStackCommand(live);
    EXPECT_EQ(command->records().keys(), (QList<quint64>{first, second}));
    for (const BUndoData& record : command->records())
        EXPECT_EQ(record.m_toggledStacks.size(), 1);
    command->finalize();
    BUndoStack undo;
    ASSERT_TRUE(undo.push(command));
    EXPECT_EQ(openRow(stackA) + openRow(stackB), 2);
    undo.undo();
    EXPECT_EQ(openRow(stackA) + openRow(stackB), 0);
    EXPECT_FALSE(stackA->item().open || stackB->item().open);
    EXPECT_EQ(live.selected().size(), selected);
    undo.redo();
    EXPECT_EQ(openRow(stackA) + openRow(stackB), 2);

    // Only loose versions: nothing changes, the command is still pushed.
    SelectionList loose;
    select(loose, recordsOf(rootA));
    auto* nothing = new ToggleStackCommand(loose);
    EXPECT_TRUE(nothing->records().isEmpty());
    nothing->finalize();
    EXPECT_TRUE(undo.push(nothing));
}

TEST_F(ToggleStackTest, FailuresThrowOneAndLeaveTheStacksAsTheyWere)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, m_dir.path() + QStringLiteral("/pics"));
    const AssetPtr<ContainerAsset> stack = addStack(root, 2, nullptr);
    {
        SelectionList empty;
        testsupport::LogCapture log;
        EXPECT_THROW(ToggleStackCommand{empty}, int);
        EXPECT_EQ(log.count(QStringLiteral("ToggleStackCommand called with an empty selection")), 1);
    }
    // A record whose container is gone.
    SelectionList live;
    QList<SelectionRecord> records = recordsOf(stack);
    records.append(SelectionRecord(HID(catalog, 99999), DbID(catalog, 88888), DbID(catalog, 77777)));
    select(live, records);
    testsupport::LogCapture log;
    EXPECT_THROW(ToggleStackCommand{live}, int);
    EXPECT_EQ(log.count(QStringLiteral("Couldn't get/validate container during roll/unroll stack: ")), 1);
    EXPECT_EQ(openRow(stack), 0);
    EXPECT_FALSE(stack->item().open);

    // A refused write in a second catalog: the first catalog's stack, already
    // flipped, is flipped back.
    const DbIndex other = newCatalog();
    const AssetPtr<ContainerAsset> otherRoot = folder(other, m_dir.path() + QStringLiteral("/other"));
    const AssetPtr<ContainerAsset> otherStack = addStack(otherRoot, 2, nullptr);
    const QString otherBase = DbManager::instance()->spec(other).url.toQString() + QStringLiteral("/base");
    catalogtest::rawExec(otherBase, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ContainerInfo "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    SelectionList both;
    select(both, recordsOf(stack) + recordsOf(otherStack));
    EXPECT_THROW(ToggleStackCommand{both}, int);
    EXPECT_EQ(openRow(stack), 0);
    EXPECT_FALSE(stack->item().open);
    EXPECT_EQ(openRow(otherStack), 0);
}

} // namespace
