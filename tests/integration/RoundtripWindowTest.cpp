// The round trip to the external editor in the program's own window: the
// editor is chosen on the preferences' External Editor page, three
// catalogued photos are selected in the browser and Ctrl+E sends them. The
// batch engine renders each beside its image, the import manager adds each
// rendered file to the catalog, and a stand-in editor (a shell script that
// records its arguments and writes a tag into every file it gets) starts
// once with the three files. The files are read back with tiffinfo and
// exiftool, the catalog with sqlite3.
#include "ChartFixture.h"
#include "TaskTestSupport.h"

#include "common/TestSupport.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/tables/ImportJobTable.h"
#include "commands/selection/Commander.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "library/base/ImportSettings.h"
#include "library/base/FileWatcher.h"
#include "library/import/ImportManager.h"
#include "library/output/BatchQueue.h"
#include "library/output/Rename.h"
#include "library/thumbs/PreviewManager.h"
#include "output/BatchControllerAsset.h"
#include "output/BuiltinQueues.h"
#include "output/RoundtripQueue.h"
#include "ui/base/ModalRunner.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/preferences/ExternalEditorWidget.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUuid>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace charttest;

namespace {

// Answers the preferences dialog and the editor chooser as the user would.
struct RoundtripRunner : ModalRunner
{
    std::function<void(QDialog&)> onExec;
    QString fileAnswer;
    int exec(QDialog& dialog) override
    {
        if (onExec)
            onExec(dialog);
        return dialog.result();
    }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return fileAnswer; }
};

QString roundtripRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool roundtripWaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (done())
            return true;
        tasktest::drainNotifications();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

