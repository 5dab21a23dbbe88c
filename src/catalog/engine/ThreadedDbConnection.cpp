#include "catalog/engine/ThreadedDbConnection.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/Database.h"
#include "catalog/engine/ThreadDatabases.h"

#include <QDebug>
#include <QThread>

#include <chrono>

namespace {

Qt::HANDLE currentThread()
{
    return QThread::currentThreadId();
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool leadingWordWrites(const QString& text)
{
    static const char* const writes[] = {"insert", "update", "delete", "create",
                                         "alter",  "drop",   "reindex", "replace"};
    const QString statement = text.trimmed();
    for (const char* word : writes) {
        if (statement.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

ThreadedDbConnection::ThreadedDbConnection(DbIndex index, bool cacheFlag)
    : m_index(index), m_cacheFlag(cacheFlag), m_key(ThreadDatabases::newKey())
{
}

ThreadedDbConnection::~ThreadedDbConnection()
{
    // Nothing holds a connection that is destroyed.
    ThreadDatabases::closeEverywhere(m_key);
}

bool ThreadedDbConnection::isAWrite(BSqlQuery& query, const QString& text)
{
    return text.isEmpty() ? query.preparedWrites(leadingWordWrites) : leadingWordWrites(text);
}

void ThreadedDbConnection::drainReaders(StateLock& state)
{
    if (m_readerHolds.empty())
        return;
    m_drainWait = true;
    while (!m_readerHolds.empty())
        m_readersDrained.wait(state);
    m_drainWait = false;
}

bool ThreadedDbConnection::enterWrite(StateLock& state, bool write)
{
    if (write && !m_exclusive) {
        drainReaders(state);
        m_exclusive = true;
    }
    return m_exclusive;
}

void ThreadedDbConnection::waitWhileExclusive(StateLock& state)
{
    while (m_exclusive) {
        ++m_blocked;
        m_exclusiveOver.wait(state);
        --m_blocked;
    }
}

void ThreadedDbConnection::waitWhileWriter(StateLock& state)
{
    while (m_writer) {
        ++m_blocked;
        m_writerFree.wait(state);
        --m_blocked;
    }
}

Database* ThreadedDbConnection::threadDatabase(ThreadId thread)
{
    std::lock_guard<std::recursive_mutex> map(m_mapLock);
    auto it = m_threads.find(thread);
    return it == m_threads.end() ? nullptr : it->second.database;
}

void ThreadedDbConnection::giveUpWriteRole()
{
    m_lastWriter = m_writer.load();
    m_lastWriteEndMs = steadyMs();
    m_writer = nullptr;
}

void ThreadedDbConnection::endOpening(bool giveUpWriter)
{
    if (giveUpWriter)
        giveUpWriteRole();
    m_exclusive = false;
    m_writerFree.notify_all();
    m_readersDrained.notify_all();
    m_exclusiveOver.notify_all();
}

bool ThreadedDbConnection::aquire(bool write)
{
    const ThreadId me = currentThread();
    StateLock state(m_state);
    {
        // A thread that holds the connection already (a transaction and the
        // queries inside it) only counts one hold more.
        std::lock_guard<std::recursive_mutex> map(m_mapLock);
        auto held = m_threads.find(me);
        if (held != m_threads.end() && held->second.database) {
            if (m_writer != me)
                ++m_readerHolds[me];
            ++held->second.count;
            return true;
        }
    }
    if (write) {
        waitWhileWriter(state);
        m_writer = me;
    } else {
        while (m_drainWait) {
            ++m_blocked;
            m_exclusiveOver.wait(state);
            --m_blocked;
        }
    }
    Database* db = ThreadDatabases::find(m_key);
    if (!db) {
        // Opening a SQLite connection is an exclusive operation: it never
        // races a writer's changes.
        const ThreadId remembered = m_writer;
        if (remembered != me) {
            waitWhileWriter(state);
            m_writer = me;
        }
        drainReaders(state);
        m_exclusive = true;
        state.unlock();
        std::unique_ptr<Database> created;
        try {
            created = std::make_unique<Database>(m_index);
        } catch (...) {
            state.lock();
            endOpening(remembered != me);
            throw;
        }
        db = ThreadDatabases::put(m_key, std::move(created));
        state.lock();
        endOpening(remembered != me);
    }
    std::lock_guard<std::recursive_mutex> map(m_mapLock);
    Hold& hold = m_threads[me];
    hold.database = db;
    if (m_writer != me)
        ++m_readerHolds[me];
    ++hold.count;
    return true;
}

void ThreadedDbConnection::release()
{
    const ThreadId me = currentThread();
    StateLock state(m_state);
    std::unique_lock<std::recursive_mutex> map(m_mapLock);
    auto it = m_threads.find(me);
    if (it == m_threads.end())
        return;
    Database* db = it->second.database;
    if (it->second.count == 1 && db && db->depth() > 0) {
        // An operation left levels open (a throw, a missing commit): nothing
        // of it may be committed later, and the write role must end.
        map.unlock();
        state.unlock();
        qDebug() << "ThreadedDbConnection: rolling back" << db->depth() << "open transaction levels of catalog"
                 << m_index;
        while (db->depth() > 0)
            rollback();
        state.lock();
        map.lock();
        // Only this thread erases its own entry.
        it = m_threads.find(me);
    }
    if (m_writer != me) {
        auto reader = m_readerHolds.find(me);
        if (reader != m_readerHolds.end() && --reader->second == 0) {
            m_readerHolds.erase(reader);
            if (m_readerHolds.empty())
                m_readersDrained.notify_all();
        }
    }
    if (--it->second.count == 0) {
        if (m_writer == me) {
            giveUpWriteRole();
            if (m_exclusive) {
                m_exclusive = false;
                m_exclusiveOver.notify_all();
            }
            m_writerFree.notify_all();
        }
        m_threads.erase(it);
        closeIfWanted();
    }
}

void ThreadedDbConnection::closeIfWanted()
{
    if (!m_closeWanted || m_writer || !m_readerHolds.empty())
        return;
    {
        std::lock_guard<std::recursive_mutex> map(m_mapLock);
        if (!m_threads.empty())
            return;
    }
    // A thread takes its Database only under m_state, and registers its
    // hold before it lets go; an opening holds the write role meanwhile.
    // So none is in use, and none is taken before this ends.
    m_closeWanted = false;
    ThreadDatabases::closeEverywhere(m_key);
}

void ThreadedDbConnection::closeDatabases()
{
    StateLock state(m_state);
    m_closeWanted = true;
    closeIfWanted();
}

Database* ThreadedDbConnection::database()
{
    return threadDatabase(currentThread());
}

bool ThreadedDbConnection::transaction(bool write)
{
    const ThreadId me = currentThread();
    Database* db = threadDatabase(me);
    if (!db)
        return false;
    StateLock state(m_state);
    if (m_writer == me) {
        // The writer's SQLite transaction only ever begins under the
        // exclusive state: nothing else of this process runs on the catalog.
        const bool alone = enterWrite(state, write);
        state.unlock();
        return db->transaction(write, alone);
    }
    // A reader's write transaction waits out the writer's, as its
    // statements do: begun in the middle of it, it would take locks the
    // writer's deferred begin has not taken yet.
    if (write)
        waitWhileExclusive(state);
    // An exclusive begin may wait for another reader's write transaction,
    // whose statements take the state: it must not hold the state meanwhile.
    state.unlock();
    return db->transaction(write);
}

bool ThreadedDbConnection::commit()
{
    const ThreadId me = currentThread();
    Database* db = threadDatabase(me);
    if (!db)
        return false;
    const bool ok = db->commit();
    StateLock state(m_state);
    if (m_writer == me && db->depth() == 0 && m_exclusive) {
        m_exclusive = false;
        m_exclusiveOver.notify_all();
    }
    return ok;
}

bool ThreadedDbConnection::rollback()
{
    const ThreadId me = currentThread();
    Database* db = threadDatabase(me);
    if (!db)
        return false;
    db->rollback();
    StateLock state(m_state);
    if (m_writer == me && db->depth() == 0 && m_exclusive) {
        m_exclusive = false;
        m_exclusiveOver.notify_all();
    }
    return true;
}

bool ThreadedDbConnection::exec(BSqlQuery& query, const QString& text)
{
    const bool write = isAWrite(query, text);
    const ThreadId me = currentThread();
    // A query of this connection holds it on this thread, so the Database
    // it found then is still the thread's: no map look-up per statement.
    Database* db = &query.connection() == this ? query.database() : threadDatabase(me);
    if (!db)
        return false;
    StateLock state(m_state);
    if (m_writer == me) {
        const bool alone = enterWrite(state, write);
        state.unlock();
        const bool ok = db->exec(query, text, write, alone);
        state.lock();
        if (m_exclusive && db->depth() == 0) {
            m_exclusive = false;
            m_exclusiveOver.notify_all();
        }
        return ok;
    }
    waitWhileExclusive(state);
    state.unlock();
    return db->exec(query, text, write);
}

void ThreadedDbConnection::lockExclusive()
{
    StateLock state(m_state);
    drainReaders(state);
    m_exclusive = true;
}

void ThreadedDbConnection::unlockExclusive()
{
    StateLock state(m_state);
    m_exclusive = false;
    m_exclusiveOver.notify_all();
}

int ThreadedDbConnection::blockedReaderCount()
{
    StateLock state(m_state);
    return m_blocked;
}

bool ThreadedDbConnection::writtenElsewhere(int withinMs)
{
    const ThreadId me = currentThread();
    const ThreadId writer = m_writer.load();
    if (writer != nullptr && writer != me)
        return true;
    const ThreadId last = m_lastWriter.load();
    return withinMs > 0 && last != nullptr && last != me && steadyMs() - m_lastWriteEndMs.load() < withinMs;
}
