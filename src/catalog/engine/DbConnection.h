// The connection of one database as all threads see it. Every statement of
// the program runs through a BSqlQuery, which holds a connection for its
// lifetime: aquire() on construction, release() on destruction.
#pragma once

#include <QString>

class BSqlQuery;
class Database;

class DbConnection
{
public:
    virtual ~DbConnection();

    // Takes a hold for the calling thread; blocks as the implementation's
    // protocol says. Returns true.
    virtual bool aquire(bool write) = 0;
    // Gives one hold back; the last one rolls back transaction levels that
    // are still open.
    virtual void release() = 0;
    // The calling thread's Database, or null when it holds none.
    virtual Database* database() = 0;
    virtual void idle();
    virtual bool transaction(bool write) = 0;
    // False when the transaction had been rolled back.
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    // Runs `text`, or with an empty text the statement prepared on `query`.
    virtual bool exec(BSqlQuery& query, const QString& text) = 0;
    virtual bool exec(BSqlQuery& query);
    virtual void lockExclusive();
    virtual void unlockExclusive();
    virtual int blockedReaderCount();
    // Whether a thread other than the calling one holds the write role, or
    // gave it up less than `withinMs` ago: a read from this thread may then
    // wait until that writer's changes end, and between a writer's
    // transactions it contends with it for the catalog's locks. The answer
    // holds at the moment asked (and is false where nothing blocks a read).
    // Takes no lock.
    virtual bool writtenElsewhere(int withinMs);
    // Closes the Database every thread opened for this connection (their
    // files, caches and statements): at once when no thread holds it, else
    // when the last hold is given back. A later hold opens its thread's
    // again. Nothing to close in the base.
    virtual void closeDatabases();
};
