#include "ui/frame/TarvelMenuBar.h"

#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "library/base/ImportSettings.h"
#include "ui/base/BUndoAction.h"
#include "ui/base/ModalRunner.h"
#include "catalog/joined/PathTable.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/SelectionList.h"
#include "core/state/GuiEvents.h"
#include "filters/tone/PerfectlyClearAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/CFileOpener.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/SharedIcons.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/dialogs/PerfectlyClearConfigDialog.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "commands/selection/Commander.h"
#include "core/state/CheckForUpdate.h"
#include "core/state/Globals.h"
#include "core/state/ProgramArguments.h"
#include "color/SoftProofingHooks.h"
#include "ui/viewer/display/SoftProofingMenu.h"
#include "ui/dialogs/SystemInfoDialog.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/mainwindow/BSplashScreen.h"
#include "ui/mainwindow/FileOpenDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintQueue.h"
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/frame/ImportDialog.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QUrlQuery>

#include <memory>

TarvelMenuBar::TarvelMenuBar(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("TarvelMenuBar"));
    // 1, 2.
    if (globals && globals->style)
        globals->style->applyTo(this);
    m_fileMenu = new QMenu(tr("&File"));
    m_editMenu = new QMenu(tr("&Edit"));
    m_viewMenu = new QMenu(tr("&View"));
    m_helpMenu = new QMenu(tr("&Help"));
    addMenu(m_fileMenu);
    addMenu(m_editMenu);
    addMenu(m_viewMenu);
    addMenu(m_helpMenu)->setText(tr("&Help"));
    // 3. Read once: a change takes effect at the next start.
    if (globals && globals->settings.value(QStringLiteral("NoQuindleWishes"), 0).toInt() == 829)
        makeDeveloperMenu();
    // The menus have no parent: each takes the look itself (their submenus
    // are their children and inherit it).
    if (globals && globals->style) {
        for (QMenu* menu : {m_fileMenu, m_editMenu, m_viewMenu, m_helpMenu, m_developerMenu}) {
            if (menu)
                globals->style->applyTo(menu);
        }
    }
    // 4, 5.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &TarvelMenuBar::fileMenuAboutToShow);
    connect(m_viewMenu, &QMenu::aboutToShow, this, &TarvelMenuBar::viewMenuAboutToShow);
    m_imageFolder = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/");

    // 6. Help entries of the bar itself.
    m_aboutAction = new QAction(sharedIcon(QStringLiteral(":/images/Zandrel.ico")), tr("&About Zandrel 2..."), this);
    if (auto* splash = globals ? qobject_cast<BSplashScreen*>(globals->splashScreen) : nullptr)
        connect(m_aboutAction, &QAction::triggered, splash, &BSplashScreen::showAbout);
    m_checkForUpdatesAction = new QAction(tr("&Check For Updates..."), this);
    connect(m_checkForUpdatesAction, &QAction::triggered, this, &TarvelMenuBar::openCheckForUpdate);
    m_systemInfoAction = new QAction(tr("System Info..."), this);
    connect(m_systemInfoAction, &QAction::triggered, this, &TarvelMenuBar::openSystemInfo);
    if (TarvelMainWindow* main = window()) {
        if (QAction* help = main->action(TarvelMainWindow::HelpAction))
            connect(help, &QAction::triggered, this, &TarvelMenuBar::doHelp);
        if (QAction* learn = main->action(TarvelMainWindow::LearningCenterAction)) {
            connect(learn, &QAction::triggered, this, &TarvelMenuBar::gotoLearningCenter);
            learn->setToolTip(tr("Online resource to learn about RAW Workflow and how to get the most out of your "
                                 "digital images with Zandrel."));
        }
    }

    // 7. The bar's own Edit actions, registered by name.
    m_rebuildPreviewsAction = makeOwnAction(tr("&Rebuild Previews"), tr("Rebuild Previews"), QString(),
                                            QKeySequence(tr("ALT+P")));
    m_copySettingsAction = makeOwnAction(tr("&Copy Image Settings"), tr("Copy Image Settings"),
                                         QStringLiteral("images/copy.svg"), QKeySequence(QKeySequence::Copy));
    m_copySelectiveSettingsAction =
        makeOwnAction(tr("&Copy Selective Image Settings"), tr("Copy Selective Image Settings"),
                      QStringLiteral("images/copy_sel.svg"), QKeySequence(tr("CTRL+SHIFT+C")));
    m_pasteSettingsAction = makeOwnAction(tr("&Paste Image Settings"), tr("Paste Image Settings"),
                                          QStringLiteral("images/paste.svg"), QKeySequence(QKeySequence::Paste));
    m_pasteToActiveVersionAction =
        makeOwnAction(tr("&Paste to Active Version"), tr("Paste to Active Version"),
                      QStringLiteral("images/paste.svg"), QKeySequence(tr("CTRL+SHIFT+V")));
    m_selectAllAction = makeOwnAction(tr("Select All"), tr("Select All"), QString(), QKeySequence(tr("CTRL+A")));
    m_deselectAllAction =
        makeOwnAction(tr("Deselect All"), tr("Deselect All"), QString(), QKeySequence(tr("CTRL+D")));

    // 8 to 11.
    fillFileMenu();
    fillViewMenu();
    fillHelpMenu();
    fillEditMenu();

    // 12. The settings clipboard and the preview rebuild are the command
    // hub's.
    Commander* hub = Commander::instance();
    connect(m_rebuildPreviewsAction, &QAction::triggered, hub, &Commander::rebuildPreviews);
    connect(m_copySettingsAction, &QAction::triggered, hub, &Commander::copySettings);
    connect(m_copySelectiveSettingsAction, &QAction::triggered, hub, &Commander::copySelectiveSettings);
    connect(m_pasteSettingsAction, &QAction::triggered, hub, [hub] { hub->pasteSettings(false); });
    connect(m_pasteToActiveVersionAction, &QAction::triggered, hub, &Commander::pasteSettingsHot);
}

