// Catalog folder commands of the catalog tree: new, remove-empty and rename
// (undoable), and the move of folders under another folder (run once outside
// the history, which its creator then clears). A catalog folder lives twice,
// as rows (ContainerInfo, Paths node, its entry in the parent) and as a
// directory; each command keeps both in step and tells the folder assets.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "commands/undo/BCommand.h"
#include "core/base/BString.h"
#include "core/base/DbID.h"

#include <QList>
#include <QString>

class DBNewFolderCommand : public BCommand
{
public:
    // Makes the folder at once (rows, entry, directory); throws int 1 when
    // it cannot, leaving catalog and disk as they were.
    DBNewFolderCommand(DbID parent, BString name);
    bool redo() override;
    bool undo() override;
    QList<quint64> catalogs() const override { return {m_parentId.catalog()}; }

    DbID folderId() const { return m_folderId; }
    HID entryHid() const { return m_entryHid; }

private:
    bool setPresent(bool present);

    BString m_name;
    DbID m_parentId;
    HID m_entryHid;
    DbID m_folderId;
    bool m_firstRedo = true;
};

class DBRemoveEmptyFolderCommand : public BCommand
{
public:
    // Marks the folder's rows removed and takes its entry out of the parent;
    // the first redo removes the directory. Throws int 1 on failure.
    DBRemoveEmptyFolderCommand(DbID folder, HID entry);
    bool redo() override;
    bool undo() override;
    QList<quint64> catalogs() const override { return {m_folderId.catalog()}; }

private:
    DbID m_folderId;
    HID m_entryHid;
    DbID m_pathId;
    BString m_folderPath;
    bool m_firstRedo = true;
    BUndoData m_undoData;
};

// Keeps the folder's id, not a tree item: the tree may be rebuilt while the
// command sits in the history.
class DBRenameFolderCommand : public BCommand
{
public:
    DBRenameFolderCommand(DbID folder, BString newName);
    bool redo() override;
    bool undo() override;
    QList<quint64> catalogs() const override { return {m_folderId.catalog()}; }

    BString oldName() const { return m_oldName; }

private:
    bool renameTo(const BString& name, bool forward);

    BString m_newName;
    DbID m_folderId;
    BString m_oldName;
};

class MoveContainerCommand : public BCommand
{
public:
    // Asks the user first; declined: an overlay message and int 1 thrown.
    MoveContainerCommand(DbID target, QList<DbID> folders);
    // True when every folder was moved or skipped. Folders moved before a
    // stop stay moved.
    bool redo() override;
    bool undo() override { return false; }

private:
    QList<DbID> m_folderIds;
    DbID m_targetId;
};

// Nothing creates it yet; it checks the folders and changes nothing.
class DeleteContainerCommand : public BCommand
{
public:
    explicit DeleteContainerCommand(QList<DbID> folders);
    bool redo() override;
    bool undo() override { return false; }

private:
    QList<DbID> m_folderIds;
};
