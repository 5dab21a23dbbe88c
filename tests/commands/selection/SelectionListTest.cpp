// The staged selection list: batches, hot mark, order, uids and drag copies.
#include "commands/selection/SelectionList.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Entries are named by letter: X is HID(1, 'X').
HID h(char name)
{
    return HID(1, quint64(name));
}

SelectionRecord selectionListRec(char name, quint32 flags = SelectionRecord::Visible)
{
    SelectionRecord record(h(name), DbID(1, 500), DbID(1, quint64(name) + 1000));
    record.flags = flags;
    return record;
}

template <typename Records>
QString names(const Records& records)
{
    QString text;
    for (const SelectionRecord& record : records)
        text += QChar(char(record.hid.handle()));
    return text;
}

struct Reported
{
    QString added, removed, changed;
    int plainSignals = 0;
};

// Runs one batch and captures both signals.
Reported batch(SelectionList& list, const std::function<void(SelectionList&)>& edits)
{
    Reported reported;
    auto plain = QObject::connect(&list, qOverload<>(&SelectionList::selectionChanged),
                                  [&] { ++reported.plainSignals; });
    auto full = QObject::connect(
        &list,
        qOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&, const QVector<SelectionRecord>&>(
            &SelectionList::selectionChanged),
        [&](const QVector<SelectionRecord>& a, const QVector<SelectionRecord>& r, const QVector<SelectionRecord>& c) {
            EXPECT_EQ(reported.plainSignals, 1) << "plain signal first";
            reported.added = names(a);
            reported.removed = names(r);
            reported.changed = names(c);
        });
    list.beginChange();
    edits(list);
    list.endChange();
    QObject::disconnect(plain);
    QObject::disconnect(full);
    return reported;
}

} // namespace

TEST(SelectionList, UidsAreUniqueAndForgottenWithTheList)
{
    auto first = std::make_unique<SelectionList>();
    SelectionList second;
    EXPECT_EQ(second.uid(), first->uid() + 1);
    EXPECT_EQ(SelectionList::listFromUid(second.uid()), &second);
    const int gone = first->uid();
    first.reset();
    EXPECT_EQ(SelectionList::listFromUid(gone), nullptr);
    SelectionList third;
    EXPECT_GT(third.uid(), second.uid());
}

