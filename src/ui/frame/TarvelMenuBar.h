// The main program's menu bar: the main window's actions arranged in the
// menus "&File", "&Edit", "&View" and "&Help" (and a hidden developer menu),
// a few actions of its own, and the "Export with Batch Preset" submenu kept
// in step with the batch queues. Everything is built once, in the
// constructor, which needs the main window's actions to exist.
#pragma once

#include <QMenuBar>
#include <QUrl>

class QAction;
class QMenu;
class TarvelMainWindow;

class TarvelMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit TarvelMenuBar(QWidget* parent = nullptr);
    ~TarvelMenuBar() override;

    void updateExprotPresetMenu();

    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QMenu* developerMenu() const { return m_developerMenu; }
    QMenu* exportMenu() const { return m_exportMenu; }
    QMenu* batchPresetMenu() const { return m_batchPresetMenu; }
    QMenu* toolbarsMenu() const { return m_toolbarsMenu; }
    void setToolbarsMenu(QMenu* menu) { m_toolbarsMenu = menu; }
    QMenu* softProofingMenu() const { return m_softProofingMenu; }

    QAction* selectAllAction() const { return m_selectAllAction; }
    QAction* deselectAllAction() const { return m_deselectAllAction; }
    QAction* copySettingsAction() const { return m_copySettingsAction; }
    QAction* copySelectiveSettingsAction() const { return m_copySelectiveSettingsAction; }
    QAction* pasteSettingsAction() const { return m_pasteSettingsAction; }
    QAction* pasteToActiveVersionAction() const { return m_pasteToActiveVersionAction; }
    QAction* rebuildPreviewsAction() const { return m_rebuildPreviewsAction; }
    QAction* aboutAction() const { return m_aboutAction; }

    // The learning-centre address for the redirect service `service`, the
    // product id and the interface language (index into Globals::s_langs).
    static QUrl learningCenterUrl(const QUrl& service, const QString& licenseId, int language);

public slots:
    virtual void fileOpen();
    virtual void showOpenedFiles();
    virtual void newBrowser();
    virtual void openCheckForUpdate();
    virtual void openSystemInfo();
    virtual void gotoLearningCenter();
    virtual void saveDefaultSettings();
    virtual void saveCameraDefaultSettings();
    virtual void adjustExposure();
    virtual void adjustTint();
    virtual void adjustTemperature();
    virtual void adjustWBAsShot();
    virtual void adjustRotation();
    virtual void toggleOrientation();
    virtual void toggleWarning(bool on);
    virtual void doHelp();
    virtual void FileExport(QAction* action);
    virtual void FileDownload();
    virtual void FilePrint();
    virtual void FileImportFolder();
    virtual void DoSendToBatch(QAction* action);
    virtual void fileMenuAboutToShow();
    virtual void viewMenuAboutToShow();
    virtual void configurePerfectlyClear();

private:
    TarvelMainWindow* window() const;
    // The main window's action of `id`, added to `menu` when it exists.
    void addWindowAction(QMenu* menu, int id);
    // Every action of the group (separators included), when it exists.
    void addWindowGroup(QMenu* menu, int group);
    QAction* makeOwnAction(const QString& text, const QString& name, const QString& icon, const QKeySequence& key);
    void fillFileMenu();
    void fillEditMenu();
    void fillViewMenu();
    void fillHelpMenu();
    void makeDeveloperMenu();
    // Both save-as-default commands: the defaults file of the hot image,
    // the camera's own one when `perCamera`.
    void saveDefaults(bool perCamera);
    // A command whose part of the program is not built yet.
    void notYet(const char* slot) const;

    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_developerMenu = nullptr;
    QMenu* m_exportMenu = nullptr;
    QMenu* m_batchPresetMenu = nullptr;
    QMenu* m_toolbarsMenu = nullptr;
    QMenu* m_softProofingMenu = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_deselectAllAction = nullptr;
    QAction* m_copySettingsAction = nullptr;
    QAction* m_copySelectiveSettingsAction = nullptr;
    QAction* m_pasteSettingsAction = nullptr;
    QAction* m_pasteToActiveVersionAction = nullptr;
    QAction* m_rebuildPreviewsAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_checkForUpdatesAction = nullptr;
    QAction* m_systemInfoAction = nullptr;
    QString m_imageFolder;
};
