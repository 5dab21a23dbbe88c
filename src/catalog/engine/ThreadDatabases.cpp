#include "catalog/engine/ThreadDatabases.h"

#include "catalog/engine/Database.h"

#include <QThreadStorage>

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

// Closes the thread's databases while the thread is finishing, before
// QThread::wait() returns. A thread_local is destroyed only after that, when
// the program's exit may already have torn QtSql's connection registry down,
// and closing a database then writes to freed memory. Threads Qt did not
// start end their thread_locals first; the cache is gone by then.
struct Closer {
    ~Closer()
    {
        if (t_gone)
            return;
        t_cache.databases.clear();
        t_gone = true;
    }
};

// Never destroyed: threads may finish during static destruction.
QThreadStorage<Closer*>& closers()
{
    static auto* storage = new QThreadStorage<Closer*>;
    return *storage;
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
    if (!closers().hasLocalData())
        closers().setLocalData(new Closer);
    std::unique_ptr<Database>& slot = t_cache.databases[key];
    slot = std::move(database);
    return slot.get();
}

void ThreadDatabases::drop(quint64 key)
{
    if (!t_gone)
        t_cache.databases.erase(key);
}
