// The command protocol and the undo stack: order of children, signal order,
// clean index, merging, the limit, macros, failures and re-entrancy.
#include "commands/undo/BCommand.h"
#include "commands/undo/BUndoStack.h"
#include "ui/base/BUndoAction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A command that records what ran into a shared log and keeps a counter
// that undo and redo move, so the stack's position can be checked against
// the state the commands produced.
struct Record
{
    QStringList log;
    int value = 0;
};

class Recording : public BUndoCommand
{
public:
    Recording(Record* record, const QString& name, int delta = 1, int mergeId = -1, BUndoCommand* parent = nullptr)
        : BUndoCommand(parent)
        , m_record(record)
        , m_name(name)
        , m_delta(delta)
        , m_id(mergeId)
    {
        setText(name);
    }
    ~Recording() override { m_record->log << QStringLiteral("delete ") + m_name; }

    bool redo() override
    {
        m_record->log << QStringLiteral("redo ") + m_name;
        if (failRedo)
            return false;
        m_record->value += m_delta;
        return true;
    }
    bool undo() override
    {
        m_record->log << QStringLiteral("undo ") + m_name;
        if (failUndo)
            return false;
        m_record->value -= m_delta;
        return true;
    }
    int id() const override { return m_id; }
    int delta() const { return m_delta; }
    bool mergeWith(const BUndoCommand* other) override
    {
        m_delta += static_cast<const Recording*>(other)->m_delta;
        return true;
    }

    bool failRedo = false;
    bool failUndo = false;

private:
    Record* m_record;
    QString m_name;
    int m_delta;
    int m_id;
};

class MessageStack : public BUndoStack
{
public:
    QStringList messages;

protected:
    void showMessage(const QString& text, double seconds, bool large) override
    {
        EXPECT_DOUBLE_EQ(seconds, 1.0);
        EXPECT_FALSE(large);
        messages << text;
    }
};

// Records every signal of the stack by name, in order.
class SignalLog : public QObject
{
public:
    explicit SignalLog(BUndoStack* stack)
    {
        connect(stack, &BUndoStack::indexChanged, this, [this](int i) { names << QStringLiteral("index %1").arg(i); });
        connect(stack, &BUndoStack::cleanChanged, this, [this](bool c) { names << QStringLiteral("clean %1").arg(c); });
        connect(stack, &BUndoStack::canUndoChanged, this, [this](bool c) { names << QStringLiteral("canUndo %1").arg(c); });
        connect(stack, &BUndoStack::canRedoChanged, this, [this](bool c) { names << QStringLiteral("canRedo %1").arg(c); });
        connect(stack, &BUndoStack::undoTextChanged, this, [this](const QString& t) { names << "undoText " + t; });
        connect(stack, &BUndoStack::redoTextChanged, this, [this](const QString& t) { names << "redoText " + t; });
    }
    QStringList names;
};

} // namespace

TEST(UndoCommand, ChildrenRunInOrderAndEveryChildRunsAfterAFailure)
{
    BCommand empty;
    EXPECT_TRUE(empty.text().isEmpty());
    EXPECT_TRUE(empty.redo());
    EXPECT_TRUE(empty.undo());
    EXPECT_EQ(empty.id(), -1);
    EXPECT_FALSE(empty.mergeWith(&empty));

    Record record;
    {
        BUndoCommand parent(QStringLiteral("parent"));
        EXPECT_EQ(parent.text(), QStringLiteral("parent"));
        new Recording(&record, "a", 1, -1, &parent);
        auto* b = new Recording(&record, "b", 1, -1, &parent);
        new Recording(&record, "c", 1, -1, &parent);
        ASSERT_EQ(parent.childCount(), 3);
        EXPECT_EQ(parent.child(1), b);
        EXPECT_EQ(parent.child(-1), nullptr);
        EXPECT_EQ(parent.child(3), nullptr);

        b->failRedo = true;
        b->failUndo = true;
        EXPECT_FALSE(parent.redo());
        EXPECT_FALSE(parent.undo());
        EXPECT_EQ(record.log, QStringList({"redo a", "redo b", "redo c", "undo c", "undo b", "undo a"}));
        record.log.clear();
    }
    EXPECT_EQ(record.log, QStringList({"delete a", "delete b", "delete c"}));
}

