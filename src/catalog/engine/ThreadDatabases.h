// The Databases the calling thread has opened, by connection key. QtSql lets
// only the opening thread use a connection, so each thread keeps its own and
// reuses it; they are closed on that thread when it finishes (before
// QThread::wait() returns), or, once no thread uses them any more, all at
// once by the connection that gives its key up (closeEverywhere).
#pragma once

#include <QtGlobal>

#include <memory>

class Database;

namespace ThreadDatabases {

// A key no connection has used before.
quint64 newKey();
Database* find(quint64 key);
Database* put(quint64 key, std::unique_ptr<Database> database);
// Closes the Database of `key` of every thread, on the calling one. The
// caller guarantees that no thread uses one of them meanwhile (none holds
// the connection, and none can take it before this returns): SQLite lets a
// connection be closed on any thread once nothing runs on it.
void closeEverywhere(quint64 key);
// The Databases open in all threads, of every key (for tests).
int openCount();

} // namespace ThreadDatabases
