#include "ui/frame/TarvelMainWindow.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/files/ImageUtils.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BLock.h"
#include "core/state/Globals.h"
#include "core/state/StoredSetting.h"
#include "core/state/UserPrompt.h"
#include "library/output/BatchQueue.h"
#include "library/thumbs/PreviewManager.h"
#include "plugins/PluginManager.h"
#include "ui/base/SharedIcons.h"
#include "ui/mainwindow/FileOpenDialog.h"
#include "ui/print/PrintQueue.h"
#include "core/state/StartupRules.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/widgets/CAlphaMessage.h"
#include "ui/widgets/CHudWidget.h"
#include "ui/history/CSettingsHistoryWidget.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/WaitForShutDownDialog.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/CEHandler.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/ThumbZoomBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/mainwindow/FileStatusWidget.h"
#include "ui/color/ColorStatusWidget.h"
#include "ui/color/CAntKillerView.h"
#include "ui/mainwindow/WindowSoftProofingHooks.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <QWheelEvent>
#include <QMdiArea>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>

namespace {

TarvelMainWindow::Hooks& mainWindowHooks()
{
    static TarvelMainWindow::Hooks hooks;
    return hooks;
}

void applyWindowStyle(QWidget* widget)
{
    if (globals && globals->style)
        globals->style->applyTo(widget);
}

QPalette windowStylePalette()
{
    return globals && globals->style ? globals->style->palette() : QPalette();
}

} // namespace

void TarvelMainWindow::installHooks(const Hooks& hooks)
{
    mainWindowHooks() = hooks;
}

const TarvelMainWindow::Hooks& TarvelMainWindow::hooks()
{
    return mainWindowHooks();
}