TEST(UndoStack, PushUndoRedoSignalsAndMessages)
{
    Record record;
    MessageStack stack;
    SignalLog signalLog(&stack);
    EXPECT_TRUE(stack.isClean());

    ASSERT_TRUE(stack.push(new Recording(&record, "one")));
    EXPECT_EQ(signalLog.names, QStringList({"index 1", "canUndo 1", "undoText one", "canRedo 0", "redoText ",
                                            "clean 0"}));
    EXPECT_EQ(record.log, QStringList({"redo one"}));
    signalLog.names.clear();

    // A failing first redo leaves no trace and deletes the command.
    auto* bad = new Recording(&record, "bad");
    bad->failRedo = true;
    EXPECT_FALSE(stack.push(bad));
    EXPECT_TRUE(signalLog.names.isEmpty());
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(record.log.last(), QStringLiteral("delete bad"));

    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_TRUE(stack.isClean());
    stack.undo(); // at index 0: silent
    stack.redo();
    stack.redo(); // at the top: silent
    EXPECT_EQ(stack.messages, QStringList({"Undo: one", "one"}));
    EXPECT_EQ(record.value, 1);

    // A failed undo keeps the position, says so, and a second undo retries.
    auto* one = const_cast<Recording*>(static_cast<const Recording*>(stack.command(0)));
    one->failUndo = true;
    QSignalSpy undoFailed(&stack, &BUndoStack::undoFailed);
    stack.undo();
    EXPECT_EQ(stack.index(), 1);
    ASSERT_EQ(undoFailed.count(), 1);
    EXPECT_EQ(undoFailed.at(0).at(0).value<const BUndoCommand*>(), one);
    EXPECT_EQ(stack.messages.last(), QStringLiteral("Undo: one Failed"));
    one->failUndo = false;
    stack.undo();
    EXPECT_EQ(stack.index(), 0);

    one->failRedo = true;
    QSignalSpy redoFailed(&stack, &BUndoStack::redoFailed);
    stack.redo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(redoFailed.count(), 1);
    EXPECT_EQ(stack.messages.last(), QStringLiteral("one Failed"));
}

TEST(UndoStack, RedoTailCleanIndexMergesAndLimit)
{
    Record record;
    MessageStack stack;
    stack.push(new Recording(&record, "a"));
    stack.push(new Recording(&record, "b"));
    stack.push(new Recording(&record, "c"));
    stack.setClean();
    stack.undo();
    stack.undo();
    record.log.clear();
    stack.push(new Recording(&record, "d"));
    EXPECT_EQ(record.log, QStringList({"redo d", "delete c", "delete b"}));
    EXPECT_EQ(stack.cleanIndex(), -1);
    for (int i = 0; i <= stack.count(); ++i) {
        stack.setIndex(i);
        EXPECT_FALSE(stack.isClean()) << i;
    }

    // Merging: never into the clean top, but into the entry after it.
    stack.setClean();
    QSignalSpy indexSpy(&stack, &BUndoStack::indexChanged);
    stack.push(new Recording(&record, "m1", 1, 7));
    EXPECT_EQ(stack.count(), 3);
    stack.push(new Recording(&record, "m2", 10, 7));
    EXPECT_EQ(stack.count(), 3);
    ASSERT_EQ(indexSpy.count(), 2);
    EXPECT_EQ(indexSpy.at(1).at(0).toInt(), 3);
    const int before = record.value;
    stack.undo();
    EXPECT_EQ(record.value, before - 11);

    MessageStack limited;
    limited.setUndoLimit(255);
    for (int i = 0; i < 256; ++i)
        limited.push(new Recording(&record, QString::number(i)));
    EXPECT_EQ(limited.count(), 255);
    EXPECT_EQ(limited.index(), 255);
    EXPECT_EQ(limited.cleanIndex(), -1);
    EXPECT_EQ(limited.text(0), QStringLiteral("1"));
    limited.setUndoLimit(10); // only on an empty stack
    EXPECT_EQ(limited.undoLimit(), 255);
}

