// The browser's look-ahead thread. While the user scrolls, the GUI thread
// makes the cells that come into sight; finding their versions (a catalog
// read of their rows and their masters' files, and the assets made from
// them) and letting go of the cells that left (whose last references delete
// version and master assets) was most of that work. This thread does both
// beforehand and afterwards: it finds the versions of the cells just beyond
// the visible ones and holds them, so that the placement finds them alive,
// and a second thread ends the cells that left: their requests, their
// deletion and the last references to their assets (apart, so that the
// finding never waits for the ending).
//
// The placement still looks every version up as before (its row read
// tells whether the version still exists); a version held here only saves
// the making. Nothing here changes what a cell shows.
#pragma once

#include "core/base/DbID.h"
#include "tasks/AssetPtr.h"

#include <QHash>
#include <QThread>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class ThumbItem;

class ThumbLookAhead : public QThread
{
public:
    ThumbLookAhead();
    // Stops the thread, which lets go of everything it holds.
    ~ThumbLookAhead() override;

    // The versions to hold from now on, nearest to sight first: those not
    // held yet are found, those no longer listed let go. A request the
    // thread has not begun is replaced; one under way stops at its next
    // batch. Any thread.
    void hold(const QVector<DbID>& ids);
    // Ends a retired cell on the ending thread: the requests of the assets its
    // retire() handed over, then the cell, then the assets. GUI thread.
    void dispose(ThumbItem* item, QVector<BaseAssetPtr> assets);
    // The GUI thread places and paints a frame: the ending thread waits
    // meanwhile, unless kEndBacklog cells wait. The cells were made on the
    // GUI thread, so ending them frees into the allocator's arena that the
    // frame allocates from: run together, the two took turns at its lock,
    // a sixth of a page-per-frame scroll frame.
    void setFraming(bool framing);
    static constexpr int kEndBacklog = 512;
    // Waits until both threads have done what they were asked.
    void waitIdle();
    // The number of versions held (for tests).
    int heldCount();

    // The versions found together in one step, so that a newer request
    // waits for at most one of them.
    static constexpr int kBatch = 32;

protected:
    void run() override;

private:
    // Finds the listed versions not held yet, batch by batch, and drops
    // the held ones not listed. Runs on the thread without the lock.
    void serve(const QVector<DbID>& ids);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QVector<DbID> m_request;
    bool m_hasRequest = false;
    bool m_busy = false;
    bool m_stop = false;
    bool m_finished = false;
    // A held version and the thumbnail child its cell will ask for.
    struct Held
    {
        BaseAssetPtr version;
        BaseAssetPtr thumb;
    };
    // The thread's alone, apart from its size for tests.
    QHash<DbID, Held> m_held;

    // The ending thread and its queue, under their own mutex. It empties
    // its queue before it stops.
    struct Disposal
    {
        ThumbItem* item;
        QVector<BaseAssetPtr> assets;
    };
    void endCells();
    // Runs the disposals taken from the queue. No lock held.
    static void finish(std::deque<Disposal>& disposals);
    std::mutex m_endMutex;
    std::condition_variable m_endWake;
    std::condition_variable m_endIdle;
    std::deque<Disposal> m_disposals;
    bool m_framing = false;
    bool m_endBusy = false;
    bool m_endStop = false;
    std::thread m_ender;
};
