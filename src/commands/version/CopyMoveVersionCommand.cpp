// The copy and move of versions into a catalog folder. The constructor plans
// (which entries travel, which files follow), loads and checks every asset it
// needs, then writes the rows inside one transaction and moves or copies the
// files; a failure rolls the rows back and puts the files back, so a command
// that never reaches the history leaves nothing behind.
//
// Rows follow files: a moved master's file row is written in the same
// transaction after its file moved, under the name it arrived with (a name
// taken in the destination gives a numbered one), and its key and reader
// path change only after the commit.
#include "commands/version/VersionCommands.h"
#include "commands/undo/CatalogGate.h"

#include "cameras/base/CameraReader.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ExifTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MovesInFlight.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/MetaCountingAsset.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/joined/VersionTable.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/undo/LoadedContainer.h"
#include "commands/undo/VersionChangeSets.h"
#include "core/base/BUuid.h"
#include "core/state/UserPrompt.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/NewSettingsItem.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QReadLocker>
#include <QSqlError>
#include <QSet>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int kVersionFileAttempts = 5;
constexpr int kVersionFilePauseMs = 1000;
// The code thrown when the user stops the file pass.
constexpr int kVersionFilesCancelled = 3;

[[noreturn]] void copyMoveVersionFail(int code, const char* line)
{
    qDebug("%s", line);
    throw code;
}

// Deletes notes of moves that were taken back or never began; one that
// stays is settled again at the catalog's next opening.
void copyMoveVersionForget(quint64 catalog, const QList<qint64>& notes)
{
    if (!movesinflight::forget(catalog, notes))
        qWarning() << "CopyMoveVersionCommand: the notes of" << notes.size()
                   << "moves stay for the next opening of catalog" << catalog;
}

QString copyMoveVersionText(const char* text)
{
    return QCoreApplication::translate("CopyMoveVersionCommand", text);
}

QString copyMoveVersionMessage(int code)
{
    switch (code) {
    case 10:
        return copyMoveVersionText("Unable to complete the action.  The destination folder does not exist.");
    case 11:
        return copyMoveVersionText("Unable to complete the action.  The destination was not a valid folder.");
    case 12:
        return copyMoveVersionText("Unable to complete the action.  The destination folder is read-only.");
    default:
        return copyMoveVersionText("Unable to complete the action. The versions were not moved or copied.");
    }
}

bool copyMoveVersionComplete(const DbID& id)
{
    return id.catalog() != 0 && id.row() != 0;
}

// A file operation retried with a pause after each failed attempt.
template <class Operation>
bool copyMoveVersionRetry(Operation operation)
{
    for (int attempt = 0; attempt < kVersionFileAttempts; ++attempt) {
        if (operation())
            return true;
        CopyMoveDBCommand::pause(kVersionFilePauseMs);
    }
    return false;
}

bool copyMoveVersionRename(const QString& from, const QString& to)
{
    return copyMoveVersionRetry([&]() { return CopyMoveDBCommand::fileOperations().rename(from, to); });
}

bool copyMoveVersionRemove(const QString& path)
{
    return copyMoveVersionRetry([&]() {
        qDebug().noquote() << "trying to remove" << ('"' + path + '"');
        return CopyMoveDBCommand::fileOperations().remove(path);
    });
}

bool copyMoveVersionCopy(const QString& from, const QString& to)
{
    return copyMoveVersionRetry([&]() {
        qDebug().noquote() << "trying to re-copy" << ('"' + from + '"') << "\t\tto:" << ('"' + to + '"');
        return CopyMoveDBCommand::fileOperations().copy(from, to);
    });
}

