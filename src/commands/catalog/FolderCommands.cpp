#include "commands/catalog/FolderCommands.h"

#include "commands/undo/CatalogGate.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "commands/undo/ChildFolderPath.h"
#include "commands/selection/Commander.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/undo/LoadedContainer.h"
#include "core/state/UserPrompt.h"
#include "library/containers/ContainerAsset.h"
#include "library/base/PathAsset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QWriteLocker>

namespace {

constexpr int kFolderRenameAttempts = 10;
constexpr int kFolderRenamePauseMs = 100;
constexpr int kFolderMoveAttempts = 10;
constexpr int kFolderMovePauseMs = 200;

AssetPtr<PathAsset> loadedFolderNode(const BaseAssetPtr& asset, AutoUser& user)
{
    AssetPtr<PathAsset> node(asset);
    if (!node || node->waitBlock(user) != 0 || !node->valid())
        return AssetPtr<PathAsset>();
    return node;
}

AssetPtr<PathAsset> loadedFolderNodeOf(const DbID& pathId, AutoUser& user)
{
    auto* allocator = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    if (!allocator || !pathId.isComplete())
        return AssetPtr<PathAsset>();
    return loadedFolderNode(allocator->findAsset(pathId), user);
}

BString storedPathOf(const AssetPtr<PathAsset>& node)
{
    QReadLocker reading(&PathAsset::s_rwlock);
    return node->getPath();
}

QString folderDirectory(quint64 catalog, const BString& stored)
{
    return DbManager::instance()->expandFilesystemPath(DbIndex(catalog), stored).toQString();
}

// One series of renames of a directory, never replacing what lies at `to`.
bool renameFolderSeries(const QString& from, const QString& to, int attempts, int pauseMs)
{
    CopyMoveDBCommand::FileOperations& files = CopyMoveDBCommand::fileOperations();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (files.rename(from, to))
            return true;
        CopyMoveDBCommand::pause(pauseMs);
    }
    return false;
}

QString folderCommandText(const char* text)
{
    return QCoreApplication::translate("FolderCommands", text);
}

// The confirmation of a folder action that cannot be undone; declined: the
// overlay message and int 1 thrown.
void confirmFolderAction(const char* title, const char* text, const char* info, const char* accept, const char* key,
                         const char* cancelled)
{
    UserPrompt::Question question;
    question.title = folderCommandText(title);
    question.text = folderCommandText(text);
    question.infoText = folderCommandText(info);
    question.acceptLabel = folderCommandText(accept);
    question.warningKey = QString::fromLatin1(key);
    if (!UserPrompt::askQuestion(question)) {
        Commander::instance()->showMessage(folderCommandText(cancelled), 2.0, true);
        throw 1;
    }
}

} // namespace

namespace {

// The hidden folder row of a path node, or none.
DbID hiddenFolderOf(quint64 catalog, const DbID& pathId)
{
    BSqlQuery query(DbIndex(catalog), true);
    query.prepare(QStringLiteral("SELECT id FROM ContainerInfo WHERE pathID = ? AND ifnull(remove, 0) != 0 ORDER BY id "
                                 "LIMIT 1"));
    query.addBindValue(qint64(pathId.row()));
    if (!query.exec()) {
        qWarning() << "DBNewFolderCommand: the folder rows of path" << pathId.row()
                   << "could not be read:" << query.lastError().text();
        throw 1;
    }
    return query.next() ? DbID(catalog, query.value(0).toULongLong()) : DbID();
}

} // namespace

