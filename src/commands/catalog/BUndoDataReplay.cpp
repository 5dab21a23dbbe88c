// The replay of a BUndoData record: a preparing pass that only fetches and
// waits for every asset the record names, so that a missing one is found
// before anything is written, then a writing pass inside one write
// transaction on the record's catalog. Both passes share one asset-use
// scope, so the writing pass never waits for a load while it holds the
// catalog's writer (the loading workers would block on it).
//
// Master files move between the two passes, holding no mutex and no
// transaction: a move may ask the user and pause for seconds, and every
// worker that touches a held master or the catalog would stall behind the
// box. A failed writing pass puts the files back. The masters whose rows
// the writing pass rewrites are then locked in id order before its
// transaction: one lock order, master before catalog writer.
#include "catalog/joined/BUndoData.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MetaDataAsset.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/joined/VersionTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MovesInFlight.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/undo/LoadedContainer.h"
#include "core/base/ChangeHub.h"
#include "cameras/base/CameraReader.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/VersionAsset.h"
#include "library/sidecars/XmpManager.h"
#include "core/state/Globals.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathNamedAllocator.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

class UndoReplay
{
public:
    UndoReplay(BUndoData& record, bool forward, AutoUser& user) : d(record), m_forward(forward), m_user(user) {}

    // The whole replay; false when a step failed. After false, recover().
    bool run();
    // After a failed replay: a rolled-back writing pass leaves the folders,
    // masters and metadata nodes it changed as the rows hold them again, so
    // that no view shows what the catalog does not hold, and the moved
    // master files go back where they were.
    void recover();
    // After a committed replay: the record names the files where they are.
    void keepMoves();

private:
    bool pass(bool writing);
    bool forwardSteps();
    bool backwardSteps();
    void queueSidecars();
    void reloadFolders();
    void reloadMasters();
    // reloadFolders and reloadMasters once, after a written pass.
    void reloadWritten();
    // The ids of the masters whose rows the writing pass rewrites.
    QList<DbID> mastersToLock() const;
    bool mastersMovedRuns() const { return !m_forward || !d.m_firstRedo; }
    // Between the passes: the files of every m_mastersMoved entry.
    bool moveMasterFiles();
    bool mastersMoved();
    static void pointReader(ImageMasterAsset& master);

    bool childrenChanged();
    bool entriesAdded(const QList<QPair<HID, DbID>>& entries, bool restore);
    bool containersAdded(bool restore);
    bool entriesReparented(const QMap<HID, QPair<DbID, DbID>>& moves, bool forward, bool isMoved);
    bool containersRemoved(bool remove);
    // The row and asset of a container whose entry moves to `parent`.
    bool reparentContainer(const DbID& child, const DbID& parent);
    bool versionsRemoved(bool remove);
    bool toggledStacks();
    bool thumbsAndSettings(bool remove);
    bool metaDataRemoved(bool remove);
    bool mastersRemoved(bool remove);
    bool associations(const QMap<DbID, MetaVersionList>& lists, bool restore, const char* failure);
    bool versionsChanged(bool after);
    bool masterFilesChanged(bool after);
    bool pathsAdded(bool restore);
    AssetPtr<MetaDataAsset> node(const DbID& id);
    bool associationsMoved();

    AssetPtr<ContainerAsset> folder(DbID id);
    template <class T>
    AssetPtr<T> fetch(DbID id, const char* kind);
    bool readBack(ContainerChildItem& entry);
    const char* line(const char* redo, const char* undo) const { return m_forward ? redo : undo; }

    BUndoData& d;
    bool m_forward;
    AutoUser& m_user;
    bool m_writing = false;
    bool m_wrote = false;
    QSet<DbID> m_written;
    // What takes back each metadata node change of the writing pass (child
    // lists, version counts), in the order made.
    QList<std::function<void()>> m_metaBack;
    QSet<DbID> m_writtenMasters;
    // The path nodes masterFilesChanged loaded, each once.
    QSet<DbID> m_loadedFolders;
    // One m_mastersMoved entry's file move in this replay.
    struct FileMove
    {
        DbID master;
        DbID folder; // the Paths id the files went to
        BString arrived; // where the master file lies now
        bool masterMoved = false;
        QList<QPair<QString, QString>> files;
    };
    QList<FileMove> m_moves;
    // The notes of the files moveMasterFiles moved, which the transaction
    // that files them deletes (a stopped program leaves them for the next
    // opening of the catalog).
    QList<qint64> m_notes;
};

