// The application state object of ZandrelPro: the preferences store, the
// folders, the interface language, the preference values every subsystem
// reads, and the shared objects of the program. Start-up creates the one
// object, stores it in `globals` and completes it in phases, in this order:
// the constructor, setLanguage(language, true), setupPaths(),
// setLanguage(language, false), lateInit(); at the end of the run it calls
// earlyCleanup() and deletes it.
//
// Members are public data: they are written during start-up or through the
// setters on the GUI thread and read from any thread without locks; only the
// browser file types are guarded (fileTypeLock).
//
// Objects of the subsystems above this library are handed over with adopt()
// by the steps that create them; the destructor deletes them in the order
// they were adopted.
#pragma once

#include "core/base/BLock.h"
#include "core/base/BString.h"
#include "core/base/StepList.h"
#include "core/state/ModeSettings.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

class BatchQueue;
class CImageCountWidget;
class BModulator;
class LensDB;
class OptionList;
class ProgramArguments;
class SoftProofingDataController;
class CKeywordManager;
class CIptcDataManager;
class QObject;
class QTranslator;
class QWidget;
class Rename;
class RenameFormats;
class ResourceManager;
class CopySetDataController;
class TarvelMainWindow;
class DirectoryView;
class UberWindow;
namespace ZandrelStyle {
class Style;
}

class Globals
{
public:
    // Answers that only subsystems above this library can give. Start-up
    // fills them; a missing answer takes the fallback named here.
    struct Hooks
    {
        // Batch items kept in flight by default (fallback 1) and at most
        // (fallback: no cap); the task resources' rules.
        std::function<int()> defaultBatchItems;
        std::function<int()> maxBatchItems;
        // The name of the display's colour profile (fallback: empty).
        std::function<QString()> systemMonitorProfile;
        // Absolute paths of the locale files of the loaded plug-ins
        // (fallback: none).
        std::function<QStringList()> pluginLocaleFiles;
        // Starts a program without waiting for it (fallback:
        // QProcess::startDetached).
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    };

    explicit Globals(const Hooks& hooks = Hooks());
    virtual ~Globals();
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    // ---- preferences store and folders ----
    // Organisation "Moxlet", application "Zandrel Pro v2", native format,
    // user scope.
    QSettings settings;
    BString userHome;       // user folder: settings files, databases, log
    BString systemHome;     // support files shipped with the program (read only)
    BString dbHome;         // where new catalogs are created
    BString defaultsFolder; // userHome + "/defaults/"
    BString applicationFolder;
    // The stored user folder was missing or unusable at this start.
    bool firstUse = false;

    // The folder of the support files: "../share/zandrel" beside the
    // executable's folder when it exists (installed, or staged by the build),
    // else the source tree's resources folder given with
    // setSourceSupportFolder.
    static QString supportFilesFolder(const QString& applicationDir);
    static void setSourceSupportFolder(const QString& folder);
    // The proposals of a first run: the per-user application data folder,
    // and "Pictures/Zandrel Catalog" in the home folder.
    static QString defaultUserFolder();
    static QString defaultCatalogFolder();

    // Settles the user and catalog folders, asking for them on a first run
    // (a stored folder that is missing, not a folder or not writable).
    // False when the user cancelled the question: the program then ends.
    bool setupPaths();
    QString generatedProfilesFolder() const;
    QString userProfilesFolder() const;
    QString getDBTmpDataHome() const;
    // "/webhelp/<code>/index.html" for the current language.
    QString getHelpLocation() const;

    // ---- languages ----
    // The interface languages by index: en, de, fr, it, nl, ja; each table
    // ends with a null entry. The HDR program calls Japanese "jp".
    static const char* const s_langs[];
    static const char* const s_langsForHDR[];
    static constexpr int kLanguageCount = 6;
    static int langIDforName(const QString& name);
    static QString nameForLanguage(int index);
    static QString nameForHDRLanguage(int index);
    // Replaces the installed translators by those for `index` ("*_<code>.qm"
    // in systemHome/locale; unless applicationOnly also in userHome/locale
    // and the plug-ins' locale files, each later file taking precedence) and
    // stores the index.
    void setLanguage(int index, bool applicationOnly);

    int language = 0;
    QList<QTranslator*> translators;

    // ---- preference values (each mirrors one key) ----
    // Reads every value from the store, once, during late initialisation.
    void readPreferences();