DBNewFolderCommand::DBNewFolderCommand(DbID parent, BString name)
    : m_name(name)
    , m_parentId(parent)
{
    catalogGate::require({parent.catalog()});
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded({parent.catalog()});
    AutoUser user;
    const AssetPtr<ContainerAsset> parentAsset = loadedContainer(parent, user);
    if (!parentAsset) {
        qWarning("Failed to get container  in new folder cmd");
        throw 1;
    }
    const ContainerItem parentItem = parentAsset->item();
    const AssetPtr<PathAsset> parentNode = loadedFolderNode(parentAsset->pathAsset(), user);
    if (!parentNode) {
        qWarning() << "Failed to get path " << parentItem.pathID.catalog() << parentItem.pathID.row()
                   << " in new folder cmd";
        throw 1;
    }
    const quint64 catalog = parent.catalog();
    QString newPath;
    QString error;
    // A typed name: one component, so it can never reach outside the parent.
    if (!childFolderPath(storedPathOf(parentNode).toQString(), name.toQString(), &newPath, &error)) {
        qWarning() << "DBNewFolderCommand:" << error;
        throw 1;
    }
    QString referencePath;
    if (parentItem.reference.isComplete()) {
        const AssetPtr<PathAsset> referenceNode = loadedFolderNodeOf(parentItem.reference, user);
        if (!referenceNode) {
            qWarning("New DB Folder failed to get path asset %lld:%lld", parentItem.reference.catalog(),
                     parentItem.reference.row());
            throw 1;
        }
        childFolderPath(storedPathOf(referenceNode).toQString(), name.toQString(), &referencePath);
    }

    // Exact comparison: "raw" beside "Raw" is a different folder.
    for (const ContainerChildItem& child : parentAsset->members()) {
        if (child.type != IDTable::ContainerType || !child.childID.isComplete())
            continue;
        const AssetPtr<ContainerAsset> sibling = loadedContainer(child.childID, user);
        if (!sibling || !hasOwnPath(sibling))
            continue;
        if (sibling->getLastNameInPath().toQString() == name.toQString()) {
            qWarning("Invalid duplicate name when creating new folder");
            throw 1;
        }
    }

    CatalogTables& tables = CatalogTables::instance();
    BSqlTransaction transaction(DbIndex(catalog), true);
    if (!transaction.transaction()) {
        qWarning("DBNewFolderCommand: no write transaction");
        throw 1;
    }
    PathTableItem node;
    if (!tables.pathTable().getItemOrAdd(node, catalog, BString(newPath)) || !node.id.isComplete()) {
        qWarning("Failed to add path in new folder");
        throw 1;
    }
    PathTableItem referenceNode;
    if (!referencePath.isEmpty()
        && (!tables.pathTable().getItemOrAdd(referenceNode, catalog, BString(referencePath))
            || !referenceNode.id.isComplete())) {
        qWarning("Failed to add reference path in new folder");
        throw 1;
    }
    // Container assets are found by their folder's path: a path has one
    // folder row. The row an undone new folder or removal left hidden for
    // this path (its directory and path node kept) is the folder again.
    ContainerItem item;
    item.id = hiddenFolderOf(catalog, node.id);
    if (item.id.isComplete()) {
        if (!tables.containerInfoTable().unRemoveID(item.id) || !tables.containerInfoTable().getItem(item)) {
            qWarning("DBNewFolderCommand: failed to take up the hidden folder row");
            throw 1;
        }
        item.parentID = parent;
        item.reference = referenceNode.id;
        if (!tables.containerInfoTable().updateItem(item)) {
            qWarning("DBNewFolderCommand: failed to take up the hidden folder row");
            throw 1;
        }
    } else {
        item.pathID = node.id;
        item.parentID = parent;
        item.reference = referenceNode.id;
        if (!tables.containerInfoTable().addItem(item, IDTable::ContainerType, catalog)) {
            qWarning("DBNewFolderCommand: failed to add the folder row");
            throw 1;
        }
    }
    m_folderId = item.id;

    // The directories are made before the entry joins the parent's map: a
    // failure then leaves no entry to take back, and only directories made
    // here are removed again.
    QStringList made;
    const auto makeDirectory = [&made](const QString& directory) {
        if (QFileInfo(directory).isDir())
            return true;
        if (!QDir().mkpath(directory))
            return false;
        made.prepend(directory);
        return true;
    };
    const auto removeMade = [&made]() {
        for (const QString& directory : made)
            QDir().rmdir(directory);
    };
    if (!makeDirectory(folderDirectory(catalog, BString(newPath)))
        || (!referencePath.isEmpty() && !makeDirectory(folderDirectory(catalog, BString(referencePath))))) {
        qWarning() << "DBNewFolderCommand: cannot create the directory of" << newPath;
        removeMade();
        throw 1;
    }

    ContainerChildItem entry;
    entry.childID = m_folderId;
    entry.type = IDTable::ContainerType;
    QList<ContainerChildItem> entries{entry};
    if (!parentAsset->addChildren(entries, true, true)) {
        qWarning("New Folder Command failed to add new folder to container");
        removeMade();
        throw 1;
    }
    m_entryHid = entries.first().hid;
    if (!transaction.commit()) {
        qWarning("DBNewFolderCommand: commit failed");
        parentAsset->removeChildrenRefs(entries, true, true);
        removeMade();
        throw 1;
    }
}