template <class T>
AssetPtr<T> UndoReplay::fetch(DbID id, const char* kind)
{
    AssetPtr<T> asset;
    if constexpr (std::is_same<T, ImageMasterAsset>::value) {
        // A master the allocator holds is found without reading the kind of
        // its id first; one it does not hold is read as the manager would.
        auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
        asset = masters ? masters->findAsset(id) : AssetManager::instance()->getAsset(id, kind);
    } else {
        asset = AssetManager::instance()->getAsset(id, kind);
    }
    if (!asset || asset->waitBlock(m_user) != 0 || !asset->valid())
        return AssetPtr<T>();
    return asset;
}

AssetPtr<ContainerAsset> UndoReplay::folder(DbID id)
{
    if (m_writing)
        m_written.insert(id);
    return fetch<ContainerAsset>(id, nullptr);
}

void UndoReplay::reloadFolders()
{
    m_writing = false;
    for (const DbID& id : qAsConst(m_written)) {
        const AssetPtr<ContainerAsset> asset = folder(id);
        if (!asset || !matchContainerToRows(asset, m_user))
            qWarning() << "BUndoData::reloadFolders: cannot read folder" << id.row() << "of catalog" << id.catalog();
    }
}

bool UndoReplay::readBack(ContainerChildItem& entry)
{
    return CatalogTables::instance().containerTable().getItemByHid(entry);
}

bool UndoReplay::pass(bool writing)
{
    m_writing = writing;
    m_wrote = m_wrote || writing;
    return m_forward ? forwardSteps() : backwardSteps();
}

bool UndoReplay::forwardSteps()
{
    if (!childrenChanged())
        return false;
    if (!d.m_firstRedo) {
        if (!entriesAdded(d.m_entriesAdded, true) || !containersAdded(true)
            || !entriesReparented(d.m_entriesMoved, true, true)
            || !entriesReparented(d.m_entriesReparented, true, false) || !containersRemoved(true)
            || !entriesAdded(d.m_entriesDropped, false) || !mastersMoved() || !pathsAdded(true) || !thumbsAndSettings(true) || !metaDataRemoved(true) || !versionsRemoved(true))
            return false;
        if (!d.m_associationsAdded.isEmpty())
            qDebug("Redoing associations added");
        if (!associations(d.m_associationsAdded, true, "Rolling back transaction"))
            return false;
        if (!d.m_associationsRemoved.isEmpty())
            qDebug("redoing associations removed");
        if (!associations(d.m_associationsRemoved, false, "Rolling back transaction") || !mastersRemoved(true)
            || !toggledStacks())
            return false;
    }
    return masterFilesChanged(true) && associationsMoved() && versionsChanged(true);
}

bool UndoReplay::backwardSteps()
{
    return childrenChanged() && entriesAdded(d.m_entriesAdded, false) && containersRemoved(false)
        && entriesReparented(d.m_entriesReparented, false, false) && containersAdded(false)
        && entriesReparented(d.m_entriesMoved, false, true) && entriesAdded(d.m_entriesDropped, true) && mastersMoved()
        && mastersRemoved(false)
        && masterFilesChanged(false)
        && versionsRemoved(false)
        && thumbsAndSettings(false) && metaDataRemoved(false)
        && associations(d.m_associationsAdded, false, "Problem undoing associationsAdded") && associationsMoved()
        && pathsAdded(false) && associations(d.m_associationsRemoved, true, nullptr) && versionsChanged(false) && toggledStacks();
}

bool UndoReplay::childrenChanged()
{
    for (const auto& pair : qAsConst(d.m_childrenChanged)) {
        const AssetPtr<ContainerAsset> parent = folder(pair.first.id);
        if (!parent)
            return false;
        if (!m_writing)
            continue;
        ContainerChildItem row = m_forward ? pair.second : pair.first;
        // updateChild replaces the member and writes its row; a failed write
        // leaves the map as it was.
        if (!parent->updateChild(row))
            return false;
    }
    return true;
}

bool UndoReplay::entriesAdded(const QList<QPair<HID, DbID>>& entries, bool restore)
{
    ContainerTable& table = CatalogTables::instance().containerTable();
    QMap<DbID, QList<ContainerChildItem>> byFolder;
    QList<DbID> order;
    for (const auto& pair : entries) {
        if (!folder(pair.second)) {
            qDebug("%s", line("Redo Copy/Move can't get container", "Undo Copy/Move can't get container"));
            return false;
        }
        if (!m_writing)
            continue;
        ContainerChildItem entry;
        entry.hid = pair.first;
        entry.id = pair.second;
        entry.type = 2;
        const bool changed = restore ? table.unRemoveHID(pair.first) : table.removeHID(pair.first);
        if (!changed || (restore && !readBack(entry))) {
            qDebug("%s", line("Redo Copy/Move remove version", "Undo Copy/Move remove version"));
            return false;
        }
        entry.id = pair.second;
        if (!byFolder.contains(pair.second))
            order.append(pair.second);
        byFolder[pair.second].append(entry);
    }
    for (const DbID& id : qAsConst(order)) {
        const AssetPtr<ContainerAsset> target = folder(id);
        QList<ContainerChildItem>& entries = byFolder[id];
        const bool ok = restore ? target->addChildren(entries, true, true) : target->removeChildrenRefs(entries, true, true);
        if (!ok)
            return false;
    }
    return true;
}

