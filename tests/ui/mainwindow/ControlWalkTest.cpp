#include "VersionFixture.h"

#include "../UiTestSupport.h"

#include "CameraTestSupport.h"
#include "common/TestSupport.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/mainwindow/FileOpenDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/ThumbZoomBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/frame/UberWindow.h"
#include "common/EventWaits.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <memory>

namespace {

// The commands of the menus themselves, which must show their effect (or
// ask) in this window; the other entries act through parts only the
// program's start installs (the tools panel, the built-in queues, the
// viewer with a picture), and the real start walks them.
const QSet<QString> kShowTheirEffect = {
    "+1/10 Stop EV", "+1/2 Stop EV", "+1/3 Stop EV", "-1/10 Stop EV", "-1/2 Stop EV", "-1/3 Stop EV",
    "Reset to 0 EV", "+1 Tint", "-1 Tint", "+50 Temp", "-50 Temp", "Reset White Balance", "Rotate 0°",
    "Rotate Left 90°", "Rotate 180°", "Rotate Right 90°", "Save as rendered default...", "Open File...",
    "Install Plugin...", "Preferences...", "Toggle Status Bar", "Magnifier", "History", "New Batch Preset",
    "System Info...", "Toggle Orientation",
};

// Entries the walk does not trigger: what they do is tested where it ends
// the test's window or process.
const QSet<QString> kNotWalked = {
    "Exit",
};

class WalkPrompt : public UserPrompt
{
public:
    WalkPrompt() { install(this); }
    ~WalkPrompt() override { install(nullptr); }
    void inform(Severity, const QString&, const QString&) override { ++asked; }
    bool confirm(const QString&, const QString&) override
    {
        ++asked;
        return false;
    }
    bool chooseFolders(QString&, QString&) override { return false; }
    int asked = 0;
};

// Every menu entry and tool-bar button of the real window, with one photo
// selected and with none: each acts (something a user sees changes), asks
// (a dialog or a chooser, closed again) or is disabled.
class ControlWalkTest : public VersionFixture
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
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->tarvelMenuBar()->newBrowser();
        m_window->resize(760, 560);
        m_window->show();
        // As in the program, the root database lists the catalog.
        openRootDatabase();
        m_version = catalogued(QStringLiteral("photo.jpg"), cameratest::makeJpeg(48, 32));
        ASSERT_TRUE(m_version);
        FileOpenDialog::install([this](QWidget*, const QString&, const QString&, const QString&, QString*) {
            ++m_choosers;
            return QStringList();
        });
        // The version commands act on the workspace's selection, as start-up
        // has them.
        ActOnVersions::Hooks targets;
        targets.topSelection = [this]() -> SelectionList* { return m_window->topWindow()->selectionList(); };
        ActOnVersions::installHooks(targets);
        m_log = std::make_unique<testsupport::LogCapture>();
    }
    void TearDown() override
    {
        m_log.reset();
        ActOnVersions::installHooks({});
        FileOpenDialog::install(nullptr);
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        m_version = Version();
        m_window.reset();
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    static void settle()
    {
        testsupport::processEventsFor(40);
    }
    void selectPhoto(bool on)
    {
        SelectionList* list = m_window->topWindow()->selectionList();
        QList<SelectionRecord> records;
        if (on) {
            SelectionRecord record(HID(m_catalog, 100), m_folder, m_version->id());
            record.flags = SelectionRecord::Visible | SelectionRecord::Active;
            records << record;
        }
        list->beginChange();
        list->setList(records);
        list->endChange();
        Commander::instance()->setHotness(on ? m_version : Version());
        settle();
    }
    // The actions of a menu and its submenus, entries only.
    static void collect(QMenu* menu, QList<QAction*>& into)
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
    QList<QAction*> controls()
    {
        QList<QAction*> all;
        TarvelMenuBar* bar = m_window->tarvelMenuBar();
        for (QMenu* menu : {bar->fileMenu(), bar->editMenu(), bar->viewMenu(), bar->helpMenu()})
            collect(menu, all);
        UberWindow* workspace = m_window->topWindow();
        for (QToolBar* toolbar : {static_cast<QToolBar*>(m_window->topToolBar()),
                                  static_cast<QToolBar*>(workspace->imageToolBar()),
                                  static_cast<QToolBar*>(workspace->thumbSizeBar())}) {
            if (!toolbar)
                continue;
            for (QAction* button : toolbar->actions()) {
                if (button->isSeparator())
                    continue;
                if (button->menu())
                    collect(button->menu(), all);
                else if (!all.contains(button))
                    all << button;
            }
        }
        return all;
    }
    // What a user could see of the window and of the program's state.
    QStringList seen()
    {
        QStringList state;
        Commander* hub = Commander::instance();
        state << QStringLiteral("undo %1/%2 %3").arg(hub->index()).arg(hub->count()).arg(hub->undoText());
        for (QWidget* widget : QApplication::allWidgets()) {
            if (qobject_cast<QMenu*>(widget))
                continue;
            state << QStringLiteral("%1 %2 %3").arg(widget->metaObject()->className(), widget->objectName())
                         .arg(widget->isVisible());
        }
        for (QAction* action : m_window->findChildren<QAction*>())
            state << action->text() + (action->isChecked() ? QStringLiteral(" on") : QStringLiteral(" off"));
        for (const QString& key : globals->settings.allKeys())
            state << key + QLatin1Char('=') + globals->settings.value(key).toString();
        state << QStringLiteral("mode %1").arg(int(m_window->viewMode()));
        if (const QMimeData* clipboard = QApplication::clipboard()->mimeData()) {
            for (const QString& format : clipboard->formats())
                state << format + QLatin1Char(':') + QString::number(qHash(clipboard->data(format)));
        }
        return state;
    }
    int shownMessages() const { return m_log->count(QStringLiteral("Show message: ")); }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<TarvelMainWindow> m_window;
    Version m_version;
    std::unique_ptr<testsupport::LogCapture> m_log;
    uitest::FakeRunner m_runner;
    WalkPrompt m_prompt;
    int m_choosers = 0;
};

