// One import job: one row of the root database's ImportJob table, naming a
// catalog, a folder to import and the import settings. The import manager
// makes one job per row and keeps it running until it completes.
//
// The job runs on the io resource as a phase machine entered again from the
// top whenever the scheduler runs it: it resolves the target container,
// starts a scanner that lists the folder's importable files as Found rows
// (ImportAssetScanner), turns the listed files into masters with their first
// version ten rows per step (moving or copying them, with their buddy files,
// into the library folder, named and filed by template), and finishes the
// new masters in batches of up to 1000: their EXIF and metadata browse rows
// in one catalog transaction per batch, their versions queued for previews.
//
// Every image is complete (master, version, folder entry, browse rows) or
// absent: a cancel acts between files and inside a copy, and masters already
// added are still finished. A job interrupted by a killed process resumes
// from its rows: a Found file already at its destination with its master is
// not copied again, an Added master gets no second browse rows.
#pragma once

#include "core/base/BString.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/DbID.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "library/base/ImportSettings.h"
#include "library/import/ImportSummary.h"
#include "settings/Settings.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/store/IoAsset.h"
#include "tasks/assets/Workie.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>

class ContainerAsset;
class ImageMasterAsset;
class ImportAssetScanner;
class PathAsset;

class FolderImportAsset : public IoAsset, public Workie
{
public:
    enum Phase {
        Start = 0,
        Scanning = 1,
        AddingMasters = 2,
        FinishingBatch = 4,
        MetadataPaths = 5,
        CommittingBatch = 6,
        Done = 8,
    };

    // Completion codes on the job's own list besides 0.
    enum Error { NoTarget = 1, BadContainer = 404, Cancelled = 499, SourceGone = 410, DiskFull = 507 };

    // How a file reaches the library: move (rename, or copy and remove the
    // source across volumes) or copy, under a free name in the folder of
    // `destination`; `finalPath` receives the name written. `cancelled` is
    // asked between chunks of a copy. Tests install a stand-in that fails.
    using TransferHook = std::function<bool(const QString& source, const QString& destination, bool move,
                                            QString& finalPath, const std::function<bool()>& cancelled)>;
    static void installTransfer(TransferHook hook);
    // The program's transfer, which the installed one stands in for.
    static bool transferFile(const QString& source, const QString& destination, bool move, QString& finalPath,
                             const std::function<bool()>& cancelled);

    explicit FolderImportAsset(const QUuid& jobUid);
    ~FolderImportAsset() override;

    // Asset
    TMReturnStatus run() override;
    void queued() override;
    bool valid() override;

    // Any thread: stops the scanner and the job between files and inside a
    // copy; masters already added are finished.
    void setCancel();
    // Progress from the job's rows, posted to the job-status hub.
    void updateStatus();

    QUuid jobUid() const { return m_jobUid; }
    // Catalog transactions committed by import jobs since the program
    // started (the import's figures report it).
    static quint64 commitCount();
    const ImportSettings& settings() const { return m_settings; }
    // What the job did and left out; complete once the job has ended.
    const ImportSummary& summary() const { return m_summary; }
    ImportSummary& summary() { return m_summary; }
    int phase() const { return m_phase; }

    // Part of run: one step of the phase AddingMasters.
    TMReturnStatus addMastersVersions(bool* handedOver);
    using ChildItems = QList<QPair<AssetPtr<ContainerAsset>, QList<ContainerChildItem>>>;
    // Adds the queued entries to their containers (inside the caller's
    // transaction); the caller announces what it returns once the
    // transaction is committed.
    ChildItems addQueuedChildItems();
    // Announces entries added by addQueuedChildItems: only once their rows
    // are committed, or a container that reads them on another connection
    // at once would not find them.
    static void announceChildItems(ChildItems& added);
    // The master of a file in the catalog, found or made; `failed` when the
    // file is no image the program imports.
    AssetPtr<ImageMasterAsset> makeImageMaster(QFileInfo& file, unsigned long long catalogIndex, bool& failed);
    // Takes an outdated master out of its catalog with its versions.
    void deportImageMaster(AssetPtr<ImageMasterAsset> master);
    // Sends the versions of the current master to the queue of the settings.
    void addCurrentAssetToQueue();

    // Makes a folder path exist in a catalog at every level: its `Paths`
    // rows, a folder container for each level (entered in the container of
    // the level above) and the folder on disk. The path is in the form the
    // path table stores (under "__CATALOG_ROOT__", or absolute for the cache
    // catalog); reference decides the reference column of the containers
    // made here. Runs on the caller's thread and waits for the containers.
    // False when a level cannot be made, or when a level is "." or "..";
    // levels made before the failing one stay.
    static bool DBmkdirRecursive(const BString& path, unsigned long long catalog, bool reference);

    // Workie
    QString name() override;
    QString description() override;
    QString currentJob() override;
    QString currentItem() override;
    int remaining() override;
    int completed() override;
    int totalJobs() override;
    bool isPaused() override;
    void setPaused(bool paused) override;
    bool isIdle() override;
    bool isComplete() override;
    bool isCancelled() override;

private:
    struct FileStep;

    enum TransferResult { Transferred, GiveUp, SkipForNow, Aborted, Adopted, NoSpace };

