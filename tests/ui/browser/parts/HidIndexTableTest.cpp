// The thumbnail view's screen-index table answers as a plain hash of the
// same entries would, through growth, refills after clear, swaps between
// the current and the previous placement, refills from a whole screen
// order, removals, shifts of some entries' indices, and the empty handle.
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
                // The entries after a change moved by as many places.
                QVector<HID> moved;
                for (auto it = currentReference.cbegin(); it != currentReference.cend(); ++it)
                    if (random() % 3 == 0)
                        moved.append(it.key());
                moved.append(randomHid(random));
                const int delta = int(random() % 41) - 20;
                current.shift(moved.constData(), moved.size(), delta);
                for (const HID& hid : qAsConst(moved)) {
                    auto it = currentReference.find(hid);
                    if (it != currentReference.end())
                        *it += delta;
                }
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