TarvelMenuBar::~TarvelMenuBar()
{
    // The menus were made without a parent.
    for (QMenu* menu : {m_fileMenu, m_editMenu, m_viewMenu, m_helpMenu, m_developerMenu, m_exportMenu,
                        m_batchPresetMenu, m_softProofingMenu})
        delete menu;
}

TarvelMainWindow* TarvelMenuBar::window() const
{
    return globals ? globals->mainWindow : nullptr;
}

void TarvelMenuBar::notYet(const char* slot) const
{
    qDebug("TarvelMenuBar::%s: not available in this build yet", slot);
}

void TarvelMenuBar::addWindowAction(QMenu* menu, int id)
{
    if (TarvelMainWindow* main = window()) {
        if (QAction* each = main->action(id))
            menu->addAction(each);
    }
}

void TarvelMenuBar::addWindowGroup(QMenu* menu, int group)
{
    if (TarvelMainWindow* main = window()) {
        if (QActionGroup* members = main->group(group))
            menu->addActions(members->actions());
    }
}

QAction* TarvelMenuBar::makeOwnAction(const QString& text, const QString& name, const QString& icon,
                                      const QKeySequence& key)
{
    auto* made = icon.isEmpty() ? new QAction(text, this) : new QAction(sharedIcon(m_imageFolder + icon), text, this);
    made->setShortcut(key);
    if (TarvelMainWindow* main = window())
        main->defaultShortcuts()->addAction(made, name, QString());
    return made;
}

void TarvelMenuBar::fillFileMenu()
{
    TarvelMainWindow* main = window();
    if (!main)
        return;
    for (int id : {1, 2, 3})
        addWindowAction(m_fileMenu, id);
    m_fileMenu->addSeparator();
    addWindowGroup(m_fileMenu, 13);
    // The two submenus go in front of "Recent Files".
    m_exportMenu = new QMenu(tr("Export"));
    if (QActionGroup* exports = main->group(27))
        m_exportMenu->addActions(exports->actions());
    m_batchPresetMenu = new QMenu(tr("Export with Batch Preset"));
    if (globals && globals->style) {
        globals->style->applyTo(m_exportMenu);
        globals->style->applyTo(m_batchPresetMenu);
    }
    addWindowAction(m_batchPresetMenu, TarvelMainWindow::NewBatchPresetAction);
    QAction* recent = main->action(136);
    m_fileMenu->insertMenu(recent, m_exportMenu);
    m_fileMenu->insertMenu(recent, m_batchPresetMenu);
    connect(m_exportMenu, &QMenu::triggered, this, &TarvelMenuBar::FileExport);
    connect(m_batchPresetMenu, &QMenu::triggered, this, &TarvelMenuBar::DoSendToBatch);
    if (QAction* download = main->action(132))
        connect(download, &QAction::triggered, this, &TarvelMenuBar::FileDownload);
    if (QAction* open = main->action(135))
        connect(open, &QAction::triggered, this, &TarvelMenuBar::fileOpen);
    if (QAction* importFolder = main->action(81))
        connect(importFolder, &QAction::triggered, this, &TarvelMenuBar::FileImportFolder);
    if (recent)
        connect(recent, &QAction::triggered, this, &TarvelMenuBar::showOpenedFiles);
    addWindowAction(m_fileMenu, 151);
    m_fileMenu->addSeparator();
    addWindowAction(m_fileMenu, 134);
    if (QAction* print = main->action(134))
        connect(print, &QAction::triggered, this, &TarvelMenuBar::FilePrint);
    m_fileMenu->addSeparator();
    addWindowAction(m_fileMenu, TarvelMainWindow::PreferencesAction);
    if (QAction* preferences = main->action(TarvelMainWindow::PreferencesAction))
        preferences->setMenuRole(QAction::PreferencesRole);
    m_fileMenu->addSeparator();
    addWindowAction(m_fileMenu, TarvelMainWindow::ExitAction);
}