bool DBNewFolderCommand::setPresent(bool present)
{
    AutoUser user;
    const AssetPtr<ContainerAsset> parent = loadedContainer(m_parentId, user);
    if (!parent) {
        qWarning("Failed to get container  in new fodler cmd undo");
        return false;
    }
    CatalogTables& tables = CatalogTables::instance();
    BSqlTransaction transaction(DbIndex(m_parentId.catalog()), true);
    if (!transaction.transaction())
        return false;
    if (m_folderId.isComplete()
        && !(present ? tables.containerInfoTable().unRemoveID(m_folderId)
                     : tables.containerInfoTable().removeID(m_folderId)))
        return false;
    if (m_entryHid.isComplete()
        && !(present ? tables.containerTable().unRemoveHID(m_entryHid)
                     : tables.containerTable().removeHID(m_entryHid)))
        return false;
    ContainerChildItem entry;
    entry.childID = m_folderId;
    entry.hid = m_entryHid;
    entry.type = IDTable::ContainerType;
    entry.id = m_parentId;
    QList<ContainerChildItem> entries{entry};
    if (present ? !parent->addChildren(entries, true, true) : !parent->removeChildrenRefs(entries, true, true))
        return false;
    if (!transaction.commit()) {
        qWarning("DBNewFolderCommand: commit failed");
        // The map follows the rows, which stayed as they were.
        if (present)
            parent->removeChildrenRefs(entries, true, true);
        else
            parent->addChildrenRefs(entries, true);
        return false;
    }
    return true;
}

bool DBNewFolderCommand::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        return true;
    }
    return setPresent(true);
}

bool DBNewFolderCommand::undo()
{
    return setPresent(false);
}

DBRemoveEmptyFolderCommand::DBRemoveEmptyFolderCommand(DbID folder, HID entry)
    : m_folderId(folder)
    , m_entryHid(entry)
{
    catalogGate::require({folder.catalog()});
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded({folder.catalog()});
    AutoUser user;
    const AssetPtr<ContainerAsset> folderAsset = loadedContainer(folder, user);
    if (!folderAsset) {
        qWarning("Failed to get container  in remove folder cmd");
        throw 1;
    }
    const AssetPtr<PathAsset> node = loadedFolderNode(folderAsset->pathAsset(), user);
    if (!node) {
        qWarning() << "Failed to get path " << folderAsset->item().pathID.row() << " in remove folder cmd";
        throw 1;
    }
    const AssetPtr<ContainerAsset> parent = folderAsset->parentContainer();
    if (!parent || parent->waitBlock(user) != 0 || !parent->valid()) {
        qWarning("DBRemoveEmptyFolderCommand: no parent folder");
        throw 1;
    }
    const quint64 catalog = folder.catalog();
    const BString stored = storedPathOf(node);
    PathTableItem pathItem;
    CatalogTables& tables = CatalogTables::instance();
    if (!tables.pathTable().doesPathExist(pathItem, catalog, stored)) {
        qWarning() << "DBRemoveEmptyFolderCommand: no path node for" << stored.toQString();
        throw 1;
    }
    m_pathId = pathItem.id;
    m_folderPath = BString(folderDirectory(catalog, stored));
    m_undoData.m_catalog = catalog;

    const QMap<HID, ContainerChildItem> members = parent->members();
    auto found = members.constFind(entry);
    if (found == members.cend()) {
        // Nothing to remove here: a redo would have nothing recorded to undo.
        qWarning("DBRemoveEmptyFolderCommand: the folder's entry is not in its parent");
        throw 1;
    }
    {
        BSqlTransaction transaction(DbIndex(catalog), true);
        if (!transaction.transaction() || !tables.containerTable().removeHID(entry)
            || !tables.containerInfoTable().removeID(folder) || !tables.pathTable().removeID(m_pathId)
            || !transaction.commit()) {
            qWarning("DBRemoveEmptyFolderCommand: failed to mark the folder's rows removed");
            throw 1;
        }
    }
    // A later lookup of the path makes a fresh node.
    node->remove(pathItem.nodeName, pathItem.parentID);
    QList<ContainerChildItem> entries{found.value()};
    parent->removeChildrenRefs(entries, true, true);
    m_undoData.m_containersRemoved.insert(folder, qMakePair(parent->item().id, entry));
}

bool DBRemoveEmptyFolderCommand::redo()
{
    CatalogTables& tables = CatalogTables::instance();
    const bool again = !m_firstRedo;
    if (again) {
        AutoUser user;
        const AssetPtr<ContainerAsset> folderAsset = loadedContainer(m_folderId, user);
        const AssetPtr<PathAsset> node =
            folderAsset ? loadedFolderNode(folderAsset->pathAsset(), user) : AssetPtr<PathAsset>();
        PathTableItem pathItem;
        if (node && tables.pathTable().doesPathExist(pathItem, m_folderId.catalog(), storedPathOf(node)))
            node->remove(pathItem.nodeName, pathItem.parentID);
    }
    m_firstRedo = false;
    if (!m_undoData.redo())
        return false;
    if (again && !tables.pathTable().removeID(m_pathId)) {
        qWarning("DBRemoveEmptyFolderCommand: failed to mark the path node removed");
        m_undoData.undo();
        return false;
    }
    // Goes only when empty: files unknown to the catalog keep it.
    if (QFileInfo(m_folderPath.toQString()).isDir())
        QDir().rmdir(m_folderPath.toQString());
    return true;
}

