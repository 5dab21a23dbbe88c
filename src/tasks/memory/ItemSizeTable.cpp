#include "tasks/memory/ItemSizeTable.h"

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

bool ItemSizeTable::getItemSize(const HID& hid, unsigned& width, unsigned& height, bool& autoRotate) const
{
    ItemSize size;
    if (!get(hid, &size))
        return false;
    width = size.width;
    height = size.height;
    autoRotate = size.autoRotate;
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

void ItemSizeTable::setIfMissing(const QVector<QPair<HID, ItemSize>>& sizes)
{
    QMutexLocker locker(&m_lock);
    m_sizes.reserve(m_sizes.size() + sizes.size());
    for (const auto& size : sizes) {
        if (!m_sizes.contains(size.first))
            m_sizes.insert(size.first, size.second);
    }
}

namespace {

template <class List> List missingOf(const QHash<HID, ItemSizeTable::ItemSize>& sizes, const List& hids)
{
    List result;
    for (const HID& hid : hids) {
        if (!sizes.contains(hid))
            result.append(hid);
    }
    return result;
}

} // namespace

QList<HID> ItemSizeTable::missing(const QList<HID>& hids) const
{
    QMutexLocker locker(&m_lock);
    return missingOf(m_sizes, hids);
}

QVector<HID> ItemSizeTable::missing(const QVector<HID>& hids) const
{
    QMutexLocker locker(&m_lock);
    return missingOf(m_sizes, hids);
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
