// A scoped holder of one mutex: empty, or holding a locked mutex that it
// unlocks on destruction. Lets a function hand a lock it took to its caller.
#pragma once

#include <QMutex>

class BMutexLocker
{
public:
    BMutexLocker() = default;
    explicit BMutexLocker(QMutex* mutex) { lock(mutex); }
    ~BMutexLocker() { unlock(); }
    BMutexLocker(const BMutexLocker&) = delete;
    BMutexLocker& operator=(const BMutexLocker&) = delete;

    // The locker must be empty.
    void lock(QMutex* mutex)
    {
        Q_ASSERT(!m_mutex);
        mutex->lock();
        m_mutex = mutex;
    }
    void unlock()
    {
        if (m_mutex) {
            m_mutex->unlock();
            m_mutex = nullptr;
        }
    }
    QMutex* mutex() const { return m_mutex; }

private:
    QMutex* m_mutex = nullptr;
};
