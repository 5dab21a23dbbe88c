// Holds an asset's data mutex for a scope. The mutex is a recursive QMutex,
// whose waiting happens inside Qt where ThreadSanitizer cannot see it; the
// locker tells the sanitizer about the acquire and the release, so that
// data guarded by the mutex is not reported as raced.
#pragma once

#include "tasks/assets/Asset.h"

#include <QMutexLocker>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

class AssetDataLocker
{
public:
    explicit AssetDataLocker(Asset* asset) : m_locker(asset->assetLock()) { acquired(); }
    ~AssetDataLocker()
    {
        if (m_held)
            released();
    }
    AssetDataLocker(const AssetDataLocker&) = delete;
    AssetDataLocker& operator=(const AssetDataLocker&) = delete;

    void unlock()
    {
        if (!m_held)
            return;
        released();
        m_held = false;
        m_locker.unlock();
    }

private:
    void acquired()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(m_locker.mutex());
#endif
    }
    void released()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(m_locker.mutex());
#endif
    }

    QMutexLocker m_locker;
    bool m_held = true;
};
