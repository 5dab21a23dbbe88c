// Drops of thumbnails on real catalogs: user order and parent columns read
// back with the plain SQLite C API, the sort field through the hub's hook.
#include "CatalogFixture.h"
#include "ContainerFixture.h"

#include "catalog/engine/DbManager.h"
#include "commands/undo/BUndoStack.h"
#include "commands/selection/Commander.h"
#include "commands/selection/ThumbOrderCommand.h"
#include "common/TestSupport.h"

#include <QStringList>

namespace {

class ThumbOrderTest : public librarytest::ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        Commander::Hooks hooks;
        hooks.setSortCombo = [this](int index) { sorts.append(index); };
        Commander::installHooks(hooks);
        m_catalog = newCatalog();
        m_root = folder(m_catalog, m_dir.path() + QStringLiteral("/pics"));
    }
    void TearDown() override
    {
        Commander::installHooks(Commander::Hooks());
        ContainerTest::TearDown();
    }
    QVariant raw(const QString& sql) const
    {
        const QString base = DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base");
        return catalogtest::rawValue(base, sql);
    }
    // "hid:userOrder" of the live entries of a container, in user order.
    QString order(const DbID& container) const
    {
        return raw(QStringLiteral("select group_concat(e, ' ') from (select hid || ':' || ifnull(userOrder, 0) as e "
                                  "from Container where id = %1 and ifnull(remove, 0) = 0 order by userOrder, hid)")
                       .arg(container.row()))
            .toString();
    }
    static SelectionList* selection(const QList<HID>& hids, const DbID& parent)
    {
        auto* list = new SelectionList;
        QList<SelectionRecord> records;
        for (const HID& hid : hids)
            records.append(SelectionRecord(hid, parent, DbID()));
        list->beginChange();
        list->setList(records);
        list->endChange();
        return list;
    }
    QString e(HID hid, int userOrder) const { return QStringLiteral("%1:%2").arg(hid.handle()).arg(userOrder); }

    QList<int> sorts;
    DbIndex m_catalog = 0;
    AssetPtr<ContainerAsset> m_root;
};

TEST_F(ThumbOrderTest, RenumberingInTheTargetTakesEffectAtThePush)
{
    const HID a = addVersion(m_root, 10, 10);
    const HID b = addVersion(m_root, 10, 10);
    const HID c = addVersion(m_root, 10, 10);
    const QString before = order(m_root->id());
    std::unique_ptr<SelectionList> dragged(selection({c}, m_root->id()));
    BUndoStack undo;
    auto* command = new ThumbOrderCommand(m_root->id(), {a, b, c}, 0, 1, *dragged, true);
    EXPECT_EQ(command->sortAfter(), ThumbOrderCommand::kCustomSort);
    EXPECT_EQ(order(m_root->id()), before) << "the renumbering waits for the push";
    ASSERT_TRUE(undo.push(command));
    const QString after = e(c, 0) + QLatin1Char(' ') + e(a, 1) + QLatin1Char(' ') + e(b, 2);
    EXPECT_EQ(order(m_root->id()), after);
    EXPECT_EQ(m_root->members().value(c).userOrder, 0u);
    EXPECT_EQ(m_root->members().value(b).userOrder, 2u);
    undo.undo();
    EXPECT_EQ(order(m_root->id()), before);
    undo.redo();
    EXPECT_EQ(order(m_root->id()), after);
    EXPECT_EQ(sorts, (QList<int>{5, 1, 5}));

    // The same drop without renumbering records nothing and keeps the sort.
    sorts.clear();
    auto* plain = new ThumbOrderCommand(m_root->id(), {c, a, b}, 3, 1, *dragged, false);
    EXPECT_TRUE(plain->record().m_childrenChanged.isEmpty());
    ASSERT_TRUE(undo.push(plain));
    undo.undo();
    EXPECT_EQ(order(m_root->id()), after);
    EXPECT_TRUE(sorts.isEmpty());
}

TEST_F(ThumbOrderTest, DropAtTheEndAndPastIt)
{
    const HID a = addVersion(m_root, 10, 10);
    const HID b = addVersion(m_root, 10, 10);
    const HID c = addVersion(m_root, 10, 10);
    std::unique_ptr<SelectionList> dragged(selection({a}, m_root->id()));
    BUndoStack undo;
    ASSERT_TRUE(undo.push(new ThumbOrderCommand(m_root->id(), {a, b, c}, 3, 5, *dragged, true)));
    EXPECT_EQ(order(m_root->id()), e(b, 1) + QLatin1Char(' ') + e(c, 2) + QLatin1Char(' ') + e(a, 3));
    EXPECT_TRUE(sorts.isEmpty()) << "already custom";
    // Past the end the block is not placed: every entry is numbered by its
    // shown place, the dragged one too.
    ASSERT_TRUE(undo.push(new ThumbOrderCommand(m_root->id(), {b, a, c}, 9, 5, *dragged, true)));
    EXPECT_EQ(order(m_root->id()), e(b, 0) + QLatin1Char(' ') + e(a, 1) + QLatin1Char(' ') + e(c, 2));
}

