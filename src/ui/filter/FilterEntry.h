// One entry of a thumbnail filter's output: what the view lays out.
#pragma once

#include "core/base/DbID.h"

#include <QtGlobal>

class FilterEntry
{
public:
    enum Kind {
        Unfilled = 0,
        VersionEntry = 1, // the Container row's type is 2
        OtherEntry = 3,
    };

    FilterEntry() = default;
    virtual ~FilterEntry();

    qint32 kind = Unfilled;
    HID hid;      // catalog index and Container hid of the entry
    DbID id;      // catalog index and version id
    DbID parentId; // catalog index and id of the container holding the entry (a stack for its members)
};
