#include "../UiTestSupport.h"

#include "cameras/readers/CameraReaderFactory.h"
#include "core/base/BLock.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/mainwindow/FileOpenDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { install(this); }
    ~RecordingPrompt() override { install(nullptr); }
    void inform(Severity severity, const QString& title, const QString& text) override
    {
        informed << QStringLiteral("%1|%2|%3").arg(int(severity)).arg(title, text);
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList informed;
};

// What the main window does after it is built: its keys, drops, plug-in
// installs, full screen, saved state and the OpenCL failure.
class MainWindowBehaviourTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        registerCameraReaders();
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        TarvelMainWindow::Hooks hooks;
        hooks.openFiles = [this](const QStringList& files, bool) { m_opened << files; };
        TarvelMainWindow::installHooks(hooks);
    }
    void TearDown() override
    {
        m_window.reset();
        TarvelMainWindow::installHooks({});
        FileOpenDialog::install(nullptr);
        UiFixture::TearDown();
    }
    TarvelMainWindow& window()
    {
        if (!m_window) {
            m_window = std::make_unique<TarvelMainWindow>();
            m_window->tarvelMenuBar()->newBrowser();
        }
        return *m_window;
    }
    QString file(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        return path;
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    QStringList m_opened;
};

struct DragCase
{
    const char* name;
    QStringList entries; // a trailing "/" makes a folder
    bool accepted;
};

TEST_F(MainWindowBehaviourTest, DragsOfPhotosOrPluginsAreTakenAndDropsOpenEveryFile)
{
    const DragCase cases[] = {
        {"folders only", {"a/", "b/"}, false},
        {"a text file then a photo", {"notes.txt", "photo.jpg"}, true},
        {"a plug-in archive in any case", {"Tool.QMZPLUG"}, true},
        {"a sidecar is no photo", {"photo.xmp"}, false},
        {"a text file alone", {"notes.txt"}, false},
    };
    TarvelMainWindow& w = window();
    for (const DragCase& row : cases) {
        SCOPED_TRACE(row.name);
        QList<QUrl> urls;
        QStringList files;
        for (const QString& entry : row.entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                QDir(m_dir.path()).mkpath(entry);
                urls << QUrl::fromLocalFile(m_dir.filePath(entry.chopped(1)));
            } else {
                files << file(entry);
                urls << QUrl::fromLocalFile(files.last());
            }
        }
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(&w, &enter);
        EXPECT_EQ(enter.isAccepted(), row.accepted);

        // The drop of a drag taken opens every file it holds, folders left
        // out; a drag not taken drops nothing.
        m_opened.clear();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        EXPECT_EQ(m_opened, row.accepted ? files : QStringList());
    }
}

TEST_F(MainWindowBehaviourTest, InstallPluginAsksForArchivesAndRemembersTheirFolder)
{
    TarvelMainWindow& w = window();
    QStringList answer;
    QString asked;
    FileOpenDialog::install([&](QWidget*, const QString& caption, const QString& start, const QString& filter,
                                QString*) {
        asked = caption + QLatin1Char('|') + start + QLatin1Char('|') + filter;
        return answer;
    });
    const QString key = QStringLiteral("plugin/install/lastdir");
    prefs().setValue(key, QStringLiteral("/plugins/before"));
    w.action(151)->trigger();
    EXPECT_EQ(asked, QStringLiteral("Install Plugin|/plugins/before|Zandrel 2 Plugin Archive (*.qmzplug)"));
    EXPECT_EQ(prefs().value(key).toString(), QStringLiteral("/plugins/before")) << "nothing chosen";

    answer = QStringList{m_dir.filePath(QStringLiteral("one/A.qmzplug")), m_dir.filePath(QStringLiteral("two/B.qmzplug"))};
    w.action(151)->trigger();
    EXPECT_EQ(prefs().value(key).toString(), m_dir.filePath(QStringLiteral("one")));
}

TEST_F(MainWindowBehaviourTest, AnOpenClFailureFromAWorkerIsToldAndRestartsOnTheGuiThread)
{
    QStringList started;
    Globals::Hooks hooks;
    hooks.startDetached = [&started](const QString&, const QStringList& arguments) {
        started << arguments;
        return true;
    };
    Globals restarting(hooks);
    Globals* before = globals;
    globals = &restarting;
    {
        RecordingPrompt prompt;
        TarvelMainWindow w;
        std::thread worker([&w] { emit w.shutdownCLSignal(); });
        worker.join();
        EXPECT_TRUE(prompt.informed.isEmpty()) << "nothing runs on the worker";
        QApplication::processEvents();
        EXPECT_EQ(prompt.informed,
                  QStringList{QStringLiteral("1|OpenCL Failure|A problem has occured with your OpenCL device.  OpenCL "
                                             "has been disabled.  The program will now restart.")});
        EXPECT_EQ(started, QStringList{QStringLiteral("-restart")});
    }
    globals = before;
}

