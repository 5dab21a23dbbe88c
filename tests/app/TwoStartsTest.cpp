// Two starts of the real program on one user folder, each in a child process
// of its own (the start makes the one application object a process may
// have), offscreen. The first opens a catalog made beforehand, makes a new
// one, imports twelve photos into it, opens their folder, searches, opens
// the folder again, selects three photos, gives the hot one +1/2 stop twice
// and undoes the second, walks the view modes, toggles the orientation,
// drags the outer splitter and exits. The second start finds both catalogs,
// the folder, the selection and the hot photo back, in the Standard view,
// with the layout the first one left; the catalog, read back with sqlite3,
// holds the exposure of 0.5.
#include "PrivateProgramHome.h"

#include "app/Startup.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "core/state/ModeSettings.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/workspace/CatalogsDWidget.h"
#include "ui/frame/DBDialog.h"
#include "ui/frame/ImportDialog.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMetaObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

const char kRootVariable[] = "ZANDREL_TWO_STARTS_ROOT";
const char kHalfVariable[] = "ZANDREL_TWO_STARTS_HALF";
constexpr int kPhotos = 12;

QString root() { return QString::fromLocal8Bit(qgetenv(kRootVariable)); }
QString half() { return QString::fromLocal8Bit(qgetenv(kHalfVariable)); }
QString preparedCatalog() { return root() + QStringLiteral("/catalogs/Prepared"); }
QString newCatalog() { return root() + QStringLiteral("/catalogs/Fresh"); }
QString photoFolder() { return root() + QStringLiteral("/photos/Harbour"); }

// Answers the choosers as the user of each half would: folders from a list,
// the import dialog into the new catalog, every other dialog closed.
class ScriptedRunner : public ModalRunner
{
public:
    QStringList folders;
    int exec(QDialog& dialog) override
    {
        if (auto* import = qobject_cast<ImportDialog*>(&dialog)) {
            auto* catalogs = import->findChild<QComboBox*>(QStringLiteral("catalogCombo"));
            const int fresh = catalogs ? catalogs->findText(QStringLiteral("Fresh")) : -1;
            if (fresh >= 0) {
                catalogs->setCurrentIndex(fresh);
                // In place, keeping the folder: the photos stay where they are.
                import->findChild<QComboBox*>(QStringLiteral("moveCopyCombo"))->setCurrentIndex(2);
                import->findChild<QComboBox*>(QStringLiteral("organizeCombo"))->setCurrentIndex(0);
                import->accept();
                return dialog.result();
            }
        }
        // The import's summary among them: it is logged.
        qDebug().noquote() << "Closed the dialog" << dialog.windowTitle();
        dialog.reject();
        return QDialog::Rejected;
    }
    QString chooseFolder(QWidget*, const QString& caption, const QString&) override
    {
        asked << caption;
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList asked;
};

void settle(int milliseconds)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    QElapsedTimer waiting;
    waiting.start();
    while (!done()) {
        if (waiting.elapsed() > milliseconds)
            return false;
        settle(50);
    }
    return true;
}

QStringList mountedNames()
{
    QStringList names;
    for (DbIndex index : DbManager::instance()->mountedIndices())
        names << DbManager::instance()->spec(index).name.toQString();
    return names;
}

// The tree item showing a folder of that name, opened down to it.
QTreeWidgetItem* folderItem(DBView* tree, const QString& name)
{
    tree->expandAll();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0) == name)
            return *it;
    }
    return nullptr;
}