void TarvelMenuBar::fillViewMenu()
{
    TarvelMainWindow* main = window();
    if (!main)
        return;
    for (int id : {47, 49, 51, 76, 77, 78, 57, 58, 45, 158, 61, 141})
        addWindowAction(m_viewMenu, id);
    if (QAction* orientation = main->action(61))
        connect(orientation, &QAction::triggered, this, &TarvelMenuBar::toggleOrientation);
    m_viewMenu->addSeparator();
    addWindowAction(m_viewMenu, TarvelMainWindow::NextImageAction);
    addWindowAction(m_viewMenu, TarvelMainWindow::PreviousImageAction);
    m_viewMenu->addSeparator();
    addWindowAction(m_viewMenu, TarvelMainWindow::MagnifierMenuAction);
    if (main->group(16)) {
        QMenu* sizing = m_viewMenu->addMenu(tr("Magnifier Sizing"));
        addWindowGroup(sizing, 16);
    }
    for (int id : {54, 114, 56, 124, 123})
        addWindowAction(m_viewMenu, id);
    if (QAction* warning = main->action(123)) {
        warning->setCheckable(true);
        connect(warning, &QAction::toggled, this, &TarvelMenuBar::toggleWarning);
    }
    m_viewMenu->addSeparator();
    if (QAction* proofing = main->action(150)) {
        proofing->setCheckable(true);
        proofing->setChecked(globals && globals->useSoftProofing);
        m_viewMenu->addAction(proofing);
    }
    m_softProofingMenu = new SoftProofingMenu(tr("Soft Proofing Profile"), nullptr);
    if (globals && globals->style)
        globals->style->applyTo(m_softProofingMenu);
    m_viewMenu->addMenu(m_softProofingMenu);
    m_viewMenu->addSeparator();
    if (main->group(15)) {
        QMenu* zoom = m_viewMenu->addMenu(sharedIcon(m_imageFolder + QStringLiteral("images/zoom.svg")), tr("Zoom"));
        addWindowGroup(zoom, 15);
    }
}

void TarvelMenuBar::fillHelpMenu()
{
    m_helpMenu->addAction(m_aboutAction);
    m_helpMenu->addAction(m_checkForUpdatesAction);
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_systemInfoAction);
    m_helpMenu->addSeparator();
    addWindowAction(m_helpMenu, TarvelMainWindow::HelpAction);
    addWindowAction(m_helpMenu, TarvelMainWindow::LearningCenterAction);
}

