// A named batch output queue: what it makes of each version (its outputs and
// destination rule) and what it holds now (items waiting and items being
// processed, the completed count, the paused and cancelled flags).
//
// The GUI thread configures the queue, queues items, pauses and cancels; the
// batch controller takes items and activates them, and the batch assets hand
// them back with removeItem, from worker threads. Every item operation holds
// the queue's recursive lock; the lock is never held while the batch
// controller is called, since the controller takes its own lock first and
// queue locks inside it.
//
// The queue is also a job of the job-status hub: the progress line reads its
// counts and flags, and pauses and cancels it.
#pragma once

#include "core/base/BString.h"
#include "core/state/Queue.h"
#include "library/output/BatchItem.h"
#include "library/output/OutputFormat.h"
#include "tasks/assets/Workie.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <list>
#include <mutex>

class BatchQueue : public Queue, public Workie
{
public:
    // Destination modes, in the order of the settings dialogs' combo box.
    enum DestinationMode : quint32 { eRelative = 0, eFixed = 1, eAsk = 2, eAskOnce = 3 };
    // Source modes.
    enum SourceMode : quint32 { eSourceFixed = 1, eSourceAsk = 2 };
    // The single output of an export queue.
    enum exportModes : int { eExportFiles = 0, eExportCopy = 1, eExportGallery = 2 };
    // The two codings of an export's kind meet only here: the output type
    // of an export mode, and the export mode of an output type (files for
    // a type that is no export's).
    static OutputFormat::types outputTypeOf(exportModes mode);
    static exportModes exportModeOf(int outputType);

    explicit BatchQueue(const BString& name);
    // Leaves the job-status hub first; deletes the waiting items. Active
    // items are still in their batch assets' hands: they are logged, not
    // deleted.
    ~BatchQueue() override;

    using Queue::name;
    QString name() override;
    // The first of the per-language names (English): the queue file's name.
    virtual QString firstName();
    // The name and every per-language name; the queue lists are told.
    void setName(const QString& name) override;
    // Writes the queue file whole (sections of outputs the queue no longer
    // has disappear); the old file stays when the write fails, which is
    // logged and gives false. A copy output that asks for its catalog at
    // each send loses the stored choice, in memory too.
    bool saveQueue() override;
    // Removes the queue file; a missing file is no error.
    void deleteQueue();
    // The queue file: the "batches" folder's file of the first name, or the
    // fixed file of a built-in queue.
    virtual QString queueFilePath();
    // The user data folder's "/batches/" + name + ".batch".
    static QString buildFilename(const QString& name);
    // Reads the file at `path` into `target`, appending the outputs read; a
    // missing or unreadable file reads nothing. Always true.
    static bool loadQueue(const QString& path, BatchQueue* target);
    // A new queue named "default" loaded from `path`; never null, owned by
    // the caller.
    static BatchQueue* loadQueue(const QString& path);
    // Start-up: every "*.batch" file of the "batches" folder (by name,
    // ignoring case) becomes a registered queue, then the built-in queues
    // follow in their order.
    static void loadAllQueues();
    // The hidden built-in queues (preview, export, download, external
    // editor), in registration order; start-up sets them.
    static void setBuiltinQueues(const QList<BatchQueue*>& queues);
    static QList<BatchQueue*> builtinQueues();
    // True for a hidden built-in queue; lists, menus and name checks skip
    // them.
    static bool isExcluded(BatchQueue* queue);
    // The registry's clean-up: a folder job's queue whose job has ended
    // leaves the registry and is deleted when the next queue is added.
    static void installRegistryRules();

    // False for queues that are static objects, so nobody deletes them.
    virtual bool isOnHeap();

    // ---- the run prompts (answered through BatchQueuePrompts) ----
    // The settings dialog on this queue, saved into it when accepted; the
    // dialog's result (1 for accepted).
    virtual int showDialog();
    // The settings action of the panels and of the export and download
    // commands: the download queue first asks for its source folder; an
    // accepted dialog is saved to the queue file, and an export queue then
    // takes the front browser's selection, the download queue its folder.
    void runDialog();
    // "jobname" or "jobseq", in any case, in the destination, an output's
    // subfolder or name template, or an importing copy's folder template.
    bool needsJobName() const;
    // Destination mode ask or ask once.
    bool needsDstDir() const;
    // Source mode ask.
    bool needsSrcDir() const;
    // Every importing copy output names an available catalog folder, asking
    // for it where needed; false when any does not (that output then stops
    // importing). With `keepAnswer` a successful prompt switches the
    // output's prompting off. The chooser runs without the queue lock, so a
    // controller pass and the GUI's deliveries go on meanwhile; the answer
    // is applied under it.
    bool promptForLibrary(bool keepAnswer);

