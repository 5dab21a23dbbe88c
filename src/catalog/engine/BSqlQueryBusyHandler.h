// Lets a thread that SQLite finds locked sleep until other work in this
// process ends, instead of polling. "Work in flight" is each statement run
// outside a write transaction, each write transaction and each catalog
// connection being set up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class BSqlQueryBusyHandler
{
public:
    // Called from the SQLite busy callback: returns at once when no other
    // work can be holding the lock, else sleeps at most 5000 ms.
    void tryBlock();
    void active();
    void inactive();
    void wakeAll();

    int inFlight() const { return m_inFlight.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wait;
    std::atomic<int> m_inFlight{0};
    int m_sleepers = 0;
};
