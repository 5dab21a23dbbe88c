#include "commands/undo/RecordTable.h"

#include <algorithm>

namespace {

// Storage kept across clear() for batches up to this many records.
constexpr size_t kKeptCapacity = 1024;

// Handles of neighbouring entries are mostly consecutive: the lowest three
// bits stay as they are, so eight neighbours share one cache line of slots,
// and the rest is scrambled, so strided handles do not pile up.
quint64 mix(const HID& hid)
{
    quint64 h = hid.catalog() * 0x9e3779b97f4a7c15ull ^ (hid.handle() >> 3);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return h << 3 | (hid.handle() & 7);
}

} // namespace

size_t RecordTable::probe(const HID& hid, quint64 hash) const
{
    const size_t mask = m_slots.size() - 1;
    const quint32 tag = quint32(hash);
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const Slot& entry = m_slots[slot];
        if (entry.position == kEmpty
            || (entry.tag == tag && m_records[size_t(entry.position)].hid == hid))
            return slot;
    }
}

int RecordTable::indexOf(const HID& hid) const
{
    if (m_records.empty())
        return -1;
    return m_slots[probe(hid, mix(hid))].position;
}

SelectionRecord* RecordTable::find(const HID& hid)
{
    const int position = indexOf(hid);
    return position < 0 ? nullptr : &m_records[size_t(position)];
}

const SelectionRecord* RecordTable::find(const HID& hid) const
{
    const int position = indexOf(hid);
    return position < 0 ? nullptr : &m_records[size_t(position)];
}

void RecordTable::placeInIndex(int position)
{
    const quint64 hash = mix(m_records[size_t(position)].hid);
    const size_t mask = m_slots.size() - 1;
    size_t slot = size_t(hash) & mask;
    while (m_slots[slot].position != kEmpty)
        slot = (slot + 1) & mask;
    m_slots[slot] = {position, quint32(hash)};
}

void RecordTable::growIndex(size_t minimumSlots)
{
    size_t count = 16;
    while (count < minimumSlots)
        count *= 2;
    if (count <= m_slots.size())
        return;
    m_slots.assign(count, Slot{kEmpty, 0});
    for (int position = 0; position < size(); ++position)
        placeInIndex(position);
}

void RecordTable::reserve(int count)
{
    m_records.reserve(size_t(count));
    growIndex(2 * size_t(count));
}

SelectionRecord& RecordTable::findOrAdd(const HID& hid, bool* added)
{
    if (m_slots.empty())
        growIndex(16);
    const quint64 hash = mix(hid);
    const size_t slot = probe(hid, hash);
    *added = m_slots[slot].position == kEmpty;
    if (!*added)
        return m_records[size_t(m_slots[slot].position)];
    SelectionRecord record;
    record.hid = hid;
    m_records.push_back(record);
    if (2 * m_records.size() > m_slots.size())
        growIndex(2 * m_records.size());
    else
        m_slots[slot] = {size() - 1, quint32(hash)};
    return m_records.back();
}

SelectionRecord& RecordTable::insert(const SelectionRecord& record)
{
    bool added = false;
    return findOrAdd(record.hid, &added) = record;
}

bool RecordTable::remove(const HID& hid)
{
    if (m_records.empty())
        return false;
    const size_t mask = m_slots.size() - 1;
    const size_t slot = probe(hid, mix(hid));
    const int position = m_slots[slot].position;
    if (position == kEmpty)
        return false;

    // Empty the slot and pull back the entries after it that cannot be
    // found past the gap any more (linear probing without tombstones).
    size_t gap = slot;
    for (size_t next = (gap + 1) & mask; m_slots[next].position != kEmpty; next = (next + 1) & mask) {
        const size_t home = m_slots[next].tag & mask;
        const bool homeAfterGap = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!homeAfterGap) {
            m_slots[gap] = m_slots[next];
            gap = next;
        }
    }
    m_slots[gap].position = kEmpty;

    // The last record moves into the freed position.
    const int last = size() - 1;
    if (position != last) {
        const HID& moved = m_records[size_t(last)].hid;
        m_slots[probe(moved, mix(moved))].position = position;
        m_records[size_t(position)] = m_records[size_t(last)];
    }
    m_records.pop_back();
    return true;
}

