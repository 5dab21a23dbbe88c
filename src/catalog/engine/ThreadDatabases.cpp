#include "catalog/engine/ThreadDatabases.h"

#include "catalog/engine/Database.h"

#include <QThreadStorage>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

using Databases = std::map<quint64, std::unique_ptr<Database>>;

// A thread's Databases. Its own thread looks them up and adds to them;
// another thread takes them out only in closeEverywhere, hence the lock.
struct Cache {
    ~Cache();
    // Takes every Database out; they are closed when the result goes.
    Databases takeAll();

    std::mutex lock;
    Databases databases;
    bool registered = false;
};

// Every thread's cache that holds Databases. Never destroyed: threads may
// finish during static destruction.
struct Registry {
    std::mutex lock;
    std::set<Cache*> caches;
};

std::atomic<bool> s_exiting{false};

// Destroyed when the program exits, before what was made before it: QtSql's
// registry of connections among them, as a Database is made before its
// thread's cache first registers.
struct ExitMark {
    ~ExitMark() { s_exiting.store(true); }
};

Registry& registry()
{
    static auto* caches = new Registry;
    static ExitMark mark;
    return *caches;
}

void unregister(Cache& cache)
{
    if (!cache.registered)
        return;
    Registry& all = registry();
    std::lock_guard<std::mutex> locker(all.lock);
    all.caches.erase(&cache);
    cache.registered = false;
}

// Trivially destructible, so it can still be read after the cache is gone
// (connections destroyed during the main thread's exit).
thread_local bool t_gone = false;
thread_local Cache t_cache;

Databases Cache::takeAll()
{
    std::lock_guard<std::mutex> locker(lock);
    Databases taken;
    taken.swap(databases);
    return taken;
}

Cache::~Cache()
{
    unregister(*this);
    takeAll();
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
        unregister(t_cache);
        t_cache.takeAll();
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
    std::lock_guard<std::mutex> locker(t_cache.lock);
    auto it = t_cache.databases.find(key);
    return it == t_cache.databases.end() ? nullptr : it->second.get();
}

Database* ThreadDatabases::put(quint64 key, std::unique_ptr<Database> database)
{
    if (t_gone)
        return nullptr;
    if (!closers().hasLocalData())
        closers().setLocalData(new Closer);
    if (!t_cache.registered) {
        Registry& all = registry();
        std::lock_guard<std::mutex> locker(all.lock);
        all.caches.insert(&t_cache);
        t_cache.registered = true;
    }
    std::unique_ptr<Database> replaced;
    std::lock_guard<std::mutex> locker(t_cache.lock);
    std::unique_ptr<Database>& slot = t_cache.databases[key];
    replaced = std::move(slot);
    slot = std::move(database);
    return slot.get();
}

void ThreadDatabases::closeEverywhere(quint64 key)
{
    // Connections destroyed with the program's static objects leave the
    // Databases to the end of the process: QtSql may be gone by then.
    if (s_exiting.load())
        return;
    std::vector<std::unique_ptr<Database>> closing;
    {
        Registry& all = registry();
        std::lock_guard<std::mutex> registered(all.lock);
        for (Cache* cache : all.caches) {
            std::lock_guard<std::mutex> locker(cache->lock);
            auto it = cache->databases.find(key);
            if (it == cache->databases.end())
                continue;
            closing.push_back(std::move(it->second));
            cache->databases.erase(it);
        }
    }
}

int ThreadDatabases::openCount()
{
    Registry& all = registry();
    std::lock_guard<std::mutex> registered(all.lock);
    int count = 0;
    for (Cache* cache : all.caches) {
        std::lock_guard<std::mutex> locker(cache->lock);
        count += int(cache->databases.size());
    }
    return count;
}
