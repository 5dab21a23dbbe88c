// The hidden batch queue of the round trip to the external editor. Each
// version sent is rendered to a TIFF beside its image ("[vname]_edit[ext]"),
// the rendered file is imported into the catalog as a new image beside its
// source, and once every version sent together is rendered their files open
// in the editor in one start, once the imports of those files are over: an
// editor that saves a file while its import reads it would leave the file
// out of the catalog, and nothing would bring it in again.
//
// Versions sent one after another share a job group while it has room: a
// group holds at most ten jobs, and it opens when none of its jobs waits any
// longer. The batch engine frees an item right after removeItem, so a group
// knows its jobs by a serial number given at queueItem rather than by the
// item's address, which a later item may take over.
//
// queueItem runs on the GUI thread, removeItem on whatever thread the batch
// engine releases an item on; the job controller's lock guards the groups
// and is held while a completed group's editor start is made.
#pragma once

#include "library/output/BatchQueue.h"
#include "ui/frame/ExternalEditor.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

class RoundtripQueue : public BatchQueue
{
public:
    struct Job
    {
        enum eState : int { eWaiting = 0, eDone = 1, eNoOutput = 2 };

        BatchItem* item = nullptr; // the batch engine's; not read once done
        eState state = eWaiting;
        QString file; // the rendered file; empty until done
        QUuid import; // the import job of the file, null once it is over

        // For eDone the file of the item's first output becomes the job's
        // file; an item without a written first output is eNoOutput instead.
        void setState(eState newState);
    };

    class JobController
    {
    public:
        static constexpr int kGroupSize = 10;
        // What a completed group's existing files are handed to.
        using Opener = std::function<void(const QStringList& files)>;

        // Without an opener the files go to the program's external editor.
        explicit JobController(Opener opener = Opener());

        // A waiting job for `item` in the last group, or in a new group when
        // there is none or the last is full.
        void addItem(BatchItem* item);
        // Marks the item's job done; a group with no job waiting any more
        // hands its existing files (in job order) to the opener and goes.
        void removeItem(BatchItem* item);

        // The import job `uid` of the item's file is to finish before the
        // item's group opens. Called before the job is made, so that a job
        // finishing at once is not missed.
        void expectImport(BatchItem* item, const QUuid& uid);
        // An import job is over (done, failed or never made): a group that
        // waited only for it opens.
        void importFinished(const QUuid& uid);
        // The job count of each group, in list order.
        QList<int> groupSizes() const;

    private:
        using Group = std::map<quint64, Job>;
        // Hands the group's existing files to the opener and drops it when
        // no job waits for its render or its import. The lock is held.
        void openIfComplete(std::list<Group>::iterator group);

        // A standard mutex rather than a QMutex: the sanitizer build sees
        // its hand-offs between the sending and finishing threads, which
        // the contended path of an uninstrumented QMutex hides.
        mutable std::mutex m_lock;
        std::list<Group> m_groups;
        // The serial of each item queued and not yet removed.
        std::unordered_map<const BatchItem*, quint64> m_serials;
        quint64 m_nextSerial = 1;
        Opener m_opener;
    };

    // The one queue, made on first use.
    static RoundtripQueue* instance();
    // Shut-down: the queue goes; the next instance() makes a fresh one.
    static void destroyInstance();

    ~RoundtripQueue() override;

    bool isOnHeap() override;
    void queueItem(BatchItem* item) override;
    // Imports the item's rendered file when it exists, completes its job
    // and hands the item back to the base, which deletes it.
    void removeItem(BatchItem* item) override;

    // The editor's output settings on the queue's file output: format
    // (1 8-bit, 2 16-bit TIFF), dpi and the colour space's profile.
    void setSettings(const ExternalEditor::EditorSettings& settings);
    // An import job that adds `file` in place beside the item's version:
    // into the folder holding it (the stack's folder for a stacked version)
    // when the version is shown from a browsed folder, else into the
    // catalog's top. False when no job was made.
    bool importFile(BatchItem* item, const QString& file);
    // The same with the job's uid given.
    bool importFile(BatchItem* item, const QString& file, const QUuid& uid);

    JobController& jobController() { return m_controller; }

private:
    RoundtripQueue();

    JobController m_controller;
    QMetaObject::Connection m_importsFinished;
};