bool DBRemoveEmptyFolderCommand::undo()
{
    if (!m_undoData.undo())
        return false;
    if (!CatalogTables::instance().pathTable().unRemoveID(m_pathId)) {
        qWarning("DBRemoveEmptyFolderCommand: failed to mark the path node present");
        m_undoData.redo();
        return false;
    }
    if (!QFileInfo::exists(m_folderPath.toQString()))
        QDir().mkpath(m_folderPath.toQString());
    return true;
}

DBRenameFolderCommand::DBRenameFolderCommand(DbID folder, BString newName)
    : m_newName(newName)
    , m_folderId(folder)
{
    setText(QCoreApplication::translate("DBRenameFolderCommand", "Rename catalog folder to: ") + newName.toQString());
}

bool DBRenameFolderCommand::renameTo(const BString& name, bool forward)
{
    AutoUser user;
    const AssetPtr<ContainerAsset> folder = loadedContainer(m_folderId, user);
    if (!folder)
        return false;
    const AssetPtr<PathAsset> node = loadedFolderNodeOf(folder->item().pathID, user);
    if (!node)
        return false;
    const QString oldDirectory = folderDirectory(m_folderId.catalog(), storedPathOf(node));
    const QString oldName = QDir(oldDirectory).dirName();
    QString newDirectory;
    QString error;
    // A typed name: one component, so it can never reach outside the parent.
    if (!childFolderPath(QFileInfo(oldDirectory).absolutePath(), name.toQString(), &newDirectory, &error)) {
        qWarning() << "DBRenameFolderCommand:" << error;
        return false;
    }
    if (QFileInfo::exists(newDirectory))
        return false;
    // The pauses run without the path lock: readers on workers go on.
    if (!renameFolderSeries(oldDirectory, newDirectory, kFolderRenameAttempts, kFolderRenamePauseMs)) {
        qWarning() << "DBRenameFolderCommand: cannot rename" << oldDirectory << "to" << newDirectory;
        return false;
    }
    bool stored;
    {
        QWriteLocker writing(&PathAsset::s_rwlock);
        node->setNodeName(name);
        stored = node->updatePTI(DbID());
        if (!stored)
            node->setNodeName(BString(oldName));
    }
    if (!stored) {
        qWarning("DBRenameFolderCommand: failed to store the new name; the directory is renamed back");
        CopyMoveDBCommand::fileOperations().rename(newDirectory, oldDirectory);
        return false;
    }
    if (forward && m_oldName.isEmpty())
        m_oldName = BString(oldName);
    Commander::instance()->refreshCatalogFolder(m_folderId);
    return true;
}

bool DBRenameFolderCommand::redo()
{
    return renameTo(m_newName, true);
}

bool DBRenameFolderCommand::undo()
{
    return !m_oldName.isEmpty() && renameTo(m_oldName, false);
}

MoveContainerCommand::MoveContainerCommand(DbID target, QList<DbID> folders)
    : m_folderIds(folders)
    , m_targetId(target)
{
    confirmFolderAction("Move catalog folder", "Are you sure you want to move the selected folder?",
                        "Moving a folder in your catalog will also move the associated files on your "
                        "drive/computer. \nThis action is cannot be undone and will clear your undo history.",
                        "Move", "MoveContainer", "Cancelling move catalog folder");
}

