// Commands that add, remove and rename versions. Each makes its whole change
// in its constructor (the user waits behind a progress dialog), records it,
// and replays the record on undo and redo; the push's first redo only sets
// what the constructor left to it.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "catalog/joined/NewSettingsTable.h"
#include "commands/selection/SelectionCommand.h"
#include "commands/selection/SelectionList.h"
#include "core/base/BString.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/DbID.h"
#include "core/state/UserPrompt.h"
#include "tasks/assets/AssetPtr.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class AutoUser;
class ContainerAsset;
class VersionAsset;

// One version made by a NewVersionCommand.
struct NvRecord
{
    DbID stackId;   // the stack made for it; null when none was made
    HID stackHid;   // that stack's entry in the parent folder
    DbID parentId;  // the container that held the source's entry
    DbID newThumbId;
    DbID newSettingsId;
    DbID newImportSettingsId;
    DbID sourceSettingsId;
    ContainerChildItem sourceEntry;  // as the parent held it before
    ContainerChildItem newEntry;     // with the hid it received
    ContainerChildItem stackedEntry; // the source's entry inside the new stack
};

// Gives each selected version's master one more version, developed from the
// settings `mode` names: 4 the version's current settings, 5 those of the
// master's primary version, 6 the version's import settings, 7 fresh
// settings from the defaults and the file. A version lying directly in a
// folder is stacked with the new one; one in a stack gets it beside it.
// Throws 400 for an empty selection or one that spans catalogs (one record
// holds one catalog); any other failure stops at that version and keeps
// the versions made before it.
class NewVersionCommand : public SelectionCommand
{
public:
    NewVersionCommand(const SelectionList& selection, int mode);

    bool redo() override;
    bool undo() override;

    // Newest first.
    const QList<NvRecord>& records() const { return m_records; }
    const BUndoData& undoData() const { return m_undoData; }

private:
    struct Prepared;
    // A stack made for a version, announced with its two members once the
    // last version is made and the stack's asset has loaded meanwhile.
    struct StackAnnouncement
    {
        DbID stackId;
        QList<ContainerChildItem> children;
        QList<BaseAssetPtr> loading;
    };
    // One transaction for every version: what each version does after its
    // commit waits for the shared commit; the containers it changed are
    // matched to the rows again when the transaction is rolled back.
    struct SharedWrite
    {
        QList<std::function<void()>> afterCommit;
        QList<AssetPtr<ContainerAsset>> parents;
    };
    // Makes every version in one transaction when all of them succeed
    // (modes 4 to 6); false with nothing changed otherwise, and the versions
    // are then made one by one, each in a transaction of its own.
    bool makeTogether(const QList<SelectionRecord>& records, const QVector<AssetPtr<VersionAsset>>& sources, int mode,
                      QList<DbID>& made, QList<StackAnnouncement>& announcements, UserPrompt::Busy* progress);
    void putBack(const SharedWrite& shared, AutoUser& user);
    // `loading` is the source's asset as queueVersionLoads found it; with
    // `shared` the version's rows go into that open transaction.
    bool makeVersion(const SelectionRecord& record, const AssetPtr<VersionAsset>& loading, int mode,
                     QList<DbID>& made, QList<StackAnnouncement>& announcements, SharedWrite* shared = nullptr);
    struct NvBuild;
    bool gatherSources(NvBuild& build, const AssetPtr<VersionAsset>& loading);
    bool chooseSettingsSource(NvBuild& build);
    bool copySettingsAndRow(NvBuild& build);
    bool placeNewEntry(NvBuild& build);
    // Undo (forward false) or redo of every record: assets fetched first,
    // then every record's rows in one transaction, then the assets and the
    // metadata record; false with nothing changed when a step fails.
    bool replay(bool forward, UserPrompt::Busy* progress);
    bool prepare(const NvRecord& record, const AssetPtr<VersionAsset>& loading, Prepared& assets, AutoUser& user);
    bool writeRows(bool forward);
    void applyAssets(const NvRecord& record, const Prepared& assets, bool forward);
    // Tells the metadata nodes of the hidden browse rows that their
    // versions left (or came back).
    void tellNodes(bool shown);

    // What undo hid of one new version, for redo to show again.
    struct Hidden
    {
        NewSettingsTable::HiddenRows settings;
        NewSettingsTable::HiddenRows importSettings;
        QList<BrowseTableItem> browse;
    };

