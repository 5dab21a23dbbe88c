// The process-wide preview cache that every step clears, or stamps with its
// step value, when it becomes current. Nothing stores into it yet: it is a
// clearable, lockable placeholder. Step values: 0 merge, 1 split and batch,
// 2 fine-tune, 3 adjustments; 5 before any step.
#pragma once

#include "app/images/ImageData.h"

#include <QHash>
#include <QMutex>
#include <QSize>

inline uint qHash(QSize const& size, uint seed = 0)
{
    return qHash((quint64(quint32(size.width())) << 32) | quint32(size.height()), seed);
}

struct CacheObject
{
    ImageData data;
    qint64 value = 0;
};

class CacheManager
{
public:
    static CacheManager& getInstance();

    void clear();
    void lock();
    void unlock();

    // Written by the steps between lock() and unlock().
    qint32 stepValue = 5;
    qint64 limit = 5000;

    int size() const { return m_cache.size(); }

private:
    CacheManager() = default;

    QHash<QSize, CacheObject> m_cache;
    QMutex m_mutex;
};