// The only other entry of a two-entry open stack dropped into the folder:
// the stack's last entry takes the stack's place and the stack is removed;
// undo brings back the stack with both entries.
TEST_F(ThumbOrderTest, EmptiedStackIsDissolvedAndComesBackOnUndo)
{
    const HID x = addVersion(m_root, 10, 10);
    QList<HID> members;
    const AssetPtr<ContainerAsset> stack = addStack(m_root, 2, &members);
    stack->setOpen(true, true, true);
    const HID stackHid = stack->item().hid;
    ASSERT_TRUE(stackHid.isComplete());
    const QString rootBefore = order(m_root->id());
    const QString stackBefore = order(stack->id());
    std::unique_ptr<SelectionList> dragged(selection({members[0]}, stack->id()));
    BUndoStack undo;
    ASSERT_TRUE(undo.push(new ThumbOrderCommand(m_root->id(), {x, stackHid}, 2, 0, *dragged, true)));
    // x keeps 0 and the stack's last entry takes the stack's place at 1; an
    // entry leaving an open stack does not join the block and keeps its
    // number.
    EXPECT_EQ(order(m_root->id()),
              e(x, 0) + QLatin1Char(' ') + e(members[0], 0) + QLatin1Char(' ') + e(members[1], 1));
    EXPECT_EQ(order(stack->id()), QString());
    EXPECT_EQ(raw(QStringLiteral("select remove from ContainerInfo where id = %1").arg(stack->id().row())).toInt(), 1);
    EXPECT_EQ(raw(QStringLiteral("select remove from Container where hid = %1").arg(stackHid.handle())).toInt(), 1);
    undo.undo();
    EXPECT_EQ(order(m_root->id()), rootBefore);
    EXPECT_EQ(order(stack->id()), stackBefore);
    EXPECT_EQ(raw(QStringLiteral("select remove from ContainerInfo where id = %1").arg(stack->id().row())).toInt(), 0);
    EXPECT_EQ(stack->members().size(), 2);
    undo.redo();
    EXPECT_EQ(order(stack->id()), QString());
    EXPECT_FALSE(m_root->members().contains(stackHid));
}

TEST_F(ThumbOrderTest, UnknownEntryFailsWithItsLine)
{
    const HID a = addVersion(m_root, 10, 10);
    std::unique_ptr<SelectionList> dragged(selection({a, HID(m_catalog, 99999)}, m_root->id()));
    testsupport::LogCapture log;
    EXPECT_THROW(ThumbOrderCommand(m_root->id(), {a}, 0, 0, *dragged, true), int);
    EXPECT_EQ(log.count(QStringLiteral("ThumbOrderCommand failed to get container child by hid")), 1);
    EXPECT_THROW(ThumbOrderCommand(DbID(m_catalog, 424242), {a}, 0, 0, *dragged, true), int);
}

// Entries of two folders dropped, the second folder's move refused: the
// first folder's entry is moved back and the catalog is as it was.
TEST_F(ThumbOrderTest, RefusedMoveTakesBackTheEarlierMoves)
{
    const AssetPtr<ContainerAsset> one = folder(m_catalog, m_dir.path() + QStringLiteral("/one"));
    const AssetPtr<ContainerAsset> two = folder(m_catalog, m_dir.path() + QStringLiteral("/two"));
    const HID a = addVersion(one, 10, 10);
    const HID b = addVersion(two, 10, 10);
    const QString before = order(m_root->id()) + QLatin1Char('/') + order(one->id()) + QLatin1Char('/') + order(two->id());
    const QString base = DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base");
    catalogtest::rawExec(base, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF id ON Container WHEN OLD.hid = %1 "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(b.handle()));
    auto* list = new SelectionList;
    list->beginChange();
    list->setList({SelectionRecord(a, one->id(), DbID()), SelectionRecord(b, two->id(), DbID())});
    list->endChange();
    std::unique_ptr<SelectionList> dragged(list);
    EXPECT_THROW(ThumbOrderCommand(m_root->id(), {}, 0, 0, *dragged, true), int);
    EXPECT_EQ(order(m_root->id()) + QLatin1Char('/') + order(one->id()) + QLatin1Char('/') + order(two->id()), before);
    EXPECT_TRUE(one->members().contains(a));
    EXPECT_FALSE(m_root->members().contains(a));
}

} // namespace
