// The browser's version commands in the program's own window over real
// catalogued JPEGs: the Edit menu's shortcuts and triggers act on the
// browser's selection (or on a context cell outside it), every command is
// undone on the command hub, the HDR hand-off gets each file as one
// argument, and the catalog is read back after each step.
#include "VersionFixture.h"
#include "BrowserCatalog.h"
#include "WriterFixture.h"

#include "UiTestSupport.h"

#include "CameraTestSupport.h"
#include "TaskTestSupport.h"
#include "common/TestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/files/Trash.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/base/ScreenGeometry.h"
#include "tasks/assets/AssetHub.h"
#include "library/base/ImportSettings.h"
#include "library/containers/NContainerAsset.h"
#include "library/output/BatchQueue.h"
#include "library/output/Rename.h"
#include "ui/browser/parts/InsertionItem.h"
#include "ui/browser/parts/LabelPopup.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QUuid>
#include <QDesktopServices>
#include <QDir>
#include <QSqlError>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <random>

#include <sys/stat.h>

namespace {

// Receives the URLs the program asks the desktop to open.
class BrowserUrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class BrowserActionsTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = m_config.path();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        // The browser's filter reads the catalog through the root
        // database's list of mounted catalogs.
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        m_screens.geometries = {QRect(0, 0, 1600, 1000)};
        m_screens.available = {QRect(0, 0, 1600, 1000)};
        ScreenGeometry::install(&m_screens);
        Commander::instance()->clear();
        m_runner = std::make_unique<uitest::FakeRunner>();

        m_main = new TarvelMainWindow;
        m_main->tarvelMenuBar()->newBrowser();
        m_frame = std::make_unique<FramelessDialog>();
        m_main->setParent(m_frame.get());
        m_frame->addWidget(m_main);
        m_frame->resize(1600, 1000);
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
        m_frame.reset();
        m_runner.reset();
        ExternalEditor::setLauncher({});
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        ScreenGeometry::install(nullptr);
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    // Catalogued JPEGs of these names in the image folder, their master
    // versions recorded in the catalog as an import records them, and the
    // browser showing the folder.
    void photos(const QStringList& names)
    {
        for (const QString& name : names) {
            const Version v = catalogued(name, name.endsWith(QStringLiteral(".dng")) ? writertest::pictureDng(64, 48)
                                                                                     : cameratest::makeJpeg(48, 32));
            ASSERT_TRUE(v);
            const qint64 hid =
                scalar(QStringLiteral("select hid from Container where childID = %1 and type = 2").arg(v->id().row()));
            exec(QStringLiteral("update Master set masterVersionHID = %1 where id = (select masterID from Version "
                                "where id = %2)")
                     .arg(hid)
                     .arg(v->id().row()));
            m_entries.append(HID(m_catalog, quint64(hid)));
            m_ids.append(v->id());
        }
        m_folderRow = scalar(QStringLiteral("select id from Container where hid = %1").arg(m_entries.first().handle()));
        m_view->showContainer(DbID(m_catalog, quint64(m_folderRow)));
        waitForCells(names.size());
    }
    void waitForCells(int n)
    {
        EXPECT_TRUE(tasktest::waitUntil([&] {
            QApplication::processEvents();
            return m_view->cellCount() == n;
        })) << m_view->cellCount() << " cells, not " << n;
    }
    // After a step its notices have reached the container, the filter has
    // published what they changed, the cells have ended their glide, and the
    // view has selected what it was told to select once shown (new versions
    // become the selection when their glide ends, as the user sees it).
    void settled()
    {
        EXPECT_TRUE(tasktest::waitUntil([&] {
            tasktest::drainNotifications();
            QApplication::processEvents();
            const AssetPtr<NContainerAsset> container = m_view->container();
            return container && container->valid() && !container->isQueued() && !AssetHub::instance()->hasPending()
                && m_view->filter()->settled() && m_view->itemsToSelect().isEmpty()
                && m_view->itemToMakeHot() == HID() && !m_view->isAnimating();
        })) << "the browser did not settle";
    }
    void selectAll() { m_main->tarvelMenuBar()->selectAllAction()->trigger(); }
    // The key sequence typed into the browser, as the user would after a
    // click on it (a text field with the focus keeps Del for itself).
    void type(const QKeySequence& keys)
    {
        // A progress window that came and went leaves no window active.
        QApplication::setActiveWindow(m_frame.get());
        m_view->setFocus(Qt::MouseFocusReason);
        QTest::keySequence(m_view, keys);
    }
    QAction* action(int id) { return m_main->action(id); }
    qint64 looseVersions()
    {
        return scalar(QStringLiteral("select count(*) from Container where type = 2 and (remove is null or remove = 0) "
                                     "and id = %1")
                          .arg(m_folderRow));
    }
    qint64 liveVersions() { return scalar(QStringLiteral("select count(*) from Version where remove is null or remove = 0")); }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    ScreenLayout m_screens;
    std::unique_ptr<uitest::FakeRunner> m_runner;
    std::unique_ptr<FramelessDialog> m_frame;
    TarvelMainWindow* m_main = nullptr;
    ThumbView* m_view = nullptr;
    QList<HID> m_entries;
    QList<DbID> m_ids;
    qint64 m_folderRow = 0;
};

// One number from the root database (the sidecar queues live there).
qint64 rootScalar(const QString& sql)
{
    BSqlQuery query(DbManager::instance()->rootConnection(), false);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    return query.next() ? query.value(0).toLongLong() : -1;
}

TEST_F(BrowserActionsTest, ShortcutsRunTheSettingsAndStackCommandsOnTheSelectionAndUndo)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    selectAll();
    ASSERT_EQ(m_view->selection()->selected().size(), 3);
    Commander* hub = Commander::instance();
    const struct
    {
        QKeySequence keys;
        const char* text;
    } cases[] = {
        {QKeySequence(QStringLiteral("Ctrl+R")), "Apply default settings"},
        {QKeySequence(QStringLiteral("Ctrl+Shift+R")), "Apply initial settings"},
        {QKeySequence(QStringLiteral("Ctrl+Alt+R")), "Reset all settings"},
        {QKeySequence(QStringLiteral("K")), "Stack versions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int depth = hub->index();
        type(c.keys);
        EXPECT_EQ(hub->index(), depth + 1);
        EXPECT_EQ(hub->undoText(), QLatin1String(c.text));
    }
    EXPECT_EQ(looseVersions(), 0) << "the three went into a stack";
    hub->undo();
    EXPECT_EQ(looseVersions(), 3) << "undone";
    EXPECT_EQ(m_view->contextHid(), HID()) << "no context left behind";
}

