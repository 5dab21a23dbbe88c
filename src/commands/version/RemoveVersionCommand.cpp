#include "commands/version/VersionCommands.h"
#include "commands/undo/CatalogGate.h"

#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MovesInFlight.h"
#include "catalog/tables/MetaCountingAsset.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "commands/undo/LoadedContainer.h"
#include "commands/undo/VersionChangeSets.h"
#include "core/base/BError.h"
#include "core/files/Trash.h"
#include "core/state/UserPrompt.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QReadLocker>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

QString removeTr(const char* text)
{
    return QCoreApplication::translate("RemoveVersionCommand", text);
}

[[noreturn]] void removeFail(const char* line)
{
    qDebug("%s", line);
    throw 1;
}

// The files of a removed master that go with it: the file, its own and
// legacy sidecars, and the sidecar, thumbnail and sound files of its base
// name, in both letter cases.
QStringList removeMasterFiles(const QString& file)
{
    const QFileInfo info(file);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    return {file,
            file + QStringLiteral(".xmp"),
            file + QStringLiteral(".tqx"),
            stem + QStringLiteral(".xmp"),
            stem + QStringLiteral(".thm"),
            stem + QStringLiteral(".wav"),
            file + QStringLiteral(".TQX"),
            stem + QStringLiteral(".XMP"),
            stem + QStringLiteral(".THM"),
            stem + QStringLiteral(".WAV")};
}

// The same file reached through two spellings (a volume that ignores
// case): both names lead to one inode.
bool removeSameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

struct RemoveEntryWork
{
    // The rows recorded by the second pass, merged into the entry's change
    // set once its transaction committed.
    QList<DbID> settingsRemoved;
    QList<DbID> mastersRemoved;
    QMap<HID, QPair<DbID, DbID>> entriesReparented;
    QMap<DbID, QPair<DbID, HID>> containersRemoved;
};

// A trash pass's progress through the installed prompt: the stop callback
// the pass takes, and whether the user stopped it. close() takes the
// progress down before what follows the pass.
class TrashPassProgress
{
public:
    TrashPassProgress(const QString& label, int files) : m_progress(UserPrompt::startProgress(label, files)) {}
    std::function<bool(int)> goOn()
    {
        return [this](int done) {
            if (!m_progress)
                return true;
            m_progress->setValue(done);
            m_cancelled = m_progress->cancelled();
            return !m_cancelled;
        };
    }
    bool cancelled() const { return m_cancelled; }
    void close() { m_progress.reset(); }

private:
    std::unique_ptr<UserPrompt::Progress> m_progress;
    bool m_cancelled = false;
};

// Brings back out of the trash the files of `sources` whose place there is
// given in `trashed` (empty: the file never got there).
void bringBackFromTrash(const QStringList& sources, const QStringList& trashed)
{
    QStringList back;
    QStringList from;
    for (int i = 0; i < trashed.size(); ++i) {
        if (trashed.at(i).isEmpty())
            continue;
        back.append(sources.at(i));
        from.append(trashed.at(i));
    }
    if (!tarvel::removeFromTrash(back, from))
        qWarning() << "RemoveVersionCommand: files stay in the trash:" << from;
}

} // namespace

RemoveVersionCommand::RemoveVersionCommand(const SelectionList& selection, bool visibleOnly, bool keepMasterVersions,
                                           bool deleteMasterFiles, const SelectionList& targets)
    : SelectionCommand(selection)
{
    catalogGate::require(catalogGate::catalogsOf(targets.selected().isEmpty() ? selection : targets));
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded(catalogGate::catalogsOf(targets.selected().isEmpty() ? selection : targets));
    try {
        build(targets.selected().isEmpty() ? selection : targets, visibleOnly, keepMasterVersions, deleteMasterFiles);
    } catch (const BError& error) {
        error.printMessage();
        throw int(error.type());
    }
}

// The state one removal builds up, shared by its phases.
struct RemoveVersionCommand::RemoveRun
{
    explicit RemoveRun(SelectionList* selection) : tables(CatalogTables::instance()), working(selection) {}
    AutoUser user;
    CatalogTables& tables;
    SelectionList* const working;
    QMap<HID, ContainerChildItem> entries;
    QList<DbID> removedIds;
    QMap<DbID, DbID> masterVersions;
    QMap<DbID, DbID> stacks;
    QMap<DbID, QStringList> files; // each version's paths, in the order taken
    QHash<DbID, AssetPtr<VersionAsset>> loaded;
    bool committedAny = false;
    bool deleteNow = false;
    // Most of the sidecar names looked for do not exist; those found
    // missing (a set bit at the path's place in the version's list) are
    // not looked for again when the files are queued.
    QHash<DbID, QBitArray> absent;
    versioncmd::FileProbe probe;
    std::unique_ptr<UserPrompt::Busy> progress;
    std::unique_ptr<versioncmd::ProgressSteps> steps;
    int step = 0;
    QMap<HID, QList<QString>> entryFiles;
    // Each file that may go to the trash with its claimed place there, and
    // the notes of those moves, written before any row goes.
    QHash<QString, QString> trashPlaces;
    QMap<quint64, QList<qint64>> trashNotes;
    QSet<QString> allQueued; // a version with two entries queues its files once
    // The change sets that queue each master's sidecar: a removed master
    // leaves them, without a search through every set.
    QHash<DbID, QList<DbID>> xmpHolders;
    bool oneCatalog = true;
    DbIndex firstCatalog = 0;
    QSet<HID> failedEntries;
};

