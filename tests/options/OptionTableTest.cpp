#include "OptionTestSupport.h"

#include "options/BaseOptionList.h"
#include "options/OptionTable.h"
#include "options/VariantToString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using optiontest::MessageLog;

namespace {

struct Unconvertible
{
    int value = 0;
};
struct Convertible
{
    int value = 0;
};

} // namespace

Q_DECLARE_METATYPE(Unconvertible)
Q_DECLARE_METATYPE(Convertible)

namespace {

void addOfType(OptionTable& table, int type, int id)
{
    const QString name = QStringLiteral("option%1").arg(id);
    switch (type) {
    case OptionTable::eInt:
        table.addInt(id, 0, name, name, "group", "", "", id, 0);
        break;
    case OptionTable::eDouble:
        table.addDouble(id, 0, name, name, "group", "", "", id + 0.5, 0);
        break;
    case OptionTable::eBool:
        table.addBool(id, 0, name, name, "group", "", "", true, 0);
        break;
    case OptionTable::eString:
        table.addString(id, 0, name, name, "group", "", "", name, 0);
        break;
    case OptionTable::eVariant:
        table.addVariant(id, 0, name, name, "group", "", "",
                         QVariant::fromValue(optiontest::intArray(1, 2, {id, 7})), 0);
        break;
    }
}

struct LayoutCase
{
    const char* label;
    std::vector<int> types;   // in slot order
    std::vector<int> offsets; // expected cell offset per slot
    int blockSize;
};

constexpr int B = OptionTable::eBool;
constexpr int S = OptionTable::eString;
constexpr int V = OptionTable::eVariant;
constexpr int I = OptionTable::eInt;
constexpr int D = OptionTable::eDouble;

} // namespace

TEST(OptionTable, LaysOutCellsInFourRunsInSlotOrder)
{
    BaseOptionList::registerArrayTypes();
    const LayoutCase cases[] = {
        {"no options", {}, {}, 8},
        {"3 bool 2 string 1 variant 2 int 1 double",
         {B, B, B, S, S, V, I, I, D},
         {0, 1, 2, 4, 8, 12, 16, 20, 24},
         32},
        {"types interleaved", {D, I, S, B, V, B, I, B}, {24, 12, 4, 0, 8, 1, 16, 2}, 32},
        {"4 bools push strings to 8", {B, B, B, B, S}, {0, 1, 2, 3, 8}, 16},
        {"ints end on 8 needs no padding", {I, D}, {4, 8}, 16},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.label);
        OptionTable table;
        for (size_t slot = 0; slot < c.types.size(); ++slot)
            addOfType(table, c.types[slot], int(slot) + 10);
        ASSERT_TRUE(table.finalize());
        EXPECT_EQ(table.staticBlockSize(), c.blockSize);
        for (size_t slot = 0; slot < c.offsets.size(); ++slot)
            EXPECT_EQ(table.cellOffset(int(slot)), c.offsets[slot]) << "slot " << slot;
        ASSERT_NE(table.defaultList(), nullptr);
        EXPECT_EQ(table.defaultList()->count(), int(c.types.size()));
    }
}