QStringList treeTexts(DBView* tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

// The name the catalog gives a version.
QString versionName(const DbID& id)
{
    BSqlQuery query(id.catalog(), false);
    query.prepare(QStringLiteral("SELECT name FROM Version WHERE id = ?"));
    query.addBindValue(qint64(id.row()));
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

// The names of the photos whose cells the browser has laid out, in its
// order; cellCount() counts every photo it shows.
QStringList laidOutNames(ThumbView* view)
{
    QStringList names;
    for (int i = 0; i < view->cellCount(); ++i) {
        ThumbItem* item = view->item(view->hidAt(i));
        if (item && item->version())
            names << item->version()->versionName();
    }
    return names;
}

QStringList selectedNames(UberWindow* workspace)
{
    QStringList names;
    for (const SelectionRecord& record : workspace->selectionList()->selected())
        names << versionName(record.id);
    names.sort();
    return names;
}

// The hot version's exposure in its current layer, as its settings hold it.
double hotExposure()
{
    const VersionPtr& hot = Commander::instance()->hotness();
    const AssetPtr<SettingsAsset> settings = hot ? hot->settingsAsset() : AssetPtr<SettingsAsset>();
    if (!settings)
        return -99.0;
    AutoUser user;
    if (settings->waitBlock(user) != 0)
        return -99.0;
    SettingsDataLocker locker(settings.get());
    const SettingsLayer* layer = settings->settings.layerByID(settings->settings.curLayer);
    bool ok = false;
    return layer && layer->options ? layer->options->getDouble(QStringLiteral("exposureval"), 0, ok) : -99.0;
}

QString hotName()
{
    const VersionPtr& hot = Commander::instance()->hotness();
    return hot ? hot->versionName() : QString();
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &down);
    QApplication::sendEvent(widget, &up);
}

// What the first half leaves for the second to find, in its preferences.
void note(const QString& key, const QVariant& value)
{
    QSettings notes(root() + QStringLiteral("/notes.ini"), QSettings::IniFormat);
    notes.setValue(key, value);
}
QVariant noted(const QString& key)
{
    QSettings notes(root() + QStringLiteral("/notes.ini"), QSettings::IniFormat);
    return notes.value(key);
}

void firstHalf(TarvelMainWindow* window, ScriptedRunner& runner)
{
    UberWindow* workspace = globals->getTopWindow();
    ASSERT_TRUE(workspace);
    TarvelMenuBar* bar = window->tarvelMenuBar();

    runner.folders = QStringList{preparedCatalog()};
    window->action(TarvelMainWindow::OpenCatalogAction)->trigger();
    EXPECT_TRUE(mountedNames().contains(QStringLiteral("Prepared"))) << mountedNames().join(',').toStdString();
    QDir().mkpath(newCatalog());
    runner.folders = QStringList{newCatalog()};
    window->action(TarvelMainWindow::NewCatalogAction)->trigger();
    ASSERT_TRUE(mountedNames().contains(QStringLiteral("Fresh"))) << mountedNames().join(',').toStdString();

    runner.folders = QStringList{photoFolder()};
    QAction* import = nullptr;
    for (QAction* entry : bar->fileMenu()->actions()) {
        if (entry->text() == QStringLiteral("Import Photos from Folder..."))
            import = entry;
    }
    ASSERT_TRUE(import);
    import->trigger();

    // The folder shows in the tree once the import made it; a click opens
    // it, and all twelve photos come in.
    DBView* tree = workspace->toolBox()->dbView();
    QTreeWidgetItem* folder = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (folder = folderItem(tree, QStringLiteral("Harbour"))) != nullptr; }))
        << treeTexts(tree).join(',').toStdString();
    tree->setCurrentItem(folder);
    folder->setSelected(true);
    ThumbView* thumbs = workspace->thumbView();
    ASSERT_TRUE(waitUntil([&] { return thumbs->cellCount() == kPhotos; }))
        << thumbs->cellCount();

    // A search for one word finds the photos named with it only.
    CSimpleSearchWidget* search = workspace->toolBox()->searchWidget();
    search->setText(QStringLiteral("boat"));
    press(search, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return thumbs->cellCount() == 3; }))
        << thumbs->cellCount();
    for (const QString& name : laidOutNames(thumbs))
        EXPECT_TRUE(name.contains(QStringLiteral("boat"))) << name.toStdString();

    folder = folderItem(tree, QStringLiteral("Harbour"));
    ASSERT_TRUE(folder);
    folder->setSelected(true);
    ASSERT_TRUE(waitUntil([&] { return thumbs->cellCount() == kPhotos; }));

    // Three photos, the first of them hot.
    thumbs->activateThumb(thumbs->hidAt(2), Qt::NoModifier);
    thumbs->activateThumb(thumbs->hidAt(5), Qt::ControlModifier);
    thumbs->activateThumb(thumbs->hidAt(7), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames(workspace).size() == 3 && !hotName().isEmpty(); }))
        << selectedNames(workspace).join(',').toStdString();
    note(QStringLiteral("selected"), selectedNames(workspace));
    note(QStringLiteral("hot"), hotName());

    // +1/2 twice, and the second taken back.
    QAction* halfStop = window->action(94);
    ASSERT_TRUE(halfStop && halfStop->isEnabled());
    halfStop->trigger();
    EXPECT_TRUE(waitUntil([] { return hotExposure() == 0.5; }, 20000)) << hotExposure();
    halfStop->trigger();
    EXPECT_TRUE(waitUntil([] { return hotExposure() == 1.0; }, 20000)) << hotExposure();
    EXPECT_TRUE(Commander::instance()->undoText().contains(QStringLiteral("1/2"))) << Commander::instance()->undoText().toStdString();
    Commander::instance()->undo();
    EXPECT_TRUE(waitUntil([] { return hotExposure() == 0.5; }, 20000)) << hotExposure();

    // The view modes, the orientation toggle and a splitter dragged.
    for (int id : {47, 51, 49}) {
        window->action(id)->trigger();
        settle(100);
    }
    EXPECT_EQ(window->viewMode(), TarvelMainWindow::StandardViewMode);
    const int modeBefore = workspace->viewMode();
    window->action(61)->trigger();
    settle(200);
    EXPECT_NE(workspace->viewMode(), modeBefore) << "Ctrl+L kept the orientation";
    PosEditableSplitter* outer = workspace->splitter();
    QList<int> sizes = outer->sizes();
    ASSERT_EQ(sizes.size(), 2);
    sizes[0] += 40;
    sizes[1] -= 40;
    outer->setSizes(sizes);
    settle(300);
    note(QStringLiteral("mode"), int(workspace->viewMode()));
    note(QStringLiteral("outer"), QVariantList{outer->sizes().at(0), outer->sizes().at(1)});
    note(QStringLiteral("sizes"), QStringLiteral("window %1x%2 workspace %3x%4 inner %5")
                                      .arg(window->width()).arg(window->height())
                                      .arg(workspace->width()).arg(workspace->height())
                                      .arg(workspace->innerSplitter()->width()));
    window->action(TarvelMainWindow::ExitAction)->trigger();
}

