#include "OptionTestSupport.h"
#include "XmpTestSupport.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/OptionListXmp.h"
#include "options/XmpNamespaces.h"

#include <gtest/gtest.h>

#include <memory>

using namespace xmptest;
namespace F = FactoryOption;

namespace {

constexpr int kTintOwner = 5;
constexpr int kTintAmount = 3;

void registerTintOptions()
{
    OptionList::madd(kTintAmount, kTintOwner, "amount", "Amount", "Tint", "Tint amount", 40, 0,
                     0x1000, "Tint");
}

// The plug-in manager's names for one plug-in that registered "Tint".
class TintPlugin : public PluginGroupNames
{
public:
    TintPlugin() { install(this); }
    ~TintPlugin() override { install(nullptr); }
    QString groupName(int owner) const override { return owner == kTintOwner ? "Tint" : QString(); }
    int groupId(const QString& group) const override { return group == "Tint" ? kTintOwner : -1; }
};

class OptionListXmpTest : public FactoryTablesTest
{
protected:
    static void SetUpTestSuite() { PluginOptionsHook::install(registerTintOptions); }
    static void TearDownTestSuite() { PluginOptionsHook::install(nullptr); }

    // The option properties of a struct "tqx:opts", as name=value in packet order.
    static QStringList fields(const Meta& meta)
    {
        QStringList found;
        TXMPIterator<XQString> children(meta, kXmpNsTqx, "tqx:opts",
                                        kXMP_IterJustChildren | kXMP_IterJustLeafName);
        XQString leaf;
        XQString value;
        while (children.Next(nullptr, &leaf, &value))
            found.append(leaf + "=" + value);
        return found;
    }

    static Meta optionStruct(const QList<QPair<QString, QString>>& properties)
    {
        Meta meta;
        for (const auto& [name, value] : properties)
            meta.SetProperty(kXmpNsTqx, ("tqx:opts/jopt:" + name).toUtf8().constData(),
                             value.toUtf8().constData());
        return meta;
    }

    static bool import(OptionList& list, Meta& meta, int version = 66,
                       PreservedXmpOptions* preserved = nullptr)
    {
        return list.importXMP(meta, "tqx:opts", kXmpNsTqx, version, false, preserved);
    }

    static QString text(const OptionList& list, int id) { return stringValue(list, id); }
};

} // namespace

TEST_F(OptionListXmpTest, ExportWritesHeldOptionsInTableOrder)
{
    OptionList list(true);
    list.setBool(F::sharpenon, 0, true, false);
    list.setDouble(F::exposureval, 0, 0.5, false);
    Meta meta;
    EXPECT_TRUE(list.exportXMP(meta, "tqx:opts/", kXmpNsTqx));
    EXPECT_EQ(fields(meta), (QStringList{"jopt:exposureval=0.5", "jopt:sharpenon=true"}));

    // A value of another shape at the path is replaced.
    meta.DeleteProperty(kXmpNsTqx, "tqx:opts");
    meta.AppendArrayItem(kXmpNsTqx, "tqx:opts/jopt:exposureval", kXMP_PropArrayIsOrdered, "x");
    list.exportXMP(meta, "tqx:opts/", kXmpNsTqx);
    EXPECT_EQ(property(meta, kXmpNsTqx, "tqx:opts/jopt:exposureval"), QString("0.5"));
}

TEST_F(OptionListXmpTest, EveryOptionRoundTrips)
{
    OptionList original(false);
    original.setDouble(F::exposureval, 0, 1.0 / 3, false);
    original.setInt(F::kelvin, 0, 6500, false);
    original.setBool(F::sharpenon, 0, true, false);
    original.setString(F::City, 0, "Saint-Malo, \"port\" & <quai>", false);
    original.setString(F::Date, 0, "2011-05-20 14:03:22.120", false);
    original.setString(F::DigitizedDateTime, 0, "2011-05-20 14:03:22.000", false);
    original.setString(F::title, 0, "x-default|Dusk", false);
    original.setVariant(F::curves_m_cn, 0, QVariant::fromValue(optiontest::intArray(2, 2, {1, 2, 3, 4})),
                        false);
    float2Array gamma(1, 2);
    gamma.set(0, 0, 0.25);
    gamma.set(1, 0, 2.5);
    original.setVariant(F::curves_m_imid, 0, QVariant::fromValue(gamma), false);
    original.setInt(kTintAmount, kTintOwner, 12, false);

    TintPlugin tint;
    Meta meta;
    original.exportXMP(meta, "tqx:opts/", kXmpNsTqx);
    OptionList copy(true);
    EXPECT_TRUE(import(copy, meta));

    const OptionTable* table = OptionList::s_table;
    for (int slot = 0; slot < table->count(); ++slot) {
        const OptionTable::BaseNode* node = table->node(slot);
        ASSERT_TRUE(copy.contains(node->id, node->owner)) << node->name.toStdString();
        bool ok = false;
        switch (node->type) {
        case OptionTable::eInt:
            EXPECT_EQ(copy.getInt(node->id, node->owner, ok), original.getInt(node->id, node->owner, ok))
                << node->name.toStdString();
            break;
        case OptionTable::eDouble:
            EXPECT_EQ(copy.getDouble(node->id, node->owner, ok),
                      original.getDouble(node->id, node->owner, ok))
                << node->name.toStdString();
            break;
        case OptionTable::eBool:
            EXPECT_EQ(copy.getBool(node->id, node->owner, ok), original.getBool(node->id, node->owner, ok))
                << node->name.toStdString();
            break;
        case OptionTable::eString:
            EXPECT_EQ(copy.getString(node->id, node->owner, ok).toQString(),
                      original.getString(node->id, node->owner, ok).toQString())
                << node->name.toStdString();
            break;
        default:
            EXPECT_EQ(BaseOptionList::myVarToString(copy.getVariant(node->id, node->owner, ok)),
                      BaseOptionList::myVarToString(original.getVariant(node->id, node->owner, ok)))
                << node->name.toStdString();
        }
    }
}