    bool profilerMode = false;
    QStringList browserFileTypes; // ".CR2", ... under fileTypeLock
    QMutex fileTypeLock;
    int fileType = 0;
    int batchFlight = 1;
    int resourceUsage = 0;
    int maxIO = 0;
    int maxCPU = 0;
    bool hrON = true;
    int clickSize = 0;
    bool allowHover = false;
    int hoverTime = 500;
    bool doAllowCatalogXMPCreation = true;
    bool doCheckForUpdatesOnStartup = true;
    // The space of JPEG and TIFF samples that carry no usable profile. sRGB
    // until the preferences are read, as the preferences default it: empty,
    // the colour stages would find no input profile and take the samples
    // for linear working-space values.
    BString defaultJPEGProfile{QStringLiteral("srgb.icm")};
    BString defaultTIFFProfile{QStringLiteral("srgb.icm")};
    int maxMultiviewImages = 6;
    int shadowWarn = 1;
    int hilightWarn = 254;
    bool useSystemProfile = true;
    BString monitorProfile;
    bool lockZoom = true;
    bool multiView = false;
    bool magRound = true;
    bool altRowColor = false;
    bool smallUI = false;
    bool metadataViewerUpdatesOnMouseOver = false;
    quint32 imageBackground = 0xFF000000u;
    BString exifToolIptcDataSet;
    BString dateFormat;
    bool maintainZoomWhenSwitchingImages = false;
    bool doImageViewZoomAnimation = true;
    bool doOnlyShowHighQualityPreviews = false;
    bool alwaysDisplayFilename = false;
    BString softProofingProfile;
    bool useSoftProofing = false;
    bool makeImportPreviews = true;
    float cropOpacity = 50.0f;
    int cropGridOn = 0;
    int cropShowSize = 0;
    int cropFrameOn = 0;
    int cropGridSize = 3;

    // Developer mode: the key "NoQuindleWishes" holds the unlock value,
    // which "/Preferences/Devel/UnlockValue" sets (829 unless changed).
    bool developerMode();

    void setUserHome(const BString& folder); // the key only
    void setDBHome(const BString& folder);   // the key only
    void setProfilerMode(bool on);           // only in developer mode
    void setBrowserFileTypes(QStringList& types); // the member only
    void setBatchFlight(int value);
    void setResourceUsage(int value);
    void setMaxIO(int value);
    void setMaxCPU(int value);
    void sethrON(bool on);
    void setClickSize(int value);
    void setAllowHover(bool on);
    void setHoverTime(int value);
    void setDoAllowCatalogXMPCreation(bool on);
    void setDoCheckForUpdatesOnStartup(bool on);
    void setDefaultJPEGProfile(const BString& name);
    void setDefaultTIFFProfile(const BString& name);
    void setMaxMultiviewImages(int value); // capped at 6
    void setShadowWarn(int value);
    void setHilightWarn(int value);
    void setUseSystemProfile(bool on);
    // The system's monitor profile as the start-up hook finds it now (empty
    // without the hook).
    QString systemMonitorProfile() const;
    void setMonitorProfile(const BString& name);
    void setLockZoom(bool on);
    void setMultiView(bool on);
    void setMagRound(bool on);
    void setAltRowColor(bool on);
    void setSmallUI(bool on);
    void setMetadataViewerUpdatesOnMouseOver(bool on);
    void setImageBackground(const unsigned int& argb);
    void setExifToolIptcDataSet(const BString& name);
    void setDateFormat(const BString& format);
    void setMaintainZoomWhenSwitchingImages(bool on);
    void setDoImageViewZoomAnimation(bool on);
    void setDoOnlyShowHighQualityPreviews(bool on);
    void setAlwaysDisplayFilename(bool on);
    void setSoftProofingProfile(const BString& path);
    void setUseSoftProofing(bool on);
    void setMakeImportPreviews(bool on);
    void setCropOpacity(float value);
    void setCropGridOn(int value);
    void setCropShowSize(int value);
    void setCropFrameOn(int value);
    void setCropGridSize(int value);

    // The default soft-proofing profile: the canonical path of
    // systemHome + "/Profiles/srgb.icm" (empty while the file is missing).
    QString defaultSoftProofingProfile() const;

    // ---- start-up state ----
    // Reads "CleanExit", "DbError" and "LastSelection/active" into the
    // recovery flags and stores "CleanExit" = false until a clean shut-down.
    void readCrashFlags();
    // "-nuke" or Shift+Control rebuild everything, Shift alone the cache;
    // Alt forgets the last selection.
    void applyStartupOverrides(bool shift, bool control, bool alt);

    bool lastRunCrashed = false;
    bool nuke = false;
    bool rebuildCache = false;
    bool resumeLastSelection = false;
    // Set until the start-up-done event has been handled.
    bool startingUp = true;
    // Developer switches of the raw readers; never stored. The preferences
    // page writes them while decoders on worker threads read them.
    std::atomic<bool> blackSub{true};
    std::atomic<bool> inputScale{true};
    std::atomic<bool> applyGains{true};

    // ---- late initialisation ----
    // Runs lateInitSteps once; the program fills the list before.
    void lateInit();
    StepList lateInitSteps;

