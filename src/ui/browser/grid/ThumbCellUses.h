// The cells the view's workers read without the view's item lock. The GUI
// thread publishes the placed cells (and which of them are in sight) each
// time it sets the workers going, and again before a cell that left them
// ends; a worker takes the cells last published, or the look-ahead's cells
// under that thread's lock, together with a use, and works on them with no
// lock of the view held. A cell taken out of the view or let go by the
// look-ahead meanwhile is deleted only once every use that may have seen it
// has ended. Until then it is retired or unplaced: its setters only store,
// and it starts no job.
//
// So the GUI thread, which takes the item lock to place cells, never waits
// for a worker that is reading cells or starting their jobs, and a worker
// that loses its processor holds nothing the frame needs but this record's
// own lock, held for a few pointer copies.
#pragma once

#include "core/base/DbID.h"

#include <QMap>
#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ThumbItem;
class ThumbLookAhead;
class ThumbView;

// What the GUI thread last published for the workers.
struct ThumbPublishedCells
{
    // Null once the view is gone; alive while a use of these cells is open.
    ThumbView* view = nullptr;
    ThumbLookAhead* lookAhead = nullptr;
    // The placed cells in entry order, and their entries.
    std::vector<HID> hids;
    std::vector<ThumbItem*> cells;
    // Whether each cell had the view's controller (a cell entered by hand
    // may have none).
    std::vector<bool> controlled;
    // Whether each placed cell is in sight.
    QMap<HID, bool> exposure;
    // Only the cells in sight may start their pictures and read their
    // values: a folder just opened whose cells in sight have not all been
    // drawn with their pictures.
    bool sightOnly = false;

    // The placed cell of `hid`, or null.
    ThumbItem* find(const HID& hid) const
    {
        const auto at = std::lower_bound(hids.begin(), hids.end(), hid);
        return at != hids.end() && *at == hid ? cells[size_t(at - hids.begin())] : nullptr;
    }
};

class ThumbCellUses
{
public:
    // GUI thread: the cells workers take from now on.
    void publish(std::shared_ptr<const ThumbPublishedCells> cells)
    {
        std::shared_ptr<const ThumbPublishedCells> old;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            old = std::exchange(m_published, std::move(cells));
        }
    }
    // GUI thread: the cells published last (null before the first).
    std::shared_ptr<const ThumbPublishedCells> published()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_published;
    }
    // Begins a use, with the cells published last; the ticket ends it.
    quint64 begin(std::shared_ptr<const ThumbPublishedCells>* cells = nullptr)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const quint64 ticket = ++m_serial;
        m_open.insert(ticket);
        if (cells)
            *cells = m_published;
        return ticket;
    }
    void end(quint64 ticket)
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            const auto it = m_open.find(ticket);
            if (it != m_open.end())
                m_open.erase(it);
        }
        m_ended.notify_all();
    }
    // Taken after a cell left every list the workers take cells from (for
    // a placed cell, once cells without it were published): the uses that
    // may hold it began at or before the mark.
    quint64 mark()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_serial;
    }
    // Returns once no use begun at or before `mark` is open. The waiting
    // thread must hold no lock a use waits for.
    void waitPast(quint64 mark)
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_ended.wait(locker, [&] { return m_open.empty() || *m_open.begin() > mark; });
    }

    // A use for a scope, with the cells published at its start; a null
    // record opens none and has no cells.
    class Scope
    {
    public:
        explicit Scope(ThumbCellUses* uses) : m_uses(uses), m_ticket(uses ? uses->begin(&m_cells) : 0) {}
        ~Scope()
        {
            m_cells.reset();
            if (m_uses)
                m_uses->end(m_ticket);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // Null when nothing was published yet.
        const ThumbPublishedCells* cells() const { return m_cells.get(); }

    private:
        ThumbCellUses* m_uses;
        std::shared_ptr<const ThumbPublishedCells> m_cells;
        quint64 m_ticket;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    quint64 m_serial = 0;
    std::multiset<quint64> m_open;
    std::shared_ptr<const ThumbPublishedCells> m_published;
};
