// A shared-or-exclusive lock over one counting semaphore: readers take one
// permit, a writer takes them all. A reader must not ask for the exclusive
// lock on the same BLock, since its own permit would be missing.
#pragma once

#include <QSemaphore>

class BLock
{
public:
    static constexpr int kPermits = 2006;

    BLock() : m_semaphore(kPermits) {}
    BLock(const BLock&) = delete;
    BLock& operator=(const BLock&) = delete;

    QSemaphore& semaphore() { return m_semaphore; }

private:
    QSemaphore m_semaphore;
};

class BLocker
{
public:
    BLocker(BLock* lock, bool exclusive)
        : m_lock(lock), m_exclusive(exclusive)
    {
        m_lock->semaphore().acquire(permits());
    }
    ~BLocker() { m_lock->semaphore().release(permits()); }

    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

private:
    int permits() const { return m_exclusive ? BLock::kPermits : 1; }

    BLock* m_lock;
    bool m_exclusive;
};
