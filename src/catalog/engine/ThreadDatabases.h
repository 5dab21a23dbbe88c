// The Databases the calling thread has opened, by connection key. QtSql lets
// only the opening thread use a connection, so each thread keeps its own and
// reuses it; they are closed on that thread when it finishes (before
// QThread::wait() returns), or when their connection drops them on the thread
// that destroys it.
#pragma once

#include <QtGlobal>

#include <memory>

class Database;

namespace ThreadDatabases {

// A key no connection has used before.
quint64 newKey();
Database* find(quint64 key);
Database* put(quint64 key, std::unique_ptr<Database> database);
void drop(quint64 key);

} // namespace ThreadDatabases
