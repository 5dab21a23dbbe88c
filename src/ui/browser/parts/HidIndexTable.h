// Screen index by entry for the thumbnail view: an open-addressing table in
// one block. A placement fills it anew for every cell (100,000 and more),
// and the previous placement's table is kept beside it. A node-based hash
// made and freed one node per cell each time, which at 100,000 cells held
// the GUI thread for about as long as the rest of the placement; this one
// keeps its block across placements, so a refill allocates nothing.
//
// The table is several megabytes at 100,000 entries and a placement visits
// its slots in screen order, which has nothing to do with where they lie:
// one insert after another, nearly every one waited for a cache miss (about
// 20 ms of the GUI thread at 100,000 on a busy machine). A refill from a
// whole screen order therefore asks for the slots some entries ahead, so
// that their misses overlap.
#pragma once

#include "core/base/DbID.h"

#include <QVector>

#include <algorithm>
#include <utility>
#include <vector>

#include <xmmintrin.h>

class HidIndexTable
{
public:
    int size() const { return m_size + (m_hasNull ? 1 : 0); }
    bool isEmpty() const { return size() == 0; }

    // Empties the table and keeps its block. The slots are not touched:
    // one filled before this clear belongs to an older round and counts as
    // empty (at 100,000 entries, filling the block with empty slots took a
    // millisecond or two of every placement).
    void clear()
    {
        if (++m_round == 0) {
            std::fill(m_slots.begin(), m_slots.end(), Slot());
            m_round = 1;
        }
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
        if (slot.round != m_round) {
            slot.hid = hid;
            slot.round = m_round;
            ++m_size;
        }
        slot.index = index;
    }
    // Empties the table and indexes each entry of `order` by its place
    // there, a later place replacing an earlier one; HID() (a gap of the
    // layout) is left out.
    void assign(const QVector<HID>& order)
    {
        clear();
        reserve(order.size());
        constexpr int kAhead = 16;
        const int n = order.size();
        const HID* hids = order.constData();
        const size_t mask = m_slots.size() - 1;
        for (int i = 0; i < n; ++i) {
            if (i + kAhead < n)
                _mm_prefetch(reinterpret_cast<const char*>(&m_slots[home(hids[i + kAhead]) & mask]), _MM_HINT_T0);
            if (hids[i] != HID())
                insert(hids[i], i);
        }
    }
    // Takes `hid` out, closing the gap it leaves in its probe run.
    void remove(const HID& hid)
    {
        if (hid == HID()) {
            m_hasNull = false;
            return;
        }
        if (m_slots.empty())
            return;
        size_t at = find(hid);
        if (!holds(m_slots[at], hid))
            return;
        const size_t mask = m_slots.size() - 1;
        // Each later slot of the run moves back into the gap unless its
        // home lies cyclically after the gap and up to itself.
        for (size_t next = (at + 1) & mask; m_slots[next].round == m_round; next = (next + 1) & mask) {
            const size_t want = home(m_slots[next].hid) & mask;
            const bool stays = at <= next ? (at < want && want <= next) : (at < want || want <= next);
            if (stays)
                continue;
            m_slots[at] = m_slots[next];
            at = next;
        }
        m_slots[at].round = 0;
        --m_size;
    }
    // Adds `delta` to the index of each of `hids` that the table holds
    // (their slots asked for some entries ahead, as in assign).
    void shift(const HID* hids, int count, int delta)
    {
        if (m_slots.empty())
            return;
        constexpr int kAhead = 16;
        const size_t mask = m_slots.size() - 1;
        for (int i = 0; i < count; ++i) {
            if (i + kAhead < count)
                _mm_prefetch(reinterpret_cast<const char*>(&m_slots[home(hids[i + kAhead]) & mask]), _MM_HINT_T0);
            const HID& hid = hids[i];
            if (hid == HID()) {
                if (m_hasNull)
                    m_nullIndex += delta;
                continue;
            }
            Slot& slot = m_slots[find(hid)];
            if (holds(slot, hid))
                slot.index += delta;
        }
    }
    bool contains(const HID& hid) const
    {
        if (hid == HID())
            return m_hasNull;
        return !m_slots.empty() && holds(m_slots[find(hid)], hid);
    }
    // The index of `hid`, or `otherwise` when it has none.
    int value(const HID& hid, int otherwise = 0) const
    {
        if (hid == HID())
            return m_hasNull ? m_nullIndex : otherwise;
        if (m_slots.empty())
            return otherwise;
        const Slot& slot = m_slots[find(hid)];
        return holds(slot, hid) ? slot.index : otherwise;
    }
    void swap(HidIndexTable& other) noexcept
    {
        m_slots.swap(other.m_slots);
        std::swap(m_size, other.m_size);
        std::swap(m_hasNull, other.m_hasNull);
        std::swap(m_nullIndex, other.m_nullIndex);
        std::swap(m_round, other.m_round);
    }

private:
    // A slot is filled in the round it was filled in; any other round's
    // (0 is none's) is empty. HID(), if ever indexed, is kept apart.
    struct Slot
    {
        HID hid;
        int index = 0;
        quint32 round = 0;
    };
    bool holds(const Slot& slot, const HID& hid) const { return slot.round == m_round && slot.hid == hid; }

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
    static size_t home(const HID& hid)
    {
        const quint64 mixed = (hid.handle() ^ (hid.catalog() << 40)) * 0x9e3779b97f4a7c15ull;
        return size_t(mixed >> 32);
    }
    size_t find(const HID& hid) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = home(hid) & mask;
        while (m_slots[at].round == m_round && m_slots[at].hid != hid)
            at = (at + 1) & mask;
        return at;
    }
    void rehash(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.round == m_round)
                m_slots[find(slot.hid)] = slot;
    }

    std::vector<Slot> m_slots;
    int m_size = 0; // entries in the slots
    bool m_hasNull = false;
    int m_nullIndex = 0;
    quint32 m_round = 1;
};
