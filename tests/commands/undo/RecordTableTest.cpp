// The flat record table against an ordered map: random inserts, removals
// and clears over handles that crowd the index (consecutive, strided by
// powers of two, two catalogs), so probe chains wrap and removals pull
// entries back across the end of the index.
#include "commands/undo/RecordTable.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using Key = std::pair<quint64, quint64>;

void expectSame(const RecordTable& table, const std::map<Key, SelectionRecord>& model, int round)
{
    ASSERT_EQ(table.size(), int(model.size())) << round;
    for (const auto& entry : model) {
        const HID hid(entry.first.first, entry.first.second);
        const SelectionRecord* found = table.find(hid);
        ASSERT_NE(found, nullptr) << round;
        ASSERT_EQ(*found, entry.second) << round;
        ASSERT_EQ(&table.at(table.indexOf(hid)), found);
    }
    const QVector<SelectionRecord> sorted = table.sortedByHid();
    ASSERT_EQ(sorted.size(), int(model.size()));
    int i = 0;
    for (const auto& entry : model)
        ASSERT_EQ(sorted.at(i++), entry.second) << round;
}

} // namespace

TEST(RecordTable, AgreesWithAnOrderedMap)
{
    QRandomGenerator random(77031);
    const quint64 strides[] = {1, 2, 8, 1024, 65536};
    // Fresh tables with few keys keep the index small, where chains wrap.
    for (int episode = 0; episode < 200; ++episode) {
        RecordTable table;
        std::map<Key, SelectionRecord> model;
        const quint64 stride = strides[random.bounded(5)];
        const quint32 keys = random.bounded(2u, episode % 2 ? 12u : 200u);
        for (int op = 0; op < 400; ++op) {
            const Key key{quint64(random.bounded(1, 3)), stride * random.bounded(1u, keys + 1)};
            const HID hid(key.first, key.second);
            if (random.bounded(2)) {
                SelectionRecord record(hid, DbID(1, random.bounded(9u)), DbID(1, random.bounded(9u)));
                record.sequence = random.generate();
                if (random.bounded(2)) {
                    table.insert(record);
                } else {
                    bool added = false;
                    SelectionRecord& slot = table.findOrAdd(hid, &added);
                    ASSERT_EQ(added, model.count(key) == 0);
                    ASSERT_EQ(slot.hid, hid);
                    slot = record;
                }
                model[key] = record;
            } else {
                ASSERT_EQ(table.remove(hid), model.erase(key) == 1) << episode;
            }
            if (op % 10 == 0)
                expectSame(table, model, episode);
            if (random.bounded(100) == 0) {
                table.clear();
                model.clear();
                ASSERT_EQ(table.indexOf(hid), -1);
            }
        }
        expectSame(table, model, episode);
    }
}

// assign() takes the records in their order and finds each again.
TEST(RecordTable, AssignKeepsTheGivenOrder)
{
    std::vector<SelectionRecord> records;
    for (quint64 n = 500; n >= 1; --n)
        records.emplace_back(HID(1, n * 4096), DbID(), DbID(1, n));
    RecordTable table;
    table.assign(std::vector<SelectionRecord>(records));
    ASSERT_EQ(table.size(), 500);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(table.at(i), records[size_t(i)]);
        EXPECT_EQ(table.indexOf(records[size_t(i)].hid), i);
    }
    EXPECT_FALSE(table.contains(HID(1, 4096 * 501)));
}
