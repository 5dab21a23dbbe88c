#include "app/Startup.h"

#include "app/LateInit.h"
#include "app/QuitSignals.h"
#include "app/TarvelApplication.h"
#include "core/state/CheckForUpdate.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/setup/DBUpdate.h"
#include "catalog/engine/DbManager.h"
#include "color/ICCCameraProfiles.h"
#include "color/ICCManager.h"
#include "core/state/Globals.h"
#include "core/base/MessageLog.h"
#include "core/state/ModifierKeys.h"
#include "core/state/ProgramArguments.h"
#include "core/state/StartupRules.h"
#include "core/base/StepList.h"
#include "core/state/SystemInfo.h"
#include "core/state/UserPrompt.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "color/SoftProofingData.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/PluginHubImpl.h"
#include "commands/bulk/SidecarHooks.h"
#include "core/state/FolderQueue.h"
#include "filters/base/BuiltinPlugin.h"
#include "library/import/CFileOpener.h"
#include "library/containers/FSCleanerAsset.h"
#include "library/import/ImportManager.h"
#include "library/base/ImportSettings.h"
#include "library/thumbs/PreviewManager.h"
#include "library/ProgramStages.h"
#include "library/sidecars/XmpManager.h"
#include "output/BuiltinQueues.h"
#include "commands/catalog/BatchQueueCommands.h"
#include "library/output/BatchQueue.h"
#include "image/CSIMDUtils.h"
#include "options/BModulator.h"
#include "options/FactoryOptionTable.h"
#include "options/XmpNamespaces.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/Pipe.h"
#include "plugins/PluginFileData.h"
#include "plugins/PluginLibrary.h"
#include "plugins/PluginManager.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/requests/SettingsRequestor.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMResource.h"
#include "ui/viewer/display/DisplayProfile.h"
#include "core/state/GuiEvents.h"
#include "ui/mainwindow/AlphaMessageOverlay.h"
#include "ui/mainwindow/BSplashScreen.h"
#include "ui/frame/CEHandler.h"
#include "ui/keywords/CKeywordManager.h"
#include "ui/keywords/KeywordWidgets.h"
#include "ui/metadata/MetadataWidgets.h"
#include "ui/metadata/CExifHud.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetController.h"
#include "ui/frame/CopySetStartup.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "ui/tools/PresetsWidgets.h"
#include "ui/tools/ColorWidgets.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/dialogs/WaitForShutDownDialog.h"
#include "ui/print/PrintQueue.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/frame/TopToolBar.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/base/MainWindowLink.h"
#include "ui/dialogs/DialogPrompt.h"
#include "ui/dialogs/WorkspacePrompt.h"
#include "ui/base/UiResources.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/QueueWidget.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <lcms2.h>
#include <tiffio.h>

#include <memory>

#ifndef ZANDREL_SOURCE_RESOURCES
#define ZANDREL_SOURCE_RESOURCES ""
#endif

