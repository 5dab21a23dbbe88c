// One entry of a container: a child (a version or another container)
// placed in a container, with its own handle. A plain value; lists of it
// pass batches of entries between the container assets, the commands and
// the catalog.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"

struct ContainerChildItem {
    DbID childID;
    HID hid; // both parts 0 for an entry not yet stored
    qint32 type = 0; // 2 a version, 4 a container
    DbID master;     // the version's master; 0 otherwise
    quint32 userOrder = 0;
    bool isStack = false;
    BString name;
    DbID id; // the container that holds the entry
};