TEST_F(BrowserActionsTest, NewVersionsBecomeTheSelectionAndRemovingOneHandsItBackToItsMaster)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    m_view->activateThumb(m_entries.at(1), Qt::NoModifier);
    Commander* hub = Commander::instance();
    const qint64 before = liveVersions();
    type(QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(hub->undoText(), QStringLiteral("New Version from Current"));
    EXPECT_EQ(liveVersions(), before + 1);
    // The new version shows (its master's stack opens with it) and becomes
    // the selection.
    EXPECT_TRUE(tasktest::waitUntil([&] {
        QApplication::processEvents();
        const QList<SelectionRecord>& s = m_view->selection()->selected();
        return s.size() == 1 && !m_ids.contains(s.first().id);
    }));
    const DbID made = m_view->selection()->selected().first().id;

    // Removing the derived version asks nothing and selects its master
    // version again, as one undo step.
    const int depth = hub->index();
    ASSERT_EQ(action(TarvelMainWindow::RemoveVersionAction)->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(action(TarvelMainWindow::RemoveVersionAction)->isEnabled());
    type(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(m_runner->execs, 0) << "no question for a derived version";
    EXPECT_EQ(hub->index(), depth + 1);
    EXPECT_EQ(hub->undoText(), QStringLiteral("Remove version"));
    EXPECT_EQ(liveVersions(), before);
    ASSERT_EQ(m_view->selection()->selected().size(), 1);
    EXPECT_EQ(m_view->selection()->selected().first().hid, m_entries.at(1));
    hub->undo();
    EXPECT_EQ(liveVersions(), before + 1);
    ASSERT_EQ(m_view->selection()->selected().size(), 1);
    EXPECT_EQ(m_view->selection()->selected().first().id, made);
}

// A new version undone, or followed by a click on another photo, before its
// cell has shown is not selected afterwards on top of what the user did.
TEST_F(BrowserActionsTest, NewVersionsLeftBeforeTheyShowAreNotSelectedLater)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    Commander* hub = Commander::instance();
    const struct
    {
        const char* name;
        std::function<void()> then;
        int steps;
        HID selected;
    } cases[] = {
        {"undone", [&] { hub->undo(); }, -1, m_entries.at(1)},
        {"another photo clicked", [&] { m_view->activateThumb(m_entries.at(0), Qt::NoModifier); }, 1,
         m_entries.at(0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        m_view->activateThumb(m_entries.at(1), Qt::NoModifier);
        settled();
        type(QKeySequence(Qt::Key_Insert));
        ASSERT_EQ(hub->undoText(), QStringLiteral("New Version from Current"));
        ASSERT_FALSE(m_view->specialVersions().isEmpty()) << "the new version has not shown yet";
        const int index = hub->index();
        k.then();
        settled();
        EXPECT_EQ(hub->index(), index + k.steps);
        EXPECT_NE(hub->undoText(), QStringLiteral("Select version"));
        if (k.steps < 0) {
            EXPECT_EQ(hub->redoText(), QStringLiteral("New Version from Current")) << "still to be redone";
        }
        ASSERT_EQ(m_view->selection()->selected().size(), 1);
        EXPECT_EQ(m_view->selection()->selected().first().hid, k.selected);
        EXPECT_TRUE(m_view->specialVersions().isEmpty());
    }
}

TEST_F(BrowserActionsTest, RemovingAMasterVersionAsksAndDecliningRemovesNothing)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    // The last cell, whichever photo the order put there.
    const HID last = m_view->hidAt(2);
    const HID beforeLast = m_view->hidAt(1);
    const QString lastName = imagePath(QStringLiteral("%1.jpg").arg(QChar('a' + m_entries.indexOf(last))));
    m_view->activateThumb(last, Qt::NoModifier);
    Commander* hub = Commander::instance();
    QString question;
    m_runner->onExec = [&](QDialog& dialog) {
        question.clear();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            question += label->text() + QLatin1Char('|');
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            question += box->text() + QLatin1Char('|');
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("browser-remove-master-question"));
    };
    const int depth = hub->index();
    action(TarvelMainWindow::RemoveVersionAction)->trigger();
    EXPECT_EQ(m_runner->execs, 1);
    EXPECT_TRUE(question.contains(QStringLiteral("1 Master Version(s) are selected."))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Move Master Files to Trash"))) << question.toStdString();
    EXPECT_EQ(hub->index(), depth) << "declined";
    EXPECT_EQ(liveVersions(), 3);

    // Accepted: the last cell goes and the one before it is selected.
    m_runner->onExec = [](QDialog& dialog) { dialog.accept(); };
    action(TarvelMainWindow::RemoveVersionAction)->trigger();
    EXPECT_EQ(hub->undoText(), QStringLiteral("Remove version"));
    EXPECT_EQ(liveVersions(), 2);
    EXPECT_TRUE(QFile::exists(lastName)) << "the file stays unless asked";
    ASSERT_EQ(m_view->selection()->selected().size(), 1);
    EXPECT_EQ(m_view->selection()->selected().first().hid, beforeLast) << "the nearest survivor before it";
    hub->undo();
    EXPECT_EQ(liveVersions(), 3);
    EXPECT_EQ(m_view->selection()->selected().first().hid, last);
}

// Answers yes to every question (the removal's "Delete Immediately"), and
// records their titles.
class AgreeingPrompt : public UserPrompt
{
public:
    AgreeingPrompt() { install(this); }
    ~AgreeingPrompt() override { install(nullptr); }
    void inform(Severity, const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&) override { return true; }
    bool chooseFolders(QString&, QString&) override { return false; }
    bool question(const Question& asked) override
    {
        titles.append(asked.title);
        return true;
    }
    QStringList titles;
};

// A master file the user chose to move to the trash: with a trash on its
// volume the removal is undone with the file back; on a volume without one
// the file is deleted at once, and since nothing before that can be undone
// to a state that has it, the whole history goes with the step.
TEST_F(BrowserActionsTest, ARemovalThatDeletesItsFilesAtOnceClearsTheHistory)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    const HID removed = m_view->hidAt(1);
    const QString file = imagePath(QStringLiteral("%1.jpg").arg(QChar('a' + m_entries.indexOf(removed))));
    struct stat shm;
    struct stat images;
    const bool secondVolume = ::stat("/dev/shm", &shm) == 0
                              && ::stat(QFile::encodeName(file).constData(), &images) == 0
                              && shm.st_dev != images.st_dev;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const struct
    {
        const char* name;
        bool elsewhere; // the data home, and so the trash, on another volume
    } cases[] = {{"trash on the file's volume", false}, {"no trash on the file's volume", true}};
    Commander* hub = Commander::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QTemporaryDir> home;
        if (c.elsewhere) {
            if (!secondVolume)
                continue;
            home = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/browser-remove-XXXXXX"));
            ASSERT_TRUE(home->isValid());
            qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
            if (tarvel::canMoveToTrash(file)) {
                qputenv("XDG_DATA_HOME", dataHome);
                continue;
            }
        }
        ASSERT_EQ(tarvel::canMoveToTrash(file), !c.elsewhere);
        AgreeingPrompt prompt;
        m_view->activateThumb(m_view->hidAt(0), Qt::NoModifier);
        m_view->activateThumb(removed, Qt::NoModifier);
        ASSERT_TRUE(hub->canUndo()) << "the selections are steps of their own";
        m_runner->onExec = [](QDialog& dialog) {
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                box->setChecked(true);
            dialog.accept();
        };
        action(TarvelMainWindow::RemoveVersionAction)->trigger();
        settled();
        EXPECT_EQ(liveVersions(), 1);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(prompt.titles.size(), c.elsewhere ? 1 : 0) << prompt.titles.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(hub->canUndo(), !c.elsewhere);
        if (c.elsewhere) {
            EXPECT_EQ(hub->count(), 0);
        }
        if (!c.elsewhere) {
            EXPECT_EQ(hub->undoText(), QStringLiteral("Remove version"));
            hub->undo();
            settled();
            EXPECT_EQ(liveVersions(), 2);
            EXPECT_TRUE(QFile::exists(file)) << "back from the trash";
        }
        qputenv("XDG_DATA_HOME", dataHome);
    }
}