void RemoveVersionCommand::build(const SelectionList& targets, bool visibleOnly, bool keepMasterVersions,
                                 bool deleteMasterFiles)
{
    RemoveRun run(workingSelection());
    collectTargets(run, targets, visibleOnly, keepMasterVersions, deleteMasterFiles);
    const QMap<HID, ContainerChildItem>& entries = run.entries;
    MetaCountingAsset::uncount(run.removedIds);
    // What a throwing constructor leaves counted is what it did not remove.
    const auto recountLeft = [&]() {
        QList<DbID> left;
        for (const DbID& id : qAsConst(run.removedIds))
            if (!m_undo.contains(id) || m_undo.value(id).m_versionsRemoved.isEmpty())
                left.append(id);
        if (!left.isEmpty())
            MetaCountingAsset::recount(left, true);
    };
    try {
        loadHolders(run);
        probeFiles(run);
        claimTrashPlaces(run);
        run.progress = versioncmd::progressDialog(removeTr("Removing versions"), 3 * entries.size(), true);
        run.steps.reset(new versioncmd::ProgressSteps(run.progress.get()));
        // Every entry of one catalog goes in one transaction when all of them
        // succeed: one commit instead of one per entry, with the same rows
        // and change sets. When one fails, the whole transaction is rolled
        // back and the entries go one by one, each in its own transaction,
        // so a failure leaves what it leaves without the shared one.
        for (const ContainerChildItem& entry : qAsConst(entries))
            run.oneCatalog = run.oneCatalog && entry.hid.catalog() == entries.first().hid.catalog();
        run.firstCatalog = DbIndex(entries.first().hid.catalog());
        removeFirstPasses(run);
        removeSecondPasses(run);
        trashFiles(run);
    } catch (int code) {
        giveUpTrashPlaces(run);
        recountLeft();
        if (run.committedAny)
            UserPrompt::show(UserPrompt::Information, removeTr("Zandrel 2"),
                             removeTr("This operation was only partially completed."));
        throw code;
    } catch (const BError&) {
        giveUpTrashPlaces(run);
        recountLeft();
        throw;
    }
}

// The files that may go to the trash, each under the first entry that
// takes it, claimed and noted before the first row goes: a program stopped
// after the rows and before the files leaves the next opening to move them.
void RemoveVersionCommand::claimTrashPlaces(RemoveRun& run)
{
    if (run.deleteNow)
        return;
    QStringList paths;
    QList<HID> entries;
    QList<DbID> masters;
    for (const ContainerChildItem& entry : qAsConst(run.entries)) {
        const QStringList candidates = run.files.value(entry.childID);
        const DbID master = run.masterVersions.value(entry.childID);
        const QBitArray missing = run.absent.value(entry.childID);
        for (int i = 0; i < candidates.size(); ++i) {
            if ((i < missing.size() && missing.testBit(i)) || run.trashPlaces.contains(candidates.at(i)))
                continue;
            run.trashPlaces.insert(candidates.at(i), QString());
            paths.append(candidates.at(i));
            entries.append(entry.hid);
            masters.append(master);
        }
    }
    const QStringList places = tarvel::claimTrashPlaces(paths);
    for (int i = 0; i < paths.size() && i < places.size(); ++i)
        run.trashPlaces.insert(paths.at(i), places.at(i));
    run.trashNotes = noteTrashMoves(paths, places, entries, masters);
}

// The claims and notes of a removal that moves no file after all.
void RemoveVersionCommand::giveUpTrashPlaces(RemoveRun& run)
{
    for (const QString& place : qAsConst(run.trashPlaces))
        if (!place.isEmpty())
            tarvel::releaseTrashPlace(place);
    run.trashPlaces.clear();
    forgetTrashMoves(run.trashNotes);
    run.trashNotes.clear();
}

// The entries to remove (with a master version, every entry of its
// master's versions), taken out of the working selection, and the files of
// masters that go.
void RemoveVersionCommand::collectTargets(RemoveRun& run, const SelectionList& targets, bool visibleOnly, bool keepMasterVersions, bool deleteMasterFiles)
{
    AutoUser& user = run.user;
    CatalogTables& tables = run.tables;
    SelectionList* const working = run.working;
    QMap<HID, ContainerChildItem>& entries = run.entries;
    QList<DbID>& removedIds = run.removedIds;
    QMap<DbID, DbID>& masterVersions = run.masterVersions;
    QMap<DbID, QStringList>& files = run.files;
    QHash<DbID, AssetPtr<VersionAsset>>& loaded = run.loaded;
    const auto takeFromSelection = [working](const HID& hid) {
        if (working && working->contains(hid))
            working->removeItem(hid);
    };

    // The targets' versions are found with one read and load together.
    QList<DbID> targetIds;
    for (const SelectionRecord& record : targets.selected())
        targetIds.append(record.id);
    const QVector<AssetPtr<VersionAsset>> targetVersions = versioncmd::queueVersionLoads(targetIds);
    // The working selection is the command's own copy, read by nobody before
    // finalize: the removals go into it as one change, which leaves it as one
    // change per target would.
    if (working)
        working->beginChange();
    // Each target's version and master first, then the entries they need in
    // two reads per catalog instead of two per target: the loop below reads
    // nothing, so what a read then would find is what these find.
    struct TargetAssets
    {
        AssetPtr<VersionAsset> version;
        AssetPtr<ImageMasterAsset> master;
        bool masterVersion = false;
        QList<DbID> versions; // of a master version that goes with its master
    };
    QVector<TargetAssets> assets(targets.selected().size());
    QList<HID> targetHids;
    QMap<quint64, QList<DbID>> masterVersionIds; // by catalog
    for (int i = 0; i < targets.selected().size(); ++i) {
        const SelectionRecord& record = targets.selected().at(i);
        if (visibleOnly && !record.isVisible())
            continue;
        TargetAssets& target = assets[i];
        target.version = versioncmd::ready(targetVersions.at(i), user);
        if (!target.version)
            removeFail("Remove Version Command failed to get version");
        target.master = versioncmd::masterOf(target.version, user);
        if (!target.master)
            removeFail("Remove Version Command failed to get master");
        targetHids.append(record.hid);
        target.masterVersion = record.hid == target.master->masterItem.masterVersionHID;
        if (target.masterVersion && !keepMasterVersions) {
            std::lock_guard<std::recursive_mutex> locker(target.master->dataLock);
            target.versions = target.master->versions;
        }
        for (const DbID& each : qAsConst(target.versions))
            masterVersionIds[each.catalog()].append(each);
    }
    QHash<HID, ContainerChildItem> targetEntries;
    const bool entriesRead = tables.containerTable().getItemsByHid(targetHids, targetEntries);
    // Every live entry of those versions, in the order of the read.
    QHash<DbID, QList<ContainerChildItem>> entriesOfVersion;
    for (auto it = masterVersionIds.cbegin(); it != masterVersionIds.cend(); ++it)
        for (const ContainerChildItem& each : tables.containerTable().getCCIsByID(it.value()))
            entriesOfVersion[each.childID].append(each);
    for (int i = 0; i < targets.selected().size(); ++i) {
        const SelectionRecord& record = targets.selected().at(i);
        if (visibleOnly && !record.isVisible())
            continue;
        const AssetPtr<VersionAsset>& version = assets.at(i).version;
        loaded.insert(record.id, version);
        const AssetPtr<ImageMasterAsset>& master = assets.at(i).master;
        const ContainerChildItem entry = targetEntries.value(record.hid);
        if (!entriesRead || !entry.hid.isComplete() || !entry.id.isComplete())
            removeFail("Remove Version failed to get container child by hid");
        if (assets.at(i).masterVersion) {
            if (keepMasterVersions)
                continue;
            masterVersions.insert(record.id, entry.master.isComplete() ? entry.master : master->id());
            takeFromSelection(record.hid);
            if (deleteMasterFiles) {
                const BaseAssetPtr folder = master->pathAsset();
                if (!folder || folder->waitBlock(user) != 0 || !folder->valid())
                    removeFail("Remove Version command failed to validate masters path asset");
                files[record.id] += removeMasterFiles(master->filePathName().toQString());
            }
            QList<ContainerChildItem> versionEntries;
            for (const DbID& each : assets.at(i).versions)
                versionEntries += entriesOfVersion.value(each);
            for (const ContainerChildItem& each : qAsConst(versionEntries)) {
                if (!entries.contains(each.hid)) {
                    entries.insert(each.hid, each);
                    removedIds.append(each.childID);
                }
                const AssetPtr<VersionAsset> eachVersion =
                    loaded.contains(each.childID) ? versioncmd::ready(loaded.value(each.childID), user)
                                                  : versioncmd::fetch<VersionAsset>(each.childID, "", user);
                if (!eachVersion)
                    removeFail("Remove Version Command failed to get version in remove master loop");
                loaded.insert(each.childID, eachVersion);
            }
        } else {
            takeFromSelection(record.hid);
            if (!entries.contains(entry.hid)) {
                entries.insert(entry.hid, entry);
                removedIds.append(entry.childID);
            }
        }
    }

    if (working)
        working->endChange();
}