void secondHalf(TarvelMainWindow* window)
{
    UberWindow* workspace = globals->getTopWindow();
    ASSERT_TRUE(workspace);
    const QStringList mounted = mountedNames();
    EXPECT_TRUE(mounted.contains(QStringLiteral("Prepared"))) << mounted.join(',').toStdString();
    EXPECT_TRUE(mounted.contains(QStringLiteral("Fresh"))) << mounted.join(',').toStdString();
    ThumbView* thumbs = workspace->thumbView();
    EXPECT_TRUE(waitUntil([&] { return thumbs->cellCount() == kPhotos; }))
        << thumbs->cellCount();
    EXPECT_TRUE(waitUntil([&] { return selectedNames(workspace).size() == 3; }))
        << selectedNames(workspace).join(',').toStdString();
    EXPECT_EQ(selectedNames(workspace), noted(QStringLiteral("selected")).toStringList());
    EXPECT_TRUE(waitUntil([&] { return hotName() == noted(QStringLiteral("hot")).toString(); })) << hotName().toStdString();
    QList<QTreeWidgetItem*> chosenFolders = workspace->toolBox()->dbView()->selectedItems();
    ASSERT_EQ(chosenFolders.size(), 1);
    EXPECT_EQ(chosenFolders.first()->text(0), QStringLiteral("Harbour"));
    EXPECT_EQ(window->viewMode(), TarvelMainWindow::StandardViewMode);
    EXPECT_EQ(int(workspace->viewMode()), noted(QStringLiteral("mode")).toInt());
    // The mode's layout as the first start stored it at its end: the
    // preferences hold it until this start ends. (Resizes since this start
    // showed have updated the record in memory, as every resize does.)
    const QList<QVariant> outer = noted(QStringLiteral("outer")).toList();
    ASSERT_EQ(outer.size(), 2);
    const QStringList stored =
        globals->settings.value(QStringLiteral("/UberWindow/layout%1").arg(int(workspace->viewMode()))).toStringList();
    ASSERT_GE(stored.size(), 13) << stored.join(',').toStdString();
    EXPECT_EQ(stored.mid(11, 2), (QStringList{outer[0].toString(), outer[1].toString()}));
    // The splitter shows it fitted to the window as it is now: the right
    // side, which stretches, gives up the width the window lacks, down to
    // its narrowest, and only then the left panel.
    const QList<int> shown = workspace->splitter()->sizes();
    ASSERT_EQ(shown.size(), 2);
    QWidget* right = workspace->splitter()->widget(1);
    const int narrowest = std::max(right->minimumWidth(), right->minimumSizeHint().width());
    const int lacking = outer[0].toInt() + outer[1].toInt() - (shown[0] + shown[1]);
    const int expectedRight = std::max(outer[1].toInt() - std::max(lacking, 0), narrowest);
    EXPECT_NEAR(shown[1], expectedRight, 3)
        << noted(QStringLiteral("sizes")).toString().toStdString() << "; now " << shown[0] << "," << shown[1];
    window->action(TarvelMainWindow::ExitAction)->trigger();
}