bool UndoReplay::containersAdded(bool restore)
{
    CatalogTables& tables = CatalogTables::instance();
    QMap<DbID, QList<ContainerChildItem>> byParent;
    for (auto it = d.m_containersAdded.cbegin(); it != d.m_containersAdded.cend(); ++it) {
        if (!folder(it.value().first)) {
            qDebug("%s", line("Redo Copy/Move can't get target container", "Undo Copy/Move can't get target container"));
            return false;
        }
        if (!m_writing)
            continue;
        ContainerChildItem entry;
        entry.hid = it.value().second;
        if (!restore && !readBack(entry)) {
            qDebug("Undo Copy/Move getItemByHid");
            return false;
        }
        const bool row = restore ? tables.containerTable().unRemoveHID(entry.hid) : tables.containerTable().removeHID(entry.hid);
        if (!row) {
            qDebug("%s", line("Redo Copy/Move remove containerhid", "Undo Copy/Move remove containerhid"));
            return false;
        }
        const bool info = restore ? tables.containerInfoTable().unRemoveID(it.key()) : tables.containerInfoTable().removeID(it.key());
        if (!info) {
            qDebug("%s", line("Redo Copy/Move remove container info", "Undo Copy/Move remove container info"));
            return false;
        }
        if (restore && !readBack(entry)) {
            qDebug("Redo Copy/Move getItemByHid");
            return false;
        }
        entry.id = it.value().first;
        byParent[it.value().first].append(entry);
    }
    for (auto it = byParent.begin(); it != byParent.end(); ++it) {
        const AssetPtr<ContainerAsset> parent = folder(it.key());
        const bool ok = restore ? parent->addChildren(it.value(), true, true) : parent->removeChildrenRefs(it.value(), true, true);
        if (!ok)
            return false;
    }
    return true;
}

bool UndoReplay::entriesReparented(const QMap<HID, QPair<DbID, DbID>>& moves, bool forward, bool isMoved)
{
    QList<ContainerChildItem> run;
    QPair<DbID, DbID> runFolders;
    const auto flush = [&]() {
        if (run.isEmpty())
            return true;
        const AssetPtr<ContainerAsset> from = folder(runFolders.first);
        const AssetPtr<ContainerAsset> to = folder(runFolders.second);
        const bool ok = from && to && from->removeChildrenRefs(run, true, true) && to->addChildren(run, true, true);
        run.clear();
        return ok;
    };
    // Every entry's row in a few statements: each is written only after it
    // was read, so reading them all first reads the same rows. As one read
    // alone, an entry without a live row stays as given.
    QHash<HID, ContainerChildItem> rows;
    const bool read =
        moves.isEmpty() || CatalogTables::instance().containerTable().getItemsByHid(moves.keys(), rows);
    const auto rowOf = [&rows, read](ContainerChildItem& entry) {
        const auto known = rows.constFind(entry.hid);
        if (known != rows.cend())
            entry = known.value();
        return read;
    };
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        const QPair<DbID, DbID> folders =
            forward ? it.value() : qMakePair(it.value().second, it.value().first);
        const bool haveFrom = bool(folder(folders.first));
        const bool haveTo = haveFrom && bool(folder(folders.second));
        if (!haveFrom || !haveTo) {
            if (isMoved)
                qDebug("%s", !haveFrom ? line("Redo Copy/Move can't get O parent container/c",
                                              "Undo Copy/Move can't get O parent container/c")
                                       : line("Redo Copy/Move can't get t parent container/c",
                                              "Undo Copy/Move can't get t parent container/c"));
            else
                qDebug("%s", line("Redo Copy/Move can't get restore parent container",
                                  "Undo Copy/Move can't get restore parent container"));
            if (m_forward)
                d.m_firstRedo = false;
            return false;
        }
        if (!m_writing) {
            // A container moving with its entry (a stack) is loaded now: its
            // parent changes in the writing pass.
            ContainerChildItem entry;
            entry.hid = it.key();
            if (rowOf(entry) && entry.type == 4 && !folder(entry.childID))
                return false;
            continue;
        }
        if (folders != runFolders && !flush())
            return false;
        runFolders = folders;
        ContainerChildItem entry;
        entry.hid = it.key();
        if (!rowOf(entry))
            return false;
        if (entry.type == 4 && !reparentContainer(entry.childID, folders.second))
            return false;
        entry.id = folders.second;
        run.append(entry);
    }
    return !m_writing || flush();
}