TEST_F(OptionListXmpTest, PluginOptionsAndPreservedProperties)
{
    OptionList list(true);
    list.setInt(kTintAmount, kTintOwner, 12, false);
    Meta meta;
    {
        TintPlugin tint;
        list.exportXMP(meta, "tqx:opts/", kXmpNsTqx);
    }
    EXPECT_EQ(fields(meta), QStringList{"jopt:Tint.amount=12"});
    meta.SetProperty(kXmpNsTqx, "tqx:opts/jopt:exposureval", "0.5");

    // No plug-in registers Tint now: the property is ignored, or kept aside.
    OptionList plain(true);
    import(plain, meta);
    EXPECT_FALSE(plain.contains(kTintAmount, kTintOwner));
    EXPECT_EQ(plain.count(), 1);

    PreservedXmpOptions kept;
    OptionList read(true);
    import(read, meta, 66, &kept);
    EXPECT_EQ(kept.names, QStringList{"jopt:Tint.amount"});
    EXPECT_EQ(kept.values, QStringList{"12"});

    // Each rewrite has its own preserved properties.
    PreservedXmpOptions other;
    Meta otherFile = optionStruct({{"Mono.depth", "3"}});
    OptionList otherList(true);
    import(otherList, otherFile, 66, &other);

    Meta rewritten;
    read.exportXMP(rewritten, "tqx:opts/", kXmpNsTqx, &kept);
    EXPECT_EQ(fields(rewritten), (QStringList{"jopt:exposureval=0.5", "jopt:Tint.amount=12"}));
    Meta plainRewrite;
    read.exportXMP(plainRewrite, "tqx:opts/", kXmpNsTqx);
    EXPECT_EQ(fields(plainRewrite), QStringList{"jopt:exposureval=0.5"});

    // With the plug-in back, the value is its option's again.
    TintPlugin tint;
    OptionList withPlugin(true);
    import(withPlugin, meta, 66, &kept);
    EXPECT_TRUE(kept.names.isEmpty());
    bool ok = false;
    EXPECT_EQ(withPlugin.getInt(kTintAmount, kTintOwner, ok), 12);
}

