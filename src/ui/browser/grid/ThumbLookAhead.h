// The browser's look-ahead thread. While the user scrolls, the GUI thread
// makes the cells that come into sight; finding their versions (a catalog
// read of their rows and their masters' files, and the assets made from
// them) and letting go of the cells that left (whose last references delete
// version and master assets) was most of that work. This thread does both
// beforehand and afterwards: it finds the versions of the cells just beyond
// the visible ones and holds them, so that the placement finds them alive,
// and a second thread ends the cells that left: their requests, their
// deletion and the last references to their assets (apart, so that the
// finding never waits for the ending). A helper thread finds every other
// batch of versions beside it.
//
// Another thread makes the cells ahead, each with its version and its
// requests on that version, its master and its thumbnail (the rest of a new
// cell's cost in the frame), but outside the scene and without the view's
// controller: the placement takes such a cell in place of making one.
//
// The placement still looks every version up as before (its row read
// tells whether the version still exists); a version held here only saves
// the making, and a cell made here is taken only for the version found.
// Nothing here changes what a cell shows. Only while another thread writes
// the catalog (an import) and for a second after, when that read would
// wait for the writer or contend with its threads for the catalog's locks,
// does the placement take the versions held here as they are and leave the
// read to a checking thread of its own, whose answer the cells then take.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QHash>
#include <QThread>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ThumbCellUses;
class ThumbItem;

// A cell beyond sight: its entry, its version and the base priority its
// requests take.
struct ThumbLookAheadCell
{
    HID hid;
    DbID id;
    int priority = 0;
};

class ThumbLookAhead : public QThread
{
public:
    // A cell let go (disposed of, or made and not wanted any more) is
    // deleted only after the open `uses` that may have seen it ended.
    explicit ThumbLookAhead(ThumbCellUses* uses = nullptr);
    // Stops the thread, which lets go of everything it holds.
    ~ThumbLookAhead() override;

    // The cells to hold from now on, nearest to sight first: the versions
    // not held yet are found and the cells not made yet made, those no
    // longer listed let go. A request the thread has not begun is replaced;
    // one under way stops at its next batch. Any thread. A request made in
    // a frame is given to the threads at the frame's end, the last one
    // made in it only: woken in the frame, they took the GUI thread's
    // processor from it, and the frame would wait for their lock.
    void hold(const QVector<ThumbLookAheadCell>& cells);
    // The cell made for `hid` with `version`, now the caller's, or null
    // when none was made, it was made for another version or the threads'
    // lock was not free within microseconds. GUI thread.
    ThumbItem* takeCell(const HID& hid, const Asset* version);
    // Ends a retired cell on the ending thread: the requests of the assets its
    // retire() handed over, then the cell, then the assets. GUI thread.
    void dispose(ThumbItem* item, QVector<BaseAssetPtr> assets);
    // The GUI thread places and paints a frame: the ending thread waits
    // meanwhile, unless kEndBacklog cells wait. The cells were made on the
    // GUI thread, so ending them frees into the allocator's arena that the
    // frame allocates from: run together, the two took turns at its lock,
    // a sixth of a page-per-frame scroll frame. The frame's end also wakes
    // the finder and the maker for a request held in it, and the checking
    // thread for a check asked in it.
    void setFraming(bool framing);
    static constexpr int kEndBacklog = 512;
    // Shows the cells made and not taken yet to `visit`, nearest to sight
    // first, while it returns true; false when it stopped before the last.
    // The cells stay made meanwhile (the lock is held): the view's workers
    // read their values and start their pictures here, so that a cell
    // comes into sight with both. Their requests run at the cells'
    // priorities, below those of the cells in sight.
    bool visitMadeCells(const std::function<bool(ThumbItem* cell)>& visit);
    // Runs `use` on the cell made for `hid` under the lock; false when none
    // is made.
    bool withMadeCell(const HID& hid, const std::function<void(ThumbItem* cell)>& use);
    // Called on the maker's thread, no lock held, after it made cells.
    void setCellsMade(std::function<void()> cellsMade);
    // The versions of `ids` this thread holds (null where it holds none,
    // and all null when the threads' lock was not free within
    // microseconds), found by it a moment ago. Any thread.
    QVector<BaseAssetPtr> heldVersions(const QVector<DbID>& ids);
    // Finds the versions of placed cells on a thread of its own, for a
    // placement that would otherwise wait for another thread's catalog
    // write: `checked` is called there, no lock held, with the cells and
    // their versions as the catalog now has them (null for none), in the
    // order asked. Any thread.
    void check(const QVector<ThumbLookAheadCell>& cells);
    void setChecked(std::function<void(const QVector<ThumbLookAheadCell>&, const QVector<BaseAssetPtr>&)> checked);
    // Waits until the threads have done what they were asked (the checked
    // versions reported too).
    void waitIdle();
    // The number of versions held, and the cell made for `hid` (for tests).
    int heldCount();
    ThumbItem* madeCell(const HID& hid);