// The folders holding the entries, loaded before any transaction.
void RemoveVersionCommand::loadHolders(RemoveRun& run)
{
    AutoUser& user = run.user;
    QMap<HID, ContainerChildItem>& entries = run.entries;
    QMap<DbID, QStringList>& files = run.files;
    QHash<DbID, AssetPtr<VersionAsset>>& loaded = run.loaded;
    if (entries.isEmpty())
        throw 401;

    for (const ContainerChildItem& entry : qAsConst(entries)) {
        const AssetPtr<ContainerAsset> holder = loadedContainer(entry.id, user);
        if (!holder)
            removeFail("Remove Version Command failed to get parent container");
        BaseAssetPtr folder;
        if (hasOwnPath(holder)) {
            folder = holder->pathAsset();
        } else {
            const AssetPtr<ContainerAsset> parent = loadedContainer(holder->item().parentID, user);
            if (!parent)
                removeFail("Remove Version Command failed to get stack's parent");
            folder = parent->pathAsset();
        }
        if (!folder || folder->waitBlock(user) != 0 || !folder->valid())
            removeFail("Remove Version command failed to validate parent container's path asset");
        // Nothing was written since the versions were found: the one
        // found then is the one a new look-up would give.
        const AssetPtr<VersionAsset> version = loaded.contains(entry.childID)
            ? versioncmd::ready(loaded.value(entry.childID), user)
            : versioncmd::fetch<VersionAsset>(entry.childID, "", user);
        if (!version)
            removeFail("Remove Version Command failed to get version");
        BString preview;
        {
            QReadLocker locker(&PathAsset::s_rwlock);
            preview = version->getPreviewFileName(folder);
        }
        if (!preview.isEmpty() && !files.value(entry.childID).contains(preview.toQString()))
            files[entry.childID].append(preview.toQString());
    }
}

// Which of the masters' files exist, and whether they go to the trash or
// (after the user agrees) are deleted at once.
void RemoveVersionCommand::probeFiles(RemoveRun& run)
{
    QMap<DbID, QStringList>& files = run.files;
    bool& deleteNow = run.deleteNow;
    QHash<DbID, QBitArray>& absent = run.absent;
    versioncmd::FileProbe& probe = run.probe;
    // Most of the sidecar names looked for do not exist; those found
    // missing here (a set bit at the path's place in the version's list)
    // are not looked for again when the files are queued.
    {
        QHash<QString, int> namesPerFolder;
        for (const QStringList& paths : qAsConst(files))
            for (const QString& path : paths)
                ++namesPerFolder[path.left(path.lastIndexOf(QLatin1Char('/')))];
        for (auto it = namesPerFolder.cbegin(); it != namesPerFolder.cend(); ++it)
            probe.expect(it.key(), it.value());
    }
    for (auto it = files.cbegin(); it != files.cend() && !deleteNow; ++it) {
        QBitArray& missing = absent[it.key()];
        missing.resize(it.value().size());
        for (int i = 0; i < it.value().size(); ++i) {
            const QString& path = it.value().at(i);
            if (!probe.exists(path)) {
                missing.setBit(i);
                continue;
            }
            if (tarvel::canMoveToTrash(path))
                continue;
            UserPrompt::Question question;
            question.title = removeTr("Delete Immediately");
            question.text = removeTr("Delete all versions immediately?\n\nThis command cannot be undone.");
            question.infoText = removeTr("Some of the selected files are located on a volume that does not "
                                         "support a %1. ")
                                    .arg(removeTr("Trash Can"))
                + removeTr("The files must be deleted immediately. This action cannot be undone.\n\n")
                + removeTr("Please note that this will clear your Undo history.");
            question.acceptLabel = QStringLiteral("Delete");
            question.suppressible = false;
            if (!UserPrompt::askQuestion(question))
                THROW_BERROR(QStringLiteral("Remove version cancelled"), BError::eOperationCancelled);
            deleteNow = true;
            break;
        }
    }
}

