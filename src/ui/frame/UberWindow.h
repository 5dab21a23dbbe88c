// The workspace inside the main window's inner window. Three panels:
// 0 the left panel (the left tool box over the work-progress panel), 1 the
// thumbnail view, 2 the viewer panel (the image viewer above the image tool
// bar). The outer splitter puts the left panel beside "thumbMainWindow", an
// inner main window whose central widget is the inner splitter holding the
// thumbnail view and the viewer panel.
//
// Which panels show, in which order and orientation and at which sizes is
// the view mode (0 to 7), one ModeSettings record each in the application
// state; the workspace copies the record of its mode back whenever a panel
// is resized. Made once by the menu bar's newBrowser; its constructor makes
// the main window's tool-bar actions and fills the current shortcut model
// from the default one and the user's "hotkeys.xml".
#pragma once

#include "core/base/DbID.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class BatchQueue;
class CSlideshowController;
class MinimizableWorkProgressWidget;
class MultiImageView;
class PrintQueue;
class PosEditableSplitter;
class QDialog;
class QMainWindow;
class QDragEnterEvent;
class QDropEvent;
class Queue;
class QueueToolBox;
class SelectionList;
class TarvelToolBar;
class ThumbView;
class ThumbZoomBar;
class WorkspaceThumbView;

class UberWindow : public QWidget
{
    Q_OBJECT

public:
    using viewModes = int;
    enum Place { LeftPanel = 0, ThumbnailPlace = 1, ViewerPlace = 2 };

    // The parent and flags are not used: the creator places the workspace.
    UberWindow(QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~UberWindow() override;

    // The area the default mode layouts are made for: the main window's
    // central widget, else the primary screen's available area.
    static QSize defaultModeArea();

    void saveSettings();
    void restoreSettings();
    // The menu bar's and the tool bars' actions as this workspace needs
    // them; nothing while it is hidden.
    void setupActions();
    int cursorMode() const;
    int openDocInDir(const QString& path);

    // Panels by number (0 left, 1 thumbnails, 2 viewer panel).
    QWidget* panel(int place) const;
    QueueToolBox* toolBox() const { return m_toolBox; }
    MinimizableWorkProgressWidget* progressPanel() const { return m_progress; }
    // The tool box's folder tree (made when first asked for).
    QWidget* directoryView() const;
    ThumbView* thumbView() const { return m_thumbView; }
    WorkspaceThumbView* thumbnailView() const;
    MultiImageView* multiImageView() const { return m_multiImageView; }
    QMainWindow* thumbMainWindow() const { return m_thumbMainWindow; }
    // The browser's selection, which the viewer and the tool bars show.
    SelectionList* selectionList() const;
    ThumbZoomBar* thumbSizeBar() const;
    TarvelToolBar* imageToolBar() const { return m_imageToolBar; }
    PosEditableSplitter* splitter() const { return m_outer; }
    PosEditableSplitter* innerSplitter() const { return m_inner; }

    // ---- view modes ----
    viewModes viewMode() const { return m_mode; }
    int layoutValue() const { return m_layout; }
    int priority(int panel) const { return panel >= 0 && panel < 3 ? m_priority[panel] : 0; }
    // Shows or hides one panel; the thumbnail view and the viewer panel
    // re-install their actions as they go.
    void togglePanel(int index, bool show);
    // Places the panels in the splitters by the current layout and
    // priorities.
    void redoLayout();
    bool inSetView() const { return m_inSetView; }
    // Whether the workspace was shown at least once (keys wait for it).
    bool hasBeenShown() const { return m_shownOnce; }

    // Clears the file-system folder view's selection, when it has one.
    void clearFolderSelection();
    QString lastBrowsedFolder() const;

    void setOpenFilesOnFirstShow(bool on) { m_openFilesOnFirstShow = on; }
    bool openFilesOnFirstShow() const { return m_openFilesOnFirstShow; }

    CSlideshowController* slideshowController() const { return m_slideshow.get(); }
    QDialog* slideshowWindow() const { return m_slideshowWindow.get(); }
    // The entries of the selection, in selection order, go to a batch or
    // print queue (interactively); a folder queue's hotkey would show its
    // folder (logged until folder queues exist).
    void batchSelected(Queue* queue);
    void printSelected(Queue* queue);
    void folderSelected(Queue* queue);
    QList<HID> selectedEntries() const;
    // Folder jobs: the folder is imported into the cache catalog and what
    // was imported goes to the queue (flags: FolderQueueFlags). A batch
    // queue is sent a fresh copy of itself, named "<queue> ^^^copy" (then
    // "_1", "_2"...), that joins the batch queue list; the copy asks first
    // for what its settings leave open (job name, destination, library).
    enum FolderQueueFlags { IncludeSubfolders = 1 };
    static bool folderJobsAvailable() { return true; }
    void sendFolderToBatchQueue(const QString& folder, BatchQueue* queue, int flags);
    void sendFolderToPrintQueue(const QString& folder, PrintQueue* queue, int flags);
    // The name a copy of the queue named `name` gets: the first of
    // "<name> ^^^copy", "<name> ^^^copy_1", ... that no listed queue has.
    static QString folderCopyName(const QString& name);

    // Browses a file-system folder through the cache catalog: the folder's
    // mirror container shows at once while a background import fills it
    // (the previous browse's import is cancelled). With `switchView` the
    // workspace returns to its standard mode (5 from the modes above 4,
    // else 1).
    void setBrowseDir(const QString& dir);
    void setBrowseDir(const QString& dir, bool switchView);
    // Cancels the last browse's import (shut-down).
    void cancelImportJob();
    const QString& currentBrowseDir() const { return m_browseDir; }
    const QUuid& browseImportJob() const { return m_browseJob; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void setView(viewModes m);
    void setView(viewModes m, bool force);
    void toggleOrientation();
    // Copies the current arrangement into the record of the current mode.
    void saveView();
    // Shows, raises and activates the slideshow window (the slides beside
    // their settings), made on first use with the workspace's one slideshow
    // controller; it plays the selection, or the whole browser when fewer
    // than two photos are selected.
    void showSlideshow();
    void onToolBoxWidthChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void selectNextImage();
    void selectPreviousImage();

private:
    // False when the work has to be tried again at the next show.
    bool emptyOpenedFiles();

    QWidget* m_panels[3] = {};
    QueueToolBox* m_toolBox = nullptr;
    MinimizableWorkProgressWidget* m_progress = nullptr;
    ThumbView* m_thumbView = nullptr;
    QMainWindow* m_thumbMainWindow = nullptr;
    TarvelToolBar* m_imageToolBar = nullptr;
    // The browser adopts the bar and deletes it with itself.
    QPointer<ThumbZoomBar> m_thumbSizeBar;
    MultiImageView* m_multiImageView = nullptr;
    int m_priority[3] = {0, 1, 2};
    viewModes m_mode = -1;
    int m_layout = 2;
    PosEditableSplitter* m_inner = nullptr;
    PosEditableSplitter* m_outer = nullptr;
    int m_saveTimer = 0;
    bool m_layoutEnabled = false;
    bool m_inSetView = false;
    bool m_firstShow = true;
    bool m_shownOnce = false;
    QString m_browseDir;
    QUuid m_browseJob;
    bool m_openFilesOnFirstShow = false;
    // The controller outlives its window, whose views paint through it.
    std::unique_ptr<CSlideshowController> m_slideshow;
    std::unique_ptr<QDialog> m_slideshowWindow;
};
