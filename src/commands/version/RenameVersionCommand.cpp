#include "commands/version/VersionCommands.h"
#include "commands/undo/CatalogGate.h"

#include "cameras/base/CameraReader.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/VersionTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/undo/LoadedContainer.h"
#include "commands/undo/VersionChangeSets.h"
#include "core/files/ConfinedPath.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "library/sidecars/XmpManager.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// One file rename, retried `attempts` times with a pause after each failure.
bool renameWithRetries(const QString& from, const QString& to, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (CopyMoveDBCommand::fileOperations().rename(from, to))
            return true;
        CopyMoveDBCommand::pause(1000);
    }
    return false;
}

// The same master file's reader follows its new name.
void renamePointReader(ImageMasterAsset& master)
{
    const AssetPtr<CameraReaderAsset> reader = master.existingCameraReaderAsset();
    if (!reader)
        return;
    std::lock_guard<std::recursive_mutex> locker(reader->readerLock);
    if (reader->reader)
        reader->reader->path = master.filePathName();
}

// A planned rename of a master version's files.
struct RenameFilePlan
{
    QList<QPair<QString, QString>> files; // (old, new), in the order planned
    bool masterFileIndex0 = false;        // the first pair is the master file itself
};

// What the constructor will change: the new names, the files to rename and
// the master rows that follow them, planned before anything changes.
struct RenamePlanData
{
    QMap<DbID, QString> newNames;
    QMap<DbID, RenameFilePlan> fileRenames;
    QMap<DbID, QString> derivedNames;
    QMap<DbID, QPair<MasterFileTableItem, MasterFileTableItem>> masterRows;
    QMap<DbID, DbID> masterOf;
    QSet<QString> plannedFiles;
};

enum class RenameStep { Planned, Skip, Fail };

// The versions to rename: the selected ones, or with allDerived each
// selected version's master version once. Throws 1 when one is unreadable.
void renameTargets(const SelectionList& selection, bool allDerived, AutoUser& user, QList<DbID>& targetIds,
                   QList<HID>& targetHids)
{
    CatalogTables& tables = CatalogTables::instance();
    for (const SelectionRecord& record : selection.selected()) {
        if (!allDerived) {
            targetIds.append(record.id);
            targetHids.append(record.hid);
            continue;
        }
        const AssetPtr<VersionAsset> version = versioncmd::fetch<VersionAsset>(record.id, "", user);
        if (!version) {
            qDebug("RenameVersionCommand failed to get version");
            throw 1;
        }
        const AssetPtr<ImageMasterAsset> master = versioncmd::masterOf(version, user);
        ContainerChildItem entry;
        entry.hid = master ? master->masterItem.masterVersionHID : HID();
        if (!master || !tables.containerTable().getItemByHid(entry)) {
            qDebug("New Version failed to get hid info");
            throw 1;
        }
        if (targetIds.contains(entry.childID))
            continue;
        targetIds.append(entry.childID);
        targetHids.append(entry.hid);
    }

}

