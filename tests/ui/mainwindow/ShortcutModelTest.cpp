#include "../UiTestSupport.h"

#include "common/HostileXml.h"
#include "common/TestSupport.h"
#include "library/output/BatchQueue.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

using uitest::UiFixture;

class ShortcutModelTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        for (auto& [name, key] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"Stack", "K"}, {"Zoom && Fit", "Ctrl+0"}, {"Rename", ""}, {"Ünïcode", "Alt+U"}}) {
            auto* action = new QAction(QString::fromUtf8(name), &m_owner);
            action->setShortcut(QKeySequence(QString::fromUtf8(key)));
            m_actions.append(action);
            m_model.addAction(action, QString::fromUtf8(name), QString());
        }
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString keyOf(const char* name) const
    {
        return m_model.getAction(QString::fromUtf8(name))->shortcut().toString(QKeySequence::PortableText);
    }

    QObject m_owner;
    QList<QAction*> m_actions;
    ShortcutSettingsModel m_model;
};

TEST_F(ShortcutModelTest, AFlatTableOfNamesAndKeys)
{
    QAbstractItemModelTester tester(&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m_model.rowCount(), 4);
    EXPECT_EQ(m_model.columnCount(), 3);
    EXPECT_FALSE(m_model.hasChildren(m_model.index(0, 0)));
    EXPECT_EQ(m_model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Shortcut"));
    EXPECT_EQ(m_model.flags(m_model.index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    EXPECT_EQ(m_model.flags(m_model.index(0, 0)), Qt::ItemIsEnabled);
    // Rows in registration order; "&&" shows as one "&", an empty key as
    // "( none )".
    EXPECT_EQ(m_model.data(m_model.index(1, 0)).toString(), QStringLiteral("Zoom & Fit"));
    EXPECT_EQ(m_model.data(m_model.index(2, 1)).toString(), QStringLiteral("( none )"));
    EXPECT_EQ(m_model.data(m_model.index(0, 1)).value<QKeySequence>(), QKeySequence(QStringLiteral("K")));
    EXPECT_EQ(m_model.data(m_model.index(0, 2), Qt::UserRole).toULongLong(), quint64(quintptr(m_actions[0])));
    EXPECT_FALSE(m_model.index(4, 0).isValid());

    // A known name takes the new action and gives it the entry's key.
    QAction later(QStringLiteral("Stack again"));
    m_model.addAction(&later, QStringLiteral("Stack"), QStringLiteral("Other"));
    EXPECT_EQ(later.shortcut(), QKeySequence(QStringLiteral("K")));
    EXPECT_EQ(m_model.data(m_model.index(0, 0)).toString(), QStringLiteral("Stack"));
    EXPECT_EQ(m_model.rowCount(), 4);
    EXPECT_EQ(m_model.setKeyforAction(QStringLiteral("None such"), QKeySequence()), -1);
}

// The file is written in name order, empty keys included, in a form this
// model reads back; non-ASCII names survive.
TEST_F(ShortcutModelTest, WritesTheHotkeysFileAndReadsItBack)
{
    m_model.setKeyforAction(QStringLiteral("Stack"), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    ASSERT_TRUE(m_model.writeKeys(BString(file(QStringLiteral("keys.xml")))));
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("keys.xml"))),
              QByteArray("<!DOCTYPE Hotkeys>\n"
                         "<Hotkeys>\n"
                         "    <Action name=\"Rename\" keysequence=\"\"/>\n"
                         "    <Action name=\"Stack\" keysequence=\"Ctrl+Shift+K\"/>\n"
                         "    <Action name=\"Zoom &amp;&amp; Fit\" keysequence=\"Ctrl+0\"/>\n"
                         "    <Action name=\"\xc3\x9cn\xc3\xaf" "code\" keysequence=\"Alt+U\"/>\n"
                         "</Hotkeys>\n"));

    ShortcutSettingsModel other;
    QAction stack, zoom, rename, unicode;
    other.addAction(&stack, QStringLiteral("Stack"), QString());
    other.addAction(&zoom, QStringLiteral("Zoom && Fit"), QString());
    other.addAction(&rename, QStringLiteral("Rename"), QString());
    other.addAction(&unicode, QString::fromUtf8("Ünïcode"), QString());
    other.readKeys(BString(file(QStringLiteral("keys.xml"))));
    EXPECT_EQ(stack.shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    EXPECT_EQ(zoom.shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    EXPECT_EQ(unicode.shortcut(), QKeySequence(QStringLiteral("Alt+U")));
    EXPECT_TRUE(other.isModified());
}

TEST_F(ShortcutModelTest, ReadingAppliesWhatItKnowsAndIgnoresTheRest)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        const char* stack; // the key of "Stack" afterwards
        const char* zoom;
        bool changed;
    } cases[] = {
        {"malformed", "<!DOCTYPE Hotkeys><Hotkeys><Action name=\"Stack\" keysequence=\"S\"/>", "K", "Ctrl+0", false},
        {"empty key clears",
         "<Hotkeys><Action name=\"Stack\" keysequence=\"\"/><Action name=\"Zoom &amp;&amp; Fit\"/></Hotkeys>", "", "",
         true},
        {"unknown name", "<Hotkeys><Action name=\"Nothing\" keysequence=\"S\"/></Hotkeys>", "K", "Ctrl+0", false},
        {"later wins",
         "<Hotkeys><Action name=\"Stack\" keysequence=\"S\"/><Action name=\"Stack\" keysequence=\"T\"/></Hotkeys>",
         "T", "Ctrl+0", true},
        {"any root", "<Other><x><Action name=\"Stack\" keysequence=\"Alt+S\"/></x></Other>", "Alt+S", "Ctrl+0", true},
        // Texts Qt reads into empty keys would be written back as other keys.
        {"keys that do not read back are dropped",
         "<Hotkeys><Action name=\"Stack\" keysequence=\"F5, Ctrl+Ctrl\"/>"
         "<Action name=\"Zoom &amp;&amp; Fit\" keysequence=\"Ctrl+Ctrl\"/></Hotkeys>",
         "K", "Ctrl+0", false},
        {"a two-key sequence, padded",
         "<Hotkeys><Action name=\"Stack\" keysequence=\" Ctrl+K, Ctrl+L \"/>"
         "<Action name=\"Zoom &amp;&amp; Fit\" keysequence=\"A, B, C, D, E\"/></Hotkeys>",
         "Ctrl+K, Ctrl+L", "Ctrl+0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.setKeyforAction(QStringLiteral("Stack"), QKeySequence(QStringLiteral("K")));
        m_model.setKeyforAction(QStringLiteral("Zoom && Fit"), QKeySequence(QStringLiteral("Ctrl+0")));
        testsupport::writeFile(file(QStringLiteral("in.xml")), c.content);
        QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
        m_model.readKeys(BString(file(QStringLiteral("in.xml"))));
        EXPECT_EQ(keyOf("Stack"), QString::fromUtf8(c.stack));
        EXPECT_EQ(keyOf("Zoom && Fit"), QString::fromUtf8(c.zoom));
        EXPECT_EQ(changed.size(), c.changed ? 1 : 0);
    }
    // The user's file: a missing one is a first run, and reading it never
    // counts as a change.
    m_model.readKeys();
    EXPECT_FALSE(m_model.isModified());
    testsupport::writeFile(ShortcutSettingsModel::userFile(), "<Hotkeys><Action name=\"Rename\" keysequence=\"F2\"/></Hotkeys>");
    m_model.readKeys();
    EXPECT_EQ(keyOf("Rename"), QStringLiteral("F2"));
    EXPECT_FALSE(m_model.isModified());
}

TEST_F(ShortcutModelTest, HostileFilesAreRefusedWithinBoundsAndChangeNothing)
{
    int made = 0;
    for (const hostilexml::Document& hostile : hostilexml::documents()) {
        SCOPED_TRACE(hostile.name);
        const QString path = file(QStringLiteral("hostile%1.xml").arg(++made));
        ASSERT_TRUE(hostilexml::make(hostile.kind, path, "Hotkeys"));
        const hostilexml::Outcome outcome = hostilexml::run([this, &path] {
            QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
            m_model.readKeys(BString(path));
            return !changed.isEmpty() || m_model.isModified() || keyOf("Stack") != QStringLiteral("K");
        });
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_LT(outcome.milliseconds, hostilexml::kMaxMilliseconds);
        EXPECT_LT(outcome.peakGrowthKb, hostilexml::kMaxPeakGrowthKb);
    }
}

TEST_F(ShortcutModelTest, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    ShortcutSettingsModel empty;
    testsupport::writeFile(file(QStringLiteral("keep.xml")), "old");
    EXPECT_TRUE(empty.writeKeys(BString(file(QStringLiteral("keep.xml")))));
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("keep.xml"))), QByteArray("old"));
    // A folder path whose parent is a file cannot be written (as root too).
    EXPECT_FALSE(m_model.writeKeys(BString(file(QStringLiteral("keep.xml/hotkeys.xml")))));
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("keep.xml"))), QByteArray("old"));
}

