// Two starts of the program, each in a child process of its own (the start
// makes the one application object a process may have), on one user folder,
// offscreen, with six photos (two of them portrait) as a photographer
// exports them. The first start: three photos picked in the browser by a
// click and two Ctrl+clicks; Ctrl+S ("Export Files") with a chosen folder,
// JPEG 90, 1200 on the long side and "[oname]_web"; "Make a Copy" of the
// same three, imported into a new catalog that the catalog chooser names,
// one of whose files has gone, which the one summary counts as an error;
// a new batch preset with a JPEG and a 16-bit TIFF output that asks for its
// folder and names its files by the job. Two print queue files with
// hotkeys load with the window: on Preferences > Keyboard, one of their
// keys given to an action is offered as the print queue's, and declining
// leaves the files as they were. Then a web gallery of the three, and from
// the "Batch Output" panel the preset takes a drop of the selection and a
// shortcut, is duplicated, its copy renamed in place and duplicated again;
// a busy queue refuses to be deleted, an idle one goes to the trash, and
// three undos take back the delete, the second copy and the rename. The
// second start finds the queues, their shortcut, the submenu and the
// selected row back, and the shortcut exports again. Every dialog is
// answered by the modal runner; the files are read back by Qt's libjpeg
// and by exiftool, the catalogs by sqlite3.
#include "PrivateProgramHome.h"
#include "common/TestSupport.h"

#include "app/Startup.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "commands/selection/SelectionList.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "ui/base/ModalRunner.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"
#include "library/versions/VersionAsset.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/output/batch/ExportFilesDialog.h"
#include "ui/output/batch/ExportTabWidget.h"
#include "ui/output/batch/NewBatchSettingsDialog.h"
#include "ui/output/batch/QueueModel.h"
#include "ui/output/batch/SettingsDialog.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/workspace/CatalogsDWidget.h"
#include "ui/frame/DBDialog.h"
#include "ui/workspace/QueuePopupMenu.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/QueueWidget.h"
#include "ui/frame/UberWindow.h"
#include "common/EventWaits.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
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
#include <QModelIndex>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QSettings>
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
    return testsupport::processEventsUntil(done, ms);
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
            // A question is confirmed only where the photographer means to.
            if (confirm && box->button(QMessageBox::Ok)) {
                box->button(QMessageBox::Ok)->click();
                return QDialog::Accepted;
            }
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
    bool confirm = false;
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

// The two halves: which one a child runs, and on which folder.
const char kRootVariable[] = "ZANDREL_OUTPUT_ROOT";
const char kHalfVariable[] = "ZANDREL_OUTPUT_HALF";

QString tripsCatalog(const QString& root)
{
    return root + QStringLiteral("/catalogs/Trips");
}

// The catalog of the photos opened at the start.
QString cacheCatalog(const QString& root)
{
    return root + QStringLiteral("/user/cache/base");
}

DbIndex mountedCatalog(const QString& name)
{
    for (DbIndex index : DbManager::instance()->mountedIndices()) {
        if (DbManager::instance()->spec(index).name.toQString() == name)
            return index;
    }
    return 0;
}