    TMReturnStatus complete(int error);
    TMReturnStatus requeue();
    // Ends the open transaction (the job's rows in it, with the masters
    // they describe), then removes the sources of moves; begins a new
    // transaction when asked.
    void flush(FileStep& step, bool begin);
    // Requires the asset: null status when it is valid, else the wait.
    bool require(Asset* asset, AutoUser& user, TMReturnStatus* status);
    TMReturnStatus finishBatch(bool* goOn);
    TMReturnStatus metadataSteps(bool* goOn);
    TMReturnStatus commitBatch();
    // One Found row; false when the whole step must end with `status`.
    // Metadata sources skipped while it runs go to the summary.
    bool importOne(FileStep& step, ImportMasterTable::ImportMaster& row, TMReturnStatus* status);
    bool importOneFile(FileStep& step, ImportMasterTable::ImportMaster& row, TMReturnStatus* status);
    // The phases of run past the first, which a full catalog disk ends.
    TMReturnStatus runPhases(AutoUser& user);
    // A full disk: the work since the last commit is gone from the catalog,
    // so its files go from the library and its masters from memory, no
    // moved source is removed, and the job stops with the disk named.
    TMReturnStatus stopOnFullDisk(const QString& folder);
    // Names from the templates, read from a master of the file in the cache
    // catalog; false when the file's data cannot be read.
    bool nameByTemplate(const QFileInfo& file, QString* fileName, QString* folderName);
    // Whether a destination lies inside the library folder, links followed.
    bool confined(const QString& destination);
    QString destinationOf(const QFileInfo& file, const QString& fileName, const QString& folderName, bool* mirror);
    // The image and its buddy files into the library; `masterFile`
    // receives the image's library file. With `adopted` (the image's copy
    // an earlier run made) only the buddies travel, to names beside it; a
    // byte-equal buddy already there is taken as it is.
    TransferResult transfer(const QFileInfo& source, const QString& destination, QString* masterFile,
                            bool* nameChanged, const QString& adopted = QString());
    // A byte-equal file at the destination name or one of its numbered
    // names, made by an earlier run of this job that was stopped before
    // its row moved on: taken as the image's library file.
    bool adoptEarlierCopy(const QFileInfo& source, const QString& destination, QString* masterFile);
    // The question about a failed transfer: UserPrompt's answer.
    int askProblem(const QString& sourceName);
    // False with why in `reason` when the image is refused.
    bool firstVersion(const QFileInfo& source, const QString& masterFile, bool nameChanged,
                      QList<ContainerChildItem>& pending, QString* reason);
    void dropScanner();
    bool importFolderGone();
    // Points the new mirror folders (reference 1) at the folders they
    // stand for, level by level upwards.
    void linkMirroredFolders(AssetPtr<PathAsset> mirror, const QFileInfo& file);
    // Takes back the files of the current image: the new names go (every
    // source is still in place).
    void undoTransfers();
    // Takes a refused new master out of the catalog again.
    void refuseMaster();

    std::atomic<bool> m_complete{false};
    int m_phase = Start;
    int m_doneError = 0;
    QString m_description;
    AssetPtr<PathAsset> m_sourcePath;
    DbID m_targetPathId;
    AssetPtr<PathAsset> m_targetPath;
    AssetPtr<ContainerAsset> m_container;
    bool m_inPlace = false;
    bool m_addInPlace = false;
    bool m_move = false;
    bool m_recurse = false;
    bool m_flat = false;
    BString m_fileTemplate;
    BString m_folderTemplate;
    QList<DbID> m_newVersions;
    // Entries waiting to be added to their containers, in the order queued.
    QList<QPair<AssetPtr<ContainerAsset>, QList<ContainerChildItem>>> m_queuedChildren;
    AssetPtr<ImportAssetScanner> m_scanner;
    std::atomic<bool> m_cancelled{false};
    // The job's rows were there before this object: a stopped run resumes.
    bool m_resumed = false;
    // Why the job stopped early, reported as its completion code: the user
    // answered Abort (Cancelled), or the import folder vanished.
    std::atomic<int> m_stopError{0};
    ImportSettings m_settings;
    QUuid m_jobUid;
    unsigned long long m_catalog = 0;
    AutoUser m_inUse;
    int m_batchPos = -1;
    QHash<QString, MetaVersionList> m_metaPaths;
    QStringList m_metaKeys;
    int m_metaPos = 0;
    // Sources of a move across volumes, removed once the commit that holds
    // their masters is done.
    QStringList m_movedSources;
    // The files of the current image, as transferred.
    struct TransferredFile
    {
        QString from;
        QString to;
    };
    QList<TransferredFile> m_transferred;
    // Hidden temporaries of killed copies, by library folder, listed once.
    QHash<QString, QStringList> m_leftoverTemporaries;
    // Masters made since the last commit: a full disk rolls them back, and
    // the asset cache must not keep them.
    QList<AssetPtr<ImageMasterAsset>> m_uncommitted;
    ImportSummary m_summary;
    QList<ImportMasterTable::ImportMaster> m_batch;
    QList<ImportMasterTable::ImportMaster> m_finished;
    bool m_progressDirty = false;
    std::atomic<quint32> m_total{0};
    std::atomic<quint32> m_completed{0};
    AssetPtr<ImageMasterAsset> m_master;
    Settings m_defaultSettings{false};
    BString m_defaultsName;

    friend class ImportAssetScanner;
};