void TarvelMenuBar::fillEditMenu()
{
    TarvelMainWindow* main = window();
    if (!main)
        return;
    Commander* hub = Commander::instance();
    QAction* undo = BUndoAction::undoOf(hub, this, QString());
    QAction* redo = BUndoAction::redoOf(hub, this, QString());
    main->defaultShortcuts()->addAction(undo, QStringLiteral("Undo"), QString());
    main->defaultShortcuts()->addAction(redo, QStringLiteral("Redo"), QString());
    m_editMenu->addAction(undo);
    m_editMenu->addAction(redo);
    m_editMenu->addActions({m_copySettingsAction, m_copySelectiveSettingsAction, m_pasteSettingsAction,
                            m_pasteToActiveVersionAction});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_selectAllAction, m_deselectAllAction});
    m_editMenu->addSeparator();
    const struct
    {
        const char* title;
        int group;
    } submenus[] = {{"Cursor Mode", 12}, {"Rotation", 20}, {"Exposure", 17}, {"White Balance", 18},
                    {nullptr, 0},        {"Rating", 5},    {"Labels", 6},    {"Flags", 8},
                    {"Settings", 1},     {"Version", 3},   {"Stacking", 2},  {"XMP", 21}};
    for (const auto& submenu : submenus) {
        if (!submenu.title) {
            m_editMenu->addSeparator();
            continue;
        }
        if (!main->group(submenu.group))
            continue;
        QMenu* menu = m_editMenu->addMenu(tr(submenu.title));
        addWindowGroup(menu, submenu.group);
    }
    m_editMenu->addAction(m_rebuildPreviewsAction);
    QAction* editWith = ExternalEditor::instance().action();
    main->defaultShortcuts()->addAction(editWith, QStringLiteral("Edit with External Editor"), QString());
    m_editMenu->addAction(editWith);

    if (QActionGroup* rotation = main->group(20)) {
        const QList<QAction*> entries = rotation->actions();
        for (int i = 0; i + 2 < entries.size(); ++i) {
            entries[i]->setData(i);
            connect(entries[i], &QAction::triggered, this, &TarvelMenuBar::adjustRotation);
        }
    }
    if (QActionGroup* exposure = main->group(17)) {
        for (QAction* entry : exposure->actions())
            connect(entry, &QAction::triggered, this, &TarvelMenuBar::adjustExposure);
    }
    for (int id : {101, 102})
        if (QAction* tint = main->action(id))
            connect(tint, &QAction::triggered, this, &TarvelMenuBar::adjustTint);
    for (int id : {103, 104})
        if (QAction* temperature = main->action(id))
            connect(temperature, &QAction::triggered, this, &TarvelMenuBar::adjustTemperature);
    if (QAction* asShot = main->action(105))
        connect(asShot, &QAction::triggered, this, &TarvelMenuBar::adjustWBAsShot);
    for (int id : {115, 116})
        if (QAction* save = main->action(id))
            connect(save, &QAction::triggered, this, &TarvelMenuBar::saveDefaultSettings);
    if (QAction* camera = main->action(117))
        connect(camera, &QAction::triggered, this, &TarvelMenuBar::saveCameraDefaultSettings);
}

void TarvelMenuBar::makeDeveloperMenu()
{
    m_developerMenu = new QMenu(QStringLiteral("1337"));
    // Bound to an operation nothing provides yet: choosing it does nothing.
    m_developerMenu->addAction(QStringLiteral("Process Noise Ninja Charts"));
    QAction* perfectlyClear = m_developerMenu->addAction(QStringLiteral("Perfectly Clear Advanced..."));
    connect(perfectlyClear, &QAction::triggered, this, &TarvelMenuBar::configurePerfectlyClear);
    addMenu(m_developerMenu);
}

void TarvelMenuBar::updateExprotPresetMenu()
{
    TarvelMainWindow* main = window();
    if (!main || !m_batchPresetMenu)
        return;
    const auto& presetsHook = TarvelMainWindow::hooks().batchPresets;
    const QList<TarvelMainWindow::BatchPreset> presets = presetsHook ? presetsHook() : QList<TarvelMainWindow::BatchPreset>();
    const bool hasHot = bool(Commander::instance()->hotness());
    for (QAction* old : m_batchPresetMenu->actions()) {
        m_batchPresetMenu->removeAction(old);
        // Entries made here belong to the submenu; the window's own stays.
        if (old->parent() == m_batchPresetMenu)
            delete old;
    }
    if (QAction* newPreset = main->action(TarvelMainWindow::NewBatchPresetAction)) {
        m_batchPresetMenu->addAction(newPreset);
        newPreset->setEnabled(hasHot);
    }
    main->exportPresetHotkeys().clear();
    for (const TarvelMainWindow::BatchPreset& preset : presets) {
        if (preset.excluded || !preset.importJobId.isNull())
            continue;
        auto* entry = new QAction(QString(), m_batchPresetMenu);
        // The name as icon text: an "&" shows as it is, and DoSendToBatch
        // finds the queue again by it.
        entry->setIconText(preset.name);
        entry->setShortcut(preset.hotkey);
        entry->setEnabled(hasHot);
        m_batchPresetMenu->addAction(entry);
        main->exportPresetHotkeys().insert(preset.name, preset.hotkey);
    }
}