bool MoveContainerCommand::redo()
{
    AutoUser user;
    const AssetPtr<ContainerAsset> target = loadedContainer(m_targetId, user);
    if (!target)
        return false;
    const AssetPtr<PathAsset> targetNode = loadedFolderNode(target->pathAsset(), user);
    if (!targetNode)
        return false;

    // Every asset is loaded before anything moves: no wait inside a move.
    struct Folder
    {
        AssetPtr<ContainerAsset> asset;
        AssetPtr<PathAsset> node;
        AssetPtr<ContainerAsset> parent;
        AssetPtr<PathAsset> parentNode;
    };
    QList<Folder> folders;
    for (const DbID& id : m_folderIds) {
        Folder folder;
        folder.asset = loadedContainer(id, user);
        folder.node = folder.asset ? loadedFolderNode(folder.asset->pathAsset(), user) : AssetPtr<PathAsset>();
        if (!folder.asset || !folder.node) {
            qWarning("MoveContainerCommand unable to get container asset");
            return false;
        }
        folder.parent = folder.asset->parentContainer();
        if (!folder.parent || folder.parent->waitBlock(user) != 0 || !folder.parent->valid())
            return false;
        folder.parentNode = loadedFolderNode(folder.parent->pathAsset(), user);
        if (!folder.parentNode)
            return false;
        folders.append(folder);
    }

    CatalogTables& tables = CatalogTables::instance();
    const quint64 catalog = m_targetId.catalog();
    for (const Folder& folder : folders) {
        const ContainerItem item = folder.asset->item();
        if (folder.parent->item().id == m_targetId || item.id == m_targetId)
            continue;
        const QString oldDirectory = folderDirectory(catalog, storedPathOf(folder.node));
        QString newDirectory;
        childFolderPath(folderDirectory(catalog, storedPathOf(targetNode)), QDir(oldDirectory).dirName(),
                        &newDirectory);

        // The directory moves first, with no lock held while it retries or
        // asks; the rows follow it, and a failed write moves it back.
        bool renamed = false;
        bool skip = false;
        while (!renamed && !skip) {
            renamed = renameFolderSeries(oldDirectory, newDirectory, kFolderMoveAttempts, kFolderMovePauseMs);
            if (renamed)
                break;
            qWarning() << "MoveContainerCommand: cannot move" << oldDirectory << "to" << newDirectory;
            const QString text = folderCommandText("Cannot Move Catalog Folder:\n") + folderCommandText("From: ")
                                 + oldDirectory + QLatin1Char('\n') + folderCommandText("  To: ") + newDirectory
                                 + QLatin1Char('\n')
                                 + folderCommandText(
                                     "\n*** Stopping will not affect the folders that have already been moved.**");
            const UserPrompt::FileAnswer answer =
                UserPrompt::askAbortRetryIgnore(folderCommandText("Unable to move folder."), text);
            if (answer == UserPrompt::Abort)
                return false;
            skip = answer == UserPrompt::Ignore;
        }
        if (skip)
            continue;

        ContainerChildItem entry;
        bool found = false;
        for (const ContainerChildItem& child : folder.parent->members()) {
            if (child.childID == item.id) {
                entry = child;
                found = true;
                break;
            }
        }
        bool written = false;
        bool nodeMoved = false;
        {
            QWriteLocker writing(&PathAsset::s_rwlock);
            BSqlTransaction transaction(DbIndex(catalog), true);
            if (found && transaction.transaction()) {
                ContainerChildItem moved = entry;
                moved.id = m_targetId;
                ContainerItem record = item;
                record.parentID = m_targetId;
                written = tables.containerTable().updateChildItem(moved)
                          && tables.containerInfoTable().updateItem(record);
                nodeMoved = written && folder.node->moveTo(targetNode);
                written = nodeMoved && transaction.commit();
            }
            if (!written && transaction.isOpen())
                transaction.rollback();
            if (!written && nodeMoved) {
                // The node's row went back with the transaction; its memory
                // and allocator key follow.
                folder.node->moveTo(folder.parentNode);
            }
        }
        if (!written) {
            qWarning() << "MoveContainerCommand: failed to write the move of" << oldDirectory
                       << "; the directory is moved back";
            CopyMoveDBCommand::fileOperations().rename(newDirectory, oldDirectory);
            return false;
        }
        folder.asset->setParentContainer(target);
        QList<ContainerChildItem> leaving{entry};
        folder.parent->removeChildrenRefs(leaving, false, true);
        entry.id = m_targetId;
        QList<ContainerChildItem> arriving{entry};
        target->addChildrenRefs(arriving, true);
    }
    return true;
}

DeleteContainerCommand::DeleteContainerCommand(QList<DbID> folders)
    : m_folderIds(folders)
{
    confirmFolderAction("Delete catalog folder", "Are you sure you want to delete the selected folder?",
                        "Deleting a folder from your catalog will also delete the associated files on your "
                        "drive/computer.\nThis action is cannot be undone and will clear your undo history.",
                        "Delete", "DeleteContainer", "Delete catalog folder cancelled");
}

bool DeleteContainerCommand::redo()
{
    AutoUser user;
    for (const DbID& id : m_folderIds) {
        const AssetPtr<ContainerAsset> folder = loadedContainer(id, user);
        if (!folder || !loadedFolderNode(folder->pathAsset(), user)) {
            qWarning("DeleteContainerCommand unable to get container asset");
            return false;
        }
    }
    return true;
}