// The disk folder of a path asset, with a trailing "/"; empty when none.
QString copyMoveVersionFolderOf(const BaseAssetPtr& node)
{
    auto* path = dynamic_cast<PathAsset*>(node.get());
    if (!path)
        return QString();
    QReadLocker reading(&PathAsset::s_rwlock);
    const QString folder =
        DbManager::instance()->expandFilesystemPath(DbIndex(node->id().catalog()), path->getPath()).toQString();
    return folder.isEmpty() ? folder : (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// A path node of the target, loaded; throws 1 when it cannot be.
BaseAssetPtr copyMoveVersionPathNode(const DbID& id, AutoUser& user)
{
    BaseAssetPtr node(AssetManager::instance()->getAsset(id, nullptr));
    if (!node) {
        qDebug("CopyMoveVersionCommand failed to get path asset %lld:%lld", static_cast<long long>(id.catalog()),
               static_cast<long long>(id.row()));
        throw 1;
    }
    if (node->waitBlock(user) != 0 || !node->valid())
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to validate target's path asset");
    return node;
}

// A master's file row moves to a folder after its file did.
struct CopyMoveRetarget
{
    DbID version; // the selected version, whose change set records it
    DbID folder;  // the Paths id the file goes to
    QString source;
};

} // namespace

struct CopyMoveVersionCommand::Work
{
    DbID target;
    bool keepStacks = false;
    bool move = false;
    bool bound = false;
    AssetPtr<ContainerAsset> targetAsset;
    ContainerItem targetItem;
    BaseAssetPtr targetStorage; // the target's own path asset: previews go below it
    QString destinationFolder;  // ends with "/"
    bool destinationChecked = false;
    QMap<DbID, ContainerChildItem> targetChildren;
    QMultiMap<DbID, ContainerChildItem> pending;
    QSet<HID> pendingHids;
    QList<DbID> plannedMasters;
    int duplicateCount = 0;
    QMultiMap<DbID, QString> files;
    QSet<QPair<DbID, QString>> listed;
    QList<DbID> keptStacks;
    QList<ContainerChildItem> targetsToDrop;
    QMap<DbID, CopyMoveRetarget> retargets;
    // (master, new master file path) of masters a copy made.
    QList<QPair<DbID, QString>> newMasters;
    // The new file row of each retargeted master, for its key after the commit.
    QMap<DbID, MasterFileTableItem> movedRows;
    // Every asset the writing steps use, loaded before the transaction.
    QMap<DbID, AssetPtr<VersionAsset>> versions;
    QMap<DbID, AssetPtr<ImageMasterAsset>> masters;
    QMap<DbID, AssetPtr<ContainerAsset>> containers;
    QList<BaseAssetPtr> held;
    // What the file pass did, in the order done.
    QList<QPair<QString, QString>> moved;
    QList<QPair<QString, QString>> copied;
    // The file pass, planned before the transaction: (entry's version,
    // source, destination) in the order to be done.
    struct PlannedFile
    {
        DbID version;
        QString source;
        QString destination;
    };
    QList<PlannedFile> planned;
    // The notes of the planned moves (see movesinflight), deleted with the
    // transaction that files them.
    QList<qint64> notes;
    // The selection's versions, found with one read, and the entries read
    // by handle: a master version's entry is asked for twice.
    QHash<DbID, AssetPtr<VersionAsset>> found;
    QHash<HID, ContainerChildItem> entries;
};

CopyMoveVersionCommand::CopyMoveVersionCommand(const SelectionList& selection, DbID target, bool keepStacks, bool move,
                                               unsigned int)
    : SelectionCommand(selection)
{
    QList<quint64> catalogs = catalogGate::catalogsOf(selection);
    if (!catalogs.contains(target.catalog()))
        catalogs.append(target.catalog());
    catalogGate::require(catalogs);
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded(catalogs);
    Work work;
    work.target = target;
    work.keepStacks = keepStacks;
    work.move = move;
    AutoUser user;
    try {
        build(work, user);
    } catch (int code) {
        m_undo.clear();
        m_newVersions.clear();
        // Nothing to tell after a notice, or when the user stopped it.
        if (code != 2 && code != kVersionFilesCancelled)
            UserPrompt::show(UserPrompt::Critical, copyMoveVersionText("Zandrel 2"), copyMoveVersionMessage(code));
        throw;
    }
}

CopyMoveVersionCommand::~CopyMoveVersionCommand() = default;

void CopyMoveVersionCommand::build(Work& work, AutoUser& user)
{
    work.targetAsset = AssetPtr<ContainerAsset>(AssetManager::instance()->getAsset(work.target, nullptr));
    if (!work.targetAsset)
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get target container");
    if (work.targetAsset->waitBlock(user) != 0 || !work.targetAsset->valid())
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to validate target container");
    work.targetItem = work.targetAsset->item();
    work.bound = hasOwnPath(work.targetAsset) ? work.targetItem.reference.row() != 0 : false;
    if (!hasOwnPath(work.targetAsset)) {
        const AssetPtr<ContainerAsset> parent = work.targetAsset->parentContainer();
        work.bound = parent && parent->item().reference.row() != 0;
    }

    const QList<SelectionRecord> records = workingSelection()->selected();
    std::unique_ptr<UserPrompt::Busy> progress = versioncmd::progressDialog(
        work.move ? copyMoveVersionText("Moving files") : copyMoveVersionText("Copying files"), records.size(), true);
    for (const ContainerChildItem& child : work.targetAsset->members())
        work.targetChildren.insert(child.childID, child);

    QList<DbID> ids;
    QList<HID> hids;
    for (const SelectionRecord& record : records) {
        if (record.id.catalog() == work.target.catalog()) {
            ids.append(record.id);
            hids.append(record.hid);
        }
    }
    // The selection's entries in a few statements; one not read here is
    // asked for alone.
    QHash<HID, ContainerChildItem> entries;
    if (CatalogTables::instance().containerTable().getItemsByHid(hids, entries))
        work.entries = entries;
    const QVector<AssetPtr<VersionAsset>> found = versioncmd::queueVersionLoads(ids);
    for (int i = 0; i < found.size(); ++i)
        if (found.at(i))
            work.found.insert(ids.at(i), found.at(i));
    int counter = 0;
    // A modal dialog handles events on every value it takes: it takes those
    // that move its bar.
    versioncmd::ProgressSteps planned(progress.get());
    for (const SelectionRecord& record : records) {
        planRecord(work, record, user);
        planned.setValue(++counter);
    }
    SelectionList* working = workingSelection();
    working->beginChange();
    for (const SelectionRecord& record : records)
        working->removeItem(record);
    working->endChange();

    if (work.duplicateCount != 0) {
        UserPrompt::Question notice;
        notice.title = copyMoveVersionText("Zandrel 2");
        if (work.pending.isEmpty()) {
            notice.text = work.move ? copyMoveVersionText("No files to move") : copyMoveVersionText("No files to copy");
            notice.warningKey = QStringLiteral("CopyingAllDuplicates");
            notice.infoText = work.move
                ? copyMoveVersionText("All of the versions in the selection are already in the target folder. No move required.")
                : copyMoveVersionText(
                    "All of the versions in the selection are already in the target folder. No copying required.");
            UserPrompt::showNotice(notice);
            throw 2;
        }
        notice.text = work.move ? copyMoveVersionText("Some versions don't need to be moved")
                                : copyMoveVersionText("Some versions don't need to be copied");
        notice.warningKey = QStringLiteral("CopyingSomeDuplicates");
        notice.infoText = QCoreApplication::translate(
                              "CopyMoveVersionCommand",
                              "%1 versions were already in the target folder, so these will be skipped.")
                              .arg(work.duplicateCount);
        UserPrompt::showNotice(notice);
    }
    if (work.pending.isEmpty())
        return;

    checkEntries(work, user);
    // The file pass has a progress of its own, which the user may stop.
    progress.reset();
    // The moves are noted, committed, before the transaction; the
    // transaction that files them deletes the notes.
    planFilePass(work);

    BSqlTransaction transaction(DbIndex(work.target.catalog()), true);
    if (!transaction.transaction()) {
        copyMoveVersionForget(work.target.catalog(), work.notes);
        copyMoveVersionFail(1, "CopyMoveVersionCommand: no write transaction");
    }
    try {
        writeEntries(work);
        passFiles(work);
        writeMasterRows(work);
        if (!movesinflight::forget(work.target.catalog(), work.notes))
            copyMoveVersionFail(1, "CopyMoveVersionCommand: the notes of the moves cannot be deleted");
        if (!transaction.commit())
            copyMoveVersionFail(1, "CopyMoveVersionCommand: commit failed");
    } catch (int) {
        transaction.rollback();
        rollBack(work, user);
        copyMoveVersionForget(work.target.catalog(), work.notes);
        throw;
    }

    // The keys follow the committed rows.
    for (auto it = work.movedRows.cbegin(); it != work.movedRows.cend(); ++it) {
        const AssetPtr<ImageMasterAsset>& master = work.masters[it.key()];
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->rekey(it.value().filename, it.value().path.id);
        // The master's path is read from its folder's asset.
        const BaseAssetPtr folder = master->pathAsset();
        if (!folder || folder->waitBlock(user) != 0 || !folder->valid())
            qWarning() << "CopyMoveVersionCommand: the new folder of master" << it.key().row() << "does not load";
        const AssetPtr<CameraReaderAsset> reader = master->existingCameraReaderAsset();
        if (reader) {
            std::lock_guard<std::recursive_mutex> readerLocker(reader->readerLock);
            if (reader->reader)
                reader->reader->path = master->filePathName();
        }
    }
    for (const auto& made : qAsConst(work.newMasters))
        m_newMasters.append(made.first);
    // Loaded only now: the load reads rows the transaction wrote.
    for (const DbID& id : qAsConst(m_newVersions))
        if (!versioncmd::fetch<VersionAsset>(id, "", user))
            qWarning() << "CopyMoveVersionCommand: the new version" << id.row() << "does not load";
}

void CopyMoveVersionCommand::planRecord(Work& work, const SelectionRecord& record, AutoUser& user)
{
    if (record.id.catalog() != work.target.catalog())
        return;
    AssetPtr<VersionAsset> version = work.found.value(record.id);
    if (!version)
        version = AssetPtr<VersionAsset>(AssetManager::instance()->getAsset(record.id, ""));
    if (!version)
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get version asset");
    if (version->waitBlock(user) != 0 || !version->valid())
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get version");
    // An entry read once serves every question about its handle.
    const auto entryOf = [&work](ContainerChildItem& item) {
        const auto known = work.entries.constFind(item.hid);
        if (known != work.entries.cend()) {
            item = known.value();
            return true;
        }
        if (!CatalogTables::instance().containerTable().getItemByHid(item))
            return false;
        work.entries.insert(item.hid, item);
        return true;
    };
    ContainerChildItem entry;
    entry.hid = record.hid;
    if (!entryOf(entry) || !copyMoveVersionComplete(entry.id))
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get container child by hid");
    const AssetPtr<ImageMasterAsset> master = versioncmd::masterOf(version, user);
    const BaseAssetPtr masterFolder = master ? master->pathAsset() : BaseAssetPtr();
    if (!master || !masterFolder || masterFolder->waitBlock(user) != 0)
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get master");
    if (entry.id == work.target)
        return;
    work.versions.insert(version->id(), version);
    work.masters.insert(master->id(), master);

    const auto addPending = [&work](const ContainerChildItem& child) {
        if (child.id == work.target || work.pendingHids.contains(child.hid))
            return;
        work.pendingHids.insert(child.hid);
        work.pending.insert(child.id, child);
    };
    const auto needStorage = [&work, &user]() {
        if (!copyMoveVersionComplete(work.targetItem.pathID))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get referenced target's path id");
        if (work.targetStorage)
            return;
        work.targetStorage = copyMoveVersionPathNode(work.targetItem.pathID, user);
    };
    bool managed;
    HID masterVersionHid;
    QList<DbID> masterVersions;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        managed = !master->masterItem.reference;
        masterVersionHid = master->masterItem.masterVersionHID;
        masterVersions = master->versions;
    }
    const bool present = master->fileExists.load();
    const QString source = master->filePathName().toQString();

    // The previews of all the master's versions, beside the folder holding
    // its master version, and the master file with its sidecars.
    const auto planFiles = [&](bool masterFiles) {
        ContainerChildItem primary;
        primary.hid = masterVersionHid;
        AssetPtr<ContainerAsset> holder;
        if (entryOf(primary))
            holder = loadedContainer(primary.id, user);
        if (holder && !hasOwnPath(holder)) {
            holder = holder->parentContainer();
            if (holder && (holder->waitBlock(user) != 0 || !holder->valid()))
                holder.reset();
        }
        const BaseAssetPtr holderNode = holder ? holder->pathAsset() : BaseAssetPtr();
        QList<AssetPtr<VersionAsset>> all;
        if (holderNode && holderNode->waitBlock(user) == 0 && holderNode->valid()) {
            for (const DbID& id : qAsConst(masterVersions)) {
                const AssetPtr<VersionAsset> known = work.versions.value(id);
                const AssetPtr<VersionAsset> each =
                    known ? versioncmd::ready(known, user) : versioncmd::fetch<VersionAsset>(id, "", user);
                if (each) {
                    all.append(each);
                    work.versions.insert(id, each);
                }
            }
        }
        const auto list = [&work](const DbID& id, const QString& path) {
            if (path.isEmpty() || work.listed.contains(qMakePair(id, path)))
                return;
            work.listed.insert(qMakePair(id, path));
            work.files.insert(id, path);
        };
        {
            QReadLocker reading(&PathAsset::s_rwlock);
            for (const AssetPtr<VersionAsset>& each : qAsConst(all))
                list(each->id(), each->getPreviewFileName(holderNode).toQString());
        }
        if (!masterFiles)
            return;
        const QFileInfo info(source);
        const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
        for (const QString& path : {source, source + QStringLiteral(".xmp"), base + QStringLiteral(".xmp"),
                                    base + QStringLiteral(".thm"), base + QStringLiteral(".wav"),
                                    source + QStringLiteral(".tqx")})
            list(record.id, path);
    };

    if (work.bound) {
        if (work.plannedMasters.contains(master->id()) || !present)
            return;
        needStorage();
        if (!work.destinationChecked) {
            const BaseAssetPtr reference = copyMoveVersionPathNode(work.targetItem.reference, user);
            work.held.append(reference);
            QString folder = copyMoveVersionFolderOf(reference);
            if (folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            const QFileInfo destination(folder);
            if (!destination.exists()) {
                qDebug().noquote() << "destination doesn't exist:" << ('"' + folder + '"');
                throw 10;
            }
            if (!destination.isDir()) {
                qDebug().noquote() << "destination is not a folder" << folder;
                throw 11;
            }
            const QString probe = folder + QLatin1Char('/') + BUuid::createUuid().toString().mid(1, 30);
            qDebug().noquote() << QFileInfo(probe).absoluteFilePath() << destination.permissions();
            if (!CopyMoveDBCommand::fileOperations().create(probe)) {
                qDebug().noquote() << "destination is read-only" << folder;
                throw 12;
            }
            CopyMoveDBCommand::fileOperations().remove(probe);
            work.destinationFolder = folder + QLatin1Char('/');
            work.destinationChecked = true;
        }
        if (QFileInfo::exists(work.destinationFolder + QFileInfo(source).fileName())) {
            ++work.duplicateCount;
            return;
        }
        work.plannedMasters.append(master->id());
        for (const ContainerChildItem& child : CatalogTables::instance().containerTable().getCCIsByID(masterVersions))
            addPending(child);
        if (!masterFolder->valid())
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to validate master's path asset");
        planFiles(true);
        if (work.move)
            work.retargets.insert(master->id(), CopyMoveRetarget{record.id, work.targetItem.reference, source});
        return;
    }

    const bool isMasterVersion = entry.hid == masterVersionHid;
    if (!(isMasterVersion && managed && !present))
        addPending(entry);
    if (!work.move || !isMasterVersion || (managed && !present))
        return;
    const auto own = work.targetChildren.constFind(version->id());
    if (own != work.targetChildren.cend()) {
        bool listed = false;
        for (const ContainerChildItem& drop : qAsConst(work.targetsToDrop))
            listed = listed || drop.hid == own.value().hid;
        if (!listed)
            work.targetsToDrop.append(own.value());
    }
    needStorage();
    if (managed) {
        if (!masterFolder->valid())
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to validate master's path asset");
        work.destinationFolder = copyMoveVersionFolderOf(work.targetStorage);
        work.retargets.insert(master->id(), CopyMoveRetarget{record.id, work.targetItem.pathID, source});
    }
    planFiles(managed);
}

void CopyMoveVersionCommand::checkEntries(Work& work, AutoUser& user)
{
    for (auto it = work.pending.cbegin(); it != work.pending.cend(); ++it) {
        const ContainerChildItem& entry = it.value();
        if (!work.versions.contains(entry.childID)) {
            const AssetPtr<VersionAsset> version = versioncmd::fetch<VersionAsset>(entry.childID, "", user);
            if (!version)
                copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get version");
            work.versions.insert(entry.childID, version);
        }
        if (work.containers.contains(it.key()))
            continue;
        const AssetPtr<ContainerAsset> container = loadedContainer(it.key(), user);
        if (!container)
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get parent container");
        work.containers.insert(it.key(), container);
        AssetPtr<ContainerAsset> folder = container;
        if (!hasOwnPath(container)) {
            if (work.keepStacks && !work.keptStacks.contains(container->id()))
                work.keptStacks.append(container->id());
            folder = container->parentContainer();
            if (!folder || folder->waitBlock(user) != 0 || !folder->valid())
                copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get stack's parent");
            work.containers.insert(folder->id(), folder);
        }
        const BaseAssetPtr node = folder->pathAsset();
        if (!node || node->waitBlock(user) != 0 || !node->valid())
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to validate parent container's path asset");
        work.held.append(node);
    }
    // A copy into a bound folder creates versions through their masters.
    for (const ContainerChildItem& entry : qAsConst(work.pending)) {
        if (work.masters.contains(entry.master))
            continue;
        const AssetPtr<ImageMasterAsset> master = versioncmd::masterOf(work.versions[entry.childID], user);
        if (!master)
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get master");
        work.masters.insert(master->id(), master);
    }
}

void CopyMoveVersionCommand::writeEntries(Work& work)
{
    const QList<DbID> keys = work.pending.uniqueKeys();
    for (const DbID& from : keys) {
        QList<ContainerChildItem> group;
        QList<DbID> origins; // the version each entry stands for before a copy
        // A multi-map lists the latest first: the group keeps the order of entry.
        const QList<ContainerChildItem> entries = work.pending.values(from);
        for (int i = entries.size() - 1; i >= 0; --i) {
            ContainerChildItem entry = entries.at(i);
            origins.append(entry.childID);
            m_undo[entry.childID].m_catalog = work.target.catalog();
            if (!work.move && work.bound)
                newMasterAndVersion(work, entry);
            if (!work.move)
                entry.hid = HID();
            group.append(entry);
        }
        writeGroup(work, from, group, origins);
    }
    // The target's own entries of versions that arrived again go.
    ContainerTable& table = CatalogTables::instance().containerTable();
    for (const ContainerChildItem& drop : qAsConst(work.targetsToDrop)) {
        QList<ContainerChildItem> one{drop};
        work.targetAsset->removeChildrenRefs(one, true, true);
        if (!table.removeHID(drop.hid))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to drop the target's own entry");
        m_undo[drop.childID].m_catalog = work.target.catalog();
        m_undo[drop.childID].m_entriesDropped.append(qMakePair(drop.hid, work.target));
    }
}

void CopyMoveVersionCommand::writeGroup(Work& work, const DbID& from, QList<ContainerChildItem>& group,
                                        const QList<DbID>& origins)
{
    CatalogTables& tables = CatalogTables::instance();
    const DbID first = origins.first();
    DbID joined = work.target;
    if (work.keepStacks && work.keptStacks.contains(from) && group.size() >= 2) {
        ContainerItem stack;
        stack.open = true;
        stack.parentID = work.target;
        if (!tables.containerInfoTable().addItem(stack, IDTable::ContainerType, work.target.catalog())
            || !copyMoveVersionComplete(stack.id))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to add new stack");
        ContainerChildItem own;
        own.childID = stack.id;
        own.id = work.target;
        own.type = IDTable::ContainerType;
        own.isStack = true;
        QList<ContainerChildItem> owns{own};
        if (!work.targetAsset->addChildren(owns, true, true))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to add new stack");
        m_undo[first].m_containersAdded.insert(stack.id, qMakePair(work.target, owns.first().hid));
        for (ContainerChildItem& entry : group)
            entry.id = stack.id;
        if (!tables.containerTable().addItem(stack, group, true))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to add entries to the new stack");
        joined = stack.id;
    } else {
        for (ContainerChildItem& entry : group)
            entry.id = work.target;
        if (!work.targetAsset->addChildren(group, true, true))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to add entries to the target");
    }

    if (work.move) {
        const AssetPtr<ContainerAsset>& source = work.containers[from];
        QList<ContainerChildItem> leaving = group;
        for (ContainerChildItem& entry : leaving)
            entry.id = from;
        source->removeChildrenRefs(leaving, true, true);
        for (const ContainerChildItem& entry : qAsConst(group))
            m_undo[entry.childID].m_entriesReparented.insert(entry.hid, qMakePair(from, joined));
        if (!hasOwnPath(source))
            tidyStack(work, from, first);
        return;
    }
    MasterTable& masters = tables.masterTable();
    for (int i = 0; i < group.size(); ++i) {
        const ContainerChildItem& entry = group.at(i);
        // Recorded under the version that was copied.
        m_undo[origins.at(i)].m_entriesAdded.append(qMakePair(entry.hid, joined));
        if (!work.bound)
            continue;
        MasterTableItem row = masters.getItem(entry.master);
        row.masterVersionHID = entry.hid;
        if (!copyMoveVersionComplete(row.id) || !masters.updateItem(row))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to set the new master's version");
    }
}

void CopyMoveVersionCommand::tidyStack(Work& work, const DbID& stackId, const DbID& version)
{
    CatalogTables& tables = CatalogTables::instance();
    const AssetPtr<ContainerAsset>& stack = work.containers[stackId];
    const AssetPtr<ContainerAsset> folder = work.containers.value(stack->item().parentID);
    if (!folder)
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to get stack's parent");
    BUndoData& set = m_undo[version];
    // A stack is never left with one entry: the last one joins the folder.
    QList<ContainerChildItem> left = stack->members().values();
    if (left.size() == 1) {
        stack->removeChildrenRefs(left, true, true);
        left.first().id = folder->id();
        if (!folder->addChildren(left, true, true))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to take the last entry out of a stack");
        set.m_entriesReparented.insert(left.first().hid, qMakePair(stackId, folder->id()));
        left.clear();
    }
    if (!left.isEmpty())
        return;
    ContainerChildItem own;
    for (const ContainerChildItem& member : folder->members())
        if (member.childID == stackId)
            own = member;
    if (!own.hid.isComplete())
        copyMoveVersionFail(1, "CopyMoveVersionCommand: the emptied stack has no entry");
    QList<ContainerChildItem> gone{own};
    folder->removeChildrenRefs(gone, true, true);
    if (!tables.containerTable().removeHID(own.hid) || !tables.containerInfoTable().removeID(stackId))
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to remove the emptied stack");
    set.m_containersRemoved.insert(stackId, qMakePair(folder->id(), own.hid));
}

void CopyMoveVersionCommand::newMasterAndVersion(Work& work, ContainerChildItem& entry)
{
    CatalogTables& tables = CatalogTables::instance();
    const quint64 catalog = work.target.catalog();
    const AssetPtr<VersionAsset>& old = work.versions[entry.childID];
    const AssetPtr<ImageMasterAsset>& oldMaster = work.masters[entry.master];
    const VersionTableItem oldRow = old->versionItem;

    DbID settings;
    DbID importSettings;
    if (copyMoveVersionComplete(oldRow.settingID)) {
        NewSettingsTable& table = tables.newSettingsTable();
        settings = table.duplicateSettings(oldRow.settingID, DbID(), true);
        importSettings = table.duplicateSettings(oldRow.settingID, DbID(), true);
        if (!copyMoveVersionComplete(settings) || !copyMoveVersionComplete(importSettings)
            || !tables.settingsTable().addSettings(settings, catalog))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to copy the settings");
    }

    const QString fileName = QFileInfo(oldMaster->filePathName().toQString()).fileName();
    const QString path = work.destinationFolder + fileName;
    const MasterTableItem added = tables.masterTable().getItemOrAdd(BString(fileName), BString(work.destinationFolder),
                                                                     BString(), work.targetItem.reference, HID());
    if (!copyMoveVersionComplete(added.id))
        copyMoveVersionFail(1, "CopyMoveVersionCommand failed to add the new master");
    bool known = false;
    for (const auto& made : qAsConst(work.newMasters))
        known = known || made.first == added.id;
    if (!known) {
        work.newMasters.append(qMakePair(added.id, path));
        // The new master's row takes the old one's columns, with copies of
        // its EXIF and thumbnail blobs.
        MasterTableItem row = tables.masterTable().getItem(oldMaster->id());
        if (!copyMoveVersionComplete(row.id))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to read the master");
        if (copyMoveVersionComplete(row.exifID)) {
            XQString exif;
            if (tables.exifTable().getExif(row.exifID, exif))
                row.exifID = tables.exifTable().addExif(exif, catalog);
        }
        if (copyMoveVersionComplete(row.thumbID)) {
            ThumbTable::ThumbTableData thumb = tables.thumbTable().getThumb(row.thumbID);
            row.thumbID = thumb.bytes.isEmpty() ? DbID() : tables.thumbTable().addThumb(thumb, catalog);
        }
        row.id = added.id;
        row.masterVersionHID = HID();
        if (!tables.masterTable().updateItem(row))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to write the new master");
    }

    const DbID created = oldMaster->createVersion(settings, importSettings);
    if (!copyMoveVersionComplete(created))
        copyMoveVersionFail(1, "New Version Command failed to make new version");
    m_newVersions.append(created);

    BSqlQuery browse(DbIndex(catalog), true);
    // The source's live rows only: a row it keeps marked removed (a value
    // cleared, a step undone) is none of its metadata.
    browse.prepare(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT id, "
                                  "?, value, master, private, implied, 0 FROM Browse WHERE childID = ? AND "
                                  "ifnull(remove, 0) = 0"));
    browse.addBindValue(qint64(created.row()));
    browse.addBindValue(qint64(oldRow.id.row()));
    if (!browse.exec()) {
        qDebug() << browse.lastQuery() << browse.lastError().text();
        throw 1;
    }

    VersionTableItem row;
    row.id = created;
    if (!tables.versionTable().getItem(row))
        copyMoveVersionFail(1, "New Version Command failed to make new version");
    if (copyMoveVersionComplete(settings)) {
        NewSettingsItemMap items;
        Settings loaded(false);
        if (tables.newSettingsTable().getItems(items, settings, -1) && loaded.fromSettingsItems(items, true, true)) {
            if (SettingsLayer* base = loaded.layerByID(Settings::kBaseLayerId)) {
                bool ok = false;
                row.rating = base->options->getInt(171, 0, ok);
                row.label = base->options->getInt(226, 0, ok);
                row.tag = base->options->getInt(2, 0, ok);
            }
        }
    }
    row.name = oldRow.name;
    row.sortdate = oldRow.sortdate;
    row.masterID = added.id;
    if (!tables.versionTable().updateItem(row))
        copyMoveVersionFail(1, "New Version Command failed to make new version");
    if (copyMoveVersionComplete(oldRow.thumbID)) {
        ThumbTable::ThumbTableData thumb = tables.thumbTable().getThumb(oldRow.thumbID);
        if (!thumb.bytes.isEmpty()) {
            const DbID thumbId = tables.thumbTable().addThumb(thumb, catalog);
            if (!copyMoveVersionComplete(thumbId))
                copyMoveVersionFail(1, "Failure to make new thumbnail");
            if (!tables.versionTable().getItem(row))
                copyMoveVersionFail(1, "Failure to make new thumbnail vers");
            row.thumbID = thumbId;
            if (!tables.versionTable().updateItem(row))
                copyMoveVersionFail(1, "Failure to make new thumbnail vers 2");
        }
    }
    entry.childID = created;
    entry.master = added.id;
}

