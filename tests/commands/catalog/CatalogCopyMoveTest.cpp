// Copy and move of catalog entries between real folders of a real catalog.
#include "../CatalogCopyMoveFixture.h"

#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "commands/undo/BUndoStack.h"
#include "library/import/FolderImportAsset.h"

#include <QRandomGenerator>

namespace {

class CatalogCopyMoveTest : public CatalogCopyMoveFixture
{
protected:
    // The command over a selection of these records, with the push's first
    // redo done; null when it threw.
    std::unique_ptr<CopyMoveDBCommand> make(const QList<SelectionRecord>& records, const AssetPtr<ContainerAsset>& to,
                                            bool move, bool firstRedo = true)
    {
        SelectionList list;
        fill(list, records);
        std::unique_ptr<CopyMoveDBCommand> command;
        try {
            command = std::make_unique<CopyMoveDBCommand>(list, to->id(), move);
        } catch (int) {
            return nullptr;
        }
        if (firstRedo) {
            EXPECT_TRUE(command->redo());
        }
        return command;
    }
};

TEST_F(CatalogCopyMoveTest, CopyAddsEntriesForTheSameVersionsAndMovesNoFile)
{
    const SelectionRecord one = addVersion(m_root);
    const SelectionRecord two = addVersion(m_root);
    const QString before = state();
    const auto command = make({one, two}, m_b, false);
    ASSERT_TRUE(command);
    const QString after = state();
    EXPECT_EQ(holder(one), qint64(m_root->id().row()));
    QMap<quint64, quint32> copied; // version -> user order
    for (const ContainerChildItem& child : m_b->members())
        copied.insert(child.childID.row(), child.userOrder);
    EXPECT_EQ(copied, (QMap<quint64, quint32>{{one.id.row(), 10}, {two.id.row(), 20}}));
    EXPECT_EQ(before.section(QStringLiteral(" | "), 3), after.section(QStringLiteral(" | "), 3));
    expectAssetsEqualRows();
    expectReplays(*command, before, after);
}

TEST_F(CatalogCopyMoveTest, MoveCarriesMasterFileSidecarAndPreviewOnlyForManagedMasterVersions)
{
    const SelectionRecord one = addVersion(m_root);
    const SelectionRecord second = addSecondVersion(m_root, addVersion(m_root));
    const QString before = state();
    const auto command = make({one, second}, m_b, true);
    ASSERT_TRUE(command);
    const QString after = state();
    EXPECT_EQ(holder(one), qint64(m_b->id().row()));
    EXPECT_EQ(holder(second), qint64(m_b->id().row()));
    EXPECT_EQ(fileOf(one), QStringLiteral("/B/v1.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/B/v1.xmp")));
    EXPECT_TRUE(QFileInfo::exists(previewOf(one, m_b)));
    EXPECT_FALSE(QFileInfo::exists(previewOf(one, m_root)));
    // Not its master's master version: the file stays.
    EXPECT_EQ(fileOf(second), QStringLiteral("/v2.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/v2.xmp")));
    EXPECT_EQ(raw(QStringLiteral("select pathID from MasterFile where id = %1")
                      .arg(find(one.id)->versionItem.masterID.row()))
                  .toULongLong(),
              m_b->item().pathID.row());
    expectAssetsEqualRows();
    expectReplays(*command, before, after);
}

TEST_F(CatalogCopyMoveTest, StacksDissolveMoveWholeOrAreCopiedIntoANewStack)
{
    QList<SelectionRecord> pair;
    const AssetPtr<ContainerAsset> stack = addStack(m_root, 2, pair);
    QList<SelectionRecord> whole;
    const AssetPtr<ContainerAsset> moved = addStack(m_root, 2, whole);
    const QString before = state();

    // One of two out: the other goes to the folder, the stack is gone.
    const auto dissolve = make({pair.first()}, m_b, true);
    ASSERT_TRUE(dissolve);
    EXPECT_EQ(holder(pair.first()), qint64(m_b->id().row()));
    EXPECT_EQ(holder(pair.last()), qint64(m_root->id().row()));
    EXPECT_EQ(raw(QStringLiteral("select remove from ContainerInfo where id = %1").arg(stack->id().row())).toInt(), 1);
    EXPECT_EQ(fileOf(pair.first()), QStringLiteral("/B/v1.jpg"));
    const QString dissolved = state();
    expectAssetsEqualRows();
    expectReplays(*dissolve, before, dissolved);

    // The whole stack: its entry moves, with its masters' files.
    const auto wholeMove = make(whole, m_b, true);
    ASSERT_TRUE(wholeMove);
    EXPECT_EQ(holder(whole.first()), qint64(moved->id().row()));
    EXPECT_EQ(moved->parentContainer()->id(), m_b->id());
    EXPECT_EQ(fileOf(whole.first()), QStringLiteral("/B/v3.jpg"));
    EXPECT_EQ(fileOf(whole.last()), QStringLiteral("/B/v4.jpg"));
    const QString wholeState = state();
    expectAssetsEqualRows();
    expectReplays(*wholeMove, dissolved, wholeState);

    // A copy of two stacked versions: a new stack in the target.
    const auto copy = make(whole, m_root, false);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->undoData().m_containersAdded.size(), 1);
    const DbID newStack = copy->undoData().m_containersAdded.firstKey();
    EXPECT_EQ(loaded(newStack)->members().size(), 2);
    EXPECT_EQ(wholeState.section(QStringLiteral(" | "), 2), state().section(QStringLiteral(" | "), 2));
    expectAssetsEqualRows();
    expectReplays(*copy, wholeState, state());
}

