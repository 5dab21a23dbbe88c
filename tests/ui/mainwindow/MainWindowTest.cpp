#include "../UiTestSupport.h"

#include "commands/selection/Commander.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/mainwindow/FileOpenDialog.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/color/CAntKillerView.h"
#include "ui/widgets/CHudWidget.h"
#include "ui/widgets/CAlphaMessage.h"
#include "color/SoftProofingHooks.h"
#include "filters/color/WorkingToMonitor.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>

#include <memory>

namespace {

using uitest::UiFixture;

class MainWindowTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        TarvelMainWindow::installHooks(hooks());
        // The menus name the hub's next undo and redo: the window starts, as
        // the program does, with nothing done before it.
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        m_window.reset();
        TarvelMainWindow::installHooks({});
        FileOpenDialog::install(nullptr);
        UiFixture::TearDown();
    }
    virtual TarvelMainWindow::Hooks hooks()
    {
        TarvelMainWindow::Hooks made;
        made.batchPresets = [this] { return m_presets; };
        made.openFiles = [this](const QStringList& files, bool clear) {
            m_opened.append(files);
            m_openedClear = clear;
        };
        return made;
    }
    TarvelMainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<TarvelMainWindow>();
        return *m_window;
    }
    // The window with its workspace, as start-up leaves it.
    TarvelMainWindow& windowWithWorkspace()
    {
        window().tarvelMenuBar()->newBrowser();
        return window();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    QList<TarvelMainWindow::BatchPreset> m_presets;
    QStringList m_opened;
    bool m_openedClear = false;
};

// A menu as lines of text: entries by their text, "-" for separators, a
// submenu as "> title" followed by its entries indented.
QStringList menuTree(const QMenu* menu, const QString& indent = QString())
{
    QStringList lines;
    for (QAction* entry : menu->actions()) {
        if (entry->isSeparator())
            lines << indent + QStringLiteral("-");
        else if (entry->menu()) {
            lines << indent + QStringLiteral("> ") + entry->text();
            lines << menuTree(entry->menu(), indent + QStringLiteral("  "));
        } else
            lines << indent + (entry->text().isEmpty() ? entry->iconText() : entry->text());
    }
    return lines;
}

struct ActionCase
{
    int id;
    int group;
    const char* text;
    const char* key; // portable text; "" for none
    bool inModel;
};

// Rows chosen for what can go wrong: separators' neighbours, keys given as
// standard keys, untranslated names, keys of one character, the two
// "Full Screen" rows and the tool-bar twins without keys.
const ActionCase kActionCases[] = {
    {44, 23, "Full Screen", "", false},
    {45, 23, "Full Screen", "F11", true},
    {158, 23, "Toggle Status Bar", "", true},
    {53, 9, "Magnifier", "`", true},
    {0, 30, "Zandrel 2 Help", "F1", true},
    {8, 3, "Remove Version", "Del", true},
    {9, 3, "Rename Version", "F2", true},
    {1, 10, "New Catalog...", "Ctrl+N", true},
    {13, 4, "0 Stars", "", false},
    {19, 5, "0 Stars", "0", true},
    {34, 8, "Flag as Pick", ".", true},
    {62, 11, "Pan", "", false},
    {63, 12, "Pan", "H", true},
    {58, 30, "Lock Position and Zoom", "!", true},
    {145, 30, "Pan Override", "Space", true},
    {152, 27, "Export Files", "Ctrl+S", true},
    {134, 30, "Print...", "Ctrl+P", true},
    {96, 17, "+1/10 Stop EV", "Alt+X", true},
    {100, 17, "Reset to 0 EV", "Shift+Z", true},
    {104, 18, "-50 Temp", "Ctrl+F", true},
    {112, 20, "Rotate CCW", "Ctrl+[", true},
    {110, 19, "Rotate CCW", "", false},
    {137, 10, "Write standard XMP for entire catalog", "", true},
    {119, 21, "Write Zandrel XMP files", "", true},
};

