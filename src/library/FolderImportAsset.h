// The folder import. For now it offers the creation of catalog folders that
// the import, the browser and the file opener rely on.
#pragma once

#include "core/base/BString.h"

class FolderImportAsset
{
public:
    // Makes a folder path exist in a catalog at every level: its `Paths`
    // rows, a folder container for each level (entered in the container of
    // the level above) and the folder on disk. The path is in the form the
    // path table stores (under "__CATALOG_ROOT__", or absolute for the cache
    // catalog); reference decides the reference column of the containers
    // made here. Runs on the caller's thread and waits for the containers.
    // False when a level cannot be made, or when a level is "." or "..";
    // levels made before the failing one stay.
    static bool DBmkdirRecursive(const BString& path, unsigned long long catalog, bool reference);
};