TEST(UndoStack, MacrosGroupPushesIntoOneEntry)
{
    Record record;
    MessageStack stack;
    stack.beginMacro(QStringLiteral("empty"));
    EXPECT_FALSE(stack.canUndo());
    stack.endMacro();
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    stack.redo();
    EXPECT_EQ(stack.index(), 1);

    stack.beginMacro(QStringLiteral("group"));
    stack.push(new Recording(&record, "x"));
    stack.beginMacro(QStringLiteral("inner"));
    stack.push(new Recording(&record, "y"));
    stack.endMacro();
    EXPECT_EQ(stack.undoText(), QString());
    stack.undo(); // refused inside a macro
    stack.setIndex(0);
    EXPECT_EQ(record.value, 2);
    stack.endMacro();
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("group"));
    record.log.clear();
    stack.undo();
    EXPECT_EQ(record.log, QStringList({"undo y", "undo x"}));
    EXPECT_EQ(record.value, 0);

    stack.beginMacro(QStringLiteral("abandoned"));
    QSignalSpy cleanSpy(&stack, &BUndoStack::cleanChanged);
    stack.clear();
    EXPECT_EQ(stack.count(), 0);
    EXPECT_TRUE(stack.isClean());
    EXPECT_EQ(cleanSpy.count(), 1);
    stack.endMacro(); // only warns
    EXPECT_EQ(stack.count(), 0);
}

TEST(UndoStack, SetIndexStopsAfterTheLastSuccess)
{
    Record record;
    MessageStack stack;
    for (const char* name : {"a", "b", "c", "d"})
        stack.push(new Recording(&record, name));
    stack.setIndex(-5);
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(record.value, 0);
    stack.setIndex(1000);
    EXPECT_EQ(stack.index(), 4);
    EXPECT_EQ(record.value, 4);

    auto* b = const_cast<BUndoCommand*>(stack.command(1));
    static_cast<Recording*>(b)->failUndo = true;
    QSignalSpy undoFailed(&stack, &BUndoStack::undoFailed);
    stack.setIndex(0);
    EXPECT_EQ(stack.index(), 2);
    EXPECT_EQ(record.value, 2);
    EXPECT_EQ(undoFailed.count(), 1);

    static_cast<Recording*>(b)->failUndo = false;
    stack.setIndex(0);
    auto* c = const_cast<BUndoCommand*>(stack.command(2));
    static_cast<Recording*>(c)->failRedo = true;
    QSignalSpy redoFailed(&stack, &BUndoStack::redoFailed);
    stack.setIndex(4);
    EXPECT_EQ(stack.index(), 2);
    EXPECT_EQ(record.value, 2);
    EXPECT_EQ(redoFailed.count(), 1);
    EXPECT_TRUE(stack.messages.isEmpty());
}