namespace {

const char* const kInstanceKey = "Zandrel Pro";
// How long the shut-down waits for the workers to end their current tasks.
constexpr int kShutdownWorkerWaitMs = 10000;
const char* const kVersion = BSplashScreen::kVersion;

bool processorHasSse2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

QList<SystemInfo::PluginDescription> loadedPlugins()
{
    QList<SystemInfo::PluginDescription> list;
    if (!PluginManager::instance())
        return list;
    for (const PluginLibrary* library : PluginManager::instance()->libraries()) {
        const PluginFileData& data = library->fileData();
        list.append({data.name(), data.identifier(), data.displayableVersion(), library->path()});
    }
    return list;
}

// Files named outside the catalog browser: the command line, another
// start, the Open command. The opener deletes itself.
void openFiles(const QStringList& files, bool clearContainer)
{
    new CFileOpener(files, clearContainer);
}

void installFileOpenerHooks()
{
    CFileOpener::Hooks hooks;
    hooks.installPlugins = [](const QStringList& archives) {
        if (PluginManager::instance())
            PluginManager::instance()->installPlugins(archives);
    };
    hooks.reportError = [](const QString& text) {
        UserPrompt::show(UserPrompt::Information, QCoreApplication::translate("QObject", "Open Files"), text);
    };
    // Opened files are added in place, named as they are, into the
    // container the opener chose.
    hooks.importSettingsText = [](const CFileOpener::FolderImport& import) {
        ImportSettings settings;
        settings.MoveCopy = 2;
        settings.ImportPath = import.folder;
        settings.LibraryUuid = import.catalog.toString();
        settings.LibraryID = import.containerId;
        settings.Organize = 0;
        settings.Recurse = false;
        settings.RenameOn = false;
        settings.FolderFilter = import.names;
        return settings.toString();
    };
    CFileOpener::installHooks(hooks);
}

void status(const QString& text)
{
    CEHandler::message(text, 4000);
}

// Builds a small nested packet in the program's top-level namespace and
// serialises it, so that a toolkit problem shows now rather than on the
// first sidecar.
void testxmp()
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    meta.AppendArrayItem(kXmpNsTqx, "Test", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXmpNsTqx, "Test[1]", kXmpNsTqx, "Name", "first");
    meta.AppendArrayItem(kXmpNsTqx, "Test[1]/tqx:Items", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXmpNsTqx, "Test[1]/tqx:Items[1]", kXmpNsTqx, "Key", "key");
    meta.SetStructField(kXmpNsTqx, "Test[1]/tqx:Items[1]", kXmpNsTqx, "Value", "value");
    meta.AppendArrayItem(kXmpNsTqx, "Test[1]/tqx:Items[1]/tqx:List", kXMP_PropArrayIsOrdered, "one");
    meta.AppendArrayItem(kXmpNsTqx, "Test[1]/tqx:Items[1]/tqx:List", kXMP_PropArrayIsOrdered, "two");
    XQString packet;
    meta.SerializeToBuffer(&packet, kXMP_UseCompactFormat | kXMP_OmitPacketWrapper);
    TXMPMeta<XQString> empty;
}

class Startup
{
public:
    Startup(int argc, char** argv) : m_argc(argc), m_argv(argv)
    {
        addStartupSteps();
        addShutdownSteps();
    }

    int run()
    {
        if (!m_startup.run()) {
            abandon();
            return m_exitCode;
        }
        if (m_runLoop)
            m_exitCode = m_app->exec();
        m_shutdown.run();
        return m_exitCode;
    }

private:
    bool stop(int exitCode)
    {
        m_exitCode = exitCode;
        return false;
    }

    // The way out of a start that stopped early: everything made so far
    // goes, but "CleanExit" is not touched (a second instance must leave the
    // first one's flags alone).
    void abandon()
    {
        deleteWindows();
        if (globals) {
            globals->splashScreen = nullptr;
            delete m_splash;
            m_splash = nullptr;
            delete globals;
            globals = nullptr;
        }
        UserPrompt::install(nullptr);
        m_quitSignals.reset();
        m_app.reset();
    }

    // The frame holds the main window once it exists; deleting it deletes
    // both.
    void deleteWindows()
    {
        MainWindowLink::setWindow(nullptr);
        if (m_frame) {
            delete m_frame;
        } else {
            delete m_mainWindow;
        }
        m_frame = nullptr;
        m_mainWindow = nullptr;
    }

