// A card folder brought into a catalog by the program's own import job, as
// the import dialog starts it: the files copied into the catalog's library,
// each catalogued with its first version.
#pragma once

#include "catalog/engine/DbSpec.h"

#include <QString>

namespace importtest {

// Runs the import of `folder` into the mounted catalog (copying, as from a
// card, or with `moveCopy` 2 adding the files where they are) and waits for
// it, at most a minute; the job's code (0 for success), -1 when it did not
// end in time, -2 when the job could not be recorded. The catalog needs a
// root database that lists it (the import jobs' table lives there).
int importFolder(DbIndex catalog, const QString& folder, int moveCopy = 1);

} // namespace importtest