// Every entry out of its folder: in one transaction per catalog where all
// succeed, else one by one.
void RemoveVersionCommand::removeFirstPasses(RemoveRun& run)
{
    AutoUser& user = run.user;
    CatalogTables& tables = run.tables;
    QMap<HID, ContainerChildItem>& entries = run.entries;
    QMap<DbID, DbID>& masterVersions = run.masterVersions;
    QMap<DbID, DbID>& stacks = run.stacks;
    QMap<DbID, QStringList>& files = run.files;
    bool& committedAny = run.committedAny;
    QHash<DbID, QBitArray>& absent = run.absent;
    versioncmd::FileProbe& probe = run.probe;
    versioncmd::ProgressSteps& steps = *run.steps;
    int& step = run.step;
    QMap<HID, QList<QString>>& entryFiles = run.entryFiles;
    QSet<QString>& allQueued = run.allQueued;
    QHash<DbID, QList<DbID>>& xmpHolders = run.xmpHolders;
    const bool oneCatalog = run.oneCatalog;
    const DbIndex firstCatalog = run.firstCatalog;
    // The first pass of one entry: its rows, inside the open transaction;
    // throws an int on a failure. The assets follow in entryRemoved.
    struct FirstPass
    {
        AssetPtr<ContainerAsset> holder;
        AssetPtr<ImageMasterAsset> master;
        bool tookVersion = false;
    };
    const auto removeEntryRows = [&](const ContainerChildItem& entry, FirstPass& pass) {
        const DbID id = entry.childID;
        const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(id, ""));
        BUndoData& set = m_undo[id];
        set.m_catalog = id.catalog();
        if (tables.containerTable().countVersionRefs(id) < 2) {
            QList<HID> rows;
            if (!tables.browseTable().getVersionData(id, rows))
                removeFail("Problem getting version's meta data");
            if (!rows.isEmpty() && !tables.browseTable().setDataRemoved(rows, true, true))
                removeFail("Problem removing version's meta data");
            set.m_metaDataRemoved[id] += rows;
            if (!version || !version->valid())
                removeFail("RemoveVersionCommand:version asset not valid");
            pass.master = versioncmd::masterOf(version, user);
            if (!pass.master)
                removeFail("RemoveVersionCommand:imageMaster asset not valid");
            if (!tables.versionTable().removeID(id))
                removeFail("Problem removing version id from the version table");
            pass.tookVersion = true;
        }
        pass.holder = loadedContainer(entry.id, user);
        if (!pass.holder)
            removeFail("Remove Version Command failed to get parent container");
        if (!hasOwnPath(pass.holder))
            stacks.insert(id, pass.holder->id());
        if (!tables.containerTable().removeHID(entry.hid))
            removeFail("Problem removing version from parent container");
        set.m_versionsRemoved.insert(qMakePair(id, entry.hid), qMakePair(entry.master, entry.id));
        const DbID masterId = entry.master;
        if (versioncmd::sidecarFollows(entry.hid.catalog()) && !masterVersions.contains(id)
            && !set.m_xmpMasters.contains(masterId)) {
            set.m_xmpMasters.append(masterId);
            xmpHolders[masterId].append(id);
        }
    };
    // After the entry's rows are committed: the assets and its files.
    const auto entryRemoved = [&](const ContainerChildItem& entry, const FirstPass& pass) {
        const DbID id = entry.childID;
        QList<ContainerChildItem> leaving{entry};
        if (!pass.holder->removeChildrenRefs(leaving, true, true))
            qDebug("problem removing child refs from parent container");
        if (pass.tookVersion)
            pass.master->removeVersion(id);
        QList<QString> queued;
        const QStringList paths = files.value(id);
        const QBitArray missing = absent.value(id);
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths.at(i);
            qDebug().noquote() << "trashing" << path;
            if ((i < missing.size() && missing.testBit(i)) || !probe.exists(path))
                continue;
            bool repeat = false;
            for (const QString& other : qAsConst(queued))
                if (removeSameFile(path, other))
                    repeat = true;
            if (repeat) {
                qDebug().noquote() << "Duplicated " << path;
                continue;
            }
            if (allQueued.contains(path))
                continue;
            allQueued.insert(path);
            qDebug().noquote() << "Deleting" << path;
            queued.append(path);
        }
        entryFiles.insert(entry.hid, queued);
        committedAny = true;
    };

    bool firstDone = false;
    if (oneCatalog) {
        const QMap<DbID, BUndoData> undoBefore = m_undo;
        const QMap<DbID, DbID> stacksBefore = stacks;
        const QHash<DbID, QList<DbID>> xmpBefore = xmpHolders;
        QList<FirstPass> passes;
        BSqlTransaction transaction(firstCatalog, true);
        try {
            // Begun at once, so that the reads before the first write
            // share its locks: every asset it uses is held already.
            if (!transaction.transaction(true))
                removeFail("Remove Version Command: no write transaction");
            for (const ContainerChildItem& entry : qAsConst(entries)) {
                FirstPass pass;
                removeEntryRows(entry, pass);
                passes.append(pass);
            }
            if (!transaction.commit())
                removeFail("Remove Version Command: commit failed");
            firstDone = true;
        } catch (int) {
            transaction.rollback();
            m_undo = undoBefore;
            stacks = stacksBefore;
            xmpHolders = xmpBefore;
            qDebug("RemoveVersionCommand: removing the entries one by one");
        } catch (const BError&) {
            // Nothing of the transaction stays: neither do its change sets.
            transaction.rollback();
            m_undo = undoBefore;
            throw;
        }
        if (firstDone) {
            int i = 0;
            for (const ContainerChildItem& entry : qAsConst(entries)) {
                entryRemoved(entry, passes.at(i++));
                steps.setValue(++step);
            }
        }
    }
    for (auto it = entries.cbegin(); !firstDone && it != entries.cend(); ++it) {
        const ContainerChildItem& entry = it.value();
        const DbID id = entry.childID;
        BSqlTransaction transaction(DbIndex(entry.hid.catalog()), true);
        BUndoData before = m_undo.value(id);
        try {
            if (!transaction.transaction(true))
                removeFail("Remove Version Command: no write transaction");
            FirstPass pass;
            removeEntryRows(entry, pass);
            if (!transaction.commit())
                removeFail("Remove Version Command: commit failed");
            entryRemoved(entry, pass);
        } catch (int) {
            transaction.rollback();
            if (before.m_versionsRemoved.isEmpty())
                m_undo.remove(id);
            else
                m_undo[id] = before;
            if (!committedAny)
                throw 1;
        }
        steps.setValue(++step);
    }
}

