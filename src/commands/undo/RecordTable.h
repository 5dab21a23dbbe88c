// Selection records by HID in one flat array with an open-addressing index
// beside it. Selections run to tens of thousands of records and are rebuilt
// often; a tree of separately allocated nodes spends most of that time in
// the allocator, this costs two allocations however many records it holds.
#pragma once

#include "commands/undo/SelectionRecord.h"

#include <QVector>

#include <vector>

class RecordTable
{
public:
    int size() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    const SelectionRecord& at(int i) const { return m_records[size_t(i)]; }
    SelectionRecord& operator[](int i) { return m_records[size_t(i)]; }
    std::vector<SelectionRecord>::const_iterator begin() const { return m_records.begin(); }
    std::vector<SelectionRecord>::const_iterator end() const { return m_records.end(); }
    std::vector<SelectionRecord>::iterator begin() { return m_records.begin(); }
    std::vector<SelectionRecord>::iterator end() { return m_records.end(); }

    // Position of the record of `hid`, or -1.
    int indexOf(const HID& hid) const;
    bool contains(const HID& hid) const { return indexOf(hid) >= 0; }
    SelectionRecord* find(const HID& hid);
    const SelectionRecord* find(const HID& hid) const;

    // Stores `record` under its HID, replacing a record held there (in its
    // place); otherwise it goes to the end. The reference stays valid until
    // the next insertion or removal.
    SelectionRecord& insert(const SelectionRecord& record);
    // The record of `hid`; a new all-zero record with that HID at the end
    // when there is none (`added` tells which). Valid as insert()'s.
    SelectionRecord& findOrAdd(const HID& hid, bool* added);
    // Drops the record of `hid`; the last record takes its place.
    bool remove(const HID& hid);
    // Forgets every record; storage larger than a small batch needs is
    // given back, so one huge batch does not pin its memory.
    void clear();
    // Takes `records` (one per HID) as they are, in their order.
    void assign(std::vector<SelectionRecord>&& records);
    // Takes `records` in their order, one per HID: a HID named again keeps
    // the place it first had, with its first record (KeepFirst) or its
    // last (LaterReplaces).
    enum class Repeats { KeepFirst, LaterReplaces };
    void assignOnePerHid(std::vector<SelectionRecord>&& records, Repeats repeats);
    // Hands the records over in their order and leaves the table empty.
    std::vector<SelectionRecord> takeRecords();
    void reserve(int count);

    // A copy in ascending HID order.
    QVector<SelectionRecord> sortedByHid() const;

private:
    // A position in m_records with the lower half of its HID's hash: it
    // settles most mismatches without reading the record and gives the
    // home slot (tables stay far below 2^32 slots).
    struct Slot
    {
        int position;
        quint32 tag;
    };
    static constexpr int kEmpty = -1;
    // The slot that holds `hid`, or the empty slot where it would go.
    size_t probe(const HID& hid, quint64 hash) const;
    void growIndex(size_t minimumSlots);
    void placeInIndex(int position);

    std::vector<SelectionRecord> m_records;
    // A power of two long, at most half full.
    std::vector<Slot> m_slots;
};