    void requestQuit()
    {
        if (m_frame)
            m_frame->close();
        else if (m_mainWindow)
            m_mainWindow->close();
        else {
            m_quitRequested = true;
            // A question of the start (the first run's folders) answers
            // as Cancel would: the start then ends with 0.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    }

    void addStartupSteps();
    void addEnvironmentSteps();
    void addEngineSteps();
    void addWindowSteps();
    void addShutdownSteps();
    void showSplashScreen();
    void logEnvironment();
    bool initXmpToolkit();
    void placeMainWindow();

    int m_argc;
    char** m_argv;
    std::unique_ptr<TarvelApplication> m_app;
    std::unique_ptr<WorkspacePrompt> m_prompt;
    std::unique_ptr<QuitSignals> m_quitSignals;
    BSplashScreen* m_splash = nullptr;
    TarvelMainWindow* m_mainWindow = nullptr;
    FramelessDialog* m_frame = nullptr;
    StepList m_startup{QStringLiteral("Start-up")};
    StepList m_shutdown{QStringLiteral("Shut-down")};
    int m_exitCode = 0;
    bool m_runLoop = true;
    bool m_quitRequested = false;
};

void Startup::addStartupSteps()
{
    addEnvironmentSteps();
    addEngineSteps();
    addWindowSteps();
}

// The application object, the global state, plug-ins and the libraries'
// handlers: everything the engines need before they start.
void Startup::addEnvironmentSteps()
{
    StepList& s = m_startup;
    s.add(QStringLiteral("Message log"), [] {
        MessageLog::install();
        QApplication::setDesktopSettingsAware(false);
    });
    s.add(QStringLiteral("Application object"), [this] {
        m_app = std::make_unique<TarvelApplication>(QLatin1String(kInstanceKey), m_argc, m_argv);
        m_prompt = std::make_unique<WorkspacePrompt>();
        UserPrompt::install(m_prompt.get());
        UserPrompt::installBusyMaker(&DialogBusy::make);
        m_quitSignals = std::make_unique<QuitSignals>([this] { requestQuit(); });
    });
    // Fonts can only be asked for once the application object exists.
    s.add(QStringLiteral("Application font"), [] {
        const QStringList families = QFontDatabase().families();
        for (const char* family : {"Lucida Grande", "Lucida Grande CE"}) {
            if (families.contains(QLatin1String(family), Qt::CaseInsensitive)) {
                QApplication::setFont(QFont(QLatin1String(family), 12));
                break;
            }
        }
    });
    s.addChecked(QStringLiteral("Processor check"), [this] {
        if (CSIMDUtils::getSIMDVersion() >= 2 && processorHasSse2())
            return true;
        UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Unsupported Hardware"),
                         QCoreApplication::translate("QObject", "Zandrel 2 requires a CPU with %1 support.  This "
                                                                "machine does not feature a compatible CPU.")
                             .arg(QStringLiteral("SSE2")));
        return stop(0);
    });
    s.add(QStringLiteral("Library set-up and names"), [] {
        cmsSetLogErrorHandler(lcms2Logger);
        QCoreApplication::setOrganizationName(QStringLiteral("Moxlet"));
        QCoreApplication::setApplicationName(QStringLiteral("Zandrel 2"));
        QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
    });
    // The command line is parsed inside the global state, and which files
    // it accepts depends on the registered camera readers.
    s.add(QStringLiteral("Camera readers"), [] {
        registerCameraReaders();
        CameraProfileSource::install(ICCCameraProfiles::instance());
    });
    s.addChecked(QStringLiteral("Global state"), [this] {
        Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_SOURCE_RESOURCES));
        Globals::Hooks hooks;
        hooks.defaultBatchItems = [] { return ResourceManager::defaultBatchItems(); };
        hooks.maxBatchItems = [] { return ResourceManager::maxBatchItems(); };
        hooks.systemMonitorProfile = [] {
            return ICCManager::getDefaultMonitorProfileName(DisplayProfile::path()).toQString();
        };
        hooks.pluginLocaleFiles = [] {
            return PluginManager::instance() ? PluginManager::instance()->localeFiles() : QStringList();
        };
        globals = new Globals(hooks);
        globals->adopt(globals->modulator, new BModulator);
        SystemInfo::Sources sources;
        sources.cpuThreads = [] { return ResourceManager::cpu() ? ResourceManager::cpu()->maxConcurrent() : 0; };
        sources.ioThreads = [] { return ResourceManager::io() ? ResourceManager::io()->maxConcurrent() : 0; };
        sources.memoryMegabytes = [] { return MemoryManager::detectMemorySize(); };
        sources.simdVersion = [] { return CSIMDUtils::getSIMDVersion(); };
        sources.plugins = [] { return loadedPlugins(); };
        SystemInfo::install(sources);
        globals->setLanguage(globals->language, true);
        if (!globals->setupPaths())
            return stop(0);
        MessageLog::setLevel(MessageLog::eLogFile);
        return true;
    });
    // All bundles load before the option table, the tile size and the pipes.
    // The manager lives until the process ends: its libraries stay mapped.
    s.add(QStringLiteral("Loading plugins"), [] {
        qDebug("Loading plugins");
        PluginManager::Hooks hooks;
        hooks.restart = [] { globals->restartTarvel(); };
        // Lives as long as the manager's library entry, like every plug-in.
        hooks.builtin = []() -> Plugin_0* { return new BuiltinPlugin; };
        hooks.hub = []() -> PluginHub_0* { return PluginHubImpl::instance(); };
        auto* manager = new PluginManager(PluginManager::Folders::fromProgram(), hooks);
        PluginManager::setInstance(manager);
        manager->init();
        PluginGroupNames::install(manager);
        manager->installAsDataSource();
        PluginOptionsHook::install([] { PluginHubImpl::instance()->registerPluginOptions(); });
        // Plug-ins may add stages only while the main pipe is being built.
        PipeInputs::setPluginStagesHook([manager](ImagePipeline& pipeline) {
            PluginHubImpl::instance()->setPipe(&pipeline);
            manager->initializePlugins();
            PluginHubImpl::instance()->setPipe(nullptr);
        });
    });
    s.addChecked(QStringLiteral("One instance"), [this] {
        if (!m_app->isRunning()) {
            MessageLog::clearLogFile();
            return true;
        }
        const bool restarted = StartupRules::handleOtherInstance(
            *globals->programArguments, [this] { return m_app->isRunning(); },
            [this](const QString& message, int timeoutMs) { return m_app->sendMessage(message, timeoutMs); });
        return restarted || stop(0);
    });
    s.add(QStringLiteral("Crash-recovery flags"), [] { globals->readCrashFlags(); });
    s.add(QStringLiteral("Start-up overrides"), [] {
        globals->applyStartupOverrides(shiftKeyPressed(), controlKeyPressed(), altKeyPressed());
        qDebug("Recovery: crashed %d, nuke %d, rebuild cache %d, resume selection %d", int(globals->lastRunCrashed),
               int(globals->nuke), int(globals->rebuildCache), int(globals->resumeLastSelection));
    });
    s.add(QStringLiteral("Plug-in search path"), [] {
        const QString plugins = QCoreApplication::applicationDirPath() + QStringLiteral("/../Plugins");
        if (QFileInfo(plugins).isDir())
            QCoreApplication::setLibraryPaths(QStringList{QDir::cleanPath(plugins)});
        globals->applicationFolder = QCoreApplication::applicationDirPath();
    });
    s.add(QStringLiteral("All translators"), [] {
        qDebug("System locale: %s", qPrintable(QLocale::system().name()));
        globals->setLanguage(globals->language, false);
    });
    s.add(QStringLiteral("Splash screen"), [this] { showSplashScreen(); });
    s.add(QStringLiteral("Application style"),
          [] { globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle()); });
    s.add(QStringLiteral("Library error handlers"), [] {
        TIFFSetErrorHandler(TiffErrorMessage);
        TIFFSetWarningHandler(nullptr);
    });
    s.add(QStringLiteral("Environment"), [this] { logEnvironment(); });
    s.add(QStringLiteral("OpenCL messages"), [] {
        CLManager::Hooks hooks;
        hooks.critical = [](const QString& title, const QString& text) {
            UserPrompt::show(UserPrompt::Critical, title, text);
        };
        hooks.fatalRestart = [] {
            // The main window tells the user and restarts, on its own thread;
            // before it exists the start does the same itself.
            if (TarvelMainWindow* window = globals ? globals->mainWindow : nullptr) {
                emit window->shutdownCLSignal();
                return;
            }
            UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "OpenCL Failure"),
                             QCoreApplication::translate("QObject",
                                                         "A problem has occured with your OpenCL device.  OpenCL "
                                                         "has been disabled.  The program will now restart."));
            globals->restartTarvel();
        };
        CLManager::setHooks(hooks);
    });
}