    // The versions found together in one step, so that a newer request
    // waits for at most one of them.
    static constexpr int kBatch = 32;

protected:
    void run() override;

private:
    // Finds the listed versions not held yet, batch by batch, for the maker
    // to make their cells, and drops the held versions and made cells not
    // listed. Runs on the thread without the lock.
    void serve(const QVector<ThumbLookAheadCell>& cells);
    // Gives the threads a request and wakes them.
    void post(const QVector<ThumbLookAheadCell>& cells);
    // Whether a newer request or the stop waits.
    bool interrupted();
    // The versions of a batch, and the thumbnail children their cells will
    // ask for; any thread. keep() holds them and tells the maker.
    struct Found
    {
        QVector<BaseAssetPtr> versions;
        QVector<BaseAssetPtr> thumbs;
    };
    static Found find(const QVector<DbID>& batch);
    void keep(const QVector<DbID>& batch, const Found& found);
    // The helper's thread: finds the batch the finder posts beside its own.
    void helpFind();
    // The maker's thread: makes the wanted cells of the versions held,
    // nearest to sight first, as versions come and requests change.
    void makeCells();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QVector<ThumbLookAheadCell> m_request;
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
    // Written by the thread under the mutex.
    QHash<DbID, Held> m_held;
    // The cells made, by entry, with the versions they were made for, until
    // the placement takes them; under the mutex, which the placement takes
    // them under.
    struct Made
    {
        ThumbItem* cell = nullptr;
        const Asset* version = nullptr;
    };
    QHash<HID, Made> m_cells;
    // The maker's work, under the mutex: the cells of the latest request,
    // and the request and the versions it last made cells for. The finder
    // writes m_held under the mutex, so the maker reads it under it.
    std::condition_variable m_makeWake;
    QVector<ThumbLookAheadCell> m_wantedCells;
    quint64 m_requestSerial = 0;
    quint64 m_heldSerial = 0;
    quint64 m_madeForRequest = 0;
    quint64 m_madeForHeld = 0;
    bool m_makerBusy = false;
    std::function<void()> m_cellsMade;
    std::thread m_maker;
    // The finder's helper and its one batch, under their own mutex.
    std::mutex m_helpMutex;
    std::condition_variable m_helpWake;
    QVector<DbID> m_helpBatch;
    Found m_helpFound;
    bool m_helpPosted = false;
    bool m_helpDone = false;
    bool m_helpStop = false;
    std::thread m_helper;

    // The checking thread and its queue, under their own mutex.
    void checkCells();
    // Starts the checking thread on its first work, and wakes it.
    void wakeChecker();
    std::mutex m_checkMutex;
    std::condition_variable m_checkWake;
    std::condition_variable m_checkIdle;
    QVector<ThumbLookAheadCell> m_checks;
    std::function<void(const QVector<ThumbLookAheadCell>&, const QVector<BaseAssetPtr>&)> m_checked;
    bool m_checkBusy = false;
    bool m_checkStop = false;
    std::thread m_checker;

    // The ending thread and its queue, under their own mutex. It empties
    // its queue before it stops.
    struct Disposal
    {
        ThumbItem* item;
        QVector<BaseAssetPtr> assets;
        // The uses that may still hold the cell began at or before it.
        quint64 mark = 0;
    };
    void endCells();
    // Runs the disposals taken from the queue. No lock held.
    void finish(std::deque<Disposal>& disposals);
    // Returns once the workers' uses that may hold the cells let go at
    // `mark` have ended. No lock held.
    void waitForUses(quint64 mark);
    ThumbCellUses* const m_uses;
    std::mutex m_endMutex;
    std::condition_variable m_endWake;
    std::condition_variable m_endIdle;
    std::deque<Disposal> m_disposals;
    bool m_framing = false;
    // The last request made in a frame, given at its end.
    QVector<ThumbLookAheadCell> m_owedRequest;
    bool m_requestOwed = false;
    // A check came in a frame: the checking thread is owed a wake.
    bool m_checkOwed = false;
    bool m_endBusy = false;
    bool m_endStop = false;
    std::thread m_ender;
};