// The masters and stacks the removed entries leave empty.
void RemoveVersionCommand::removeSecondPasses(RemoveRun& run)
{
    AutoUser& user = run.user;
    CatalogTables& tables = run.tables;
    QMap<HID, ContainerChildItem>& entries = run.entries;
    QMap<DbID, DbID>& masterVersions = run.masterVersions;
    QMap<DbID, DbID>& stacks = run.stacks;
    versioncmd::ProgressSteps& steps = *run.steps;
    int& step = run.step;
    QMap<HID, QList<QString>>& entryFiles = run.entryFiles;
    QHash<DbID, QList<DbID>>& xmpHolders = run.xmpHolders;
    const bool oneCatalog = run.oneCatalog;
    const DbIndex firstCatalog = run.firstCatalog;
    QSet<HID>& failedEntries = run.failedEntries;
    // The masters and stacks, after every entry is out of its folder.
    struct SecondPass
    {
        RemoveEntryWork work;
        AssetPtr<ContainerAsset> stack;
        AssetPtr<ContainerAsset> folder;
        ContainerChildItem moved;
        ContainerChildItem own;
    };
    // The second pass of one entry inside the open transaction; the
    // stack and its folder are fetched already (or null). False when a
    // row could not be written.
    const auto removeMasterAndStackRows = [&](const ContainerChildItem& entry, SecondPass& pass) {
        const DbID id = entry.childID;
        bool ok = true;
        if (masterVersions.contains(id)) {
            const DbID master = masterVersions.value(id);
            VersionTableItem row;
            row.id = id;
            ok = tables.versionTable().getItem(row);
            if (ok && row.importSettingID.isComplete()) {
                ok = tables.newSettingsTable().removeID(row.importSettingID);
                if (!ok)
                    qDebug("Problem removing import settings");
                pass.work.settingsRemoved.append(row.importSettingID);
            }
            ok = ok && tables.masterTable().removeID(master) && tables.masterFileTable().removeID(master);
            pass.work.mastersRemoved.append(master);
        }
        if (ok && stacks.contains(id)) {
            AssetPtr<ContainerAsset>& stack = pass.stack;
            AssetPtr<ContainerAsset>& folder = pass.folder;
            ok = stack && folder;
            if (ok) {
                ContainerItem rows;
                rows.id = stack->id();
                ok = tables.containerTable().getItem(rows);
                if (ok && rows.childItemMap().size() == 1) {
                    pass.moved = rows.childItemMap().first();
                    pass.moved.id = folder->id();
                    ok = tables.containerTable().updateChildItem(pass.moved);
                    pass.work.entriesReparented.insert(pass.moved.hid, qMakePair(stack->id(), folder->id()));
                    rows.clearChildren();
                    ok = ok && tables.containerTable().getItem(rows);
                }
                if (ok && rows.childItemMap().isEmpty()) {
                    pass.own.childID = stack->id();
                    if (tables.containerTable().getItemById(pass.own) && pass.own.hid.isComplete()) {
                        ok = tables.containerTable().removeHID(pass.own.hid)
                            && tables.containerInfoTable().removeID(stack->id());
                        pass.work.containersRemoved.insert(stack->id(), qMakePair(folder->id(), pass.own.hid));
                    }
                }
            }
        }
        return ok;
    };
    // A stack of the entry's and the folder holding it, waited for
    // before its transaction: a load needs the other threads.
    const auto fetchStack = [&](const DbID& id, SecondPass& pass) {
        if (!stacks.contains(id))
            return true;
        pass.stack = loadedContainer(stacks.value(id), user);
        pass.folder = pass.stack ? loadedContainer(pass.stack->item().parentID, user) : AssetPtr<ContainerAsset>();
        return pass.stack && pass.folder;
    };
    // After the entry's second pass is committed: its change set and the
    // assets.
    const auto mastersAndStacksRemoved = [&](const ContainerChildItem& entry, const SecondPass& pass) {
        BUndoData& set = m_undo[entry.childID];
        const RemoveEntryWork& work = pass.work;
        set.m_settingsRemoved += work.settingsRemoved;
        set.m_mastersRemoved += work.mastersRemoved;
        for (const DbID& master : qAsConst(work.mastersRemoved)) {
            for (const DbID& holder : xmpHolders.value(master)) {
                const auto each = m_undo.find(holder);
                if (each != m_undo.end())
                    each->m_xmpMasters.removeAll(master);
            }
        }
        for (auto it = work.entriesReparented.cbegin(); it != work.entriesReparented.cend(); ++it)
            set.m_entriesReparented.insert(it.key(), it.value());
        for (auto it = work.containersRemoved.cbegin(); it != work.containersRemoved.cend(); ++it)
            set.m_containersRemoved.insert(it.key(), it.value());
        if (!work.entriesReparented.isEmpty()) {
            ContainerChildItem inStackEntry = pass.moved;
            inStackEntry.id = pass.stack->id();
            QList<ContainerChildItem> leaving{inStackEntry};
            pass.stack->removeChildrenRefs(leaving, true, true);
            QList<ContainerChildItem> arriving{pass.moved};
            pass.folder->addChildrenRefs(arriving, true);
        }
        if (!work.containersRemoved.isEmpty()) {
            ContainerChildItem own = pass.own;
            own.isStack = true;
            own.id = pass.folder->id();
            QList<ContainerChildItem> gone{own};
            pass.folder->removeChildrenRefs(gone, true, true);
        }
    };
    // Entries whose first pass failed are passed over without a step of
    // the progress; the others count one step each.
    const auto firstPassKept = [&](const ContainerChildItem& entry) {
        return m_undo.contains(entry.childID) && entryFiles.contains(entry.hid);
    };
    const auto hasSecondPass = [&](const ContainerChildItem& entry) {
        return firstPassKept(entry) && (masterVersions.contains(entry.childID) || stacks.contains(entry.childID));
    };

    bool secondDone = false;
    if (oneCatalog) {
        QList<SecondPass> passes;
        bool fetched = true;
        for (auto it = entries.cbegin(); fetched && it != entries.cend(); ++it) {
            SecondPass pass;
            if (hasSecondPass(it.value()))
                fetched = fetchStack(it.value().childID, pass);
            passes.append(pass);
        }
        if (fetched) {
            BSqlTransaction transaction(firstCatalog, true);
            bool ok = transaction.transaction(true);
            int i = 0;
            for (auto it = entries.cbegin(); ok && it != entries.cend(); ++it, ++i)
                ok = !hasSecondPass(it.value()) || removeMasterAndStackRows(it.value(), passes[i]);
            if (ok)
                ok = transaction.commit();
            if (!ok) {
                transaction.rollback();
                qDebug("RemoveVersionCommand: removing the masters and stacks one by one");
            }
            secondDone = ok;
        }
        if (secondDone) {
            int i = 0;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it, ++i) {
                if (!firstPassKept(it.value()))
                    continue;
                if (hasSecondPass(it.value()))
                    mastersAndStacksRemoved(it.value(), passes.at(i));
                steps.setValue(++step);
            }
        }
    }
    for (auto it = entries.cbegin(); !secondDone && it != entries.cend(); ++it) {
        const ContainerChildItem& entry = it.value();
        const DbID id = entry.childID;
        if (!firstPassKept(entry))
            continue;
        if (!hasSecondPass(entry)) {
            steps.setValue(++step);
            continue;
        }
        SecondPass pass;
        BSqlTransaction transaction(DbIndex(entry.hid.catalog()), true);
        // A read level: a stack's container may be fetched before the
        // first write, and a load it waits for needs the other threads.
        bool ok = transaction.transaction();
        ok = ok && fetchStack(id, pass) && removeMasterAndStackRows(entry, pass);
        if (ok)
            ok = transaction.commit();
        if (!ok) {
            transaction.rollback();
            // The first pass of this entry is taken back too: its master
            // and files stay as they were.
            qDebug() << "RemoveVersionCommand: the second pass failed for version" << id.row()
                     << "- putting it back";
            BUndoData& set = m_undo[id];
            if (!set.undo())
                qWarning() << "RemoveVersionCommand: version" << id.row() << "could not be put back";
            m_undo.remove(id);
            entryFiles.remove(entry.hid);
            failedEntries.insert(entry.hid);
            MetaCountingAsset::recount({id}, true);
            steps.setValue(++step);
            continue;
        }
        mastersAndStacksRemoved(entry, pass);
        steps.setValue(++step);
    }
}