void CopyMoveVersionCommand::planFilePass(Work& work)
{
    QSet<QString> taken; // destinations planned already
    // Thousands of names are looked for in a few folders: each is probed
    // from a handle of its folder, and a missing name is most often told by
    // one listing of the destination.
    versioncmd::FileProbe probe;
    {
        QHash<QString, int> lookups;
        for (const QString& path : qAsConst(work.files))
            ++lookups[path.left(qMax(0, path.lastIndexOf(QLatin1Char('/'))))];
        for (auto it = lookups.cbegin(); it != lookups.cend(); ++it)
            probe.expect(it.key(), it.value());
        QString destination = work.destinationFolder;
        if (destination.endsWith(QLatin1Char('/')))
            destination.chop(1);
        if (!destination.isEmpty())
            probe.expect(destination, work.files.size());
    }
    for (auto it = work.files.cbegin(); it != work.files.cend(); ++it) {
        const QString& source = it.value();
        const QFileInfo info(source);
        QString folder = work.destinationFolder;
        QString planned = folder + info.fileName();
        if (source.contains(QLatin1String(".cache.noindex"))) {
            const AssetPtr<VersionAsset>& version = work.versions[it.key()];
            {
                QReadLocker reading(&PathAsset::s_rwlock);
                planned = version->getPreviewFileName(work.targetStorage).toQString();
            }
            folder = QFileInfo(planned).absolutePath() + QLatin1Char('/');
        }
        // Gone, or where it is to go already (an entry filed apart from its
        // file): nothing to carry.
        if (planned.isEmpty() || !probe.exists(source) || QFileInfo(planned).absoluteFilePath() == info.absoluteFilePath())
            continue;
        QString destination = planned;
        const QString stem = folder.endsWith(QLatin1Char('/')) ? folder.left(folder.size() - 1) : folder;
        for (int n = 1; taken.contains(destination) || probe.exists(destination); ++n)
            destination = QStringLiteral("%1/%2_%3.%4").arg(stem, info.completeBaseName()).arg(n).arg(info.suffix());
        taken.insert(destination);
        work.planned.append(Work::PlannedFile{it.key(), source, destination});
    }
    if (work.planned.isEmpty())
        return;
    if (!work.move) {
        // Copies are noted too: one the transaction does not file is
        // removed at the next opening, and so is a partial one.
        QList<movesinflight::File> copies;
        for (const Work::PlannedFile& file : qAsConst(work.planned))
            copies.append(movesinflight::File{DbID(work.target.catalog(), 0), file.source, file.destination, false, true});
        work.notes = movesinflight::note(work.target.catalog(), copies);
        if (work.notes.isEmpty())
            copyMoveVersionFail(1, "CopyMoveVersionCommand: the files to copy cannot be noted");
        return;
    }
    // Each file follows the row of its version's master.
    QMap<DbID, DbID> masterOf; // version -> master
    QSet<QString> masterFiles;
    for (auto it = work.retargets.cbegin(); it != work.retargets.cend(); ++it) {
        masterOf.insert(it.value().version, it.key());
        masterFiles.insert(it.value().source);
    }
    QList<movesinflight::File> moves;
    for (const Work::PlannedFile& file : qAsConst(work.planned)) {
        DbID master = masterOf.value(file.version);
        const AssetPtr<VersionAsset> version = work.versions.value(file.version);
        if (!master.isComplete() && version)
            master = version->versionItem.masterID;
        const movesinflight::File move{master, file.source, file.destination, masterFiles.contains(file.source)};
        moves.append(move);
        m_fileMasters.insert(file.source, qMakePair(move.master, move.masterFile));
    }
    work.notes = movesinflight::note(work.target.catalog(), moves);
    if (work.notes.isEmpty())
        copyMoveVersionFail(1, "CopyMoveVersionCommand: the files to move cannot be noted");
}

