#include "OptionTestSupport.h"
#include "XmpTestSupport.h"

#include "options/BaseOptionList.h"
#include "options/XmpNamespaces.h"

#include <gtest/gtest.h>

#include <functional>

using namespace xmptest;

namespace {

const char* const kDc = "http://purl.org/dc/elements/1.1/";
const char* const kXap = "http://ns.adobe.com/xap/1.0/";
const char* const kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
const char* const kIptc = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
const char* const kTiff = "http://ns.adobe.com/tiff/1.0/";
const char* const kExif = "http://ns.adobe.com/exif/1.0/";

// A table of metadata-like options with standard XMP paths.
OptionTable* valueTable()
{
    static OptionTable* table = [] {
        BaseOptionList::registerArrayTypes();
        auto* t = new OptionTable;
        const QString none;
        t->addString(1, 0, "City", "City", "IPTC", "photoshop:City", none, "", 0);
        t->addString(2, 0, "title", "Title", "IPTC", "dc:title", none, "", 0);
        t->addString(3, 0, "creator", "Creator", "IPTC", "dc:creator", none, "", 0);
        t->addString(4, 0, "Scene", "Scene", "IPTC", "Iptc4xmpCore:Scene", none, "", 0);
        t->addString(5, 0, "CiAdrCity", "City", "IPTC", "Iptc4xmpCore:CreatorContactInfo:CiAdrCity",
                     none, "", 0);
        t->addInt(6, 0, "CiAdrPcode", "Code", "IPTC", "Iptc4xmpCore:CreatorContactInfo:CiAdrPcode",
                  none, 0, 0);
        t->addInt(171, 0, "rating", "Rating", "Metadata", "xap:Rating", none, 0, 0);
        t->addInt(226, 0, "label", "Label", "Metadata", "xap:Label", none, 0, 0);
        t->addBool(8, 0, "flagged", "Flagged", "Metadata", "photoshop:Flagged", none, false, 0);
        t->addDouble(9, 0, "fnumber", "F", "Metadata", "exif:FNumber", none, 0.0, 0);
        t->addInt(10, 0, "altitudeRef", "Ref", "GPS", "exif:GPSAltitudeRef", none, 0, 0);
        t->addVariant(11, 0, "levels", "Levels", "Metadata", "tiff:BitsPerSample", none,
                      QVariant::fromValue(int2Array()), 0);
        t->addVariant(12, 0, "gammas", "Gammas", "Metadata", "tiff:Gamma", none,
                      QVariant::fromValue(float2Array()), 0);
        t->addString(13, 0, "elsewhere", "Elsewhere", "Metadata", "nowhere:Thing", none, "", 0);
        t->addString(143, 0, "Instructions", "Instructions", "IPTC", "photoshop:Instructions", none,
                     "", 0);
        t->finalize();
        return t;
    }();
    return table;
}

class XmpValuesTest : public ::testing::Test
{
protected:
    void SetUp() override { initXmp(); }

    BaseOptionList list{valueTable()};
    Meta meta;
};

QString xmpValuesValueText(const BaseOptionList& list, const QString& name)
{
    bool ok = false;
    const int id = list.idFromName(name, 0);
    switch (list.getType(name)) {
    case OptionTable::eInt:
        return QString::number(list.getInt(id, 0, ok));
    case OptionTable::eDouble:
        return QString::number(list.getDouble(id, 0, ok));
    case OptionTable::eBool:
        return list.getBool(id, 0, ok) ? "true" : "false";
    case OptionTable::eString:
        return list.getString(id, 0, ok).toQString();
    default:
        return BaseOptionList::myVarToString(list.getVariant(id, 0, ok));
    }
}

} // namespace