// Notes, per catalog, the moves between `files` and their places in the
// trash, each under the folder entry whose row decides where it belongs;
// the ids of the notes by catalog (a catalog whose notes could not be
// written is logged, and its files move unnoted).
QMap<quint64, QList<qint64>> RemoveVersionCommand::noteTrashMoves(const QStringList& files, const QStringList& places,
                                                                  const QList<HID>& entries, const QList<DbID>& masters)
{
    QMap<quint64, QList<movesinflight::File>> byCatalog;
    for (int i = 0; i < files.size() && i < places.size() && i < entries.size(); ++i) {
        const HID entry = entries.at(i);
        if (places.at(i).isEmpty() || !entry.isComplete())
            continue;
        // A master's files follow the master's row, which goes after its
        // entries' rows; other files follow their entry's.
        const DbID master = masters.value(i);
        movesinflight::File note{master.isComplete() ? master : DbID(entry.catalog(), entry.handle()), files.at(i),
                                 places.at(i), master.isComplete()};
        note.trash = true;
        byCatalog[entry.catalog()].append(note);
    }
    QMap<quint64, QList<qint64>> ids;
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
        ids.insert(it.key(), movesinflight::note(it.key(), it.value()));
        if (ids.value(it.key()).isEmpty())
            qWarning() << "RemoveVersionCommand: the trash moves of catalog" << it.key() << "cannot be noted";
    }
    return ids;
}

void RemoveVersionCommand::forgetTrashMoves(const QMap<quint64, QList<qint64>>& notes)
{
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        if (!movesinflight::forget(it.key(), it.value()))
            qWarning() << "RemoveVersionCommand: the trash notes of catalog" << it.key() << "stay for the next opening";
}

