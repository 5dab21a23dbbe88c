// The copy and move of catalog entries into a folder. The constructor makes
// the whole change and records it; undo and redo replay the record on the
// shared replay frame (files moved first, rows in one transaction, a failed
// pass moving the files back) and then move the versions' previews.
//
// Rows follow files: a master's row, key and reader path change only when
// its file did move, and to the name it arrived under. No master mutex, path
// lock or transaction is held while a file move retries or asks the user.
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/undo/CatalogGate.h"

#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MovesInFlight.h"
#include "cameras/base/CameraReader.h"
#include "commands/undo/LoadedContainer.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QReadLocker>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kPreviewAttempts = 5;
constexpr int kPreviewPauseMs = 1000;

template <class T>
AssetPtr<T> catalogCopyMoveFetch(const DbID& id, AutoUser& user)
{
    AssetPtr<T> asset(AssetManager::instance()->getAsset(id, nullptr));
    if (!asset || asset->waitBlock(user) != 0 || !asset->valid())
        return AssetPtr<T>();
    return asset;
}

// The folder whose directory holds a container's files: its own path node,
// or for a stack that of the folder holding it.
BaseAssetPtr catalogCopyMoveStorage(const AssetPtr<ContainerAsset>& container, AutoUser& user)
{
    AssetPtr<ContainerAsset> holder = container;
    if (!hasOwnPath(holder)) {
        holder = holder->parentContainer();
        if (!holder || holder->waitBlock(user) != 0 || !holder->valid())
            return BaseAssetPtr();
    }
    const BaseAssetPtr node = holder->pathAsset();
    if (!node || node->waitBlock(user) != 0 || !node->valid())
        return BaseAssetPtr();
    return node;
}

bool catalogCopyMoveRenamePreview(const QString& from, const QString& to)
{
    CopyMoveDBCommand::FileOperations& files = CopyMoveDBCommand::fileOperations();
    for (int attempt = 0; attempt < kPreviewAttempts; ++attempt) {
        if (files.rename(from, to))
            return true;
        CopyMoveDBCommand::pause(kPreviewPauseMs);
    }
    qWarning("Failed to rename preview file %s to %s", qUtf8Printable(from), qUtf8Printable(to));
    return false;
}

} // namespace

CopyMoveDBCommand::CopyMoveDBCommand(const SelectionList& selection, DbID target, bool move)
    : SelectionCommand(selection)
    , m_target(target)
    , m_move(move)
{
    catalogGate::require({target.catalog()});
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded({target.catalog()});
    workingSelection()->endChange();
    m_skipNextRedo = true;
    m_undoData.m_catalog = target.catalog();
    AutoUser user;
    try {
        build(user);
    } catch (int) {
        m_listings = FolderListings();
        m_masterNames.clear();
        m_folderNodes.clear();
        // What was done so far goes back, files included: no half-made
        // change stays behind a command that never reaches the history.
        m_undoData.m_firstRedo = false;
        if (!m_undoData.undo())
            qWarning("CopyMoveDBCommand: taking back a failed copy/move failed");
        movePreviews(false);
        forgetFiledNotes();
        throw;
    }
    forgetFiledNotes();
    // The push's redo is skipped; later redos replay the whole record.
    m_undoData.m_firstRedo = false;
    m_listings = FolderListings();
    m_masterNames.clear();
    m_folderNodes.clear();
}

CopyMoveDBCommand::~CopyMoveDBCommand() = default;

void CopyMoveDBCommand::forgetFiledNotes()
{
    if (!movesinflight::forget(m_target.catalog(), m_filedNotes))
        qWarning() << "CopyMoveDBCommand: the notes of" << m_filedNotes.size()
                   << "filed moves stay; the next opening finds them filed";
    m_filedNotes.clear();
}