TEST_F(XmpValuesTest, EachValueFormRoundTrips)
{
    using Step = std::function<bool(BaseOptionList&, Meta&)>;
    struct Case
    {
        const char* option;
        QVariant value;
        Step write;
        const char* ns;
        const char* property;
        QString xmpText;
        Step read;
    };
    const Case cases[] = {
        {"City", QString("Harbour"), [](auto& l, auto& m) { return l.writeStdXmpTag(m, "City", nullptr); },
         kPhotoshop, "City", "Harbour",
         [](auto& l, auto& m) { return l.readXmpStringTag(m, "City", nullptr); }},
        {"rating", 4, [](auto& l, auto& m) { return l.writeStdXmpTag(m, "rating", nullptr); }, kXap,
         "Rating", "4", [](auto& l, auto& m) { return l.readStdXMPTag(m, "rating", nullptr, 0); }},
        {"label", 3, [](auto& l, auto& m) { return l.writeStdXmpTag(m, "label", nullptr); }, kXap,
         "Label", "Green", [](auto& l, auto& m) { return l.readStdXMPTag(m, "label", nullptr, 0); }},
        {"label", 2,
         [](auto& l, auto& m) { return l.writeXmpUShortTagModulate(m, "label", nullptr); }, kXap,
         "Label", "Yellow", [](auto& l, auto& m) { return l.readStdXMPTag(m, "label", nullptr, 0); }},
        {"flagged", true, [](auto& l, auto& m) { return l.writeStdXmpTag(m, "flagged", nullptr); },
         kPhotoshop, "Flagged", "True",
         [](auto& l, auto& m) { return l.readStdXMPTag(m, "flagged", nullptr, 0); }},
        {"altitudeRef", 1,
         [](auto& l, auto& m) { return l.writeXmpUShortTag(m, "altitudeRef", nullptr); }, kExif,
         "GPSAltitudeRef", "1",
         [](auto& l, auto& m) { return l.readXmpUShortTag(m, "altitudeRef", nullptr); }},
        {"levels", QVariant::fromValue(optiontest::intArray(4, 1, {2, 2, 0, 0})),
         [](auto& l, auto& m) { return l.writeXmpIntArrayTag(m, "levels", nullptr); }, kTiff,
         "BitsPerSample", "2,2,0,0",
         [](auto& l, auto& m) { return l.readXmpIntArrayTag(m, "levels", nullptr); }},
        {"Instructions", QString("Keep  it"),
         [](auto& l, auto& m) { return l.writeXmpStringTag(m, "Instructions", nullptr, false); },
         kPhotoshop, "Instructions", "Keep  it",
         [](auto& l, auto& m) { return l.readXmpStringTag(m, "Instructions", nullptr); }},
        {"rating", 5, [](auto& l, auto& m) { return l.writeXmpStringTag(m, "rating", nullptr, false); },
         kXap, "Rating", "5", [](auto& l, auto& m) { return l.readStdXMPTag(m, "rating", nullptr, 0); }},
    };
    for (const Case& c : cases) {
        BaseOptionList source(valueTable());
        const int id = source.idFromName(c.option, 0);
        switch (source.getType(c.option)) {
        case OptionTable::eInt:
            source.setInt(id, 0, c.value.toInt(), false);
            break;
        case OptionTable::eBool:
            source.setBool(id, 0, c.value.toBool(), false);
            break;
        case OptionTable::eString:
            source.setString(id, 0, c.value.toString(), false);
            break;
        default:
            source.setVariant(id, 0, c.value, false);
        }
        Meta meta;
        EXPECT_TRUE(c.write(source, meta)) << c.option;
        EXPECT_EQ(property(meta, c.ns, c.property), c.xmpText) << c.option;

        BaseOptionList target(valueTable());
        EXPECT_TRUE(c.read(target, meta)) << c.option;
        EXPECT_TRUE(target.contains(c.option, 0)) << c.option;
        EXPECT_EQ(xmpValuesValueText(target, c.option), xmpValuesValueText(source, c.option)) << c.option;
    }
}

TEST_F(XmpValuesTest, WriteXmpTagRefusesBlanksAndReplacesComposites)
{
    meta.SetProperty(kPhotoshop, "City", "Lyon");
    EXPECT_FALSE(BaseOptionList::writeXmpTag(meta, "photoshop:City", XQString("   ")));
    EXPECT_EQ(property(meta, kPhotoshop, "City"), QString("Lyon"));

    meta.AppendArrayItem(kDc, "creator", kXMP_PropArrayIsOrdered, "Ann");
    EXPECT_TRUE(BaseOptionList::writeXmpTag(meta, "dc:creator", XQString("Bob")));
    XQString value;
    XMP_OptionBits options = 0;
    ASSERT_TRUE(meta.GetProperty(kDc, "creator", &value, &options));
    EXPECT_EQ(QString(value), QString("Bob"));
    EXPECT_EQ(options & kXMP_PropCompositeMask, 0u);

    // A prefix the schema map does not hold names no property.
    EXPECT_FALSE(BaseOptionList::writeXmpTag(meta, "nowhere:Thing", XQString("x")));
    EXPECT_FALSE(BaseOptionList::readXmpTag(meta, "nowhere:Thing", value));
    list.setString(list.idFromName("elsewhere", 0), 0, "x", false);
    EXPECT_FALSE(list.writeStdXmpTag(meta, "elsewhere", nullptr));
}

