// The connection of one catalog, shared by all threads. Any number of
// threads read at once; one thread at a time holds the write role, from its
// outermost aquire(true) to its last release(). Before the writer changes
// the database, reader holds drain and new readers wait; a statement that
// SQLite finds locked waits on the busy handler and is retried. As nothing
// else of this process touches the catalog then, the writer's transactions
// begin deferred and lock only the files they use; a reader's write
// transaction waits for the writer's to end and begins exclusive.
//
// Each thread works on a SQLite connection of its own, opened on its first
// hold as an exclusive operation and kept for its later holds.
#pragma once

#include "catalog/engine/DbConnection.h"
#include "catalog/engine/DbSpec.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

class ThreadedDbConnection : public DbConnection
{
public:
    ThreadedDbConnection(DbIndex index, bool cacheFlag);
    ~ThreadedDbConnection() override;

    DbIndex index() const { return m_index; }
    bool cacheFlag() const { return m_cacheFlag; }

    bool aquire(bool write) override;
    void release() override;
    Database* database() override;
    bool transaction(bool write) override;
    // False when the transaction had been rolled back (an inner level's
    // rollback); the caller decides what that means.
    bool commit() override;
    bool rollback() override;
    bool exec(BSqlQuery& query, const QString& text) override;
    void lockExclusive() override;
    void unlockExclusive() override;
    int blockedReaderCount() override;
    bool writtenElsewhere(int withinMs) override;
    void closeDatabases() override;

    // A prefix test on the statement text (or the prepared text when `text`
    // is empty): insert, update, delete, create, alter, drop, reindex and
    // replace are writes; everything else (WITH, PRAGMA, ATTACH, ...) reads.
    static bool isAWrite(BSqlQuery& query, const QString& text);

private:
    using ThreadId = Qt::HANDLE;
    struct Hold {
        Database* database = nullptr;
        int count = 0;
    };

    Database* threadDatabase(ThreadId thread);
    using StateLock = std::unique_lock<std::mutex>;
    void drainReaders(StateLock& state);
    void waitWhileWriter(StateLock& state);
    // The writer's side of a statement or level: a write drains the readers
    // and starts the exclusive state. Returns whether that state holds.
    bool enterWrite(StateLock& state, bool write);
    // A reader's side: waits until no writer works exclusively.
    void waitWhileExclusive(StateLock& state);
    // Ends the exclusive opening of a thread's SQLite connection (under
    // m_state), giving the write role back when the opening took it.
    void endOpening(bool giveUpWriter);
    // Under m_state: the writer lets go of its role.
    void giveUpWriteRole();
    // Under m_state: closes every thread's Database when one is wanted and
    // nothing holds the connection or is opening one.
    void closeIfWanted();

    const DbIndex m_index;
    const bool m_cacheFlag;
    const quint64 m_key;

    // Standard primitives rather than Qt's: the thread sanitizer sees their
    // hand-overs.
    std::recursive_mutex m_mapLock;
    std::map<ThreadId, Hold> m_threads;

    std::mutex m_state;
    std::condition_variable m_writerFree;
    std::condition_variable m_readersDrained;
    std::condition_variable m_exclusiveOver;
    std::map<ThreadId, int> m_readerHolds;
    // Written under m_state; writtenElsewhere() reads them without it: a
    // frame that asked under the lock waited for any thread holding it, and
    // one that lost its processor meanwhile kept the frame a whole slice.
    std::atomic<ThreadId> m_writer{nullptr};
    // The last thread whose write role ended, and when (steady ms).
    std::atomic<ThreadId> m_lastWriter{nullptr};
    std::atomic<qint64> m_lastWriteEndMs{0};
    bool m_drainWait = false;
    bool m_exclusive = false;
    int m_blocked = 0;
    bool m_closeWanted = false;
};
