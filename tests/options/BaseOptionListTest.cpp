#include "OptionTestSupport.h"

#include "options/OptionList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace optiontest;

namespace {

class BaseOptionListTest : public ::testing::Test
{
protected:
    void SetUp() override { buildTables(); }

    static QString text(const BaseOptionList& list, int id)
    {
        bool ok = false;
        return list.getString(id, 0, ok).toQString();
    }
};

} // namespace

TEST_F(BaseOptionListTest, AbsentOptionsReadTheirDefaults)
{
    const OptionList list(true);
    bool ok = true;
    EXPECT_EQ(list.getInt(kNewSharpen, 0, ok), 100);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(list.getString(kLens, 0, ok).toQString(), QString("Lens"));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(list.getDouble(kVersion, 0, ok), 8.19999980926513671875);
    EXPECT_FALSE(ok);
    EXPECT_EQ(qvariant_cast<int2Array>(list.getVariant(kCurvePoints, 0, ok)).toString(),
              "4,1,2,2,2,2");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(list.contains(kNewSharpen, 0));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(BaseOptionListTest, SetClearAndAddMovePresence)
{
    OptionList list(true);
    bool ok = false;
    ASSERT_TRUE(list.setInt(kNewSharpen, 0, 5, false));
    EXPECT_EQ(list.getInt(kNewSharpen, 0, ok), 5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.count(), 1);

    EXPECT_TRUE(list.clear(kNewSharpen, 0));
    EXPECT_FALSE(list.clear(kNewSharpen, 0));
    EXPECT_EQ(list.getInt(kNewSharpen, 0, ok), 100);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(list.add(kNewSharpen, 0));
    EXPECT_EQ(list.getInt(kNewSharpen, 0, ok), 5);
    EXPECT_TRUE(ok);

    // With the flag the value is stored but stays hidden until add().
    ASSERT_TRUE(list.setDouble(kExposure, 0, 1.25, true));
    EXPECT_EQ(list.getDouble(kExposure, 0, ok), 0.0);
    EXPECT_FALSE(ok);
    list.add(kExposure, 0);
    EXPECT_EQ(list.getDouble(kExposure, 0, ok), 1.25);

    ASSERT_TRUE(list.setBool(kSharpenOn, 0, true, false));
    EXPECT_TRUE(list.getBool(kSharpenOn, 0, ok));
    list.clearAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.getBool(kSharpenOn, 0, ok));
}