TEST_F(MainWindowTest, ActionsCarryIdGroupKeyAndRegistration)
{
    TarvelMainWindow& w = window();
    for (const ActionCase& row : kActionCases) {
        SCOPED_TRACE(row.id);
        QAction* action = w.action(row.id);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(action->property("Action").toInt(), row.id);
        EXPECT_EQ(action->property("Group").toInt(), row.group);
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(row.key));
        bool found = false;
        for (const QString& name : w.defaultShortcuts()->names())
            found = found || w.defaultShortcuts()->getAction(name) == action;
        EXPECT_EQ(found, row.inModel);
        if (row.group != 30) {
            EXPECT_EQ(action->actionGroup(), w.group(row.group));
        } else {
            EXPECT_EQ(action->parent(), &w);
        }
    }
    // Data values of the quick adjustments and cursor tools.
    EXPECT_EQ(w.action(95)->data().userType(), int(QMetaType::Float));
    EXPECT_FLOAT_EQ(w.action(95)->data().toFloat(), 0.3335f);
    EXPECT_EQ(w.action(103)->data().toInt(), 50);
    EXPECT_EQ(w.action(72)->data().toInt(), 7);
    EXPECT_EQ(w.action(149)->data().toInt(), 100);
    // "Full Screen" is one entry in the model although two actions have it.
    EXPECT_EQ(w.defaultShortcuts()->getAction(QStringLiteral("Full Screen")), w.action(45));
    EXPECT_TRUE(w.action(63)->isCheckable());
    EXPECT_FALSE(w.action(4)->isCheckable());
}

TEST_F(MainWindowTest, EmptySlotsBeforeAndAfterTheToolBarActions)
{
    TarvelMainWindow& w = window();
    QSet<int> empty;
    for (int id = 0; id < TarvelMainWindow::kActionCount; ++id) {
        if (!w.action(id))
            empty.insert(id);
    }
    EXPECT_EQ(empty, (QSet<int>{43, 125, 126, 127, 128, 129, 130, 131, 133, 142, 143, 156}));
    // Separators are made in their groups without a slot.
    EXPECT_TRUE(w.group(17)->actions().at(3)->isSeparator());
    EXPECT_EQ(w.group(17)->actions().size(), 9);

    // The bars' visibility actions are independent of each other.
    w.show();
    w.topToolBar()->show();
    w.tarvelMenuBar()->newBrowser();
    const bool shown = !w.topWindow()->imageToolBar()->isHidden();
    for (bool on : {!shown, shown}) {
        w.action(130)->trigger();
        EXPECT_EQ(!w.topWindow()->imageToolBar()->isHidden(), on);
        EXPECT_TRUE(w.action(128)->isChecked());
        EXPECT_FALSE(w.topToolBar()->isHidden());
    }
    empty.clear();
    for (int id = 0; id < TarvelMainWindow::kActionCount; ++id) {
        if (!w.action(id))
            empty.insert(id);
    }
    EXPECT_EQ(empty, (QSet<int>{43, 125, 126, 127, 131, 133, 156}));
    EXPECT_FALSE(w.group(24)->isExclusive());
    EXPECT_EQ(w.action(128), w.topToolBar()->toggleViewAction());
    EXPECT_EQ(w.action(128)->property("Action").toInt(), 128);
    EXPECT_EQ(w.action(143)->text(), QStringLiteral("Float Tools Panel"));
    // The workspace filled the current model from the default one.
    EXPECT_EQ(w.currentShortcuts()->rowCount(), w.defaultShortcuts()->rowCount());
    EXPECT_FALSE(w.currentShortcuts()->isModified());
    EXPECT_EQ(globals->getTopWindow(), w.topWindow());
}

// Two actions holding one key fire neither: no key may be held twice among
// the window's actions.
TEST_F(MainWindowTest, NoKeyIsHeldByTwoActions)
{
    TarvelMainWindow& w = windowWithWorkspace();
    QMap<QString, QString> holders;
    for (QAction* action : w.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty())
            continue;
        const QString key = action->shortcut().toString(QKeySequence::PortableText);
        EXPECT_FALSE(holders.contains(key)) << key.toStdString() << " held by " << holders.value(key).toStdString()
                                            << " and " << action->text().toStdString();
        holders.insert(key, action->text());
    }
}

