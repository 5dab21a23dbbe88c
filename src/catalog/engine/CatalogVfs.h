// The SQLite file layer of catalog connections: the system's own, except
// that it never flushes to disk. Catalogs do not pay for a flush at each
// commit (they survive a killed process, not a power loss), yet their
// connections keep a synchronous level above "off": at "off" SQLite drops
// the super-journal and a commit across "base" and its attached files is no
// longer atomic, so a process killed in the middle of one leaves half of it.
#pragma once

#include <QString>

namespace CatalogVfs {

// The name under which the layer is registered (once, on first use).
const char* name();
// A URI filename that opens `path` through the layer (the connection must
// accept URI filenames). Without `mayCreate` a missing file is an error
// rather than a new empty database.
QString uri(const QString& path, bool mayCreate = true);

} // namespace CatalogVfs
