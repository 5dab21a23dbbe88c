// The program's own start, in this process on the offscreen platform, with
// six photos (two of them portrait) as a photographer exports them: three
// picked in the browser by a click and two Ctrl+clicks, File > Export >
// "Export Files" with a chosen folder, JPEG 90, 1200 on the long side and
// "[oname]_web"; "Make a Copy" of the same three, one of whose files has
// gone, which the one summary counts as an error; and a new batch preset
// with a JPEG and a 16-bit TIFF output that asks for its folder and names
// its files by the job. Two print queue files with hotkeys load with the
// window: on Preferences > Keyboard, one of their keys given to an action
// is offered as the print queue's, and declining leaves the files as they
// were. Every dialog is answered by the modal runner; the files are read
// back by Qt's libjpeg and by exiftool.
#include "PrivateProgramHome.h"

#include "app/Startup.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "ui/base/ModalRunner.h"
#include "ui/browser/ThumbView.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/mainwindow/TarvelMainWindow.h"
#include "ui/mainwindow/TarvelMenuBar.h"
#include "ui/output/ExportFilesDialog.h"
#include "ui/output/ExportTabWidget.h"
#include "ui/output/NewBatchSettingsDialog.h"
#include "ui/output/SettingsDialog.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/workspace/QueueWidget.h"
#include "ui/workspace/UberWindow.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPair>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QString outputTestRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Runs the program's events until `done` holds or `ms` have passed.
bool settleUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// exiftool's values of `tags` for `file`, one "Tag: value" line each, and
// its warnings as "Warning: …" lines.
QStringList exifLines(const QString& file, const QStringList& tags)
{
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-s"), QStringLiteral("-Warning")};
    for (const QString& tag : tags)
        arguments << QLatin1Char('-') + tag;
    arguments << file;
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), arguments);
    if (!tool.waitForFinished(30000))
        return {QStringLiteral("exiftool did not finish")};
    return QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Answers every modal step as the photographer of this test does: a dialog
// goes to `onDialog`, which sets its controls and says whether it was
// accepted; a folder chooser answers `folder`; a menu `menuChoice`.
class AnsweringRunner : public ModalRunner
{
public:
    int exec(QDialog& dialog) override
    {
        titles << dialog.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            boxes << box->text();
            return QDialog::Rejected;
        }
        return onDialog && onDialog(dialog) ? QDialog::Accepted : QDialog::Rejected;
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override
    {
        ++folderQuestions;
        return folder;
    }
    QAction* execMenu(QMenu&, const QPoint&) override { return menuChoice; }

    std::function<bool(QDialog&)> onDialog;
    QString folder;
    QAction* menuChoice = nullptr;
    QStringList titles;
    QStringList boxes;
    int folderQuestions = 0;
};

template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
    EXPECT_TRUE(found) << name;
    return found;
}