// Each case starts from X, Y, Z selected (sequences 1 to 3) with Z hot,
// or from an empty list, runs one batch and checks the outcome.
TEST(SelectionList, BatchesTable)
{
    using Edit = std::function<void(SelectionList&)>;
    struct Case
    {
        const char* name;
        bool startWithXYZ;
        Edit edits;
        const char* selected;
        const char* active;
        char hot; // 0: none
        const char* added;
        const char* removed;
        const char* changed;
    };
    const Case cases[] = {
        {"empty batch, no hot", false, [](SelectionList&) {}, "", "", 0, "", "", ""},
        {"empty batch reports the hot record", true, [](SelectionList&) {}, "XYZ", "Z", 'Z', "", "", "Z"},
        {"add three, Y hot", false,
         [](SelectionList& l) {
             l.addItem(selectionListRec('X'));
             l.addItem(selectionListRec('Y'));
             l.addItem(selectionListRec('Z'));
             l.setHot(h('Y'), true);
         },
         "XYZ", "Y", 'Y', "XYZ", "", ""},
        {"removing the hot entry makes the last survivor hot", true,
         [](SelectionList& l) { l.removeItem(h('Z')); }, "XY", "Y", 'Y', "", "Z", "Y"},
        {"removing all while adding W makes W hot", true,
         [](SelectionList& l) {
             l.removeItem(h('X'));
             l.removeItem(h('Y'));
             l.removeItem(h('Z'));
             l.addItem(selectionListRec('W'));
         },
         "W", "W", 'W', "W", "XYZ", ""},
        {"removing all leaves nothing hot", true,
         [](SelectionList& l) { l.setList({}); }, "", "", 0, "", "XYZ", ""},
        {"setHot false clears another pending entry", true,
         [](SelectionList& l) { l.setHot(h('X'), false); }, "XYZ", "", 0, "", "", "Z"},
        {"visible on a staged addition edits it", true,
         [](SelectionList& l) {
             l.addItem(selectionListRec('W', 0));
             l.setVisible(h('W'), true);
             l.setActive(h('X'), true);
             l.setVisible(h('Q'), true);
         },
         "XYZW", "XZ", 'Z', "W", "", "XZ"},
        {"setList equal to the held list changes only the hot record", true,
         [](SelectionList& l) { l.setList(l.selected()); }, "XYZ", "Z", 'Z', "", "", "Z"},
        {"setList: the later of two hot records wins, new ones follow", true,
         [](SelectionList& l) {
             l.setList({selectionListRec('W', SelectionRecord::Hot | SelectionRecord::Visible), selectionListRec('Y'),
                        selectionListRec('X', SelectionRecord::Hot | SelectionRecord::Visible)});
         },
         "XYW", "X", 'X', "W", "Z", "X"},
        {"remove then re-add moves the entry to the end", true,
         [](SelectionList& l) {
             l.removeItem(h('X'));
             l.addItem(selectionListRec('X', SelectionRecord::Active));
         },
         "YZX", "ZX", 'Z', "X", "", "Z"},
        {"an edit of an entry staged for removal is ignored", true,
         [](SelectionList& l) {
             l.removeItem(h('Y'));
             l.setActive(h('Y'), true);
             l.setParentId(h('Y'), DbID(1, 7));
         },
         "XZ", "Z", 'Z', "", "Y", "Z"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionList list;
        if (c.startWithXYZ) {
            batch(list, [](SelectionList& l) {
                l.addItem(selectionListRec('X'));
                l.addItem(selectionListRec('Y'));
                l.addItem(selectionListRec('Z'));
                l.setHot(h('Z'), true);
            });
        }
        const Reported reported = batch(list, c.edits);
        EXPECT_EQ(names(list.selected()), QString::fromLatin1(c.selected));
        EXPECT_EQ(names(list.active()), QString::fromLatin1(c.active));
        EXPECT_EQ(list.hot(), c.hot ? h(c.hot) : HID());
        EXPECT_EQ(list.hotness().hid, list.hot());
        EXPECT_EQ(reported.plainSignals, 1);
        EXPECT_EQ(reported.added, QString::fromLatin1(c.added));
        EXPECT_EQ(reported.removed, QString::fromLatin1(c.removed));
        EXPECT_EQ(reported.changed, QString::fromLatin1(c.changed));
        // Exactly the hot entry carries the hot bit.
        for (const SelectionRecord& record : list.selected())
            EXPECT_EQ(record.isHot(), record.hid == list.hot()) << names(QList<SelectionRecord>{record}).toStdString();
    }
}

TEST(SelectionList, SequencesKeepFirstSelectionOrder)
{
    SelectionList list;
    batch(list, [](SelectionList& l) {
        l.addItem(selectionListRec('X'));
        l.addItem(selectionListRec('Y'));
        l.addItem(selectionListRec('Z'));
    });
    QList<quint32> sequences;
    for (const SelectionRecord& record : list.selected())
        sequences << record.sequence;
    EXPECT_EQ(sequences, QList<quint32>({1, 2, 3}));

    batch(list, [](SelectionList& l) { l.setVisible(h('Y'), false); });
    EXPECT_EQ(names(list.visible()), QStringLiteral("XZ"));
    EXPECT_EQ(list.selected().at(1).sequence, 2u);
    EXPECT_EQ(list.visibleDbIDs(), QList<DbID>({selectionListRec('X').id, selectionListRec('Z').id}));
}

TEST(SelectionList, DragCopyHoldsTheVisiblePart)
{
    SelectionList source;
    batch(source, [](SelectionList& l) {
        l.addItem(selectionListRec('X'));
        l.addItem(selectionListRec('Y', 0));
        l.addItem(selectionListRec('Z'));
        l.setHot(h('Y'), true);
        l.setLastTouched(h('Z'));
    });
    SelectionMime mime(source);
    EXPECT_TRUE(mime.formats().isEmpty());
    EXPECT_EQ(names(mime.list().selected()), QStringLiteral("XZ"));
    EXPECT_EQ(mime.list().hot(), HID()); // the hot entry was not visible
    EXPECT_EQ(mime.list().lastTouched(), HID());
    EXPECT_EQ(mime.list().selected().first().sequence, 1u);
    EXPECT_NE(mime.list().uid(), source.uid());

    batch(source, [](SelectionList& l) { l.setHot(h('Z'), true); });
    SelectionMime hotCopy(source);
    EXPECT_EQ(hotCopy.list().hot(), h('Z'));
}

// Random batches of every edit: the lists always agree with each other and
// with the records, each entry once, in sequence order, one hot entry at most.
TEST(SelectionList, RandomBatchesKeepTheListsConsistent)
{
    QRandomGenerator random(424242);
    SelectionList list;
    for (int round = 0; round < 300; ++round) {
        batch(list, [&](SelectionList& l) {
            const int edits = random.bounded(1, 6);
            for (int e = 0; e < edits; ++e) {
                const char name = char('A' + random.bounded(8));
                switch (random.bounded(8)) {
                case 0: l.addItem(selectionListRec(name, random.bounded(16u) & ~quint32(SelectionRecord::Hot))); break;
                case 1: l.removeItem(h(name)); break;
                case 2: l.setVisible(h(name), random.bounded(2)); break;
                case 3: l.setActive(h(name), random.bounded(2)); break;
                case 4: l.setHot(h(name), random.bounded(4) != 0); break;
                case 5: l.setPinned(h(name), true); break;
                case 6: {
                    QList<SelectionRecord> next;
                    for (const SelectionRecord& r : l.selected()) {
                        if (random.bounded(3))
                            next << r;
                    }
                    if (random.bounded(2))
                        next << selectionListRec(name, SelectionRecord::Hot);
                    l.setList(next);
                    break;
                }
                default: l.setParentId(h(name), DbID(1, random.bounded(5u))); break;
                }
            }
        });
        const QList<SelectionRecord>& selected = list.selected();
        QSet<HID> seen;
        int hotCount = 0;
        quint32 lastSequence = 0;
        int visible = 0, active = 0;
        for (const SelectionRecord& r : selected) {
            ASSERT_FALSE(seen.contains(r.hid)) << round;
            seen.insert(r.hid);
            ASSERT_TRUE(list.contains(r.hid));
            ASSERT_GT(r.sequence, lastSequence) << round;
            lastSequence = r.sequence;
            hotCount += r.isHot();
            visible += r.isVisible();
            active += (r.isActive() || r.isHot());
        }
        ASSERT_LE(hotCount, 1) << round;
        // A hot entry may name an entry that is not held (hotness() is then
        // all zero); a held hot entry carries the only hot bit.
        ASSERT_EQ(hotCount == 1, list.contains(list.hot())) << round;
        if (hotCount == 1) {
            ASSERT_EQ(list.hotness().hid, list.hot());
        } else {
            ASSERT_EQ(list.hotness().hid, HID());
        }
        ASSERT_EQ(list.visible().size(), visible);
        ASSERT_EQ(list.active().size(), active);
    }
}