// The files into their places in the trash, noted first so that a program
// stopped midway leaves them where the rows say at the next opening. The
// pass shows its progress and can be stopped: the files moved so far come
// back, the rows come back, and the command is not made.
bool RemoveVersionCommand::trashNoted(RemoveRun& run, const QStringList& files, const QList<HID>& entries,
                                      QStringList& trashed)
{
    // The places claimed before the rows went; a file found only now gets
    // its place and note now.
    QStringList places;
    QList<int> lateAt;
    for (int i = 0; i < files.size(); ++i) {
        places.append(run.trashPlaces.take(files.at(i)));
        if (places.last().isEmpty())
            lateAt.append(i);
    }
    if (!lateAt.isEmpty()) {
        QStringList late;
        QList<HID> lateEntries;
        for (int i : qAsConst(lateAt)) {
            late.append(files.at(i));
            lateEntries.append(entries.value(i));
        }
        const QStringList latePlaces = tarvel::claimTrashPlaces(late);
        for (int k = 0; k < lateAt.size(); ++k)
            places[lateAt.at(k)] = latePlaces.value(k);
        const QMap<quint64, QList<qint64>> more = noteTrashMoves(late, latePlaces, lateEntries);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            run.trashNotes[it.key()] += it.value();
    }
    // Files that stay (their entries' rows stayed) give up their places.
    for (const QString& place : qAsConst(run.trashPlaces))
        if (!place.isEmpty())
            tarvel::releaseTrashPlace(place);
    run.trashPlaces.clear();
    const QMap<quint64, QList<qint64>> notes = run.trashNotes;
    run.trashNotes.clear();
    {
        TrashPassProgress pass(removeTr("Moving files to the Trash"), files.size());
        const bool moved = tarvel::moveToClaimedPlaces(files, places, trashed, pass.goOn());
        if (!pass.cancelled()) {
            forgetTrashMoves(notes);
            return moved;
        }
    }
    qDebug("RemoveVersionCommand: moving the files to the trash was cancelled");
    bringBackFromTrash(files, trashed);
    // The rows come back; nothing is left counted as removed.
    if (!versioncmd::replayChangeSets(m_undo, false))
        qWarning("RemoveVersionCommand: the rows of a cancelled removal could not all be put back");
    m_undo.clear();
    run.committedAny = false;
    forgetTrashMoves(notes);
    THROW_BERROR(QStringLiteral("Remove version cancelled"), BError::eOperationCancelled);
}

// The files of the entries whose rows went, last, into the trash (or gone).
void RemoveVersionCommand::trashFiles(RemoveRun& run)
{
    QMap<HID, ContainerChildItem>& entries = run.entries;
    bool& deleteNow = run.deleteNow;
    versioncmd::ProgressSteps& steps = *run.steps;
    int& step = run.step;
    QMap<HID, QList<QString>>& entryFiles = run.entryFiles;
    QSet<HID>& failedEntries = run.failedEntries;
    // Files go last, and only those of entries whose rows went.
    QStringList fileList;
    QList<HID> entryOf; // the entry of each file of the list
    for (auto it = entryFiles.cbegin(); it != entryFiles.cend(); ++it) {
        fileList += it.value();
        for (int i = 0; i < it.value().size(); ++i)
            entryOf.append(it.key());
    }
    QStringList trashList;
    if (!fileList.isEmpty()) {
        bool ok = false;
        if (deleteNow) {
            ok = tarvel::deleteImmediately(fileList);
            m_clearHistory = true;
        } else {
            ok = trashNoted(run, fileList, entryOf, trashList);
        }
        if (!ok)
            UserPrompt::show(UserPrompt::Critical, removeTr("Zandrel 2"), QStringLiteral("Error Deleting files"));
    }
    // A path's first place in the list is its place in the trash list.
    QHash<QString, int> placeOf;
    placeOf.reserve(fileList.size());
    for (int i = fileList.size() - 1; i >= 0; --i)
        placeOf.insert(fileList.at(i), i);
    for (auto it = entryFiles.cbegin(); it != entryFiles.cend(); ++it) {
        BUndoData& set = m_undo[entries.value(it.key()).childID];
        for (const QString& path : it.value()) {
            const int index = placeOf.value(path, -1);
            const QString trashed = index >= 0 && index < trashList.size() ? trashList.at(index) : QString();
            if (!trashed.isEmpty())
                set.m_filesMoved.append(qMakePair(BString(path), BString(trashed)));
        }
    }
    // Claims and notes still held (no file went, or all were deleted at once)
    // are given up.
    giveUpTrashPlaces(run);
    steps.setValue(++step);
    if (!failedEntries.isEmpty())
        UserPrompt::show(UserPrompt::Information, removeTr("Zandrel 2"),
                         removeTr("This operation was only partially completed."));
}

// The files the removal moved to the trash, each with its place there and
// the folder entry whose row decides where it belongs.
void RemoveVersionCommand::trashedFiles(QStringList& sources, QStringList& places, QList<HID>& entries) const
{
    for (const BUndoData& set : qAsConst(m_undo)) {
        const HID entry = set.m_versionsRemoved.isEmpty() ? HID() : set.m_versionsRemoved.firstKey().second;
        for (const auto& pair : set.m_filesMoved) {
            sources.append(pair.first.toQString());
            places.append(pair.second.toQString());
            entries.append(entry);
        }
    }
}

// Each recorded move's place in the trash becomes its source's in
// `places`, where that is not empty; a source's first place in the list
// counts, as a search from the front finds it.
void RemoveVersionCommand::placeTrashedFiles(const QStringList& sources, const QStringList& places,
                                             const std::function<void(int)>& setDone)
{
    int ordinal = 0;
    QHash<QString, int> placeOf;
    placeOf.reserve(sources.size());
    for (int i = sources.size() - 1; i >= 0; --i)
        placeOf.insert(sources.at(i), i);
    for (BUndoData& set : m_undo) {
        for (auto& pair : set.m_filesMoved) {
            const int index = placeOf.value(pair.first.toQString(), -1);
            if (index >= 0 && index < places.size() && !places.at(index).isEmpty())
                pair.second = BString(places.at(index));
        }
        if (setDone)
            setDone(++ordinal);
    }
}