void setText(QLineEdit* edit, const QString& text)
{
    if (!edit)
        return;
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void setSpin(QSpinBox* spin, int value)
{
    if (!spin)
        return;
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
}

// The format, size and name of one file output page.
struct FileOutput
{
    int format; // 0 JPEG, 2 16-bit TIFF
    int quality;
    int longSide; // 0: full size
    QString rename;
};

void setUpPage(SettingsDialog* page, const FileOutput& output)
{
    ASSERT_TRUE(page);
    auto* format = child<QComboBox>(page, "m_formatCombo");
    ASSERT_TRUE(format);
    format->setCurrentIndex(output.format);
    if (output.quality)
        setSpin(child<QSpinBox>(page, "m_qualitySpin"), output.quality);
    if (output.longSide) {
        // Long and short side both at most this.
        child<QAbstractButton>(page, "m_resizeLS")->click();
        setSpin(child<QSpinBox>(page, "m_widthEdit"), output.longSide);
        setSpin(child<QSpinBox>(page, "m_heightEdit"), output.longSide);
    } else {
        child<QAbstractButton>(page, "m_fullRadio")->click();
    }
    setText(child<QLineEdit>(page, "m_renameEdit"), output.rename);
}

// The destination row's "Choose Folder" and its browse button, which the
// folder chooser answers.
void chooseFolder(QDialog* dialog)
{
    auto* mode = child<QComboBox>(dialog, "m_exportCombo");
    auto* browse = child<QPushButton>(dialog, "m_browseButton");
    if (!mode || !browse)
        return;
    mode->setCurrentIndex(1);
    EXPECT_TRUE(browse->isEnabled());
    browse->click();
}

struct Scenario
{
    QString root;
    QString log;
    // Filled on the GUI thread, checked after the program ended.
    QStringList failures;
    void fail(const QString& what) { failures << what; }
    void check(bool ok, const QString& what)
    {
        if (!ok)
            fail(what);
    }
};

QStringList summaries(const QString& log)
{
    QStringList found;
    const QRegularExpression line(QStringLiteral("Show message: \"(Batch [^\"]*)\""));
    for (auto match = line.globalMatch(outputTestRead(log)); match.hasNext();)
        found << match.next().captured(1);
    return found;
}

bool waitForFiles(const QString& folder, int count)
{
    return settleUntil([&] { return QDir(folder).entryList(QDir::Files).size() >= count; }, 90000);
}

// The whole session, on the program's GUI thread once its start is done;
// then File > Exit.
void runScenario(Scenario& s)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (!window || !workspace) {
        s.fail(QStringLiteral("no main window"));
        return;
    }
    AnsweringRunner runner;
    ModalRunner::install(&runner);
    auto exitProgram = [&] {
        ModalRunner::install(nullptr);
        window->action(TarvelMainWindow::ExitAction)->trigger();
    };

    // The browser's cells: a click on the first, Ctrl+clicks on the next two.
    ThumbView* view = nullptr;
    for (ThumbView* each : workspace->findChildren<ThumbView*>()) {
        if (each->isVisible())
            view = each;
    }
    if (!view) {
        s.fail(QStringLiteral("no browser"));
        exitProgram();
        return;
    }
    const bool shown = settleUntil([&] { return !view->rectOfIndex(5).isEmpty(); }, 60000);
    s.check(shown, QStringLiteral("the browser never showed six cells"));
    for (int i = 0; i < 3 && shown; ++i) {
        const QPoint at = view->mapFromScene(view->rectOfIndex(i).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier, at);
        settleUntil([] { return false; }, 300);
    }
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-three-selected.png"));

    // File > Export > "Export Files".
    const QString web = s.root + QStringLiteral("/web");
    QDir().mkpath(web);
    runner.folder = web;
    runner.onDialog = [&](QDialog& dialog) {
        auto* exporter = qobject_cast<ExportFilesDialog*>(&dialog);
        if (!exporter)
            return false;
        chooseFolder(exporter);
        setUpPage(exporter->outputPage(), {0, 90, 1200, QStringLiteral("[oname]_web")});
        exporter->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-export-files.png"));
        return true;
    };
    window->action(152)->trigger();
    s.check(runner.titles.value(0) == QStringLiteral("Export Files  - Selected : 3"),
            QStringLiteral("export dialog titled '%1'").arg(runner.titles.value(0)));
    s.check(waitForFiles(web, 3), QStringLiteral("three web files were not written"));
    s.check(settleUntil([&] { return summaries(s.log).size() == 1; }, 60000), QStringLiteral("no export summary"));
    const struct
    {
        const char* name;
        QSize size;
    } webFiles[] = {{"a1_web.jpg", {1200, 800}}, {"a2_web.jpg", {800, 1200}}, {"a3_web.jpg", {1200, 800}}};
    for (const auto& expected : webFiles) {
        const QString file = web + QLatin1Char('/') + QLatin1String(expected.name);
        QImageReader reader(file, "jpeg");
        const QImage image = reader.read();
        s.check(image.size() == expected.size,
                QStringLiteral("%1 is %2x%3").arg(file).arg(image.width()).arg(image.height()));
        const QStringList exif = exifLines(file, {"Copyright", "ProfileDescription", "XResolution"});
        s.check(exif.filter(QStringLiteral("Warning")).isEmpty() && exif.contains(QStringLiteral("Copyright: Kim Hale"))
                    && exif.contains(QStringLiteral("XResolution: 240"))
                    && !exif.filter(QRegularExpression(QStringLiteral("^ProfileDescription: .*sRGB"))).isEmpty(),
                QStringLiteral("%1: %2").arg(file, exif.join(QLatin1String(" | "))));
    }
    s.check(QDir(web).entryList(QDir::Files).size() == 3, QStringLiteral("more than three web files"));
    const QString first = summaries(s.log).value(0);
    s.check(first.contains(QStringLiteral(" complete: 3 items in ")) && !first.contains(QStringLiteral("Error")),
            QStringLiteral("export summary '%1'").arg(first));

    // "Make a Copy" of the same three; the third photo's file has gone.
    const QString copies = s.root + QStringLiteral("/copies");
    QDir().mkpath(copies);
    runner.folder = copies;
    runner.titles.clear();
    const QString gone = s.root + QStringLiteral("/files/a3.jpg");
    runner.onDialog = [&](QDialog& dialog) {
        auto* exporter = qobject_cast<ExportFilesDialog*>(&dialog);
        if (!exporter)
            return false;
        chooseFolder(exporter);
        QFile::rename(gone, gone + QStringLiteral(".away"));
        return true;
    };
    window->action(153)->trigger();
    s.check(runner.titles.value(0) == QStringLiteral("Make a Copy  - Selected : 3"),
            QStringLiteral("copy dialog titled '%1'").arg(runner.titles.value(0)));
    s.check(settleUntil([&] { return summaries(s.log).size() == 2; }, 90000), QStringLiteral("no copy summary"));
    const QString second = summaries(s.log).value(1);
    s.check(second.contains(QStringLiteral(" complete: 3 items in ")) && second.endsWith(QStringLiteral(" (1 Error)")),
            QStringLiteral("copy summary '%1'").arg(second));
    s.check(QDir(copies).entryList(QDir::Files) == QStringList({"a1.jpg", "a2.jpg"}),
            QStringLiteral("copies: %1").arg(QDir(copies).entryList(QDir::Files).join(QLatin1Char(' '))));
    for (const char* name : {"a1.jpg", "a2.jpg"}) {
        s.check(outputTestRead(copies + QLatin1Char('/') + QLatin1String(name))
                    == outputTestRead(s.root + QStringLiteral("/files/") + QLatin1String(name)),
                QStringLiteral("%1 is not a copy").arg(QLatin1String(name)));
    }
    QFile::rename(gone + QStringLiteral(".away"), gone);

    // Export with Batch Preset > "New Batch Preset": "Web", a JPEG and a
    // 16-bit TIFF, asking for the folder, named by the job.
    const QString asked = s.root + QStringLiteral("/asked");
    QDir().mkpath(asked);
    runner.folder = asked;
    runner.titles.clear();
    runner.folderQuestions = 0;
    runner.onDialog = [&](QDialog& dialog) {
        if (auto* prompt = qobject_cast<JobNamePrompt*>(&dialog)) {
            prompt->m_JobNameCombo->setCurrentText(QStringLiteral("trip"));
            return true;
        }
        auto* settings = qobject_cast<NewBatchSettingsDialog*>(&dialog);
        if (!settings)
            return false;
        setText(child<QLineEdit>(settings, "m_batchEdit"), QStringLiteral("Web"));
        child<QComboBox>(settings, "m_exportCombo")->setCurrentIndex(2);
        ExportTabWidget* tabs = settings->outputTabs();
        runner.menuChoice = settings->addFileAction();
        QTest::mousePress(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->count() - 1).center());
        setUpPage(settings->outputPage(0), {0, 90, 0, QStringLiteral("[jobname]-[oname]")});
        setUpPage(settings->outputPage(1), {2, 0, 0, QStringLiteral("[jobname]-[oname]")});
        settings->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-new-batch-preset.png"));
        return true;
    };
    window->action(TarvelMainWindow::NewBatchPresetAction)->trigger();
    s.check(runner.titles.contains(QStringLiteral("Batch Export Settings")),
            QStringLiteral("dialogs: %1").arg(runner.titles.join(QLatin1String(" | "))));
    s.check(Commander::instance()->undoText() == QStringLiteral("New batch 'Web'"),
            QStringLiteral("undo text '%1'").arg(Commander::instance()->undoText()));
    s.check(QFileInfo(s.root + QStringLiteral("/user/batches/Web.batch")).isFile(), QStringLiteral("no Web.batch"));
    s.check(runner.folderQuestions == 1, QStringLiteral("asked for a folder %1 times").arg(runner.folderQuestions));
    s.check(waitForFiles(asked, 6), QStringLiteral("the new preset wrote %1 files")
                                        .arg(QDir(asked).entryList(QDir::Files).join(QLatin1Char(' '))));
    s.check(settleUntil([&] { return summaries(s.log).size() == 3; }, 60000), QStringLiteral("no preset summary"));
    s.check(summaries(s.log).value(2).startsWith(QStringLiteral("Batch trip complete: 3 items in ")),
            QStringLiteral("preset summary '%1'").arg(summaries(s.log).value(2)));
    for (const char* photo : {"a1", "a2", "a3"}) {
        const QString jpeg = asked + QStringLiteral("/trip-") + QLatin1String(photo) + QStringLiteral(".jpg");
        const QString tiff = asked + QStringLiteral("/trip-") + QLatin1String(photo) + QStringLiteral(".tif");
        s.check(!QImageReader(jpeg, "jpeg").read().isNull(), jpeg + QStringLiteral(" is not a JPEG"));
        const QStringList exif = exifLines(tiff, {"BitsPerSample"});
        s.check(exif.filter(QStringLiteral("Warning")).isEmpty() && exif.contains(QStringLiteral("BitsPerSample: 16 16 16")),
                QStringLiteral("%1: %2").arg(tiff, exif.join(QLatin1String(" | "))));
    }
    // Its entry in the submenu and its row in the "Batch Output" panel.
    QStringList entries;
    for (QAction* entry : window->tarvelMenuBar()->batchPresetMenu()->actions())
        entries << entry->iconText();
    s.check(entries.contains(QStringLiteral("Web")), QStringLiteral("submenu: %1").arg(entries.join(QLatin1Char(','))));
    QStringList rows;
    for (BatchQueueWidget* panel : BatchQueueWidget::batchQueueWidgets()) {
        QAbstractItemModel* model = panel->queueTableView()->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            rows << model->index(row, 1).data().toString();
    }
    s.check(!rows.filter(QRegularExpression(QStringLiteral("^Web"))).isEmpty(),
            QStringLiteral("panel rows: %1").arg(rows.join(QLatin1Char(','))));
    s.check(runner.boxes.isEmpty(), QStringLiteral("message boxes: %1").arg(runner.boxes.join(QLatin1String(" | "))));
    window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-after-exports.png"));

    // Preferences > Keyboard: the print queue "Proofs" holds Ctrl+Alt+7, so
    // giving it to the first action asks first; the question is declined,
    // and so is the dialog.
    QStringList warnings;
    bool keyboardShown = false;
    runner.onDialog = [&](QDialog& dialog) {
        if (!qobject_cast<PreferencesDialog*>(&dialog)) {
            QStringList texts;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                texts << label->text();
            warnings << dialog.windowTitle() + QLatin1Char('|') + texts.join(QLatin1Char('|'));
            return false;
        }
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("shortcutSettingsView"));
        if (!view || !view->model() || view->model()->rowCount() == 0)
            return false;
        keyboardShown = true;
        view->model()->setData(view->model()->index(0, 1), QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+Alt+7"))),
                               Qt::EditRole);
        return false;
    };
    window->action(TarvelMainWindow::PreferencesAction)->trigger();
    s.check(keyboardShown, QStringLiteral("no Keyboard page with actions"));
    s.check(warnings.size() == 1 && warnings.value(0).startsWith(QStringLiteral("Replace existing shortcut?|"))
                && warnings.value(0).contains(QStringLiteral("This shortcut is already assigned to Proofs")),
            QStringLiteral("keyboard page asked: %1").arg(warnings.join(QLatin1String(" // "))));
    exitProgram();
}