TEST(UndoStack, ActionsFollowTheStack)
{
    Record record;
    MessageStack stack;
    QObject owner;
    BUndoAction* undoAction = BUndoAction::undoOf(&stack, &owner);
    BUndoAction* redoAction = BUndoAction::redoOf(&stack, &owner, QStringLiteral("Again"));
    EXPECT_FALSE(undoAction->isEnabled());
    EXPECT_EQ(undoAction->text(), QStringLiteral("Undo"));
    EXPECT_EQ(undoAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    stack.push(new Recording(&record, "Rotate"));
    EXPECT_TRUE(undoAction->isEnabled());
    EXPECT_EQ(undoAction->text(), QStringLiteral("Undo Rotate"));
    undoAction->trigger();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(redoAction->text(), QStringLiteral("Again Rotate"));
    redoAction->trigger();
    EXPECT_EQ(stack.index(), 1);
}

namespace {

// A command whose redo spins an event loop, as modal boxes and waits do.
class Spinning : public BUndoCommand
{
public:
    explicit Spinning(std::function<void()> during)
        : BUndoCommand(QStringLiteral("spin"))
        , m_during(std::move(during))
    {
    }
    bool redo() override
    {
        QEventLoop loop;
        QTimer::singleShot(0, [this] { m_during(); });
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        return true;
    }

private:
    std::function<void()> m_during;
};

} // namespace

TEST(UndoStack, StackCannotBeMovedWhileACommandRuns)
{
    Record record;
    MessageStack stack;
    QObject owner;
    BUndoAction* undoAction = BUndoAction::undoOf(&stack, &owner);
    stack.push(new Recording(&record, "a"));
    stack.push(new Recording(&record, "b"));
    stack.undo();
    record.log.clear();

    bool pushed = true;
    bool actionEnabled = true;
    bool running = false;
    stack.push(new Spinning([&] {
        running = stack.isRunningCommand();
        actionEnabled = undoAction->isEnabled();
        undoAction->trigger();
        stack.undo();
        stack.redo();
        stack.setIndex(0);
        stack.clear();
        pushed = stack.push(new Recording(&record, "nested"));
    }));
    EXPECT_TRUE(running);
    EXPECT_FALSE(actionEnabled);
    EXPECT_FALSE(pushed);
    EXPECT_EQ(record.log, QStringList({"delete nested", "delete b"}));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.index(), 2);
    EXPECT_EQ(record.value, 1);
    EXPECT_TRUE(undoAction->isEnabled());
}

// Random walks of pushes, merges, undos, redos, index jumps and failures:
// the counter the commands move always equals what the done entries add up
// to, so the position never disagrees with the state.
TEST(UndoStack, RandomWalkKeepsPositionAndStateInStep)
{
    QRandomGenerator random(20261217);
    for (int round = 0; round < 20; ++round) {
        Record record;
        MessageStack stack;
        const bool limited = round % 2;
        if (limited)
            stack.setUndoLimit(5);
        auto entry = [&](int i) { return const_cast<Recording*>(static_cast<const Recording*>(stack.command(i))); };
        auto doneSum = [&] {
            int sum = 0;
            for (int i = 0; i < stack.index(); ++i)
                sum += entry(i)->delta();
            return sum;
        };
        int trimmed = 0; // what entries dropped by the limit left behind
        for (int step = 0; step < 80; ++step) {
            for (int i = 0; i < stack.count(); ++i) {
                entry(i)->failUndo = random.bounded(6) == 0;
                entry(i)->failRedo = random.bounded(6) == 0;
            }
            const int op = random.bounded(6);
            if (op <= 1) {
                auto* command = new Recording(&record, QString::number(step), 1 + random.bounded(100),
                                              random.bounded(2) ? 3 : -1);
                command->failRedo = random.bounded(8) == 0;
                stack.push(command);
                if (limited)
                    trimmed = record.value - doneSum();
            } else if (op == 2) {
                stack.undo();
            } else if (op == 3) {
                stack.redo();
            } else if (op == 4) {
                stack.setIndex(random.bounded(-2, stack.count() + 3));
            } else {
                stack.setClean();
            }
            ASSERT_EQ(record.value, trimmed + doneSum()) << round << " " << step;
            ASSERT_TRUE(stack.cleanIndex() >= -1 && stack.cleanIndex() <= stack.count());
            ASSERT_TRUE(!limited || stack.count() <= 5);
        }
    }
}