TEST_F(OptionListXmpTest, ImportReplacesOrMergesAndConvertsTexts)
{
    OptionList list(false);
    ASSERT_GT(list.count(), 20);
    Meta meta = optionStruct({{"sharpenon", "TRUE"}, {"bnn_enabled", "1"}, {"curveson", "yes"},
                              {"kelvin", "12.5"}, {"exposureval", "-0.75"}, {"nosuchoption", "1"}});
    EXPECT_TRUE(import(list, meta));
    EXPECT_EQ(list.count(), 5);
    bool ok = false;
    EXPECT_TRUE(list.getBool(F::sharpenon, 0, ok));
    EXPECT_TRUE(list.getBool(F::bnn_enabled, 0, ok));
    EXPECT_FALSE(list.getBool(F::curveson, 0, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.getInt(F::kelvin, 0, ok), 0);
    EXPECT_EQ(list.getDouble(F::exposureval, 0, ok), -0.75);

    // A packet without the struct empties the list.
    Meta none;
    EXPECT_TRUE(import(list, none));
    EXPECT_EQ(list.count(), 0);

    OptionList merged(true);
    merged.setInt(F::tint, 0, 7, false);
    EXPECT_TRUE(merged.importXMP(meta, "tqx:opts", kXmpNsTqx, 66, true, nullptr));
    EXPECT_EQ(merged.count(), 6);
    EXPECT_EQ(merged.getInt(F::tint, 0, ok), 7);
}

TEST_F(OptionListXmpTest, LanguageTextsAndKeywordsAreRepaired)
{
    const std::pair<const char*, const char*> titles[] = {
        {"Sunset", "x-default|Sunset"},   {"en-US|Sunset", "en-US|Sunset"},
        {"de|Haus", "de|Haus"},           {"Wi-Fi", "x-default|Wi-Fi"},
        {"x-default|A|B", "x-default|A|B"}, {"", ""},
    };
    for (const auto& [stored, repaired] : titles) {
        OptionList list(true);
        Meta meta = optionStruct({{"title", stored}, {"UsageTerms", stored}, {"City", stored}});
        import(list, meta);
        EXPECT_EQ(text(list, F::title), QString(repaired)) << stored;
        EXPECT_EQ(text(list, F::UsageTerms), QString(repaired)) << stored;
        EXPECT_EQ(text(list, F::City), QString(stored)) << stored;
        EXPECT_TRUE(list.contains(F::title, 0));
    }
    OptionList list(true);
    Meta meta = optionStruct({{"keywordlist", " a; b;c ,, Places ; Europe "}});
    import(list, meta);
    EXPECT_EQ(text(list, F::keywordlist), QString("a;b;c,Places;Europe"));
}

TEST_F(OptionListXmpTest, LegacyIptcTextsAndDates)
{
    Meta meta = optionStruct({{"title", "Sunset"}, {"City", ""}, {"Date", "2009:06:01"},
                              {"Time", "12:30:00"}, {"kelvin", "5200"}});
    OptionList legacy(true);
    import(legacy, meta, 65);
    EXPECT_EQ(text(legacy, F::title), QString("Sunset"));
    EXPECT_FALSE(legacy.contains(F::City, 0));
    EXPECT_EQ(text(legacy, F::Date), QString("2009:06:01 12:30:00"));
    bool ok = false;
    EXPECT_EQ(legacy.getInt(F::kelvin, 0, ok), 5200);

    Meta dateOnly = optionStruct({{"Date", "2009:06:01"}});
    OptionList noTime(true);
    import(noTime, dateOnly, 65);
    EXPECT_FALSE(noTime.contains(F::Date, 0));

    // From version 66 on an empty date is no date, but an empty text is a text.
    Meta empties = optionStruct({{"Date", " "}, {"DigitizedDateTime", ""}, {"City", ""}});
    OptionList current(true);
    import(current, empties, 66);
    EXPECT_FALSE(current.contains(F::Date, 0));
    EXPECT_FALSE(current.contains(F::DigitizedDateTime, 0));
    EXPECT_TRUE(current.contains(F::City, 0));
}

TEST_F(OptionListXmpTest, ImpossibleCropValuesClearTheCrop)
{
    const int cropIds[] = {F::cropon,  F::croplocked, F::cropstyle, F::cropleft,     F::croptop,
                           F::cropwidth, F::cropheight, F::cropdpi, F::cropmenuitem, F::croppercent};
    const std::pair<const char*, const char*> bad[] = {
        {"cropwidth", "0"}, {"cropheight", "-1"}, {"cropleft", "-0.5"},
        {"croppercent", "1.5"}, {"cropdpi", "60000000"}, {"cropwidth", "wide"}};
    for (const auto& [name, value] : bad) {
        optiontest::MessageLog log;
        OptionList list(true);
        Meta meta = optionStruct({{"cropon", "true"}, {"cropwidth", "300"}, {"cropheight", "200"},
                                  {"cropstickyx", "4"}, {"kelvin", "5000"}, {name, value}});
        import(list, meta);
        for (int id : cropIds)
            EXPECT_FALSE(list.contains(id, 0)) << name << " " << id;
        EXPECT_TRUE(list.contains(F::cropstickyx, 0)) << name;
        EXPECT_TRUE(list.contains(F::kelvin, 0)) << name;
        EXPECT_TRUE(log.messages().contains("bad crop values in xmp. clearing crop values")) << name;
    }
    const std::pair<const char*, const char*> fine[] = {
        {"cropleft", "-1"}, {"cropdpi", "-1"}, {"croppercent", "1"}, {"cropdpi", "300"}};
    for (const auto& [name, value] : fine) {
        OptionList list(true);
        Meta meta = optionStruct({{"cropwidth", "300"}, {"cropheight", "200"}, {name, value}});
        import(list, meta);
        EXPECT_TRUE(list.contains(F::cropwidth, 0)) << name << "=" << value;
        EXPECT_TRUE(list.contains(list.idFromName(name, 0), 0)) << name << "=" << value;
    }
}

TEST_F(OptionListXmpTest, ArrayTextsAreParsedOrRefused)
{
    OptionList list(true);
    Meta meta = optionStruct({{"curves_m_cn", "2,1,10,20"}, {"curves_m_imid", "1,2,0.5,1.5"}});
    import(list, meta);
    bool ok = false;
    EXPECT_EQ(BaseOptionList::myVarToString(list.getVariant(F::curves_m_cn, 0, ok)), QString("2,1,10,20"));
    EXPECT_EQ(BaseOptionList::myVarToString(list.getVariant(F::curves_m_imid, 0, ok)),
              QString("1,2,0.5,1.5"));

    optiontest::MessageLog log;
    OptionList refused(true);
    Meta empty = optionStruct({{"curves_m_cn", ""}, {"curves_m_imid", ""}});
    import(refused, empty);
    EXPECT_FALSE(refused.contains(F::curves_m_cn, 0));
    EXPECT_FALSE(refused.contains(F::curves_m_imid, 0));
    EXPECT_TRUE(log.messages().contains(
        "int2Array::setString FAILED in importXMP for int2Array::s_vtype value "));
}