TEST_F(CatalogCopyMoveTest, RowsFollowTheFilesWhenNamesAreTakenOrTheUserGivesUp)
{
    const SelectionRecord one = addVersion(m_root);
    const SelectionRecord two = addVersion(m_root);
    const SelectionRecord three = addVersion(m_root);
    // Taken in the target: the group arrives numbered and the row says so.
    QFile taken(m_images + QStringLiteral("/B/v1.jpg"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // v2 will not move and the user ignores it; v3's sidecar will not move
    // and the user aborts: the master has moved, so its row follows.
    m_files.remaining.insert(QStringLiteral("v2.jpg"), 10);
    m_files.remaining.insert(QStringLiteral("v3.xmp"), 10);
    m_prompt.answers = {UserPrompt::Ignore, UserPrompt::Abort};
    const QString before = state();
    const auto command = make({one, two, three}, m_b, true);
    ASSERT_TRUE(command);
    EXPECT_EQ(fileOf(one), QStringLiteral("/B/v1(1).jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/B/v1(1).xmp")));
    EXPECT_EQ(fileOf(two), QStringLiteral("/v2.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/v2.xmp")));
    EXPECT_EQ(fileOf(three), QStringLiteral("/B/v3.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/v3.xmp")));
    EXPECT_EQ(holder(two), qint64(m_b->id().row()));
    expectAssetsEqualRows();
    EXPECT_EQ(m_prompt.questions.size(), 2);
    ASSERT_TRUE(command->undo());
    expectAssetsEqualRows();
    EXPECT_EQ(fileOf(one), QStringLiteral("/v1.jpg"));
    EXPECT_EQ(fileOf(three), QStringLiteral("/v3.jpg"));
    EXPECT_EQ(state(), before);
    // The redo takes the recorded names, and the sidecar that failed before.
    ASSERT_TRUE(command->redo());
    EXPECT_EQ(fileOf(one), QStringLiteral("/B/v1(1).jpg"));
    EXPECT_EQ(fileOf(three), QStringLiteral("/B/v3.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/B/v3.xmp")));
    expectAssetsEqualRows();
}

TEST_F(CatalogCopyMoveTest, AFailureMidwayLeavesCatalogFilesAndAssetsAsBefore)
{
    const SelectionRecord one = addVersion(m_root);
    QList<SelectionRecord> stacked;
    addStack(m_root, 3, stacked);
    const QString before = state();
    // The second group (part of a stack) needs a new stack row, which fails;
    // by then the first group's entry and files have moved.
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER no_stack BEFORE INSERT ON ContainerInfo BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(make({one, stacked.at(0), stacked.at(1)}, m_b, true));
    EXPECT_EQ(state(), before);
    expectAssetsEqualRows();
    EXPECT_EQ(fileOf(one), QStringLiteral("/v1.jpg"));

    // A row step of the undo failing: nothing changes and the undo fails.
    catalogtest::rawExec(base(), QStringLiteral("DROP TRIGGER no_stack"));
    const auto command = make({one, stacked.at(0)}, m_b, true);
    ASSERT_TRUE(command);
    const QString after = state();
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER no_undo BEFORE UPDATE ON MasterFile BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(command->undo());
    EXPECT_EQ(state(), after);
    expectAssetsEqualRows();
    catalogtest::rawExec(base(), QStringLiteral("DROP TRIGGER no_undo"));
    ASSERT_TRUE(command->undo());
    EXPECT_EQ(state(), before);

    // The moved masters' rows, filed together, refused: every file goes
    // back and nothing changes.
    const SelectionRecord two = addVersion(m_root);
    const QString beforeRows = state();
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER no_rows BEFORE UPDATE ON MasterFile BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(make({one, two}, m_b, true));
    EXPECT_EQ(state(), beforeRows);
    EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toInt(), 0);
    expectAssetsEqualRows();
    catalogtest::rawExec(base(), QStringLiteral("DROP TRIGGER no_rows"));

    // Nothing of the target's catalog selected.
    SelectionRecord foreign(one.hid, one.parentId, DbID(m_catalog + 100, one.id.row()));
    EXPECT_FALSE(make({foreign}, m_b, true));
}

