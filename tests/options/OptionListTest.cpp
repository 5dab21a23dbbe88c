#include "OptionTestSupport.h"

#include "options/OptionChangeList.h"
#include "options/OptionList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace optiontest;

namespace {

class OptionListTest : public ::testing::Test
{
protected:
    void SetUp() override { buildTables(); }

    // Every option's value as text, and whether the list holds it.
    static QStringList snapshot(const BaseOptionList& list)
    {
        QStringList values;
        const OptionTable* table = list.constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            const OptionTable::BaseNode* node = table->node(slot);
            bool ok = false;
            QString value;
            switch (node->type) {
            case OptionTable::eInt:
                value = QString::number(list.getInt(node->id, node->owner, ok));
                break;
            case OptionTable::eDouble:
                value = QString::number(list.getDouble(node->id, node->owner, ok), 'g', 17);
                break;
            case OptionTable::eBool:
                value = list.getBool(node->id, node->owner, ok) ? "true" : "false";
                break;
            case OptionTable::eString:
                value = list.getString(node->id, node->owner, ok).toQString();
                break;
            case OptionTable::eVariant:
                value = BaseOptionList::myVarToString(list.getVariant(node->id, node->owner, ok));
                break;
            }
            values.append(QStringLiteral("%1=%2%3").arg(node->name, value, ok ? "" : " (absent)"));
        }
        return values;
    }
};

} // namespace

TEST_F(OptionListTest, FullListHoldsEveryDefault)
{
    const OptionList full(false);
    EXPECT_EQ(full.count(), OptionList::s_table->count());
    EXPECT_EQ(snapshot(full), snapshot(*OptionList::s_table->constDefaultList()));
    bool ok = false;
    EXPECT_EQ(full.getInt(kKelvin, 0, ok), 5000);
    EXPECT_TRUE(ok);
    EXPECT_EQ(full.getString(kLens, 0, ok).toQString(), QString("Lens"));
    EXPECT_TRUE(ok);
    // The single-precision 8.2, not the double 8.2.
    EXPECT_EQ(full.getDouble(kVersion, 0, ok), 8.19999980926513671875);
    EXPECT_NE(full.getDouble(kVersion, 0, ok), 8.2);
}

TEST_F(OptionListTest, ZeroTableListGivesZeroValues)
{
    OptionList list(false);
    list = *OptionList::s_ZeroTable->constDefaultList();
    EXPECT_EQ(list.constTable(), OptionList::s_table);
    EXPECT_EQ(list.count(), OptionList::s_table->count());
    bool ok = false;
    EXPECT_EQ(list.getInt(kKelvin, 0, ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.getInt(kNewSharpen, 0, ok), 0);
    EXPECT_EQ(list.getString(kLens, 0, ok).toQString(), QString());
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.getDouble(kVersion, 0, ok), 8.19999980926513671875);

    // Laying the zero list over a list of the default table, and removing it.
    OptionList layer(true);
    layer.setInt(kNewSharpen, 0, 40, false);
    layer.update(OptionList::s_ZeroTable->defaultList(), false);
    EXPECT_EQ(layer.count(), OptionList::s_table->count());
    EXPECT_EQ(layer.getInt(kNewSharpen, 0, ok), 0);
    EXPECT_EQ(qvariant_cast<int2Array>(layer.getVariant(kCurvePoints, 0, ok)).toString(),
              "4,1,2,2,2,2");
    layer.removeUpdate(OptionList::s_ZeroTable->defaultList());
    EXPECT_EQ(layer.count(), 0);
}

