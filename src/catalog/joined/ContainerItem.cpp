#include "catalog/joined/ContainerItem.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"

ContainerItem::ContainerItem(const ContainerItem& other)
    : id(other.id), hid(other.hid), pathID(other.pathID), open(other.open), topItemID(other.topItemID),
      parentID(other.parentID), description(other.description), reference(other.reference)
{
}

ContainerItem& ContainerItem::operator=(const ContainerItem& other)
{
    if (this != &other) {
        id = other.id;
        hid = other.hid;
        pathID = other.pathID;
        open = other.open;
        topItemID = other.topItemID;
        parentID = other.parentID;
        description = other.description;
        reference = other.reference;
        clearChildren();
    }
    return *this;
}

void ContainerItem::addChild(const ContainerChildItem& child)
{
    m_children.insert(child.hid, child);
    m_stale = true;
}

void ContainerItem::removeChild(const ContainerChildItem& child)
{
    m_children.remove(child.hid);
    m_stale = true;
}

void ContainerItem::clearChildren()
{
    m_keys.clear();
    m_children.clear();
    m_stale = false;
}

QList<HID>& ContainerItem::children()
{
    if (m_stale) {
        m_keys = m_children.keys();
        m_stale = false;
    }
    return m_keys;
}

bool ContainerItem::updateOpen()
{
    return CatalogTables::instance().containerInfoTable().updateOpen(*this);
}
