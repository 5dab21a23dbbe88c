// Process-wide marks of changes to catalog tables: a mark moves whenever a
// row of its tables in any catalog is inserted, updated or deleted through
// a connection the catalog layer opened, whenever such a connection rolls a
// transaction back, and whenever one is opened on files that no other such
// connection has open. Whoever keeps what it read from those tables takes
// the mark before reading and may trust what it read for as long as the
// mark has not moved since.
//
// The marks are moved by SQLite hooks on the connection, not by the
// writers, so that every path that writes (the writers, bulk commands,
// removals, purges, plain SQL) moves them without knowing of it. Reads and
// changes of one catalog never overlap (a query in the write role drains
// the readers before its first change and keeps them out until its commit
// or rollback), so a change that a read misses moves the mark after the
// reader took it. Changes made outside the program (another process, a SQL
// shell) move nothing.
#pragma once

#include <QtGlobal>

struct sqlite3;

namespace ChangeMarks {

// Installs the hooks that move the marks on `db` and moves them once (the
// new connection may see files that nothing kept was read from), unless
// `seen`: every file it opens is open on another watched connection of the
// process, through which each change to it has moved the marks, or it
// opens none (a private in-memory database).
void watch(sqlite3* db, bool seen = false);

} // namespace ChangeMarks

// Settings histories: the "History" and "Revision" tables (step rows, step
// names).
namespace HistoryChangeMark {
quint64 current();
} // namespace HistoryChangeMark

// Versions: the "Version" table.
namespace VersionChangeMark {
quint64 current();
} // namespace VersionChangeMark

// Row ids and their types: the "ID" table.
namespace IdChangeMark {
quint64 current();
} // namespace IdChangeMark

// Multi-valued settings (keyword lists and categories): the
// "NewSettingsMulti" table.
namespace MultiSettingsChangeMark {
quint64 current();
} // namespace MultiSettingsChangeMark
