// A process-wide mark of changes to settings histories: it moves whenever a
// row of a "History" or "Revision" table (step rows, step names) of any
// catalog is inserted, updated or deleted through a connection the catalog
// layer opened, whenever such a connection rolls a transaction back, and
// whenever one is opened. Whoever keeps history read from a catalog takes
// the mark before reading and may trust what it read for as long as the
// mark has not moved since.
//
// The mark is moved by SQLite hooks on the connection, not by the writers,
// so that every path that writes a history (the settings writer, bulk
// commands, removals, purges, plain SQL) moves it without knowing of it.
// Reads and changes of one catalog never overlap (a query in the write
// role drains the readers before its first change and keeps them out until
// its commit or rollback), so a change that a read misses moves the mark
// after the reader took it. Changes made outside the program (another
// process, a SQL shell) move nothing.
#pragma once

#include <QtGlobal>

struct sqlite3;

namespace HistoryChangeMark {

// The current mark.
quint64 current();
// Installs the hooks that move the mark on `db` and moves it once (the new
// connection may see files that no kept history was read from).
void watch(sqlite3* db);

} // namespace HistoryChangeMark