bool UndoReplay::reparentContainer(const DbID& child, const DbID& parent)
{
    ContainerInfoTable& table = CatalogTables::instance().containerInfoTable();
    ContainerItem info;
    info.id = child;
    if (!table.getItem(info)) {
        qDebug("%s", line("Redo Copy/Move can't read moved container", "Undo Copy/Move can't read moved container"));
        return false;
    }
    if (info.parentID == parent)
        return true;
    info.parentID = parent;
    if (!table.updateItem(info))
        return false;
    const AssetPtr<ContainerAsset> asset = folder(child);
    const AssetPtr<ContainerAsset> holder = folder(parent);
    if (!asset || !holder)
        return false;
    asset->setParentContainer(holder);
    return true;
}

bool UndoReplay::containersRemoved(bool remove)
{
    CatalogTables& tables = CatalogTables::instance();
    for (auto it = d.m_containersRemoved.cbegin(); it != d.m_containersRemoved.cend(); ++it) {
        const AssetPtr<ContainerAsset> parent = folder(it.value().first);
        if (!parent) {
            qDebug("%s", line("Redo Copy/Move can't get restore parent container",
                              "Undo Copy/Move can't get restore parent container"));
            return false;
        }
        if (!m_writing)
            continue;
        const HID hid = it.value().second;
        if (!(remove ? tables.containerTable().removeHID(hid) : tables.containerTable().unRemoveHID(hid))) {
            qDebug("%s", line("Redo Copy/Move remove containerhid", "Undo Copy/Move remove containerhid"));
            return false;
        }
        if (!(remove ? tables.containerInfoTable().removeID(it.key()) : tables.containerInfoTable().unRemoveID(it.key()))) {
            qDebug("%s", line("Redo Copy/Move remove container info", "Undo Copy/Move remove container info"));
            return false;
        }
        ContainerChildItem entry;
        entry.hid = hid;
        entry.childID = it.key();
        entry.id = it.value().first;
        entry.type = 4;
        if (!remove && !readBack(entry)) {
            qDebug("Undo Copy/Move restoring removed containers");
            return false;
        }
        entry.id = it.value().first;
        QList<ContainerChildItem> one{entry};
        if (!(remove ? parent->removeChildrenRefs(one, true, true) : parent->addChildren(one, true, true)))
            return false;
    }
    return true;
}

bool UndoReplay::versionsRemoved(bool remove)
{
    CatalogTables& tables = CatalogTables::instance();
    for (auto it = d.m_versionsRemoved.cbegin(); it != d.m_versionsRemoved.cend(); ++it) {
        const AssetPtr<ImageMasterAsset> master = fetch<ImageMasterAsset>(it.value().first, nullptr);
        if (!master) {
            qDebug("Undo remove version can't get image master asset");
            return false;
        }
        const AssetPtr<ContainerAsset> parent = folder(it.value().second);
        if (!parent) {
            qDebug("Undo remove version can't get container asset");
            return false;
        }
        if (!m_writing)
            continue;
        const DbID version = it.key().first;
        ContainerChildItem entry;
        entry.hid = it.key().second;
        entry.childID = version;
        entry.id = it.value().second;
        entry.type = 2;
        entry.master = it.value().first;
        // The table results are not checked: a row already in the wanted
        // state is as good as one put there now.
        // A version entered elsewhere too loses this entry only, as its
        // removal left it; its row and settings are not touched then.
        if (remove) {
            tables.containerTable().removeHID(entry.hid);
            QList<ContainerChildItem> one{entry};
            parent->removeChildrenRefs(one, true, true);
            if (tables.containerTable().countVersionRefs(version) == 0) {
                tables.versionTable().removeID(version);
                master->removeVersion(version);
            }
        } else {
            const bool versionGone = !tables.versionTable().isIDValid(version);
            if (versionGone)
                tables.versionTable().unRemoveID(version);
            tables.containerTable().unRemoveHID(entry.hid);
            readBack(entry);
            entry.id = it.value().second;
            QList<ContainerChildItem> one{entry};
            parent->addChildrenRefs(one, true);
            if (versionGone)
                master->appendVersion(version);
        }
    }
    return true;
}

bool UndoReplay::toggledStacks()
{
    if (d.m_toggledStacks.isEmpty())
        return true;
    qDebug("%s", line("redoing toggled stacks", "undoing toggled stacks"));
    for (const DbID& id : qAsConst(d.m_toggledStacks)) {
        const AssetPtr<ContainerAsset> stack = folder(id);
        if (!stack) {
            qDebug("%s", line("Stack asset not valid redoing toggled stacks", "Stack asset not valid undoing toggled stacks"));
            return false;
        }
        if (!m_writing)
            continue;
        const bool open = !stack->item().open;
        if (!stack->setOpen(open, true, true))
            return false;
        stack->sendAssetChanged();
        SnooperHub::postStackStateChanged(id, open);
    }
    return true;
}