    QList<NvRecord> m_records;
    BUndoData m_undoData;
    // By new version.
    QMap<DbID, Hidden> m_hidden;
    bool m_initialRedo = true;
};

// Removes versions; a master version takes its whole master with it (every
// version, every entry) and, when asked, the master's files, which go to the
// desktop trash (or are deleted where the volume has none, after asking).
// Previews of removed versions go to the trash too. Throws 401 when nothing
// is to be removed, 1 on a failure before anything was removed and 1025
// when the user declines the immediate deletion. Moves to the trash are
// noted for the catalog's next opening until they are done (in undo and
// redo from before their rows change), and the removal's pass can be
// stopped, which puts files and rows back (the cancellation error). The
// file passes of undo and redo come before their rows change and can be
// stopped too: the files come back, no row changes and the step fails.
class RemoveVersionCommand : public SelectionCommand
{
public:
    RemoveVersionCommand(const SelectionList& selection, bool visibleOnly, bool keepMasterVersions,
                         bool deleteMasterFiles, const SelectionList& targets);

    bool redo() override;
    bool undo() override;

    const QMap<DbID, BUndoData>& changeSets() const { return m_undo; }

private:
    void build(const SelectionList& targets, bool visibleOnly, bool keepMasterVersions, bool deleteMasterFiles);
    struct RemoveRun;
    void collectTargets(RemoveRun& run, const SelectionList& targets, bool visibleOnly, bool keepMasterVersions,
                        bool deleteMasterFiles);
    void loadHolders(RemoveRun& run);
    void probeFiles(RemoveRun& run);
    void removeFirstPasses(RemoveRun& run);
    void removeSecondPasses(RemoveRun& run);
    void trashFiles(RemoveRun& run);
    void claimTrashPlaces(RemoveRun& run);
    void giveUpTrashPlaces(RemoveRun& run);
    bool trashNoted(RemoveRun& run, const QStringList& files, const QList<HID>& entries, QStringList& trashed);
    static QMap<quint64, QList<qint64>> noteTrashMoves(const QStringList& files, const QStringList& places,
                                                       const QList<HID>& entries, const QList<DbID>& masters = {});
    static void forgetTrashMoves(const QMap<quint64, QList<qint64>>& notes);
    void trashedFiles(QStringList& sources, QStringList& places, QList<HID>& entries) const;
    void placeTrashedFiles(const QStringList& sources, const QStringList& places,
                           const std::function<void(int)>& setDone = {});
    bool filesOutOfTrash(const QStringList& sources, const QStringList& trashed, const QList<HID>& entries,
                         QList<int>& back);
    bool filesIntoTrash(const QStringList& sources, const QStringList& places, QStringList& trashed);
    static void returnToTrash(const QStringList& sources, const QList<HID>& entries, const QList<int>& which,
                              QStringList& places);

    QMap<DbID, BUndoData> m_undo;
    bool m_initialRedo = true;
};

// Renames versions by a rename format; a master version's file takes the new
// name with its sidecars, thumbnail and sound files. With `allDerived` the
// selected versions' master versions are renamed and each master's other
// versions are named after it. Throws 1 for an empty format or when a
// selected version cannot be read; later failures keep what was renamed.
class RenameVersionCommand : public SelectionCommand
{
public:
    RenameVersionCommand(const SelectionList& selection, const BString& format, bool allDerived, int nextSeq,
                         QString jobName);

    bool redo() override;
    bool undo() override;

    const QMap<DbID, BUndoData>& changeSets() const { return m_undo; }

private:
    struct RenamePlan;
    bool planRenames(RenamePlan& plan, const QList<DbID>& targetIds, const QList<HID>& targetHids,
                     const QString& formatText, bool allDerived, int nextSeq, const QString& jobName, AutoUser& user);
    bool applyRename(const RenamePlan& plan, const DbID& id, const QString& name, AutoUser& user);
    void renameDerived(const RenamePlan& plan, AutoUser& user);
    // Moves the recorded files of every change set (forward: old to new
    // names), with retries; on a file that will not move, the ones moved
    // are put back and the result is false.
    bool moveFiles(bool forward);

    QMap<DbID, BUndoData> m_undo;
    bool m_initialRedo = true;
};

