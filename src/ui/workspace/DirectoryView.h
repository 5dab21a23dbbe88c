// The file-system folder tree's common face: what the workspace, the
// container selection controller and the global list of folder trees ask of
// any folder tree, whatever fills it.
#pragma once

#include <QString>
#include <QTreeWidget>

class DirectoryView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit DirectoryView(QWidget* parent = nullptr) : QTreeWidget(parent) {}

    // Empties the tree's selection without browsing anything.
    virtual void clearSelection() { QTreeWidget::clearSelection(); }
    // The folder last browsed, kept as "/Browser/dir" (empty when none).
    virtual QString getLastDir() const = 0;
    // Rebuilds the tree and shows the last folder again.
    virtual void refresh() = 0;
    // Selects the folder's item and browses it as a user's click would; a
    // folder the tree cannot reach changes nothing. Returns an empty text.
    virtual QString setDir(const QString& path) = 0;
    // The folder of the current item; empty when there is none.
    virtual QString currentDir() const = 0;

signals:
    void folderSelected(const QString& path);
};