void CopyMoveDBCommand::build(AutoUser& user)
{
    AssetPtr<ContainerAsset> target = loadedContainer(m_target, user);
    if (!target) {
        qWarning() << "Invalid target container in DB Copy/Move: " << m_target.catalog() << m_target.row();
        throw 1;
    }
    // By holding container, each group in the reverse of the selection's order.
    QMap<DbID, QList<SelectionRecord>> groups;
    for (const SelectionRecord& record : workingSelection()->selected())
        if (record.id.catalog() == m_target.catalog())
            groups[record.parentId].prepend(record);
    if (groups.isEmpty()) {
        qWarning("CopyMoveDBCommand - target database doesn't match any of the selection list items");
        throw 1;
    }

    ContainerTable& entries = CatalogTables::instance().containerTable();
    AssetPtr<ContainerAsset> source;
    AssetPtr<ContainerAsset> destination = target;
    QList<ContainerChildItem> copies;
    QList<ContainerChildItem> moves;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        addCopies(copies, destination, "CopyMoveDBCommand - Error adding kids to containere");
        doMoveStuff(moves, source, destination, user);
        AssetPtr<ContainerAsset> parent = loadedContainer(group.key(), user);
        if (!parent) {
            qWarning() << "Couldn't get/validate container during copy/move: " << group.key().row();
            throw 1;
        }
        const QList<SelectionRecord>& records = group.value();
        if (hasOwnPath(parent) || records.size() == 1) {
            destination = target;
        } else if (m_move && records.size() == parent->members().size()) {
            // The whole stack is selected: the stack itself moves.
            AssetPtr<ContainerAsset> folder = parent->parentContainer();
            if (!folder || folder->waitBlock(user) != 0 || !folder->valid()) {
                qWarning("Could get/validate parent container  during copy/move");
                throw 1;
            }
            ContainerChildItem own;
            own.childID = parent->id();
            if (!entries.getItemById(own)) {
                qWarning("CopyMoveDBCommand: no entry of the stack in its folder");
                throw 1;
            }
            moves = {own};
            source = folder;
            destination = target;
            continue;
        } else {
            ContainerItem stack;
            stack.open = true;
            stack.parentID = m_target;
            if (!CatalogTables::instance().containerInfoTable().addItem(stack, IDTable::ContainerType,
                                                                         m_target.catalog())
                || !stack.id.isComplete()) {
                qWarning("Could not create new stack in copy/move");
                throw 1;
            }
            // The stack flag marks the entry as a stack, not a folder.
            ContainerChildItem own;
            own.childID = stack.id;
            own.type = IDTable::ContainerType;
            own.isStack = true;
            QList<ContainerChildItem> added{own};
            if (!target->addChildren(added, false, true)) {
                qWarning("CopyMoveDBCommand: could not enter the new stack");
                CatalogTables::instance().containerInfoTable().removeID(stack.id);
                throw 1;
            }
            m_undoData.m_containersAdded.insert(stack.id, qMakePair(m_target, added.first().hid));
            destination = loadedContainer(stack.id, user);
            if (!destination) {
                qWarning() << "Couldn't get/validate dst container during copy/move: " << stack.id.row();
                throw 1;
            }
        }
        source = parent;
        for (const SelectionRecord& record : records) {
            ContainerChildItem entry;
            entry.hid = record.hid;
            if (!entries.getItemByHid(entry)) {
                qWarning() << "CopyMoveDBCommand: no entry" << record.hid.handle();
                throw 1;
            }
            if (m_move) {
                moves.append(entry);
            } else {
                entry.hid = HID();
                copies.append(entry);
            }
        }
    }
    addCopies(copies, destination, "Error adding kids to container during copy/move");
    doMoveStuff(moves, source, destination, user);
}

void CopyMoveDBCommand::addCopies(QList<ContainerChildItem>& copies, const AssetPtr<ContainerAsset>& destination,
                                  const char* failure)
{
    if (copies.isEmpty())
        return;
    for (ContainerChildItem& copy : copies)
        copy.id = destination->id();
    if (!destination->addChildren(copies, false, true)) {
        qWarning("%s", failure);
        throw 1;
    }
    for (const ContainerChildItem& copy : qAsConst(copies))
        m_undoData.m_entriesAdded.append(qMakePair(copy.hid, destination->id()));
    copies.clear();
}