TEST_F(MainWindowTest, WithoutAHotVersionTheVersionActionsAreOff)
{
    TarvelMainWindow& w = window();
    Commander::instance()->setHotness(VersionPtr());
    w.setupActions();
    for (int number : {1, 2, 4, 6, 7, 17, 18, 20, 21}) {
        for (QAction* action : w.group(number)->actions())
            EXPECT_FALSE(action->isEnabled()) << number << " " << action->text().toStdString();
    }
    for (QAction* action : w.group(3)->actions())
        EXPECT_EQ(action->isEnabled(), action->property("Action").toInt() == 8) << action->text().toStdString();
    for (int id : {79, 80, 110, 111})
        EXPECT_FALSE(w.action(id)->isEnabled());
    for (QAction* entry : w.tarvelMenuBar()->exportMenu()->actions())
        EXPECT_FALSE(entry->isEnabled());
    // Actions of other groups are left alone.
    EXPECT_TRUE(w.action(45)->isEnabled());
}

TEST_F(MainWindowTest, MenuTreesFollowTheActionTable)
{
    TarvelMainWindow& w = windowWithWorkspace();
    TarvelMenuBar* bar = w.tarvelMenuBar();
    QStringList top;
    for (QAction* entry : bar->actions())
        top << entry->text();
    EXPECT_EQ(top, (QStringList{"&File", "&Edit", "&View", "&Help"}));

    EXPECT_EQ(menuTree(bar->fileMenu()),
              (QStringList{"New Catalog...", "Open Catalog...", "Close Catalog", "-", "Open File...", "> Export",
                           "  Export Files", "  Make a Copy", "  Create a Web Gallery", "> Export with Batch Preset",
                           "  New Batch Preset", "Recent Files", "Download...", "Import Photos from Folder...",
                           "Import Selected Files...", "Quick Import of Selected Files", "Install Plugin...", "-",
                           "Print...", "-", "Preferences...", "-", "Exit"}));
    EXPECT_EQ(menuTree(bar->editMenu()),
              (QStringList{"Undo", "Redo", "&Copy Image Settings", "&Copy Selective Image Settings",
                           "&Paste Image Settings", "&Paste to Active Version", "-", "Select All", "Deselect All",
                           "-", "> Cursor Mode", "  Pan", "  Click White", "  Crop", "  Redeye", "  Straightening",
                           "  Circle Region", "  Polygon Region", "  Curve Region", "  Brush Region", "> Rotation",
                           "  Rotate 0°", "  Rotate Left 90°", "  Rotate 180°", "  Rotate Right 90°", "  Rotate CCW",
                           "  Rotate CW", "> Exposure", "  +1/10 Stop EV", "  +1/2 Stop EV", "  +1/3 Stop EV", "  -",
                           "  -1/10 Stop EV", "  -1/2 Stop EV", "  -1/3 Stop EV", "  -", "  Reset to 0 EV",
                           "> White Balance", "  +1 Tint", "  -1 Tint", "  +50 Temp", "  -50 Temp", "  -",
                           "  Reset White Balance", "-", "> Rating", "  0 Stars", "  1 Star", "  2 Stars",
                           "  3 Stars", "  4 Stars", "  5 Stars", "> Labels", "  No Label", "  Red Label",
                           "  Yellow Label", "  Green Label", "  Blue Label", "  Purple Label", "> Flags",
                           "  Flag as Pick", "  Flag as Reject", "  Clear Flag", "> Settings",
                           "  Apply Initial Settings", "  Apply Default Settings", "  Reset All Settings",
                           "  Merge External Metadata", "  -", "  Save as RAW default...",
                           "  Save as rendered default...", "  Save as camera default...", "> Version",
                           "  New Version from Current", "  New Version from Master", "  New Version from Import",
                           "  New Version from Defaults", "  -", "  Remove Version", "  Rename Version", "  -",
                           "  Show Master File Location", "> Stacking", "  Stack", "  Unstack", "  Roll/Unroll Stack",
                           "> XMP", "  Write standard XMP files", "  Write Zandrel XMP files",
                           "&Rebuild Previews", "Edit with External Editor..."}));
    QStringList view = menuTree(bar->viewMenu());
    // The soft-proofing profiles depend on the machine: only the title.
    const int proofing = view.indexOf(QStringLiteral("> Soft Proofing Profile"));
    ASSERT_GE(proofing, 0);
    while (proofing + 1 < view.size() && view.at(proofing + 1).startsWith(QLatin1String("  ")))
        view.removeAt(proofing + 1);
    EXPECT_EQ(view, (QStringList{"Image View", "Standard View", "Thumbnail View", "Toggle Left Panel",
                                 "Toggle Right Panel", "Toggle Both Left and Right Panel", "Toggle Multi-Image View",
                                 "Lock Position and Zoom", "Full Screen", "Toggle Status Bar", "Toggle Orientation",
                                 "Refresh File System", "-", "Next Image", "Previous Image", "-", "Magnifier",
                                 "> Magnifier Sizing", "  Increase Magnifier Zoom", "  Decrease Magnifier Zoom",
                                 "  Increase Magnifier Size", "  Decrease Magnifier Size", "History", "EXIF Viewer",
                                 "Slideshow...", "Filter Panel", "Toggle Clipping Warning", "-",
                                 "Toggle Soft Proofing", "> Soft Proofing Profile", "-", "> Zoom", "  Zoom 1:1",
                                 "  Toggle 1:1", "  Zoom to Fit", "  Toggle Fit", "  Increase Zoom",
                                 "  Decrease Zoom", "> &Toolbars", "  Top Toolbar", "  Thumb Zoom Toolbar",
                                 "  Zandrel 2 Toolbar", "  -", "  Float Tools Panel", "  Dock Tools Panel"}));
    EXPECT_EQ(menuTree(bar->helpMenu()),
              (QStringList{"&About Zandrel 2...", "&Check For Updates...", "-", "System Info...", "-",
                           "Zandrel 2 Help", "Zandrel 2 Learning Center"}));
    EXPECT_TRUE(w.action(123)->isCheckable());
    EXPECT_TRUE(w.action(150)->isCheckable());
    // Only the first four rotation entries carry their index; the browser
    // bar gives the rotate menu entries its edit numbers.
    EXPECT_EQ(w.action(109)->data().toInt(), 3);
    EXPECT_EQ(w.action(112)->data().toInt(), 12);
    // The bar's own actions are registered by name.
    EXPECT_EQ(w.defaultShortcuts()->getAction(QStringLiteral("Copy Selective Image Settings")),
              bar->copySelectiveSettingsAction());
    EXPECT_TRUE(w.defaultShortcuts()->getAction(QStringLiteral("Undo")));
    EXPECT_EQ(w.defaultShortcuts()->getAction(QStringLiteral("Edit with External Editor")),
              bar->editMenu()->actions().last());
}

