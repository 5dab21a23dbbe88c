#include "../UiTestSupport.h"

#include "common/TestSupport.h"

#include "core/state/FolderQueue.h"
#include "library/output/BatchQueue.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QTest>

#include <memory>

namespace {

using uitest::UiFixture;

// A print queue until printing exists: counts its saves.
class SaveCountingQueue : public Queue
{
public:
    using Queue::Queue;
    bool saveQueue() override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

QString folderFileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QKeySequence hotkeyTestKey(const char* text)
{
    return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

class HotkeyTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        FolderQueue::setBookmarksFile(m_dir.filePath(QStringLiteral("folders.txt")));
        m_print = std::make_unique<SaveCountingQueue>(QStringLiteral("Proofs"), QString());
        TarvelMainWindow::Hooks hooks;
        hooks.printQueues = [this] { return QList<Queue*>{m_print.get()}; };
        hooks.copySetHotkeyInUse = [this](const QKeySequence& key, QString& holder) {
            if (key != m_copySetKey || key.isEmpty())
                return false;
            holder = QStringLiteral("CopySet|Portrait");
            return true;
        };
        hooks.copySetNameForHotkey = [this](const QKeySequence& key) {
            return !key.isEmpty() && key == m_copySetKey ? QStringLiteral("CopySet|Portrait") : QString();
        };
        hooks.setHotkeyForCopySet = [this](const QString& name, const QKeySequence& key) {
            if (name == QLatin1String("Portrait"))
                m_copySetKey = key;
        };
        TarvelMainWindow::installHooks(hooks);
    }
    void TearDown() override
    {
        m_window.reset();
        for (BatchQueue* each : m_batches)
            globals->removeBatchQueue(each);
        qDeleteAll(m_batches);
        FolderQueue::clearBookmarks();
        FolderQueue::setBookmarksFile(QString());
        TarvelMainWindow::installHooks({});
        UiFixture::TearDown();
    }
    FolderQueue* addFolder(const QString& name, const char* key = "")
    {
        auto* queue = new FolderQueue(name, m_dir.filePath(name), hotkeyTestKey(key));
        FolderQueue::bookmarks().append(queue);
        return queue;
    }
    BatchQueue* addBatch(const QString& name)
    {
        auto* queue = new BatchQueue(BString(name));
        m_batches << queue;
        globals->addBatchQueue(queue);
        return queue;
    }
    TarvelMainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<TarvelMainWindow>();
        return *m_window;
    }
    QString holderOf(const char* key)
    {
        QString holder;
        const bool used = window().hotkeyInUse(hotkeyTestKey(key), holder);
        EXPECT_EQ(used, !holder.isEmpty()) << key;
        return holder;
    }
    QString folders() { return folderFileText(FolderQueue::bookmarksFile()); }
    // Shortcut of the queue, as installed.
    QKeySequence installedKey(Queue* queue)
    {
        QShortcut* shortcut = window().queueShortcuts().value(window().queueShortcutId(queue));
        return shortcut ? shortcut->key() : QKeySequence();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    std::unique_ptr<SaveCountingQueue> m_print;
    QList<BatchQueue*> m_batches;
    QKeySequence m_copySetKey;
};

TEST_F(HotkeyTest, HoldersAreFoundInOrderAndNamedByKind)
{
    addFolder(QStringLiteral("Cards"), "Ctrl+Alt+1");
    m_print->setHotkey(hotkeyTestKey("Ctrl+Alt+2"));
    m_copySetKey = hotkeyTestKey("Ctrl+Alt+3");
    window();
    window().exportPresetHotkeys().insert(QStringLiteral("Web"), hotkeyTestKey("Ctrl+Alt+4"));
    window().currentShortcuts()->copyFrom(window().defaultShortcuts());
    struct Case
    {
        const char* key;
        QString holder;
    };
    const Case cases[] = {
        {"Ctrl+Alt+1", QStringLiteral("Folder|Cards")},
        {"Ctrl+Alt+2", QStringLiteral("Print|Proofs")},
        {"Ctrl+Alt+3", QStringLiteral("CopySet|Portrait")},
        {"Ctrl+Alt+4", QStringLiteral("Web")},
        {"K", QStringLiteral("Stack")},
        {"Ctrl+Alt+5", QString()},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holderOf(c.key), c.holder) << c.key;
    // A queue's key goes before an action's: the queue shortcut is found first.
    EXPECT_TRUE(window().setQueueHotkey(QKeySequence(), m_print.get(), false));
    EXPECT_EQ(holderOf("Ctrl+Alt+2"), QString());
}

TEST_F(HotkeyTest, AssigningClearingAndRefusing)
{
    FolderQueue* cards = addFolder(QStringLiteral("Cards"));
    FolderQueue* trips = addFolder(QStringLiteral("Trips"));
    window();
    EXPECT_EQ(window().queueShortcutId(cards), 0) << "no key at start-up";

    EXPECT_TRUE(window().setQueueHotkey(hotkeyTestKey("Ctrl+Alt+1"), cards, false));
    EXPECT_EQ(installedKey(cards), hotkeyTestKey("Ctrl+Alt+1"));
    EXPECT_TRUE(folders().contains(QStringLiteral("Ctrl+Alt+1")));
    const QString saved = folders();
    const int id = window().queueShortcutId(cards);

    // Another queue, and the queue itself, are refused: nothing changes.
    m_runner.onExec = [](QDialog& dialog) { dialog.accept(); };
    EXPECT_FALSE(window().setQueueHotkey(hotkeyTestKey("Ctrl+Alt+1"), trips, true));
    EXPECT_EQ(m_runner.execs, 1) << "the user is told";
    EXPECT_FALSE(window().setQueueHotkey(hotkeyTestKey("Ctrl+Alt+1"), cards, false));
    EXPECT_EQ(m_runner.execs, 1);
    EXPECT_EQ(cards->hotkey(), hotkeyTestKey("Ctrl+Alt+1"));
    EXPECT_TRUE(trips->hotkey().isEmpty());
    EXPECT_EQ(window().queueShortcutId(cards), id);
    EXPECT_EQ(installedKey(cards), hotkeyTestKey("Ctrl+Alt+1"));
    EXPECT_EQ(folders(), saved);

    // An empty key always passes: the shortcut goes, the list is saved
    // only when the key was there.
    EXPECT_TRUE(window().setQueueHotkey(QKeySequence(), cards, false));
    EXPECT_EQ(window().queueShortcutId(cards), -1);
    EXPECT_TRUE(window().queueShortcuts().isEmpty());
    EXPECT_FALSE(folders().contains(QStringLiteral("Ctrl+Alt+1")));
    const int printSaves = m_print->saves;
    EXPECT_TRUE(window().setQueueHotkey(QKeySequence(), m_print.get(), false));
    EXPECT_EQ(m_print->saves, printSaves);

    // A batch queue's key needs no shortcut.
    BatchQueue* web = addBatch(QStringLiteral("Web"));
    EXPECT_TRUE(window().setQueueHotkey(hotkeyTestKey("Ctrl+Alt+7"), web, false));
    EXPECT_EQ(window().queueShortcutId(web), -1);
    EXPECT_TRUE(window().queueShortcuts().isEmpty());
    EXPECT_EQ(web->hotkey(), hotkeyTestKey("Ctrl+Alt+7"));
    EXPECT_FALSE(window().setQueueHotkey(QKeySequence(), nullptr, false));
}

TEST_F(HotkeyTest, KindsAreMatchedWithoutCaseAndNamesExactly)
{
    window();
    window().setHotkeyForQueue(QStringLiteral("print"), QStringLiteral("Proofs"), hotkeyTestKey("Ctrl+Alt+P"));
    EXPECT_EQ(m_print->hotkey(), hotkeyTestKey("Ctrl+Alt+P"));
    window().setHotkeyForQueue(QStringLiteral("Print"), QStringLiteral("proofs"), QKeySequence());
    EXPECT_EQ(m_print->hotkey(), hotkeyTestKey("Ctrl+Alt+P"));
    window().setHotkeyForQueue(QStringLiteral("COPYSET"), QStringLiteral("Portrait"), hotkeyTestKey("Ctrl+Alt+C"));
    EXPECT_EQ(m_copySetKey, hotkeyTestKey("Ctrl+Alt+C"));
    BatchQueue* web = addBatch(QStringLiteral("Web"));
    window().setHotkeyForQueue(QStringLiteral("batch"), QStringLiteral("Web"), hotkeyTestKey("Ctrl+Alt+W"));
    EXPECT_EQ(web->hotkey(), hotkeyTestKey("Ctrl+Alt+W"));
    window().setHotkeyForQueue(QStringLiteral("Queue"), QStringLiteral("Web"), QKeySequence());
    EXPECT_EQ(web->hotkey(), hotkeyTestKey("Ctrl+Alt+W"));
}

TEST_F(HotkeyTest, DuplicateStoredKeysGoToTheFirstQueue)
{
    FolderQueue* first = addFolder(QStringLiteral("Cards"), "Ctrl+Alt+1");
    FolderQueue* second = addFolder(QStringLiteral("Trips"), "Ctrl+Alt+1");
    FolderQueue::saveBookmarks();
    window();
    EXPECT_EQ(installedKey(first), hotkeyTestKey("Ctrl+Alt+1"));
    EXPECT_EQ(window().queueShortcuts().size(), 1);
    // The second keeps no key, in memory and in the file alike.
    EXPECT_TRUE(second->hotkey().isEmpty());
    FolderQueue::loadBookmarks();
    ASSERT_EQ(FolderQueue::bookmarks().size(), 2);
    EXPECT_EQ(FolderQueue::bookmarks().at(0)->hotkey(), hotkeyTestKey("Ctrl+Alt+1"));
    EXPECT_TRUE(FolderQueue::bookmarks().at(1)->hotkey().isEmpty());
}

TEST_F(HotkeyTest, APressedQueueKeyReachesTheWorkspace)
{
    addFolder(QStringLiteral("Cards"), "Ctrl+Alt+1");
    QDir().mkpath(m_dir.filePath(QStringLiteral("Cards")));
    window().tarvelMenuBar()->newBrowser();
    // The folder tree of the left tool box shows the bookmark.
    QueueToolBox box(nullptr, "Organize", Qt::WindowFlags());
    window().show();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    testsupport::LogCapture log;
    QTest::keyClick(&window(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    const QStringList lines = log.lines();
    EXPECT_EQ(box.directoryView()->currentDir(), QDir::cleanPath(m_dir.filePath(QStringLiteral("Cards"))));
    EXPECT_TRUE(lines.contains(QStringLiteral("TarvelMainWindow::doAccel() \"Ctrl+Alt+1\"")));
}

// The dialog's label and answer after a series of presses (+) and
// releases (-) of keys.
class HotkeyDialogTest : public HotkeyTest
{
protected:
    void type(HotkeyDialog& dialog, const QList<std::pair<bool, int>>& keys)
    {
        for (const auto& [press, key] : keys) {
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &event);
        }
    }
};

TEST_F(HotkeyDialogTest, ChordsAreBuiltFromTheModifierKeysPressedInIt)
{
    addFolder(QStringLiteral("Cards"), "Ctrl+Alt+1");
    window();
    const bool P = true, R = false;
    struct Case
    {
        QList<std::pair<bool, int>> keys;
        QString label;
        QString sequence;
        bool ok;
    };
    const QList<Case> cases = {
        {{{P, Qt::Key_Control}, {P, Qt::Key_Shift}, {P, Qt::Key_P}}, "Ctrl+Shift+P", "Ctrl+Shift+P", true},
        {{{P, Qt::Key_Control}, {P, Qt::Key_Shift}, {R, Qt::Key_Shift}}, "Ctrl+", "", true},
        {{{P, Qt::Key_Control}, {P, Qt::Key_Shift}, {R, Qt::Key_Shift}, {P, Qt::Key_F12}}, "Ctrl+F12", "Ctrl+F12", true},
        // Escape is a chord, not a close.
        {{{P, Qt::Key_Escape}}, "Esc", "Esc", true},
        // A modifier held before the dialog opened was never pressed in it.
        {{{P, Qt::Key_Q}}, "Q", "Q", true},
        // A chord then a lone modifier: nothing to give.
        {{{P, Qt::Key_Q}, {P, Qt::Key_Shift}}, "Shift+", "", true},
        // A queue's key, and an action's.
        {{{P, Qt::Key_Control}, {P, Qt::Key_Alt}, {P, Qt::Key_1}}, "Ctrl+Alt+1 (already in use)", "", false},
        {{{P, Qt::Key_K}}, "K (already in use)", "", false},
        // With Alt, a menu's mnemonic ("&File").
        {{{P, Qt::Key_Alt}, {P, Qt::Key_F}}, "Alt+F (already in use)", "", false},
        {{{P, Qt::Key_Control}, {P, Qt::Key_F}}, "Ctrl+F (already in use)", "", false},
    };
    window().currentShortcuts()->copyFrom(window().defaultShortcuts());
    for (const Case& c : cases) {
        HotkeyDialog dialog(&window(), "hotkey", true, Qt::WindowFlags());
        EXPECT_TRUE(dialog.m_okButton->isEnabled());
        type(dialog, c.keys);
        EXPECT_EQ(dialog.m_hotkeyLabel->text(), c.label);
        EXPECT_EQ(dialog.sequence().toString(QKeySequence::PortableText), c.sequence) << c.label.toStdString();
        EXPECT_EQ(dialog.m_okButton->isEnabled(), c.ok) << c.label.toStdString();
    }
    // A taken chord, for a person to look at.
    HotkeyDialog taken(&window(), "hotkey", true, Qt::WindowFlags());
    taken.show();
    type(taken, {{P, Qt::Key_Control}, {P, Qt::Key_Alt}, {P, Qt::Key_1}});
    QApplication::processEvents();
    uitest::saveScreenshot(taken, QStringLiteral("hotkey-dialog-in-use"));
    // Escape leaves the dialog open.
    HotkeyDialog shown(&window());
    shown.show();
    type(shown, {{P, Qt::Key_Escape}});
    EXPECT_TRUE(shown.isVisible());
    // OK before any chord gives the empty key.
    HotkeyDialog untouched(&window());
    EXPECT_TRUE(untouched.sequence().isEmpty());
    EXPECT_EQ(untouched.windowTitle(), QStringLiteral("Set shortcut"));
}

} // namespace