// The files of a master version renamed to newName (which becomes the name
// actually free in the master's folder), its master row and, with
// allDerived, the names of the master's other versions.
RenameStep planMasterFiles(RenamePlanData& plan, const DbID& id, const AssetPtr<ImageMasterAsset>& master,
                           QString& newName, const QString& extEnding, bool allDerived, AutoUser& user)
{
    CatalogTables& tables = CatalogTables::instance();
    const QString path = master->filePathName().toQString();
    const BaseAssetPtr folder = master->pathAsset();
    if (!folder || folder->waitBlock(user) != 0 || !folder->valid()) {
        qDebug("RenameVersionCommand Version command failed to validate master's path asset");
        return RenameStep::Fail;
    }
    QString dir;
    {
        QReadLocker locker(&PathAsset::s_rwlock);
        auto* node = dynamic_cast<PathAsset*>(folder.get());
        dir = node ? DbManager::instance()->expandFilesystemPath(folder->id().catalog(), node->getPath()).toQString()
                   : QString();
    }
    // The name comes from metadata: it must stay one file in the
    // master's folder.
    const QString joined = dir.isEmpty() ? QString() : tarvel::joinInside(dir, newName);
    if (joined.isEmpty() || QDir::cleanPath(QFileInfo(joined).absolutePath()) != QDir::cleanPath(dir)) {
        qWarning().noquote() << "RenameVersionCommand: the name" << newName << "leaves the folder" << dir
                             << "- version" << id.row() << "is not renamed";
        return RenameStep::Skip;
    }
    const QString folderPrefix = QDir::cleanPath(dir) + QLatin1Char('/');
    const QFileInfo old(path);
    const QString oldBase = old.completeBaseName();
    const QString oldExt = old.suffix();
    QString newBase = QFileInfo(joined).completeBaseName();
    if (QFileInfo(joined).suffix().isEmpty())
        newBase = QFileInfo(joined).fileName();
    if (newBase == oldBase) {
        qDebug() << "RenameVersionCommand: version" << id.row() << "keeps its name";
        return RenameStep::Skip;
    }
    const QString ext = extEnding == QLatin1String(">") ? oldExt.toUpper()
        : extEnding == QLatin1String("<")              ? oldExt.toLower()
                                                        : oldExt;
    const QString element0 = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QString candidate = folderPrefix + newBase + element0;
    for (int n = 1; QFileInfo::exists(candidate) || plan.plannedFiles.contains(QFileInfo(candidate).fileName()); ++n)
        candidate = QStringLiteral("%1_%2.%3").arg(folderPrefix + newBase).arg(n).arg(ext);
    plan.plannedFiles.insert(QFileInfo(candidate).fileName());
    newBase = QFileInfo(candidate).completeBaseName();
    const QString stem = folderPrefix + newBase;
    newName = QFileInfo(candidate).fileName();

    RenameFilePlan files;
    const QString oldStem = folderPrefix + oldBase;
    const QList<QPair<QString, QString>> pairs{
        {path, stem + element0},
        {path + QStringLiteral(".xmp"), stem + element0 + QStringLiteral(".xmp")},
        {path + QStringLiteral(".tqx"), stem + element0 + QStringLiteral(".tqx")},
    };
    for (const auto& pair : pairs)
        if (QFileInfo::exists(pair.first))
            files.files.append(pair);
    files.masterFileIndex0 = !files.files.isEmpty() && files.files.first().first == path;
    for (const char* ending : {".xmp", ".thm", ".wav", ".XMP", ".THM", ".WAV"}) {
        const QString from = oldStem + QLatin1String(ending);
        if (QFileInfo::exists(from))
            files.files.append(qMakePair(from, stem + QLatin1String(ending)));
    }
    plan.fileRenames.insert(id, files);
    MasterFileTableItem row = tables.masterFileTable().getItem(master->id());
    MasterFileTableItem renamed = row;
    renamed.setFilename(newName);
    plan.masterRows.insert(id, qMakePair(row, renamed));
    plan.masterOf.insert(id, master->id());
    if (allDerived) {
        QList<DbID> versions;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            versions = master->versions;
        }
        for (int j = 0; j < versions.size(); ++j)
            plan.derivedNames.insert(versions.at(j),
                                j == 0 ? newBase : newBase + QStringLiteral("_v%1").arg(j + 1));
    }
    return RenameStep::Planned;
}

} // namespace

struct RenameVersionCommand::RenamePlan : RenamePlanData
{
};