// The engines, catalogs, main window, workspace, pipes and queues.
void Startup::addEngineSteps()
{
    StepList& s = m_startup;
    s.add(QStringLiteral("Late initialisation"), [] {
        status(QCoreApplication::translate("QObject", "Initializing..."));
        qDebug("Initializing");
        registerLateInitSteps(*globals);
        globals->lateInit();
    });
    s.add(QStringLiteral("Log markers"), [] { MessageLog::applyMarkerFiles(); });
    s.addChecked(QStringLiteral("XMP toolkit"), [this] { return initXmpToolkit() || stop(-1); });
    s.add(QStringLiteral("Cache cleaning count"), [] {
        const QString key = QStringLiteral("/Preferences/Cache/runsSinceClean");
        globals->settings.setValue(key, globals->settings.value(key, -1).toInt() + 1);
    });
    s.add(QStringLiteral("Task slots"), [] {
        status(QCoreApplication::translate("QObject", "Creating main window"));
        qDebug("Creating main window");
        ResourceManager::snatch();
    });
    s.add(QStringLiteral("Asset and memory managers"), [] {
        status(QCoreApplication::translate("QObject", "Starting Asset Manager"));
        qDebug("Starting Asset Manager");
        AssetHub::instance();
        status(QCoreApplication::translate("QObject", "Starting Memory Manager"));
        qDebug("Starting Memory Manager");
        MemoryManager::instance()->setCachePreference(0.5);
    });
    // The root database and the catalogs, before any window shows one.
    s.add(QStringLiteral("Catalog manager"), [] {
        DBUpdate::instance();
        // The cache cleaning at the opening of the cache catalog says so on
        // the start-up screen.
        DbManager::installStatusMessage(
            [](const QString& text, int milliseconds) { CEHandler::message(BString(text), milliseconds); });
        DbManager::instance();
    });
    // The metadata field list, the metadata sets and their window, before
    // the main window, whose HUD follows the sets from its constructor on.
    // The metadata panels are known to the tool forms from here on.
    s.add(QStringLiteral("Metadata-set manager"), [] {
        registerMetadataWidgets();
        initIptcDataManager();
    });
    s.add(QStringLiteral("Main window"), [this] {
        TarvelMainWindow::Hooks hooks;
        hooks.makeExifHud = &makeExifHud;
        hooks.toolWindowAt = [](int index) -> QWidget* {
            if (index < 0 || index >= SettingsWindow::s_tools.size())
                return nullptr;
            return SettingsWindow::findByName(SettingsWindow::s_tools.at(index).toolName, false);
        };
        hooks.haltAll = [] {
            // Edits still waiting for their delayed write reach the catalog
            // before the task slots are taken: no edit is lost at quit.
            SettingsRequestor::instance()->flush();
            return ResourceManager::haltAll();
        };
        hooks.openFiles = [](const QStringList& files, bool clearContainer) { openFiles(files, clearContainer); };
        // The batch controller, the hidden queues and the user's batch
        // files come before the print queues, so the window's shortcuts and
        // its preset submenu find every queue.
        hooks.loadQueues = [] {
            QueueWidget::installHooks();
            BatchQueueCommands::installPresetMenuRefresh([] {
                if (globals->mainWindow && globals->mainWindow->tarvelMenuBar())
                    globals->mainWindow->tarvelMenuBar()->updateExprotPresetMenu();
            });
            BatchOutput::install();
            BatchQueue::loadAllQueues();
            PrintQueue::loadAllQueues();
        };
        hooks.batchPresets = [] {
            QList<TarvelMainWindow::BatchPreset> presets;
            for (BatchQueue* queue : globals->batchQueues())
                presets << TarvelMainWindow::BatchPreset{queue->name(), queue->hotkey(), BatchQueue::isExcluded(queue),
                                                         queue->importJobId};
            return presets;
        };
        hooks.printQueues = [] { return PrintQueue::userQueues(); };
        TarvelMainWindow::installHooks(hooks);
        // While the program waits to quit, nothing more is printed and the
        // running imports and folder browses stop between files (their rows
        // stay for the next start), so the task slots come free.
        WaitForShutDownDialog::installQueueClearing([] {
            for (PrintQueue* queue : qAsConst(PrintQueue::queues()))
                queue->doCancel();
            ImportManager::instance()->cancelAll();
        });
        installFileOpenerHooks();
        // The hub's overlays are made with it, which the window's menus do.
        Commander::Hooks hub;
        hub.makeOverlay = [](const QFont& font, int position) -> StatusOverlay* {
            return new AlphaMessageOverlay(font, position);
        };
        hub.overlayParent = []() -> QWidget* { return globals->mainWindow; };
        // Undoing a reordering of thumbnails brings its sort key back.
        hub.setSortCombo = [](int index) {
            if (globals->mainWindow && globals->mainWindow->topToolBar())
                globals->mainWindow->topToolBar()->setSortCombo(index);
        };
        // Copying chosen settings asks the user through the selection dialog.
        hub.chooseSettingsToCopy = &chooseSettingsToCopy;
        // The catalog and folder trees of the workspace's left tool box.
        QueueToolBox::fillCommanderHooks(hub);
        Commander::installHooks(hub);
        // Panels' commands act on the top browser's selection.
        ActOnVersions::Hooks targets;
        targets.topSelection = []() -> SelectionList* {
            UberWindow* top = globals->getTopWindow();
            return top ? top->selectionList() : nullptr;
        };
        targets.thumbnailsOnly = [this] {
            return m_mainWindow && m_mainWindow->viewMode() == TarvelMainWindow::ThumbnailViewMode;
        };
        ActOnVersions::installHooks(targets);
        // The tool form files are known before anything asks for a tool.
        SettingsWindow::init(QString());
        m_mainWindow = new TarvelMainWindow;
    });
    // The keyword tree, the keyword sets and their window, with the "KW: "
    // shortcuts, before the workspace copies the window's shortcuts into
    // the user's. The keyword panels are known to the tool forms from here
    // on.
    s.add(QStringLiteral("Keyword manager"), [] {
        registerKeywordWidgets();
        registerPresetsWidgets();
        registerColorWidgets();
        initKeywordManager();
    });
    // The copy sets bind their shortcuts on the main window and answer its
    // questions about them.
    s.add(QStringLiteral("Copy-set controller"), [this] { initCopySetDataController(m_mainWindow); });
    // The one workspace, before the frame takes the window.
    s.add(QStringLiteral("Workspace"), [this] {
        m_mainWindow->tarvelMenuBar()->newBrowser();
        Commander::instance()->setupAlphaMessages();
    });
    s.add(QStringLiteral("Soft-proofing controller"), [] { initSoftProofingDataController(); });
    s.add(QStringLiteral("Pipes"), [] {
        registerProgramStages();
        Pipe::instance();
        PostPipe::instance();
        SimpleJpegPipe::instance();
    });
    // Rows an earlier run left in the preview queue are taken up again.
    s.add(QStringLiteral("Previews"), [] { PreviewManager::instance()->init(); });
    // The batch controller, the hidden queues and the user's queue files;
    // queued previews and exports run from here on.
    // The main window loaded the queues; the hidden ones are asked for once
    // more, so each exists whatever the window did.
    s.add(QStringLiteral("Batch queues"), [] {
        for (int mode = 0; mode < 3; ++mode)
            FileExportBatch::instance(BatchQueue::exportModes(mode));
        FileDownloadBatch::instance();
    });
    // Browsed folders are cleaned of files gone outside the program; import
    // jobs an earlier run left in the root database resume, and new rows
    // start the manager from here on.
    s.add(QStringLiteral("Imports"), [] {
        FSCleanerAsset::install();
        ImportManager::instance()->init();
    });
    s.add(QStringLiteral("Commands"), [] {
        // The bookmarked folders, then the command hub: made here on the GUI
        // thread, before any worker can ask it to show a message.
        FolderQueue::setBookmarksFile(
            QDir(globals->userHome.toQString()).filePath(QStringLiteral("folders.txt")));
        FolderQueue::loadBookmarks();
        Commander::instance();
        // The pipes exist: the plug-in host follows the hot version.
        PluginHubImpl::instance()->followHotVersion();
        if (PluginManager* plugins = PluginManager::instance())
            plugins->initReceiver(Commander::instance(), &Commander::hotnessChanged);
    });
    // The sidecar writers report through the command hub; the queues then
    // write what the last run left in them.
    s.add(QStringLiteral("Sidecar queues"), [] {
        SidecarHooks::install(Commander::instance());
        XmpManager::instanceTarvel()->init();
        XmpManager::instanceStandard()->init();
    });
}