// The user stops a move's file pass: the masters moved so far go back and
// nothing changes.
TEST_F(CatalogCopyMoveTest, AStoppedFilePassTakesTheMoveBack)
{
    QList<SelectionRecord> records;
    for (int i = 0; i < 4; ++i)
        records.append(addVersion(m_root));
    const QString before = state();
    m_prompt.stopAt = 2;
    EXPECT_FALSE(make(records, m_b, true));
    EXPECT_EQ(m_prompt.progresses, QStringList{QStringLiteral("Moving files/4")});
    EXPECT_EQ(m_prompt.values, (QList<int>{1, 2}));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toInt(), 0);
    expectAssetsEqualRows();
    m_prompt.stopAt = -1;
    ASSERT_TRUE(make(records, m_b, true));
    EXPECT_EQ(fileOf(records.last()), QStringLiteral("/B/v4.jpg"));
}

// Folder commands and copies and moves (of versions and stacks, to both
// folders) with undo, redo and jumps of the index: at each index, rows,
// member maps and files equal the snapshot taken when the index was first
// reached.
TEST_F(CatalogCopyMoveTest, RandomCommandsUndoAndRedoKeepRowsMapsAndFilesInStep)
{
    QRandomGenerator random(20261219);
    QList<SelectionRecord> all;
    for (int i = 0; i < 4; ++i)
        all.append(addVersion(m_root));
    addStack(m_root, 2, all);
    BUndoStack stack;
    QMap<int, QString> snapshots{{0, state()}};
    const auto liveRecords = [&]() {
        QList<SelectionRecord> live;
        for (const SelectionRecord& record : qAsConst(all)) {
            const qint64 row = holder(record);
            if (row)
                live.append(SelectionRecord(record.hid, DbID(m_catalog, quint64(row)), record.id));
        }
        return live;
    };
    int folders = 0;
    int copiesAndMoves = 0;
    int folderCommands = 0;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int kind = random.bounded(10);
        if (kind < 5) {
            QList<SelectionRecord> live = liveRecords();
            QList<SelectionRecord> chosen;
            for (const SelectionRecord& record : live)
                if (random.bounded(3) == 0)
                    chosen.append(record);
            if (chosen.isEmpty())
                continue;
            auto command = make(chosen, random.bounded(2) ? m_b : m_root, random.bounded(3) != 0, false);
            if (!command)
                continue;
            const int index = stack.index();
            ASSERT_TRUE(stack.push(command.release()));
            ++copiesAndMoves;
            pushedFrom(index, stack.index(), snapshots);
        } else if (kind < 7) {
            // A new folder, a rename of the folder holding moved files, or
            // the removal of an empty folder.
            const int index = stack.index();
            const int which = random.bounded(3);
            if (which == 0) {
                try {
                    auto* command = new DBNewFolderCommand(m_root->id(), BString(QStringLiteral("F%1").arg(++folders)));
                    ASSERT_TRUE(stack.push(command));
                } catch (int) {
                    continue;
                }
            } else if (which == 1) {
                const QString name = m_b->getLastNameInPath().toQString() == QLatin1String("B") ? QStringLiteral("B2")
                                                                                                : QStringLiteral("B");
                if (!stack.push(new DBRenameFolderCommand(m_b->id(), BString(name))))
                    continue;
            } else {
                ContainerChildItem empty;
                for (const ContainerChildItem& child : m_root->members()) {
                    const AssetPtr<ContainerAsset> candidate =
                        child.type == 4 ? loaded(child.childID) : AssetPtr<ContainerAsset>();
                    if (candidate && hasOwnPath(candidate) && candidate->members().isEmpty() && child.childID != m_b->id())
                        empty = child;
                }
                if (!empty.hid.isComplete())
                    continue;
                try {
                    ASSERT_TRUE(stack.push(new DBRemoveEmptyFolderCommand(empty.childID, empty.hid)));
                } catch (int) {
                    continue;
                }
            }
            pushedFrom(index, stack.index(), snapshots);
            ++folderCommands;
        } else {
            walkAndCheck(stack, kind < 8 ? 0 : kind < 9 ? 1 : 2, random, snapshots);
        }
        expectAssetsEqualRows();
    }
    // The run is only worth something when it did enough of both.
    EXPECT_GE(copiesAndMoves, 10);
    EXPECT_GE(folderCommands, 5);
}

} // namespace
