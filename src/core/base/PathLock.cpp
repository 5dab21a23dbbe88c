#include "core/base/PathLock.h"

#include <QHash>

struct PathLock::Entry
{
    std::mutex lock;
    // Holders and waiters; the entry goes when the last one leaves.
    int users = 0;
};

namespace {

struct PathLockTable
{
    std::mutex lock;
    QHash<QString, std::shared_ptr<PathLock::Entry>> entries;
};

PathLockTable& pathLockTable()
{
    static PathLockTable table;
    return table;
}

} // namespace

PathLock::PathLock(const QString& path) : m_path(path)
{
    PathLockTable& table = pathLockTable();
    {
        std::lock_guard<std::mutex> locker(table.lock);
        std::shared_ptr<Entry>& entry = table.entries[path];
        if (!entry)
            entry = std::make_shared<Entry>();
        ++entry->users;
        m_entry = entry;
    }
    m_entry->lock.lock();
}

PathLock::~PathLock()
{
    m_entry->lock.unlock();
    PathLockTable& table = pathLockTable();
    std::lock_guard<std::mutex> locker(table.lock);
    if (--m_entry->users == 0)
        table.entries.remove(m_path);
}

int PathLock::liveCount()
{
    PathLockTable& table = pathLockTable();
    std::lock_guard<std::mutex> locker(table.lock);
    return table.entries.size();
}
