// The thumbnail view's screen-index table answers as a plain hash of the
// same entries would, through growth, refills after clear, swaps between
// the current and the previous placement, refills from a whole screen
// order, removals, moves of the indices from some index on (many more
// than it keeps apart before it writes them into its slots), and the
// empty handle.
#include "ui/browser/parts/HidIndexTable.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QVector>

#include <random>

namespace {

// Entries of a few catalogs whose handles mostly run in sequence, as a
// folder's do, with strays far apart and the empty handle now and then.
HID randomHid(std::mt19937& random)
{
    const quint64 catalog = 1 + random() % 3;
    switch (random() % 8) {
    case 0:
        return HID();
    case 1:
        return HID(catalog, (quint64(random()) << 32) | random());
    default:
        return HID(catalog, 1000 + random() % 5000);
    }
}

void expectSame(const HidIndexTable& table, const QHash<HID, int>& reference, std::mt19937& random)
{
    ASSERT_EQ(table.size(), reference.size());
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        ASSERT_TRUE(table.contains(it.key())) << it.key().catalog() << ":" << it.key().handle();
        ASSERT_EQ(table.value(it.key(), -7), it.value()) << it.key().catalog() << ":" << it.key().handle();
    }
    for (int probe = 0; probe < 200; ++probe) {
        const HID hid = randomHid(random);
        ASSERT_EQ(table.contains(hid), reference.contains(hid)) << hid.catalog() << ":" << hid.handle();
        ASSERT_EQ(table.value(hid, -7), reference.value(hid, -7)) << hid.catalog() << ":" << hid.handle();
        ASSERT_EQ(table.value(hid), reference.value(hid)) << hid.catalog() << ":" << hid.handle();
    }
}

} // namespace

TEST(HidIndexTableTest, AnswersAsAHashOfTheSameEntriesSeeded)
{
    for (const unsigned seed : {1219u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        HidIndexTable current, previous;
        QHash<HID, int> currentReference, previousReference;
        for (int step = 0; step < 60; ++step) {
            switch (random() % 8) {
            case 0:
                // A placement: the current table becomes the previous one
                // and is refilled, sometimes after a reserve.
                current.swap(previous);
                std::swap(currentReference, previousReference);
                current.clear();
                currentReference.clear();
                if (random() % 2)
                    current.reserve(int(random() % 4000));
                break;
            case 1: {
                // A placement's refill from a whole screen order, gaps and
                // repeats included, over whatever the table held.
                QVector<HID> order(int(random() % 3000));
                for (HID& hid : order)
                    hid = randomHid(random);
                current.assign(order);
                currentReference.clear();
                for (int i = 0; i < order.size(); ++i)
                    if (order.at(i) != HID())
                        currentReference.insert(order.at(i), i);
                break;
            }
            case 2: {
                // Entries taken out (held ones, and some never there): the
                // probe runs they sat in must still find the others.
                const QList<HID> held = currentReference.keys();
                const int removals = int(random() % 400);
                for (int i = 0; i < removals; ++i) {
                    const HID hid = held.isEmpty() || random() % 4 == 0 ? randomHid(random)
                                                                        : held.at(int(random() % unsigned(held.size())));
                    current.remove(hid);
                    currentReference.remove(hid);
                }
                break;
            }
            case 3: {
                // The entries from some index on moved by as many places,
                // some moves after others before a later insert or removal.
                const int from = int(random() % 3000) - 100;
                const int delta = int(random() % 41) - 20;
                current.shiftFrom(from, delta);
                for (auto it = currentReference.begin(); it != currentReference.end(); ++it)
                    if (*it >= from)
                        *it += delta;
                break;
            }
            default: {
                const int inserts = int(random() % 700);
                for (int i = 0; i < inserts; ++i) {
                    const HID hid = randomHid(random);
                    const int index = int(random() % 100000);
                    current.insert(hid, index);
                    currentReference.insert(hid, index);
                }
                break;
            }
            }
            expectSame(current, currentReference, random);
            expectSame(previous, previousReference, random);
        }
    }
}

// A screen order that batches change at random places, as an import's do,
// the table following each batch as the view's placement does (the old
// middle taken out, the cells after it moved, the new middle put in):
// after every batch it holds what a refill from the whole order holds,
// and the previous placement's table, swapped in and out now and then,
// keeps what it held.
TEST(HidIndexTableTest, FollowsBatchesAnywhereAsARefillFromTheWholeOrderSeeded)
{
    for (const unsigned seed : {5u, 99u, 31337u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        quint64 next = 1;
        QVector<HID> order;
        for (int i = 0; i < 2000; ++i)
            order.append(HID(1 + random() % 2, next++));
        HidIndexTable table, previous;
        table.assign(order);
        QVector<HID> previousOrder;
        for (int batch = 0; batch < 200; ++batch) {
            SCOPED_TRACE(batch);
            // The first changed place, the cells the change replaces there
            // and how many it puts in their stead: mostly additions, some
            // removals, some of both.
            const int split = int(random() % unsigned(order.size() + 1));
            const int oldMiddle = std::min(order.size() - split, int(random() % 4 == 0 ? random() % 30 : 0));
            const int newMiddle = random() % 5 == 0 ? 0 : int(1 + random() % 40);
            const int rest = split + oldMiddle;
            QVector<HID> middle;
            for (int k = 0; k < newMiddle; ++k)
                middle.append(HID(1 + random() % 2, next++));
            for (int i = split; i < rest; ++i)
                table.remove(order.at(i));
            table.shiftFrom(rest, newMiddle - oldMiddle);
            for (int k = 0; k < newMiddle; ++k)
                table.insert(middle.at(k), split + k);
            order = order.mid(0, split) + middle + order.mid(rest);

            HidIndexTable fresh;
            fresh.assign(order);
            ASSERT_EQ(table.size(), fresh.size());
            for (int i = 0; i < order.size(); ++i)
                ASSERT_EQ(table.value(order.at(i), -1), i) << "at " << i;
            // Cells no longer in the order, and some never there.
            for (int probe = 0; probe < 20; ++probe) {
                const HID gone(1 + random() % 2, 1 + random() % (next + 50));
                ASSERT_EQ(table.contains(gone), fresh.contains(gone));
                ASSERT_EQ(table.value(gone, -1), fresh.value(gone, -1));
            }
            if (random() % 25 == 0) {
                // A placement from scratch keeps the last one's table.
                table.swap(previous);
                table.assign(order);
                previousOrder = order;
            }
            for (int i = 0; i < previousOrder.size(); i += 7)
                ASSERT_EQ(previous.value(previousOrder.at(i), -1), i);
        }
    }
}