TEST_F(XmpValuesTest, RationalAndUnsignedTexts)
{
    // Unsigned 16-bit: -1 is written as 65535.
    list.setInt(list.idFromName("altitudeRef", 0), 0, -1, false);
    EXPECT_TRUE(list.writeXmpUShortTag(meta, "altitudeRef", nullptr));
    EXPECT_EQ(property(meta, kExif, "GPSAltitudeRef"), QString("65535"));

    const std::pair<const char*, double> rationals[] = {
        {"28/10", 2.8}, {"5", 5}, {"1/0", 0}, {"3/4/5", 0.75}, {"", 0}, {"a/2", 0}};
    for (const auto& [text, expected] : rationals) {
        meta.SetProperty(kExif, "FNumber", text);
        list.clear("fnumber", 0);
        EXPECT_TRUE(list.readXmpRationalTag(meta, "fnumber", nullptr)) << text;
        EXPECT_DOUBLE_EQ(list.getDouble("fnumber"), expected) << text;
        EXPECT_TRUE(list.contains("fnumber", 0));
    }
    const std::pair<const char*, int> shorts[] = {{"70000", 0}, {"many", 0}, {"65535", 65535}, {"7", 7}};
    for (const auto& [text, expected] : shorts) {
        meta.SetProperty(kExif, "GPSAltitudeRef", text);
        EXPECT_TRUE(list.readXmpUShortTag(meta, "altitudeRef", nullptr)) << text;
        EXPECT_EQ(list.getInt("altitudeRef"), expected) << text;
    }
    // A missing property changes nothing; an explicit path wins over the description.
    list.clear("fnumber", 0);
    EXPECT_FALSE(list.readXmpRationalTag(meta, "fnumber", "exif:ApertureValue"));
    EXPECT_FALSE(list.contains("fnumber", 0));
    meta.SetProperty(kExif, "ApertureValue", "7/2");
    EXPECT_TRUE(list.readXmpRationalTag(meta, "fnumber", "exif:ApertureValue"));
    EXPECT_DOUBLE_EQ(list.getDouble("fnumber"), 3.5);
}

TEST_F(XmpValuesTest, StandardValuesReadAndWrite)
{
    // Blank or unconvertible texts leave the option as it was.
    list.setString(list.idFromName("City", 0), 0, "Lyon", false);
    meta.SetProperty(kPhotoshop, "City", "  \t ");
    EXPECT_FALSE(list.readStdXMPTag(meta, "City", nullptr, 0));
    meta.SetProperty(kXap, "Label", "Orange");
    EXPECT_FALSE(list.readStdXMPTag(meta, "label", nullptr, 0));
    EXPECT_FALSE(list.contains("label", 0));
    meta.SetProperty(kPhotoshop, "City", "  Paris ");
    EXPECT_TRUE(list.readStdXMPTag(meta, "City", nullptr, 0));
    EXPECT_EQ(list.getString("City").toQString(), QString("Paris"));
    {
        optiontest::MessageLog log;
        EXPECT_FALSE(list.readStdXMPTag(meta, nullptr, nullptr, 0));
        EXPECT_TRUE(log.messages().contains("BaseOptionList::readStdXMPTag - no option passed in"));
    }

    list.setString(list.idFromName("City", 0), 0, "  Le Havre ", false);
    EXPECT_TRUE(list.writeStdXmpTag(meta, "City", nullptr));
    EXPECT_EQ(property(meta, kPhotoshop, "City"), QString("Le Havre"));
    list.setBool(list.idFromName("flagged", 0), 0, false, false);
    EXPECT_TRUE(list.writeStdXmpTag(meta, "flagged", nullptr));
    EXPECT_EQ(property(meta, kPhotoshop, "Flagged"), QString("False"));
    EXPECT_FALSE(list.writeStdXmpTag(meta, "rating", nullptr));
    EXPECT_EQ(property(meta, kXap, "Rating"), QString("<absent>"));
    list.setInt(list.idFromName("label", 0), 0, 0, false);
    EXPECT_FALSE(list.writeStdXmpTag(meta, "label", nullptr));

    optiontest::MessageLog log;
    list.setDouble(list.idFromName("fnumber", 0), 0, 2.8, false);
    EXPECT_FALSE(list.writeStdXmpTag(meta, "fnumber", nullptr));
    EXPECT_FALSE(list.writeXmpStructTag(meta, "fnumber"));
    EXPECT_TRUE(log.messages().contains("writeStdXmpTag - invalid option type fnumber"));
}