TEST_F(MainWindowBehaviourTest, EveryStartOpensInTheStandardViewWhateverWasSaved)
{
    TarvelMainWindow& w = window();
    w.resize(640, 420);
    w.action(50)->trigger(); // Thumbnail View
    w.saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("/MainWindow/ViewMode")).toInt(), int(TarvelMainWindow::ThumbnailViewMode));
    for (const char* key : {"/MainWindow/Geometry", "/MainWindow/State", "/theWindow/Geometry", "/theWindow/State"})
        EXPECT_FALSE(prefs().value(QLatin1String(key)).toByteArray().isEmpty()) << key;

    m_window.reset();
    TarvelMainWindow& again = window();
    again.restoreSettings();
    EXPECT_EQ(again.viewMode(), TarvelMainWindow::StandardViewMode);
    EXPECT_EQ(again.size(), QSize(640, 420));
}

TEST_F(MainWindowBehaviourTest, FullScreenTwiceComesBackToTheGeometryBefore)
{
    TarvelMainWindow& w = window();
    // Wider than the window's least width, which its panels' texts may widen
    // while it is full screen, and narrower than the offscreen screen.
    w.setGeometry(30, 40, 760, 520);
    w.show();
    const QRect before = w.geometry();
    ASSERT_EQ(before.size(), QSize(760, 520));
    w.toggleFullScreen(true);
    EXPECT_TRUE(w.isFullScreen());
    w.toggleFullScreen(true);
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_EQ(w.geometry(), before);
}

TEST_F(MainWindowBehaviourTest, KeysGoOnToTheParentsAndWheelTurnsStopHere)
{
    TarvelMainWindow& w = window();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    EXPECT_FALSE(press.isAccepted());
    QKeyEvent alt(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&w, &alt);
    EXPECT_FALSE(alt.isAccepted());
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setAccepted(false);
    QApplication::sendEvent(&w, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
}

TEST_F(MainWindowBehaviourTest, ExitAndRedoTakeThePlatformKeysUnlessTheUserGaveThemAway)
{
    {
        TarvelMainWindow& w = window();
        EXPECT_EQ(w.action(TarvelMainWindow::ExitAction)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QAction* redo = w.currentShortcuts()->getAction(QStringLiteral("Redo"));
        ASSERT_TRUE(redo);
        EXPECT_EQ(redo->shortcuts(),
                  (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
        EXPECT_EQ(w.currentShortcuts()->keyInUse(QKeySequence(QStringLiteral("Ctrl+Q"))), QStringLiteral("Exit"));
    }
    m_window.reset();

    // The user's keys give both to other actions.
    QFile keys(m_dir.filePath(QStringLiteral("hotkeys.xml")));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write("<Hotkeys><Action name=\"Stack\" keysequence=\"Ctrl+Q\"/>"
               "<Action name=\"UnStack\" keysequence=\"Ctrl+Shift+Z\"/></Hotkeys>");
    keys.close();
    TarvelMainWindow& w = window();
    EXPECT_TRUE(w.action(TarvelMainWindow::ExitAction)->shortcut().isEmpty());
    EXPECT_EQ(w.action(TarvelMainWindow::StackAction)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(w.currentShortcuts()->getAction(QStringLiteral("Redo"))->shortcuts().size(), 1);
}

TEST_F(MainWindowBehaviourTest, StackingFollowsTheBrowser)
{
    TarvelMainWindow& w = window();
    const bool roll = w.action(12)->isEnabled();
    for (bool on : {false, true}) {
        w.enableStacking(on);
        EXPECT_EQ(w.action(TarvelMainWindow::StackAction)->isEnabled(), on);
        EXPECT_EQ(w.action(TarvelMainWindow::UnStackAction)->isEnabled(), on);
    }
    w.enableStacking(!roll);
    EXPECT_EQ(w.action(12)->isEnabled(), roll) << "Roll/Unroll is not one of them";
}

TEST_F(MainWindowBehaviourTest, TheActiveWorkspaceIsWrittenUnderTheWindowLock)
{
    TarvelMainWindow& w = window();
    UberWindow* workspace = w.topWindow();
    ASSERT_NE(workspace, nullptr);
    w.windowActive(workspace);
    EXPECT_EQ(globals->activeWindow, workspace);

    // A reader holding the lock shared keeps the pointer it read until it
    // lets go: the change waits for it.
    std::promise<void> holding;
    std::atomic<bool> released{false};
    std::thread reader([&] {
        BLocker shared(&globals->windowLock, false);
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
    });
    holding.get_future().wait();
    QWidget other;
    w.windowActive(&other);
    EXPECT_TRUE(released) << "the active window changed under a reader";
    reader.join();
    EXPECT_EQ(globals->activeWindow, nullptr);

    // A workspace that goes is no longer anyone's active window.
    w.windowActive(workspace);
    ASSERT_EQ(globals->activeWindow, workspace);
    m_window.reset();
    EXPECT_EQ(globals->activeWindow, nullptr);
}

} // namespace