void TarvelMenuBar::fileOpen()
{
    TarvelMainWindow* main = window();
    QStringList filters{tr("All Files (*)"), tr("Tarvel 4 Work Queues (*.work)")};
    CameraReaderFactory::buildFileFilterList(filters);
    QSettings* settings = globals ? &globals->settings : nullptr;
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    const QString lastBrowsed = workspace ? workspace->lastBrowsedFolder() : QDir::homePath();
    const QString folder =
        settings ? settings->value(QStringLiteral("/Dialogs/FileOpen/LastFolder"), lastBrowsed).toString() : lastBrowsed;
    QString filter = settings ? settings->value(QStringLiteral("/Dialogs/FileOpen/LastFilter"), filters.last()).toString()
                              : filters.last();
    const QStringList chosen =
        FileOpenDialog::getOpenFileNames(main, tr("Select files to open"), folder, filters.join(QStringLiteral(";;")), &filter);
    if (chosen.isEmpty())
        return;
    if (TarvelMainWindow::hooks().openFiles)
        TarvelMainWindow::hooks().openFiles(chosen, false);
    if (settings) {
        settings->setValue(QStringLiteral("/Dialogs/FileOpen/LastFolder"), QFileInfo(chosen.first()).absolutePath());
        settings->setValue(QStringLiteral("/Dialogs/FileOpen/LastFilter"), filter);
    }
}

void TarvelMenuBar::showOpenedFiles()
{
    const DbIndex cache = DbManager::s_tmpDb;
    const DbID topId(cache, 1);
    const AssetPtr<ContainerAsset> top(AssetManager::instance()->getAsset(topId, "container"));
    if (!top) {
        qDebug() << "showOpenedFiles can't get the top of the db " << topId;
        return;
    }
    AutoUser user;
    if (top->waitBlock(user) != 0 || !top->valid()) {
        qDebug() << "showOpenedFiles can't validate " << topId;
        return;
    }
    // The folder the file opener collects opened files under.
    PathTableItem node;
    const BString path(CFileOpener::openedFilesPath());
    PathTable& paths = CatalogTables::instance().pathTable();
    if (!paths.doesPathExist(node, cache, path) && !paths.addItems(node, cache, path)) {
        qDebug() << "showOpenedFiles can't get the top of the db " << topId;
        return;
    }
    const AssetPtr<ContainerAsset> container(
        AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    if (container && globals && globals->eventHandler)
        QCoreApplication::postEvent(globals->eventHandler, new ShowContainerEvent(container->id()));
}

void TarvelMenuBar::newBrowser()
{
    TarvelMainWindow* main = window();
    if (!main)
        return;
    const bool maximized =
        globals && globals->settings.value(QStringLiteral("/LastRun/Maximized"), false).toBool();
    auto* workspace = new UberWindow(main->innerWindow(), "UberWindow", Qt::WindowFlags());
    main->setTopWindow(workspace);
    if (globals)
        globals->addWindow(workspace);
    main->innerWindow()->setCentralWidget(workspace);
    // The command line's files open when the workspace first shows.
    if (globals && globals->programArguments && !globals->programArguments->filenamesList().isEmpty())
        workspace->setOpenFilesOnFirstShow(true);
    // The workspace filled the user's keys: the platform's own go where
    // nothing of the user's holds them.
    main->applyPlatformKeys();
    workspace->setView(1);
    if (!globals || globals->settings.value(QStringLiteral("/UberWindow/alt1"), true).toBool())
        workspace->toggleOrientation();
    if (!maximized)
        workspace->showMaximized();
}

void TarvelMenuBar::openCheckForUpdate()
{
    CheckForUpdate::instance()->Check(true);
}

void TarvelMenuBar::openSystemInfo()
{
    SystemInfoDialog dialog(window(), "SystemInfoDialog", true, Qt::WindowFlags());
    dialog.exec();
}

QUrl TarvelMenuBar::learningCenterUrl(const QUrl& service, const QString& licenseId, int language)
{
    QString code = Globals::nameForLanguage(language).toUpper();
    if (code == QLatin1String("JA"))
        code = QStringLiteral("JP");
    QUrl url(service);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("_redirect"), QStringLiteral("command"));
    query.addQueryItem(QStringLiteral("function"), QStringLiteral("learn"));
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("Zandrel"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("x2"));
    query.addQueryItem(QStringLiteral("lang"), code);
    query.addQueryItem(QStringLiteral("licenseid"), licenseId);
    url.setQuery(query);
    return url;
}