TEST_F(BaseOptionListTest, WrongTypesAndUnknownKeysChangeNothing)
{
    OptionList list(true);
    list.setDouble(kExposure, 0, 2.0, false);
    bool ok = true;
    EXPECT_EQ(list.getInt(kExposure, 0, ok), 0); // held, but not an int
    EXPECT_FALSE(ok);
    EXPECT_EQ(list.getString(kExposure, 0, ok).toQString(), QString());
    EXPECT_FALSE(ok);

    EXPECT_FALSE(list.setInt(kExposure, 0, 3, false));
    EXPECT_FALSE(list.setString(kNewSharpen, 0, "x", false));
    EXPECT_FALSE(list.setVariant(kTitle, 0, QVariant(1), false));
    EXPECT_FALSE(list.setInt(9999, 0, 3, false));
    EXPECT_FALSE(list.setInt(kNewSharpen, 5, 3, false)); // known id, other owner
    EXPECT_FALSE(list.add(9999, 0));
    EXPECT_FALSE(list.setVariableBytes(-1, "ab", 2, false));
    EXPECT_FALSE(list.setVariableBytes(OptionList::s_table->count(), "ab", 2, false));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.getDouble(kExposure, 0, ok), 2.0);

    EXPECT_EQ(list.getInt(9999, 0, ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(list.contains(9999, 0));
    EXPECT_FALSE(list.contains(OptionList::s_table->count()));

    // A list without a table answers like one that knows no option.
    BaseOptionList bare;
    EXPECT_EQ(bare.getInt(kNewSharpen, 0, ok), 0);
    EXPECT_FALSE(bare.setInt(kNewSharpen, 0, 1, false));
    EXPECT_EQ(bare.count(), 0);
}

TEST_F(BaseOptionListTest, NameKeyedForms)
{
    OptionList list(true);
    EXPECT_EQ(list.idFromName("exposureval", 0), kExposure);
    EXPECT_TRUE(list.setDouble("exposureval", 0, 1.5));
    EXPECT_TRUE(list.setInt("rating", 0, 4));
    EXPECT_TRUE(list.setBool("sharpenon", 0, true));
    EXPECT_TRUE(list.setString("title", 0, "Harbour"));
    EXPECT_TRUE(list.setVariant("curves_m_cn", 0, QVariant::fromValue(intArray(1, 1, {3}))));
    EXPECT_EQ(list.getDouble("exposureval"), 1.5);
    EXPECT_EQ(list.getInt("rating"), 4);
    EXPECT_TRUE(list.getBool("sharpenon"));
    EXPECT_EQ(list.getString("title").toQString(), QString("Harbour"));
    EXPECT_EQ(qvariant_cast<int2Array>(list.getVariant("curves_m_cn")).toString(), "1,1,3");
    bool ok = false;
    EXPECT_EQ(list.getInt("newsharpen", 0, ok), 100);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(list.contains("title", 0));
    EXPECT_FALSE(list.contains("title", 3));
    EXPECT_EQ(list.getType("title"), int(OptionTable::eString));
    EXPECT_EQ(list.getDescription("title"), "dc:title");
    EXPECT_EQ(list.getDisplayName("kelvin", 0), "Temperature");
    EXPECT_EQ(list.groupName("kelvin", 0), "White Balance");
    EXPECT_TRUE(list.clear("title", 0));
    EXPECT_FALSE(list.contains("title", 0));

    {
        MessageLog log;
        EXPECT_FALSE(list.contains("nosuchoption", 0));
        EXPECT_TRUE(log.messages().isEmpty());
    }
    MessageLog log;
    EXPECT_EQ(list.getInt("nosuchoption"), 0);
    EXPECT_FALSE(list.setInt("nosuchoption", 0, 1));
    EXPECT_EQ(log.messages(), QStringList({"id or owner < in lookup -1 0",
                                           "id or owner < in lookup -1 0"}));
}

TEST_F(BaseOptionListTest, DescriptorQueries)
{
    const OptionList list(true);
    bool ok = false;
    EXPECT_EQ(list.getType(kCurveGamma, 0, ok), int(OptionTable::eVariant));
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.getType(9999, 0, ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(list.getName(kKelvin, 0), "kelvin");
    EXPECT_EQ(list.getName(9999, 0), QString());
    EXPECT_EQ(list.getGroup(kTitle, 0), "IPTC");
    EXPECT_EQ(list.getGroup(-3, 0), QString());

    ok = true;
    EXPECT_EQ(list.getDescription(-1, 0, ok), QString());
    EXPECT_TRUE(ok); // a negative id leaves ok alone
    EXPECT_EQ(list.getDescription(9999, 0, ok), QString());
    EXPECT_FALSE(ok);

    EXPECT_FALSE(list.layered(kKelvin, 0));
    EXPECT_TRUE(list.layered(kExposure, 0));
    EXPECT_TRUE(list.layered(9999, 0));
    EXPECT_TRUE(list.global(kTitle, 0));
    EXPECT_FALSE(list.global(kExposure, 0));
    EXPECT_FALSE(list.global(9999, 0));
    EXPECT_TRUE(list.isVariableSize(kTitle, 0));
    EXPECT_TRUE(list.isVariableSize(kCurvePoints, 0));
    EXPECT_FALSE(list.isVariableSize(kRating, 0));
    EXPECT_EQ(list.properties().first(), "optionchanged");
    EXPECT_EQ(list.properties().size(), OptionList::s_table->count());
}

TEST_F(BaseOptionListTest, StringsStopAtNulAndGrowTheAreaInPageSteps)
{
    OptionList list(true);
    ASSERT_TRUE(list.setString(kTitle, 0, QString::fromUtf16(u"ab\u0000cd", 5), false));
    EXPECT_EQ(text(list, kTitle), "ab");
    EXPECT_EQ(list.variableAreaUsed(), 4 + 4);

    OptionList fresh(true);
    EXPECT_EQ(fresh.variableAreaCapacity(), 4096);
    ASSERT_TRUE(fresh.setString(kTitle, 0, QString(5000, QChar('x')), false));
    EXPECT_EQ(fresh.variableAreaCapacity(), 4096 + 12288);
    EXPECT_EQ(text(fresh, kTitle), QString(5000, QChar('x')));

    // Every store appends a record; the last one is read.
    OptionList repeated(true);
    for (const char* value : {"one", "two", "three"})
        repeated.setString(kTitle, 0, value, false);
    EXPECT_EQ(repeated.variableAreaUsed(), (4 + 6) + (4 + 6) + (4 + 10));
    EXPECT_EQ(text(repeated, kTitle), "three");

    // A string option made present without a stored record reads empty.
    OptionList added(true);
    added.add(kTitle, 0);
    bool ok = false;
    EXPECT_EQ(added.getString(kTitle, 0, ok).toQString(), QString());
    EXPECT_TRUE(ok);
}

TEST_F(BaseOptionListTest, CopiesNeverShareStorage)
{
    OptionList original(true);
    original.setInt(kRating, 0, 3, false);
    original.setString(kTitle, 0, "Harbour", false);
    original.setVariant(kCurvePoints, 0, QVariant::fromValue(intArray(2, 1, {5, 6})), false);

    OptionList copy(original);
    OptionList assigned(false);
    assigned = original;
    for (OptionList* list : {&copy, &assigned}) {
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(text(*list, kTitle), "Harbour");
        EXPECT_EQ(list->variableAreaUsed(), original.variableAreaUsed());
        list->setInt(kRating, 0, 5, false);
        list->setString(kTitle, 0, QString(3000, QChar('y')), false); // grows the copy's area
        list->clear(kCurvePoints, 0);
    }
    bool ok = false;
    EXPECT_EQ(original.getInt(kRating, 0, ok), 3);
    EXPECT_EQ(text(original, kTitle), "Harbour");
    EXPECT_EQ(qvariant_cast<int2Array>(original.getVariant(kCurvePoints, 0, ok)).toString(),
              "2,1,5,6");
    EXPECT_TRUE(ok);
    EXPECT_EQ(original.variableAreaCapacity(), 4096);

    original = original;
    EXPECT_EQ(text(original, kTitle), "Harbour");
    EXPECT_EQ(original.count(), 3);
}

TEST_F(BaseOptionListTest, VariantsKeepTheirArrays)
{
    OptionList list(true);
    float2Array gamma(4, 1);
    for (int row = 0; row < 4; ++row)
        gamma.set(0, row, 0.25 * row);
    ASSERT_TRUE(list.setVariant(kCurveGamma, 0, QVariant::fromValue(gamma), false));
    bool ok = false;
    const QVariant value = list.getVariant(kCurveGamma, 0, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value.userType(), float2Array::s_vtype);
    EXPECT_EQ(qvariant_cast<float2Array>(value).toString(), "4,1,0,0.25,0.5,0.75");
}

TEST_F(BaseOptionListTest, UpdateLaysValuesOverThisList)
{
    OptionList base(true);
    base.setInt(kRating, 0, 1, false);
    base.setDouble(kExposure, 0, 0.5, false);
    base.setString(kKeywords, 0, "sky", false);

    OptionList change(true);
    change.setInt(kRating, 0, 4, false);
    change.setBool(kSharpenOn, 0, true, false);
    change.setString(kTitle, 0, "Dunes", false);
    change.setString(kKeywords, 0, "sea", false);
    change.setVariant(kCurvePoints, 0, QVariant::fromValue(intArray(1, 1, {7})), false);

    base.update(&change, false);
    bool ok = false;
    EXPECT_EQ(base.getInt(kRating, 0, ok), 4);
    EXPECT_EQ(base.getDouble(kExposure, 0, ok), 0.5); // not in the change
    EXPECT_TRUE(ok);
    EXPECT_TRUE(base.getBool(kSharpenOn, 0, ok));
    EXPECT_EQ(text(base, kTitle), "Dunes");
    EXPECT_EQ(text(base, kKeywords), "sea"); // replaced without merge
    EXPECT_EQ(qvariant_cast<int2Array>(base.getVariant(kCurvePoints, 0, ok)).toString(), "1,1,7");
    EXPECT_EQ(base.count(), 6);

    // Laying a list over itself changes no value.
    base.update(&base, true);
    EXPECT_EQ(text(base, kTitle), "Dunes");
    EXPECT_EQ(base.count(), 6);
}

// Tables whose presence bits end inside a byte, on a byte or word edge, or
// span several words: every option the change holds, and only those, takes
// the change's value.
TEST_F(BaseOptionListTest, UpdateFindsEveryHeldOptionWhateverTheTableSize)
{
    std::mt19937 random(20261217);
    for (int size : {1, 7, 8, 9, 63, 64, 65, 127, 128, 200}) {
        SCOPED_TRACE(size);
        auto table = std::make_unique<OptionTable>();
        for (int id = 0; id < size; ++id) {
            const QString name = QStringLiteral("o%1").arg(id);
            ASSERT_TRUE(table->addInt(id, 0, name, name, "g", "", "", -1, 0));
        }
        table->finalize();
        for (int round = 0; round < 20; ++round) {
            BaseOptionList base(table.get());
            BaseOptionList change(table.get());
            std::vector<int> expected(size_t(size), -1);
            std::vector<bool> present(size_t(size), false);
            for (int id = 0; id < size; ++id) {
                if (random() % 3 == 0) {
                    base.setInt(id, 0, 1000 + id, false);
                    expected[size_t(id)] = 1000 + id;
                    present[size_t(id)] = true;
                }
                // Sparse and dense changes both occur.
                if (random() % (round % 2 ? 2 : 9) == 0) {
                    change.setInt(id, 0, 2000 + id, false);
                    expected[size_t(id)] = 2000 + id;
                    present[size_t(id)] = true;
                }
            }
            base.update(&change, false);
            for (int id = 0; id < size; ++id) {
                bool ok = false;
                ASSERT_EQ(base.getInt(id, 0, ok), expected[size_t(id)]) << id;
                ASSERT_EQ(ok, bool(present[size_t(id)])) << id;
            }
        }
    }
}

// Recording which options changes named, and asking whether a list holds
// any option of a mask, against the answer slot by slot: tables of every
// edge size, and a second table listing the same options in reverse order.
TEST_F(BaseOptionListTest, PresenceUnionAndMaskTestAgreeWithSlotBySlot)
{
    std::mt19937 random(20261218);
    for (int size : {1, 7, 8, 9, 63, 64, 65, 127, 128, 200}) {
        SCOPED_TRACE(size);
        auto table = std::make_unique<OptionTable>();
        auto reversed = std::make_unique<OptionTable>();
        for (int id = 0; id < size; ++id) {
            const QString name = QStringLiteral("o%1").arg(id);
            ASSERT_TRUE(table->addInt(id, 0, name, name, "g", "", "", -1, 0));
            const int back = size - 1 - id;
            const QString backName = QStringLiteral("o%1").arg(back);
            ASSERT_TRUE(reversed->addInt(back, 0, backName, backName, "g", "", "", -1, 0));
        }
        table->finalize();
        reversed->finalize();
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            const bool crossTable = round % 4 == 3;
            BaseOptionList recorded(table.get());
            BaseOptionList change(crossTable ? reversed.get() : table.get());
            BaseOptionList mask(table.get());
            std::vector<bool> inRecorded(static_cast<size_t>(size)), inChange(inRecorded), inMask(inRecorded);
            for (int id = 0; id < size; ++id) {
                if (random() % 4 == 0) {
                    recorded.setInt(id, 0, 1000 + id, false);
                    inRecorded[size_t(id)] = true;
                }
                if (random() % (round % 2 ? 2 : 9) == 0) {
                    change.setInt(id, 0, 2000 + id, false);
                    inChange[size_t(id)] = true;
                }
                // Sparse masks, so that lists often share no option.
                if (random() % 16 == 0) {
                    mask.add(id, 0);
                    inMask[size_t(id)] = true;
                }
            }
            bool expectedAny = false;
            for (int id = 0; id < size; ++id)
                expectedAny = expectedAny || (inChange[size_t(id)] && inMask[size_t(id)]);
            EXPECT_EQ(change.holdsAnyOf(mask), expectedAny);

            recorded.addPresence(change);
            for (int id = 0; id < size; ++id) {
                bool ok = false;
                const int value = recorded.getInt(id, 0, ok);
                ASSERT_EQ(ok, inRecorded[size_t(id)] || inChange[size_t(id)]) << id;
                // No value is copied: a held value stays, a new one is the empty cell.
                ASSERT_EQ(value, inRecorded[size_t(id)] ? 1000 + id : ok ? 0 : -1) << id;
            }
        }
    }
}

TEST_F(BaseOptionListTest, MergingMultiValueLists)
{
    struct Case
    {
        const char* current; // null: the option is absent here
        const char* incoming;
        const char* expected;
    };
    const Case cases[] = {
        {"sky,sand,sand", "sea,-sand", "sea,sky"},
        {"sky,sand", "--,sun", "sun"},
        {"sky", "--", ""},
        {"sky,sand", "-sun", "sand,sky"},
        {"sky,sand,sky", "", "sand,sky"},
        {"b,,a", "c,,b", "a,b,c"},
        {"Sky", "sky", "Sky,sky"}, // case-sensitive
        {nullptr, "b,a", "a,b"},   // absent: the default (empty) is merged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.incoming);
        OptionList list(true);
        if (c.current)
            list.setString(kKeywords, 0, c.current, false);
        OptionList change(true);
        change.setString(kKeywords, 0, c.incoming, false);
        list.update(&change, true);
        bool ok = false;
        EXPECT_EQ(list.getString(kKeywords, 0, ok).toQString(), QString(c.expected));
        EXPECT_TRUE(ok);
    }

    // A single-valued string is replaced even when merging.
    OptionList list(true);
    list.setString(kTitle, 0, "a", false);
    OptionList change(true);
    change.setString(kTitle, 0, "b,-a", false);
    list.update(&change, true);
    EXPECT_EQ(text(list, kTitle), "b,-a");
}

TEST_F(BaseOptionListTest, RemoveUpdateAndCopyOption)
{
    OptionList list(true);
    list.setInt(kRating, 0, 2, false);
    list.setString(kTitle, 0, "kept", false);
    list.setBool(kSharpenOn, 0, true, false);
    OptionList removed(true);
    removed.setInt(kRating, 0, 0, false);
    removed.setString(kTitle, 0, "", false);

    list.removeUpdate(&removed);
    EXPECT_FALSE(list.contains(kRating, 0));
    EXPECT_FALSE(list.contains(kTitle, 0));
    EXPECT_TRUE(list.contains(kSharpenOn, 0));
    list.add(kRating, 0);
    list.add(kTitle, 0);
    bool ok = false;
    EXPECT_EQ(list.getInt(kRating, 0, ok), 2); // the cells were kept
    EXPECT_EQ(text(list, kTitle), "kept");

    OptionList target(true);
    const OptionList source(true);
    target.copyOption(&source, kLens, 0); // source lacks it: the default
    EXPECT_EQ(target.getString(kLens, 0, ok).toQString(), QString("Lens"));
    EXPECT_TRUE(ok);
    target.copyOption(&list, kTitle, 0);
    EXPECT_EQ(text(target, kTitle), "kept");
    target.copyOption(&list, 9999, 0);
    EXPECT_EQ(target.count(), 2);
}

TEST_F(BaseOptionListTest, QueriesOverPresentOptions)
{
    OptionList list(true);
    unsigned any = 1;
    unsigned none = 0;
    list.flagsPresent(any, none);
    EXPECT_EQ(any, 0u);
    EXPECT_EQ(none, 0x7FFFFFFu);
    EXPECT_TRUE(list.filtersPresent().isEmpty());

    list.setString(kTitle, 0, "t", false); // flags 0x12804
    list.flagsPresent(any, none);
    EXPECT_EQ(any, 0x12804u);
    EXPECT_EQ(none, 0x7FFFFFFu & ~0x12804u);
    EXPECT_TRUE(list.groupPresent("IPTC", 0));
    EXPECT_TRUE(list.groupPresent("IPTC", 42)); // every owner counts
    EXPECT_FALSE(list.groupPresent("iptc", 0));
    EXPECT_FALSE(list.groupPresent("Exposure", 0));

    list.setDouble(kExposure, 0, 1.0, false);
    list.setDouble(kHighlightRec, 0, 1.0, false);
    list.setInt(kKelvin, 0, 6500, false);
    EXPECT_EQ(list.filtersPresent(), QStringList({"Exposure", "WhiteBalance"}));
}

TEST_F(BaseOptionListTest, PluginViewForwardsToTheList)
{
    OptionList list(true);
    PluginOptionList_0* view = list.proxy();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->setInt(kRating, 0, 3));
    EXPECT_TRUE(view->setString(kTitle, 0, "Pier"));
    EXPECT_TRUE(view->setVariant(kCurvePoints, 0, QVariant::fromValue(intArray(1, 1, {1}))));
    EXPECT_TRUE(view->setDouble(kExposure, 0, 0.75));
    EXPECT_TRUE(view->setBool(kSharpenOn, 0, true));
    EXPECT_FALSE(view->setInt(kExposure, 0, 1));
    bool ok = false;
    EXPECT_EQ(list.getInt(kRating, 0, ok), 3);
    EXPECT_EQ(view->getString(kTitle, 0, ok), "Pier");
    EXPECT_TRUE(ok);
    EXPECT_EQ(view->getDouble(kExposure, 0, ok), 0.75);
    EXPECT_TRUE(view->getBool(kSharpenOn, 0, ok));
    EXPECT_EQ(qvariant_cast<int2Array>(view->getVariant(kCurvePoints, 0, ok)).toString(), "1,1,1");
    EXPECT_EQ(view->getDescription(kTitle, 0, ok), "dc:title");
    EXPECT_EQ(view->getInt(kNewSharpen, 0, ok), 100);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(view->contains(kRating, 0));
    EXPECT_TRUE(view->clear(kRating, 0));
    EXPECT_FALSE(list.contains(kRating, 0));

    // A copy has a view of its own, over the copy.
    OptionList copy(list);
    ASSERT_NE(copy.proxy(), view);
    copy.proxy()->setString(kTitle, 0, "Copy");
    EXPECT_EQ(view->getString(kTitle, 0, ok), "Pier");
}