TEST_F(MainWindowTest, TheUnlockValueAddsTheDeveloperMenuLast)
{
    prefs().setValue(QStringLiteral("NoQuindleWishes"), 828);
    {
        TarvelMainWindow plain;
        EXPECT_EQ(plain.tarvelMenuBar()->actions().size(), 4);
        EXPECT_FALSE(plain.tarvelMenuBar()->developerMenu());
    }
    prefs().setValue(QStringLiteral("NoQuindleWishes"), 829);
    TarvelMainWindow& w = window();
    const QList<QAction*> top = w.tarvelMenuBar()->actions();
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top.last()->text(), QStringLiteral("1337"));
    EXPECT_EQ(menuTree(top.last()->menu()),
              (QStringList{"Process Noise Ninja Charts", "Perfectly Clear Advanced..."}));
}

TEST_F(MainWindowTest, PresetSubmenuListsTheUserQueues)
{
    m_presets = {{QStringLiteral("Web & Mail"), QKeySequence(QStringLiteral("Ctrl+Alt+W")), false, QUuid()},
                 {QStringLiteral("Hidden"), QKeySequence(), true, QUuid()},
                 {QStringLiteral("Import job"), QKeySequence(), false, QUuid::createUuid()},
                 {QStringLiteral("Print size"), QKeySequence(), false, QUuid()}};
    TarvelMainWindow& w = window();
    QMenu* presets = w.tarvelMenuBar()->batchPresetMenu();
    // The name is the entry's icon text: its "&" shows as it is.
    EXPECT_EQ(menuTree(presets), (QStringList{"New Batch Preset", "Web && Mail", "Print size"}));
    EXPECT_EQ(presets->actions().at(1)->iconText(), QStringLiteral("Web & Mail"));
    for (QAction* entry : presets->actions())
        EXPECT_FALSE(entry->isEnabled()) << entry->iconText().toStdString();
    EXPECT_EQ(presets->actions().at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    EXPECT_EQ(w.exportPresetHotkeys().keys(), (QStringList{"Print size", "Web & Mail"}));

    // Rebuilt later: the old entries go, the window's own entry stays.
    m_presets.removeFirst();
    w.tarvelMenuBar()->updateExprotPresetMenu();
    EXPECT_EQ(menuTree(presets), (QStringList{"New Batch Preset", "Print size"}));
    EXPECT_TRUE(w.action(TarvelMainWindow::NewBatchPresetAction));
}

// The user's keys are written back when the window goes, only when the
// current model was changed.
TEST_F(MainWindowTest, TheDestructorWritesChangedKeysOnly)
{
    const QString userFile = m_dir.filePath(QStringLiteral("hotkeys.xml"));
    windowWithWorkspace();
    m_window.reset();
    EXPECT_FALSE(QFile::exists(userFile)) << "nothing changed";

    const QString loaded = m_dir.filePath(QStringLiteral("loaded.xml"));
    QFile file(loaded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Hotkeys><Action name=\"Stack\" keysequence=\"Ctrl+Alt+K\"/></Hotkeys>");
    file.close();
    windowWithWorkspace().currentShortcuts()->readKeys(BString(loaded));
    m_window.reset();
    QFile written(userFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<Action name=\"Stack\" keysequence=\"Ctrl+Alt+K\"/>"));
}

