// One selected container entry, copied by value everywhere.
#pragma once

#include "core/base/DbID.h"

#include <QMetaType>

struct SelectionRecord
{
    enum Flag : quint32 {
        Visible = 1,
        Active = 2,
        Hot = 4,
        Pinned = 8,
    };

    SelectionRecord() = default;
    SelectionRecord(HID hid, DbID parentId, DbID id)
        : hid(hid)
        , parentId(parentId)
        , id(id)
    {
    }

    HID hid;
    DbID parentId;
    DbID id;
    quint32 flags = 0;
    quint32 sequence = 0;

    bool isVisible() const { return flags & Visible; }
    bool isActive() const { return flags & Active; }
    bool isHot() const { return flags & Hot; }
    bool isPinned() const { return flags & Pinned; }

    friend bool operator==(const SelectionRecord& a, const SelectionRecord& b)
    {
        return a.hid == b.hid && a.parentId == b.parentId && a.id == b.id && a.flags == b.flags
               && a.sequence == b.sequence;
    }
    friend bool operator!=(const SelectionRecord& a, const SelectionRecord& b) { return !(a == b); }
};

Q_DECLARE_TYPEINFO(SelectionRecord, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(SelectionRecord)
