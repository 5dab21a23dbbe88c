// The one top-level window of ZandrelPro. It owns every user action of the
// program (an id-indexed table, in numbered groups), the two shortcut models,
// the menu bar, the browser tool bar, the status bar and the floating
// history, metadata and magnifier panels, and it makes the GUI event handler
// when none exists. Everything else reaches them through globals->mainWindow.
//
// Menus and tool bars never copy an action: they show the table's action of
// an id, so one action has one shortcut and one enabled and checked state.
#pragma once

#include "commands/selection/Commander.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QVector>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class CAntKillerView;
class CHudWidget;
class ColorStatusWidget;
class QAction;
class QActionGroup;
class QMdiArea;
class QShortcut;
class Queue;
class ShortcutSettingsModel;
class TarvelMenuBar;
class TopToolBar;
class UberWindow;
class WindowSoftProofingHooks;

class TarvelMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Action ids index the action table directly; 156 marks separators
    // (never stored) and 159 an action without an id.
    enum Actions : unsigned {
        HelpAction = 0,
        NewCatalogAction = 1,
        OpenCatalogAction = 2,
        RemoveVersionAction = 8,
        StackAction = 10,
        UnStackAction = 11,
        FullScreenButtonAction = 44,
        FullScreenAction = 45,
        MagnifierAction = 52,
        MagnifierMenuAction = 53,
        HistoryAction = 54,
        ToggleFitAction = 86,
        MultiViewAction = 57,
        LockZoomAction = 58,
        ExitAction = 59,
        PreferencesAction = 60,
        ImportSelectedAction = 79,
        QuickImportAction = 80,
        RotateCcwAction = 110,
        RotateCwAction = 111,
        ExifViewerAction = 114,
        NextImageAction = 120,
        PreviousImageAction = 121,
        LearningCenterAction = 122,
        TopToolBarAction = 128,
        ThumbSizeBarAction = 129,
        ImageToolBarAction = 130,
        DockToolsAction = 142,
        FloatToolsAction = 143,
        NewBatchPresetAction = 155,
        SeparatorAction = 156,
        StatusBarAction = 158,
        NoAction = 159,
    };
    enum Groups : unsigned { NoGroup = 30 };
    enum viewModes { ImageViewMode = 0, ThumbnailViewMode = 1, StandardViewMode = 2 };
    static constexpr int kActionCount = 159;
    static constexpr int kGroupCount = 29;

    // A batch queue as the "Export with Batch Preset" submenu lists it.
    struct BatchPreset
    {
        QString name;
        QKeySequence hotkey;
        bool excluded = false; // a hidden built-in queue
        QUuid importJobId;     // set for a queue that belongs to an import job
    };
    // What the window needs of the output and queue subsystems, which are
    // built above this library; start-up fills it before the window is
    // made. A missing answer does nothing (no queues).
    struct Hooks
    {
        // Loads the saved batch, print and folder queues, in this order.
        std::function<void()> loadQueues;
        std::function<QList<BatchPreset>()> batchPresets;
        // The print queues, in list order (none until printing exists).
        std::function<QList<Queue*>()> printQueues;
        // The copy sets' hotkeys (none until copy sets exist): whether a
        // copy set holds the key (the holder "CopySet|" and its name), the
        // holder name of the copy set that has it, and assigning one.
        std::function<bool(const QKeySequence& key, QString& holder)> copySetHotkeyInUse;
        std::function<QString(const QKeySequence& key)> copySetNameForHotkey;
        std::function<void(const QString& name, const QKeySequence& key)> setHotkeyForCopySet;
        std::function<QKeySequence(const QString& name)> copySetHotkey;
        // Takes every task slot at once, or none (closing waits for it).
        std::function<bool()> haltAll;
        // Opens files named outside the catalog browser (command line,
        // another start, the Open command).
        std::function<void(const QStringList& files, bool clearContainer)> openFiles;
        // Makes the metadata HUD, a child of the window; without it the
        // window has none and its "EXIF Viewer" action is disabled.
        std::function<CHudWidget*(QWidget* parent)> makeExifHud;
        // The tool window of the index-th tool form (0 the first), when it
        // exists; null otherwise.
        std::function<QWidget*(int index)> toolWindowAt;
    };
    static void installHooks(const Hooks& hooks);
    static const Hooks& hooks();

    TarvelMainWindow();
    ~TarvelMainWindow() override;

    // ---- actions ----
    QAction* createAction(const QString& name, Actions id, Groups group, const QKeySequence& key,
                          const QString& displayText, bool separator, bool alwaysRegister);
    void addAction(QAction* action, Actions id);
    using QWidget::addAction;
    void setupActions();
    void setupToolBarActions();

    QAction* action(int id) const { return id >= 0 && id < kActionCount ? m_actions[id] : nullptr; }
    QActionGroup* group(int number) const { return number >= 0 && number < kGroupCount ? m_groups[number] : nullptr; }

    ShortcutSettingsModel* currentShortcuts() const { return m_shortcuts; }
    ShortcutSettingsModel* defaultShortcuts() const { return m_defaultShortcuts; }
    TarvelMenuBar* tarvelMenuBar() const { return m_menuBar; }
    TopToolBar* topToolBar() const { return m_topToolBar; }
    QMainWindow* innerWindow() const { return m_theWindow; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    CHudWidget* historyPanel() const { return m_historyTool; }
    CHudWidget* magnifierPanel() const { return m_antKillerTool; }
    CHudWidget* exifHud() const { return m_exifHud; }
    ColorStatusWidget* colorStatus() const { return m_colorStatus; }
    QMap<QString, QKeySequence>& exportPresetHotkeys() { return m_exportPresetHotkeys; }

    viewModes viewMode() const { return m_viewMode; }
    viewModes previousViewMode() const { return m_previousViewMode; }
    // Shows the workspace's panels of a view mode: the image view hides
    // the thumbnails, the thumbnail view hides the viewer, the standard
    // view shows both (with its last splitter and thumbnail layout). The
    // mode before becomes the previous one. Nothing without a workspace.
    void setViewMode(viewModes mode);
    // The image view alone, until Escape returns to the view before it.
    void setImageOnlyMode();
    // Leaves the image-only view for the previous mode; false (and nothing
    // changes) when the image view was not entered that way.
    bool clearImageOnlyMode();
    // Back to the previous mode, which becomes the previous one in turn.
    void restoreLastViewMode();
    bool imageOnlyMode() const { return m_imageOnlyMode; }
    // While the pan key is held the viewer pans whatever its tool.
    void beginPanOverride();
    void endPanOverride();
    bool panOverrideActive() const { return m_panOverride; }
    UberWindow* topWindow() const { return m_topWindow; }
    void setTopWindow(UberWindow* window);

    // Whether a holder has `key`; `owner` names it (a plain name for an
    // action or export preset, or kind and name joined by "|"). An empty
    // key is nobody's.
    bool hotkeyInUse(const QKeySequence& key, QString& owner, ShortcutSettingsModel* model = nullptr);
    // The holder name of the first queue, then copy set, with `key`.
    QString queueNameForHotkey(const QKeySequence& key);
    // Kind "Batch", "Print", "Folder" (any case) or "CopySet"; the name as
    // the queue has it.
    void setHotkeyForQueue(const QString& kind, const QString& name, const QKeySequence& key);
    // Gives the queue `key` unless another holder has it (then, with
    // showMessage, the user is told); true when assigned. A refused key
    // leaves the queue, its shortcut and its file as they were.
    bool setQueueHotkey(const QKeySequence& key, Queue* queue, bool showMessage);
    // While the Keyboard preferences page lives, the keys setHotkeyForQueue
    // takes from queues and copy sets are journalled: the page's cancel
    // gives them back (after the actions got theirs), its apply drops them.
    void beginHotkeyJournal();
    void restoreHotkeyJournal();
    void endHotkeyJournal();
    // The id of the shortcut installed for the queue; -1 or 0 for none.
    int queueShortcutId(Queue* queue) const { return m_queueShortcutIds.value(queue, -1); }
    const QMap<int, QShortcut*>& queueShortcuts() const { return m_queueShortcuts; }

    // Stacking in the browser (the stack actions follow it).
    void enableStacking(bool on);

    // Set by the first accepted close.
    bool isClosing() const { return m_closing; }

    // The window's and the inner window's geometry and state, and the view
    // mode (which is saved but not restored: every start opens in the
    // Standard view).
    void saveSettings();
    void restoreSettings();
    // What still runs: previews only are waited for without asking; output
    // (a batch or print queue) and imports are asked about first.
    struct BusyWork
    {
        bool previews = false;
        bool output = false;
        bool imports = false;
    };
    BusyWork busyWork() const;
    // Exit on Ctrl+Q and Redo also on Ctrl+Shift+Z, as the platform has
    // them, unless a shortcut of the user's holds those keys already.
    void applyPlatformKeys();

signals:
    void settingsWindowRestoreDefaultPosition();
    void settingsWindowFloat();
    void settingsWindowShowHideFloating();
    void settingsWindowBeVisible();
    void handleToggleSoftProofing(bool on);
    void shutdownCLSignal();

public slots:
    void toggleStatusBar(bool on);
    void openPreferences();
    void toggleFullScreen(bool on);
    void toggleAntKillerView(bool on);
    void toggleAntKillerView();
    void toggleHistoryView(bool on);
    void toggleHistoryView();
    void toggleExifView(bool on);
    void toggleExifView();
    void triggerFullScreen();
    void exitCheck();
    void refreshFileSystem();
    void restoreSettingsWindow();
    void floatSettingsWindow();
    void showHideFloatingSettingsWindow();
    void showFloatingSettingsWindow();
    void toggleMaintainZoomWhenSwitchingImages();
    void toggleSoftProofing(bool on);
    void toggleBothLeftRightPanel();
    void hotnessChanged(VersionPtr version);
    void doImageView();
    void doBrowseView();
    void doThumbView();
    void newCatalogTriggered(bool checked);
    void openCatalogTriggered(bool checked);
    void installPlugin();
    void setLockedZoom(bool on);
    void doShutdownCL();
    QMenu* createPopupMenu() override;
    // A message from another start: file names joined by "||".
    void openSig(const QString& message);

    virtual void windowActive(QWidget* window);
    virtual void toggleVisible(int tool);
    virtual void hideAllTools(int tool);
    virtual void closeAllTools(int tool);
    virtual void revealAllTools(int tool);
    virtual void updateAccelerators();
    virtual void doAccel();
    virtual void doAmbiguous();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActionTable();
    // The connections made right after an action of the table is made.
    void connectActionOfRow(unsigned id, QAction* action);
    void connectActions();
    void buildStatusBar();
    // The tool windows among the window's children and its inner window's.
    QList<QWidget*> toolWindows() const;
    // The key a queue or copy set has now, by holder kind and name.
    QKeySequence holderHotkey(const QString& kind, const QString& name);
    // A slot whose behaviour another part of the window shell supplies.
    void notYet(const char* slot) const;

    ShortcutSettingsModel* m_shortcuts = nullptr;
    ShortcutSettingsModel* m_defaultShortcuts = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    TarvelMenuBar* m_menuBar = nullptr;
    TopToolBar* m_topToolBar = nullptr;
    QMap<int, QShortcut*> m_queueShortcuts;
    // Each queue's shortcut id: the queues know only their hotkey.
    QHash<Queue*, int> m_queueShortcutIds;
    struct HotkeyJournalEntry
    {
        QString kind;
        QString name;
        QKeySequence key;
    };
    QVector<HotkeyJournalEntry> m_hotkeyJournal;
    bool m_journalling = false;
    QMap<QString, QKeySequence> m_exportPresetHotkeys;
    bool m_altDown = false;
    bool m_panOverride = false;
    UberWindow* m_activeWindow = nullptr;
    UberWindow* m_topWindow = nullptr;
    bool m_closing = false;
    bool m_toolsHidden = false;
    CHudWidget* m_antKillerTool = nullptr;
    CHudWidget* m_historyTool = nullptr;
    CHudWidget* m_exifHud = nullptr;
    CAntKillerView* m_antKillerView = nullptr;
    QMainWindow* m_theWindow = nullptr;
    QActionGroup* m_groups[kGroupCount] = {};
    QAction* m_actions[kActionCount] = {};
    ColorStatusWidget* m_colorStatus = nullptr;
    QIcon m_lockIcon;
    QIcon m_unlockIcon;
    QByteArray m_fullScreenGeometry;
    viewModes m_viewMode = StandardViewMode;
    viewModes m_previousViewMode = StandardViewMode;
    bool m_imageOnlyMode = false;
    QString m_supportFolder;
    bool m_waiting = false;
    std::unique_ptr<WindowSoftProofingHooks> m_softProofingHooks;
    // How setupActions enables each version action.
    enum class VersionRule { HasVersion, FilePresent, Always };
    QVector<QPair<QAction*, VersionRule>> m_versionRules;
    // Counts setupActions calls: a call whose wait outlived a newer one
    // leaves the actions to the newer.
    quint64 m_setupGeneration = 0;
};