// The window's placement and state, then showing it and the first work.
void Startup::addWindowSteps()
{
    StepList& s = m_startup;
    s.add(QStringLiteral("Instance messages"), [this] {
        QObject::connect(m_app.get(), &QtSingleApplication::messageReceived, m_mainWindow,
                         &TarvelMainWindow::openSig);
        m_app->setActivationWindow(m_mainWindow, true);
    });
    s.add(QStringLiteral("Window placement"), [this] {
        placeMainWindow();
        // The program's own window frame holds the main window.
        MainWindowLink::setWindow(m_mainWindow);
        m_frame = new FramelessDialog(nullptr);
        m_mainWindow->setParent(m_frame);
        m_frame->addWidget(m_mainWindow);
    });
    s.add(QStringLiteral("Window state"), [this] {
        m_mainWindow->restoreSettings();
        // The tools panel is made once the window knows its saved layout, and
        // that layout is applied again so the panel takes its saved place.
        SettingsWindow::defaultSetup();
        m_mainWindow->restoreSettings();
        m_mainWindow->showFloatingSettingsWindow();
    });
    s.add(QStringLiteral("Ready"), [] {
        const QString text = globals->firstUse ? QCoreApplication::translate("QObject", "Preparing Zandrel for first use")
                                               : QCoreApplication::translate("QObject", "Ready");
        status(text);
        qDebug().noquote() << text;
    });
    s.add(QStringLiteral("Show main window"), [this] {
        QApplication::setStartDragTime(750);
        QApplication::setStartDragDistance(15);
        QCoreApplication::processEvents();
        m_mainWindow->show();
        m_frame->show();
        m_frame->setFocus();
        if (m_splash)
            QTimer::singleShot(1000, m_splash, &QWidget::hide);
        QObject::connect(m_app.get(), &QApplication::lastWindowClosed, m_app.get(), &QCoreApplication::quit);
    });
    s.add(QStringLiteral("Update check"), [] {
        if (globals->doCheckForUpdatesOnStartup)
            CheckForUpdate::instance()->Check(false);
    });
    s.add(QStringLiteral("Background work"), [this] {
        if (m_quitRequested || m_mainWindow->isClosing()) {
            m_exitCode = 0;
            m_runLoop = false;
            return;
        }
        // The workspace's layout, selection and view mode as it was left.
        if (UberWindow* workspace = globals->getTopWindow())
            workspace->restoreSettings();
        QCoreApplication::postEvent(globals->eventHandler, new StartupDoneEvent);
    });
}