// The names of the master files a catalog holds, by sqlite3, sorted.
QStringList masterFiles(const QString& base)
{
    const testsupport::SqliteAnswer answer = testsupport::sqliteTool(
        base, QStringLiteral("SELECT filename FROM MasterFile WHERE remove IS NULL OR remove = 0 ORDER BY filename;"));
    if (!answer.ok)
        return {QStringLiteral("sqlite3 failed: ") + answer.error};
    return answer.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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

// The "Batch Output" panel's table, its tab opened as the photographer
// clicks it.
BatchQueueTableView* batchTable(UberWindow* workspace)
{
    QueueToolBox* box = workspace ? workspace->toolBox() : nullptr;
    if (!box || !box->batchQueuePanel())
        return nullptr;
    box->setCurrentTab(2);
    settleUntil([] { return false; }, 300);
    return qobject_cast<BatchQueueTableView*>(box->batchQueuePanel()->queueWidget()->queueTableView());
}

QStringList rowNames(QueueTableView* table)
{
    QStringList names;
    for (int row = 0; table && row < table->queueModel()->rowCount(); ++row)
        names << table->queueModel()->index(row, QueueTableView::NameColumn).data(Qt::EditRole).toString();
    return names;
}

QPoint rowCentre(QueueTableView* table, const QString& name)
{
    const QModelIndex index = table->queueModel()->indexForQueueName(name, QueueTableView::NameColumn);
    return index.isValid() ? table->visualRect(index).center() : QPoint(-1, -1);
}

// The user queues the submenu lists, each with its shortcut after a "|".
QStringList submenuEntries(TarvelMainWindow* window)
{
    QStringList entries;
    for (QAction* entry : window->tarvelMenuBar()->batchPresetMenu()->actions()) {
        if (entry->isSeparator() || entry == window->action(TarvelMainWindow::NewBatchPresetAction))
            continue;
        entries << entry->iconText() + QLatin1Char('|') + entry->shortcut().toString();
    }
    entries.sort();
    return entries;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The files a send of a1, a2 and a3 to the "Web" preset writes for a job.
QStringList webFiles(const QString& job)
{
    QStringList names;
    for (const char* photo : {"a1", "a2", "a3"}) {
        for (const char* extension : {".jpg", ".tif"})
            names << job + QLatin1Char('-') + QLatin1String(photo) + QLatin1String(extension);
    }
    names.sort();
    return names;
}

// Opens the row's menu where the row shows, as a right click does, and
// chooses the entry of `key`; false when the row or the entry is missing
// or disabled.
bool chooseFromRowMenu(QueueTableView* table, const QString& name, const QString& key)
{
    const QPoint at = rowCentre(table, name);
    if (at.x() < 0)
        return false;
    emit table->customContextMenuRequested(at);
    QueuePopupMenu* menu = table->queuePopupMenu();
    QAction* entry = menu->entry(key);
    const bool ready = menu->queue() && menu->queue()->name() == name && entry && entry->isEnabled();
    menu->hide();
    if (ready)
        entry->trigger();
    return ready;
}

// Drops the browser's selection on the named row, as a drag from the
// browser ends there.
bool dropSelectionOn(QueueTableView* table, UberWindow* workspace, const QString& name)
{
    const QPoint at = rowCentre(table, name);
    if (at.x() < 0)
        return false;
    SelectionMime mime(*workspace->selectionList());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    return drop.isAccepted();
}

void pressOnWindow(TarvelMainWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settleUntil([] { return false; }, 200);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
}

// From the "Batch Output" panel, on the "Web" preset made before: a drop,
// a shortcut, Duplicate, a rename in place, Duplicate again, a refused and
// an accepted Delete and three undos, each checked against the panel, the
// submenu, the user's batches and the trash; the exports add nothing to
// the catalogs.
void queueSteps(Scenario& s, TarvelMainWindow* window, UberWindow* workspace, AnsweringRunner& runner)
{
    BatchQueueTableView* table = batchTable(workspace);
    if (!table) {
        s.fail(QStringLiteral("no Batch Output panel"));
        return;
    }
    const QString batches = s.root + QStringLiteral("/user/batches");
    const QString trash = s.root + QStringLiteral("/data/Trash/files");
    const QStringList cached = masterFiles(cacheCatalog(s.root));
    const QStringList tripsBefore = masterFiles(tripsCatalog(s.root) + QStringLiteral("/base"));
    // After each step: the rows, the submenu, the queue files and the trash;
    // and the catalogs, to which the exports add nothing.
    auto expectQueues = [&](const QString& step, const QStringList& names, const QStringList& entries,
                            const QStringList& trashed) {
        s.check(masterFiles(cacheCatalog(s.root)) == cached,
                step + QStringLiteral(": opened photos' catalog ") + masterFiles(cacheCatalog(s.root)).join(','));
        s.check(masterFiles(tripsCatalog(s.root) + QStringLiteral("/base")) == tripsBefore,
                step + QStringLiteral(": Trips ") + masterFiles(tripsCatalog(s.root) + QStringLiteral("/base")).join(','));
        QStringList files;
        for (const QString& name : names)
            files << name + QStringLiteral(".batch");
        files.sort();
        QStringList rows = rowNames(table);
        rows.sort();
        QStringList sortedNames = names;
        sortedNames.sort();
        s.check(rows == sortedNames, step + QStringLiteral(": rows ") + rows.join(','));
        s.check(submenuEntries(window) == entries, step + QStringLiteral(": submenu ") + submenuEntries(window).join(','));
        s.check(filesIn(batches) == files, step + QStringLiteral(": batches ") + filesIn(batches).join(','));
        s.check(filesIn(trash) == trashed, step + QStringLiteral(": trash ") + filesIn(trash).join(','));
    };
    auto waitForSummaries = [&](int count) {
        return settleUntil([&] { return summaries(s.log).size() >= count; }, 90000);
    };
    const int summariesBefore = summaries(s.log).size();
    window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-batch-output-panel.png"));

    // The selection dropped on the row: the job name is remembered, the
    // folder asked again.
    const QString dropped = s.root + QStringLiteral("/dropped");
    QDir().mkpath(dropped);
    runner.folder = dropped;
    runner.folderQuestions = 0;
    runner.titles.clear();
    runner.onDialog = [](QDialog&) { return false; };
    s.check(dropSelectionOn(table, workspace, QStringLiteral("Web")), QStringLiteral("the drop was not taken"));
    s.check(runner.folderQuestions == 1 && runner.titles.isEmpty(),
            QStringLiteral("the drop asked %1 folders and %2").arg(runner.folderQuestions).arg(runner.titles.join('|')));
    s.check(waitForSummaries(summariesBefore + 1) && settleUntil([&] { return filesIn(dropped) == webFiles("trip"); }, 90000),
            QStringLiteral("dropped: %1").arg(filesIn(dropped).join(' ')));
    expectQueues(QStringLiteral("dropped"), {"Web"}, {"Web|"}, {});

    // "Set shortcut..." on the row, then the key on the window.
    runner.onDialog = [](QDialog& dialog) {
        auto* hotkey = qobject_cast<HotkeyDialog*>(&dialog);
        if (!hotkey)
            return false;
        // The dialog follows the modifier keys as they go down.
        QTest::keyPress(hotkey, Qt::Key_Control);
        QTest::keyPress(hotkey, Qt::Key_Alt, Qt::ControlModifier);
        QTest::keyPress(hotkey, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
        return !hotkey->sequence().isEmpty();
    };
    s.check(chooseFromRowMenu(table, QStringLiteral("Web"), QStringLiteral("Hotkey")), QStringLiteral("no Set shortcut entry"));
    s.check(testsupport::readFile(batches + QStringLiteral("/Web.batch")).contains("hotkey=Ctrl+Alt+W"),
            QStringLiteral("Web.batch: ") + QString::fromUtf8(testsupport::readFile(batches + QStringLiteral("/Web.batch"))));
    expectQueues(QStringLiteral("shortcut set"), {"Web"}, {"Web|Ctrl+Alt+W"}, {});
    const QString keyed = s.root + QStringLiteral("/keyed");
    QDir().mkpath(keyed);
    runner.folder = keyed;
    runner.onDialog = [](QDialog&) { return false; };
    pressOnWindow(window, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    s.check(waitForSummaries(summariesBefore + 2) && settleUntil([&] { return filesIn(keyed) == webFiles("trip"); }, 90000),
            QStringLiteral("keyed: %1").arg(filesIn(keyed).join(' ')));
    expectQueues(QStringLiteral("sent by the shortcut"), {"Web"}, {"Web|Ctrl+Alt+W"}, {});

    // Duplicate: "Web copy", without the shortcut.
    s.check(chooseFromRowMenu(table, QStringLiteral("Web"), QStringLiteral("DupQueue")), QStringLiteral("no Duplicate entry"));
    s.check(Commander::instance()->undoText() == QStringLiteral("Duplicate batch 'Web'"),
            QStringLiteral("undo text '%1'").arg(Commander::instance()->undoText()));
    expectQueues(QStringLiteral("duplicated"), {"Web", "Web copy"}, {"Web copy|", "Web|Ctrl+Alt+W"}, {});

    // "Rename" edits the name in its cell: "Mail", typed and entered.
    s.check(chooseFromRowMenu(table, QStringLiteral("Web copy"), QStringLiteral("RenQueue")), QStringLiteral("no Rename entry"));
    QLineEdit* editor = nullptr;
    for (QLineEdit* each : table->viewport()->findChildren<QLineEdit*>()) {
        if (each->isVisible())
            editor = each;
    }
    s.check(editor != nullptr, QStringLiteral("no editor in the row"));
    if (editor) {
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Mail"));
        table->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-batch-rename-in-place.png"));
        QTest::keyClick(editor, Qt::Key_Return);
        settleUntil([] { return false; }, 300);
    }
    expectQueues(QStringLiteral("renamed"), {"Web", "Mail"}, {"Mail|", "Web|Ctrl+Alt+W"}, {});

    s.check(chooseFromRowMenu(table, QStringLiteral("Mail"), QStringLiteral("DupQueue")), QStringLiteral("no Duplicate entry"));
    expectQueues(QStringLiteral("duplicated again"), {"Web", "Mail", "Mail copy"}, {"Mail copy|", "Mail|", "Web|Ctrl+Alt+W"},
                 {});

    // A queue with items waiting refuses Delete: the selection dropped on
    // it, and Delete chosen before its items can have run.
    const QString busy = s.root + QStringLiteral("/busy");
    QDir().mkpath(busy);
    runner.folder = busy;
    runner.boxes.clear();
    runner.confirm = true;
    s.check(dropSelectionOn(table, workspace, QStringLiteral("Web")), QStringLiteral("the second drop was not taken"));
    s.check(chooseFromRowMenu(table, QStringLiteral("Web"), QStringLiteral("DelQueue")), QStringLiteral("no Delete entry"));
    s.check(runner.boxes == QStringList{"The batch could not be deleted because it contains items."},
            QStringLiteral("delete of a busy queue said: ") + runner.boxes.join('|'));
    s.check(waitForSummaries(summariesBefore + 3) && settleUntil([&] { return filesIn(busy) == webFiles("trip"); }, 90000),
            QStringLiteral("busy: %1").arg(filesIn(busy).join(' ')));
    expectQueues(QStringLiteral("refused delete"), {"Web", "Mail", "Mail copy"},
                 {"Mail copy|", "Mail|", "Web|Ctrl+Alt+W"}, {});

    // An idle queue goes to the trash, once confirmed.
    runner.boxes.clear();
    s.check(chooseFromRowMenu(table, QStringLiteral("Mail copy"), QStringLiteral("DelQueue")), QStringLiteral("no Delete entry"));
    runner.confirm = false;
    s.check(runner.boxes == QStringList{"Are you sure you want to delete this batch?"},
            QStringLiteral("delete asked: ") + runner.boxes.join('|'));
    expectQueues(QStringLiteral("deleted"), {"Web", "Mail"}, {"Mail|", "Web|Ctrl+Alt+W"}, {"Mail copy.batch"});

    // Ctrl+Z three times: the delete, the second copy, the rename.
    pressOnWindow(window, Qt::Key_Z, Qt::ControlModifier);
    expectQueues(QStringLiteral("first undo"), {"Web", "Mail", "Mail copy"}, {"Mail copy|", "Mail|", "Web|Ctrl+Alt+W"}, {});
    pressOnWindow(window, Qt::Key_Z, Qt::ControlModifier);
    expectQueues(QStringLiteral("second undo"), {"Web", "Mail"}, {"Mail|", "Web|Ctrl+Alt+W"}, {});
    pressOnWindow(window, Qt::Key_Z, Qt::ControlModifier);
    expectQueues(QStringLiteral("third undo"), {"Web", "Web copy"}, {"Web copy|", "Web|Ctrl+Alt+W"}, {});
    s.check(Commander::instance()->undoText() == QStringLiteral("Duplicate batch 'Web'"),
            QStringLiteral("undo text after three undos '%1'").arg(Commander::instance()->undoText()));

    // The row the next start selects again.
    const QPoint copyRow = rowCentre(table, QStringLiteral("Web copy"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, copyRow);
    s.check(table->selectedItemName() == QStringLiteral("Web copy"),
            QStringLiteral("selected row '%1'").arg(table->selectedItemName()));
    window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-batch-output-after-undos.png"));

}

// The whole session, on the program's GUI thread once its start is done;
// then File > Exit.
void runFirstHalf(Scenario& s)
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
    pressOnWindow(window, Qt::Key_S, Qt::ControlModifier);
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

    // A new catalog for the copies, in a folder the chooser names.
    runner.folder = tripsCatalog(s.root);
    QDir().mkpath(runner.folder);
    window->action(TarvelMainWindow::NewCatalogAction)->trigger();
    const DbIndex trips = mountedCatalog(QStringLiteral("Trips"));
    s.check(trips != 0, QStringLiteral("no catalog Trips was mounted"));
    const int cachedBefore = masterFiles(cacheCatalog(s.root)).size();

    // "Make a Copy" of the same three, imported where the catalog chooser
    // says; the third photo's file has gone.
    const QString copies = s.root + QStringLiteral("/copies");
    QDir().mkpath(copies);
    runner.folder = copies;
    runner.titles.clear();
    const QString gone = s.root + QStringLiteral("/files/a3.jpg");
    int chooserAsked = 0;
    runner.onDialog = [&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<DBDialog*>(&dialog)) {
            ++chooserAsked;
            chooser->view()->openToID(DbID(trips, 1), 1);
            chooser->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-copy-catalog-chooser.png"));
            return chooser->view()->selectedID() == DbID(trips, 1);
        }
        auto* exporter = qobject_cast<ExportFilesDialog*>(&dialog);
        if (!exporter)
            return false;
        chooseFolder(exporter);
        auto* import = child<QCheckBox>(exporter->outputPage(), "importCheckBox");
        auto* ask = child<QCheckBox>(exporter->outputPage(), "askForLibrary");
        if (import && !import->isChecked())
            import->click();
        if (ask && !ask->isChecked())
            ask->click();
        QFile::rename(gone, gone + QStringLiteral(".away"));
        return true;
    };
    window->action(153)->trigger();
    s.check(runner.titles.value(0) == QStringLiteral("Make a Copy  - Selected : 3"),
            QStringLiteral("copy dialog titled '%1'").arg(runner.titles.value(0)));
    s.check(chooserAsked == 1, QStringLiteral("the catalog chooser was asked %1 times").arg(chooserAsked));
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
    // The two copies come into the chosen catalog, by its import job; the
    // catalog of the opened photos gains nothing.
    const QStringList imported{QStringLiteral("a1.jpg"), QStringLiteral("a2.jpg")};
    s.check(settleUntil([&] { return masterFiles(tripsCatalog(s.root) + QStringLiteral("/base")) == imported; }, 90000),
            QStringLiteral("Trips holds %1").arg(masterFiles(tripsCatalog(s.root) + QStringLiteral("/base")).join(',')));
    // Each copy is imported by a job of its own, which sums itself up.
    s.check(settleUntil([&] { return runner.boxes.size() >= 2; }, 60000)
                && runner.boxes.filter(QRegularExpression(QStringLiteral("^Imported: 1\\b"))).size() == 2,
            QStringLiteral("import summaries: ") + runner.boxes.join(QLatin1String(" | ")));
    runner.boxes.clear();
    s.check(masterFiles(cacheCatalog(s.root)).size() == cachedBefore,
            QStringLiteral("the opened photos' catalog holds %1").arg(masterFiles(cacheCatalog(s.root)).join(',')));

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
    // The panel is made as its tab first shows, as the photographer opens it.
    if (UberWindow* workspace = globals->getTopWindow())
        workspace->toolBox()->setCurrentTab(2);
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

    // "Create a Web Gallery" of the three, into a chosen folder: a page with
    // a thumbnail of each.
    const QString gallery = s.root + QStringLiteral("/gallery");
    QDir().mkpath(gallery);
    runner.folder = gallery;
    runner.titles.clear();
    runner.onDialog = [&](QDialog& dialog) {
        auto* exporter = qobject_cast<ExportFilesDialog*>(&dialog);
        if (!exporter)
            return false;
        chooseFolder(exporter);
        return true;
    };
    const int galleryBefore = summaries(s.log).size();
    window->action(154)->trigger();
    s.check(runner.titles.value(0) == QStringLiteral("Create a Web Gallery  - Selected : 3"),
            QStringLiteral("gallery dialog titled '%1'").arg(runner.titles.value(0)));
    s.check(settleUntil([&] { return summaries(s.log).size() > galleryBefore; }, 90000), QStringLiteral("no gallery summary"));
    QStringList pages;
    for (QDirIterator it(gallery, {QStringLiteral("index.html")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pages << it.next();
    s.check(pages.size() == 1, QStringLiteral("gallery pages: ") + pages.join(' '));
    if (pages.size() == 1) {
        const QString page = outputTestRead(pages.first());
        const QString thumbs = QFileInfo(pages.first()).path() + QStringLiteral("/thumbs");
        const QStringList made = filesIn(thumbs);
        s.check(made.size() == 3, QStringLiteral("thumbnails: ") + made.join(' '));
        for (const QString& thumb : made) {
            s.check(!QImageReader(thumbs + QLatin1Char('/') + thumb, "jpeg").read().isNull(), thumb + QStringLiteral(" is not a JPEG"));
            s.check(page.contains(thumb), QStringLiteral("the page does not show ") + thumb);
        }
    }

    queueSteps(s, window, workspace, runner);
    exitProgram();
}

// The second start, on the same user folder: the two queues in the panel
// with "Web copy" selected, both in the submenu with Web's shortcut, which
// exports the clicked photo once it has a job name and a folder.
void runSecondHalf(Scenario& s)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (!window || !workspace) {
        s.fail(QStringLiteral("no main window"));
        return;
    }
    AnsweringRunner runner;
    ModalRunner::install(&runner);
    BatchQueueTableView* table = batchTable(workspace);
    QStringList rows = rowNames(table);
    rows.sort();
    s.check(rows == QStringList({"Web", "Web copy"}), QStringLiteral("rows after the restart: ") + rows.join(','));
    const QModelIndex current = table ? table->currentIndex() : QModelIndex();
    const QString currentName =
        current.isValid() ? table->queueModel()->index(current.row(), QueueTableView::NameColumn).data(Qt::EditRole).toString()
                          : QString();
    s.check(currentName == QStringLiteral("Web copy"), QStringLiteral("the current row is '%1'").arg(currentName));
    s.check(submenuEntries(window) == QStringList({"Web copy|", "Web|Ctrl+Alt+W"}),
            QStringLiteral("submenu after the restart: ") + submenuEntries(window).join(','));
    window->window()->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-start-restarted-batch-output.png"));

    ThumbView* view = nullptr;
    for (ThumbView* each : workspace->findChildren<ThumbView*>()) {
        if (each->isVisible())
            view = each;
    }
    const bool shown = view && settleUntil([&] { return !view->rectOfIndex(0).isEmpty(); }, 60000);
    s.check(shown, QStringLiteral("the browser shows no photo after the restart"));
    QString photo;
    if (shown) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(view->rectOfIndex(0).center()));
        settleUntil([] { return false; }, 300);
        ThumbItem* item = view->item(view->hidAt(0));
        photo = item && item->version() ? QFileInfo(item->version()->versionName()).completeBaseName() : QString();
    }
    const QString again = s.root + QStringLiteral("/again");
    QDir().mkpath(again);
    runner.folder = again;
    int jobPrompts = 0;
    runner.onDialog = [&](QDialog& dialog) {
        auto* prompt = qobject_cast<JobNamePrompt*>(&dialog);
        if (!prompt)
            return false;
        ++jobPrompts;
        prompt->m_JobNameCombo->setCurrentText(QStringLiteral("again"));
        return true;
    };
    pressOnWindow(window, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    s.check(jobPrompts == 1 && runner.folderQuestions == 1,
            QStringLiteral("the shortcut asked %1 job names and %2 folders").arg(jobPrompts).arg(runner.folderQuestions));
    const QStringList expected{QStringLiteral("again-") + photo + QStringLiteral(".jpg"),
                               QStringLiteral("again-") + photo + QStringLiteral(".tif")};
    s.check(settleUntil([&] { return filesIn(again) == expected; }, 90000)
                && settleUntil([&] { return summaries(s.log).size() == 1; }, 60000),
            QStringLiteral("again: %1").arg(filesIn(again).join(' ')));
    ModalRunner::install(nullptr);
    window->action(TarvelMainWindow::ExitAction)->trigger();
}

// Starts the program in this process on `root`'s private folders with
// `files`, runs `script` on its GUI thread once the start is done (and,
// with `newFiles`, once the last file has come into the catalog), and
// returns its exit code; the program's messages go to the scenario's log.
int runStart(Scenario& scenario, const QList<QByteArray>& files, bool newFiles,
             const std::function<void(Scenario&)>& script)
{
    const QProcessEnvironment environment = privatehome::environment(scenario.root, QStringLiteral("offscreen"));
    for (const QString& key : environment.keys())
        qputenv(key.toLocal8Bit().constData(), environment.value(key).toLocal8Bit());
    fflush(stderr);
    const int saved = dup(2);
    const int captured = ::open(scenario.log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (captured < 0) {
        scenario.fail(QStringLiteral("cannot write ") + scenario.log);
        return -1;
    }
    dup2(captured, 2);
    const QString lastFile = QFileInfo(QString::fromLocal8Bit(files.last())).fileName();
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    std::thread watcher([&] {
        QElapsedTimer waiting;
        waiting.start();
        while (!ended && waiting.elapsed() < 120000) {
            const QString messages = outputTestRead(scenario.log);
            if (messages.contains(QLatin1String("Start-up done"))
                && (!newFiles || messages.contains(QStringLiteral("Done waiting on \"%1\"").arg(lastFile)))) {
                started = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&scenario, &script] { script(scenario); }, Qt::QueuedConnection);
                return;
            }
            QThread::msleep(100);
        }
        // A start that never got there is ended, not left running.
        if (ended)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (globals && globals->mainWindow)
                    globals->mainWindow->action(TarvelMainWindow::ExitAction)->trigger();
            },
            Qt::QueuedConnection);
    });
    char name[] = "ZandrelPro";
    std::vector<QByteArray> arguments(files.begin(), files.end());
    std::vector<char*> argv{name};
    for (QByteArray& file : arguments)
        argv.push_back(file.data());
    argv.push_back(nullptr);
    const int exitCode = ourmain(int(argv.size()) - 1, argv.data());
    ended = true;
    watcher.join();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(captured);
    if (!started)
        scenario.fail(QStringLiteral("the start never finished: ") + outputTestRead(scenario.log).right(3000));
    return exitCode;
}

QList<QByteArray> photoFiles(const QString& root, int count)
{
    QList<QByteArray> files;
    for (int i = 0; i < count; ++i)
        files << QFile::encodeName(root + QStringLiteral("/files/a%1.jpg").arg(i + 1));
    return files;
}

// Run only as a child of the test below: one start, the half it names.
TEST(RealStartOutputChild, DISABLED_Half)
{
    const QString root = QString::fromLocal8Bit(qgetenv(kRootVariable));
    const QString half = QString::fromLocal8Bit(qgetenv(kHalfVariable));
    if (root.isEmpty())
        GTEST_SKIP() << "started only by RealStartOutput.TwoStartsOnOneUserFolder";
    Scenario scenario;
    scenario.root = root;
    scenario.log = root + QStringLiteral("/messages-") + half + QStringLiteral(".txt");
    const bool first = half == QLatin1String("first");
    const int exitCode =
        runStart(scenario, photoFiles(root, first ? 6 : 1), first, first ? &runFirstHalf : &runSecondHalf);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(scenario.failures.isEmpty()) << scenario.failures.join(QLatin1Char('\n')).toStdString() << "\n"
                                             << outputTestRead(scenario.log).right(20000).toStdString();
}

// Runs this program's half `which` on `root`; its output on failure.
bool runHalf(const QString& root, const QString& which, QString& output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kRootVariable), root);
    environment.insert(QLatin1String(kHalfVariable), which);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=RealStartOutputChild.DISABLED_Half"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(420000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains(QLatin1String("[  PASSED  ] 1 test"));
}