TEST_F(XmpValuesTest, LabelsAreWrittenInEnglishWhateverTheInterfaceLanguage)
{
    GermanLabels german;
    list.setInt(list.idFromName("label", 0), 0, 3, false);
    EXPECT_TRUE(list.writeStdXmpTag(meta, "label", nullptr));
    EXPECT_EQ(property(meta, kXap, "Label"), QString("Green"));
    EXPECT_TRUE(list.writeXmpStringTag(meta, "label", "xap:Label", false));
    EXPECT_EQ(property(meta, kXap, "Label"), QString("Green"));

    BaseOptionList back(valueTable());
    EXPECT_TRUE(back.readStdXMPTag(meta, "label", nullptr, 0));
    EXPECT_EQ(back.getInt("label"), 3);
}

TEST_F(XmpValuesTest, LanguageAlternatives)
{
    struct Case
    {
        const char* stored;
        const char* language;
        const char* text;
    };
    const Case cases[] = {
        {"en-US|Hello", "en-US", "Hello"},
        {"x-default|Harbour at dusk", "x-default", "Harbour at dusk"},
        {"de|Haus", "de", "Haus"},
        {"de-DE", "x-default", "de-DE"},
        {"Wi-Fi", "x-default", "Wi-Fi"},
        {"Self-portrait", "x-default", "Self-portrait"},
        {"fr|a|b", "fr", "a|b"},
        {"Two words|x", "x-default", "Two words|x"},
        {"de-DE|", "de-DE", ""},
    };
    for (const Case& c : cases) {
        Meta meta;
        list.setString(list.idFromName("title", 0), 0, c.stored, false);
        EXPECT_TRUE(list.writeXmpAltLangTag(meta, "title")) << c.stored;
        XQString language;
        XQString text;
        XMP_OptionBits options = 0;
        ASSERT_TRUE(meta.GetLocalizedText(kDc, "title", "", c.language, &language, &text, &options))
            << c.stored;
        EXPECT_EQ(language.toLower(), QString(c.language).toLower()) << c.stored;
        EXPECT_EQ(QString(text), QString(c.text)) << c.stored;
    }
    list.setString(list.idFromName("title", 0), 0, "  ", false);
    EXPECT_FALSE(list.writeXmpAltLangTag(meta, "title"));
    list.clear("title", 0);
    EXPECT_FALSE(list.writeXmpAltLangTag(meta, "title"));
}