bool UndoReplay::thumbsAndSettings(bool remove)
{
    if (!m_writing)
        return true;
    CatalogTables& tables = CatalogTables::instance();
    for (const DbID& id : qAsConst(d.m_thumbsRemoved))
        if (!(remove ? tables.thumbTable().removeID(id) : tables.thumbTable().unRemoveID(id)))
            return false;
    for (const DbID& id : qAsConst(d.m_settingsRemoved))
        if (!(remove ? tables.newSettingsTable().removeID(id) : tables.newSettingsTable().unRemoveID(id)))
            return false;
    return true;
}

bool UndoReplay::metaDataRemoved(bool remove)
{
    if (!m_writing || d.m_metaDataRemoved.isEmpty())
        return true;
    BrowseTable& browse = CatalogTables::instance().browseTable();
    QList<HID> rows;
    for (auto it = d.m_metaDataRemoved.begin(); it != d.m_metaDataRemoved.end(); ++it) {
        // Every row live for the version now goes: the ones recorded may
        // have been deleted and filed again by a replay since.
        if (remove) {
            QList<HID> live;
            if (!browse.getVersionData(it.key(), live))
                return false;
            it.value() = live;
        }
        rows += it.value();
    }
    if (!browse.setDataRemoved(rows, remove, true)) {
        qDebug("Problem removing version's meta data");
        return false;
    }
    return true;
}

bool UndoReplay::mastersRemoved(bool remove)
{
    if (!m_writing)
        return true;
    CatalogTables& tables = CatalogTables::instance();
    for (const DbID& id : qAsConst(d.m_mastersRemoved)) {
        const bool ok = remove ? tables.masterTable().removeID(id) && tables.masterFileTable().removeID(id)
                               : tables.masterTable().unRemoveID(id) && tables.masterFileTable().unRemoveID(id);
        if (!ok) {
            qDebug("%s", line("Problems redoing remove master", "Problems undoing remove master"));
            return false;
        }
    }
    return true;
}

bool UndoReplay::associations(const QMap<DbID, MetaVersionList>& lists, bool restore, const char* failure)
{
    if (lists.isEmpty())
        return true;
    if (m_writing) {
        BrowseTable& browse = CatalogTables::instance().browseTable();
        for (MetaVersionList list : lists) {
            if (!browse.setVersionsRemoved(list, !restore, true)) {
                if (failure)
                    qDebug("%s", failure);
                return false;
            }
        }
    }
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        const BString path = MetaDataAsset::pathFromID(it.key());
        AssetPtr<MetaDataAsset> node;
        if (!path.isEmpty()) {
            node = AssetPtr<MetaDataAsset>(AssetManager::instance()->getAsset(path, "metadata", DbID(it.key().catalog(), 0)));
            if (node && (node->waitBlock(m_user) != 0 || !node->valid()))
                node = AssetPtr<MetaDataAsset>();
        }
        if (!node) {
            if (!m_forward && !restore)
                qDebug("MDA is null during undo");
            continue;
        }
        if (!m_writing)
            continue;
        const bool told = restore ? node->notifyVersionsAdded(it.value()) : node->notifyVersionsRemoved(it.value());
        if (!told)
            break;
        const MetaVersionList list = it.value();
        m_metaBack.append([node, list, restore]() {
            restore ? node->notifyVersionsRemoved(list) : node->notifyVersionsAdded(list);
        });
    }
    return true;
}

bool UndoReplay::versionsChanged(bool after)
{
    VersionTable& table = CatalogTables::instance().versionTable();
    for (auto it = d.m_versionsChanged.cbegin(); it != d.m_versionsChanged.cend(); ++it) {
        const AssetPtr<VersionAsset> version = fetch<VersionAsset>(it.key(), "");
        if (!version || !m_writing)
            continue;
        VersionTableItem row = after ? it.value().second : it.value().first;
        if (!table.updateItem(row))
            return false;
        version->versionItem = row;
        version->sendAssetChanged();
    }
    return true;
}

