#include "commands/catalog/DirViewCommands.h"

#include "core/files/FileUtils.h"
#include "core/state/FolderQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

DirViewHooks& hooks()
{
    static DirViewHooks installed;
    return installed;
}

void refreshTree()
{
    if (hooks().refreshTree)
        hooks().refreshTree();
}

void resizeTree()
{
    if (hooks().resizeTree)
        hooks().resizeTree();
}

// The first bookmark with this name and path, or -1.
int findBookmark(const QString& name, const QString& path)
{
    const QList<FolderQueue*>& list = FolderQueue::bookmarks();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->name() == name && list.at(i)->path() == path)
            return i;
    }
    return -1;
}

void appendBookmark(FolderQueue* entry)
{
    FolderQueue::bookmarks().append(entry);
    entry->saveQueue();
    Queue::notifyItemAdded(entry);
    resizeTree();
}

void removeBookmarkAt(int index)
{
    FolderQueue* entry = FolderQueue::bookmarks().at(index);
    Queue::notifyItemRemoved(entry);
    FolderQueue::bookmarks().removeAt(index);
    entry->saveQueue();
    delete entry;
    resizeTree();
}

} // namespace

void installDirViewHooks(const DirViewHooks& installed)
{
    hooks() = installed;
}

DirViewNewFolderCommand::DirViewNewFolderCommand(const QString& path)
    : m_path(path)
{
}

bool DirViewNewFolderCommand::redo()
{
    if (!QDir().mkdir(m_path))
        return false;
    refreshTree();
    return true;
}

bool DirViewNewFolderCommand::undo()
{
    if (!QDir().rmdir(m_path))
        return false;
    refreshTree();
    return true;
}

DirViewRenameFolderCommand::DirViewRenameFolderCommand(const QString& oldPath, const QString& newPath)
    : m_oldPath(oldPath)
    , m_newPath(newPath)
{
}

bool DirViewRenameFolderCommand::move(const QString& from, const QString& to)
{
    if (!tarvel::renameNoReplace(from, to)) {
        if (hooks().showMessage)
            hooks().showMessage(QCoreApplication::translate("DirViewRenameFolderCommand", "Unable to rename folder."),
                                2.0, true);
        return false;
    }
    refreshTree();
    return true;
}

bool DirViewRenameFolderCommand::redo()
{
    return move(m_oldPath, m_newPath);
}

bool DirViewRenameFolderCommand::undo()
{
    return move(m_newPath, m_oldPath);
}

DirViewRemoveEmptyFolderCommand::DirViewRemoveEmptyFolderCommand(const QString& path)
    : m_path(path)
{
}

bool DirViewRemoveEmptyFolderCommand::redo()
{
    // A folder that is not empty stays; that is not a failure.
    if (QFileInfo(m_path).isDir())
        QDir().rmdir(m_path);
    refreshTree();
    return true;
}

bool DirViewRemoveEmptyFolderCommand::undo()
{
    if (!QFileInfo::exists(m_path))
        QDir().mkdir(m_path);
    refreshTree();
    return true;
}

DirViewAddFavoriteCommand::DirViewAddFavoriteCommand(const QString& fullName)
    : m_path(fullName)
{
    if (m_path.isEmpty()) {
        qWarning("DirViewAddFavoriteCommand invalid BaseDirectory");
        throw 1;
    }
}

bool DirViewAddFavoriteCommand::redo()
{
    appendBookmark(new FolderQueue(m_path, m_path));
    return true;
}

bool DirViewAddFavoriteCommand::undo()
{
    const int index = findBookmark(m_path, m_path);
    if (index >= 0)
        removeBookmarkAt(index);
    return true;
}

DirViewRemoveFavoriteCommand::DirViewRemoveFavoriteCommand(FolderQueue* entry)
{
    if (!entry) {
        qWarning("DirViewRemoveFavoriteCommand invalid FolderQueue");
        throw 1;
    }
    m_name = entry->name();
    m_path = entry->path();
    m_hotkey = entry->hotkey();
}

bool DirViewRemoveFavoriteCommand::redo()
{
    const int index = findBookmark(m_name, m_path);
    if (index >= 0)
        removeBookmarkAt(index);
    return true;
}

bool DirViewRemoveFavoriteCommand::undo()
{
    appendBookmark(new FolderQueue(m_name, m_path, m_hotkey));
    return true;
}