// The files `which` (indexes into `sources`) of a pass taken back go to the
// trash again, each noted under its entry while it moves; `places` gets
// their new places there (the others keep theirs).
void RemoveVersionCommand::returnToTrash(const QStringList& sources, const QList<HID>& entries,
                                         const QList<int>& which, QStringList& places)
{
    if (which.isEmpty())
        return;
    QStringList files;
    QList<HID> owners;
    for (const int i : which) {
        files.append(sources.at(i));
        owners.append(entries.value(i));
    }
    const QStringList claimed = tarvel::claimTrashPlaces(files);
    const QMap<quint64, QList<qint64>> notes = noteTrashMoves(files, claimed, owners);
    QStringList again;
    if (!tarvel::moveToClaimedPlaces(files, claimed, again))
        qWarning() << "RemoveVersionCommand: files that came back stay out of the trash:" << files;
    for (int k = 0; k < which.size() && k < again.size(); ++k)
        if (!again.at(k).isEmpty())
            places[which.at(k)] = again.at(k);
    forgetTrashMoves(notes);
}

// Undo's file pass: every trashed file back where it was, with progress.
// Stopped by the user, the files that came back return to the trash (their
// new places recorded) and the result is false; a file that would not
// come back is told and the pass goes on.
bool RemoveVersionCommand::filesOutOfTrash(const QStringList& sources, const QStringList& trashed,
                                           const QList<HID>& entries, QList<int>& back)
{
    if (sources.isEmpty())
        return true;
    TrashPassProgress pass(removeTr("Undo remove versions"), sources.size());
    const bool all = tarvel::removeFromTrash(sources, trashed, pass.goOn(), &back);
    pass.close();
    if (pass.cancelled()) {
        qDebug("RemoveVersionCommand: taking the files out of the trash was cancelled");
        QStringList places = trashed;
        returnToTrash(sources, entries, back, places);
        placeTrashedFiles(sources, places);
        return false;
    }
    if (all)
        qDebug().noquote() << "successfully retrieved" << sources << "from the trash at" << trashed;
    else
        UserPrompt::show(UserPrompt::Critical, removeTr("Zandrel 2"), removeTr("Error undo Deleting files"));
    return true;
}

// Redo's file pass into the claimed places, with progress; `trashed` gets
// each file's place or empty. Stopped by the user, the files moved come
// back and the result is false.
bool RemoveVersionCommand::filesIntoTrash(const QStringList& sources, const QStringList& places, QStringList& trashed)
{
    TrashPassProgress pass(removeTr("Redo remove versions"), sources.size());
    const bool moved = tarvel::moveToClaimedPlaces(sources, places, trashed, pass.goOn());
    pass.close();
    if (!pass.cancelled()) {
        if (moved)
            qDebug().noquote() << "successfully moved" << sources << "to the trash at" << trashed;
        else
            UserPrompt::show(UserPrompt::Critical, removeTr("Zandrel 2"),
                             removeTr("Error during redo removing versions"));
        return true;
    }
    qDebug("RemoveVersionCommand: moving the files to the trash again was cancelled");
    bringBackFromTrash(sources, trashed);
    return false;
}

bool RemoveVersionCommand::undo()
{
    QStringList sources;
    QStringList trashed;
    QList<HID> entries;
    trashedFiles(sources, trashed, entries);
    // Noted before anything moves: stopped midway, the next opening puts
    // each file where its entry's row says. The files come back first, so
    // that a stopped pass leaves the rows as they are.
    const QMap<quint64, QList<qint64>> notes = noteTrashMoves(sources, trashed, entries);
    QList<int> back;
    if (!filesOutOfTrash(sources, trashed, entries, back)) {
        forgetTrashMoves(notes);
        return false;
    }
    // The file pass showed its own progress; the rows' pass has this one.
    const std::unique_ptr<UserPrompt::Busy> progress =
        versioncmd::progressDialog(removeTr("Undo remove versions"), 0, !m_undo.isEmpty());
    const bool ok = versioncmd::replayChangeSets(m_undo, false);
    if (ok) {
        SelectionCommand::undo();
    } else {
        qDebug("RemoveVersionCommand::undo() error. Aborting");
        // The rows stayed: so do the files, in the trash.
        QStringList places = trashed;
        returnToTrash(sources, entries, back, places);
        placeTrashedFiles(sources, places);
    }
    forgetTrashMoves(notes);
    MetaCountingAsset::recount(m_undo.keys(), false);
    return ok;
}

bool RemoveVersionCommand::redo()
{
    const bool initial = m_initialRedo;
    QStringList sources;
    QStringList oldPlaces;
    QList<HID> entries;
    QStringList places;
    QStringList newTrashed;
    QMap<quint64, QList<qint64>> notes;
    std::unique_ptr<UserPrompt::Busy> progress;
    if (!initial) {
        trashedFiles(sources, oldPlaces, entries);
        // The places are claimed and noted before anything moves: stopped
        // midway, the next opening puts each file where its entry's row
        // says. The files go first, so that a stopped pass leaves the rows
        // as they are.
        places = tarvel::claimTrashPlaces(sources);
        notes = noteTrashMoves(sources, places, entries);
        if (!sources.isEmpty() && !filesIntoTrash(sources, places, newTrashed)) {
            forgetTrashMoves(notes);
            return false;
        }
        // The file pass showed its own progress; the rows' pass has this one.
        progress = versioncmd::progressDialog(removeTr("Redo remove versions"), m_undo.size(), !m_undo.isEmpty());
    }
    const bool ok = versioncmd::replayChangeSets(m_undo, true);
    if (!ok) {
        qDebug("RemoveVersionCommand::redo() error. Aborting");
        // The rows stayed: so do the files, out of the trash.
        bringBackFromTrash(sources, newTrashed);
        for (int i = newTrashed.size(); i < places.size(); ++i)
            if (!places.at(i).isEmpty())
                tarvel::releaseTrashPlace(places.at(i));
    }
    if (ok && !sources.isEmpty()) {
        versioncmd::ProgressSteps steps(progress.get());
        placeTrashedFiles(sources, newTrashed, [&steps](int done) { steps.setValue(done); });
    }
    progress.reset();
    forgetTrashMoves(notes);
    if (ok)
        SelectionCommand::redo();
    if (ok && !initial)
        MetaCountingAsset::uncount(m_undo.keys());
    m_initialRedo = false;
    return ok;
}
