// The workspace inside the main window's inner window: a splitter with
// place 0 the left panel, place 1 the thumbnail view and place 2 the viewer
// (with the image tool bar below it), and the selection list they share.
// The browser and the viewer put their widgets into places 1 and 2; until
// then each place holds an empty panel.
//
// Made once by the menu bar's newBrowser; its constructor makes the main
// window's tool-bar actions and fills the current shortcut model from the
// default one and the user's "hotkeys.xml".
#pragma once

#include "core/base/DbID.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class BatchQueue;
class CSlideshowController;
class PrintQueue;
class PosEditableSplitter;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class Queue;
class SelectionList;
class TarvelToolBar;
class ThumbZoomBar;
class WorkspaceThumbView;

class UberWindow : public QWidget
{
    Q_OBJECT

public:
    enum Place { LeftPanel = 0, ThumbnailPlace = 1, ViewerPlace = 2 };

    // The parent and flags are not used: the creator places the workspace.
    UberWindow(QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~UberWindow() override;

    QWidget* panel(int place) const;
    // Puts `widget` in a place (the old panel goes); the thumbnail view also
    // tells what it shows through `view`.
    void setPanel(int place, QWidget* widget);
    void setThumbnailView(QWidget* widget, WorkspaceThumbView* view);
    WorkspaceThumbView* thumbnailView() const { return m_thumbView; }
    // The browser's selection, which the viewer shows; the workspace's own
    // while place 1 holds no browser.
    SelectionList* selectionList() const { return m_shownSelection; }

    // The thumbnail view takes the size bar; the image tool bar stays under
    // the viewer.
    ThumbZoomBar* thumbSizeBar() const;
    TarvelToolBar* imageToolBar() const { return m_imageToolBar; }
    PosEditableSplitter* splitter() const { return m_splitter; }
    PosEditableSplitter* innerSplitter() const { return m_inner; }

    int viewMode() const { return m_mode; }
    void setView(int mode);
    void toggleOrientation();

    // The folder the browser last showed (the home folder until then).
    QString lastBrowsedFolder() const;
    // Clears the left tool box's folder-tree selection (once it has one).
    void clearFolderSelection();
    // Shows, raises and activates the slideshow window (the slides beside
    // their settings), made on first use with the workspace's one slideshow
    // controller; it plays the selection, or the whole browser when fewer
    // than two photos are selected.
    void showSlideshow();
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

    void setOpenFilesOnFirstShow(bool on) { m_openFilesOnFirstShow = on; }
    bool openFilesOnFirstShow() const { return m_openFilesOnFirstShow; }

private slots:
    void selectNextImage();
    void selectPreviousImage();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyInnerSizes();

    PosEditableSplitter* m_splitter;
    PosEditableSplitter* m_inner = nullptr;
    QWidget* m_viewerPanel = nullptr;
    QWidget* m_places[3] = {};
    WorkspaceThumbView* m_thumbView = nullptr;
    // The browser adopts the bar and deletes it with itself.
    QPointer<ThumbZoomBar> m_thumbSizeBar;
    TarvelToolBar* m_imageToolBar = nullptr;
    std::unique_ptr<SelectionList> m_selection;
    SelectionList* m_shownSelection = nullptr;
    int m_mode = -1;
    QString m_browseDir;
    QUuid m_browseJob;
    bool m_openFilesOnFirstShow = false;
    // The controller outlives its window, whose views paint through it.
    std::unique_ptr<CSlideshowController> m_slideshow;
    std::unique_ptr<QDialog> m_slideshowWindow;
};