void CopyMoveVersionCommand::passFiles(Work& work)
{
    CopyMoveDBCommand::FileOperations& files = CopyMoveDBCommand::fileOperations();
    const std::unique_ptr<UserPrompt::Progress> progress = UserPrompt::startProgress(
        work.move ? copyMoveVersionText("Moving files") : copyMoveVersionText("Copying files"), work.planned.size());
    int counter = 0;
    for (const Work::PlannedFile& file : qAsConst(work.planned)) {
        // Stopped: the roll-back puts back the files done so far.
        if (progress && progress->cancelled()) {
            qDebug("CopyMoveVersionCommand: the file pass was cancelled");
            throw kVersionFilesCancelled;
        }
        const QString& source = file.source;
        const QString& destination = file.destination;
        const bool done = work.move ? files.rename(source, destination) : files.copy(source, destination);
        if (!done) {
            const int error = errno;
            qDebug("File error %d : %s", error, std::strerror(error));
            throw 4113;
        }
        qDebug().noquote() << (work.move ? "Successfully moved" : "Successfully copied") << ('"' + source + '"') << "to"
                           << ('"' + destination + '"');
        BUndoData& set = m_undo[file.version];
        set.m_catalog = work.target.catalog();
        (work.move ? work.moved : work.copied).append(qMakePair(source, destination));
        (work.move ? set.m_filesMoved : set.m_filesCopied).append(qMakePair(BString(source), BString(destination)));
        if (progress)
            progress->setValue(++counter);
    }
}