TEST_F(ShortcutModelTest, CopyingLeavesTheActionsAlone)
{
    ShortcutSettingsModel copy;
    m_actions[0]->setShortcut(QKeySequence(QStringLiteral("Q")));
    copy.copyFrom(&m_model);
    EXPECT_TRUE(copy.isModified());
    EXPECT_EQ(copy.names(), m_model.names());
    EXPECT_EQ(m_actions[0]->shortcut(), QKeySequence(QStringLiteral("Q")));
    EXPECT_EQ(copy.data(copy.index(0, 1), Qt::UserRole).value<QKeySequence>(), QKeySequence(QStringLiteral("K")));
    EXPECT_EQ(copy.getAction(QStringLiteral("Stack")), m_actions[0]);
    EXPECT_EQ(copy.data(copy.index(1, 0)).toString(), QStringLiteral("Zoom & Fit"));
}

// Keys in use are found through the main window's actions; replacing one
// asks first and takes the key from its old holder.
class ShortcutEditTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        m_window = std::make_unique<TarvelMainWindow>();
        m_model = m_window->defaultShortcuts();
    }
    void TearDown() override
    {
        m_window.reset();
        UiFixture::TearDown();
    }
    int row(const QString& name) const { return m_model->names().indexOf(name); }
    bool setKey(const QString& name, const char* key)
    {
        return m_model->setData(m_model->index(row(name), 1), QString::fromUtf8(key), Qt::EditRole);
    }
    void answer(bool yes)
    {
        m_runner.onExec = [yes](QDialog& dialog) { dialog.done(yes ? QDialog::Accepted : QDialog::Rejected); };
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    ShortcutSettingsModel* m_model = nullptr;
};

