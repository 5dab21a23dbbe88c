#include "library/XmpManager.h"

XmpManager* XmpManager::instanceTarvel()
{
    static XmpManager* manager = new XmpManager;
    return manager;
}

void XmpManager::itemAdded()
{
    // The queued rows stay in BXmpExport until the writer exists.
}