void CopyMoveVersionCommand::writeMasterRows(Work& work)
{
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    QHash<QString, QString> arrivals;
    for (const auto& pair : qAsConst(work.moved))
        arrivals.insert(pair.first, pair.second);
    QMap<DbID, PathTableItem> folders; // each destination's node read once
    for (auto it = work.retargets.cbegin(); it != work.retargets.cend(); ++it) {
        const QString arrived = arrivals.value(it.value().source);
        // The master file stayed: so does its row.
        if (arrived.isEmpty())
            continue;
        const MasterFileTableItem before = table.getItem(it.key());
        MasterFileTableItem after = before;
        auto folder = folders.find(it.value().folder);
        if (folder == folders.end()) {
            after.setPathID(it.value().folder, true);
            folder = folders.insert(it.value().folder, after.path);
        }
        after.path = folder.value();
        after.setFilename(QFileInfo(arrived).fileName());
        if (!copyMoveVersionComplete(before.id) || !table.updateItem(after))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to retarget a master");
        m_undo[it.value().version].m_masterFilesChanged.insert(it.key(), qMakePair(before, after));
        work.movedRows.insert(it.key(), after);
    }
    for (const auto& made : qAsConst(work.newMasters)) {
        MasterFileTableItem row = table.getItem(made.first);
        if (!copyMoveVersionComplete(row.path.id) || !QFileInfo::exists(made.second)
            || QFileInfo(made.second).fileName() != row.filename.toQString())
            continue;
        row.setFileDate(MasterFileTable::readFileDate(BString(made.second)));
        row.setXmpDate(MasterFileTable::readXmpDate(BString(made.second)));
        if (!table.updateItem(row))
            copyMoveVersionFail(1, "CopyMoveVersionCommand failed to date a new master");
    }
}