TEST_F(BrowserActionsTest, AContextCellOutsideTheSelectionIsTheOnlySubject)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    m_view->activateThumb(m_entries.at(0), Qt::NoModifier);
    m_view->activateThumb(m_entries.at(1), Qt::ControlModifier);
    QFile::remove(m_config.filePath(QStringLiteral("none")));
    QList<QStringList> starts;
    ExternalEditor::setLauncher([&](const QString&, const QStringList& arguments) {
        starts.append(arguments);
        return true;
    });
    // A recording program where ZandrelHDR is looked for.
    QTemporaryDir bin;
    QFile program(bin.filePath(QStringLiteral("ZandrelHDR")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    globals->applicationFolder = BString(bin.path());

    auto mode = [&](int i) { return starts.value(i).value(0); };
    auto files = [&](int i) {
        QStringList out;
        for (const QString& a : starts.value(i).mid(1))
            if (a == QStringLiteral("-lang"))
                break;
            else
                out.append(QFileInfo(a).fileName());
        return out.join(QLatin1Char(','));
    };
    action(37)->trigger();
    action(38)->trigger();
    action(39)->trigger();
    // The context menu of c, which is not selected: c alone.
    m_view->setContextTarget(m_ids.at(2), m_entries.at(2));
    action(37)->trigger();
    EXPECT_EQ(m_view->contextHid(), HID());
    ASSERT_EQ(starts.size(), 4);
    EXPECT_EQ(mode(0), QStringLiteral("-h"));
    EXPECT_EQ(files(0), QStringLiteral("a.jpg,b.jpg"));
    EXPECT_EQ(mode(1), QStringLiteral("-a"));
    EXPECT_EQ(files(1), QStringLiteral("a.jpg"));
    EXPECT_EQ(mode(2), QStringLiteral("-b"));
    EXPECT_EQ(files(2), QStringLiteral("a.jpg,b.jpg"));
    EXPECT_EQ(files(3), QStringLiteral("c.jpg"));
    // The context cell inside the selection: the selection.
    m_view->setContextTarget(m_ids.at(1), m_entries.at(1));
    action(39)->trigger();
    EXPECT_EQ(files(4), QStringLiteral("a.jpg,b.jpg"));
}

TEST_F(BrowserActionsTest, AQuoteInAFileNameStaysInsideItsOneArgument)
{
    const QString odd = QStringLiteral("a \"b\" -lang x.jpg");
    photos({odd});
    selectAll();
    QStringList arguments;
    ExternalEditor::setLauncher([&](const QString&, const QStringList& a) {
        arguments = a;
        return true;
    });
    QTemporaryDir bin;
    QFile program(bin.filePath(QStringLiteral("ZandrelHDR")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    globals->applicationFolder = BString(bin.path());
    action(37)->trigger();
    ASSERT_GE(arguments.size(), 4);
    EXPECT_EQ(arguments.at(0), QStringLiteral("-h"));
    EXPECT_EQ(arguments.at(1), imagePath(odd));
    EXPECT_EQ(arguments.count(QStringLiteral("-lang")), 1) << arguments.join(QLatin1Char('|')).toStdString();
}

TEST_F(BrowserActionsTest, TheMasterLocationOpensTheMastersFolderAsALocalFileUrl)
{
    photos({QStringLiteral("a.jpg")});
    m_view->activateThumb(m_entries.at(0), Qt::NoModifier);
    BrowserUrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    action(139)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(sink.urls.size(), 1);
    EXPECT_EQ(sink.urls.first().toLocalFile(), QFileInfo(imagePath(QStringLiteral("a.jpg"))).absolutePath());
}

TEST_F(BrowserActionsTest, SidecarWritesQueueEachMasterOnceAndMarkItClean)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    exec(QStringLiteral("update Master set dirty = 1"));
    selectAll();
    action(118)->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where dirty = 1")), 0);
    EXPECT_EQ(rootScalar(QStringLiteral("select count(*) from XmpExport")), 2);
    exec(QStringLiteral("update Master set dirty = 1"));
    action(119)->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where dirty = 1")), 0);
    EXPECT_EQ(rootScalar(QStringLiteral("select count(*) from BXmpExport")), 2);

    // A catalog that refuses the UPDATE: nothing of it is committed, and
    // its transaction is not left open for the next writer.
    exec(QStringLiteral("update Master set dirty = 1"));
    exec(QStringLiteral("create trigger refuse_clean before update on Master begin select raise(abort, 'refused'); "
                        "end"));
    action(118)->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where dirty = 1")), 2);
    exec(QStringLiteral("drop trigger refuse_clean"));
    exec(QStringLiteral("update Master set dirty = 0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where dirty = 1")), 0) << "the catalog writes again";
}


// The menu as text: one line per entry, submenus indented, separators "-",
// a disabled entry in brackets, an entry without text by its icon text.
QString browserMenuText(const QMenu& menu, const QString& indent = QString())
{
    QString out;
    for (QAction* entry : menu.actions()) {
        QString text = entry->isSeparator() ? QStringLiteral("-")
                       : entry->text().isEmpty() ? entry->iconText()
                                                 : entry->text();
        if (!entry->isEnabled())
            text = QLatin1Char('[') + text + QLatin1Char(']');
        out += indent + text + QLatin1Char('\n');
        if (entry->menu())
            out += browserMenuText(*entry->menu(), indent + QStringLiteral("  "));
    }
    return out;
}

TEST_F(BrowserActionsTest, TheContextMenuHoldsTheGroupedActionsAndTheUsersQueues)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    // Queues: a user's two of one name, one of an import job, a built-in
    // one; print queues: a user's and the built-in file print.
    BatchQueue web(BString(QStringLiteral("Web")));
    web.setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    BatchQueue webAgain(BString(QStringLiteral("Web")));
    BatchQueue imported(BString(QStringLiteral("Imported")));
    imported.importJobId = QUuid::createUuid();
    BatchQueue builtin(BString(QStringLiteral("Preview")));
    BatchQueue::setBuiltinQueues({&builtin});
    for (BatchQueue* queue : {&web, &imported, &builtin, &webAgain})
        globals->addBatchQueue(queue);

    QString text;
    QMenu* batch = nullptr;
    m_runner->onMenu = [&](QMenu& menu) -> QAction* {
        text = browserMenuText(menu);
        batch = m_view->batchMenu();
        menu.adjustSize();
        uitest::saveScreenshot(menu, QStringLiteral("browser-context-menu"));
        return nullptr;
    };
    ThumbItem::installRunners({nullptr, [&](QMenu& menu, const QPoint& at) { return m_runner->execMenu(menu, at); }});
    const QPoint cell = m_view->mapFromScene(m_view->rectOfIndex(0).center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell, m_view->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(m_view->viewport(), &event);
    ThumbItem::installRunners({});
    BatchQueue::setBuiltinQueues({});
    for (BatchQueue* queue : {&web, &imported, &builtin, &webAgain})
        globals->removeBatchQueue(queue);

    EXPECT_EQ(m_view->selection()->selected().size(), 1) << "the right click selects the cell first";
    // The entries show the main window's menu texts.
    const QString expected = QStringLiteral(
        "Edit with External Editor...\n"
        "Edit with Zandrel HDR\n"
        "  Exposure Merge...\n"
        "  [Single Raw Photo...]\n"
        "  Batch Merge...\n"
        "Settings\n"
        "  Apply Initial Settings\n"
        "  Apply Default Settings\n"
        "  Reset All Settings\n"
        "  Merge External Metadata\n"
        "  -\n"
        "  Save as RAW default...\n"
        "  Save as rendered default...\n"
        "  Save as camera default...\n"
        "Version\n"
        "  New Version from Current\n"
        "  New Version from Master\n"
        "  New Version from Import\n"
        "  New Version from Defaults\n"
        "  -\n"
        "  Remove Version\n"
        "  Rename Version\n"
        "  -\n"
        "  Show Master File Location\n"
        "Stacking\n"
        "  Stack\n"
        "  Unstack\n"
        "  Roll/Unroll Stack\n"
        "XMP\n"
        "  Write standard XMP files\n"
        "  Write Zandrel XMP files\n"
        "-\n"
        "Send selected files to batch\n"
        "  Web\n"
        "  Web\n"
        "Send selected files to print\n");
    EXPECT_EQ(text, expected) << "the import job's and the built-in queue are left out; for a JPEG, no single raw";
    EXPECT_FALSE(text.contains(QStringLiteral("Imported"))) << "an import job's queue";
    EXPECT_FALSE(text.contains(QStringLiteral("Preview"))) << "a built-in queue";
    EXPECT_TRUE(batch);
    EXPECT_FALSE(m_view->batchMenu()) << "the submenus go with their menu";
    EXPECT_EQ(m_view->contextHid(), HID()) << "cleared when the menu closes";

    // The same name twice: the first in list order.
    EXPECT_EQ(ThumbView::batchQueueNamed(QStringLiteral("Web")), nullptr) << "removed again";
    globals->addBatchQueue(&webAgain);
    globals->addBatchQueue(&web);
    EXPECT_EQ(ThumbView::batchQueueNamed(QStringLiteral("Web")), &webAgain);
    globals->removeBatchQueue(&webAgain);
    globals->removeBatchQueue(&web);

    // "Single Raw Photo": enabled with nothing selected, disabled for two.
    QAction* single = action(38);
    for (const auto& c : {std::make_pair(0, true), std::make_pair(2, false), std::make_pair(1, false)}) {
        m_view->selectNone();
        for (int i = 0; i < c.first; ++i)
            m_view->activateThumb(m_entries.at(i), Qt::ControlModifier);
        QMenu menu;
        m_view->setupVItemMenu(menu);
        EXPECT_EQ(single->isEnabled(), c.second) << c.first << " selected";
    }
}

TEST_F(BrowserActionsTest, ADropBesideAnOpenStacksLastMemberJoinsIt)
{
    // The thumbnails alone, as a grid.
    m_main->doThumbView();
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg")});
    // b and c stacked, the stack open.
    m_view->activateThumb(m_entries.at(1), Qt::NoModifier);
    m_view->activateThumb(m_entries.at(2), Qt::ControlModifier);
    action(10)->trigger();
    ASSERT_EQ(Commander::instance()->undoText(), QStringLiteral("Stack versions"));
    const qint64 stackRow = scalar(QStringLiteral("select id from Container where childID = %1 and type = 2 and "
                                                  "(remove is null or remove = 0)")
                                       .arg(m_ids.at(1).row()));
    ASSERT_NE(stackRow, m_folderRow);
    const DbID stack(m_catalog, quint64(stackRow));
    auto stackShown = [&](bool open) {
        return tasktest::waitUntil([&] {
            QApplication::processEvents();
            return m_view->filter()->isAStack(stack) && m_view->filter()->stackIsOpen(stack) == open
                   && m_view->filter()->settled();
        });
    };
    ASSERT_TRUE(stackShown(true) || stackShown(false));
    if (!m_view->filter()->stackIsOpen(stack)) {
        m_view->toggleStack(stack);
        EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Toggle stacks"));
        ASSERT_TRUE(stackShown(true));
    }
    ASSERT_TRUE(tasktest::waitUntil([&] {
        QApplication::processEvents();
        return m_view->cellCount() >= 4;
    }));
    int last = -1;
    for (int i = 0; i < m_view->cellCount(); ++i)
        if (m_view->hidAt(i).isComplete() && m_view->entryOf(m_view->hidAt(i)).parentId == stack)
            last = i;
    ASSERT_GE(last, 0);
    // a or d: whichever loose photo is not right after the stack.
    const int loose = m_view->hidAt(last + 1) == m_entries.at(0) ? 3 : 0;

    SelectionList list;
    list.beginChange();
    {
        const FilterEntry entry = m_view->entryOf(m_entries.at(loose));
        SelectionRecord record(entry.hid, entry.parentId, entry.id);
        record.flags |= SelectionRecord::Visible;
        list.addItem(record);
    }
    list.endChange();
    SelectionMime mime(list);
    const double pitch = m_view->thumbIndex() + 4;
    const int columns = int(m_view->columns());
    const QPointF at(((last % columns) + 1) * pitch - pitch / 4, (last / columns) * pitch + pitch / 2);
    const QPoint viewAt = m_view->mapFromScene(at);
    QDragEnterEvent enter(viewAt, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(viewAt, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    ASSERT_TRUE(m_view->insertionItem());
    EXPECT_EQ(m_view->insertionItem()->m_side, InsertionItem::Before);
    uitest::saveScreenshot(*m_view, QStringLiteral("browser-drag-marker-on-stack"));
    QDropEvent drop(viewAt, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    Commander* hub = Commander::instance();
    EXPECT_EQ(hub->undoText(), QStringLiteral("Thumbnail Order"));
    auto holder = [&] {
        return scalar(QStringLiteral("select id from Container where childID = %1 and type = 2 and "
                                     "(remove is null or remove = 0)")
                          .arg(m_ids.at(loose).row()));
    };
    EXPECT_EQ(holder(), stackRow) << "joined the stack";
    hub->undo();
    EXPECT_EQ(holder(), m_folderRow) << "back in the folder";

    // The stack badge of a member closes the stack, as one undo step.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    EXPECT_TRUE(m_view->thumbFeatureSelected(m_entries.at(1), ThumbController::StackBadge, &press));
    EXPECT_EQ(hub->undoText(), QStringLiteral("Toggle stacks"));
    EXPECT_TRUE(stackShown(false));
    hub->undo();
    EXPECT_TRUE(stackShown(true));
}

// The import jobs in the root database: per job its folder's name and
// selected file names, in creation order.
QStringList browserImportJobs()
{
    QStringList out;
    BSqlQuery query(DbManager::instance()->rootConnection(), false);
    if (!query.exec(QStringLiteral("select data, tmp, state from ImportJob order by rowid"))) {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return out;
    }
    while (query.next()) {
        ImportSettings job;
        job.fromString(query.value(0).toString());
        QStringList names = job.FolderFilter;
        names.sort();
        out.append(QFileInfo(job.ImportPath).fileName() + QLatin1Char(':') + names.join(QLatin1Char(',')) +
                   (query.value(1).toInt() == 1 && query.value(2).toInt() == 0 ? QString() : QStringLiteral("!")));
    }
    return out;
}

TEST_F(BrowserActionsTest, SelectedFilesOfTwoFoldersBecomeOneImportJobPerFolder)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    const DbID first(m_catalog, quint64(m_folderRow));
    // A second folder beside the first, with one photo.
    const QString images = m_images;
    const DbID imagesFolder = m_folder;
    ASSERT_TRUE(QDir(images).mkdir(QStringLiteral("second")));
    m_images = images + QStringLiteral("/second");
    m_folder = folderOf(m_images, m_catalog);
    ASSERT_TRUE(m_folder.isComplete());
    const Version other = catalogued(QStringLiteral("c.jpg"), cameratest::makeJpeg(48, 32));
    ASSERT_TRUE(other);
    const qint64 otherEntry =
        scalar(QStringLiteral("select hid from Container where childID = %1 and type = 2").arg(other->id().row()));
    const DbID second(m_catalog, quint64(scalar(QStringLiteral("select id from Container where hid = %1").arg(otherEntry))));
    m_images = images;
    m_folder = imagesFolder;
    m_entries.append(HID(m_catalog, quint64(otherEntry)));
    AssetPtr<NContainerAsset> both(new NContainerAsset);
    both->initialize(RefinementStrings(), {first, second}, false);
    m_view->setContainer(both);
    waitForCells(3);
    selectAll();
    ASSERT_EQ(m_view->selection()->selected().size(), 3);

    // Ctrl+Shift+I always asks; cancelled, it stores nothing.
    m_runner->onExec = [](QDialog& dialog) { dialog.reject(); };
    type(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    EXPECT_EQ(m_runner->execs, 1);
    EXPECT_TRUE(browserImportJobs().isEmpty());
    EXPECT_FALSE(globals->settings.contains(QStringLiteral("/LastRun/SelectiveImportSettings")));

    // The first quick import has no stored options: it asks.
    globals->settings.setValue(QStringLiteral("/Browser/lastselectedpath"), images);
    QString source;
    bool sourceEnabled = true;
    bool recurseEnabled = false;
    m_runner->onExec = [&](QDialog& dialog) {
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("sourceButton"));
        auto* recurse = dialog.findChild<QCheckBox*>(QStringLiteral("recurseSubfolders"));
        ASSERT_TRUE(button && recurse);
        source = button->text();
        sourceEnabled = button->isEnabled();
        recurseEnabled = recurse->isEnabled();
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("browser-import-dialog"));
        dialog.findChild<QLineEdit*>(QStringLiteral("keywordsEdit"))->setText(QStringLiteral("trip"));
        // This test's catalog (others of the same run may still be mounted).
        auto* catalogs = dialog.findChild<QComboBox*>(QStringLiteral("catalogCombo"));
        ASSERT_TRUE(catalogs);
        const int ours = catalogs->findData(DbManager::instance()->guidOf(m_catalog).toString());
        ASSERT_GE(ours, 0);
        catalogs->setCurrentIndex(ours);
        dialog.accept();
    };
    action(TarvelMainWindow::QuickImportAction)->trigger();
    EXPECT_EQ(m_runner->execs, 2);
    EXPECT_EQ(source, QStringLiteral("(Selected files)"));
    EXPECT_FALSE(sourceEnabled);
    EXPECT_TRUE(recurseEnabled) << "the browser lets the user choose";
    EXPECT_EQ(browserImportJobs(), QStringList({QFileInfo(images).fileName() + QStringLiteral(":a.jpg,b.jpg"),
                                                QStringLiteral("second:c.jpg")}));
    ImportSettings stored;
    stored.fromString(globals->settings.value(QStringLiteral("/LastRun/SelectiveImportSettings")).toString());
    EXPECT_EQ(stored.KeywordList, QStringLiteral("trip"));
    EXPECT_EQ(QUuid(stored.LibraryUuid), DbManager::instance()->guidOf(m_catalog));

    // Now the quick import asks nothing.
    {
        BSqlQuery clear(DbManager::instance()->rootConnection(), true);
        ASSERT_TRUE(clear.exec(QStringLiteral("delete from ImportJob")));
    }
    m_view->selectNone();
    m_view->activateThumb(m_entries.at(2), Qt::NoModifier);
    action(TarvelMainWindow::QuickImportAction)->trigger();
    EXPECT_EQ(m_runner->execs, 2);
    EXPECT_EQ(browserImportJobs(), QStringList({QStringLiteral("second:c.jpg")}));

    // Renaming options, or a target no longer mounted, bring the dialog
    // back; cancelling it stores no job and keeps the stored options.
    const struct
    {
        const char* name;
        bool rename;
        QString catalog;
    } asks[] = {{"renaming", true, stored.LibraryUuid}, {"an unmounted target", false, QUuid::createUuid().toString()}};
    for (const auto& k : asks) {
        SCOPED_TRACE(k.name);
        ImportSettings last = stored;
        last.RenameOn = k.rename;
        last.LibraryUuid = k.catalog;
        globals->settings.setValue(QStringLiteral("/LastRun/SelectiveImportSettings"), last.toString());
        {
            BSqlQuery clear(DbManager::instance()->rootConnection(), true);
            ASSERT_TRUE(clear.exec(QStringLiteral("delete from ImportJob")));
        }
        const int execs = m_runner->execs;
        m_runner->onExec = [](QDialog& dialog) { dialog.reject(); };
        action(TarvelMainWindow::QuickImportAction)->trigger();
        EXPECT_EQ(m_runner->execs, execs + 1);
        EXPECT_TRUE(browserImportJobs().isEmpty());
        EXPECT_EQ(globals->settings.value(QStringLiteral("/LastRun/SelectiveImportSettings")).toString(),
                  last.toString());
    }
}

TEST_F(BrowserActionsTest, NewVersionAndStackRefuseVersionsOfTwoCatalogs)
{
    photos({QStringLiteral("a.jpg")});
    // A second mounted catalog with one version, selected beside the photo.
    browsertest::BrowserCatalog other;
    ASSERT_TRUE(other.create(m_dir.filePath(QStringLiteral("second-catalog"))));
    browsertest::VersionFields fields;
    fields.name = QStringLiteral("elsewhere");
    const browsertest::GeneratedEntry foreign = other.addVersion(fields);
    ASSERT_TRUE(foreign.entry.isComplete());
    AssetPtr<NContainerAsset> both(new NContainerAsset);
    both->initialize(RefinementStrings(), {DbID(m_catalog, quint64(m_folderRow)), other.folder}, false);
    m_view->setContainer(both);
    waitForCells(2);
    selectAll();
    // The photo hot: the version commands follow the hot version's file.
    m_view->activateThumb(m_entries.at(0), Qt::NoModifier);
    ASSERT_EQ(m_view->selection()->visibleDbIDs().size(), 2);

    Commander* hub = Commander::instance();
    QString said;
    m_runner->onExec = [&](QDialog& dialog) {
        said.clear();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            said += label->text() + QLatin1Char('|');
    };
    const qint64 versions = liveVersions();
    const struct
    {
        QKeySequence keys;
        const char* text;
    } cases[] = {{QKeySequence(Qt::Key_Insert), "The new version command cannot process selections from multiple catalogs."},
                 {QKeySequence(QStringLiteral("K")), "Stacks can't contain versions from multiple catalogs."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int depth = hub->index();
        const int execs = m_runner->execs;
        type(c.keys);
        EXPECT_EQ(m_runner->execs, execs + 1);
        EXPECT_TRUE(said.contains(QLatin1String(c.text))) << said.toStdString();
        EXPECT_EQ(hub->index(), depth) << "nothing pushed";
        EXPECT_EQ(liveVersions(), versions);
        EXPECT_EQ(looseVersions(), 1);
    }
}

// Seeded steps in the grid: keys, clicks, badges, the label popup, select
// all or none, new versions, stacking and unstacking, drops of the
// selection, undo and redo. At every index of the undo stack the selection,
// ratings, flags, labels, stacks, live versions and cell order are that
// index's snapshot.
TEST_F(BrowserActionsTest, RandomStepsStacksDropsAndNewVersionsUndoAndRedoReturnEachStepsState)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg"),
            QStringLiteral("e.jpg")});
    // The browser alone shows a grid, where drops reorder the folder.
    m_main->setViewMode(TarvelMainWindow::ThumbnailViewMode);
    ASSERT_EQ(m_view->mode(), ThumbView::Grid);
    Commander* hub = Commander::instance();
    auto option = [&](const DbID& version, const char* name) {
        const qint64 settings =
            scalar(QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(version.row()));
        const QString where = QStringLiteral("FROM NewSettings WHERE settingsID = %1 AND layer = 0 AND name = '%2'")
                                  .arg(settings)
                                  .arg(QLatin1String(name));
        return scalar(QStringLiteral("SELECT count(*) ") + where) == 0 ? 0
                                                                        : scalar(QStringLiteral("SELECT value ") + where);
    };
    // Selection (as a set of versions) and the hot version; every live
    // version's rating, flag and label and its place (loose, or in a stack
    // named by its lowest member); the cells' order as versions.
    auto state = [&] {
        settled();
        QStringList selected;
        for (const SelectionRecord& r : m_view->selection()->selected())
            selected.append(QString::number(r.id.row()));
        selected.sort();
        QString out = selected.join(QLatin1Char(',')) + QStringLiteral(" hot ")
                      + QString::number(m_view->entryOf(m_view->selection()->hot()).id.row());
        BSqlQuery query(m_catalog, false);
        EXPECT_TRUE(query.exec(QStringLiteral(
            "select V.id, iif(E.id = %1, 'loose', (select 'stack of ' || min(M.childID) from Container M where "
            "M.id = E.id and M.type = 2 and (M.remove is null or M.remove = 0))) from Version V join Container E "
            "on E.childID = V.id and E.type = 2 and (E.remove is null or E.remove = 0) where V.remove is null or "
            "V.remove = 0 order by V.id").arg(m_folderRow)))
            << query.lastError().text().toStdString();
        QList<QPair<qint64, QString>> versions;
        while (query.next())
            versions.append({query.value(0).toLongLong(), query.value(1).toString()});
        for (const auto& version : qAsConst(versions)) {
            const DbID id(m_catalog, quint64(version.first));
            out += QStringLiteral(" %1:%2/%3/%4 %5")
                       .arg(version.first)
                       .arg(option(id, "rating"))
                       .arg(option(id, "tag"))
                       .arg(option(id, "label"))
                       .arg(version.second);
        }
        out += QStringLiteral(" cells");
        for (const HID& hid : m_view->order())
            out += QLatin1Char(' ') + QString::number(m_view->entryOf(hid).id.row());
        return out;
    };
    // The selection dragged to the gap before a cell, as the desktop would.
    auto dropSelectionBefore = [&](int cell) {
        if (m_view->selection()->selected().isEmpty() || cell >= m_view->cellCount())
            return;
        SelectionMime mime(*m_view->selection());
        const QRectF rect = m_view->rectOfIndex(cell);
        const QPoint at = m_view->mapFromScene(QPointF(rect.left() + rect.width() / 8, rect.center().y()));
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &enter);
        if (!enter.isAccepted())
            return;
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &drop);
    };
    LabelPopup* popup = m_view->labelPopup();
    ASSERT_TRUE(popup);
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                               Qt::AltModifier};
    const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
    for (unsigned seed : {3u, 17u, 2026u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        QMap<int, QString> snapshots;
        // The index before a new version that the next step followed at once.
        int hurriedFrom = -1;
        snapshots.insert(hub->index(), state());
        for (int step = 0; step < 60; ++step) {
            const int indexBefore = hurriedFrom >= 0 ? hurriedFrom : hub->index();
            const int kind = pick(13);
            const int cell = pick(m_entries.size());
            const Qt::KeyboardModifiers mods = modifiers[pick(4)];
            QString what;
            if (kind == 0) {
                QKeyEvent press(QEvent::KeyPress, keys[pick(6)], mods & ~Qt::AltModifier);
                QApplication::sendEvent(m_view, &press);
                what = QStringLiteral("key");
            } else if (kind == 1) {
                m_view->activateThumb(m_entries.at(cell), mods & ~Qt::AltModifier);
                what = QStringLiteral("click");
            } else if (kind == 2 || kind == 3) {
                QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
                press.setModifiers(mods);
                const ThumbController::Features feature =
                    kind == 2 ? ThumbController::Features(ThumbController::Star1 + pick(5)) : ThumbController::Pick;
                m_view->thumbFeatureSelected(m_entries.at(cell), feature, &press);
                what = QStringLiteral("badge");
            } else if (kind == 4) {
                QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
                m_view->thumbFeatureSelected(m_entries.at(cell), ThumbController::Label, &press);
                popup->button(pick(6))->click();
                what = QStringLiteral("label");
            } else if (kind == 5) {
                pick(2) ? m_view->selectAll() : m_view->selectNone();
                what = QStringLiteral("all/none");
            } else if (kind <= 7) {
                if (hub->canUndo())
                    hub->undo();
                what = QStringLiteral("undo");
            } else if (kind == 8) {
                if (hub->canRedo())
                    hub->redo();
                what = QStringLiteral("redo");
            } else if (kind == 9) {
                type(QKeySequence(Qt::Key_Insert));
                what = QStringLiteral("new version");
            } else if (kind == 10) {
                type(pick(2) ? QKeySequence(QStringLiteral("K")) : QKeySequence(QStringLiteral("Ctrl+K")));
                what = QStringLiteral("stack");
            } else if (kind == 11) {
                dropSelectionBefore(pick(m_view->cellCount() + 1));
                what = QStringLiteral("drop");
            } else {
                if (hub->canUndo())
                    hub->undo();
                what = QStringLiteral("undo");
            }
            // Every other new version that pushed a step is followed by the
            // next step at once, before its cell has shown, as a quick user
            // would; the two are checked together.
            const bool hurried = hurriedFrom >= 0;
            if (hurried) {
                what = QStringLiteral("new version, then ") + what;
                hurriedFrom = -1;
            } else if (what == QStringLiteral("new version") && hub->index() > indexBefore && step % 2 == 1
                       && step + 1 < 60) {
                hurriedFrom = indexBefore;
                continue;
            }
            const QString now = state();
            const int index = hub->index();
            if (hurried) {
                // The new version dropped the redo tail, so every step past
                // indexBefore is new: each one's state is taken in turn, the
                // ones up to this index twice (undone, then redone).
                for (int at = indexBefore; at < hub->count(); ++at) {
                    if (hub->text(at) == QStringLiteral("Select version")) {
                        ASSERT_EQ(hub->text(at - 1), QStringLiteral("New Version from Current"))
                            << "step " << step << " " << what.toStdString() << ": selected behind a later step";
                    }
                }
                for (auto it = snapshots.begin(); it != snapshots.end();)
                    it = it.key() > indexBefore ? snapshots.erase(it) : std::next(it);
                if (index > indexBefore)
                    snapshots.insert(index, now);
                else {
                    ASSERT_EQ(now, snapshots.value(index)) << "step " << step << " " << what.toStdString();
                }
                while (hub->index() > indexBefore + 1) {
                    hub->undo();
                    snapshots.insert(hub->index(), state());
                }
                while (hub->canRedo()) {
                    hub->redo();
                    const QString redone = state();
                    if (snapshots.contains(hub->index())) {
                        ASSERT_EQ(redone, snapshots.value(hub->index()))
                            << "step " << step << " " << what.toStdString() << " redone to " << hub->index();
                    }
                    snapshots.insert(hub->index(), redone);
                }
                while (hub->index() > index)
                    hub->undo();
                ASSERT_EQ(state(), now) << "step " << step << " " << what.toStdString() << " back to " << index;
                continue;
            }
            if (what == QStringLiteral("undo") || what == QStringLiteral("redo")) {
                ASSERT_TRUE(snapshots.contains(index)) << step << " " << what.toStdString();
                ASSERT_EQ(now, snapshots.value(index)) << "step " << step << " " << what.toStdString() << " to "
                                                       << index;
            } else if (index != indexBefore || now != snapshots.value(index)) {
                // A new step drops the redo tail; a step that changed
                // nothing pushed nothing. Only a settings change may merge
                // into the step before it: a selection change that pushed
                // nothing could not be undone.
                if (index == indexBefore) {
                    ASSERT_TRUE(what == QStringLiteral("badge") || what == QStringLiteral("label"))
                        << "step " << step << " " << what.toStdString() << " changed the state unseen";
                }
                for (auto it = snapshots.begin(); it != snapshots.end();)
                    it = it.key() >= index ? snapshots.erase(it) : std::next(it);
                snapshots.insert(index, now);
                // Only new versions take a second step, selecting them once
                // shown, and only right after their own: never on top of a
                // later step. The states between are the ones undo finds.
                if (index > indexBefore + 1) {
                    ASSERT_TRUE(what.startsWith(QStringLiteral("new version")))
                        << "step " << step << " " << what.toStdString();
                    for (int at = indexBefore; at < index; ++at) {
                        if (hub->text(at) == QStringLiteral("Select version")) {
                            ASSERT_EQ(hub->text(at - 1), QStringLiteral("New Version from Current"))
                                << "step " << step << " " << what.toStdString();
                        }
                    }
                    for (int at = index - 1; at > indexBefore; --at) {
                        hub->undo();
                        snapshots.insert(at, state());
                    }
                    while (hub->index() < index)
                        hub->redo();
                    ASSERT_EQ(state(), now) << "step " << step << " redone";
                }
            }
        }
        while (hub->canUndo()) {
            hub->undo();
            settled();
        }
        EXPECT_EQ(state(), snapshots.first()) << "all undone";
        hub->clear();
    }
}