// Copies or moves the selected versions into one catalog folder. Into a
// folder bound to a disk folder a master travels whole: the entries of all
// its versions, and its file, sidecars and previews (a copy makes a new
// master with new versions); into another folder the selected entries
// travel, and a moved master version takes the previews of its master along,
// with the file and sidecars of a managed master. The constructor makes the
// whole change or none of it; it throws 2 when every version is there
// already, 10, 11 or 12 for a missing, non-folder or read-only destination,
// 4113 for a file that would not move or copy and 1 for any other failure.
// Undo and redo put the files and rows back all together or not at all.
class CopyMoveVersionCommand : public SelectionCommand
{
public:
    // With `keepStacks`, versions that leave one stack together arrive in a
    // new stack. The last argument is not used.
    CopyMoveVersionCommand(const SelectionList& selection, DbID target, bool keepStacks, bool move, unsigned int);
    ~CopyMoveVersionCommand() override;

    bool redo() override;
    bool undo() override;

    const QMap<DbID, BUndoData>& changeSets() const { return m_undo; }
    // The versions a copy into a bound folder made, in the order made.
    const QList<DbID>& newVersions() const { return m_newVersions; }

private:
    struct Work;
    void build(Work& work, AutoUser& user);
    void planRecord(Work& work, const SelectionRecord& record, AutoUser& user);
    void checkEntries(Work& work, AutoUser& user);
    void writeEntries(Work& work);
    void writeGroup(Work& work, const DbID& from, QList<ContainerChildItem>& group, const QList<DbID>& origins);
    void tidyStack(Work& work, const DbID& stackId, const DbID& version);
    void newMasterAndVersion(Work& work, ContainerChildItem& entry);
    // Chooses every file's destination and notes the moves, before the
    // transaction; throws when they cannot be noted.
    void planFilePass(Work& work);
    void passFiles(Work& work);
    void writeMasterRows(Work& work);
    void rollBack(Work& work, AutoUser& user);
    // The recorded files of every change set, forwards (redo) or backwards;
    // with `copies` also the copies made again (redo only: undo removes them
    // with removeCopies once their rows are hidden).
    // `cancel`, when given, is asked between files whether the user stopped
    // the pass; stopped, the files done go back and the pass fails.
    bool replayFiles(bool forward, bool copies, UserPrompt::Progress* cancel = nullptr);
    // Removes the copies of the change sets whose rows undo hid; a copy that
    // will not go keeps its note, and the catalog's next opening removes it.
    void removeCopies(const QList<qint64>& notes);
    // Files (when `files`), rows and new versions together: a failed step
    // takes back the ones before it. The file pass shows its cancellable
    // progress; a replay that moved files shows the busy progress for the
    // rows' pass after it.
    bool replay(bool forward, bool files);
    // Notes the recorded moves of a replay in its direction, and on redo
    // the copies it makes again; false when they cannot be noted (logged),
    // and then nothing may move.
    bool noteReplayMoves(bool forward, QList<qint64>& notes, QList<qint64>& copies) const;
    // The rows a copy into a bound folder made, hidden on undo and shown on
    // redo, so that no live master names a copy undo removed; run inside
    // the replay's transaction, with the entries that hold them. Shown, the
    // notes of the copies the redo made (`made`) go; hidden, the copies to
    // remove are noted (their ids in `removals`): a program stopped in
    // between leaves no copy without its rows.
    // What undo hid of one new version, for redo to show again: the rows
    // live then, so that rows an earlier step had marked removed (a value
    // cleared, a step undone) stay so.
    struct HiddenCopy
    {
        NewSettingsTable::HiddenRows settings;
        NewSettingsTable::HiddenRows importSettings;
        QList<qint64> browse;
    };
    bool markNewVersions(bool shown, const QList<qint64>& made, QList<qint64>& removals,
                         QMap<DbID, HiddenCopy>& hidden);

    QMap<DbID, BUndoData> m_undo;
    // Each moved file's first place -> the master whose row it follows and
    // whether it is that master's own file.
    QHash<QString, QPair<DbID, bool>> m_fileMasters;
    QList<DbID> m_newVersions;
    QList<DbID> m_newMasters;
    // By new version, while undone.
    QMap<DbID, HiddenCopy> m_hiddenCopies;
    bool m_initialRedo = true;
};