TEST_F(MainWindowTest, StatusBarFollowsItsPreference)
{
    prefs().setValue(QStringLiteral("/MainWindow/StatusBar"), false);
    TarvelMainWindow& w = window();
    w.show();
    EXPECT_FALSE(w.statusBar()->isVisible());
    EXPECT_EQ(w.statusBar()->height(), 23);
    w.action(158)->trigger();
    EXPECT_TRUE(w.statusBar()->isVisible());
    EXPECT_TRUE(prefs().value(QStringLiteral("/MainWindow/StatusBar")).toBool());
    w.action(158)->trigger();
    EXPECT_FALSE(w.statusBar()->isVisible());
    EXPECT_FALSE(prefs().value(QStringLiteral("/MainWindow/StatusBar")).toBool());
}

TEST_F(MainWindowTest, MagnifierShapeFollowsThePreference)
{
    globals->magRound = true;
    {
        TarvelMainWindow round;
        EXPECT_EQ(round.magnifierPanel()->flags(), HudNoTitleBar | HudFreeSize | HudRound);
    }
    globals->magRound = false;
    EXPECT_EQ(window().magnifierPanel()->flags(), HudNoTitleBar | HudFreeSize);
    EXPECT_EQ(window().historyPanel()->flags(), unsigned(HudFreeSize));
}

TEST_F(MainWindowTest, OpenFileHandsTheChosenFilesOverAndRemembersTheFolder)
{
    TarvelMainWindow& w = windowWithWorkspace();
    QString shownFilters;
    QStringList answer;
    FileOpenDialog::install([&](QWidget*, const QString& caption, const QString&, const QString& filters,
                                QString* selected) {
        EXPECT_EQ(caption, QStringLiteral("Select files to open"));
        shownFilters = filters;
        if (!answer.isEmpty())
            *selected = QStringLiteral("Tarvel 4 Work Queues (*.work)");
        return answer;
    });
    w.action(135)->trigger();
    EXPECT_TRUE(shownFilters.startsWith(QLatin1String("All Files (*);;Tarvel 4 Work Queues (*.work);;")));
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_FALSE(prefs().contains(QStringLiteral("/Dialogs/FileOpen/LastFolder")));

    answer = QStringList{m_dir.filePath(QStringLiteral("a/one.jpg")), m_dir.filePath(QStringLiteral("b/two.jpg"))};
    w.action(135)->trigger();
    EXPECT_EQ(m_opened, answer);
    EXPECT_FALSE(m_openedClear);
    EXPECT_EQ(prefs().value(QStringLiteral("/Dialogs/FileOpen/LastFolder")).toString(), m_dir.filePath("a"));
    EXPECT_EQ(prefs().value(QStringLiteral("/Dialogs/FileOpen/LastFilter")).toString(),
              QStringLiteral("Tarvel 4 Work Queues (*.work)"));
}

