// The file-system folder tree of the left tool box: the user's home folder,
// the mounted volumes and the bookmarked folders at the top, each level read
// from disk only when its parent is first expanded. Choosing a folder emits
// folderSelected and remembers it as "/Browser/dir".
#pragma once

#include "ui/workspace/DirectoryView.h"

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

    // The item showing this folder, expanding the tree down to it; null when
    // no top item holds it.
    QTreeWidgetItem* itemForPath(const QString& path);
    static QString pathOf(const QTreeWidgetItem* item);

private:
    void fillChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& caption, const QString& path);
    void userSelected();

    bool m_showVolumes;
    bool m_settingDir = false;
};