class RoundtripWindow : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        m_renamer = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
        globals->renamer = m_renamer.get();
        globals->userHome = m_dir.path();
        openRootDatabase();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
        DbManager::instance()->mount(m_catalog);
        ImportManager::instance()->init();
        BatchOutput::install();
        BatchQueue::loadAllQueues();
        m_before = ExternalEditor::instance().editor();
        m_beforeSettings = ExternalEditor::instance().settings();
        ModalRunner::install(&m_runner);

        m_screens.geometries = {QRect(0, 0, 1400, 900)};
        m_screens.available = {QRect(0, 0, 1400, 900)};
        ScreenGeometry::install(&m_screens);
        Commander::instance()->clear();
        m_main = new TarvelMainWindow;
        m_main->tarvelMenuBar()->newBrowser();
        m_frame = std::make_unique<FramelessDialog>();
        m_main->setParent(m_frame.get());
        m_frame->addWidget(m_main);
        m_frame->resize(1400, 900);
        m_frame->show();
        QApplication::setActiveWindow(m_frame.get());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* workspace = static_cast<UberWindow*>(m_main->topWindow());
        ASSERT_TRUE(workspace);
        m_view = qobject_cast<ThumbView*>(workspace->panel(UberWindow::ThumbnailPlace));
        ASSERT_TRUE(m_view);
    }
    void TearDown() override
    {
        // Rendering, imports and previews end before the catalog goes.
        BatchQueue* previews = PreviewManager::instance();
        RoundtripQueue* trip = RoundtripQueue::instance();
        roundtripWaitFor(
            [&] {
                return trip->totalCount() + trip->activeCount() == 0 && ImportManager::instance()->runningJobs() == 0
                       && previews->totalCount() + previews->activeCount() == 0;
            },
            60000);
        m_frame.reset();
        ScreenGeometry::install(nullptr);
        ModalRunner::install(nullptr);
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        ExternalEditor::instance().setEditor(m_before);
        ExternalEditor::instance().setSettings(m_beforeSettings);
        BatchOutput::shutDown();
        ImportManager::instance()->shutdown();
        ImportJobTable::setJobAddedHook(nullptr);
        FileWatcher::installImportItems(nullptr);
        DbManager::instance()->unmount(m_catalog);
        globals->renamer = nullptr;
        m_renamer.reset();
        m_font.reset();
        ChartFixture::TearDown();
    }

    // An editor that notes each argument on a line, a closing line per
    // start, and writes an image description into every file it is given.
    QString recordingEditor()
    {
        const QString program = m_dir.filePath(QStringLiteral("editor.sh"));
        testsupport::writeFile(program, QStringLiteral("#!/bin/sh\n"
                                                       "for f in \"$@\"; do printf '%s\\n' \"$f\" >> '%1'; done\n"
                                                       "for f in \"$@\"; do tiffset -s 270 'retouched' \"$f\"; done\n"
                                                       "echo '--end--' >> '%1'\n")
                                            .arg(recordFile())
                                            .toUtf8());
        EXPECT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return program;
    }
    QString recordFile() const { return m_dir.filePath(QStringLiteral("editor.record")); }
    QList<QStringList> editorStarts() const
    {
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> starts;
        for (const QString& start : QString::fromUtf8(file.readAll()).split(QStringLiteral("--end--\n"), Qt::SkipEmptyParts))
            starts << start.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return starts;
    }
    // Chart photos written into the image folder and imported in place
    // by the import manager, as the user adds a folder; the browser shows
    // the folder.
    void photos(const QStringList& names)
    {
        for (const QString& name : names)
            writeFile(name, chartDng({240, 160, false, false}));
        ImportSettings settings;
        settings.MoveCopy = 2;
        settings.ImportPath = m_images;
        settings.LibraryUuid = DbManager::instance()->guidOf(m_catalog).toString();
        settings.LibraryID = 1;
        ImportJobTable::ImportJob row;
        row.db = DbManager::instance()->guidOf(m_catalog);
        row.data = BString(settings.toString());
        const QUuid uid = BUuid::createUuid();
        ASSERT_EQ(CatalogTables::instance().importJobTable().createJob(row, uid).uid, uid);
        // Done once every version has its entry in the image folder's
        // container (read through sqlite3, as the import commits).
        const QString inFolder = QStringLiteral(
            "FROM Container c JOIN ContainerInfo i ON c.id = i.id JOIN Paths p ON i.pathID = p.id "
            "WHERE p.nodeName = 'images'");
        const QString entries = QStringLiteral("SELECT count(*) ") + inFolder
                                + QStringLiteral(" AND c.type = 2 AND (c.remove IS NULL OR c.remove = 0)");
        ASSERT_TRUE(roundtripWaitFor([&] { return catalogRows(entries) == QString::number(names.size()); }, 60000))
            << catalogRows(entries).toStdString();
        qint64 folder = 0;
        ASSERT_TRUE(roundtripWaitFor(
            [&] { return (folder = catalogRows(QStringLiteral("SELECT DISTINCT c.id ") + inFolder).toLongLong()) > 0; },
            30000));
        m_view->showContainer(DbID(m_catalog, quint64(folder)));
        EXPECT_TRUE(roundtripWaitFor([&] { return m_view->cellCount() == names.size(); }, 30000))
            << folder << " shows " << m_view->cellCount() << " cells";
    }
    QString catalogRows(const QString& sql) const
    {
        const QString base = DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base");
        // The program may hold a write lock for a moment: wait for it.
        return roundtripRun(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), base, sql})
            .trimmed();
    }

    std::unique_ptr<testsupport::ApplicationFont> m_font;
    std::unique_ptr<Rename> m_renamer;
    ExternalEditor::EditorData m_before;
    ExternalEditor::EditorSettings m_beforeSettings;
    RoundtripRunner m_runner;
    ScreenLayout m_screens;
    std::unique_ptr<FramelessDialog> m_frame;
    TarvelMainWindow* m_main = nullptr;
    ThumbView* m_view = nullptr;
};