void CopyMoveVersionCommand::rollBack(Work& work, AutoUser& user)
{
    for (const auto& pair : qAsConst(work.moved))
        if (!copyMoveVersionRename(pair.second, pair.first))
            qWarning().noquote() << "CopyMoveVersionCommand: cannot move" << pair.second << "back to" << pair.first;
    for (const auto& pair : qAsConst(work.copied))
        if (!copyMoveVersionRemove(pair.second))
            qWarning().noquote() << "CopyMoveVersionCommand: cannot remove the copy" << pair.second;
    // The maps changed with rows that the roll-back took away.
    QList<AssetPtr<ContainerAsset>> touched = work.containers.values();
    touched.append(work.targetAsset);
    for (const AssetPtr<ContainerAsset>& container : qAsConst(touched))
        if (!matchContainerToRows(container, user))
            qWarning() << "CopyMoveVersionCommand: cannot read folder" << container->id().row() << "back";
}

bool CopyMoveVersionCommand::replayFiles(bool forward, bool copies, UserPrompt::Progress* cancel)
{
    // Each step done, so a failure leaves every file where it was: a move
    // (from, to) is taken back by a rename, a copy (empty, copy) by its
    // removal.
    QVector<QPair<QString, QString>> back;
    {
        int steps = 0;
        for (const BUndoData& set : qAsConst(m_undo))
            steps += set.m_filesMoved.size() + (copies ? set.m_filesCopied.size() : 0);
        back.reserve(steps);
    }
    int done = 0;
    // Between two files: the user may stop the pass, which then puts back
    // what it did and fails.
    const auto stopped = [&]() {
        if (!cancel)
            return false;
        cancel->setValue(done++);
        if (!cancel->cancelled())
            return false;
        qDebug("CopyMoveVersionCommand: the file pass was cancelled");
        return true;
    };
    const auto unwind = [&back]() {
        for (int i = back.size() - 1; i >= 0; --i) {
            const QPair<QString, QString>& step = back.at(i);
            const bool undone = step.first.isEmpty() ? copyMoveVersionRemove(step.second)
                                                     : copyMoveVersionRename(step.second, step.first);
            if (!undone)
                qWarning("CopyMoveVersionCommand: a file could not be put back");
        }
    };
    for (const BUndoData& set : qAsConst(m_undo)) {
        for (const auto& pair : set.m_filesMoved) {
            const QString source = pair.first.toQString();
            const QString destination = pair.second.toQString();
            const QString& from = forward ? source : destination;
            const QString& to = forward ? destination : source;
            if (stopped()) {
                unwind();
                return false;
            }
            // A file already at the other end stays where it is; most
            // renames succeed at once, so the look comes after a refusal.
            CopyMoveDBCommand::FileOperations& files = CopyMoveDBCommand::fileOperations();
            const bool moved = files.rename(from, to);
            if (!moved && files.exists(to))
                continue;
            if (!moved && !copyMoveVersionRename(from, to)) {
                qDebug().noquote() << (forward ? "Redo CopyMoveVersionCommand failed to move "
                                               : "Undo CopyMoveVersionCommand failed to move ")
                                   << ('"' + from + '"') << "\n\tto:" << ('"' + to + '"');
                unwind();
                return false;
            }
            back.append(qMakePair(from, to));
        }
        if (!copies)
            continue;
        for (const auto& pair : set.m_filesCopied) {
            const QString source = pair.first.toQString();
            const QString copy = pair.second.toQString();
            if (stopped() || !copyMoveVersionCopy(source, copy)) {
                unwind();
                return false;
            }
            back.append(qMakePair(QString(), copy));
        }
    }
    return true;
}