RenameVersionCommand::RenameVersionCommand(const SelectionList& selection, const BString& format, bool allDerived,
                                           int nextSeq, QString jobName)
    : SelectionCommand(selection)
{
    if (format.isEmpty()) {
        qDebug("No rename string");
        throw 1;
    }
    catalogGate::require(catalogGate::catalogsOf(selection));
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded(catalogGate::catalogsOf(selection));
    AutoUser user;
    QList<DbID> targetIds;
    QList<HID> targetHids;
    renameTargets(selection, allDerived, user, targetIds, targetHids);
    RenamePlan plan;
    if (!planRenames(plan, targetIds, targetHids, format.toQString(), allDerived, nextSeq, jobName, user))
        return;
    // A failure before any version is renamed leaves nothing to undo; after
    // one, the versions renamed so far stay renamed and undoable.
    bool committedAny = false;
    for (auto it = plan.newNames.cbegin(); it != plan.newNames.cend(); ++it) {
        if (applyRename(plan, it.key(), it.value(), user)) {
            committedAny = committedAny || m_undo.contains(it.key());
        } else if (!committedAny) {
            m_undo.clear();
            return;
        }
    }
    renameDerived(plan, user);
}

bool RenameVersionCommand::planRenames(RenamePlan& plan, const QList<DbID>& targetIds, const QList<HID>& targetHids,
                                       const QString& formatText, bool allDerived, int nextSeq, const QString& jobName,
                                       AutoUser& user)
{
    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer) {
        qDebug("RenameVersionCommand: no rename engine");
        return false;
    }
    QString extEnding;
    if (formatText.endsWith(QLatin1String("[>oext]")))
        extEnding = QStringLiteral(">");
    else if (formatText.endsWith(QLatin1String("[<oext]")))
        extEnding = QStringLiteral("<");
    if (renamer->sessionStart(false, false)) {
        renamer->counters.insert(QStringLiteral("rseq"), nextSeq);
        renamer->sessionEnd();
    }
    for (int i = 0; i < targetIds.size(); ++i) {
        const DbID id = targetIds.at(i);
        const AssetPtr<VersionAsset> version = versioncmd::fetch<VersionAsset>(id, "", user);
        if (!version) {
            qDebug("RenameVersionCommand failed to get version");
            return false;
        }
        const AssetPtr<ImageMasterAsset> master = versioncmd::masterOf(version, user);
        if (!master) {
            qDebug("RenameVersionCommand failed to get master");
            return false;
        }
        const AssetPtr<ExifAsset> exif = master->exifAsset();
        if (!exif) {
            qDebug("No EXIF asset");
            return false;
        }
        if (exif->waitBlock(user) != 0 || !exif->valid()) {
            qDebug("RenameVersionCommand failed to validate EXIF");
            return false;
        }
        QString newName;
        if (!renamer->sessionStart(false, false))
            return false;
        renamer->jobName = jobName;
        QString formatCopy = formatText;
        newName = renamer->generateFilename(master, version, &formatCopy, nullptr, true);
        renamer->sessionEnd();
        if (newName.isEmpty()) {
            qDebug() << "RenameVersionCommand: the format gives version" << id.row() << "no name";
            continue;
        }

        if (targetHids.at(i) == master->masterItem.masterVersionHID) {
            const RenameStep step = planMasterFiles(plan, id, master, newName, extEnding, allDerived, user);
            if (step == RenameStep::Fail)
                return false;
            if (step == RenameStep::Skip)
                continue;
        }
        plan.newNames.insert(id, newName);
        plan.masterOf.insert(id, master->id());
    }
    return true;
}