TEST_F(XmpValuesTest, TextArraysAppendWhatIsMissing)
{
    struct Case
    {
        QStringList before;
        const char* stored;
        bool appended;
        QStringList after;
    };
    const Case cases[] = {
        {{"Ann"}, "Ann,Bob", true, {"Ann", "Bob"}},
        {{"Ann"}, "Ann", false, {"Ann"}},
        {{}, "Bob,Bob", true, {"Bob", "Bob"}},
        {{}, "Ann,,Bob", true, {"Ann", "Bob"}},
        {{}, "Ann, Bob", true, {"Ann", " Bob"}},
        {{"Cy"}, "", false, {"Cy"}},
    };
    for (const Case& c : cases) {
        for (bool ordered : {true, false}) {
            Meta meta;
            const char* ns = ordered ? kDc : kIptc;
            const char* array = ordered ? "creator" : "Scene";
            for (const QString& item : c.before)
                meta.AppendArrayItem(ns, array, ordered ? kXMP_PropArrayIsOrdered : kXMP_PropValueIsArray,
                                     XQString(item));
            list.setString(list.idFromName(array, 0), 0, c.stored, false);
            const bool appended = ordered ? list.writeXmpOrderedStringArray(meta, array)
                                          : list.writeXmpUnorderedStringArray(meta, array);
            EXPECT_EQ(appended, c.appended) << c.stored;
            EXPECT_EQ(arrayItems(meta, ns, array), c.after) << c.stored;
            if (!c.after.isEmpty()) {
                XQString value;
                XMP_OptionBits options = 0;
                meta.GetProperty(ns, array, &value, &options);
                EXPECT_EQ(bool(options & kXMP_PropArrayIsOrdered), ordered) << c.stored;
                EXPECT_TRUE(options & kXMP_PropValueIsArray) << c.stored;
            }
        }
    }
    list.clear("creator", 0);
    EXPECT_FALSE(list.writeXmpOrderedStringArray(meta, "creator"));
}

TEST_F(XmpValuesTest, StructFieldsShareTheirStruct)
{
    list.setString(list.idFromName("CiAdrCity", 0), 0, " Rouen", false);
    list.setInt(list.idFromName("CiAdrPcode", 0), 0, 76000, false);
    EXPECT_TRUE(list.writeXmpStructTag(meta, "CiAdrCity"));
    EXPECT_TRUE(list.writeXmpStructTag(meta, "CiAdrPcode"));
    XQString value;
    XMP_OptionBits options = 0;
    ASSERT_TRUE(meta.GetProperty(kIptc, "CreatorContactInfo", &value, &options));
    EXPECT_TRUE(options & kXMP_PropValueIsStruct);
    ASSERT_TRUE(meta.GetStructField(kIptc, "CreatorContactInfo", kIptc, "CiAdrCity", &value, &options));
    EXPECT_EQ(QString(value), QString(" Rouen"));
    ASSERT_TRUE(meta.GetStructField(kIptc, "CreatorContactInfo", kIptc, "CiAdrPcode", &value, &options));
    EXPECT_EQ(QString(value), QString("76000"));

    list.setString(list.idFromName("CiAdrCity", 0), 0, "", false);
    EXPECT_FALSE(list.writeXmpStructTag(meta, "CiAdrCity"));
}

TEST_F(XmpValuesTest, ArrayListForms)
{
    int2Array square = optiontest::intArray(2, 2, {1, 2, 3, 4});
    list.setVariant(list.idFromName("levels", 0), 0, QVariant::fromValue(square), false);
    EXPECT_TRUE(list.writeXmpIntArrayTag(meta, "levels", nullptr));
    EXPECT_EQ(property(meta, kTiff, "BitsPerSample"), QString("1,3, 2,4"));

    float2Array gammas(3, 1);
    gammas.set(0, 0, 1.0 / 3);
    gammas.set(0, 1, 2.2);
    gammas.set(0, 2, 1);
    list.setVariant(list.idFromName("gammas", 0), 0, QVariant::fromValue(gammas), false);
    EXPECT_TRUE(list.writeXmpFloatArrayTag(meta, "gammas", nullptr));
    EXPECT_EQ(property(meta, kTiff, "Gamma"), QString("0.333333,2.2,1"));

    // Not a variant: nothing to write.
    list.setInt(list.idFromName("rating", 0), 0, 2, false);
    EXPECT_FALSE(list.writeXmpIntArrayTag(meta, "rating", "xap:Rating"));
    EXPECT_EQ(property(meta, kXap, "Rating"), QString("<absent>"));

    meta.SetProperty(kTiff, "BitsPerSample", "");
    EXPECT_TRUE(list.readXmpIntArrayTag(meta, "levels", nullptr));
    EXPECT_EQ(xmpValuesValueText(list, "levels"), QString("1,1,0"));
    meta.SetProperty(kTiff, "BitsPerSample", " 8 , -1,x");
    EXPECT_TRUE(list.readXmpIntArrayTag(meta, "levels", nullptr));
    EXPECT_EQ(xmpValuesValueText(list, "levels"), QString("3,1,8,65535,0"));
}