TEST(RealStartOutput, SixPhotosExportedCopiedAndSentToANewPresetAndPrintKeysOnTheKeyboardPage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is needed (scripts/setup-deps)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(privatehome::prepare(dir.path()));
    const QProcessEnvironment environment = privatehome::environment(dir.path(), QStringLiteral("offscreen"));
    for (const QString& key : environment.keys())
        qputenv(key.toLocal8Bit().constData(), environment.value(key).toLocal8Bit());

    // a2 and a5 are portrait; every file carries its owner's copyright.
    QList<QByteArray> files;
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 90), QColor(40, 60, 200),
                              QColor(200, 180, 40), QColor(150, 40, 180), QColor(40, 170, 170)};
    for (int i = 0; i < 6; ++i) {
        const bool portrait = i == 1 || i == 4;
        QImage photo(portrait ? 1200 : 1800, portrait ? 1800 : 1200, QImage::Format_RGB32);
        photo.fill(colours[i]);
        const QString file = dir.filePath(QStringLiteral("files/a%1.jpg").arg(i + 1));
        ASSERT_TRUE(photo.save(file, "JPEG", 92));
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Copyright=Kim Hale", file});
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0);
        files << file.toLocal8Bit();
    }

    // Print queues with hotkeys, as saved by an earlier session.
    const QString layouts = dir.filePath(QStringLiteral("user/layouts"));
    ASSERT_TRUE(QDir().mkpath(layouts));
    const QList<QPair<QString, QByteArray>> printQueues{
        {QStringLiteral("/Proofs.queue"), "[queue]\nname-en=Proofs\nhotkey=Ctrl+Alt+7\nformattype=nxm\n\n[nxm]\nrows=2\ncols=2\n"},
        {QStringLiteral("/Sheets.queue"), "[queue]\nname-en=Sheets\nhotkey=Ctrl+Alt+8\nformattype=contact\n"}};
    for (const auto& queue : printQueues) {
        QFile out(layouts + queue.first);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(queue.second);
    }

    Scenario scenario;
    scenario.root = dir.path();
    scenario.log = dir.filePath(QStringLiteral("messages.txt"));
    fflush(stderr);
    const int saved = dup(2);
    const int captured = ::open(scenario.log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captured, 0);
    dup2(captured, 2);

    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    std::thread watcher([&] {
        QElapsedTimer waiting;
        waiting.start();
        while (!ended && waiting.elapsed() < 120000) {
            const QString messages = outputTestRead(scenario.log);
            if (messages.contains(QLatin1String("Start-up done"))
                && messages.contains(QLatin1String("Done waiting on \"a6.jpg\""))) {
                started = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&scenario] { runScenario(scenario); }, Qt::QueuedConnection);
                return;
            }
            QThread::msleep(100);
        }
    });
    char name[] = "ZandrelPro";
    std::vector<char*> argv{name};
    for (QByteArray& file : files)
        argv.push_back(file.data());
    argv.push_back(nullptr);
    const int exitCode = ourmain(int(argv.size()) - 1, argv.data());
    ended = true;
    watcher.join();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(captured);

    const QString messages = outputTestRead(scenario.log);
    ASSERT_TRUE(started) << messages.right(3000).toStdString();
    EXPECT_EQ(exitCode, 0);
    for (const auto& queue : printQueues) {
        QFile in(layouts + queue.first);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), queue.second) << queue.first.toStdString();
    }
    EXPECT_TRUE(scenario.failures.isEmpty()) << scenario.failures.join(QLatin1Char('\n')).toStdString() << "\n"
                                             << messages.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