bool UndoReplay::masterFilesChanged(bool after)
{
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    for (auto it = d.m_masterFilesChanged.cbegin(); it != d.m_masterFilesChanged.cend(); ++it) {
        const AssetPtr<ImageMasterAsset> master = fetch<ImageMasterAsset>(it.key(), nullptr);
        if (!master)
            continue;
        const BaseAssetPtr folder = master->pathAsset();
        MasterFileTableItem row = after ? it.value().second : it.value().first;
        // A folder the row moves the master to is loaded before the writing
        // pass: the master's path is read from it as soon as the key changes.
        if (!m_writing && row.path.id.isComplete() && (!folder || row.path.id != folder->id())
            && !m_loadedFolders.contains(row.path.id)) {
            if (!fetch<PathAsset>(row.path.id, nullptr))
                return false;
            m_loadedFolders.insert(row.path.id);
        }
        if (!folder || !m_writing)
            continue;
        // The frame holds the master's data mutex since before the
        // transaction: the row and the key change together for its holders.
        m_writtenMasters.insert(master->id());
        if (!table.updateItem(row))
            return false;
        // The row names the folder it moves to (a move between folders).
        master->rekey(row.filename, row.path.id.isComplete() ? row.path.id : folder->id());
        pointReader(*master);
    }
    return true;
}

void UndoReplay::pointReader(ImageMasterAsset& master)
{
    const AssetPtr<CameraReaderAsset> reader = master.existingCameraReaderAsset();
    if (!reader)
        return;
    std::lock_guard<std::recursive_mutex> locker(reader->readerLock);
    if (reader->reader)
        reader->reader->path = master.filePathName();
}

QList<DbID> UndoReplay::mastersToLock() const
{
    QMap<DbID, bool> ids; // sorted, each once
    for (auto it = d.m_masterFilesChanged.cbegin(); it != d.m_masterFilesChanged.cend(); ++it)
        ids.insert(it.key(), true);
    for (const FileMove& move : m_moves)
        if (move.masterMoved)
            ids.insert(move.master, true);
    return ids.keys();
}

bool UndoReplay::moveMasterFiles()
{
    if (!mastersMovedRuns())
        return true;
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    // Each folder is listed once for the whole replay, on disk and in the
    // catalog.
    CopyMoveDBCommand::FolderListings listings;
    QMap<DbID, QSet<QString>> masterNames;
    struct Planned
    {
        DbID master;
        DbID folder;
        BString source;
        BString arrived;
        QList<QPair<QString, QString>> files;
    };
    // Every group is planned first and all are noted in one go (one
    // commit), then moved as planned.
    QList<Planned> plans;
    QList<movesinflight::File> notes;
    QSet<QString> taken;
    for (auto it = d.m_mastersMoved.cbegin(); it != d.m_mastersMoved.cend(); ++it) {
        const QPair<DbID, BString>& from = m_forward ? it.value().first : it.value().second;
        const QPair<DbID, BString>& to = m_forward ? it.value().second : it.value().first;
        Planned plan{it.key(), to.first, from.second, to.second, {}};
        auto names = masterNames.find(from.first);
        if (names == masterNames.end()) {
            const QStringList stored = table.liveFileNames(from.first);
            names = masterNames.insert(from.first, QSet<QString>(stored.cbegin(), stored.cend()));
        }
        CopyMoveDBCommand::GroupMove group;
        group.listings = &listings;
        group.renameToTarget = true;
        group.planOnly = true;
        group.taken = &taken;
        // A file the catalog holds as a master of its own stays behind.
        const QSet<QString>& masters = names.value();
        group.isMaster = [&masters](const QString& path) { return masters.contains(QFileInfo(path).fileName()); };
        BString source = plan.source;
        BString arrived = plan.arrived;
        CopyMoveDBCommand::CopySimilarFiles(source, arrived, &group);
        plan.files = group.planned;
        const QString masterFile = QFileInfo(plan.source.toQString()).absoluteFilePath();
        for (const auto& file : qAsConst(plan.files))
            notes.append(movesinflight::File{plan.master, file.first, file.second,
                                             QFileInfo(file.first).absoluteFilePath() == masterFile});
        plans.append(plan);
    }
    if (!notes.isEmpty()) {
        m_notes = movesinflight::note(d.m_catalog, notes);
        if (m_notes.isEmpty()) {
            qWarning() << "BUndoData::replay: the" << notes.size() << "files to move cannot be noted; nothing moves";
            return false;
        }
    }
    for (const Planned& plan : qAsConst(plans)) {
        FileMove move;
        move.master = plan.master;
        move.folder = plan.folder;
        move.arrived = plan.arrived;
        BString source = plan.source;
        CopyMoveDBCommand::GroupMove group;
        group.listings = &listings;
        group.plan = &plan.files;
        const int result = plan.files.isEmpty() ? 0 : CopyMoveDBCommand::CopySimilarFiles(source, move.arrived, &group);
        move.masterMoved = group.masterMoved;
        move.files = group.moved;
        m_moves.append(move);
        if (result == CopyMoveDBCommand::GaveUp) {
            if (m_forward) {
                qDebug("Failure to move origianl file");
                continue;
            }
            qDebug("Failure to move original file");
            return false;
        }
    }
    return true;
}