void TarvelMenuBar::gotoLearningCenter()
{
    if (!globals)
        return;
    // The maker's service is a preference, like the other web addresses:
    // nothing is sent until it is set, and only over HTTPS.
    const QUrl service(globals->settings.value(QStringLiteral("/Preferences/Network/LearnURL")).toString());
    if (service.scheme() != QLatin1String("https")) {
        qDebug().noquote() << "Failed to open learning center url " + service.toString()
                                  + " (no https address in /Preferences/Network/LearnURL)";
        return;
    }
    const QString licenseId =
        globals->settings.value(QStringLiteral("/Preferences/Network/LicenseID"), QStringLiteral("000000000")).toString();
    const QUrl url = learningCenterUrl(service, licenseId, globals->language);
    qDebug("Learning Center url : %s", url.toEncoded().constData());
    if (!QDesktopServices::openUrl(url))
        qDebug().noquote() << "Failed to open learning center url " + url.toString();
}

void TarvelMenuBar::doHelp()
{
    GetHelp::instance()->Check(QString());
}

void TarvelMenuBar::saveDefaultSettings()
{
    saveDefaults(false);
}

void TarvelMenuBar::saveCameraDefaultSettings()
{
    saveDefaults(true);
}

void TarvelMenuBar::saveDefaults(bool perCamera)
{
    const char* const slot = perCamera ? "saveCameraDefaultSettings()" : "saveDefaultSettings()";
    Commander* hub = Commander::instance();
    const VersionPtr hot = hub->hotness();
    if (!hot) {
        CWarningDialog notice(tr("You must have an image selected."), QStringLiteral("saveDefaultSettingsNoSelection"),
                              this, QString(), QString(), QString());
        notice.setWindowTitle(tr("No Selection"));
        notice.runInform();
        hub->showMessage(tr("No defaults were saved, because there is no image selected"), 5.0, true);
        return;
    }
    AutoUser user;
    if (hot->waitBlock(user) != 0 || !hot->valid()) {
        qDebug("%s - couldn't validate version asset", slot);
        return;
    }
    const AssetPtr<ImageMasterAsset> master(hot->imageMaster());
    const BString file = master ? defaultsName(master->cameraReaderAsset(), perCamera) : BString();

    // The program's defaults fitted to this image: its lens, dates and white
    // balance are not offered as changes.
    Settings reference(true);
    SettingsLayer* base = reference.layerByID(Settings::kBaseLayerId);
    *base->options = globals && globals->defaultSettings ? OptionList(*globals->defaultSettings) : OptionList(false);
    reference.curLayer = Settings::kBaseLayerId;
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    if (settingsAsset && settingsAsset->waitBlock(user) == 0) {
        SettingsDataLocker locked(settingsAsset.get());
        if (const SettingsLayer* hotBase = settingsAsset->settings.layerByID(Settings::kBaseLayerId)) {
            if (hotBase->options)
                base->options->copyImageSpecificData(hotBase->options);
        }
    }

    CSettingsTreeDialog dialog(globals ? globals->getTopWindow() : nullptr, false);
    dialog.setImportSettings(&reference);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return;
    const std::unique_ptr<Settings> enabled(dialog.copyEnabledSettings());
    const int result = file.isEmpty() || !enabled ? -1 : ::saveDefaults(enabled.get(), file);
    if (result != 0) {
        qDebug("%s wasn't successful", perCamera ? "saveCameraDefaultSettings()" : "saveDefaultSettings()");
        hub->showMessage((perCamera ? tr("Save camera default settings was unsuccessful for ")
                                    : tr("Save default settings was unsuccessful for "))
                             + file.toQString(),
                         5.0, true);
        return;
    }
    hub->showMessage((perCamera ? tr("Saved camera default settings ") : tr("Saved default settings ")) + file.toQString(),
                     1.0, false);
}