TEST_F(ShortcutEditTest, KeyInUseNeedsAnActionCarryingIt)
{
    EXPECT_EQ(m_model->keyInUse(QKeySequence(QStringLiteral("K"))), QStringLiteral("Stack"));
    EXPECT_TRUE(m_model->keyInUse(QKeySequence()).isEmpty());
    EXPECT_TRUE(m_model->keyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+Q"))).isEmpty());
    // An entry's key that no action carries is not in use.
    m_window->action(10)->setShortcut(QKeySequence());
    EXPECT_TRUE(m_model->keyInUse(QKeySequence(QStringLiteral("K"))).isEmpty());
}

TEST_F(ShortcutEditTest, ReplacingAKeyAsksAndMovesIt)
{
    // A free key is set without asking.
    EXPECT_TRUE(setKey(QStringLiteral("Rename Version"), "Ctrl+Alt+Shift+Q"));
    EXPECT_EQ(m_runner.execs, 0);
    EXPECT_EQ(m_window->action(9)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+Q")));

    // Declined: nothing moves.
    answer(false);
    EXPECT_FALSE(setKey(QStringLiteral("Rename Version"), "K"));
    EXPECT_EQ(m_runner.execs, 1);
    EXPECT_EQ(m_window->action(10)->shortcut(), QKeySequence(QStringLiteral("K")));
    EXPECT_EQ(m_window->action(9)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+Q")));

    // Accepted: the old holder loses it first.
    answer(true);
    EXPECT_TRUE(setKey(QStringLiteral("Rename Version"), "K"));
    EXPECT_TRUE(m_window->action(10)->shortcut().isEmpty());
    EXPECT_EQ(m_window->action(9)->shortcut(), QKeySequence(QStringLiteral("K")));

    // Clearing a key never asks.
    const int asked = m_runner.execs;
    EXPECT_TRUE(setKey(QStringLiteral("Rename Version"), ""));
    EXPECT_EQ(m_runner.execs, asked);
    EXPECT_FALSE(m_model->setData(m_model->index(0, 0), QStringLiteral("K"), Qt::EditRole));
}

TEST_F(ShortcutEditTest, AnExportPresetLosesItsKeyThroughItsQueue)
{
    auto queue = std::make_unique<BatchQueue>(BString(QStringLiteral("Web")));
    queue->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    globals->addBatchQueue(queue.get());
    m_window->exportPresetHotkeys().insert(QStringLiteral("Web"), QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    answer(true);
    EXPECT_TRUE(setKey(QStringLiteral("Rename Version"), "Ctrl+Alt+W"));
    EXPECT_TRUE(queue->hotkey().isEmpty());
    globals->removeBatchQueue(queue.get());
    EXPECT_TRUE(m_window->exportPresetHotkeys().value(QStringLiteral("Web")).isEmpty());
    EXPECT_EQ(m_window->action(9)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+W")));
}

} // namespace