bool UndoReplay::mastersMoved()
{
    if (!mastersMovedRuns())
        return true;
    for (auto it = d.m_mastersMoved.cbegin(); it != d.m_mastersMoved.cend(); ++it) {
        if (!fetch<ImageMasterAsset>(it.key(), nullptr)) {
            qDebug("Could get/validate master during undo master move");
            return false;
        }
    }
    if (!m_writing)
        return true;
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    QMap<DbID, PathTableItem> folders; // each destination's node read once
    // The row follows the file: a master left behind keeps its row, and one
    // that arrived under a numbered name is filed under that name.
    for (const FileMove& move : qAsConst(m_moves)) {
        if (!move.masterMoved)
            continue;
        const AssetPtr<ImageMasterAsset> master = fetch<ImageMasterAsset>(move.master, nullptr);
        if (!master)
            return false;
        m_writtenMasters.insert(move.master);
        MasterFileTableItem row = table.getItem(move.master);
        if (!row.id.isComplete()) {
            qWarning() << "BUndoData::mastersMoved: no file row for master" << move.master.row();
            return false;
        }
        auto folder = folders.find(move.folder);
        if (folder == folders.end()) {
            row.setPathID(move.folder, true);
            folder = folders.insert(move.folder, row.path);
        }
        row.path = folder.value();
        row.setFilename(QFileInfo(move.arrived.toQString()).fileName());
        if (!table.updateItem(row))
            return false;
        master->rekey(row.filename, move.folder);
        pointReader(*master);
    }
    return true;
}

void UndoReplay::reloadMasters()
{
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    for (const DbID& id : qAsConst(m_writtenMasters)) {
        const AssetPtr<ImageMasterAsset> master(AssetManager::instance()->getAsset(id, nullptr));
        const MasterFileTableItem row = table.getItem(id);
        if (!master || !row.id.isComplete()) {
            qWarning() << "BUndoData::reloadMasters: cannot read master" << id.row() << "of catalog" << id.catalog();
            continue;
        }
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->rekey(row.filename, row.path.id);
        pointReader(*master);
    }
}

void UndoReplay::reloadWritten()
{
    if (!m_wrote)
        return;
    reloadFolders();
    reloadMasters();
    for (auto back = m_metaBack.crbegin(); back != m_metaBack.crend(); ++back)
        (*back)();
    m_metaBack.clear();
    m_wrote = false;
}

void UndoReplay::recover()
{
    reloadWritten();
    QList<QPair<QString, QString>> files;
    for (const FileMove& move : qAsConst(m_moves))
        files += move.files;
    m_moves.clear();
    if (!files.isEmpty()) {
        qWarning() << "BUndoData::replay: putting back" << files.size() << "moved files";
        CopyMoveDBCommand::MoveBack(files);
    }
    if (!movesinflight::forget(d.m_catalog, m_notes))
        qWarning() << "BUndoData::replay: the notes of moves taken back stay for the next opening";
    m_notes.clear();
}

void UndoReplay::keepMoves()
{
    for (const FileMove& move : qAsConst(m_moves)) {
        if (!move.masterMoved)
            continue;
        auto& entry = d.m_mastersMoved[move.master];
        (m_forward ? entry.second : entry.first).second = move.arrived;
    }
}

AssetPtr<MetaDataAsset> UndoReplay::node(const DbID& id)
{
    // A removed node has no live path: read it whatever its state.
    BString path = MetaDataAsset::pathFromID(id);
    if (path.isEmpty()) {
        BSqlQuery query(DbIndex(id.catalog()), false);
        query.prepare(QStringLiteral("SELECT path FROM MetaData WHERE id = ?"));
        query.addBindValue(qint64(id.row()));
        if (query.exec() && query.next())
            path = BString(query.value(0).toString());
    }
    if (path.isEmpty())
        return AssetPtr<MetaDataAsset>();
    AssetPtr<MetaDataAsset> asset(AssetManager::instance()->getAsset(path, "metadata", DbID(id.catalog(), 0)));
    if (asset && !asset->valid() && asset->waitBlock(m_user) != 0)
        return AssetPtr<MetaDataAsset>();
    return asset;
}