// One version's rename: its files first, then its rows in one transaction,
// then the assets. False when it failed and its files went back.
bool RenameVersionCommand::applyRename(const RenamePlan& plan, const DbID& id, const QString& name, AutoUser& user)
{
    CatalogTables& tables = CatalogTables::instance();
    BUndoData set;
    set.m_catalog = id.catalog();
    VersionTableItem before;
    before.id = id;
    if (!tables.versionTable().getItem(before)) {
        qDebug() << "RenameVersionCommand: cannot read version" << id.row();
        return true;
    }
    VersionTableItem after = before;
    after.name = BString(name);
    set.m_versionsChanged.insert(id, qMakePair(before, after));
    for (const ContainerChildItem& entry : tables.containerTable().getCCIsByID(id)) {
        ContainerChildItem renamed = entry;
        renamed.name = BString(name);
        set.m_childrenChanged.append(qMakePair(entry, renamed));
    }
    if (plan.masterRows.contains(id))
        set.m_masterFilesChanged.insert(plan.masterOf.value(id), plan.masterRows.value(id));

    // The files first: what the user ignores is left out of the record.
    bool aborted = false;
    const RenameFilePlan files = plan.fileRenames.value(id);
    QList<QPair<QString, QString>> renamed;
    for (int k = files.files.size() - 1; k >= 0 && !aborted; --k) {
        const QPair<QString, QString>& pair = files.files.at(k);
        if (!QFileInfo::exists(pair.first))
            continue;
        for (;;) {
            errno = 0;
            if (CopyMoveDBCommand::fileOperations().rename(pair.first, pair.second)) {
                qDebug().noquote() << "Successfully renamed" << pair.first << "to\n\t" << pair.second;
                renamed.append(pair);
                break;
            }
            const int error = errno;
            qDebug().noquote() << QStringLiteral("File error %1 : %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
            const UserPrompt::FileAnswer answer = UserPrompt::askAbortRetryIgnore(
                QCoreApplication::translate("RenameVersionCommand", "Zandrel 2"),
                QStringLiteral("There was a problem renaming %1 to %2").arg(pair.first, pair.second));
            if (answer == UserPrompt::Retry)
                continue;
            if (answer == UserPrompt::Abort)
                aborted = true;
            else if (k == 0 && files.masterFileIndex0)
                // The master file stayed: its row keeps its name.
                set.m_masterFilesChanged.remove(plan.masterOf.value(id));
            break;
        }
    }
    if (versioncmd::sidecarFollows(id.catalog()) && !set.m_xmpMasters.contains(plan.masterOf.value(id)))
        set.m_xmpMasters.append(plan.masterOf.value(id));

    bool ok = !aborted;
    if (ok) {
        BSqlTransaction transaction(DbIndex(id.catalog()), true);
        ok = transaction.transaction() && tables.versionTable().updateItem(after);
        for (auto& pair : set.m_childrenChanged)
            ok = ok && tables.containerTable().updateChildItem(pair.second);
        for (auto row = set.m_masterFilesChanged.begin(); ok && row != set.m_masterFilesChanged.end(); ++row)
            ok = tables.masterFileTable().updateItem(row.value().second);
        ok = ok && transaction.commit();
        if (!ok)
            transaction.rollback();
    }
    if (!ok) {
        for (int k = renamed.size() - 1; k >= 0; --k)
            if (!renameWithRetries(renamed.at(k).second, renamed.at(k).first, 5))
                qWarning().noquote() << "RenameVersionCommand: cannot rename" << renamed.at(k).second << "back";
        return false;
    }
    for (const auto& pair : renamed)
        set.m_filesMoved.append(qMakePair(BString(pair.first), BString(pair.second)));
    m_undo.insert(id, set);

    // The assets follow the committed rows.
    const AssetPtr<VersionAsset> version = versioncmd::fetch<VersionAsset>(id, "", user);
    if (version) {
        version->versionItem = after;
        version->sendAssetChanged();
    }
    for (auto& pair : set.m_childrenChanged) {
        const AssetPtr<ContainerAsset> container = loadedContainer(pair.second.id, user);
        if (container)
            container->updateChild(pair.second);
    }
    for (auto row = set.m_masterFilesChanged.cbegin(); row != set.m_masterFilesChanged.cend(); ++row) {
        const AssetPtr<ImageMasterAsset> master = versioncmd::fetch<ImageMasterAsset>(row.key(), nullptr, user);
        if (!master)
            continue;
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        const BaseAssetPtr folder = master->pathAsset();
        master->rekey(row.value().second.filename, folder ? folder->id() : row.value().second.path.id);
        renamePointReader(*master);
    }
    return true;
}

// The derived versions named after their renamed master version.
void RenameVersionCommand::renameDerived(const RenamePlan& plan, AutoUser& user)
{
    CatalogTables& tables = CatalogTables::instance();
    for (auto it = plan.derivedNames.cbegin(); it != plan.derivedNames.cend(); ++it) {
        const DbID id = it.key();
        if (m_undo.value(id).m_versionsChanged.contains(id))
            continue;
        VersionTableItem before;
        before.id = id;
        if (!tables.versionTable().getItem(before))
            continue;
        VersionTableItem after = before;
        after.name = BString(it.value());
        BSqlTransaction transaction(DbIndex(id.catalog()), true);
        if (!transaction.transaction() || !tables.versionTable().updateItem(after) || !transaction.commit())
            continue;
        BUndoData& set = m_undo[id];
        set.m_catalog = id.catalog();
        set.m_versionsChanged.insert(id, qMakePair(before, after));
        const AssetPtr<VersionAsset> version = versioncmd::fetch<VersionAsset>(id, "", user);
        if (version) {
            version->versionItem = after;
            version->sendAssetChanged();
        }
    }
}

bool RenameVersionCommand::moveFiles(bool forward)
{
    QList<QPair<QString, QString>> moved;
    for (const BUndoData& set : qAsConst(m_undo)) {
        // Back in the reverse order of the way there.
        const int count = set.m_filesMoved.size();
        for (int i = 0; i < count; ++i) {
            const auto& pair = set.m_filesMoved.at(forward ? i : count - 1 - i);
            const QString from = (forward ? pair.first : pair.second).toQString();
            const QString to = (forward ? pair.second : pair.first).toQString();
            if (renameWithRetries(from, to, 5)) {
                moved.append(qMakePair(from, to));
                continue;
            }
            qDebug().noquote() << (forward ? "Redo rename failed to move " : "Undo rename failed to move ") << from
                               << "\n\tto:" << to;
            for (int k = moved.size() - 1; k >= 0; --k)
                renameWithRetries(moved.at(k).second, moved.at(k).first, 5);
            return false;
        }
    }
    return true;
}

bool RenameVersionCommand::undo()
{
    if (!moveFiles(false)) {
        qDebug("RenameVersionCommand::undo() error. Aborting");
        return false;
    }
    if (!versioncmd::replayChangeSets(m_undo, false)) {
        qDebug("RenameVersionCommand::undo() error. Aborting");
        moveFiles(true);
        return false;
    }
    return SelectionCommand::undo();
}

bool RenameVersionCommand::redo()
{
    if (m_initialRedo) {
        // The constructor wrote the rows; only the sidecars are queued.
        QMap<quint64, QList<DbID>> masters;
        for (BUndoData& set : m_undo) {
            set.m_firstRedo = false;
            for (const DbID& master : set.m_xmpMasters)
                if (!masters[set.m_catalog].contains(master))
                    masters[set.m_catalog].append(master);
        }
        for (auto it = masters.cbegin(); it != masters.cend(); ++it)
            CatalogTables::instance().bxmpExportTable().addMasters(it.value(), it.key() == DbManager::s_tmpDb);
        if (!masters.isEmpty())
            XmpManager::instanceTarvel()->itemAdded();
        m_initialRedo = false;
        return SelectionCommand::redo();
    }
    if (!moveFiles(true)) {
        qDebug("RenameVersionCommand::redo() error. Aborting");
        return false;
    }
    if (!versioncmd::replayChangeSets(m_undo, true)) {
        qDebug("RenameVersionCommand::redo() error. Aborting");
        moveFiles(false);
        return false;
    }
    return SelectionCommand::redo();
}