    // Installs or refreshes the shipped default files (systemHome +
    // "/defaults") in the user folder; see DefaultFiles.h.
    void createDefaultFiles();
    void copyFiles(const QString& source, const QString& target, bool force);

    // ---- shared objects ----
    ProgramArguments* programArguments = nullptr; // never deleted
    BModulator* modulator = nullptr;
    ResourceManager* resourceManager = nullptr; // never deleted
    OptionList* defaultSettings = nullptr;
    OptionList* referenceOptions = nullptr;
    LensDB* lensDB = nullptr; // null when the lens profiles could not be read
    TarvelMainWindow* mainWindow = nullptr; // stored by the main window itself
    QObject* eventHandler = nullptr;        // deleted by earlyCleanup
    // The copy sets and their shortcuts; made after the main window, whose
    // child it is.
    CopySetDataController* copySetDataController = nullptr;
    // The workspace in the main window; stored by the main window.
    UberWindow* topWindow = nullptr;
    UberWindow* getTopWindow() const { return topWindow; }
    // The open workspace windows, in the order they were made; GUI thread.
    QList<UberWindow*> windows;
    void addWindow(UberWindow* window);
    void removeWindow(UberWindow* window);
    // The workspace window the user works in now, null when none is;
    // written by the main window while it holds windowLock exclusively, so a
    // reader on another thread holds it shared.
    UberWindow* activeWindow = nullptr;
    // Writers of the active workspace take it exclusively, readers shared.
    BLock windowLock;
    // No window carries a hash: the answer is always null, after the lock
    // was taken and released in shared mode.
    const QString* getTopWindowHash();
    // The file-system folder trees alive now; each enters itself for its
    // lifetime. The trees are not owned.
    QList<DirectoryView*> directoryViews;
    QWidget* splashScreen = nullptr;
    // The browser's image count in the status line, once made; a guarded
    // pointer, since the label may go before the views that read it.
    QPointer<CImageCountWidget> imageCountWidget;
    // The application look, made right after the splash screen; widgets
    // take it with applyTo() or read its palette.
    ZandrelStyle::Style* style = nullptr;
    // The soft-proofing profile list; made at start-up after the preferences.
    SoftProofingDataController* softProofingDataController = nullptr;
    // The keyword tree, the keyword sets and their window; made at start-up
    // right after the main window, never deleted.
    CKeywordManager* keywordManager = nullptr;
    // The metadata field list, the metadata sets and their window; made at
    // start-up right before the main window, whose HUD follows the sets;
    // never deleted.
    CIptcDataManager* iptcDataManager = nullptr;
    // The one rename engine; null until late start-up creates it.
    Rename* renamer = nullptr;
    // The named rename templates; made with the rename engine.
    RenameFormats* renameFormats = nullptr;
    // The panel layout of each view mode, indexed by mode; sizes (-1, -1)
    // and empty lists until late start-up loads them; written back by the
    // destructor.
    ModeSettings modeSettings[8];

    void initProgramArguments();

    // ---- batch queues ----
    // Every batch queue of the program, in registration order. Added and
    // removed on the GUI thread, read from any thread as a snapshot (the
    // batch controller walks it on a worker).
    //
    // addBatchQueue first removes every registered queue the installed
    // expiry check names (the queues of finished folder jobs) and hands each
    // to the installed disposer, outside the registry's lock; then appends.
    // A queue registered already is not added twice.
    struct BatchQueueRules
    {
        std::function<bool(BatchQueue*)> expired;
        std::function<void(BatchQueue*)> dispose;
    };
    static void installBatchQueueRules(const BatchQueueRules& rules);
    void addBatchQueue(BatchQueue* queue);
    // False when the queue was not registered.
    bool removeBatchQueue(BatchQueue* queue);
    QList<BatchQueue*> batchQueues() const;

    // Makes `object` the value of `member` and deletes it with this object
    // (in adoption order). Called where T is a complete type.
    template <class T>
    void adopt(T*& member, T* object)
    {
        member = object;
        T** slot = &member;
        m_cleanups.append([slot] {
            delete *slot;
            *slot = nullptr;
        });
    }

    // Closes every window and starts a fresh copy of the program with the
    // single argument "-restart"; the copy waits until this one has quit.
    void restartTarvel();

    // First clean-up at shut-down: the event handler goes.
    void earlyCleanup();

private:
    QString stringValue(const char* key, const QString& fallback);

    Hooks m_hooks;
    QVector<std::function<void()>> m_cleanups;
    mutable QMutex m_batchQueueLock;
    QList<BatchQueue*> m_batchQueues;
};

// The one global state object; null before start-up creates it and after
// shut-down.
extern Globals* globals;