namespace {

enum class QuickAdjustment { Exposure, Tint, Temperature, AsShot };

// Turns one quick-adjustment entry into an undoable change of the hot
// version's current layer, built on the values that layer holds now.
void pushQuickAdjustment(QObject* sender, QuickAdjustment kind)
{
    Commander* hub = Commander::instance();
    const VersionPtr hot = hub->hotness();
    if (!hot)
        return;
    AutoUser user;
    // A version that never becomes valid has no settings of its own to build
    // on: a change made from the defaults would overwrite its real value.
    if (hot->waitBlock(user) != 0 || !hot->valid()) {
        qDebug("quick adjustment: the hot version could not be validated");
        return;
    }
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    if (!settingsAsset || settingsAsset->waitBlock(user) != 0 || !settingsAsset->valid()) {
        qDebug("quick adjustment: the hot version's settings could not be had");
        return;
    }
    auto* entry = qobject_cast<QAction*>(sender);
    if (!entry)
        return;

    auto options = std::make_unique<OptionList>(true);
    int layerId = 0;
    int layerPos = 0;
    {
        // Read under the data lock; the push comes after it is released,
        // since the command's notices make panels wait for assets that
        // workers compute under that lock. Edits come from this thread
        // only, so nothing moves the values in between.
        SettingsDataLocker locked(settingsAsset.get());
        const Settings& current = settingsAsset->settings;
        const SettingsLayer* layer = current.layerByID(current.curLayer);
        const OptionList none(true);
        const OptionList& held = layer && layer->options ? *layer->options : none;
        if (layer && current.curLayer >= 0) {
            layerId = layer->layerId;
            layerPos = layer->layerPos;
        }
        bool ok = false;
        switch (kind) {
        case QuickAdjustment::Exposure: {
            const float step = entry->data().toFloat();
            double value = held.getDouble(QStringLiteral("exposureval"), 0, ok) + double(step);
            if (step == 0.0f || (value > -0.005 && value < 0.005))
                value = 0.0;
            options->setDouble(QStringLiteral("exposureval"), 0, value);
            break;
        }
        case QuickAdjustment::Tint:
        case QuickAdjustment::Temperature: {
            const QString name = kind == QuickAdjustment::Tint ? QStringLiteral("tint") : QStringLiteral("kelvin");
            options->setInt(QStringLiteral("whitetype"), 0, 7);
            options->setBool(QStringLiteral("whiteauto"), 0, true);
            options->setInt(name, 0, held.getInt(name, 0, ok) + entry->data().toInt());
            break;
        }
        case QuickAdjustment::AsShot:
            options->setInt(QStringLiteral("whitetype"), 0, 8);
            options->setInt(QStringLiteral("kelvin"), 0, held.getInt(QStringLiteral("okelvin"), 0, ok));
            options->setInt(QStringLiteral("tint"), 0, held.getInt(QStringLiteral("otint"), 0, ok));
            break;
        }
        options->setBool(QStringLiteral("hasSettings"), 0, true);
    }

    auto change = std::make_unique<Settings>(false);
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(options.release(), noRegions);
    layer->layerId = layerId;
    layer->layerPos = layerPos;
    change->addLayer(layer, -1);
    change->curLayer = layerId;
    QList<DbID> versions{hot->id()};
    const QString text = entry->text();
    hub->push(new SettingsChangedCmd(versions, change.release(), text, QStringList()));
    // Each entry chosen is a step of its own: the next one must not fold
    // into it as a slider's drag does, or one undo would take back both.
    settingsAsset->closeCurrentHistory();
    hub->showMessage(text, 1.0, false);
}

} // namespace

void TarvelMenuBar::adjustExposure()
{
    pushQuickAdjustment(sender(), QuickAdjustment::Exposure);
}

void TarvelMenuBar::adjustTint()
{
    pushQuickAdjustment(sender(), QuickAdjustment::Tint);
}

void TarvelMenuBar::adjustTemperature()
{
    pushQuickAdjustment(sender(), QuickAdjustment::Temperature);
}

void TarvelMenuBar::adjustWBAsShot()
{
    pushQuickAdjustment(sender(), QuickAdjustment::AsShot);
}

void TarvelMenuBar::adjustRotation()
{
    auto* entry = qobject_cast<QAction*>(sender());
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    SelectionList* selection = workspace ? workspace->selectionList() : nullptr;
    if (!entry || !selection)
        return;
    QList<DbID> versions = selection->visibleDbIDs();
    if (versions.isEmpty())
        return;
    Settings change(true);
    change.layerByID(Settings::kBaseLayerId)->options->setInt(QStringLiteral("autorotate"), 0, entry->data().toInt());
    Commander::instance()->push(new BulkSettingsChangedCmd(versions, &change, entry->text(), QString()));
    Commander::instance()->showMessage(entry->text(), 1.0, false);
}

void TarvelMenuBar::toggleOrientation()
{
    // Turning the panels needs both of them on screen.
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (workspace && !workspace->panel(UberWindow::ThumbnailPlace)->isHidden()
        && !workspace->panel(UberWindow::ViewerPlace)->isHidden())
        workspace->toggleOrientation();
}

void TarvelMenuBar::toggleWarning(bool)
{
    // The display conversion reads the action's state from the published
    // display state.
    SoftProofingHooks::current()->guiSettingsChanged();
}

