// One container (a folder or a stack) with its entries: the ContainerInfo
// fields and the child map keyed by entry handle, in creation order.
#pragma once

#include "core/base/BString.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/DbID.h"

#include <QList>
#include <QMap>

class ContainerItem
{
public:
    ContainerItem() = default;
    // Copies the container's own fields, not its entries.
    ContainerItem(const ContainerItem& other);
    ContainerItem& operator=(const ContainerItem& other);

    void addChild(const ContainerChildItem& child);
    void removeChild(const ContainerChildItem& child);
    void clearChildren();
    // The keys of the child map, in map order.
    QList<HID>& children();
    QMap<HID, ContainerChildItem>& childItemMap() { return m_children; }
    // Writes `open` to the container's row.
    bool updateOpen();

    DbID id;
    HID hid; // the container's own entry in its parent
    DbID pathID;
    bool open = false;
    DbID topItemID;
    DbID parentID;
    BString description;
    DbID reference;

private:
    QMap<HID, ContainerChildItem> m_children;
    QList<HID> m_keys;
    bool m_stale = false;
};
