// The picture size and orientation of container entries, by entry handle,
// so that the thumbnail browser can lay out its cells before any thumbnail
// is loaded. Query containers fill it for their new entries on io workers;
// the browser reads it, and writes it from loaded thumbnails, on the GUI
// thread. One lock guards the map; every call holds it only for itself.
#pragma once

#include "core/base/DbID.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QVector>

class ItemSizeTable
{
public:
    struct ItemSize
    {
        unsigned width = 0;
        unsigned height = 0;
        bool autoRotate = false;

        friend bool operator==(const ItemSize& a, const ItemSize& b)
        {
            return a.width == b.width && a.height == b.height && a.autoRotate == b.autoRotate;
        }
    };

    bool contains(const HID& hid) const;
    // False, and size untouched, when the entry has no size yet.
    bool get(const HID& hid, ItemSize* size) const;
    // The same look-up in the container's terms: the three values, or the
    // outputs left alone and false.
    bool getItemSize(const HID& hid, unsigned& width, unsigned& height, bool& autoRotate) const;
    void set(const HID& hid, const ItemSize& size);
    // Stores the size only when the entry has none; returns whether it did.
    bool setIfMissing(const HID& hid, const ItemSize& size);
    // Each size whose entry has none, stored under one hold of the lock.
    void setIfMissing(const QVector<QPair<HID, ItemSize>>& sizes);
    // The entries of the list that have no size yet, in list order.
    QList<HID> missing(const QList<HID>& hids) const;
    QVector<HID> missing(const QVector<HID>& hids) const;
    void remove(const HID& hid);
    void clear();

private:
    mutable QMutex m_lock;
    QHash<HID, ItemSize> m_sizes;
};