TEST_F(BrowserActionsTest, TheMultiImageViewActsOnTheActiveVersionsButMergesEveryShownOne)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    m_view->activateThumb(m_entries.at(0), Qt::NoModifier);
    m_view->activateThumb(m_entries.at(2), Qt::ControlModifier);
    // In the standard view with the multi-image view on, only c is active.
    SelectionList* list = m_view->selection();
    list->beginChange();
    list->setActive(m_entries.at(2), true);
    list->endChange();
    ASSERT_EQ(list->activeDbIDs(), QList<DbID>({m_ids.at(2)}));
    ASSERT_NE(m_main->viewMode(), TarvelMainWindow::ThumbnailViewMode);
    globals->multiView = true;
    QList<QStringList> starts;
    ExternalEditor::setLauncher([&](const QString&, const QStringList& arguments) {
        starts.append(arguments);
        return true;
    });
    QTemporaryDir bin;
    QFile program(bin.filePath(QStringLiteral("ZandrelHDR")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    globals->applicationFolder = BString(bin.path());
    action(37)->trigger();
    action(38)->trigger();
    globals->multiView = false;
    action(38)->trigger();
    ASSERT_EQ(starts.size(), 3);
    auto files = [&](int i) {
        QStringList out;
        for (const QString& a : starts.at(i).mid(1, starts.at(i).indexOf(QStringLiteral("-lang")) - 1))
            out.append(QFileInfo(a).fileName());
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(files(0), QStringLiteral("a.jpg,c.jpg")) << "a merge takes every shown version";
    EXPECT_EQ(files(1), QStringLiteral("c.jpg")) << "the other commands take the active ones";
    EXPECT_EQ(files(2), QStringLiteral("a.jpg")) << "without the multi-image view, the selection";
}

TEST_F(BrowserActionsTest, F2RenamesTheSelectedVersionThroughTheRenameDialog)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    // The program's rename engine, its counters in the user folder.
    Rename renamer(m_config.filePath(QStringLiteral("sequences.txt")));
    globals->renamer = &renamer;
    m_view->activateThumb(m_entries.at(1), Qt::NoModifier);
    bool modal = true;
    m_runner->onExec = [&](QDialog& dialog) {
        modal = dialog.isModal();
        auto* format = dialog.findChild<QLineEdit*>(QStringLiteral("renameStringEdit"));
        ASSERT_TRUE(format);
        format->setText(QStringLiteral("trip"));
        dialog.setResult(QDialog::Accepted);
    };
    Commander* hub = Commander::instance();
    const int depth = hub->index();
    type(QKeySequence(Qt::Key_F2));
    EXPECT_EQ(m_runner->execs, 1);
    EXPECT_FALSE(modal) << "made not modal, run by exec";
    EXPECT_EQ(hub->index(), depth + 1);
    EXPECT_EQ(hub->undoText(), QStringLiteral("Rename version"));
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("trip.jpg")))) << "a master version names its file";
    EXPECT_FALSE(QFile::exists(imagePath(QStringLiteral("b.jpg"))));
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("a.jpg")))) << "only the selection";
    hub->undo();
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("b.jpg"))));
    EXPECT_FALSE(QFile::exists(imagePath(QStringLiteral("trip.jpg"))));

    // Cancelled: nothing.
    m_runner->onExec = [](QDialog& dialog) { dialog.reject(); };
    type(QKeySequence(Qt::Key_F2));
    EXPECT_EQ(hub->index(), depth);
    globals->renamer = nullptr;
}

