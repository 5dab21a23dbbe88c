// Screen index by entry for the thumbnail view: an open-addressing table in
// one block. A placement fills it anew for every cell (100,000 and more),
// and the previous placement's table is kept beside it. A node-based hash
// made and freed one node per cell each time, which at 100,000 cells held
// the GUI thread for about as long as the rest of the placement; this one
// keeps its block across placements, so a refill allocates nothing.
#pragma once

#include "core/base/DbID.h"

#include <algorithm>
#include <utility>
#include <vector>

class HidIndexTable
{
public:
    int size() const { return m_size + (m_hasNull ? 1 : 0); }
    bool isEmpty() const { return size() == 0; }

    // Empties the table and keeps its block.
    void clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot());
        m_size = 0;
        m_hasNull = false;
    }
    // Room for `count` entries without growing.
    void reserve(int count)
    {
        if (count > 0 && capacityFor(count) > m_slots.size())
            rehash(capacityFor(count));
    }
    // Sets the index of `hid`, replacing any it had.
    void insert(const HID& hid, int index)
    {
        if (hid == HID()) {
            m_hasNull = true;
            m_nullIndex = index;
            return;
        }
        if (capacityFor(m_size + 1) > m_slots.size())
            rehash(capacityFor(m_size + 1));
        Slot& slot = m_slots[find(hid)];
        if (slot.hid == HID()) {
            slot.hid = hid;
            ++m_size;
        }
        slot.index = index;
    }
    bool contains(const HID& hid) const
    {
        if (hid == HID())
            return m_hasNull;
        return !m_slots.empty() && m_slots[find(hid)].hid == hid;
    }
    // The index of `hid`, or `otherwise` when it has none.
    int value(const HID& hid, int otherwise = 0) const
    {
        if (hid == HID())
            return m_hasNull ? m_nullIndex : otherwise;
        if (m_slots.empty())
            return otherwise;
        const Slot& slot = m_slots[find(hid)];
        return slot.hid == hid ? slot.index : otherwise;
    }
    void swap(HidIndexTable& other) noexcept
    {
        m_slots.swap(other.m_slots);
        std::swap(m_size, other.m_size);
        std::swap(m_hasNull, other.m_hasNull);
        std::swap(m_nullIndex, other.m_nullIndex);
    }

private:
    // HID() marks an empty slot; that entry, if ever indexed, is kept apart.
    struct Slot
    {
        HID hid;
        int index = 0;
    };

    // A power of two at most seven tenths full, so that probe runs stay short.
    static size_t capacityFor(int count)
    {
        size_t capacity = 16;
        while (capacity * 7 < size_t(count) * 10)
            capacity *= 2;
        return capacity;
    }
    // The slot holding `hid`, or the empty one where it would go. Handles
    // of one catalog mostly run in sequence: the multiply spreads them.
    size_t find(const HID& hid) const
    {
        const size_t mask = m_slots.size() - 1;
        const quint64 mixed = (hid.handle() ^ (hid.catalog() << 40)) * 0x9e3779b97f4a7c15ull;
        size_t at = size_t(mixed >> 32) & mask;
        while (m_slots[at].hid != HID() && m_slots[at].hid != hid)
            at = (at + 1) & mask;
        return at;
    }
    void rehash(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.hid != HID())
                m_slots[find(slot.hid)] = slot;
    }

    std::vector<Slot> m_slots;
    int m_size = 0; // entries in the slots
    bool m_hasNull = false;
    int m_nullIndex = 0;
};