TEST(OptionTable, DefaultListReadsEveryDefaultAsPresent)
{
    BaseOptionList::registerArrayTypes();
    OptionTable table;
    for (int type : {I, D, B, S, V})
        addOfType(table, type, type);
    table.addString(20, 3, "plugin", "Plug-in", "Plug", "", "", "text", 0);
    table.finalize();
    const BaseOptionList* defaults = table.constDefaultList();

    bool ok = false;
    EXPECT_EQ(defaults->getInt(I, 0, ok), I);
    EXPECT_TRUE(ok);
    EXPECT_EQ(defaults->getDouble(D, 0, ok), D + 0.5);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(defaults->getBool(B, 0, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(defaults->getString(S, 0, ok).toQString(), QString("option4"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(qvariant_cast<int2Array>(defaults->getVariant(V, 0, ok)).toString(), "1,2,5,7");
    EXPECT_TRUE(ok);
    EXPECT_EQ(defaults->getString(20, 3, ok).toQString(), QString("text"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(defaults->count(), table.count());
    EXPECT_EQ(table.properties(),
              QStringList({"option1", "option2", "option3", "option4", "option5", "plugin"}));
}

TEST(OptionTable, RefusesOptionsBeyondCapacity)
{
    OptionTable table;
    for (int id = 0; id < OptionTable::kMaxOptions; ++id)
        ASSERT_TRUE(table.addInt(id, 0, QString::number(id), "", "", "", "", 0, 0));
    MessageLog log;
    EXPECT_FALSE(table.addInt(5000, 0, "extra", "", "", "", "", 0, 0));
    EXPECT_FALSE(table.addDouble(5001, 0, "extra2", "", "", "", "", 0.0, 0));
    EXPECT_EQ(table.count(), OptionTable::kMaxOptions);
    EXPECT_EQ(log.messages(), QStringList({"addInt() - no room left in the option table",
                                           "addDouble() - no room left in the option table"}));
    EXPECT_EQ(table.lookUp(5000, 0), -1);
}

TEST(OptionTable, NamesAreUniquePerOwner)
{
    OptionTable table;
    ASSERT_TRUE(table.addInt(5, 0, "exposure", "", "Tone", "", "", 0, 0));
    {
        MessageLog log;
        EXPECT_FALSE(table.addInt(6, 0, "exposure", "", "Tone", "", "", 0, 0));
        EXPECT_EQ(log.messages(),
                  QStringList({"Option group -  \"Tone\"  - already contains an option with "
                               "name -  \"exposure\"",
                               "  Option was not registered."}));
    }
    ASSERT_TRUE(table.addInt(5, 7, "exposure", "", "Plug", "", "", 0, 0));
    ASSERT_TRUE(table.addInt(9, 7, "Exposure", "", "Plug", "", "", 0, 0));
    table.finalize();

    EXPECT_EQ(table.idFromName("exposure", 0), 5);
    EXPECT_EQ(table.idFromName("exposure", 7), 5);
    EXPECT_EQ(table.idFromName("Exposure", 7), 9);
    EXPECT_EQ(table.idFromName("Exposure", 0), -1);
    EXPECT_EQ(table.idFromName("exposure", 8), -1);
    EXPECT_EQ(table.lookUp(6, 0), -1);
    EXPECT_EQ(table.lookUp(5, 0), 0);
    EXPECT_EQ(table.lookUp(5, 7), 1);
    EXPECT_EQ(table.count(), 3);
}

TEST(OptionTable, LookUpAndSlotKeys)
{
    OptionTable table;
    table.addInt(3, 0, "small", "", "", "", "", 0, 0);
    table.addInt(100000, 0, "large", "", "", "", "", 0, 0);
    table.addInt(3, 12, "plugin", "", "", "", "", 0, 0);
    table.finalize();

    EXPECT_EQ(table.lookUp(3, 0), 0);
    EXPECT_EQ(table.lookUp(100000, 0), 1);
    EXPECT_EQ(table.lookUp(3, 12), 2);
    EXPECT_EQ(table.lookUp(4, 0), -1);
    EXPECT_EQ(table.lookUp(3, 1), -1);
    {
        MessageLog log;
        EXPECT_EQ(table.lookUp(-1, 0), -1);
        EXPECT_EQ(table.lookUp(3, -2), -1);
        EXPECT_EQ(log.messages(),
                  QStringList({"id or owner < in lookup -1 0", "id or owner < in lookup 3 -2"}));
    }

    int id = -5;
    int owner = -6;
    EXPECT_TRUE(table.getIdGroup(2, id, owner));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(owner, 12);
    id = -5;
    owner = -6;
    EXPECT_FALSE(table.getIdGroup(table.count(), id, owner));
    EXPECT_FALSE(table.getIdGroup(-1, id, owner));
    EXPECT_EQ(id, -5);
    EXPECT_EQ(owner, -6);
}

TEST(OptionTableDeathTest, ProgrammingErrorsEndTheProgram)
{
    EXPECT_DEATH(
        {
            OptionTable table;
            table.addInt(1, 0, "first", "", "", "", "", 0, 0);
            table.addBool(1, 0, "second", "", "", "", "", false, 0);
        },
        "Tried to index the same option twice: second");
    EXPECT_DEATH(
        {
            OptionTable table;
            table.finalize();
            table.addInt(1, 0, "late", "", "", "", "", 0, 0);
        },
        "Tried to add an index to a final table: late");
    EXPECT_DEATH(
        {
            OptionTable table;
            table.finalize();
            table.finalize();
        },
        "Tried to finalize a final table");
}

TEST(VariantToString, ConvertsBuiltInAndRegisteredTypes)
{
    BaseOptionList::registerArrayTypes();
    EXPECT_EQ(variantToString(QVariant(42)), "42");
    EXPECT_EQ(variantToString(QVariant(QStringLiteral("text"))), "text");
    EXPECT_EQ(variantToString(QVariant::fromValue(optiontest::intArray(2, 3, {1, 2, 3, 4, 5, 6}))),
              "2,3,1,2,3,4,5,6");
    float2Array third(1, 1);
    third.set(0, 0, 1.0 / 3.0);
    EXPECT_EQ(variantToString(QVariant::fromValue(third)), "1,1,0.333333");

    {
        MessageLog log;
        const QString text = variantToString(QVariant::fromValue(Unconvertible{3}));
        EXPECT_TRUE(text.isNull());
        EXPECT_EQ(log.messages(), QStringList(
                      "No registered function to convert Variant of type \"Unconvertible\" to QString"));
    }

    // A later registration for the same type replaces the earlier one.
    const int type = qMetaTypeId<Convertible>();
    registerVariantToStringFunction(type, [](const QVariant&) { return QStringLiteral("first"); });
    registerVariantToStringFunction(type, [](const QVariant& value) {
        return QStringLiteral("second %1").arg(value.value<Convertible>().value);
    });
    EXPECT_EQ(variantToString(QVariant::fromValue(Convertible{8})), "second 8");
}

TEST(VariantToString, ArrayTextFunctionRefusesOtherTypes)
{
    BaseOptionList::registerArrayTypes();
    MessageLog log;
    EXPECT_TRUE(BaseOptionList::myVarToString(QVariant(3)).isNull());
    EXPECT_EQ(log.messages(), QStringList("Unknown variant in strieng func"));
}

TEST(VariantToString, ConvertsWhileAnotherThreadRegisters)
{
    BaseOptionList::registerArrayTypes();
    const QVariant array = QVariant::fromValue(optiontest::intArray(1, 2, {4, 5}));
    const int type = qMetaTypeId<Convertible>();
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (variantToString(array) != "1,2,4,5")
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        registerVariantToStringFunction(type, [](const QVariant&) { return QString(); });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