void CopyMoveDBCommand::doMoveStuff(QList<ContainerChildItem>& entries, AssetPtr<ContainerAsset>& source,
                                    AssetPtr<ContainerAsset>& destination, AutoUser& user)
{
    if (entries.isEmpty())
        return;
    if (source->id() == destination->id()) {
        // Already there: nothing moves, nothing is recorded.
        entries.clear();
        return;
    }
    const BaseAssetPtr from = catalogCopyMoveStorage(source, user);
    const BaseAssetPtr to = catalogCopyMoveStorage(destination, user);
    if (!from || !to) {
        qWarning("CopyMoveDBCommand: no storage folder for a move");
        throw 1;
    }
    source->removeChildrenRefs(entries, true, true);
    for (ContainerChildItem& entry : entries)
        entry.id = destination->id();
    if (!destination->addChildren(entries, false, true)) {
        qWarning("Error moveing kids to container during copy/move");
        for (ContainerChildItem& entry : entries)
            entry.id = source->id();
        source->addChildrenRefs(entries, true);
        throw 1;
    }
    for (const ContainerChildItem& entry : qAsConst(entries))
        m_undoData.m_entriesReparented.insert(entry.hid, qMakePair(source->id(), destination->id()));

    // Files move only between different directories.
    const bool filesMove = from->id() != to->id();
    // The version entries whose masters' files may move with them.
    QList<ContainerChildItem> carried;
    for (const ContainerChildItem& entry : qAsConst(entries)) {
        if (entry.type == IDTable::ContainerType) {
            const AssetPtr<ContainerAsset> child = loadedContainer(entry.childID, user);
            if (!child) {
                qWarning("Could get/validate ca during copy/move");
                throw 1;
            }
            // A stack that moves is held by its new folder, whose directory
            // now holds its files.
            ContainerItem info = child->item();
            info.parentID = destination->id();
            if (!CatalogTables::instance().containerInfoTable().updateItem(info)) {
                qWarning("CopyMoveDBCommand: cannot store the moved stack's folder");
                throw 1;
            }
            child->setParentContainer(destination);
            if (!filesMove)
                continue;
            for (const ContainerChildItem& member : child->members())
                if (member.type == IDTable::VersionType)
                    carried.append(member);
        } else if (entry.type == IDTable::VersionType && filesMove) {
            carried.append(entry);
        }
    }
    moveMastersOf(carried, from, to, user);
    if (!hasOwnPath(source) && source->members().size() == 1)
        dissolveStack(source, user);
    entries.clear();
}

struct CopyMoveDBCommand::MasterMovePlan
{
    AssetPtr<ImageMasterAsset> master;
    BString source;
    BString arrived;
    QString oldPreview;
    QString newPreview;
    QList<QPair<QString, QString>> files;
    QList<qint64> notes;
    // What the file pass did: every (from, to) moved, in order.
    QList<QPair<QString, QString>> moved;
};

void CopyMoveDBCommand::moveMastersOf(const QList<ContainerChildItem>& entries, const BaseAssetPtr& from,
                                      const BaseAssetPtr& to, AutoUser& user)
{
    QList<MasterMovePlan> plans;
    QList<movesinflight::File> notes;
    QSet<QString> taken;
    for (const ContainerChildItem& entry : entries) {
        MasterMovePlan plan;
        if (!planMasterMove(entry, from, to, user, taken, plan))
            continue;
        const QString masterFile = QFileInfo(plan.source.toQString()).absoluteFilePath();
        for (const auto& file : qAsConst(plan.files))
            notes.append(movesinflight::File{plan.master->id(), file.first, file.second,
                                             QFileInfo(file.first).absoluteFilePath() == masterFile});
        plans.append(plan);
    }
    if (notes.isEmpty())
        return;
    // The files are noted before they move: a program stopped before their
    // rows are filed leaves notes that the catalog's next opening settles
    // by the rows. The notes of filed moves go once the command is made.
    const QList<qint64> ids = movesinflight::note(m_target.catalog(), notes);
    if (ids.isEmpty()) {
        // The masters stay, and so do the files named after them.
        qWarning() << "CopyMoveDBCommand: the" << notes.size() << "files to move cannot be noted; none moves";
        return;
    }
    // The user may stop the pass between masters; the constructor then
    // takes back what was done, as after a failure.
    const std::unique_ptr<UserPrompt::Progress> progress = UserPrompt::startProgress(
        QCoreApplication::translate("CopyMoveDBCommand", "Moving files"), plans.size());
    int next = 0;
    int done = 0;
    // The rows of the masters that moved are filed together once the files
    // are where they go: a commit per master cost more than its renames.
    QList<MasterMovePlan*> moved;
    for (MasterMovePlan& plan : plans) {
        plan.notes = ids.mid(next, plan.files.size());
        next += plan.files.size();
        try {
            if (progress && progress->cancelled()) {
                qDebug("CopyMoveDBCommand: the file pass was cancelled");
                next -= plan.files.size();
                throw 1;
            }
            if (moveMasterFiles(plan))
                moved.append(&plan);
            if (progress)
                progress->setValue(++done);
        } catch (int) {
            // The groups not reached never move; those that did are filed,
            // so that the constructor's roll-back takes them back with the
            // rest.
            if (!movesinflight::forget(m_target.catalog(), ids.mid(next)))
                qWarning() << "CopyMoveDBCommand: the notes of moves that did not happen stay for the next opening";
            fileMasterRows(moved, from, to);
            throw;
        }
    }
    fileMasterRows(moved, from, to);
}

