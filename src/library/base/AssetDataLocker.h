// Holds an asset's data mutex for a scope. The mutex is a recursive QMutex,
// whose waiting happens inside Qt where ThreadSanitizer cannot see it; the
// locker tells the sanitizer about the acquire and the release, so that
// data guarded by the mutex is not reported as raced.
#pragma once

#include "core/base/SanitizerHandOff.h"
#include "tasks/assets/Asset.h"

#include <QMutexLocker>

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
    void acquired() { sanitizer::takenOver(m_locker.mutex()); }
    void released() { sanitizer::handedOver(m_locker.mutex()); }

    QMutexLocker m_locker;
    bool m_held = true;
};