    // Takes ownership of `item`: copies the queue's outputs into it, puts it
    // at the end of the waiting list unpaused, wakes the batch controller
    // and reports to the job-status hub. An item that some queue holds
    // already is refused (logged) and stays where it is.
    virtual void queueItem(BatchItem* item);
    // Takes `item` out of this queue's lists and deletes it; an active item
    // that was not cancelled counts as completed. Reports to the hub even
    // when the item was in neither list (and then deletes nothing).
    virtual void removeItem(BatchItem* item);
    // Moves a waiting item to the end of the active list; anything else is
    // left alone.
    void makeActiveItem(BatchItem* item);
    // The first waiting item not paused, left in the waiting list; null
    // while the queue is paused or when there is none. A cancel may delete
    // the item until it is active: hold itemLock() from here to
    // makeActiveItem.
    BatchItem* getNextRunable();
    // The queue's recursive lock, which every item operation takes. The
    // batch controller holds it (inside its own lock) from getNextRunable
    // to makeActiveItem.
    std::recursive_mutex& itemLock() const { return m_lock; }
    // Waiting items not paused; 0 while the queue is paused.
    int runableCount();
    // Waiting items.
    int totalCount() const override;
    int activeCount() const override;
    // Read without the lock: it may be one step old.
    int completedCount() const override;
    // Removes every waiting item (uncounted) and marks every active item
    // cancelled; the active ones run to their end.
    void doCancel();

    // ---- the job-status view ----
    QString description() override;
    QString currentJob() override;
    QString currentItem() override;
    int remaining() override;
    int completed() override;
    int totalJobs() override;
    bool isPaused() override;
    // The queue's flag and that of every waiting item; active items are not
    // affected. Nothing is notified: the hub's pause wakes the controller.
    void setPaused(bool paused) override;
    bool isIdle() override;
    // doCancel, then not paused and cancelled until the next fresh start.
    void cancel() override;
    bool isPausable() override;
    bool isCancelable() override;
    // "Safe to delete": nothing waits and nothing is active (a paused queue
    // holding items is idle but not complete).
    bool isComplete() override;
    bool isCancelled() override;

    // ---- configuration, kept in the queue file ----
    BString srcDir;
    BString dstDir;
    quint32 srcDirMode = eSourceAsk;
    quint32 dstDirMode = eRelative;
    bool recursive = false;
    bool flatten = false;
    // Any output asks for a job name.
    bool askForJob = false;
    OutputList outputs;
    BString settingsFile;
    quint32 settingsMode = 0;
    bool preserveRotation = true;
    bool preserveCrop = true;
    bool ignoreCrop = false;
    bool promptOnce = false;
    quint32 forcedMipLevel = 2;
    QString filterString = QStringLiteral("All files");
    // One name per interface language, in the order of Globals::s_langs.
    QList<QString> names;

    // What the export files dialog offers: the kind of an export queue's one
    // output.
    int exportMode = eExportFiles;

    // ---- remembered between sends; never stored ----
    QString promptedDestination;
    QString rememberedJobName;
    // The import job whose results feed the queue (folder jobs).
    QUuid importJobId;
    // A copy made for one folder job; its items carry itemDisplayName.
    bool temporary = false;
    bool deletableWhenTemporary = true;
    BString itemDisplayName;

protected:
    // The preview queue reports nothing to the job-status hub when items are
    // queued.
    bool reportsQueuedItems = true;

private:
    // Unlinks a held item from its list; under the lock.
    void unlink(BatchItem* item);

    // A pthread lock rather than a Qt one, so that the thread sanitizer
    // sees what it orders.
    mutable std::recursive_mutex m_lock;
    std::list<BatchItem*> m_waiting;
    std::list<BatchItem*> m_active;
    // Waiting items whose paused flag is clear, so that counting never scans.
    int m_runableWaiting = 0;
    bool m_paused = false;
    bool m_cancelled = false;
    std::atomic<int> m_completed{0};
};