TarvelMainWindow::TarvelMainWindow() : QMainWindow(nullptr, Qt::Window)
{
    // 1. The frame holds the window: no delete-on-close here.
    m_supportFolder = globals ? globals->systemHome.toQString() : QString();
    m_lockIcon = sharedIcon(m_supportFolder + QStringLiteral("/images/lock.svg"));
    m_unlockIcon = sharedIcon(m_supportFolder + QStringLiteral("/images/unlock.svg"));
    setObjectName(QStringLiteral("TarvelMainWindow"));
    setWindowTitle(QStringLiteral("Zandrel Pro"));

    // 2. The inner window holds the workspace later.
    m_theWindow = new QMainWindow(nullptr, Qt::WindowFlags());
    m_theWindow->setObjectName(QStringLiteral("m_theWindow"));
    setCentralWidget(m_theWindow);
    applyWindowStyle(m_theWindow);
    m_theWindow->setAcceptDrops(true);
    // A drag the inner window leaves alone goes on to this window, which
    // only sees it when it takes drops itself.
    setAcceptDrops(true);

    // 3, 4. Known to everybody from here on.
    if (globals) {
        globals->mainWindow = this;
        if (!globals->eventHandler)
            globals->eventHandler = new CEHandler;
    }
    MainWindowLink::setWindow(this);

    // 6. The two shortcut models.
    m_defaultShortcuts = new ShortcutSettingsModel;
    m_shortcuts = new ShortcutSettingsModel;

    // 7. The placeholder until the workspace takes its place.
    m_mdiArea = new QMdiArea;
    // An MDI area filters every event of the application, to switch its
    // subwindows from the keyboard; the placeholder holds none, and the
    // filter would only slow every event the window's build and first show
    // send.
    QCoreApplication::instance()->removeEventFilter(m_mdiArea);
    applyWindowStyle(m_mdiArea);
    m_theWindow->setCentralWidget(m_mdiArea);

    // 8, 9. Groups, then every action of the table.
    for (int number = 0; number < kGroupCount; ++number)
        m_groups[number] = new QActionGroup(this);
    createActionTable();
    // The save-as-default entries follow the hot image's camera reader.
    setDefaultsActionsApplier([this](const DefaultsActionStates& states) {
        if (QAction* raw = action(115))
            raw->setEnabled(states.raw);
        if (QAction* rendered = action(116))
            rendered->setEnabled(states.rendered);
        if (QAction* camera = action(117))
            camera->setEnabled(states.camera);
    });

    // The soft-proofing menus (the menu bar's among them) take the look and
    // this window's toggle.
    m_softProofingHooks = std::make_unique<WindowSoftProofingHooks>(action(123));
    SoftProofingHooks::install(m_softProofingHooks.get());
    connect(this, &TarvelMainWindow::handleToggleSoftProofing, m_softProofingHooks.get(),
            &SoftProofingHooks::handleToggleSoftProofing);

    // A message over a parent starts at the window's left edge while it
    // shows thumbnails.
    CAlphaMessage::setThumbnailModeHook([this]() -> std::optional<int> {
        if (m_viewMode != ThumbnailViewMode)
            return std::nullopt;
        return mapToGlobal(QPoint(0, 0)).x();
    });

    // 10. The menu bar, set before the frame takes it.
    m_menuBar = new TarvelMenuBar(nullptr);
    setMenuBar(m_menuBar);

    // 11 to 13. The floating panels.
    CEHandler::message(tr("Loading tools"), 4000);
    m_historyTool = new CHudWidget(tr("History"), QStringLiteral("historyTool"), this, HudFreeSize);
    // The list is made when the panel first opens: until then it would
    // read the hot version's steps at each change of the hot version for
    // no one to see, and it reads them when made.
    m_historyTool->setWidgetMaker([this]() -> QWidget* { return new CSettingsHistoryWidget(m_historyTool); });
    m_historyTool->restorePosition();
    if (hooks().makeExifHud)
        m_exifHud = hooks().makeExifHud(this);
    if (m_exifHud)
        m_exifHud->hide();

    // 14. Connections 8 to 19.
    connectActions();

    // 15. Queues, their hotkeys and the preset submenu.
    CEHandler::message(tr("Setting up batches"), 4000);
    if (mainWindowHooks().loadQueues)
        mainWindowHooks().loadQueues();
    updateAccelerators();
    m_menuBar->updateExprotPresetMenu();

    // 16.
    CEHandler::message(tr("Setting up menus"), 4000);
    setupActions();

    // 17, 18. The magnifier panel.
    setPalette(windowStylePalette());
    unsigned int magnifierFlags = HudNoTitleBar | HudFreeSize;
    if (globals && globals->magRound)
        magnifierFlags |= HudRound;
    m_antKillerTool = new CHudWidget(tr("Magnifier"), QStringLiteral("antKillerTool"), this, magnifierFlags);
    m_antKillerTool->setWindowOpacity(1.0);
    m_antKillerView = new CAntKillerView(m_antKillerTool);
    m_antKillerTool->setWidget(m_antKillerView);

    // 19. Connections 20 to 25.
    connect(action(92), &QAction::triggered, m_antKillerView, &CAntKillerView::increaseZoom);
    connect(action(93), &QAction::triggered, m_antKillerView, &CAntKillerView::decreaseZoom);
    connect(action(90), &QAction::triggered, m_antKillerView, &CAntKillerView::increaseSize);
    connect(action(91), &QAction::triggered, m_antKillerView, &CAntKillerView::decreaseSize);
    connect(action(NewCatalogAction), &QAction::triggered, this, &TarvelMainWindow::newCatalogTriggered);
    connect(action(OpenCatalogAction), &QAction::triggered, this, &TarvelMainWindow::openCatalogTriggered);

    // 20. The command hub, and connection 26.
    connect(Commander::instance(), &Commander::hotnessChanged, this, &TarvelMainWindow::hotnessChanged);

    // 21 to 23.
    buildStatusBar();
    m_topToolBar = new TopToolBar(this);
    addToolBar(Qt::TopToolBarArea, m_topToolBar);
    connect(this, &TarvelMainWindow::shutdownCLSignal, this, &TarvelMainWindow::doShutdownCL, Qt::QueuedConnection);
    connect(action(StatusBarAction), &QAction::triggered, this, &TarvelMainWindow::toggleStatusBar);
}

TarvelMainWindow::~TarvelMainWindow()
{
    setDefaultsActionsApplier(nullptr);
    CAlphaMessage::setThumbnailModeHook(nullptr);
    if (SoftProofingHooks::current() == m_softProofingHooks.get())
        SoftProofingHooks::install(nullptr);
    if (globals && globals->mainWindow == this)
        globals->mainWindow = nullptr;
    if (MainWindowLink::window() == this)
        MainWindowLink::setWindow(nullptr);
    if (m_shortcuts->isModified())
        m_shortcuts->writeKeys();
    delete m_shortcuts;
    delete m_defaultShortcuts;
}