TEST_F(MainWindowTest, LearningCenterAddressCarriesTheLanguage)
{
    const QUrl url = TarvelMenuBar::learningCenterUrl(QUrl(QStringLiteral("https://example.org/r")), "123456789", 5);
    EXPECT_EQ(url.toString(), QStringLiteral("https://example.org/r?_redirect=command&function=learn&app=Zandrel"
                                             "&version=x2&lang=JP&licenseid=123456789"));
    EXPECT_TRUE(TarvelMenuBar::learningCenterUrl(QUrl(QStringLiteral("https://example.org/r")), "1", 1)
                    .toString()
                    .contains(QLatin1String("lang=DE")));
}

// The window fills what the parts below it ask of it: the soft-proofing
// menus' look, toggle and display state, and the overlays' left edge.
TEST_F(MainWindowTest, TheWindowServesTheSoftProofingMenusAndOverlays)
{
    TarvelMainWindow& w = window();
    SoftProofingHooks* hooks = SoftProofingHooks::current();
    ASSERT_TRUE(hooks);
    QSignalSpy toggled(hooks, &SoftProofingHooks::handleToggleSoftProofing);
    w.toggleSoftProofing(true);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    QWidget plain;
    hooks->applyStyle(&plain);
    EXPECT_EQ(plain.styleSheet(), globals->style->styleSheet());

    // "Toggle Clipping Warning" reaches the monitor stage's display state.
    w.action(123)->setChecked(true);
    EXPECT_TRUE(WorkingToMonitor::displayState().clippingWarning);
    w.action(123)->setChecked(false);
    EXPECT_FALSE(WorkingToMonitor::displayState().clippingWarning);

    // In the thumbnail view an overlay starts at the window's left edge.
    w.tarvelMenuBar()->newBrowser();
    QWidget parent;
    parent.setGeometry(300, 200, 400, 300);
    parent.show();
    CAlphaMessage over(&parent, QFont(), CAlphaMessage::BottomRight);
    w.move(40, 10);
    w.action(50)->trigger();
    over.doShowMessage(QStringLiteral("Copied"));
    EXPECT_EQ(over.pos().x(), w.mapToGlobal(QPoint(0, 0)).x());
    w.action(48)->trigger();
    over.doShowMessage(QStringLiteral("Copied"));
    EXPECT_NE(over.pos().x(), w.mapToGlobal(QPoint(0, 0)).x());

    m_window.reset();
    EXPECT_NE(SoftProofingHooks::current(), hooks) << "uninstalled with the window";
}

// The styled frame with the real window, and each menu open, for a person
// to look at.
TEST_F(MainWindowTest, ScreenshotsOfTheWindowAndItsMenus)
{
    ScreenLayout screens;
    screens.geometries = {QRect(0, 0, 1600, 1000)};
    screens.available = {QRect(0, 0, 1600, 1000)};
    ScreenGeometry::install(&screens);
    TarvelMainWindow* w = &windowWithWorkspace();
    m_window.release();
    FramelessDialog frame;
    w->setParent(&frame);
    frame.addWidget(w);
    frame.resize(1280, 800);
    frame.show();
    QApplication::processEvents();
    uitest::saveScreenshot(frame, QStringLiteral("main-window"));
    TarvelMenuBar* bar = w->tarvelMenuBar();
    const QList<std::pair<QMenu*, QString>> menus = {{bar->fileMenu(), QStringLiteral("menu-file")},
                                                     {bar->editMenu(), QStringLiteral("menu-edit")},
                                                     {bar->viewMenu(), QStringLiteral("menu-view")},
                                                     {bar->helpMenu(), QStringLiteral("menu-help")}};
    for (const auto& [menu, name] : menus) {
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        uitest::saveScreenshot(*menu, name);
        menu->hide();
    }
    // "Exit" reaches the frame, which closes.
    w->action(TarvelMainWindow::ExitAction)->trigger();
    EXPECT_FALSE(frame.isVisible());
    ScreenGeometry::install(nullptr);
}

} // namespace
