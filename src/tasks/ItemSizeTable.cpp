#include "tasks/ItemSizeTable.h"

bool ItemSizeTable::contains(const HID& hid) const
{
    QMutexLocker locker(&m_lock);
    return m_sizes.contains(hid);
}

bool ItemSizeTable::get(const HID& hid, ItemSize* size) const
{
    QMutexLocker locker(&m_lock);
    auto it = m_sizes.constFind(hid);
    if (it == m_sizes.cend())
        return false;
    *size = it.value();
    return true;
}

void ItemSizeTable::set(const HID& hid, const ItemSize& size)
{
    QMutexLocker locker(&m_lock);
    m_sizes.insert(hid, size);
}

bool ItemSizeTable::setIfMissing(const HID& hid, const ItemSize& size)
{
    QMutexLocker locker(&m_lock);
    if (m_sizes.contains(hid))
        return false;
    m_sizes.insert(hid, size);
    return true;
}

QList<HID> ItemSizeTable::missing(const QList<HID>& hids) const
{
    QList<HID> result;
    QMutexLocker locker(&m_lock);
    for (const HID& hid : hids) {
        if (!m_sizes.contains(hid))
            result.append(hid);
    }
    return result;
}

void ItemSizeTable::remove(const HID& hid)
{
    QMutexLocker locker(&m_lock);
    m_sizes.remove(hid);
}

void ItemSizeTable::clear()
{
    QMutexLocker locker(&m_lock);
    m_sizes.clear();
}