void CopyMoveVersionCommand::removeCopies(const QList<qint64>& notes)
{
    bool all = true;
    for (const BUndoData& set : qAsConst(m_undo)) {
        for (const auto& pair : set.m_filesCopied) {
            const QString copy = pair.second.toQString();
            // A copy deleted by hand is as good as removed now.
            if (CopyMoveDBCommand::fileOperations().exists(copy) && !copyMoveVersionRemove(copy)) {
                qWarning().noquote() << "CopyMoveVersionCommand: cannot remove the copy" << copy
                                     << "; the catalog's next opening removes it";
                all = false;
            }
        }
    }
    if (all && !m_undo.isEmpty())
        copyMoveVersionForget(m_undo.first().m_catalog, notes);
}

bool CopyMoveVersionCommand::markNewVersions(bool shown, const QList<qint64>& made, QList<qint64>& removals,
                                             QMap<DbID, HiddenCopy>& hidden)
{
    const quint64 catalog = m_newVersions.first().catalog();
    CatalogTables& tables = CatalogTables::instance();
    BSqlQuery query(DbIndex(catalog), true);
    bool ok = true;
    const auto mark = [&](const QString& statement, const QList<DbID>& ids) {
        for (const DbID& id : ids) {
            if (!ok)
                return;
            query.prepare(statement);
            query.addBindValue(shown ? 0 : 1);
            query.addBindValue(qint64(id.row()));
            ok = query.exec();
            if (!ok)
                qWarning() << "CopyMoveVersionCommand:" << query.lastError().text();
        }
    };
    // The ids a row names (0 for none), read in the replay's transaction.
    const auto idsOf = [&](const QString& statement, const DbID& id, int count) {
        QList<qint64> ids;
        query.prepare(statement);
        query.addBindValue(qint64(id.row()));
        ok = ok && query.exec();
        if (ok && query.next())
            for (int i = 0; i < count; ++i)
                ids.append(query.value(i).toLongLong());
        query.finish();
        while (ids.size() < count)
            ids.append(0);
        return ids;
    };
    const auto markRow = [&](AssetDB& table, qint64 row) {
        if (ok && row > 0)
            ok = shown ? table.unRemoveID(DbID(catalog, quint64(row))) : table.removeID(DbID(catalog, quint64(row)));
    };
    // A new version's settings, history and browse rows: those live on
    // undo are hidden and exactly those come back on redo. The push's redo
    // finds them live as the command made them.
    NewSettingsTable& settings = tables.newSettingsTable();
    for (const DbID& version : qAsConst(m_newVersions)) {
        if (!ok)
            break;
        const QList<qint64> ids = idsOf(QStringLiteral("SELECT settingID, importSettingID, thumbID FROM Version WHERE id = ?"),
                                        version, 3);
        const auto settingsId = [catalog](qint64 row) { return DbID(catalog, quint64(row)); };
        if (!shown) {
            HiddenCopy& rows = hidden[version];
            rows = HiddenCopy();
            ok = ok && (ids.at(0) <= 0 || settings.hideRows(settingsId(ids.at(0)), rows.settings))
                && (ids.at(1) <= 0 || settings.hideRows(settingsId(ids.at(1)), rows.importSettings));
            query.prepare(QStringLiteral("SELECT hid FROM Browse WHERE childID = ? AND ifnull(remove, 0) = 0"));
            query.addBindValue(qint64(version.row()));
            ok = ok && query.exec();
            while (ok && query.next())
                rows.browse.append(query.value(0).toLongLong());
            query.finish();
        } else if (hidden.contains(version)) {
            const HiddenCopy& rows = hidden[version];
            ok = ok && (ids.at(0) <= 0 || settings.showRows(settingsId(ids.at(0)), rows.settings))
                && (ids.at(1) <= 0 || settings.showRows(settingsId(ids.at(1)), rows.importSettings));
        }
        if (ok && hidden.contains(version) && !hidden[version].browse.isEmpty()) {
            QStringList rows;
            for (const qint64 hid : qAsConst(hidden[version].browse))
                rows.append(QString::number(hid));
            query.prepare(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid IN (SELECT value FROM json_each(?))"));
            query.addBindValue(shown ? 0 : 1);
            query.addBindValue(QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']'));
            ok = query.exec();
        }
        if (shown)
            hidden.remove(version);
        markRow(tables.thumbTable(), ids.at(2));
    }
    // The new masters' copies of their sources' EXIF and thumbnail.
    for (const DbID& master : qAsConst(m_newMasters)) {
        const QList<qint64> ids = idsOf(QStringLiteral("SELECT exifID, thumbID FROM Master WHERE id = ?"), master, 2);
        markRow(tables.exifTable(), ids.at(0));
        markRow(tables.thumbTable(), ids.at(1));
    }
    if (!ok)
        qWarning() << "CopyMoveVersionCommand: the rows of the new versions cannot be"
                   << (shown ? "shown" : "hidden");
    mark(QStringLiteral("UPDATE Version SET remove = ? WHERE id = ?"), m_newVersions);
    mark(QStringLiteral("UPDATE Master SET remove = ? WHERE id = ?"), m_newMasters);
    mark(QStringLiteral("UPDATE MasterFile SET remove = ? WHERE id = ?"), m_newMasters);
    if (!ok)
        return false;
    if (shown)
        return movesinflight::forget(catalog, made);
    QList<movesinflight::File> copies;
    for (const BUndoData& set : qAsConst(m_undo))
        for (const auto& pair : set.m_filesCopied)
            copies.append(movesinflight::File{DbID(catalog, 0), pair.first.toQString(), pair.second.toQString(), false,
                                              true});
    if (copies.isEmpty())
        return true;
    removals = movesinflight::note(catalog, copies);
    return !removals.isEmpty();
}

