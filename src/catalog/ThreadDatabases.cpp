#include "catalog/ThreadDatabases.h"

#include "catalog/Database.h"

#include <atomic>
#include <map>

namespace {

struct Cache {
    ~Cache();
    std::map<quint64, std::unique_ptr<Database>> databases;
};

// Trivially destructible, so it can still be read after the cache is gone
// (connections destroyed during the main thread's exit).
thread_local bool t_gone = false;
thread_local Cache t_cache;

Cache::~Cache()
{
    databases.clear();
    t_gone = true;
}

std::atomic<quint64> s_nextKey{1};

} // namespace

quint64 ThreadDatabases::newKey()
{
    return s_nextKey.fetch_add(1);
}

Database* ThreadDatabases::find(quint64 key)
{
    if (t_gone)
        return nullptr;
    auto it = t_cache.databases.find(key);
    return it == t_cache.databases.end() ? nullptr : it->second.get();
}

Database* ThreadDatabases::put(quint64 key, std::unique_ptr<Database> database)
{
    if (t_gone)
        return nullptr;
    std::unique_ptr<Database>& slot = t_cache.databases[key];
    slot = std::move(database);
    return slot.get();
}

void ThreadDatabases::drop(quint64 key)
{
    if (!t_gone)
        t_cache.databases.erase(key);
}
