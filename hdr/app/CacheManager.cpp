#include "app/CacheManager.h"

#include <QMutexLocker>

CacheManager& CacheManager::getInstance()
{
    static CacheManager instance;
    return instance;
}

void CacheManager::clear()
{
    QMutexLocker locker(&m_mutex);
    m_cache.clear();
}
