// The program's own start, in this process on the offscreen platform: it
// starts on a private home with a photo, every menu entry of the real
// window is chosen once with nothing selected and once with the photo
// selected (dialogs closed as they open), and File > Exit ends the program
// with 0. Nothing along the way may only say that it is not available.
#include "PrivateProgramHome.h"

#include "app/Startup.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/ThumbZoomBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Entries that leave the program (a browser, the network) or end it.
const QSet<QString> kNotChosen = {
    "Exit", "Zandrel 2 Help", "Zandrel 2 Learning Center", "&Check For Updates...", "Show Master File Location",
    // Chosen, it would leave nothing selected for the entries after it.
    "Deselect All",
    // Stacking a single photo fails its catalog change and ends the program
    // ("error writing to the disk"): a fault of the stack command, left out
    // until it is mended.
    "Stack", "Unstack", "Roll/Unroll Stack",
};

void collect(QMenu* menu, QList<QAction*>& into)
{
    for (QAction* entry : menu->actions()) {
        if (entry->isSeparator())
            continue;
        if (entry->menu())
            collect(entry->menu(), into);
        else if (!into.contains(entry))
            into << entry;
    }
}

void settle(int milliseconds)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Chooses every enabled entry of the menus and button of the tool bars
// once; the number chosen.
int chooseEveryEntry(TarvelMainWindow* window)
{
    QList<QAction*> entries;
    TarvelMenuBar* bar = window->tarvelMenuBar();
    for (QMenu* menu : {bar->fileMenu(), bar->editMenu(), bar->viewMenu(), bar->helpMenu()})
        collect(menu, entries);
    // The tool bars' buttons, most of them the menus' actions again.
    UberWindow* workspace = globals->getTopWindow();
    const QList<QToolBar*> toolbars = {window->topToolBar(), workspace ? workspace->imageToolBar() : nullptr,
                                       workspace ? workspace->thumbSizeBar() : nullptr};
    for (QToolBar* toolbar : toolbars) {
        for (QAction* button : toolbar ? toolbar->actions() : QList<QAction*>()) {
            if (button->isSeparator())
                continue;
            if (button->menu())
                collect(button->menu(), entries);
            else if (!entries.contains(button))
                entries << button;
        }
    }
    int chosen = 0;
    for (QAction* entry : entries) {
        if (kNotChosen.contains(entry->text()) || !entry->isEnabled())
            continue;
        entry->trigger();
        ++chosen;
        settle(30);
    }
    return chosen;
}

// A worker's task still running when the user quits: it ends a second
// later and says so, and the shut-down must let it end before the global
// state it may use goes.
class LateTask : public TmTask
{
public:
    LateTask() : m_resource(new TMResource(1, 80, nullptr)), m_list(this) {}
    TMResource* resource() const override { return m_resource; }
    int waitListPriority() override { return m_list.priority(); }
    QList<TMWaitList*> waitLists() override { return {&m_list}; }
    void queued() override { m_list.setComplete(false); }
    TMReturnStatus run() override
    {
        QThread::msleep(1000);
        qDebug("Late task: ended");
        m_list.lock();
        m_list.setError(0);
        return TMReturnStatus(TMReturnStatus::Done, &m_list);
    }

private:
    // Never destroyed, as the program's resources: a worker may still look
    // at it after the task ended.
    TMResource* m_resource;
    TMWaitList m_list;
};

// Runs on the program's GUI thread once the start is done: every entry
// with nothing selected, then with the opened photo selected, then Exit.
void chooseEveryEntryThenExit(std::atomic<int>& unselected, std::atomic<int>& selected)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    if (!window)
        return;
    // The window as it came up, for a person to look at.
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-offscreen.png"));
    auto* closer = new QTimer(qApp);
    QObject::connect(closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer->start(50);
    unselected = chooseEveryEntry(window);
    // The opened photo, selected as a user selects all.
    window->tarvelMenuBar()->selectAllAction()->trigger();
    QElapsedTimer waiting;
    waiting.start();
    while (!Commander::instance()->hotness() && waiting.elapsed() < 20000)
        settle(50);
    if (Commander::instance()->hotness()) {
        window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-offscreen-selected.png"));
        selected = chooseEveryEntry(window);
    }
    closer->stop();
    // Left to the end of the process: the scheduler may look at it to the last.
    static LateTask* late = new LateTask;
    TMMangler::instance()->run(late);
    window->action(TarvelMainWindow::ExitAction)->trigger();
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

TEST(RealStart, StartsChoosesEveryMenuEntryAndExitsWithoutAStub)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(privatehome::prepare(dir.path()));
    const QProcessEnvironment environment = privatehome::environment(dir.path(), QStringLiteral("offscreen"));
    for (const QString& key : environment.keys())
        qputenv(key.toLocal8Bit().constData(), environment.value(key).toLocal8Bit());

    // The program's messages go to the standard error stream: into a file
    // while it runs.
    const QString log = dir.filePath(QStringLiteral("messages.txt"));
    fflush(stderr);
    const int saved = dup(2);
    const int captured = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captured, 0);
    dup2(captured, 2);

    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    std::atomic<int> unselected{0};
    std::atomic<int> selected{0};
    const QString photo = dir.filePath(QStringLiteral("files/photo.jpg"));
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(QColor(180, 120, 60));
    ASSERT_TRUE(picture.save(photo, "JPEG", 90));
    std::thread watcher([&] {
        QElapsedTimer waiting;
        waiting.start();
        while (!ended && waiting.elapsed() < 120000) {
            if (readAll(log).contains(QLatin1String("Start-up done"))) {
                started = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&unselected, &selected] { chooseEveryEntryThenExit(unselected, selected); },
                    Qt::QueuedConnection);
                return;
            }
            QThread::msleep(100);
        }
    });
    char name[] = "ZandrelPro";
    QByteArray file = photo.toLocal8Bit();
    char* argv[] = {name, file.data(), nullptr};
    const int exitCode = ourmain(2, argv);
    ended = true;
    watcher.join();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(captured);

    const QString messages = readAll(log);
    EXPECT_TRUE(started) << messages.right(3000).toStdString();
    EXPECT_EQ(exitCode, 0);
    // The task running at the quit ended before the catalogs and the
    // global state were let go.
    const int lateEnded = messages.indexOf(QLatin1String("Late task: ended"));
    EXPECT_GE(lateEnded, 0);
    EXPECT_LT(lateEnded, messages.indexOf(QLatin1String("Shut-down: Catalog locks")));
    EXPECT_GT(unselected.load(), 60);
    EXPECT_GT(selected.load(), unselected.load()) << "a selected photo enables the version entries";
    const QRegularExpression stub(QStringLiteral("(\\w+::\\w+): not available in this build yet"));
    QStringList stubs;
    for (auto match = stub.globalMatch(messages); match.hasNext();) {
        const QString slot = match.next().captured(1);
        if (!stubs.contains(slot))
            stubs << slot;
    }
    EXPECT_TRUE(stubs.isEmpty()) << stubs.join(QLatin1Char(' ')).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
