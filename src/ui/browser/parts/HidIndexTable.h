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
//
// An import's batch moves every cell after the place it lands by as many
// places as it added: adding that to each of their slots visited up to
// 100,000 of them, a cache miss each, for every batch. The moves are kept
// instead as a short list of (from this index on, by so much), which a
// look-up applies to the index its slot holds; each slot knows how many
// of the list's moves came before it was written and so do not apply to
// it. When the list is full, one pass over the block brings every slot's
// index up to date and empties it.
#pragma once

#include "core/base/DbID.h"

#include <QVector>

#include <algorithm>
#include <array>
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
        m_round = (m_round + 1) & kRoundMask;
        if (m_round == 0) {
            std::fill(m_slots.begin(), m_slots.end(), Slot());
            m_round = 1;
        }
        m_size = 0;
        m_hasNull = false;
        m_moveCount = 0;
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
            m_nullStamp = m_moveCount;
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
        slot.stamp = m_moveCount;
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
    // Adds `delta` to every index from `from` on, the empty handle's too.
    void shiftFrom(int from, int delta)
    {
        if (delta == 0)
            return;
        if (m_moveCount == kMaxMoves)
            applyMoves();
        m_moves[m_moveCount++] = Move{from, delta};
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
            return m_hasNull ? moved(m_nullIndex, m_nullStamp) : otherwise;
        if (m_slots.empty())
            return otherwise;
        const Slot& slot = m_slots[find(hid)];
        return holds(slot, hid) ? moved(slot.index, slot.stamp) : otherwise;
    }
    void swap(HidIndexTable& other) noexcept
    {
        m_slots.swap(other.m_slots);
        std::swap(m_size, other.m_size);
        std::swap(m_hasNull, other.m_hasNull);
        std::swap(m_nullIndex, other.m_nullIndex);
        std::swap(m_nullStamp, other.m_nullStamp);
        std::swap(m_round, other.m_round);
        std::swap(m_moves, other.m_moves);
        std::swap(m_moveCount, other.m_moveCount);
    }

private:
    // A slot is filled in the round it was filled in; any other round's
    // (0 is none's) is empty. Its index is as it was written, before the
    // moves from the stamp'th on. HID(), if ever indexed, is kept apart.
    // The stamp shares the round's word, which keeps a slot at 24 bytes.
    static constexpr quint32 kRoundMask = (1u << 24) - 1;
    static constexpr int kMaxMoves = 16;
    struct Slot
    {
        HID hid;
        int index = 0;
        quint32 round : 24;
        quint32 stamp : 8;
        Slot() : round(0), stamp(0) {}
    };
    struct Move
    {
        int from;
        int delta;
    };
    static_assert(kMaxMoves < 256, "a slot's stamp counts up to kMaxMoves in 8 bits");
    static_assert(sizeof(HID) != 16 || sizeof(Slot) == 24, "the stamp was to fit in the round's word");

    // `index` as written before the moves from `stamp` on, moved by them.
    int moved(int index, int stamp) const
    {
        for (int i = stamp; i < m_moveCount; ++i)
            if (index >= m_moves[i].from)
                index += m_moves[i].delta;
        return index;
    }
    // Brings every index up to date and empties the list of moves. The
    // slots are walked in the block's order, so this is one sequential
    // pass however they are spread.
    void applyMoves()
    {
        for (Slot& slot : m_slots) {
            if (slot.round != m_round)
                continue;
            slot.index = moved(slot.index, slot.stamp);
            slot.stamp = 0;
        }
        if (m_hasNull)
            m_nullIndex = moved(m_nullIndex, m_nullStamp);
        m_nullStamp = 0;
        m_moveCount = 0;
    }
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
    int m_nullStamp = 0;
    quint32 m_round = 1;
    // The moves not yet in the slots' indices, in the order they were made.
    std::array<Move, kMaxMoves> m_moves{};
    int m_moveCount = 0;
};
