// The file-system folder tree of the left tool box: the user's home folder,
// the mounted volumes and the bookmarked folders at the top, each level read
// from disk only when its parent is first expanded. Choosing a folder emits
// folderSelected and remembers it as "/Browser/dir".
#pragma once

#include "ui/workspace/DirectoryView.h"

class QMenu;
class QTreeWidgetItem;

class MacDirectoryView : public DirectoryView
{
    Q_OBJECT

public:
    MacDirectoryView(QWidget* parent, const char* name, bool showVolumes);

    // The tree-list calls its owners make while setting it up.
    void addColumn(const QString& title, int width);
    void setTreeStepSize(int step) { setIndentation(step); }

    // Fills the top level (home, volumes, bookmarks); no folder is selected.
    void setup();

    void clearSelection() override;
    QString getLastDir() const override;
    void refresh() override;
    QString setDir(const QString& path) override;
    QString currentDir() const override;

    // Undoable folder operations on the current folder. A typed name must be
    // one plain path component ("", ".", "..", "a/b" are refused and change
    // nothing); false when refused or when the file system says no.
    bool newFolder(const QString& name);
    bool renameFolder(const QString& name);
    // Reads the shown levels again from disk, keeping the current folder.
    void reloadShown();
    // Asks for the chord of the current folder's folder queue (made as a
    // bookmark when it has none) and gives it to the main window.
    void doHotKey();
    // The folder tree's menu: New Folder, Rename Folder, Hotkey, Refresh.
    void fillMenu(QMenu& menu);

    // The item showing this folder, expanding the tree down to it; null when
    // no top item holds it.
    QTreeWidgetItem* itemForPath(const QString& path);
    static QString pathOf(const QTreeWidgetItem* item);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString askName(const QString& title, const QString& start);
    void fillChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& caption, const QString& path);
    void userSelected();

    bool m_showVolumes;
    bool m_settingDir = false;
};