void Startup::addShutdownSteps()
{
    StepList& s = m_shutdown;
    // The keyword window saves when it loses the activation; an edit undone
    // from the main window afterwards reaches the files here.
    s.add(QStringLiteral("Keyword files"), [] {
        if (globals->keywordManager)
            globals->keywordManager->save();
    });
    // The same for the metadata sets.
    s.add(QStringLiteral("Metadata-set file"), [] {
        if (globals->iptcDataManager)
            globals->iptcDataManager->setController()->saveSets();
    });
    // Running imports stop between files; a job that cannot end in time
    // keeps its rows and resumes at the next start.
    s.add(QStringLiteral("Imports"), [] { ImportManager::instance()->shutdown(5000); });
    s.add(QStringLiteral("Windows"), [this] {
        globals->splashScreen = nullptr;
        delete m_splash;
        m_splash = nullptr;
        deleteWindows();
    });
    // Before the application object goes: the queues' statics leave the
    // job-status hub while it exists.
    s.add(QStringLiteral("Batch queues"), [] { BatchOutput::shutDown(); });
    // The built-in print queue's printer and dialog go while Qt runs.
    s.add(QStringLiteral("Print queue"), [] { FilePrintBatch::shutDown(); });
    s.add(QStringLiteral("OpenCL markers"), [] { CLManager::stopPerfMarkers(); });
    s.add(QStringLiteral("Early cleanup"), [] {
        qDebug("Early Cleanup");
        // Workers may still be making a thumbnail or a preview, which reads
        // the event handler, the catalogs and the global state that this
        // and the next steps delete: each ends its current task first, and
        // what is queued stays queued, as it would at exit.
        if (!TMMangler::instance()->stopWorkers(kShutdownWorkerWaitMs))
            qWarning("Shut-down: a worker did not end its task in time");
        globals->earlyCleanup();
    });
    s.add(QStringLiteral("Catalog locks"), [] { DbManager::instance()->unlockAllCatalogs(); });
    // The plug-in host lets the hot version go; its libraries stay loaded.
    s.add(QStringLiteral("Plug-in host"), [] {
        if (PluginManager* plugins = PluginManager::instance())
            plugins->cleanup();
    });
    s.add(QStringLiteral("Global state"), [] {
        qDebug("delete globals");
        globals->settings.setValue(QStringLiteral("CleanExit"), true);
        delete globals;
    });
    s.add(QStringLiteral("XMP toolkit"), [] {
        TXMPMeta<XQString>::Terminate();
        globals = nullptr;
    });
    s.add(QStringLiteral("Application object"), [this] {
        qDebug("delete app");
        UserPrompt::install(nullptr);
        m_quitSignals.reset();
        m_app.reset();
    });
}