TEST(RealStartOutput, TwoStartsOnOneUserFolder)
{
    for (const char* tool : {"exiftool", "sqlite3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is needed (scripts/setup-deps)";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(privatehome::prepare(dir.path()));

    // a2 and a5 are portrait; every file carries its owner's copyright.
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 90), QColor(40, 60, 200),
                              QColor(200, 180, 40), QColor(150, 40, 180), QColor(40, 170, 170)};
    const QList<QByteArray> files = photoFiles(dir.path(), 6);
    for (int i = 0; i < 6; ++i) {
        const bool portrait = i == 1 || i == 4;
        QImage photo(portrait ? 1200 : 1800, portrait ? 1800 : 1200, QImage::Format_RGB32);
        photo.fill(colours[i]);
        const QString file = QFile::decodeName(files[i]);
        ASSERT_TRUE(photo.save(file, "JPEG", 92));
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Copyright=Kim Hale", file});
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0);
    }

    // Print queues with hotkeys, as saved by an earlier session.
    const QString layouts = dir.filePath(QStringLiteral("user/layouts"));
    ASSERT_TRUE(QDir().mkpath(layouts));
    const QList<QPair<QString, QByteArray>> printQueues{
        {QStringLiteral("/Proofs.queue"), "[queue]\nname-en=Proofs\nhotkey=Ctrl+Alt+7\nformattype=nxm\n\n[nxm]\nrows=2\ncols=2\n"},
        {QStringLiteral("/Sheets.queue"), "[queue]\nname-en=Sheets\nhotkey=Ctrl+Alt+8\nformattype=contact\n"}};
    for (const auto& queue : printQueues)
        testsupport::writeFile(layouts + queue.first, queue.second);

    QString output;
    ASSERT_TRUE(runHalf(dir.path(), QStringLiteral("first"), output)) << output.right(30000).toStdString();
    for (const auto& queue : printQueues)
        EXPECT_EQ(testsupport::readFile(layouts + queue.first), queue.second) << queue.first.toStdString();
    // The catalog the copies went into, as the first start left it.
    EXPECT_EQ(masterFiles(tripsCatalog(dir.path()) + QStringLiteral("/base")), QStringList({"a1.jpg", "a2.jpg"}));
    ASSERT_TRUE(runHalf(dir.path(), QStringLiteral("second"), output)) << output.right(30000).toStdString();
    EXPECT_TRUE(testsupport::readFile(dir.filePath(QStringLiteral("user/batches/Web.batch"))).contains("hotkey=Ctrl+Alt+W"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