bool UndoReplay::pathsAdded(bool restore)
{
    if (d.m_pathsAdded.isEmpty())
        return true;
    MetaDataTable& table = CatalogTables::instance().metaDataTable();
    if (restore) {
        qDebug("KeywordCommand: Unremoving Paths");
        if (m_writing) {
            for (const DbID& id : qAsConst(d.m_pathsAdded)) {
                if (!table.setRemoved(id, false)) {
                    qDebug("Problem unremoving: %llu", static_cast<unsigned long long>(id.row()));
                    qDebug("Rolling back transaction");
                    return false;
                }
            }
        }
    }
    for (const DbID& id : qAsConst(d.m_pathsAdded)) {
        const AssetPtr<MetaDataAsset> child = node(id);
        if (!child || !m_writing)
            continue;
        const MetaTableItem row = child->node();
        const AssetPtr<MetaDataAsset> parent = node(row.parent);
        if (!parent)
            continue;
        MetaChildItem entry;
        entry.clear();
        entry.id = id;
        entry.name = row.getLastNameInPath();
        entry.type = row.type;
        entry.versionCount = child->versionCount();
        if (restore)
            parent->addChild(entry, true);
        else
            parent->removeChild(entry, true);
        m_metaBack.append([parent, entry, restore]() {
            restore ? parent->removeChild(entry, true) : parent->addChild(entry, true);
        });
    }
    if (!restore && m_writing) {
        for (const DbID& id : qAsConst(d.m_pathsAdded)) {
            if (!table.setRemoved(id, true)) {
                qDebug("Problem undoing pathsAdded");
                return false;
            }
        }
    }
    return true;
}

bool UndoReplay::associationsMoved()
{
    if (!m_writing)
        return true;
    BrowseTable& browse = CatalogTables::instance().browseTable();
    for (auto it = d.m_associationsMoved.cbegin(); it != d.m_associationsMoved.cend(); ++it) {
        BrowseTableItem row;
        row.hid = it.key();
        const QPair<DbID, QString>& to = m_forward ? it.value().second : it.value().first;
        if (!browse.getChildItem(row) || !browse.moveItem(row, to.first, to.second, true)) {
            qDebug("Problems redoing m_associationsMoved");
            return false;
        }
    }
    return true;
}

void UndoReplay::queueSidecars()
{
    if (d.m_xmpMasters.isEmpty())
        return;
    const bool tmp = d.m_catalog == DbManager::s_tmpDb;
    if (!m_forward && !tmp && globals && !globals->doAllowCatalogXMPCreation)
        return;
    CatalogTables::instance().bxmpExportTable().addMasters(d.m_xmpMasters, tmp);
}

bool UndoReplay::run()
{
    if (!pass(false) || !moveMasterFiles())
        return false;
    std::vector<AssetPtr<ImageMasterAsset>> lockedMasters;
    std::vector<std::unique_lock<std::recursive_mutex>> masterLocks;
    for (const DbID& id : mastersToLock()) {
        AssetPtr<ImageMasterAsset> master(AssetManager::instance()->getAsset(id, nullptr));
        if (!master)
            continue;
        masterLocks.emplace_back(master->dataLock);
        lockedMasters.push_back(std::move(master));
    }
    // Begun at once: the writing pass reads every row back before it
    // writes, and outside a begun transaction each read locks on its own.
    // Its assets were all fetched by the preparing pass, so it waits for no
    // load while the transaction keeps the other threads out.
    BSqlTransaction transaction(DbIndex(d.m_catalog), true);
    if (!transaction.transaction(true)) {
        qWarning() << "BUndoData::replay: no write transaction on catalog" << d.m_catalog;
        return false;
    }
    // The files go back after the masters are unlocked (recover()): that
    // may ask the user.
    if (!pass(true)) {
        transaction.rollback();
        reloadWritten();
        return false;
    }
    queueSidecars();
    if (!movesinflight::forget(d.m_catalog, m_notes + d.m_movesInFlight)
        || (d.m_inTransaction && !d.m_inTransaction())) {
        transaction.rollback();
        reloadWritten();
        return false;
    }
    if (!transaction.commit()) {
        qWarning() << "BUndoData::replay: commit failed on catalog" << d.m_catalog;
        reloadWritten();
        return false;
    }
    return true;
}

bool replayRecord(BUndoData& record, bool forward)
{
    AutoUser user;
    UndoReplay replay(record, forward, user);
    bool done = false;
    try {
        done = replay.run();
    } catch (const std::exception& error) {
        qWarning() << "BUndoData::replay:" << error.what();
    } catch (...) {
        qWarning() << "BUndoData::replay: a table or asset operation failed";
    }
    if (!done) {
        replay.recover();
        return false;
    }
    replay.keepMoves();
    if (!record.m_xmpMasters.isEmpty())
        XmpManager::instanceTarvel()->itemAdded();
    return true;
}

} // namespace

bool BUndoData::redo()
{
    if (!replayRecord(*this, true))
        return false;
    m_firstRedo = false;
    return true;
}

bool BUndoData::undo()
{
    return replayRecord(*this, false);
}
