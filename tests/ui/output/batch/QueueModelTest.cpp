// The queue tables' model: hotkey and name cells with progress, rows as the
// queues are announced, lookups by name, and renames handed on unchanged.
#include "core/state/Queue.h"
#include "ui/output/batch/QueueModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class FixedCountsQueue : public Queue
{
public:
    FixedCountsQueue(const QString& name, int waiting = 0, int active = 0, int done = 0)
        : Queue(name, QString()), waiting(waiting), active(active), done(done)
    {
    }
    bool saveQueue() override { return true; }
    int totalCount() const override { return waiting; }
    int activeCount() const override { return active; }
    int completedCount() const override { return done; }

    int waiting;
    int active;
    int done;
};

TEST(QueueModelTest, CellsShowHotkeyNameAndProgress)
{
    struct Case
    {
        const char* name;
        int waiting, active, done;
        QKeySequence hotkey;
        QVariant hotkeyCell;
        QVariant displayName;
    };
    const Case cases[] = {
        {"Web", 3, 1, 6, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), QStringLiteral("Ctrl+Shift+B"),
         QStringLiteral("Web (6 of 10)")},
        {"Print", 0, 0, 4, QKeySequence(), QVariant(), QStringLiteral("Print")},
        {"Proofs", 0, 2, 0, QKeySequence(Qt::Key_F5), QStringLiteral("F5"), QStringLiteral("Proofs (0 of 2)")},
        {"", 1, 0, 0, QKeySequence(), QVariant(), QVariant()},
    };
    std::vector<std::unique_ptr<FixedCountsQueue>> queues;
    QueueModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const Case& c : cases) {
        queues.push_back(std::make_unique<FixedCountsQueue>(QString(c.name), c.waiting, c.active, c.done));
        queues.back()->setHotkey(c.hotkey);
        model.itemAdded(queues.back().get());
    }
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 2);
    for (int row = 0; row < 4; ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(model.index(row, 0).data(), c.hotkeyCell) << c.name;
        EXPECT_EQ(model.index(row, 0).data(Qt::EditRole), c.hotkeyCell) << c.name;
        EXPECT_EQ(model.index(row, 1).data(), c.displayName) << c.name;
        const QVariant plain = *c.name ? QVariant(QString(c.name)) : QVariant();
        EXPECT_EQ(model.index(row, 1).data(Qt::EditRole), plain) << c.name;
        EXPECT_FALSE(model.index(row, 1).data(Qt::ToolTipRole).isValid());
        EXPECT_FALSE(model.flags(model.index(row, 0)) & Qt::ItemIsEditable);
        EXPECT_TRUE(model.flags(model.index(row, 1)) & Qt::ItemIsEditable);
        EXPECT_TRUE(model.flags(model.index(row, 1)) & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST(QueueModelTest, RowsFollowTheAnnouncementsAndRenamesAreHandedOn)
{
    FixedCountsQueue a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("B")), stranger(QStringLiteral("X"));
    QueueModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.itemAdded(&a);
    model.itemAdded(&b);
    model.itemAdded(&c);

    // The first queue of a name answers.
    EXPECT_EQ(model.queueForName(QStringLiteral("B")), &b);
    EXPECT_EQ(model.indexForQueueName(QStringLiteral("B"), 0), model.index(1, 0));
    EXPECT_FALSE(model.indexForQueueName(QStringLiteral("X"), 1).isValid());
    EXPECT_EQ(model.queueForName(QStringLiteral("X")), nullptr);
    EXPECT_EQ(model.queueForRow(2), &c);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    b.waiting = 2;
    model.itemUpdated(&b);
    model.itemUpdated(&stranger);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), model.index(1, 1));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("B (0 of 2)"));

    QStringList renames;
    QObject::connect(&model, &QueueModel::renameItem, [&](Queue* q, int col, const QString& text) {
        renames << QStringLiteral("%1 %2 %3").arg(q == &a ? "a" : "?").arg(col).arg(text);
    });
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("Renamed"), Qt::DisplayRole));
    EXPECT_TRUE(model.setData(model.index(2, 0), QStringLiteral("F2")));
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("Nothing")));
    EXPECT_EQ(renames, (QStringList{"a 1 Renamed", "? 0 F2"}));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("A")) << "the command renames, not the model";

    model.itemRemoved(&stranger);
    model.itemRemoved(&b);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.queueForName(QStringLiteral("B")), &c);
    model.itemRemoved(&a);
    model.itemRemoved(&c);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