bool CopyMoveVersionCommand::noteReplayMoves(bool forward, QList<qint64>& notes, QList<qint64>& copies) const
{
    QList<movesinflight::File> moves;
    QList<movesinflight::File> made;
    for (const BUndoData& set : m_undo) {
        for (const auto& pair : set.m_filesMoved) {
            const QString source = pair.first.toQString();
            const QPair<DbID, bool> master = m_fileMasters.value(source);
            const QString destination = pair.second.toQString();
            moves.append(movesinflight::File{master.first, forward ? source : destination,
                                             forward ? destination : source, master.second});
        }
        // A copy made again is noted as the constructor's was; the removal
        // of one is noted with the rows that hide it.
        for (const auto& pair : set.m_filesCopied)
            if (forward)
                made.append(movesinflight::File{DbID(set.m_catalog, 0), pair.first.toQString(),
                                                pair.second.toQString(), false, true});
    }
    const quint64 catalog = m_undo.isEmpty() ? 0 : m_undo.first().m_catalog;
    if (!moves.isEmpty()) {
        notes = movesinflight::note(catalog, moves);
        if (notes.isEmpty()) {
            qWarning() << "CopyMoveVersionCommand: the" << moves.size() << "files to move cannot be noted; nothing moves";
            return false;
        }
    }
    if (!made.isEmpty()) {
        copies = movesinflight::note(catalog, made);
        if (copies.isEmpty()) {
            qWarning() << "CopyMoveVersionCommand: the" << made.size() << "files to copy cannot be noted; nothing moves";
            copyMoveVersionForget(catalog, notes);
            notes.clear();
            return false;
        }
    }
    return true;
}

bool CopyMoveVersionCommand::replay(bool forward, bool files)
{
    const quint64 catalog = m_undo.isEmpty() ? 0 : m_undo.first().m_catalog;
    QList<qint64> notes;
    QList<qint64> copies;
    if (files) {
        if (!noteReplayMoves(forward, notes, copies))
            return false;
        // Copies are made again before their rows show them; undone, they
        // go only after their rows are hidden.
        int count = 0;
        for (const BUndoData& set : qAsConst(m_undo))
            count += set.m_filesMoved.size() + (forward ? set.m_filesCopied.size() : 0);
        const std::unique_ptr<UserPrompt::Progress> cancel = count == 0 ? nullptr
            : UserPrompt::startProgress(forward ? copyMoveVersionText("Redo moving files")
                                                : copyMoveVersionText("Undo moving files"),
                                        count);
        if (!replayFiles(forward, forward, cancel.get())) {
            copyMoveVersionForget(catalog, notes + copies);
            return false;
        }
    }
    // The file pass showed its own progress; the rows' pass has this one.
    const std::unique_ptr<UserPrompt::Busy> progress = files && !m_undo.isEmpty()
        ? versioncmd::progressDialog(forward ? copyMoveVersionText("Redo moving files")
                                             : copyMoveVersionText("Undo moving files"),
                                     0, true)
        : nullptr;
    // The transaction that files the moved files deletes their notes; the
    // new versions are shown or hidden in it too, with the entries that
    // hold them, and the notes of their copies change with them.
    QList<qint64> removals;
    // Kept only when the replay's rows commit.
    QMap<DbID, HiddenCopy> hiding = m_hiddenCopies;
    if (!m_undo.isEmpty()) {
        m_undo.first().m_movesInFlight = notes;
        if (!m_newVersions.isEmpty())
            m_undo.first().m_inTransaction = [&]() { return markNewVersions(forward, copies, removals, hiding); };
    }
    const bool rows = versioncmd::replayChangeSets(m_undo, forward);
    if (!m_undo.isEmpty()) {
        m_undo.first().m_movesInFlight.clear();
        m_undo.first().m_inTransaction = nullptr;
    }
    if (!rows) {
        if (files)
            replayFiles(!forward, false);
        if (files && forward)
            removeCopies(copies);
        copyMoveVersionForget(catalog, notes + copies);
        return false;
    }
    m_hiddenCopies = hiding;
    if (!m_newVersions.isEmpty()) {
        if (forward)
            MetaCountingAsset::recount(m_newVersions, false);
        else
            MetaCountingAsset::uncount(m_newVersions);
    }
    // Undone: the copies go once no live row names them, their notes on
    // the disk first.
    if (files && !forward) {
        if (!removals.isEmpty() && !movesinflight::flush(catalog))
            qWarning() << "CopyMoveVersionCommand: the notes of the copies to remove may not survive a power cut";
        removeCopies(removals);
    }
    return true;
}

bool CopyMoveVersionCommand::undo()
{
    if (!replay(false, true)) {
        qDebug("CopyMoveVersionCommand::undo() error");
        return false;
    }
    return SelectionCommand::undo();
}

bool CopyMoveVersionCommand::redo()
{
    // The push's redo: the constructor moved the files already.
    const bool initial = m_initialRedo;
    m_initialRedo = false;
    // The constructor wrote the rows and keys, which a first replay would
    // only write again; one that made versions still counts them there.
    if (initial && m_newVersions.isEmpty()) {
        for (BUndoData& set : m_undo)
            set.m_firstRedo = false;
        return SelectionCommand::redo();
    }
    if (!replay(true, !initial)) {
        qDebug("CopyMoveVersionCommand::redo() error. Aborting");
        return false;
    }
    return SelectionCommand::redo();
}
