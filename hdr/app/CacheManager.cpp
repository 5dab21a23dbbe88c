#include "app/CacheManager.h"

#include "app/base/EventHandOff.h"

CacheManager& CacheManager::getInstance()
{
    static CacheManager instance;
    return instance;
}

// The hand-off marks restate the mutex for sanitizer runs, which cannot see
// inside Qt's own lock.
void CacheManager::lock()
{
    m_mutex.lock();
    takeOver(&m_mutex);
}

void CacheManager::unlock()
{
    handOff(&m_mutex);
    m_mutex.unlock();
}

void CacheManager::clear()
{
    lock();
    m_cache.clear();
    unlock();
}