TEST_F(RoundtripWindow, CtrlEBringsEachPhotoBackEditedBesideItsSource)
{
    const QString editor = recordingEditor();
    const QStringList names{QStringLiteral("alpha.dng"), QStringLiteral("beta.dng"), QStringLiteral("gamma.dng")};
    photos(names);
    ASSERT_FALSE(HasFatalFailure());

    // The editor and its output: 8-bit TIFF, 300 dpi, sRGB.
    int preferences = 0;
    m_runner.fileAnswer = editor;
    m_runner.onExec = [&](QDialog& dialog) {
        auto* prefs = qobject_cast<PreferencesDialog*>(&dialog);
        ASSERT_TRUE(prefs);
        ++preferences;
        prefs->setCurrentPane(PreferencesDialog::ePaneExternalEditor);
        ExternalEditorWidget* pane = prefs->externalEditorPane();
        pane->btnChoose->click();
        pane->cbbFileFormat->setCurrentIndex(0);
        pane->spinDpi->setValue(300);
        pane->cbbColorSpace->setCurrentIndex(1);
        prefs->m_okButton->click();
    };
    m_main->action(TarvelMainWindow::PreferencesAction)->trigger();
    m_runner.onExec = nullptr;
    ASSERT_EQ(preferences, 1);
    ASSERT_EQ(ExternalEditor::instance().editor().applicationPath, editor);

    m_main->tarvelMenuBar()->selectAllAction()->trigger();
    QApplication::setActiveWindow(m_frame.get());
    m_view->setFocus(Qt::MouseFocusReason);
    QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+E")));

    ASSERT_TRUE(roundtripWaitFor([&] { return editorStarts().size() >= 1; }, 120000)) << "the editor never started";
    QStringList edited;
    for (const QString& name : names)
        edited << QFileInfo(imagePath(QFileInfo(name).completeBaseName() + QStringLiteral("_edit.tif"))).absoluteFilePath();
    QList<QStringList> starts = editorStarts();
    ASSERT_EQ(starts.size(), 1);
    QStringList started = starts.first();
    started.sort();
    EXPECT_EQ(started, edited);

    for (const QString& file : edited) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFileInfo::exists(file));
        const QString info = roundtripRun(QStringLiteral("tiffinfo"), {file});
        EXPECT_TRUE(info.contains(QStringLiteral("Bits/Sample: 8"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Resolution: 300, 300 pixels/inch"))) << info.toStdString();
        const QJsonObject report = exiftoolReport(file, false);
        EXPECT_TRUE(report.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString().contains(QStringLiteral("sRGB")))
            << report.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString().toStdString();
    }

    // Each rendered file is a new master of the catalog, in the folder of
    // its source; the editor's change is in the file the catalog names.
    const QString newMasters = QStringLiteral(
        "SELECT count(*) FROM MasterFile WHERE filename LIKE '%_edit.tif' AND (remove IS NULL OR remove = 0)");
    EXPECT_TRUE(roundtripWaitFor([&] { return catalogRows(newMasters) == QLatin1String("3"); }, 60000))
        << catalogRows(newMasters).toStdString();
    EXPECT_EQ(catalogRows(QStringLiteral("SELECT count(DISTINCT pathID) FROM MasterFile WHERE (remove IS NULL OR remove = 0)")),
              QStringLiteral("1"));
    ASSERT_TRUE(roundtripWaitFor([&] { return editorStarts().size() == 1 && QFile(recordFile()).size() > 0; }, 10000));
    for (const QString& file : edited) {
        EXPECT_TRUE(roundtripWaitFor(
            [&] { return roundtripRun(QStringLiteral("tiffinfo"), {file}).contains(QStringLiteral("retouched")); }, 20000))
            << file.toStdString();
    }
    // The browser shows them beside their sources.
    EXPECT_TRUE(roundtripWaitFor([&] { return m_view->cellCount() == 6; }, 30000)) << m_view->cellCount();
    BatchQueue* previews = PreviewManager::instance();
    roundtripWaitFor([&] { return previews->totalCount() + previews->activeCount() == 0; }, 30000);
    roundtripWaitFor([] { return false; }, 500);
    m_frame->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/roundtrip-edited-beside-sources.png"));
}

} // namespace