bool CopyMoveDBCommand::planMasterMove(const ContainerChildItem& entry, const BaseAssetPtr& from,
                                       const BaseAssetPtr& to, AutoUser& user, QSet<QString>& taken,
                                       MasterMovePlan& plan)
{
    const AssetPtr<ImageMasterAsset> master = catalogCopyMoveFetch<ImageMasterAsset>(entry.master, user);
    if (!master) {
        qWarning("Could get/validate master during copy/move");
        throw 1;
    }
    bool carries;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        carries = !master->masterItem.reference && master->masterItem.masterVersionHID == entry.hid;
    }
    if (!carries)
        return false;
    const AssetPtr<VersionAsset> version = catalogCopyMoveFetch<VersionAsset>(entry.childID, user);
    if (!version) {
        qWarning("Could get/validate version during copy/move");
        throw 1;
    }
    plan.master = master;
    plan.source = master->filePathName();
    {
        QReadLocker reading(&PathAsset::s_rwlock);
        const BString stored = AssetPtr<PathAsset>(to)->getPath();
        plan.arrived = BString(DbManager::instance()->expandFilesystemPath(DbIndex(m_target.catalog()), stored).toQString()
                               + QLatin1Char('/') + QFileInfo(plan.source.toQString()).fileName());
        plan.oldPreview = version->getPreviewFileName(from).toQString();
        plan.newPreview = version->getPreviewFileName(to).toQString();
    }

    // Already in the destination's directory (an entry filed apart from
    // its file): nothing to carry.
    if (QFileInfo(plan.source.toQString()).absolutePath() == QFileInfo(plan.arrived.toQString()).absolutePath())
        return false;
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    auto names = m_masterNames.find(from->id());
    if (names == m_masterNames.end()) {
        const QStringList stored = table.liveFileNames(from->id());
        names = m_masterNames.insert(from->id(), QSet<QString>(stored.cbegin(), stored.cend()));
    }
    const QSet<QString>& masters = names.value();
    GroupMove group;
    group.listings = &m_listings;
    // A file the catalog holds as a master of its own stays behind.
    group.isMaster = [&masters](const QString& path) { return masters.contains(QFileInfo(path).fileName()); };
    group.planOnly = true;
    group.taken = &taken;
    BString source = plan.source;
    BString arrived = plan.arrived;
    CopySimilarFiles(source, arrived, &group);
    plan.files = group.planned;
    return true;
}

bool CopyMoveDBCommand::moveMasterFiles(MasterMovePlan& plan)
{
    GroupMove group;
    group.listings = &m_listings;
    group.plan = &plan.files;
    BString source = plan.source;
    BString arrived = plan.arrived;
    if (!plan.files.isEmpty())
        CopySimilarFiles(source, arrived, &group);
    if (!group.masterMoved) {
        // The master stays, and so do the files named after it.
        if (!group.moved.isEmpty())
            MoveBack(group.moved);
        if (!movesinflight::forget(m_target.catalog(), plan.notes))
            qWarning() << "CopyMoveDBCommand: the note of a move that did not happen stays for the next opening";
        return false;
    }
    plan.arrived = arrived;
    plan.moved = group.moved;
    return true;
}

