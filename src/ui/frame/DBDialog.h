// The catalog chooser: the mounted catalogs and their folders as a tree, of
// which the user picks one folder (or a catalog's top). The view keeps the
// chosen container and its location text ("/Catalog/Folder/Sub") for the
// dialog's owner to read after exec().
//
// Folders are read from the catalog when their parent is first expanded,
// so a large catalog costs one read per opened level.
#pragma once

#include "core/base/DbID.h"

#include <QDialog>
#include <QString>
#include <QTreeWidget>

class ContainerSelectionController;
class QAction;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class DBModel;
class QDialogButtonBox;
class QTreeWidgetItem;

class DBView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit DBView(QWidget* parent = nullptr);
    // The left tool box's tree: its fonts come from the model.
    DBView(DBModel* model, QWidget* parent);

    DBModel* dbModel() const { return m_model; }

    // Lists the mounted catalogs afresh, collapsed, with nothing selected.
    void reload();
    // A mounted catalog's top item, once; an unmounted one's goes.
    void addCatalog(DbIndex index);
    void removeCatalog(DbIndex index);
    // Expands the tree down to the container and, when `select` is not 0,
    // selects it. A container the tree cannot reach changes nothing.
    void openToID(DbID container, int select);

    // The selected container; (0, 0) when nothing is selected.
    DbID selectedID() const;
    // Every selected container, in tree order.
    QList<DbID> selectedIDs() const;
    // Selects the listed containers the tree can reach (and nothing else)
    // without telling the controller.
    void forceSelection(const QList<DbID>& containers);
    // Shows a folder's current name again (nothing when it is not listed).
    void refreshFolder(const DbID& container);
    // The tree's user changes go to the controller (not owned).
    void setController(ContainerSelectionController* controller);

    // Undoable catalog folder operations on the selected folder; a typed
    // name must be one plain folder name (anything else changes nothing).
    // False when refused.
    bool newLibraryFolder(const QString& name);
    bool renameFolder(const QString& name);
    bool removeEmptyFolder();
    // The tree menu's actions, enabled for the current selection.
    void setupActions();
    QAction* newFolderAction() const { return m_newFolder; }
    QAction* renameFolderAction() const { return m_renameFolder; }
    QAction* removeFolderAction() const { return m_removeFolder; }
    // Browser thumbnails dropped on a catalog folder are copied into it
    // (moved with Shift held).
    bool dropThumbnails(const QMimeData* data, QTreeWidgetItem* target, bool move);
    // "/" and the catalog's name, then "/" and each folder down to the
    // selected container; empty when nothing is selected.
    QString locationText() const;

signals:
    void selectionChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString askName(const QString& title, const QString& start);
    // Reads the folders under the item again.
    void refill(QTreeWidgetItem* item);
    void makeActions();
    void applyFonts();
    void fillChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* childFor(QTreeWidgetItem* parent, const DbID& container);

    DBModel* m_model = nullptr;
    ContainerSelectionController* m_controller = nullptr;
    bool m_quiet = false;
    QMetaObject::Connection m_controllerLink;
    QAction* m_newFolder = nullptr;
    QAction* m_renameFolder = nullptr;
    QAction* m_removeFolder = nullptr;
};

class DBDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DBDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    DBView* view() const { return m_view; }

private:
    DBView* m_view;
    QDialogButtonBox* m_buttons;
};