void Startup::showSplashScreen()
{
    ensureUiResources();
    const int height = QGuiApplication::primaryScreen()->virtualGeometry().height();
    const QImage image(StartupRules::splashImageFor(height));
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!pixmap.isNull() && pixmap.mask().isNull() && image.hasAlphaChannel())
        pixmap.setMask(QBitmap::fromImage(image.createAlphaMask()));
    if (pixmap.isNull()) {
        qDebug().noquote() << "Startup: no splash picture" << StartupRules::splashImageFor(height);
        pixmap = QPixmap(400, 200);
        pixmap.fill(Qt::white);
    }
    m_splash = new BSplashScreen(pixmap, Qt::SplashScreen);
    // The splash must not keep the program alive once the main window closed.
    m_splash->setAttribute(Qt::WA_QuitOnClose, false);
    if (!pixmap.mask().isNull())
        m_splash->setMask(pixmap.mask());
    globals->splashScreen = m_splash;
    m_splash->show();
    status(QCoreApplication::translate("QObject", "Splash screen created"));
}

void Startup::logEnvironment()
{
    qDebug().noquote() << "Zandrel vers.:" << QCoreApplication::applicationVersion();
    qDebug().noquote() << "Built on:" << ('"' + SystemInfo::buildDate() + '"');
    qDebug().noquote() << "Language:" << Globals::nameForLanguage(globals->language);
    qDebug().noquote() << "App Path:" << QCoreApplication::applicationFilePath();
    qDebug().noquote() << "System Home:" << globals->systemHome.toQString();
    qDebug().noquote() << "User Home:" << globals->userHome.toQString();
    qDebug().noquote() << "Prefs Home:" << globals->settings.fileName();
    qDebug("Platform:     Linux");
    qDebug("Build Mode:   Release");
}

bool Startup::initXmpToolkit()
{
    try {
        XMP_VersionInfo version;
        TXMPMeta<XQString>::GetVersionInfo(&version);
        if (!TXMPMeta<XQString>::Initialize()) {
            qDebug("## XMPMeta::Initialize failed!");
            return false;
        }
        testxmp();
    } catch (const zandrel_xmp::XMP_Error& error) {
        qDebug("## XMPMeta::Initialize failed! (%d: %s)", int(error.GetID()), error.GetErrMsg());
        return false;
    }
    return true;
}

void Startup::placeMainWindow()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    m_mainWindow->move(available.topLeft() + QPoint(10, 10));
    m_mainWindow->resize(available.width() - 60, available.height() - 60);
}

} // namespace

int ourmain(int argc, char** argv)
{
    Startup startup(argc, argv);
    return startup.run();
}