TEST_F(BaseOptionListTest, ManyThreadsReadOneList)
{
    OptionList list(true);
    list.setString(kTitle, 0, "Harbour", false);
    list.setVariant(kCurvePoints, 0, QVariant::fromValue(intArray(1, 2, {3, 4})), false);
    list.setInt(kRating, 0, 5, false);
    const OptionList& shared = list;
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                bool ok = false;
                if (shared.getString(kTitle, 0, ok).toQString() != "Harbour"
                    || qvariant_cast<int2Array>(shared.getVariant(kCurvePoints, 0, ok)).toString()
                           != "1,2,3,4"
                    || shared.getInt("rating") != 5 || shared.getInt(kNewSharpen, 0, ok) != 100)
                    ++wrong;
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(BaseOptionListTest, ArraysFromAndToSeparatedText)
{
    EXPECT_EQ(BaseOptionList::makeIntArrayString(intArray(4, 1, {2, 2, 0, 0}), "."), "2.2.0.0");
    EXPECT_EQ(BaseOptionList::makeIntArrayString(intArray(2, 2, {1, 2, 3, 4}), ","), "1,3, 2,4");
    EXPECT_EQ(BaseOptionList::makeIntArrayString(int2Array(), ","), "");

    const float2Array fractions =
        qvariant_cast<float2Array>(BaseOptionList::makeFloatArrayFromString("1/3,5/0,7,x/2", ","));
    EXPECT_EQ(fractions.toString(), "4,1,0.333333,0,0,0");
    EXPECT_EQ(QString::number(fractions.get(0, 0), 'g', 15), "0.333333343267441");

    OptionList list(true);
    EXPECT_FALSE(list.convertStringToFloatArray("title", "curves_m_imid"));
    list.setString(kTitle, 0, "28/10,5,1/0,3/4/5,-3/2", false);
    EXPECT_TRUE(list.convertStringToFloatArray("title", "curves_m_imid"));
    bool ok = false;
    const float2Array converted = qvariant_cast<float2Array>(list.getVariant(kCurveGamma, 0, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(converted.toString(), "5,1,2.8,1,1,1,-1.5");
    EXPECT_EQ(converted.get(0, 0), double(2.8f)); // stored arrays keep single precision
}