void TarvelMainWindow::connectActionOfRow(unsigned id, QAction* made)
{
    switch (id) {
    case LockZoomAction:
        connect(made, &QAction::toggled, this, &TarvelMainWindow::setLockedZoom);
        break;
    case ExitAction:
        // The frame closes on "Exit" when it holds the window; alone, the
        // window closes itself.
        connect(made, &QAction::triggered, this, [this] {
            if (!parentWidget())
                close();
        });
        break;
    case PreferencesAction:
        connect(made, &QAction::triggered, this, &TarvelMainWindow::openPreferences);
        break;
    case 78:
        connect(made, &QAction::triggered, this, &TarvelMainWindow::toggleBothLeftRightPanel);
        break;
    case 151:
        connect(made, &QAction::triggered, this, &TarvelMainWindow::installPlugin);
        break;
    case 144:
        connect(made, &QAction::triggered, this, &TarvelMainWindow::showHideFloatingSettingsWindow);
        QWidget::addAction(made);
        break;
    case 146:
        connect(made, &QAction::triggered, this, &TarvelMainWindow::toggleMaintainZoomWhenSwitchingImages);
        QWidget::addAction(made);
        break;
    default:
        break;
    }
}

void TarvelMainWindow::connectActions()
{
    connect(action(HistoryAction), &QAction::triggered, this, qOverload<bool>(&TarvelMainWindow::toggleHistoryView));
    connect(action(ExifViewerAction), &QAction::triggered, this, qOverload<bool>(&TarvelMainWindow::toggleExifView));
    action(ExifViewerAction)->setEnabled(m_exifHud != nullptr);
    connect(action(MagnifierAction), &QAction::triggered, this,
            qOverload<bool>(&TarvelMainWindow::toggleAntKillerView));
    connect(action(MagnifierMenuAction), &QAction::triggered, this,
            qOverload<bool>(&TarvelMainWindow::toggleAntKillerView));
    connect(action(141), &QAction::triggered, this, &TarvelMainWindow::refreshFileSystem);
    connect(action(150), &QAction::toggled, this, &TarvelMainWindow::toggleSoftProofing);
    for (int id : {46, 47})
        connect(action(id), &QAction::triggered, this, &TarvelMainWindow::doImageView);
    for (int id : {48, 49})
        connect(action(id), &QAction::triggered, this, &TarvelMainWindow::doBrowseView);
    for (int id : {50, 51})
        connect(action(id), &QAction::triggered, this, &TarvelMainWindow::doThumbView);
}

void TarvelMainWindow::buildStatusBar()
{
    auto* bar = new QStatusBar(this);
    auto* fileStatus = new FileStatusWidget(bar);
    m_colorStatus = new ColorStatusWidget(bar);
    bar->addPermanentWidget(m_colorStatus, 0);
    bar->addWidget(fileStatus, 0);
    bar->setFixedHeight(23);
    applyWindowStyle(bar);
    bar->setPalette(windowStylePalette());
    const QString key = QCoreApplication::translate("QMainWindow", "/MainWindow/StatusBar");
    const bool shown = globals ? globals->settings.value(key, true).toBool() : true;
    setStatusBar(bar);
    bar->setVisible(shown);
}

void TarvelMainWindow::setTopWindow(UberWindow* window)
{
    m_topWindow = window;
    if (globals)
        globals->topWindow = window;
}

void TarvelMainWindow::setupActions()
{
    const quint64 generation = ++m_setupGeneration;
    const VersionPtr hot = Commander::instance()->hotness();
    bool hasVersion = false;
    bool filePresent = false;
    if (hot) {
        AutoUser user;
        // A hot change made while this waits (by anything the wait lets
        // run) sets the actions itself, and the newer state stands.
        const int waited = hot->waitBlock(user);
        if (generation != m_setupGeneration)
            return;
        if (waited != 0 || !hot->valid())
            return;
        const AssetPtr<ImageMasterAsset> master(hot->imageMaster());
        filePresent = master && master->fileExists.load();
        if (master)
            toggleDefaultsActions(master->cameraReaderAsset());
        hasVersion = true;
    }
    for (QMenu* menu : {m_menuBar->exportMenu(), m_menuBar->batchPresetMenu()}) {
        for (QAction* entry : menu->actions())
            entry->setEnabled(hasVersion);
    }
    // Copying settings needs a version to copy from.
    for (QAction* copy : {m_menuBar->copySettingsAction(), m_menuBar->copySelectiveSettingsAction()})
        copy->setEnabled(hasVersion);
    // The groups' members are fixed once the window is built: the rule of
    // each action is worked out once, in the order of the rules.
    if (m_versionRules.isEmpty()) {
        for (int id : {ImportSelectedAction, QuickImportAction, RotateCcwAction, RotateCwAction}) {
            if (QAction* each = action(id))
                m_versionRules.append({each, VersionRule::HasVersion});
        }
        auto addGroup = [this](int number) {
            if (QActionGroup* members = group(number)) {
                for (QAction* each : members->actions())
                    m_versionRules.append({each, number == 3 && each == action(RemoveVersionAction)
                                                     ? VersionRule::Always
                                                     : VersionRule::FilePresent});
            }
        };
        for (int number : {17, 18, 20, 1, 4, 6, 7, 3, 2, 21})
            addGroup(number);
    }
    for (const auto& [each, rule] : qAsConst(m_versionRules))
        each->setEnabled(rule == VersionRule::Always || (rule == VersionRule::HasVersion ? hasVersion : filePresent));
}