void CopyMoveDBCommand::fileMasterRows(const QList<MasterMovePlan*>& moved, const BaseAssetPtr& from,
                                       const BaseAssetPtr& to)
{
    if (moved.isEmpty())
        return;
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    // Each master's data mutex is held from its row's read to its new key,
    // taken in the order of the ids as the replay frame takes them.
    QList<MasterMovePlan*> sorted = moved;
    std::sort(sorted.begin(), sorted.end(), [](const MasterMovePlan* a, const MasterMovePlan* b) {
        return a->master->id() < b->master->id();
    });
    std::vector<std::unique_lock<std::recursive_mutex>> locks;
    locks.reserve(size_t(sorted.size()));
    for (const MasterMovePlan* plan : qAsConst(sorted))
        locks.emplace_back(plan->master->dataLock);
    QList<MasterFileTableItem> rows;
    bool written = false;
    {
        BSqlTransaction transaction(DbIndex(m_target.catalog()), true);
        written = transaction.transaction();
        for (const MasterMovePlan* plan : qAsConst(moved)) {
            if (!written)
                break;
            // The row's folder is replaced by the destination's.
            MasterFileTableItem row = table.getItemInFolder(plan->master->id());
            written = row.id.isComplete();
            if (!written) {
                qWarning() << "CopyMoveDBCommand: cannot store the new place of" << plan->source.toQString();
                break;
            }
            // The destination's node is read once per command.
            auto node = m_folderNodes.find(to->id());
            if (node == m_folderNodes.end()) {
                row.setPathID(to->id(), true);
                node = m_folderNodes.insert(to->id(), row.path);
            }
            row.path = node.value();
            row.setFilename(QFileInfo(plan->arrived.toQString()).fileName());
            written = table.updateItem(row);
            rows.append(row);
        }
        written = written && transaction.commit();
        if (!written)
            transaction.rollback();
    }
    if (!written) {
        qWarning() << "CopyMoveDBCommand: the new places of" << moved.size() << "masters cannot be stored";
        locks.clear();
        for (int i = moved.size() - 1; i >= 0; --i) {
            MoveBack(moved.at(i)->moved);
            if (!movesinflight::forget(m_target.catalog(), moved.at(i)->notes))
                qWarning() << "CopyMoveDBCommand: the note of a move taken back stays for the next opening";
        }
        throw 1;
    }
    for (int i = 0; i < moved.size(); ++i) {
        const MasterMovePlan& plan = *moved.at(i);
        const AssetPtr<ImageMasterAsset>& master = plan.master;
        master->rekey(rows.at(i).filename, to->id());
        const AssetPtr<CameraReaderAsset> reader = master->existingCameraReaderAsset();
        if (reader) {
            std::lock_guard<std::recursive_mutex> readerLocker(reader->readerLock);
            if (reader->reader)
                reader->reader->path = master->filePathName();
        }
    }
    locks.clear();
    for (const MasterMovePlan* plan : moved) {
        m_filedNotes += plan->notes;
        m_undoData.m_mastersMoved.insert(plan->master->id(), qMakePair(qMakePair(from->id(), plan->source),
                                                                       qMakePair(to->id(), plan->arrived)));
        if (QFileInfo::exists(plan->oldPreview) && plan->oldPreview != plan->newPreview
            && catalogCopyMoveRenamePreview(plan->oldPreview, plan->newPreview))
            m_undoData.m_filesMoved.append(qMakePair(BString(plan->oldPreview), BString(plan->newPreview)));
    }
}

void CopyMoveDBCommand::dissolveStack(const AssetPtr<ContainerAsset>& stack, AutoUser& user)
{
    const AssetPtr<ContainerAsset> folder = stack->parentContainer();
    if (!folder || folder->waitBlock(user) != 0 || !folder->valid()) {
        qWarning("Error getting/validating parent continaer");
        throw 1;
    }
    QList<ContainerChildItem> last = stack->members().values();
    stack->removeChildrenRefs(last, true, true);
    last.first().id = folder->id();
    if (!folder->addChildren(last, false, true)) {
        qWarning("CopyMoveDBCommand: cannot move the last entry out of a stack");
        last.first().id = stack->id();
        stack->addChildrenRefs(last, true);
        throw 1;
    }
    m_undoData.m_entriesReparented.insert(last.first().hid, qMakePair(stack->id(), folder->id()));

    ContainerChildItem own;
    for (const ContainerChildItem& member : folder->members())
        if (member.childID == stack->id())
            own = member;
    CatalogTables& tables = CatalogTables::instance();
    BSqlTransaction transaction(DbIndex(m_target.catalog()), true);
    if (!own.hid.isComplete() || !transaction.transaction() || !tables.containerTable().removeHID(own.hid)
        || !tables.containerInfoTable().removeID(stack->id()) || !transaction.commit()) {
        qWarning("CopyMoveDBCommand: cannot remove the emptied stack");
        throw 1;
    }
    QList<ContainerChildItem> gone{own};
    folder->removeChildrenRefs(gone, true, true);
    m_undoData.m_containersRemoved.insert(stack->id(), qMakePair(folder->id(), own.hid));
}

void CopyMoveDBCommand::movePreviews(bool forward)
{
    QList<QPair<BString, BString>> previews = m_undoData.m_filesMoved;
    if (!forward)
        std::reverse(previews.begin(), previews.end());
    for (const auto& preview : qAsConst(previews)) {
        const QString from = (forward ? preview.first : preview.second).toQString();
        const QString to = (forward ? preview.second : preview.first).toQString();
        if (QFileInfo::exists(from))
            catalogCopyMoveRenamePreview(from, to);
    }
}

bool CopyMoveDBCommand::redo()
{
    if (m_skipNextRedo) {
        m_skipNextRedo = false;
        return true;
    }
    if (!m_undoData.redo())
        return false;
    movePreviews(true);
    return true;
}

bool CopyMoveDBCommand::undo()
{
    if (!m_undoData.undo())
        return false;
    movePreviews(false);
    return true;
}
