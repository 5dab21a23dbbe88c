// The rule every catalog command follows when another program holds one
// of its catalog's files: a bounded wait, then the "Catalog in Use" message
// and no change at all, instead of a GUI thread that waits for as long as
// the other program holds on.
#pragma once

#include "core/base/DbID.h"

#include <QList>

namespace catalogGate {

// The catalogs of the ids, each once, in the order first met.
QList<quint64> catalogsOf(const QList<DbID>& ids);
// True when no other program holds a file of the catalogs, waiting for a
// moment for one that does; false after telling the user (the installed
// prompt) that the catalog is in use.
bool free(const QList<quint64>& catalogs);
// The same for a constructor that makes its change itself: throws int 1
// when a catalog stays in use.
void require(const QList<quint64>& catalogs);

} // namespace catalogGate