void RecordTable::clear()
{
    if (m_records.capacity() > kKeptCapacity) {
        std::vector<SelectionRecord>().swap(m_records);
        std::vector<Slot>().swap(m_slots);
        return;
    }
    m_records.clear();
    std::fill(m_slots.begin(), m_slots.end(), Slot{kEmpty, 0});
}

void RecordTable::assign(std::vector<SelectionRecord>&& records)
{
    m_records = std::move(records);
    std::vector<Slot>().swap(m_slots);
    growIndex(2 * m_records.size());
}

void RecordTable::assignOnePerHid(std::vector<SelectionRecord>&& records, Repeats repeats)
{
    m_records = std::move(records);
    std::vector<Slot>().swap(m_slots);
    size_t count = 16;
    while (count < 2 * m_records.size())
        count *= 2;
    m_slots.assign(count, Slot{kEmpty, 0});
    // The records are moved down over the repeats as the index is built:
    // the kept ones are before `kept`, where the probe reads them.
    size_t kept = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const quint64 hash = mix(m_records[i].hid);
        const size_t slot = probe(m_records[i].hid, hash);
        if (m_slots[slot].position != kEmpty) {
            if (repeats == Repeats::LaterReplaces)
                m_records[size_t(m_slots[slot].position)] = m_records[i];
            continue;
        }
        if (kept != i)
            m_records[kept] = m_records[i];
        m_slots[slot] = {int(kept), quint32(hash)};
        ++kept;
    }
    m_records.resize(kept);
}

std::vector<SelectionRecord> RecordTable::takeRecords()
{
    std::vector<SelectionRecord> records;
    records.swap(m_records);
    std::vector<Slot>().swap(m_slots);
    return records;
}

QVector<SelectionRecord> RecordTable::sortedByHid() const
{
    QVector<SelectionRecord> sorted;
    if (m_records.empty())
        return sorted;
    // Sized once and written through its pointer: an append per record,
    // with its checks, cost more than the sort.
    sorted.resize(size());
    SelectionRecord* out = sorted.data();
    // The records of one catalog whose handles lie close together (a folder
    // selected whole) are placed by handle in one pass: no comparison sort
    // of 100,000 records.
    quint64 lowest = m_records.front().hid.handle();
    quint64 highest = lowest;
    bool oneCatalog = true;
    for (const SelectionRecord& record : m_records) {
        oneCatalog = oneCatalog && record.hid.catalog() == m_records.front().hid.catalog();
        lowest = std::min(lowest, record.hid.handle());
        highest = std::max(highest, record.hid.handle());
    }
    if (oneCatalog && highest - lowest < 4 * quint64(m_records.size())) {
        std::vector<int> byHandle(size_t(highest - lowest + 1), -1);
        for (size_t i = 0; i < m_records.size(); ++i)
            byHandle[size_t(m_records[i].hid.handle() - lowest)] = int(i);
        for (int position : byHandle) {
            if (position >= 0)
                *out++ = m_records[size_t(position)];
        }
        return sorted;
    }
    // Otherwise the keys are sorted beside their places and the records
    // gathered once: a sort through pointers reads a record at random for
    // every comparison.
    struct Key
    {
        quint64 catalog;
        quint64 handle;
        int position;
    };
    std::vector<Key> keys;
    keys.reserve(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i)
        keys.push_back({m_records[i].hid.catalog(), m_records[i].hid.handle(), int(i)});
    auto byHid = [](const Key& a, const Key& b) {
        return a.catalog != b.catalog ? a.catalog < b.catalog : a.handle < b.handle;
    };
    if (!std::is_sorted(keys.begin(), keys.end(), byHid))
        std::sort(keys.begin(), keys.end(), byHid);
    for (const Key& key : keys)
        *out++ = m_records[size_t(key.position)];
    return sorted;
}