TEST_F(ControlWalkTest, NoControlOnlyLogsAndTheMenuCommandsShowTheirEffect)
{
    // Dialogs that run their own loop are closed as soon as they show.
    int ownLoops = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&ownLoops] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++ownLoops;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start(30);

    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "one photo selected" : "none selected");
        selectPhoto(selected);
        int walked = 0;
        int checked = 0;
        for (QAction* control : controls()) {
            const QString name = control->text().isEmpty() ? control->iconText() : control->text();
            // Each control from the standard view: the view entries before
            // it leave one panel hidden, where turning the panels is off.
            m_window->doBrowseView();
            if (kNotWalked.contains(name) || !control->isEnabled() || !control->isVisible())
                continue;
            SCOPED_TRACE(name.toStdString());
            selectPhoto(selected);
            const QStringList before = seen();
            const int dialogs = m_runner.execs + m_runner.menus + ownLoops + m_choosers + m_prompt.asked;
            const int messages = shownMessages();
            const int stubs = m_log->count(QStringLiteral("not available in this build yet"));
            control->trigger();
            settle();
            ++walked;
            const bool logsOnly = m_log->count(QStringLiteral("not available in this build yet")) > stubs;
            EXPECT_FALSE(logsOnly) << "only logs";
            if (!kShowTheirEffect.contains(name))
                continue;
            ++checked;
            const bool asked = m_runner.execs + m_runner.menus + ownLoops + m_choosers + m_prompt.asked > dialogs;
            const bool acted = seen() != before || shownMessages() > messages;
            EXPECT_TRUE(asked || acted) << "nothing to see";
        }
        EXPECT_GT(walked, 40);
        // With a photo every command of the list is enabled and seen.
        if (selected) {
            EXPECT_EQ(checked, kShowTheirEffect.size());
        }
    }
}

} // namespace
