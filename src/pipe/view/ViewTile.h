// One 256 × 256 screen tile of a tile list: a task that waits for the stack
// tiles under it, resamples their 16-bit monitor-space pixels to the list's
// zoom and turn, and narrows them to an RGB32 image. Tiles are pooled: a list
// initialises one when it grabs it for an index.
#pragma once

#include "pipe/engine/StackTile.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>

#include <condition_variable>
#include <mutex>
#include <vector>

class ViewTileList;

// A semaphore of one resource on standard primitives (so thread checkers see
// the hand-over from the worker that dequeues to the thread that queues).
class QueueSemaphore
{
public:
    void acquire()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_condition.wait(locker, [this] { return m_free; });
        m_free = false;
    }
    void release()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_free = true;
        m_condition.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_free = true;
};

class ViewTile : public TmTask
{
public:
    // The stack tiles a render reads, each under a read (StackTile::
    // beginRead): a run of one of them for newer settings, which a crop
    // drag starts while older frames still render, would otherwise replace
    // the image under the render.
    class SourceReads
    {
    public:
        SourceReads() = default;
        SourceReads(const SourceReads&) = delete;
        SourceReads& operator=(const SourceReads&) = delete;
        ~SourceReads();
        // False when the tile is not valid; it is not read then.
        bool add(const AssetPtr<StackTile>& tile);
        bool holds(const StackTile* tile) const;

    private:
        AutoUser m_uses;
        QList<AssetPtr<StackTile>> m_tiles;
    };

    enum State { eIdle = 0, eQueued = 1, eRunning = 2, eDone = 3, eFailed = 4 };
    // Completion codes.
    enum { eNoSources = 100, eStopped = 1042, eCancelled = 4242 };
    static constexpr int kPriorityFloor = -268435456;

    ViewTile();
    ~ViewTile() override;

    void initialize(const ViewTileList& list, int index);
    void setDeadWalking();

    TMResource* resource() const override;
    int waitListPriority() override;
    TMReturnStatus run() override;
    void queued() override;
    void dequeued() override;
    QList<TMWaitList*> waitLists() override;

    // Returns once the last run has left the queue (its dequeued() is done).
    void waitUntilDequeued();

    QPoint position() const;
    QImage& image() { return tileImage; }
    const QPixmap& pixmap();
    int index() const { return m_index; }
    const ViewTileList* tileList() const { return m_tileList; }

    // Read and written under the own wait list's lock.
    int state() const { return m_state; }
    TMWaitList* waitList() { return &ownWaitList; }

    // How many frames hold the tile; guarded by the list's mutex.
    int grabCount = 0;

private:
    TMReturnStatus complete(int state, int error);
    void gatherSources();
    // Resamples the sources into the tile image, reading only tiles under a
    // read in `reads` (the sources, and any other it reaches while that one
    // is valid); false when a tile it needs has no image or is not valid.
    bool render(SourceReads& reads);

    const ViewTileList* m_tileList = nullptr;
    int m_index = 0;
    QList<AssetPtr<StackTile>> m_sources;
    QList<BaseAssetPtr> m_dependencies;
    bool sourcesGathered = false;
    bool deadWalking = false;
    int m_state = eIdle;
    QImage tileImage;
    QPixmap tilePixmap;
    TMWaitList ownWaitList;
    QueueSemaphore queueSemaphore;
};