void TarvelMainWindow::setupToolBarActions()
{
    UberWindow* workspace = globals ? globals->getTopWindow() : m_topWindow;
    const QList<QAction*> bars = {
        m_topToolBar->toggleViewAction(),
        workspace ? workspace->thumbSizeBar()->toggleViewAction() : nullptr,
        workspace ? workspace->imageToolBar()->toggleViewAction() : nullptr,
    };
    const Actions ids[] = {TopToolBarAction, ThumbSizeBarAction, ImageToolBarAction};
    // Non-exclusive before the bars join: an exclusive group would uncheck
    // (and so hide) every bar but the last one shown.
    m_groups[24]->setExclusive(false);
    for (int i = 0; i < bars.size(); ++i) {
        if (!bars[i])
            continue;
        m_groups[24]->addAction(bars[i]);
        addAction(bars[i], ids[i]);
    }
    QMenu* toolbars = m_menuBar->viewMenu()->addMenu(QCoreApplication::translate("TarvelMainWindow", "&Toolbars"));
    m_menuBar->setToolbarsMenu(toolbars);
    if (QActionGroup* visibility = group(24)) {
        toolbars->addActions(visibility->actions());
        visibility->setExclusive(false);
    }
    toolbars->addSeparator();
    const QString floatText = QCoreApplication::translate("TarvelMainWindow", "Float Tools Panel");
    QAction* floatTools = createAction(floatText, FloatToolsAction, NoGroup, QKeySequence(), floatText, false, true);
    toolbars->addAction(floatTools);
    connect(floatTools, &QAction::triggered, this, &TarvelMainWindow::floatSettingsWindow);
    const QString dockText = QCoreApplication::translate("TarvelMainWindow", "Dock Tools Panel");
    QAction* dockTools = createAction(dockText, DockToolsAction, NoGroup, QKeySequence(), dockText, false, true);
    toolbars->addAction(dockTools);
    connect(dockTools, &QAction::triggered, this, &TarvelMainWindow::restoreSettingsWindow);
}