TEST_F(BrowserActionsTest, CancellingTheMetadataMergeWhilePreparingProcessesNoMaster)
{
    photos({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    selectAll();
    testsupport::LogCapture log;
    // The user's Cancel, seen when the dialog next handles events.
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(top)) {
                EXPECT_EQ(progress->windowTitle(), QStringLiteral("Merging Metadata..."));
                progress->cancel();
                cancelled = true;
            }
    });
    action(140)->trigger();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(log.count(QStringLiteral("Reload meta data error :  57005")), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    // Each master processed here logs its reload's failure (no reload is
    // installed in this program state): none was.
    EXPECT_EQ(log.count(QStringLiteral("Error in syncMetaData()")), 0);
}

TEST_F(BrowserActionsTest, SingleRawPhotoIsOfferedForOneCameraRawFileAlone)
{
    photos({QStringLiteral("raw.dng"), QStringLiteral("photo.jpg")});
    QAction* single = action(38);
    const struct
    {
        QList<int> cells;
        bool enabled;
    } cases[] = {{{0}, true}, {{1}, false}, {{0, 1}, false}};
    for (const auto& c : cases) {
        m_view->selectNone();
        for (int cell : c.cells)
            m_view->activateThumb(m_entries.at(cell), Qt::ControlModifier);
        QMenu menu;
        m_view->setupVItemMenu(menu);
        EXPECT_EQ(single->isEnabled(), c.enabled) << c.cells.size() << " selected, first " << c.cells.first();
    }
}

} // namespace

#include "BrowserActionsTest.moc"
