// The browser's look-ahead thread. While the user scrolls, the GUI thread
// makes the cells that come into sight; finding their versions (a catalog
// read of their rows and their masters' files, and the assets made from
// them), making their items with their asset requests, and letting go of
// the cells that left (whose last references delete version and master
// assets) was most of that work. This thread does the first two
// beforehand: it finds the versions of the cells just beyond the visible
// ones and makes their items parked (ThumbItem::makeParked), so that the
// placement finds the versions alive and takes the items ready,
// and a second thread ends the cells that left: their requests, their
// deletion and the last references to their assets (apart, so that the
// finding never waits for the ending).
//
// The placement still looks every version up as before (its row test
// tells whether the version still exists) and takes an item made here only
// for the very version it found. Nothing here changes what a cell shows.
#pragma once

#include "core/base/DbID.h"
#include "tasks/AssetPtr.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QThread>
#include <QVector>

#include <condition_variable>

class ThumbItem;
class VersionAsset;
#include <mutex>
#include <thread>

class ThumbLookAhead : public QThread
{
public:
    ThumbLookAhead();
    // Stops the thread, which lets go of everything it holds.
    ~ThumbLookAhead() override;

    // A cell without an item, and its version's id.
    using Cell = QPair<HID, DbID>;
    // The cells to prepare from now on, nearest to sight first: those not
    // held yet get their versions found and their items made parked, those
    // no longer listed are let go. A request the thread has not begun is
    // replaced; one under way stops at its next batch. Any thread.
    void hold(const QVector<Cell>& cells);
    // The item made ahead for the cell, if it is bound to `version`; the
    // caller places and owns it. Null otherwise. GUI thread.
    ThumbItem* take(const HID& hid, const AssetPtr<VersionAsset>& version);
    // The item held for the cell, or null (for tests).
    ThumbItem* prepared(const HID& hid);
    // Ends a retired cell on the ending thread: the requests of the assets its
    // retire() handed over, then the cell, then the assets. GUI thread.
    void dispose(ThumbItem* item, QList<BaseAssetPtr> assets);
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
    // Prepares the listed cells not held yet, batch by batch, and drops
    // the held ones not listed. Runs on the thread.
    void serve(const QVector<Cell>& cells);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QVector<Cell> m_request;
    bool m_hasRequest = false;
    bool m_busy = false;
    bool m_stop = false;
    bool m_finished = false;
    // A held version and its cell's parked item (which holds the master
    // and thumbnail child too).
    struct Held
    {
        BaseAssetPtr version;
        ThumbItem* item = nullptr;
    };
    // By cell, under the mutex (the GUI thread takes from it).
    QHash<HID, Held> m_held;

    // The ending thread and its queue, under their own mutex. It empties
    // its queue before it stops.
    struct Disposal
    {
        ThumbItem* item;
        QList<BaseAssetPtr> assets;
    };
    void endCells();
    // Runs the disposals taken from the queue. No lock held.
    static void finish(QList<Disposal>& disposals);
    std::mutex m_endMutex;
    std::condition_variable m_endWake;
    std::condition_variable m_endIdle;
    QList<Disposal> m_disposals;
    bool m_endBusy = false;
    bool m_endStop = false;
    std::thread m_ender;
};
