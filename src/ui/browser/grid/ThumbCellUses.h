// The cells the view's workers read outside the view's item lock. A worker
// takes the cells' pointers under the lock that keeps them alive (the item
// lock for placed cells, the look-ahead's for cells made ahead) together
// with a use, lets the lock go and works on them; a cell taken out of the
// view or let go by the look-ahead meanwhile is deleted only once every use
// that may have seen it has ended. Until then it is retired or unplaced:
// its setters only store, and it starts no job.
//
// So the GUI thread, which takes the item lock to place cells, never waits
// for a worker that is reading cells or starting their jobs: a worker holds
// the lock only while it copies the pointers.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <set>

class ThumbCellUses
{
public:
    // Begins a use; called while the lock the pointers are taken under is
    // held. The ticket ends it.
    quint64 begin()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const quint64 ticket = ++m_serial;
        m_open.insert(ticket);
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
    // Taken after a cell left every list the workers take pointers from:
    // the uses that may hold it began at or before the mark.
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

    // A use for a scope; a null gate opens none.
    class Scope
    {
    public:
        explicit Scope(ThumbCellUses* uses) : m_uses(uses), m_ticket(uses ? uses->begin() : 0) {}
        ~Scope()
        {
            if (m_uses)
                m_uses->end(m_ticket);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ThumbCellUses* m_uses;
        quint64 m_ticket;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    quint64 m_serial = 0;
    std::multiset<quint64> m_open;
};
