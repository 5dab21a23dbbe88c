// The program's own start, in this process on the offscreen platform: it
// starts on a private home, every menu entry of the real window is chosen
// once (dialogs closed as they open), and File > Exit ends the program with
// 0. Nothing along the way may only say that it is not available.
#include "PrivateProgramHome.h"

#include "app/Startup.h"
#include "core/state/Globals.h"
#include "ui/mainwindow/TarvelMainWindow.h"
#include "ui/mainwindow/TarvelMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Commands other parts of the window shell still bring; they may log that
// they are not available until those land. Empty this list as they do.
const QSet<QString> kOwnedElsewhere = {
    "TarvelMenuBar::FilePrint",
    "ExternalEditor::editSelectedImages",
};

// Entries that leave the program (a browser, the network) or end it.
const QSet<QString> kNotChosen = {
    "Exit", "Zandrel 2 Help", "Zandrel 2 Learning Center", "&Check For Updates...",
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

// Runs on the program's GUI thread once the start is done.
void chooseEveryEntryThenExit(std::atomic<int>& chosen)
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
    QList<QAction*> entries;
    TarvelMenuBar* bar = window->tarvelMenuBar();
    for (QMenu* menu : {bar->fileMenu(), bar->editMenu(), bar->viewMenu(), bar->helpMenu()})
        collect(menu, entries);
    for (QAction* entry : entries) {
        if (kNotChosen.contains(entry->text()) || !entry->isEnabled())
            continue;
        entry->trigger();
        ++chosen;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 30)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    closer->stop();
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
    std::atomic<int> chosen{0};
    std::thread watcher([&] {
        QElapsedTimer waiting;
        waiting.start();
        while (!ended && waiting.elapsed() < 120000) {
            if (readAll(log).contains(QLatin1String("Start-up done"))) {
                started = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&chosen] { chooseEveryEntryThenExit(chosen); },
                    Qt::QueuedConnection);
                return;
            }
            QThread::msleep(100);
        }
    });
    char name[] = "ZandrelPro";
    char* argv[] = {name, nullptr};
    const int exitCode = ourmain(1, argv);
    ended = true;
    watcher.join();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(captured);

    const QString messages = readAll(log);
    EXPECT_TRUE(started) << messages.right(3000).toStdString();
    EXPECT_EQ(exitCode, 0);
    EXPECT_GT(chosen.load(), 60);
    const QRegularExpression stub(QStringLiteral("(\\w+::\\w+): not available in this build yet"));
    QStringList stubs;
    for (auto match = stub.globalMatch(messages); match.hasNext();) {
        const QString slot = match.next().captured(1);
        if (!kOwnedElsewhere.contains(slot) && !stubs.contains(slot))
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