void TarvelMainWindow::applyPlatformKeys()
{
    auto heldByOther = [this](const QKeySequence& key, const QAction* own) {
        QString owner;
        if (!hotkeyInUse(key, owner))
            return false;
        return !own || m_shortcuts->getAction(owner) != own;
    };
    const QKeySequence quit(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QAction* exit = action(ExitAction);
    if (exit && exit->shortcut().isEmpty() && !heldByOther(quit, exit)) {
        const QString name = m_defaultShortcuts->getAction(QStringLiteral("Exit")) == exit ? QStringLiteral("Exit")
                                                                                          : QString();
        if (!name.isEmpty()) {
            m_defaultShortcuts->setKeyforAction(name, quit);
            m_shortcuts->setKeyforAction(name, quit);
        }
        exit->setShortcut(quit);
    }
    const QKeySequence redoKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QAction* redo = m_shortcuts->getAction(QStringLiteral("Redo"));
    if (redo && !redo->shortcuts().contains(redoKey) && !heldByOther(redoKey, redo)) {
        QList<QKeySequence> keys = redo->shortcuts();
        keys.append(redoKey);
        redo->setShortcuts(keys);
    }
}

void TarvelMainWindow::notYet(const char* slot) const
{
    qDebug("TarvelMainWindow::%s: not available in this build yet", slot);
}

void TarvelMainWindow::toggleStatusBar(bool)
{
    // The action is not checkable: each trigger inverts the bar.
    const bool on = !statusBar()->isVisible();
    statusBar()->setVisible(on);
    if (globals)
        globals->settings.setValue(QCoreApplication::translate("QMainWindow", "/MainWindow/StatusBar"), on);
}

void TarvelMainWindow::openPreferences()
{
    // Apply and OK save through the dialog; Cancel reverts the Keyboard page.
    PreferencesDialog dialog(this, nullptr, false, Qt::WindowFlags());
    applyWindowStyle(&dialog);
    ModalRunner::current().exec(dialog);
}

void TarvelMainWindow::toggleFullScreen(bool)
{
    // The frame serves the "Full Screen" actions; this is the window's own
    // switch, for a window shown without the frame.
    if (isFullScreen()) {
        showNormal();
        if (!m_fullScreenGeometry.isEmpty() && !restoreGeometry(m_fullScreenGeometry))
            qDebug("Unable to restore window geometry.");
        return;
    }
    m_fullScreenGeometry = saveGeometry();
    showFullScreen();
}

void TarvelMainWindow::toggleAntKillerView(bool)
{
    toggleAntKillerView();
}

void TarvelMainWindow::toggleAntKillerView()
{
    m_antKillerTool->setVisible(!m_antKillerTool->isVisible());
}

void TarvelMainWindow::toggleHistoryView(bool)
{
    toggleHistoryView();
}

void TarvelMainWindow::toggleHistoryView()
{
    m_historyTool->setVisible(!m_historyTool->isVisible());
}

void TarvelMainWindow::toggleExifView(bool)
{
    toggleExifView();
}

void TarvelMainWindow::toggleExifView()
{
    if (m_exifHud)
        m_exifHud->setVisible(!m_exifHud->isVisible());
}

void TarvelMainWindow::triggerFullScreen()
{
    showFullScreen();
}

void TarvelMainWindow::exitCheck()
{
    // Nothing to do: the batch controller and the workspace ask, and the
    // closing flag already answers them.
}

void TarvelMainWindow::refreshFileSystem()
{
    QueueToolBox* box = globals && globals->getTopWindow() ? QueueToolBox::current() : nullptr;
    if (box && box->directoryView())
        box->directoryView()->refresh();
}

void TarvelMainWindow::restoreSettingsWindow()
{
    emit settingsWindowRestoreDefaultPosition();
}

void TarvelMainWindow::floatSettingsWindow()
{
    emit settingsWindowFloat();
}

void TarvelMainWindow::showHideFloatingSettingsWindow()
{
    emit settingsWindowShowHideFloating();
}

void TarvelMainWindow::showFloatingSettingsWindow()
{
    emit settingsWindowBeVisible();
}

void TarvelMainWindow::toggleMaintainZoomWhenSwitchingImages()
{
    if (globals)
        globals->setMaintainZoomWhenSwitchingImages(!globals->maintainZoomWhenSwitchingImages);
}

void TarvelMainWindow::toggleSoftProofing(bool on)
{
    emit handleToggleSoftProofing(on);
}

void TarvelMainWindow::toggleBothLeftRightPanel()
{
    for (int id : {76, 77}) {
        if (QAction* each = action(id))
            each->trigger();
    }
}

void TarvelMainWindow::hotnessChanged(VersionPtr)
{
    setupActions();
}

void TarvelMainWindow::setViewMode(viewModes mode)
{
    UberWindow* workspace = globals ? globals->getTopWindow() : m_topWindow;
    if (!workspace) {
        qDebug("::viewMode called too soon! uberwindow is not created yet...");
        return;
    }
    const auto check = [this](int id) {
        if (QAction* each = action(id))
            each->setChecked(true);
    };
    switch (mode) {
    case ImageViewMode:
        check(46);
        workspace->togglePanel(UberWindow::ThumbnailPlace, false);
        workspace->togglePanel(UberWindow::ViewerPlace, true);
        break;
    case ThumbnailViewMode:
        check(50);
        workspace->togglePanel(UberWindow::ThumbnailPlace, true);
        workspace->togglePanel(UberWindow::ViewerPlace, false);
        break;
    case StandardViewMode: {
        check(48);
        workspace->togglePanel(UberWindow::ThumbnailPlace, true);
        workspace->togglePanel(UberWindow::ViewerPlace, true);
        QSettings* prefs = globals ? &globals->settings : nullptr;
        const QString splitterKey = QStringLiteral("/UberWindow/innerGeometryViewStandard");
        const QString modeKey = QStringLiteral("/UberWindow/thumbViewModeViewStandard");
        if (prefs && prefs->contains(splitterKey) && prefs->contains(modeKey)) {
            if (QSplitter* inner = workspace->innerSplitter())
                inner->restoreState(prefs->value(splitterKey).toByteArray());
            const int thumbMode = prefs->value(modeKey, 0).toInt();
            if ((thumbMode == 1 || thumbMode == 2) && workspace->thumbView())
                workspace->thumbView()->setMode(ThumbView::Mode(thumbMode));
        }
        break;
    }
    default:
        return;
    }
    // Turning the panels needs both of them on screen.
    if (QAction* turn = action(61))
        turn->setEnabled(mode == StandardViewMode);
    m_previousViewMode = m_viewMode;
    m_viewMode = mode;
    m_imageOnlyMode = false;
}

void TarvelMainWindow::setImageOnlyMode()
{
    setViewMode(ImageViewMode);
    m_imageOnlyMode = true;
}

bool TarvelMainWindow::clearImageOnlyMode()
{
    if (!m_imageOnlyMode)
        return false;
    setViewMode(m_previousViewMode);
    return true;
}

void TarvelMainWindow::restoreLastViewMode()
{
    setViewMode(m_previousViewMode);
}

void TarvelMainWindow::doImageView()
{
    setViewMode(ImageViewMode);
}

void TarvelMainWindow::doBrowseView()
{
    setViewMode(StandardViewMode);
    if (UberWindow* workspace = globals ? globals->getTopWindow() : m_topWindow)
        workspace->thumbView()->ensureLastTouchedVisible();
}

void TarvelMainWindow::doThumbView()
{
    setViewMode(ThumbnailViewMode);
    if (UberWindow* workspace = globals ? globals->getTopWindow() : m_topWindow)
        workspace->thumbView()->ensureLastTouchedVisible();
}

void TarvelMainWindow::beginPanOverride()
{
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (!workspace || !workspace->imageToolBar() || m_panOverride)
        return;
    workspace->imageToolBar()->setCursorMode(TarvelToolBar::cursorModes(1), true);
    m_panOverride = true;
}

void TarvelMainWindow::endPanOverride()
{
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (workspace && workspace->imageToolBar() && m_panOverride)
        workspace->imageToolBar()->restoreCursorMode();
    m_panOverride = false;
}

void TarvelMainWindow::newCatalogTriggered(bool checked)
{
    QAction* entry = action(NewCatalogAction);
    if (entry && entry->isEnabled())
        DbManager::instance()->newCatalog(checked);
}

void TarvelMainWindow::openCatalogTriggered(bool checked)
{
    QAction* entry = action(OpenCatalogAction);
    if (entry && entry->isEnabled())
        DbManager::instance()->openCatalog(checked);
}

void TarvelMainWindow::installPlugin()
{
    QSettings* settings = globals ? &globals->settings : nullptr;
    const QString key = QStringLiteral("plugin/install/lastdir");
    const QString start = settings ? settings->value(key).toString() : QString();
    const QStringList chosen = FileOpenDialog::getOpenFileNames(
        this, tr("Install Plugin"), start, tr("Zandrel 2 Plugin Archive (*.qmzplug)"), nullptr);
    if (chosen.isEmpty())
        return;
    if (PluginManager* plugins = PluginManager::instance())
        plugins->installPlugins(chosen);
    if (settings)
        settings->setValue(key, QFileInfo(chosen.first()).absolutePath());
}

void TarvelMainWindow::setLockedZoom(bool on)
{
    if (globals)
        globals->setLockZoom(on);
    if (QAction* lock = action(LockZoomAction))
        lock->setIcon(on ? m_lockIcon : m_unlockIcon);
}

void TarvelMainWindow::enableStacking(bool on)
{
    for (int id : {StackAction, UnStackAction}) {
        if (QAction* each = action(id))
            each->setEnabled(on);
    }
}

void TarvelMainWindow::doShutdownCL()
{
    // Queued here from whichever thread met the failure; OpenCL is already
    // off in the preferences, so the restarted program runs without it.
    UserPrompt::show(UserPrompt::Critical, tr("OpenCL Failure"),
                     tr("A problem has occured with your OpenCL device.  OpenCL has been disabled.  The program "
                        "will now restart."));
    if (globals)
        globals->restartTarvel();
}

QMenu* TarvelMainWindow::createPopupMenu()
{
    return QMainWindow::createPopupMenu();
}

void TarvelMainWindow::openSig(const QString& message)
{
    raise();
    activateWindow();
    qDebug().noquote() << QStringLiteral("Activate\t\"%1\"").arg(message);
    const QStringList files = StartupRules::filesFromMessage(message);
    if (files.isEmpty())
        return;
    if (mainWindowHooks().openFiles)
        mainWindowHooks().openFiles(files, false);
}

void TarvelMainWindow::windowActive(QWidget* window)
{
    qDebug("windowActive: New active window...");
    auto* workspace = qobject_cast<UberWindow*>(window);
    if (workspace && workspace != m_activeWindow) {
        // A workspace laying out its view is not left half-way through.
        if (m_activeWindow && m_activeWindow->inSetView())
            return;
        // Readers on other threads hold the lock shared: they see either
        // no window or the new one, never the one being left.
        if (globals) {
            {
                BLocker exclusive(&globals->windowLock, true);
                m_activeWindow = workspace;
                globals->activeWindow = nullptr;
            }
            BLocker exclusive(&globals->windowLock, true);
            globals->activeWindow = workspace;
        } else {
            m_activeWindow = workspace;
        }
        workspace->setupActions();
        return;
    }
    // The active workspace may have gone since it was activated.
    if (m_activeWindow && (!globals || !globals->windows.contains(m_activeWindow)))
        m_activeWindow = nullptr;
    qDebug("windowActive: What kind of window was that again?");
    if (m_activeWindow && m_activeWindow->inSetView())
        return;
    // Activating the active workspace again keeps it.
    if (workspace && workspace == m_activeWindow)
        return;
    m_activeWindow = nullptr;
    if (globals) {
        BLocker exclusive(&globals->windowLock, true);
        globals->activeWindow = nullptr;
    }
    setupActions();
}

QList<QWidget*> TarvelMainWindow::toolWindows() const
{
    // Tool windows dock into the inner window: its children are looked at
    // as the window's own.
    QList<QWidget*> found;
    for (const QObject* holder : {static_cast<const QObject*>(this), static_cast<const QObject*>(m_theWindow)}) {
        if (!holder)
            continue;
        for (QObject* child : holder->children()) {
            if (child->isWidgetType() && child->inherits("SettingsWindow"))
                found << static_cast<QWidget*>(child);
        }
    }
    return found;
}

void TarvelMainWindow::toggleVisible(int tool)
{
    QWidget* window = mainWindowHooks().toolWindowAt ? mainWindowHooks().toolWindowAt(tool) : nullptr;
    if (window)
        window->setVisible(window->isHidden());
}

void TarvelMainWindow::hideAllTools(int)
{
    QSettings* prefs = globals ? &globals->settings : nullptr;
    const QString key = QStringLiteral("/Preferences/m_hideTools");
    // The stored value, not the member, decides the direction.
    m_toolsHidden = prefs && prefs->value(key, false).toBool();
    if (m_toolsHidden) {
        revealAllTools(0);
        m_toolsHidden = false;
    } else {
        m_toolsHidden = true;
        for (QWidget* each : toolWindows()) {
            if (each->isVisible())
                each->hide();
        }
    }
    if (prefs)
        prefs->setValue(key, m_toolsHidden);
}

void TarvelMainWindow::closeAllTools(int)
{
    for (QWidget* each : toolWindows()) {
        each->hide();
        each->deleteLater();
    }
}

void TarvelMainWindow::revealAllTools(int)
{
    for (QWidget* each : toolWindows()) {
        if (!each->isVisible())
            each->show();
    }
}

void TarvelMainWindow::saveSettings()
{
    if (!globals)
        return;
    QSettings& settings = globals->settings;
    storeSetting(settings, QStringLiteral("/MainWindow/Geometry"), saveGeometry());
    storeSetting(settings, QStringLiteral("/MainWindow/State"), saveState(0));
    storeSetting(settings, QStringLiteral("/MainWindow/ViewMode"), int(m_viewMode));
    storeSetting(settings, QStringLiteral("/theWindow/Geometry"), m_theWindow->saveGeometry());
    storeSetting(settings, QStringLiteral("/theWindow/State"), m_theWindow->saveState(0));
}

void TarvelMainWindow::restoreSettings()
{
    if (!globals)
        return;
    QSettings& settings = globals->settings;
    restoreGeometry(settings.value(QStringLiteral("/MainWindow/Geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("/MainWindow/State")).toByteArray(), 0);
    // Every start opens in the Standard view; the workspace applies it when
    // it restores its own layout.
    m_viewMode = StandardViewMode;
    m_theWindow->restoreGeometry(settings.value(QStringLiteral("/theWindow/Geometry")).toByteArray());
    m_theWindow->restoreState(settings.value(QStringLiteral("/theWindow/State")).toByteArray(), 0);
}

TarvelMainWindow::BusyWork TarvelMainWindow::busyWork() const
{
    BusyWork busy;
    if (globals) {
        for (BatchQueue* queue : globals->batchQueues()) {
            if (queue->activeCount() <= 0)
                continue;
            if (dynamic_cast<PreviewManager*>(queue)) {
                busy.previews = true;
                continue;
            }
            busy.output = true;
            break;
        }
    }
    if (!busy.output) {
        for (PrintQueue* queue : PrintQueue::queues()) {
            if (queue->clearedToPrintCount() > 0) {
                busy.output = true;
                break;
            }
        }
    }
    busy.imports = !CatalogTables::instance().importJobTable().jobs(-1).isEmpty();
    return busy;
}

void TarvelMainWindow::closeEvent(QCloseEvent* event)
{
    // The frame forwards its close here, and the shut-down closes windows
    // once more: a window already closing goes without asking again.
    if (m_closing) {
        event->accept();
        QMainWindow::closeEvent(event);
        return;
    }
    // A close asked for while the question or the wait is open (a signal,
    // the window manager) leaves the decision to the one running.
    if (m_waiting) {
        event->ignore();
        return;
    }
    saveSettings();
    QCoreApplication::sendPostedEvents();

    const BusyWork busy = busyWork();
    if (busy.output || busy.imports) {
        m_waiting = true;
        const bool quit = UserPrompt::ask(
            tr("Confirm Quit"), tr("Zandrel 2 is still processing your images.  Quitting Zandrel will end all "
                                   "processing. Are you sure you want to quit?"));
        m_waiting = false;
        if (!quit) {
            event->ignore();
            return;
        }
    }
    // Taking every task slot at once succeeds at once when nothing runs;
    // otherwise the dialog pauses and cancels the work and waits (at most
    // about 20 s) until it does.
    const auto& haltAll = mainWindowHooks().haltAll;
    if ((busy.previews || busy.output || busy.imports || (haltAll && !haltAll())) && haltAll) {
        qDebug("waiting...");
        m_waiting = true;
        auto* dialog = new WaitForShutDownDialog(haltAll, this);
        ModalRunner::current().exec(*dialog);
        delete dialog;
        m_waiting = false;
        qDebug("done waiting");
    }
    hide();
    m_closing = true;
    if (m_topWindow)
        m_topWindow->close();
    event->accept();
    QMainWindow::closeEvent(event);
}

void TarvelMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        m_altDown = event->modifiers().testFlag(Qt::AltModifier);
    // Keys go on to the parents.
    event->ignore();
}

void TarvelMainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        m_altDown = event->modifiers().testFlag(Qt::AltModifier);
    event->ignore();
}

void TarvelMainWindow::wheelEvent(QWheelEvent* event)
{
    // Wheel turns that reach the window go no further.
    event->accept();
}

namespace {

// The local files of a drag, in order.
QStringList droppedFiles(const QMimeData* data, bool logEach)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (url.toLocalFile().isEmpty() || info.isDir())
            continue;
        if (logEach)
            qDebug().noquote() << QStringLiteral("Opening dragged and dropped file \"%1\"").arg(info.absoluteFilePath());
        files << info.absoluteFilePath();
    }
    return files;
}

} // namespace

void TarvelMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    for (const QString& file : droppedFiles(data, false)) {
        const QFileInfo info(file);
        if (supportedImageExtension(info) || info.suffix().compare(QLatin1String("qmzplug"), Qt::CaseInsensitive) == 0) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void TarvelMainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData(), true);
    if (files.isEmpty())
        return;
    // The opener finds or imports the images, installs plug-in archives and
    // shows them.
    if (mainWindowHooks().openFiles)
        mainWindowHooks().openFiles(files, false);
    event->acceptProposedAction();
}