// The half this process was started for, on the program's GUI thread once
// its start is done.
int runHalf(const std::function<void(TarvelMainWindow*)>& script)
{
    const QProcessEnvironment environment = privatehome::environment(root(), QStringLiteral("offscreen"));
    for (const QString& key : environment.keys())
        qputenv(key.toLocal8Bit().constData(), environment.value(key).toLocal8Bit());
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        QElapsedTimer waiting;
        waiting.start();
        while (!ended && waiting.elapsed() < 120000) {
            TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
            UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
            if (window && workspace && workspace->hasBeenShown()) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [script] {
                        settle(500);
                        script(globals->mainWindow);
                        // A failed step leaves the program running: end it.
                        if (globals && globals->mainWindow && !globals->mainWindow->isClosing())
                            globals->mainWindow->action(TarvelMainWindow::ExitAction)->trigger();
                    },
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
    return exitCode;
}

// Run only as a child of the test below.
TEST(TwoStartsChild, DISABLED_Half)
{
    if (root().isEmpty())
        GTEST_SKIP() << "started only by TwoStarts.OnOneUserFolder";
    ScriptedRunner runner;
    ModalRunner::install(&runner);
    int exitCode = -1;
    if (half() == QLatin1String("prepare")) {
        exitCode = runHalf([&runner](TarvelMainWindow* window) {
            QDir().mkpath(preparedCatalog());
            runner.folders = QStringList{preparedCatalog()};
            window->action(TarvelMainWindow::NewCatalogAction)->trigger();
            EXPECT_TRUE(mountedNames().contains(QStringLiteral("Prepared")));
            window->action(TarvelMainWindow::ExitAction)->trigger();
        });
    } else if (half() == QLatin1String("first")) {
        exitCode = runHalf([&runner](TarvelMainWindow* window) { firstHalf(window, runner); });
    } else {
        exitCode = runHalf([](TarvelMainWindow* window) { secondHalf(window); });
    }
    ModalRunner::install(nullptr);
    EXPECT_EQ(exitCode, 0);
}

class TwoStarts : public ::testing::Test
{
protected:
    // Runs this test program's half on `home`; its output on failure.
    bool runHalf(const QString& home, const QString& which, QString& output)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kRootVariable), home);
        environment.insert(QLatin1String(kHalfVariable), which);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // No application object lives in this process: it is the start's.
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                    {QStringLiteral("--gtest_filter=TwoStartsChild.DISABLED_Half"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        if (!child.waitForFinished(240000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        const QString all = QString::fromLocal8Bit(child.readAll());
        // The child's failures and its last lines: the program logs a lot.
        output.clear();
        const QStringList lines = all.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(QLatin1String("Failure"))) {
                for (int j = i; j < std::min(int(lines.size()), i + 6); ++j)
                    output += lines[j] + QLatin1Char('\n');
            }
        }
        output += QStringLiteral("...\n") + all.right(3000);
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
            && output.contains(QLatin1String("[  PASSED  ] 1 test"));
    }
};

// The catalog's exposure of every version named in `names`, by sqlite3.
QStringList exposuresOf(const QString& catalogFolder)
{
    QProcess tool;
    QDir dir(catalogFolder);
    QString settingsFile;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files)) {
        if (entry.fileName().startsWith(QLatin1String("settings")))
            settingsFile = entry.filePath();
    }
    tool.start(QStringLiteral("sqlite3"),
               {settingsFile, QStringLiteral("SELECT value FROM NewSettings WHERE name = 'exposureval' AND layer = 0 "
                                             "ORDER BY settingsID;")});
    tool.waitForFinished(30000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(TwoStarts, OnOneUserFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    QTemporaryDir prepared;
    QTemporaryDir dir;
    ASSERT_TRUE(prepared.isValid() && dir.isValid());
    ASSERT_TRUE(privatehome::prepare(prepared.path()));
    ASSERT_TRUE(privatehome::prepare(dir.path()));
    QString output;
    // The catalog to open is made by a start of its own, on another user
    // folder, which the first half's user folder knows nothing of.
    ASSERT_TRUE(runHalf(prepared.path(), QStringLiteral("prepare"), output)) << output.right(6000).toStdString();
    ASSERT_TRUE(QDir().rename(prepared.filePath(QStringLiteral("catalogs")), dir.filePath(QStringLiteral("catalogs"))));
    QDir().mkpath(dir.filePath(QStringLiteral("photos/Harbour")));
    for (int i = 0; i < kPhotos; ++i) {
        QImage photo(240, 160, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 30, 160, 200));
        const QString name = i % 4 == 1 ? QStringLiteral("boat%1.jpg").arg(i) : QStringLiteral("quay%1.jpg").arg(i);
        ASSERT_TRUE(photo.save(dir.filePath(QStringLiteral("photos/Harbour/") + name), "JPEG", 90));
    }
    ASSERT_TRUE(runHalf(dir.path(), QStringLiteral("first"), output)) << output.right(8000).toStdString();
    ASSERT_TRUE(runHalf(dir.path(), QStringLiteral("second"), output)) << output.right(8000).toStdString();
    const QStringList exposures = exposuresOf(dir.filePath(QStringLiteral("catalogs/Fresh")));
    EXPECT_EQ(exposures, QStringList{QStringLiteral("0.5")}) << exposures.join(',').toStdString();
}

} // namespace
