// The undoable copy or move of browser thumbnails (versions and stacks) into
// one catalog folder, and the file operation it is built on: moving a master
// file to another disk folder together with its buddy files (sidecars,
// thumbnails, sound notes named after it).
#pragma once

#include "catalog/joined/BUndoData.h"
#include "catalog/joined/PathTable.h"
#include "commands/selection/SelectionCommand.h"
#include "core/base/BString.h"
#include "core/base/ContainerChildItem.h"
#include "library/containers/ContainerAsset.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

class AutoUser;

class CopyMoveDBCommand : public SelectionCommand
{
public:
    // Copies (new entries for the same versions) or moves (entries, and the
    // files of managed masters whose master version moves) the selection's
    // records of the target's catalog into `target`. Throws int 1 on
    // failure or when the user stops its file pass (through the installed
    // prompt's progress), after taking back what it had done.
    CopyMoveDBCommand(const SelectionList& selection, DbID target, bool move);
    ~CopyMoveDBCommand() override;
    bool redo() override;
    bool undo() override;

    const BUndoData& undoData() const { return m_undoData; }

    // The move of one batch of entries from `source` into `destination`;
    // clears `entries`. Throws int 1 on failure.
    void doMoveStuff(QList<ContainerChildItem>& entries, AssetPtr<ContainerAsset>& source,
                     AssetPtr<ContainerAsset>& destination, AutoUser& user);

    // What the file moves go through; tests make renames fail.
    class FileOperations
    {
    public:
        virtual ~FileOperations();
        virtual bool exists(const QString& path);
        virtual bool rename(const QString& from, const QString& to);
        // Never replaces an existing file.
        virtual bool copy(const QString& from, const QString& to);
        virtual bool remove(const QString& path);
        // Creates an empty file (an existing one is opened); false when the
        // folder takes none.
        virtual bool create(const QString& path);
    };

    struct Environment
    {
        // The standard file operations when null.
        FileOperations* files = nullptr;
        // Pauses between attempts (a plain timed wait when unset).
        std::function<void(int milliseconds)> sleep;
    };
    static void setEnvironment(const Environment& environment);
    static const Environment& environment();
    // The installed file operations, or the standard ones.
    static FileOperations& fileOperations();
    // The installed pause, or a plain timed wait.
    static void pause(int milliseconds);

    // The file names of folders, each read once and kept up to date by the
    // group moves that use it: a batch moving many masters out of one large
    // folder lists it once, not once per master.
    class FolderListings
    {
    public:
        // Folded name -> name, so that the names beginning with a prefix
        // (without regard to case) lie together, in the group's order.
        using Names = QMultiMap<QString, QString>;
        Names& names(const QString& folder);
        void moved(const QString& fromFolder, const QString& name, const QString& toFolder, const QString& newName);

    private:
        QMap<QString, Names> m_folders;
    };

    // What a caller may hand in and learn beyond the plain result.
    struct GroupMove
    {
        // Listings shared by the group moves of one batch; null: the source
        // folder is read for this move alone.
        FolderListings* listings = nullptr;
        // True for a file that is itself a master of the catalog: it is no
        // buddy, whatever its name (the JPEG twin of a RAW).
        std::function<bool(const QString& path)> isMaster;
        // The group arrives under the base name of `target`'s file (a replay
        // puts files back under the names recorded), else under its own.
        bool renameToTarget = false;
        // Told every (from, to) of the group once the names are chosen,
        // before the first file moves; false moves none of them.
        std::function<bool(const QList<QPair<QString, QString>>& planned)> beforeMoving;
        // With planOnly nothing moves: `planned` is every (from, to) the
        // group would move, in order. A `plan` given is moved as it is,
        // whatever the folders hold now. Destinations in `taken` (planned
        // by other groups, which the plan adds to) are not chosen.
        bool planOnly = false;
        QList<QPair<QString, QString>> planned;
        const QList<QPair<QString, QString>>* plan = nullptr;
        QSet<QString>* taken = nullptr;
        // Out: whether the master file moved, and every file that moved as
        // (from, to) in the order moved.
        bool masterMoved = false;
        QList<QPair<QString, QString>> moved;
    };

    // Moves the master file `source` and its buddies into the folder of
    // `target`, all under one collision-free number. A file that will not
    // move is retried in series of attempts, then the user is asked (Abort,
    // Retry, Ignore) through the installed prompt. On return `target` holds
    // the path the master file now lies under (unchanged when it did not
    // move). GaveUp when the user gave up a file with Abort, else 0.
    // The answer code of a file given up: the message box's Abort button,
    // which the callers of CopySimilarFiles have always compared against.
    static constexpr int GaveUp = 0x00040000;
    static int CopySimilarFiles(BString& source, BString& target, GroupMove* move = nullptr);
    // Puts the files of a group move back where they were, last moved
    // first, with the same retries and question; a file the user gives up
    // stays where it is and is logged.
    static void MoveBack(const QList<QPair<QString, QString>>& moved);

private:
    // The (from, to) of every file of the group of `source`, under the
    // first number that no destination of the group takes.
    static QList<QPair<QString, QString>> planGroup(const BString& source, const BString& target,
                                                    const GroupMove* move, FolderListings& listings,
                                                    FileOperations& files);
    void build(AutoUser& user);
    void addCopies(QList<ContainerChildItem>& copies, const AssetPtr<ContainerAsset>& destination,
                   const char* failure);
    // The files of the versions' masters, for entries that are their managed
    // master versions, and the versions' previews, between two storage
    // folders: every master's group is planned first and all are noted in
    // one go (one commit, one flush), then each moves as planned.
    void moveMastersOf(const QList<ContainerChildItem>& entries, const BaseAssetPtr& from, const BaseAssetPtr& to,
                       AutoUser& user);
    struct MasterMovePlan;
    // False when the entry carries no file to move.
    bool planMasterMove(const ContainerChildItem& entry, const BaseAssetPtr& from, const BaseAssetPtr& to,
                        AutoUser& user, QSet<QString>& taken, MasterMovePlan& plan);
    // Moves a planned group's files; true when the master's file moved, and
    // its row is then to be filed. No lock or transaction is held meanwhile.
    bool moveMasterFiles(MasterMovePlan& plan);
    // Files the rows of the masters whose files moved, in one transaction,
    // then their keys; on a failure every one's files go back and it throws.
    void fileMasterRows(const QList<MasterMovePlan*>& moved, const BaseAssetPtr& from, const BaseAssetPtr& to);
    void dissolveStack(const AssetPtr<ContainerAsset>& stack, AutoUser& user);
    // Renames recorded preview files forwards or back; a preview that will
    // not move is logged and left.
    void movePreviews(bool forward);
    // Deletes the notes of the moves whose rows are filed.
    void forgetFiledNotes();

    DbID m_target;
    bool m_move;
    BUndoData m_undoData;
    // While the constructor runs: each source folder listed once, on disk
    // and in the catalog, however many masters leave it.
    FolderListings m_listings;
    QMap<DbID, QSet<QString>> m_masterNames;
    QMap<DbID, PathTableItem> m_folderNodes;
    // The notes of the file moves the constructor filed (see movesinflight).
    QList<qint64> m_filedNotes;
};
