// Undoable actions of the file-system folder tree: create, rename and remove
// folders on disk, and add or remove favourite folders. The tree itself lives
// in the user interface; it installs the hooks that refresh and resize it.
#pragma once

#include "commands/undo/BCommand.h"

#include <QKeySequence>
#include <QString>

#include <functional>

class FolderQueue;

struct DirViewHooks
{
    std::function<void()> refreshTree;
    std::function<void()> resizeTree;
    // The command hub's overlay message.
    std::function<void(const QString& text, double seconds, bool large)> showMessage;
};
void installDirViewHooks(const DirViewHooks& hooks);

class DirViewNewFolderCommand : public BCommand
{
public:
    explicit DirViewNewFolderCommand(const QString& path);
    bool redo() override;
    bool undo() override;

private:
    QString m_path;
};

// Never replaces a folder at the new path, not even an empty one.
class DirViewRenameFolderCommand : public BCommand
{
public:
    DirViewRenameFolderCommand(const QString& oldPath, const QString& newPath);
    bool redo() override;
    bool undo() override;

private:
    bool move(const QString& from, const QString& to);

    QString m_oldPath;
    QString m_newPath;
};

class DirViewRemoveEmptyFolderCommand : public BCommand
{
public:
    explicit DirViewRemoveEmptyFolderCommand(const QString& path);
    bool redo() override;
    bool undo() override;

private:
    QString m_path;
};

// Bookmarks are found again by name and path, never held by pointer: an
// entry may be deleted by another command of the history meanwhile.
class DirViewAddFavoriteCommand : public BCommand
{
public:
    // `fullName` is the tree item's full path; an empty one is refused
    // (logged, int 1 thrown).
    explicit DirViewAddFavoriteCommand(const QString& fullName);
    bool redo() override;
    bool undo() override;

private:
    QString m_path;
};

class DirViewRemoveFavoriteCommand : public BCommand
{
public:
    // A null entry is refused (logged, int 1 thrown).
    explicit DirViewRemoveFavoriteCommand(FolderQueue* entry);
    bool redo() override;
    bool undo() override;

private:
    QString m_name;
    QString m_path;
    QKeySequence m_hotkey;
};