TEST_F(OptionListTest, MaddDefinesOneOptionInBothTables)
{
    OptionTable* savedDefaults = OptionList::s_table;
    OptionTable* savedZeros = OptionList::s_ZeroTable;
    auto defaults = std::make_unique<OptionTable>();
    auto zeros = std::make_unique<OptionTable>();
    OptionList::s_table = defaults.get();
    OptionList::s_ZeroTable = zeros.get();

    EXPECT_TRUE(OptionList::madd(3, 0, "amount", "Amount", "Detail", "Tip", 100, 0, 0x1000u,
                                 "Sharpen"));
    EXPECT_TRUE(OptionList::madd(4, 0, "label", "Label", "Detail", "Tip", "text", "", 0u,
                                 QString()));
    EXPECT_TRUE(OptionList::madd(5, 9, "ratio", "Ratio", "Plug", "Tip", 0.5, 0.0, 0u, QString()));
    EXPECT_TRUE(OptionList::madd(6, 9, "on", "On", "Plug", "Tip", true, false, 0u, QString()));
    {
        MessageLog log;
        EXPECT_FALSE(OptionList::madd(7, 0, "amount", "Amount", "Detail", "Tip", 1, 1, 0u,
                                      QString()));
        EXPECT_EQ(log.messages().size(), 4); // refused by both tables
    }
    defaults->finalize();
    zeros->finalize();
    OptionList::s_table = savedDefaults;
    OptionList::s_ZeroTable = savedZeros;

    bool ok = false;
    EXPECT_EQ(defaults->constDefaultList()->getInt(3, 0, ok), 100);
    EXPECT_EQ(zeros->constDefaultList()->getInt(3, 0, ok), 0);
    EXPECT_EQ(defaults->constDefaultList()->getString(4, 0, ok).toQString(), QString("text"));
    EXPECT_EQ(zeros->constDefaultList()->getType(4, 0, ok), int(OptionTable::eString));
    EXPECT_EQ(defaults->constDefaultList()->getDouble(5, 9, ok), 0.5);
    EXPECT_TRUE(defaults->constDefaultList()->getBool(6, 9, ok));
    EXPECT_FALSE(zeros->constDefaultList()->getBool(6, 9, ok));
    ASSERT_EQ(defaults->count(), zeros->count());
    for (int slot = 0; slot < defaults->count(); ++slot) {
        const OptionTable::BaseNode* left = defaults->node(slot);
        const OptionTable::BaseNode* right = zeros->node(slot);
        EXPECT_EQ(left->name, right->name);
        EXPECT_EQ(left->group, right->group);
        EXPECT_EQ(left->step, right->step);
        EXPECT_EQ(left->flags, right->flags);
        EXPECT_EQ(defaults->cellOffset(slot), zeros->cellOffset(slot));
    }
}

TEST_F(OptionListTest, SimilarComparesPresenceOnly)
{
    OptionList first(true);
    OptionList second(true);
    first.setInt(kRating, 0, 1, false);
    second.setInt(kRating, 0, 5, false);
    EXPECT_TRUE(first.similar(&second));
    second.setBool(kSharpenOn, 0, false, false);
    EXPECT_FALSE(first.similar(&second));
    EXPECT_FALSE(second.similar(&first));
}

TEST_F(OptionListTest, MergedWithDefaultFillsEveryOption)
{
    const OptionList empty(true);
    std::unique_ptr<OptionList> merged(empty.mergedWithDefault());
    EXPECT_EQ(snapshot(*merged), snapshot(OptionList(false)));

    OptionList one(true);
    one.setInt(kKelvin, 0, 3200, false);
    one.setString(kKeywords, 0, "a,b", false);
    merged.reset(one.mergedWithDefault());
    EXPECT_EQ(merged->count(), OptionList::s_table->count());
    OptionList expected(false);
    expected.setInt(kKelvin, 0, 3200, false);
    expected.setString(kKeywords, 0, "a,b", false);
    EXPECT_EQ(snapshot(*merged), snapshot(expected));
}

TEST_F(OptionListTest, ChangeListStartsEmptyWithDefaultCells)
{
    OptionChangeList change;
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(change.countHash(), 0);
    EXPECT_EQ(change.firstHash(), nullptr);
    EXPECT_EQ(change.nextHash(), nullptr);
    EXPECT_FALSE(change.containsHash(nullptr));

    // add() makes an option present at the default its cell holds.
    change.add(kNewSharpen, 0);
    change.add(kLens, 0);
    bool ok = false;
    EXPECT_EQ(change.getInt(kNewSharpen, 0, ok), 100);
    EXPECT_TRUE(ok);
    EXPECT_EQ(change.getString(kLens, 0, ok).toQString(), QString("Lens"));
    EXPECT_TRUE(ok);
}

TEST_F(OptionListTest, ChangeListHashesNameTheReceivers)
{
    OptionChangeList change;
    change.appendHash(BString("window-a"));
    change.appendHash(BString("window-b"));
    EXPECT_EQ(change.countHash(), 2);
    BString wanted("window-b");
    BString otherCase("Window-B");
    EXPECT_TRUE(change.containsHash(&wanted));
    EXPECT_FALSE(change.containsHash(&otherCase));

    QStringList walked;
    for (BString* hash = change.firstHash(); hash; hash = change.nextHash())
        walked.append(hash->toQString());
    EXPECT_EQ(walked, QStringList({"window-a", "window-b"}));
    EXPECT_EQ(change.nextHash(), nullptr);
    ASSERT_NE(change.firstHash(), nullptr);
    EXPECT_EQ(change.firstHash()->toQString(), QString("window-a"));

    OptionChangeList copy(change);
    copy.appendHash(BString("window-c"));
    EXPECT_EQ(change.countHash(), 2);
    EXPECT_EQ(copy.countHash(), 3);
    EXPECT_EQ(copy.nextHash(), nullptr); // a copy's walk has not started
}
