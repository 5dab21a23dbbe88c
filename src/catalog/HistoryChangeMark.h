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
// Readers and writers of one catalog never overlap (the catalog
// connection's write role drains readers before the first change), so a
// mark taken before a read is never older than a change the read missed.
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
