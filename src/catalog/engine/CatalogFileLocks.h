// Whether another program holds a catalog's files. SQLite waits on the busy
// handler for as long as a lock is held, and a lock held by another
// process can last as long as that process likes; a command on the GUI
// thread asks here first, with a bounded wait, and refuses to start rather
// than hang. Locks of this process are never seen here: its threads take
// turns through the connection layer.
#pragma once

#include "catalog/engine/DbSpec.h"

#include <QString>
#include <QStringList>

namespace CatalogFileLocks {

// How long a command waits for another program's lock to go.
constexpr int kWaitMs = 2000;

// The files of the catalog at `index` (base, settings, meta, thumbs).
QStringList filesOf(DbIndex index);
// True while another process holds a lock on the file's database that a
// write here would wait for (a reader's, a writer's or an exclusive one).
// A missing or unreadable file holds no lock.
bool heldElsewhere(const QString& file);
// Waits up to `waitMs` for every file of the catalogs to be free of other
// processes' locks; the first file still held when the time is up, or an
// empty text when all are free.
QString waitForFiles(const QList<DbIndex>& catalogs, int waitMs = kWaitMs);

} // namespace CatalogFileLocks