void TarvelMenuBar::FileExport(QAction* action)
{
    TarvelMainWindow* main = window();
    if (!main || !action)
        return;
    for (int mode = 0; mode < 3; ++mode) {
        if (action != main->action(152 + mode))
            continue;
        if (BatchQueue* queue = BatchQueueBuiltins::exportQueue(mode))
            queue->runDialog();
        return;
    }
}

void TarvelMenuBar::FileDownload()
{
    if (!qobject_cast<QAction*>(sender()))
        return;
    if (BatchQueue* queue = BatchQueueBuiltins::downloadQueue())
        queue->runDialog();
}

void TarvelMenuBar::FilePrint()
{
    if (!qobject_cast<QAction*>(sender()))
        return;
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    FilePrintBatch* queue = top ? FilePrintBatch::instance() : nullptr;
    if (!queue)
        return;
    top->printSelected(queue);
    queue->dialog()->show();
}

void TarvelMenuBar::FileImportFolder()
{
    if (!qobject_cast<QAction*>(sender()) || !globals)
        return;
    TarvelMainWindow* main = window();
    QSettings& prefs = globals->settings;
    const QString start =
        prefs.value(QStringLiteral("/Browser/lastselectedpath"), globals->dbHome.toQString()).toString();
    const QString folder = ModalRunner::current().chooseFolder(
        main, tr("Select a folder containing photos that you want to import into a catalog."), start);
    if (folder.isEmpty()) {
        Commander::instance()->showMessage(tr("Import cancelled"), 1.0, false);
        return;
    }
    prefs.setValue(QStringLiteral("/Browser/lastselectedpath"), folder);
    ImportDialog dialog(main, folder);
    if (dialog.recurseSubfolders)
        dialog.recurseSubfolders->setEnabled(true);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted || !dialog.targetId().isComplete()) {
        Commander::instance()->showMessage(tr("Import cancelled"), 1.0, true);
        return;
    }
    Commander::instance()->showMessage(tr("Importing from ") + folder, 3.0, false);
    ImportSettings settings = dialog.settings();
    const QUuid catalog(settings.LibraryUuid);
    const DbIndex index = DbManager::indexOf(catalog);
    settings.ImportPath = DbManager::instance()->compressFilesystemPath(index, BString(settings.ImportPath)).toQString();
    ImportJobTable::ImportJob job;
    job.state = 0;
    job.db = catalog;
    job.tmp = false;
    job.data = BString(settings.toString());
    CatalogTables::instance().importJobTable().createJob(job, BUuid::createUuid());
}

void TarvelMenuBar::DoSendToBatch(QAction* action)
{
    TarvelMainWindow* main = window();
    if (!action || !main)
        return;
    BatchQueue* queue = nullptr;
    if (action == main->action(TarvelMainWindow::NewBatchPresetAction)) {
        queue = BatchQueueTableView::createQueueInteractively();
    } else if (globals) {
        for (BatchQueue* each : globals->batchQueues()) {
            if (!BatchQueue::isExcluded(each) && each->name() == action->iconText()) {
                queue = each;
                break;
            }
        }
    }
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (queue && top)
        top->batchSelected(queue);
}

void TarvelMenuBar::fileMenuAboutToShow()
{
    // The catalog tree's actions refresh here once the left tool box has one.
}

void TarvelMenuBar::viewMenuAboutToShow()
{
    QAction* proofing = window() ? window()->action(150) : nullptr;
    if (!proofing) {
        qDebug("---------------------- TarvelMenuBar::viewMenuAboutToShow() - action is NULL!");
        return;
    }
    proofing->setChecked(globals && globals->useSoftProofing);
}

void TarvelMenuBar::configurePerfectlyClear()
{
    Commander* hub = Commander::instance();
    const VersionPtr hot = hub->hotness();
    if (!hot)
        return;
    PerfectlyClearConfigDialog dialog(window(), "PerfectlyClearConfigDialog", true, Qt::WindowFlags());
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return;
    if (auto* correction = dynamic_cast<PerfectlyClearAsset*>(hot->perfectlyClear().get()))
        correction->setPerfectlyClearVariables(dialog.variables);
    const QString text = tr("Configure Perfectly Clear");
    auto change = std::make_unique<Settings>(true);
    change->layerByID(Settings::kBaseLayerId)
        ->options->setInt(QStringLiteral("pctintmeta"), 0, dialog.tint_comboBox->currentIndex() != 0 ? 1 : 0);
    QList<DbID> versions{hot->id()};
    hub->push(new SettingsChangedCmd(versions, change.release(), text, QStringList()));
    hub->showMessage(text, 1.0, false);
}
